// Movies from the tests' own assembler played through CreateMovie and
// Advance, checking what an author of such movies relies on: clip-event
// handlers that follow a clip into its copies and reloads, host values kept
// for clips and levels that come later, fields bound to their variables by
// the player's own field factory, LoadVars text that reads back what it
// wrote, bare HTML attribute values, the precision of colour multipliers and
// image files loaded into clips.
#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/hostclasses/host_classes.h"
#include "movieplayer/kernel/gjpeg.h"
#include "movieplayer/movie_loader_fixture.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "movieplayer/authored_movie_forms.h"
#include "movieplayer/loader/image_creator.h"

namespace {

using Lines = std::vector<std::string>;
using testing::Contains;
using testing::Not;

const GASScriptClassTable& AuthoredClassTable()
{
    static const GASScriptClassTable table = [] {
        GASScriptClassTable t = GMvPlayerClassTable();
        GMvRegisterHostClasses(t);
        return t;
    }();
    return table;
}

class AuthoredMovies : public MovieRunnerTest<> {
protected:
    void SetUp() override
    {
        OpenRunner(&AuthoredClassTable());
        auto* png = new GMvPNGSupport;
        Impl->SetState(GMvState_PNGSupport, png);
        png->Release();
        auto* images = new GMvImageCreator(true);
        Impl->SetState(GMvState_ImageCreator, images);
        images->Release();
    }
    bool Play(const std::string& name, const swfasm::Movie& m, bool firstFrame = true)
    {
        EXPECT_EQ(m.AsmError, "") << name;
        return PlayMovie("ui/" + name, m.Finish(), firstFrame);
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) Root->Advance(1.0f / 12.0f + 0.001f, 0);
    }
    std::string Variable(const char* path)
    {
        GMvValue v;
        if (!Root->GetVariable(&v, path)) return "<none>";
        if (v.GetType() == GMvValue::VT_String) return v.GetString();
        if (v.GetType() == GMvValue::VT_Number) return std::to_string(int(v.GetNumber()));
        return "<other>";
    }
    GMvEditTextCharacter* FieldAt(int depth)
    {
        GMvSprite* level = Root->GetLevelMovie(0);
        return level ? dynamic_cast<GMvEditTextCharacter*>(level->GetCharacterAtDepth(depth)) : nullptr;
    }
    GMvEditTextFactory Fields;
};

// An onClipEvent(enterFrame) handler runs on a duplicate of its clip and on
// the clip a load has filled, each as its own this.
TEST_F(AuthoredMovies, ClipEventHandlersFollowDuplicatesAndLoads)
{
    Opener->Files["ui/child.swf"] = [] {
        swfasm::Movie child(6);
        child.ShowFrame();
        return child.Finish();
    }();
    swfasm::Movie m(6);
    swfasm::Timeline inner;
    inner.ShowFrame();
    m.Sprite(1, inner);
    swfasm::Place p;
    p.depth = 1;
    p.id = 1;
    p.name = "a";
    p.clipActions = authoredforms::EnterFrameClipActions("push 'tick ', '_name'; getvariable; stringadd; trace");
    m.PlaceObject2(p);
    m.Actions("push 'a', 'b', 2; clonesprite").ShowFrame();
    m.ShowFrame();
    m.Actions("push 'child.swf', 1, 'a'; getvariable; push 'loadMovie'; callmethod; pop; stop").ShowFrame();
    ASSERT_TRUE(Play("events.swf", m)) << testing::PrintToString(Log->Others);
    Log->Traces.clear();
    Frames(1);
    EXPECT_THAT(Log->Traces, testing::UnorderedElementsAre("tick a", "tick b"));

    // Frame 3 loads into a; the clip that takes its place keeps its handler.
    Frames(1);
    EXPECT_EQ(Root->GetLoadQueueLength(), 0u);
    ASSERT_EQ(Root->GetLevelMovie(0)->GetCurrentFrame(), 2u);
    Log->Traces.clear();
    Frames(2);
    EXPECT_EQ(std::count(Log->Traces.begin(), Log->Traces.end(), "tick a"), 2);
    EXPECT_EQ(std::count(Log->Traces.begin(), Log->Traces.end(), "tick b"), 2);
}

