// Text inside a button's states, drawn by the real OpenGL 2 renderer (Xvfb
// with Mesa) and read back: whatever a clip draws of static text or a text
// field, the same character in a button's up state draws pixel for pixel.
#include <string>
#include <vector>

#include "movieplayer/authored_movie_forms.h"
#include "movieplayer/fonts/font_cache_manager.h"
#include "movieplayer/gl_movie_fixture.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/textfields/static_text_character.h"
#include "tools/movie/movie_button_writer.h"
#include "tools/movie/movie_font_writer.h"
#include "tools/movie/movie_shape_writer.h"
#include "tools/movie/movie_text_writer.h"

namespace gl2test {
namespace {

constexpr uint16_t FontId = 2, TextId = 3, FieldId = 4, HolderId = 10;
constexpr unsigned StagePx = 64;  // the read-back target's size

// A font of one glyph 'a': a square of 800 by 800 units of the em, on the
// baseline.
std::vector<uint8_t> SquareFont()
{
    moviewriter::Font2 f;
    f.id = FontId;
    f.name = "Square";
    f.hasLayout = true;
    moviewriter::ShapeRecords glyph(1, 0, 2);
    moviewriter::ShapeRecords::Change start;
    start.move = std::make_pair(0, -800);
    start.fill0 = 1;
    glyph.StyleChange(start);
    glyph.Line(800, 0);
    glyph.Line(0, 800);
    glyph.Line(-800, 0);
    glyph.Line(0, -800);
    f.glyphs.push_back(glyph.End());
    f.codes.push_back('a');
    f.advances.push_back(1024);
    f.bounds.push_back({0, 800, -800, 0});
    f.ascent = 900;
    f.descent = 124;
    return moviewriter::DefineFont2Body(f);
}

// Two red squares 20 pixels high on a baseline 24 pixels down.
std::vector<uint8_t> RedText()
{
    moviewriter::StaticText t;
    t.id = TextId;
    t.xMax = 50 * 20;
    t.yMax = 30 * 20;
    moviewriter::TextRun run;
    run.fontId = FontId;
    run.height = 400;
    run.color = std::array<uint8_t, 4>{255, 0, 0, 255};
    run.x = 40;
    run.y = 480;
    run.glyphs = {{0, 440}, {0, 440}};
    t.runs.push_back(run);
    return moviewriter::DefineTextBody(33, t);
}

enum class Holder { Clip, Button };

// The holder at depth 1, at (6, 8) pixels, and the end of the frame.
void PlaceHolder(swfasm::Movie& m)
{
    moviewriter::Place p;
    p.depth = 1;
    p.hasId = true;
    p.id = HolderId;
    p.hasMatrix = true;
    p.matrix.translateX = 6 * 20;
    p.matrix.translateY = 8 * 20;
    m.Tag(26, moviewriter::PlaceObject2Body(p));
    m.ShowFrame();
}

// A 64 x 64 stage showing character id at depth 1 of a clip or in the up
// state of a button (its hit area too), the holder placed at (6, 8) pixels.
std::vector<uint8_t> HeldMovie(uint16_t id, Holder holder)
{
    swfasm::Movie m(8, StagePx, StagePx);
    m.Tag(48, SquareFont());
    m.Tag(33, RedText());
    m.Tag(37, authoredforms::EditText(FieldId, "", "", false, 0, 0, 40 * 20, 20 * 20, true));
    if (holder == Holder::Clip) {
        swfasm::Timeline inner;
        inner.Place(1, id).ShowFrame();
        m.Sprite(HolderId, inner);
    } else {
        moviewriter::ButtonRecord rec;
        rec.states = 0x01 | 0x08;
        rec.characterId = id;
        m.Tag(34, moviewriter::DefineButton2Body(HolderId, 0, {rec}, {}));
    }
    PlaceHolder(m);
    return m.Finish();
}

class ButtonTextGL : public GLMovieTest {
protected:
    static_assert(StagePx == unsigned(kSize));
    // Every pixel of the stage after the movie's first frame on white.
    std::vector<RGBA> Draw(const std::string& url, std::vector<uint8_t> movie, std::string* log)
    {
        MemoryMoviePlayer player(Renderer);
        GPtr<GMvFontCacheManager> glyphs = GPtr<GMvFontCacheManager>::Adopt(new GMvFontCacheManager(true, false));
        player.Loader->SetState(GMvState_FontCacheManager, glyphs.GetPtr());
        GMvStaticTextFactory factory(&player.FieldFactory);
        std::vector<RGBA> pixels;
        if (!player.Start(url, std::move(movie), kSize)) {
            *log = player.LogText();
            return pixels;
        }
        player.Root->SetCharacterFactory(&factory);
        player.Root->Advance(0.0f);
        DisplayRoot(player.Root.GetPtr(), 255, 255, 255);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) pixels.push_back(Pixel(x, y));
        *log = player.LogText();
        return pixels;
    }
};

TEST_F(ButtonTextGL, TextInAButtonDrawsAsInAClip)
{
    Renderer = MakeRenderer();
    ASSERT_NE(Renderer, nullptr);
    struct Case {
        const char* name;
        uint16_t id;
        bool (*ink)(RGBA);
    } cases[] = {
        {"static text", TextId, [](RGBA c) { return c.r > 200 && c.g < 60 && c.b < 60; }},
        {"field", FieldId, [](RGBA c) { return c.r < 60 && c.g < 60 && c.b < 60; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string clipLog, buttonLog;
        const std::vector<RGBA> inClip = Draw("ui/clip.swf", HeldMovie(c.id, Holder::Clip), &clipLog);
        const std::vector<RGBA> inButton = Draw("ui/button.swf", HeldMovie(c.id, Holder::Button), &buttonLog);
        ASSERT_EQ(inClip.size(), size_t(kSize * kSize)) << clipLog;
        ASSERT_EQ(inButton.size(), size_t(kSize * kSize)) << buttonLog;
        int inked = 0, differing = 0;
        for (size_t i = 0; i < inClip.size(); ++i) {
            inked += c.ink(inClip[i]) ? 1 : 0;
            const RGBA a = inClip[i], b = inButton[i];
            differing += (a.r != b.r || a.g != b.g || a.b != b.b) ? 1 : 0;
        }
        EXPECT_GT(inked, 40) << "the clip drew nothing; " << clipLog;
        EXPECT_EQ(differing, 0) << buttonLog;
    }
}

// A focused button draws the yellow focus frame around its hit area; one
// without hit-area records draws none.
TEST_F(ButtonTextGL, AFocusedButtonWithoutAHitAreaHasNoFrame)
{
    Renderer = MakeRenderer();
    ASSERT_NE(Renderer, nullptr);
    // The text in the up, over and down states (a focused button shows its
    // over state), and in the hit area or not.
    for (const uint8_t states : {uint8_t(0x01 | 0x02 | 0x04 | 0x08), uint8_t(0x01 | 0x02 | 0x04)}) {
        const bool hitArea = (states & 0x08) != 0;
        SCOPED_TRACE(hitArea ? "with a hit area" : "without a hit area");
        swfasm::Movie m(8, StagePx, StagePx);
        m.Tag(48, SquareFont());
        m.Tag(33, RedText());
        moviewriter::ButtonRecord rec;
        rec.states = states;
        rec.characterId = TextId;
        m.Tag(34, moviewriter::DefineButton2Body(HolderId, 0, {rec}, {}));
        PlaceHolder(m);

        MemoryMoviePlayer player(Renderer);
        GPtr<GMvFontCacheManager> glyphs = GPtr<GMvFontCacheManager>::Adopt(new GMvFontCacheManager(true, false));
        player.Loader->SetState(GMvState_FontCacheManager, glyphs.GetPtr());
        GMvStaticTextFactory factory(&player.FieldFactory);
        ASSERT_TRUE(player.Start("ui/focus.swf", m.Finish(), kSize)) << player.LogText();
        player.Root->SetCharacterFactory(&factory);
        player.Root->Advance(0.0f);
        GMvSprite* level = player.Root->GetLevelMovie(0);
        ASSERT_NE(level, nullptr);
        auto* button = dynamic_cast<GMvASCharacter*>(level->GetCharacterAtDepth(1));
        ASSERT_NE(button, nullptr) << player.LogText();
        player.Root->SetKeyboardFocusTo(button);
        DisplayRoot(player.Root.GetPtr(), 255, 255, 255);
        const PixelBox frame = FindPixels([](RGBA c) { return c.r > 200 && c.g > 200 && c.b < 60; });
        const PixelBox ink = FindPixels([](RGBA c) { return c.r > 200 && c.g < 60 && c.b < 60; });
        EXPECT_GE(ink.right, 0) << "the button drew nothing; " << player.LogText();
        if (hitArea) {
            ASSERT_GE(frame.right, 0) << "no frame";
            // The frame surrounds the text.
            EXPECT_LE(frame.left, ink.left);
            EXPECT_GE(frame.right, ink.right);
        } else {
            EXPECT_LT(frame.right, 0) << "a frame without a hit area";
            continue;
        }

        // _focusrect turned off while focused: the frame stays until the
        // focus moves; focused again, there is none.
        auto framed = [&]() {
            DisplayRoot(player.Root.GetPtr(), 255, 255, 255);
            return FindPixels([](RGBA c) { return c.r > 200 && c.g > 200 && c.b < 60; }).right >= 0;
        };
        auto refocus = [&]() {
            player.Root->SetKeyboardFocusTo(nullptr);
            player.Root->SetKeyboardFocusTo(button);
        };
        button->SetStandardMember(GMvASCharacter::M_focusrect, GASValue(false), false);
        EXPECT_TRUE(framed()) << "the frame went with the focus still there";
        refocus();
        EXPECT_FALSE(framed());
        // Undefined clears the button's own setting: it follows the root's,
        // which shows frames.
        button->SetStandardMember(GMvASCharacter::M_focusrect, GASValue(), false);
        refocus();
        EXPECT_TRUE(framed()) << "undefined did not give the root's setting back";
        button->SetStandardMember(GMvASCharacter::M_focusrect, GASValue(0), false);
        button->SetStandardMember(GMvASCharacter::M_focusrect, GASValue::Null(), false);
        refocus();
        EXPECT_TRUE(framed()) << "null did not give the root's setting back";
    }
}

}  // namespace
}  // namespace gl2test
