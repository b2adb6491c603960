// Movies the game's movie-player manager makes get the text characters and
// the text classes: a static text and a text field placed by the timeline
// become their characters, and a frame script reads the static text through
// TextSnapshot, measures with TextFormat, parses CSS with TextField.StyleSheet
// and asks the field for its depth.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "movieplayer/movie/gmv_value.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "movieplayer/textfields/static_text_character.h"
#include "tools/movie/movie_action_writer.h"
#include "tools/movie/movie_edit_text_writer.h"
#include "tools/movie/movie_font_writer.h"
#include "tools/movie/movie_shape_writer.h"
#include "tools/movie/movie_text_writer.h"
#include "tools/movie/movie_writer.h"
#include "ui/gmv_host_fixture.h"
#include "ui/gmv_manager.h"

namespace {

using moviewriter::ActionWriter;
using moviewriter::PushItem;

constexpr uint8_t TextNewObject = 0x40;
constexpr uint8_t TextNewMethod = 0x53;

// name = object.method(args): the arguments go last first, then their count.
void TextCallInto(ActionWriter& a, const char* name, const char* object, const char* method, std::vector<PushItem> args)
{
    a.PushString(name);
    std::vector<PushItem> pushes(args.rbegin(), args.rend());
    pushes.push_back(PushItem::Int(int32_t(args.size())));
    a.Push(pushes);
    a.PushString(object);
    a.Op(GASAction::GetVariable);
    a.PushString(method);
    a.Op(GASAction::CallMethod);
    a.Op(GASAction::SetVariable);
}

// A GMV movie: a static text "abcde" at depth 1 in a laid-out font, a text
// field "field" at depth 2 and a frame script over both.
std::vector<uint8_t> TextClassesMovie()
{
    moviewriter::Writer w;
    moviewriter::Font2 font;
    font.id = 1;
    font.name = "Letters";
    font.hasLayout = true;
    for (int i = 0; i < 5; ++i) {
        font.glyphs.push_back(moviewriter::ShapeRecords(1, 0, 2).End());
        font.codes.push_back(uint16_t('a' + i));
        font.advances.push_back(512);
        font.bounds.push_back({10, 500, -700, 0});
    }
    w.Tag(48, moviewriter::DefineFont2Body(font));

    moviewriter::StaticText text;
    text.id = 2;
    text.xMax = 2000;
    text.yMax = 400;
    moviewriter::TextRun run;
    run.fontId = 1;
    run.height = 240;
    run.color = std::array<uint8_t, 4>{255, 255, 255, 255};
    run.y = 240;
    for (uint32_t g = 0; g < 5; ++g) run.glyphs.push_back(moviewriter::TextGlyph{g, 120});
    text.runs.push_back(run);
    moviewriter::DefineText(w, text);

    moviewriter::EditText field;
    field.id = 3;
    field.xMax = 2000;
    field.yMax = 400;
    field.hasText = true;
    field.text = "xyz";
    moviewriter::DefineEditText(w, field);

    for (uint16_t id : {2, 3}) {
        moviewriter::Place p;
        p.depth = id - 1;
        p.hasId = true;
        p.id = id;
        p.hasName = id == 3;
        p.name = "field";
        w.PlaceObject2(p);
    }

    ActionWriter a;
    a.Op(GASAction::Stop);
    TextCallInto(a, "snap", "_root", "getTextSnapshot", {});
    TextCallInto(a, "count", "snap", "getCount", {});
    TextCallInto(a, "letters", "snap", "getText", {PushItem::Int(0), PushItem::Int(5)});
    // fmt = new TextFormat("Letters", 12)
    a.PushString("fmt");
    a.Push({PushItem::Int(12), PushItem::String("Letters"), PushItem::Int(2), PushItem::String("TextFormat")});
    a.Op(TextNewObject);
    a.Op(GASAction::SetVariable);
    TextCallInto(a, "extent", "fmt", "getTextExtent", {PushItem::String("abc")});
    // css = new TextField.StyleSheet()
    a.PushString("css");
    a.Push({PushItem::Int(0), PushItem::String("TextField")});
    a.Op(GASAction::GetVariable);
    a.PushString("StyleSheet");
    a.Op(TextNewMethod);
    a.Op(GASAction::SetVariable);
    TextCallInto(a, "parsed", "css", "parseCSS", {PushItem::String("p{color:#ff0000}")});
    TextCallInto(a, "fieldDepth", "field", "getDepth", {});
    a.Op(GASAction::End);
    w.DoAction(a.Finish());
    return gmvhost::StageMovie(w);
}

TEST(GMvManagerText, MoviesGetTheTextCharactersAndTheTextClasses)
{
    gmvhost::MountedFolder folder;
    ASSERT_TRUE(folder.Ok());
    folder.Write("ui/text.gmv", TextClassesMovie());
    cGMVManager manager;
    ASSERT_TRUE(manager.Initialize());
    GPtr<GMvMovieView> view = manager.CreateMovie("ui/text.gmv");
    ASSERT_TRUE(view);
    auto* root = dynamic_cast<GMvMovieRoot*>(view.GetPtr());
    ASSERT_NE(root, nullptr);
    GMvSprite* level = root->GetLevelMovie(0);
    ASSERT_NE(level, nullptr);
    EXPECT_NE(dynamic_cast<GMvStaticTextCharacter*>(level->GetCharacterAtDepth(1)), nullptr);
    EXPECT_NE(dynamic_cast<GMvEditTextCharacter*>(level->GetCharacterAtDepth(2)), nullptr);

    auto number = [&](const char* path) {
        GMvValue v;
        EXPECT_TRUE(view->GetVariable(&v, path)) << path;
        EXPECT_EQ(v.GetType(), GMvValue::VT_Number) << path;
        return v.GetNumber();
    };
    EXPECT_EQ(number("count"), 5.0);
    GMvValue letters;
    ASSERT_TRUE(view->GetVariable(&letters, "letters"));
    ASSERT_EQ(letters.GetType(), GMvValue::VT_String);
    EXPECT_STREQ(letters.GetString(), "abcde");
    // The field's width is the text's and its two gutters.
    EXPECT_EQ(number("extent.textFieldWidth"), number("extent.width") + 4.0);
    EXPECT_GT(number("extent.width"), 0.0);
    GMvValue parsed;
    ASSERT_TRUE(view->GetVariable(&parsed, "parsed"));
    EXPECT_EQ(parsed.GetType(), GMvValue::VT_Boolean);
    EXPECT_TRUE(parsed.GetBool());
    EXPECT_EQ(number("fieldDepth"), 2.0 - 16384.0);

    view = nullptr;
    manager.Finalize();
}

}  // namespace