// Values the host sets for paths that do not exist yet reach the clips and
// levels that later take those paths, and permanent ones come back when a
// load replaces the clip.
TEST_F(AuthoredMovies, HostValuesReachLoadedMoviesAndClipsMadeByScript)
{
    Opener->Files["ui/child.swf"] = [] {
        swfasm::Movie child(6);
        child.ShowFrame();
        return child.Finish();
    }();
    swfasm::Movie m(6);
    swfasm::Timeline inner;
    inner.ShowFrame();
    m.Sprite(1, inner);
    m.Place(1, 1, "box");
    m.ShowFrame();
    m.Actions("push 5, 'made', 2, '_root'; getvariable; push 'createEmptyMovieClip'; callmethod; pop\n"
              "push 'made'; getvariable; push 'v'; getmember; trace\n"
              "push 'box', 'copy', 7; clonesprite\n"
              "push 'copy'; getvariable; push 'c'; getmember; trace\n"
              "geturl 'child.swf' '_level1'\n"
              "push 'child.swf', 1, 'box'; getvariable; push 'loadMovie'; callmethod; pop; stop")
        .ShowFrame();
    ASSERT_TRUE(Play("sticky.swf", m, false));
    Root->Advance(0.0f, 0);  // frame 1: box is placed
    // Paths not there yet fail now and are kept; the permanent one is set now and kept.
    EXPECT_FALSE(Root->SetVariable("_level0.made.v", GMvValue("made by script"), GMvMovieView::SetVar_Sticky));
    EXPECT_FALSE(Root->SetVariable("_level0.copy.c", GMvValue("copied"), GMvMovieView::SetVar_Sticky));
    EXPECT_FALSE(Root->SetVariable("_level1.w", GMvValue("on level 1"), GMvMovieView::SetVar_Sticky));
    EXPECT_TRUE(Root->SetVariable("_level0.box.p", GMvValue("kept"), GMvMovieView::SetVar_Permanent));
    Log->Traces.clear();
    Frames(3);
    EXPECT_EQ(Log->Traces, (Lines{"made by script", "copied"}));
    EXPECT_EQ(Variable("_level1.w"), "on level 1");
    EXPECT_EQ(Variable("_level0.box.p"), "kept");
    ASSERT_NE(Root->GetLevelMovie(1), nullptr);
}

// Fields the player's factory makes bind to their variables on their
// timeline: the initial text makes the variable, a new value shows on the
// next frame, and text set by script goes back to the variable.
TEST_F(AuthoredMovies, FieldsBindToTimelineVariablesThroughTheFactory)
{
    swfasm::Movie m(8);
    swfasm::Timeline inner;
    inner.ShowFrame();
    m.Sprite(1, inner);
    m.Place(3, 1, "box");
    m.Tag(37, authoredforms::EditText(2, "score", "7"));
    m.Tag(37, authoredforms::EditText(4, "box.v", ""));
    m.Tag(37, authoredforms::EditText(5, "", "", true));
    m.Place(1, 2, "fld");
    m.Place(2, 4, "deep");
    m.Place(4, 5, "rich");
    m.Actions("push 'score'; getvariable; trace; push 'score', 42; setvariable\n"
              "push 'box'; getvariable; push 'v', 'inside'; setmember")
        .ShowFrame();
    m.Actions("push 'fld'; getvariable; push 'text'; getmember; trace\n"
              "push 'fld'; getvariable; push 'text', 'typed'; setmember; push 'score'; getvariable; trace\n"
              "push 'rich'; getvariable; push 'htmlText', '<font color=red>x</font>y<b>z</b>'; setmember\n"
              "push 'rich'; getvariable; push 'text'; getmember; trace\n"
              "push 'rich'; getvariable; push 'variable', 'late'; setmember; push 'late', 'bound late'; setvariable\n"
              "stop")
        .ShowFrame();
    ASSERT_TRUE(Play("fields.swf", m, false));
    Root->SetCharacterFactory(&Fields);
    Log->Traces.clear();
    Root->Advance(0.0f, 0);
    EXPECT_EQ(Log->Traces, (Lines{"7"}));
    Frames(1);
    ASSERT_NE(FieldAt(1), nullptr);
    ASSERT_NE(FieldAt(2), nullptr);
    ASSERT_NE(FieldAt(4), nullptr);
    EXPECT_EQ(Log->Traces, (Lines{"7", "42", "typed", "xyz"}));
    EXPECT_STREQ(FieldAt(1)->GetText(false).ToCStr(), "typed");
    EXPECT_STREQ(FieldAt(2)->GetText(false).ToCStr(), "inside");
    Frames(1);
    EXPECT_STREQ(FieldAt(4)->GetText(false).ToCStr(), "bound late");
    // Bare attribute values are read and reported once, not treated as the end of the text.
    EXPECT_THAT(Log->Others, Contains(testing::HasSubstr("without quotes")));
}

// LoadVars splits before it unescapes: what toString writes, decode reads
// back whole, '+' is a space, and an escaped '&' or '=' stays in its value.
TEST_F(AuthoredMovies, LoadVarsTextReadsBackWhatItWrote)
{
    swfasm::Movie m(8);
    m.Actions("push 0, 'LoadVars'; newobject; storeregister 1; pop\n"
              "push r1, 'a', 'x&y=z%+ w'; setmember\n"
              "push 0, r1, 'toString'; callmethod; storeregister 3; pop\n"
              "push 0, 'LoadVars'; newobject; storeregister 2; pop\n"
              "push r3, 1, r2, 'decode'; callmethod; pop\n"
              "push r2, 'a'; getmember; trace\n"
              "push 'q=1+2&r=%3D%26&s', 1, r2, 'decode'; callmethod; pop\n"
              "push r2, 'q'; getmember; trace; push r2, 'r'; getmember; trace")
        .ShowFrame();
    Log->Traces.clear();
    ASSERT_TRUE(Play("vars.swf", m));
    EXPECT_EQ(Log->Traces, (Lines{"x&y=z%+ w", "1 2", "=&"}));
}

// _alpha and Color's multipliers keep the 8.8 fixed point a movie stores.
TEST_F(AuthoredMovies, ColourMultipliersKeepTheirFixedPoint)
{
    swfasm::Movie m(8);
    swfasm::Timeline inner;
    inner.ShowFrame();
    m.Sprite(1, inner);
    m.Place(1, 1, "a");
    m.Actions("push 'a'; getvariable; push '_alpha', 33; setmember\n"
              "push 'a'; getvariable; push '_alpha'; getmember; trace\n"
              "push 'a'; getvariable; push 1, 'Color'; newobject; storeregister 1; pop\n"
              "push 'ra', 33, 'ab', 10, 2; initobject; push 1, r1, 'setTransform'; callmethod; pop\n"
              "push 0, r1, 'getTransform'; callmethod; storeregister 2; pop\n"
              "push r2, 'ra'; getmember; trace; push r2, 'ab'; getmember; trace")
        .ShowFrame();
    Log->Traces.clear();
    ASSERT_TRUE(Play("alpha.swf", m));
    EXPECT_EQ(Log->Traces, (Lines{"32.8125", "32.8125", "10"}));
}

// A PNG loaded into a clip shows as the clip's one child, the size of the
// image.
TEST_F(AuthoredMovies, ImageFilesLoadIntoClipsAtTheirSize)
{
    Opener->Files["ui/pic.png"] = authoredforms::PngFile(30, 12, 255, 0, 0);
    swfasm::Movie m(8);
    swfasm::Timeline inner;
    inner.ShowFrame();
    m.Sprite(1, inner);
    m.Place(1, 1, "box");
    m.Actions("push 'pic.png', 1, 'box'; getvariable; push 'loadMovie'; callmethod; pop; stop").ShowFrame();
    ASSERT_TRUE(Play("image.swf", m));
    Frames(2);
    EXPECT_EQ(Variable("_level0.box._width"), "30");
    EXPECT_EQ(Variable("_level0.box._height"), "12");
    auto* box = dynamic_cast<GMvSprite*>(Root->GetLevelMovie(0)->GetCharacterAtDepth(1));
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->GetCharacterAtDepth(1), nullptr);
}

}  // namespace
