// A bordered text field in a device font, end to end: a movie built with the
// movie writer, read by the real loader and tag loaders, drawn by the real
// OpenGL 2 renderer (Xvfb with Mesa) and read back. The field's border must
// lie on its rectangle, its background must be white, and the ink of
// "Hello" must match the ink box FreeType renders for the face at the same
// size, placed on the line the field laid out. Fields turned, flipped or
// sheared, indented, or bound to a variable show what movies expect.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "movieplayer/fonts/font_cache_manager.h"
#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/gl_movie_fixture.h"
#include "movieplayer/loader/state_bag.h"
#include "support/swf_asm.h"
#include "tools/movie/movie_edit_text_writer.h"
#include "tools/movie/movie_writer.h"

namespace gl2test {
namespace {

const char* const DeviceFieldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int DeviceFieldPx = 20;

// A font tag that only names the face: no glyphs, no layout, so fields
// using it take the face from the font provider.
std::vector<uint8_t> DeviceFieldFontTag(uint16_t id, const std::string& name)
{
    moviewriter::Writer w;
    w.U16(id);
    w.U8(0);  // flags
    w.U8(0);  // language
    w.StringWithLength(name);
    w.U16(0);  // glyphs
    w.U16(2);  // code table offset, just past itself
    return w.Take();
}

// The player takes "DejaVu Sans" from its file, through FreeType.
void UseDejaVu(MemoryMoviePlayer& player)
{
    GPtr<GMvFontProviderFT2> fonts = GPtr<GMvFontProviderFT2>::Adopt(new GMvFontProviderFT2(nullptr));
    fonts->MapFontToFile("DejaVu Sans", 0, DeviceFieldFontPath);
    GPtr<GMvFontCacheManager> glyphs = GPtr<GMvFontCacheManager>::Adopt(new GMvFontCacheManager(true, false));
    player.Loader->SetState(GMvState_FontProvider, fonts.GetPtr());
    player.Loader->SetState(GMvState_FontCacheManager, glyphs.GetPtr());
}

class DeviceFieldGL : public GLMovieTest {};

TEST_F(DeviceFieldGL, BorderedHelloMatchesFreeType)
{
    ASSERT_TRUE(std::ifstream(DeviceFieldFontPath).good()) << "fonts-dejavu-core is not installed";
    Renderer = MakeRenderer();
    ASSERT_NE(Renderer, nullptr);
    MemoryMoviePlayer player(Renderer);
    UseDejaVu(player);

    // A 64 x 64 pixel stage, grey behind the field; the field spans
    // (2, 2) - (62, 38) pixels.
    constexpr int Left = 2, Top = 2, Right = 62, Bottom = 38;
    moviewriter::Writer w;
    w.Tag(48, DeviceFieldFontTag(2, "DejaVu Sans"));
    moviewriter::EditText e;
    e.id = 1;
    e.xMin = Left * 20;
    e.yMin = Top * 20;
    e.xMax = Right * 20;
    e.yMax = Bottom * 20;
    e.border = true;
    e.readOnly = true;
    e.noSelect = true;
    e.hasFont = true;
    e.fontId = 2;
    e.fontHeight = DeviceFieldPx * 20;
    e.hasText = true;
    e.text = "Hello";
    ASSERT_TRUE(player.StartWithFields("ui/hello.swf", OneFieldMovie(w, e, kSize), kSize)) << player.LogText();
    GMvEditTextCharacter* field = player.FieldAt(1);
    ASSERT_NE(field, nullptr) << player.LogText();
    EXPECT_EQ(std::string(field->GetText(false).ToCStr()), "Hello");
    // The baseline and the pen's start as the field laid them out.
    LineStart start;
    ASSERT_TRUE(FirstLineStart(field, &start));
    const float baseline = start.baseline, penX = start.penX;

    DisplayRoot(player.Root.GetPtr(), 128, 128, 128);

    auto dark = [&](int x, int y) { return Pixel(x, y).r < 64; };
    auto white = [&](int x, int y) {
        const RGBA c = Pixel(x, y);
        return c.r > 240 && c.g > 240 && c.b > 240;
    };
    auto grey = [&](int x, int y) {
        const RGBA c = Pixel(x, y);
        return c.r > 100 && c.r < 156 && c.g > 100 && c.g < 156;
    };
    // Each edge: a dark pixel within one pixel of it, all along the edge's
    // middle; grey two pixels outside it.
    struct Edge {
        const char* name;
        bool vertical;
        int at, outside;
    };
    const Edge edges[] = {
        {"left", true, Left, Left - 2},
        {"right", true, Right, Right + 1},
        {"top", false, Top, Top - 2},
        {"bottom", false, Bottom, Bottom + 2},
    };
    for (const Edge& edge : edges) {
        SCOPED_TRACE(edge.name);
        const int from = edge.vertical ? Top + 3 : Left + 3;
        const int to = edge.vertical ? Bottom - 3 : Right - 3;
        int misses = 0, strays = 0;
        for (int t = from; t <= to; ++t) {
            bool hit = false;
            for (int d = -1; d <= 1; ++d) {
                const int c = edge.at + d;
                hit = hit || (edge.vertical ? dark(c, t) : dark(t, c));
            }
            misses += hit ? 0 : 1;
            strays += (edge.vertical ? grey(edge.outside, t) : grey(t, edge.outside)) ? 0 : 1;
        }
        EXPECT_EQ(misses, 0) << "border not on the rectangle";
        EXPECT_EQ(strays, 0) << "drawing outside the field";
    }
    // The background is white inside the border, around the text.
    EXPECT_TRUE(white(Left + 2, Bottom - 2));
    EXPECT_TRUE(white(Right - 2, Top + 2));
    EXPECT_TRUE(white(Right - 2, Bottom - 2));

    // The ink: dark pixels well inside the border.
    const auto [left, top, right, bottom] =
        FindPixels([](RGBA c) { return c.r < 64; }, Left + 2, Top + 2, Right - 2, Bottom - 2);
    ASSERT_GE(right, 0) << "no text drawn; " << player.LogText();
    FreeTypeInk ink;
    ASSERT_TRUE(RenderWithFreeType(DeviceFieldFontPath, "Hello", DeviceFieldPx, &ink));
    EXPECT_NEAR(float(left), penX + float(ink.left), 1.0f) << "pen " << penX;
    EXPECT_NEAR(float(top), baseline + float(ink.top), 1.0f) << "baseline " << baseline;
    EXPECT_NEAR(float(bottom), baseline + float(ink.bottom), 1.0f) << "baseline " << baseline;
    EXPECT_NEAR(right - left, ink.right - ink.left, 1);
    EXPECT_NEAR(bottom - top, ink.bottom - ink.top, 1);
}

// A device-font field of red "Hi" with border and background, placed with
// a matrix, drawn on grey: the red pixels of its text and the white ones of
// its background.
struct DeviceFieldInk {
    int red = 0, white = 0;
    int redLeft = -1;  // the leftmost red column, -1 without any
};

class DeviceFieldDrawGL : public GLMovieTest {
protected:
    DeviceFieldInk Draw(const moviewriter::Matrix& matrix, uint16_t leftMargin, int16_t indent, std::string* log)
    {
        MemoryMoviePlayer player(Renderer);
        UseDejaVu(player);
        moviewriter::Writer w;
        w.Tag(48, DeviceFieldFontTag(2, "DejaVu Sans"));
        moviewriter::EditText e;
        e.xMax = 44 * 20;
        e.yMax = 24 * 20;
        e.border = e.readOnly = e.noSelect = true;
        e.hasFont = true;
        e.fontId = 2;
        e.fontHeight = 16 * 20;
        e.hasColor = true;
        e.color[0] = 255;
        e.color[1] = e.color[2] = 0;
        e.hasLayout = true;
        e.leftMargin = leftMargin;
        e.indent = indent;
        e.hasText = true;
        e.text = "Hi";
        moviewriter::DefineEditText(w, e);
        moviewriter::Place p;
        p.hasId = true;
        p.id = e.id;
        p.hasMatrix = true;
        p.matrix = matrix;
        w.Tag(26, moviewriter::PlaceObject2Body(p));
        w.ShowFrame();
        w.End();
        moviewriter::MovieHeader header;
        header.xMax = header.yMax = kSize * 20;
        DeviceFieldInk ink;
        if (!player.StartWithFields("ui/turned.swf",
                                    moviewriter::SimpleMovie(moviewriter::Signature::FWS, header, w.Take()), kSize)) {
            *log = player.LogText();
            return ink;
        }
        DisplayRoot(player.Root.GetPtr(), 128, 128, 128);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const RGBA c = Pixel(x, y);
                if (c.r > 200 && c.g < 90 && c.b < 90) {
                    ++ink.red;
                    if (ink.redLeft < 0 || x < ink.redLeft) ink.redLeft = x;
                }
                if (c.r > 240 && c.g > 240 && c.b > 240) ++ink.white;
            }
        *log = player.LogText();
        return ink;
    }
};

moviewriter::Matrix Placed(double scaleX, double scaleY, double skew0, double skew1)
{
    moviewriter::Matrix m;
    m.hasScale = true;
    m.scaleX = int32_t(scaleX * 65536);
    m.scaleY = int32_t(scaleY * 65536);
    m.hasRotate = skew0 != 0 || skew1 != 0;
    m.rotateSkew0 = int32_t(skew0 * 65536);
    m.rotateSkew1 = int32_t(skew1 * 65536);
    // Whatever the matrix, the box stays on the 64-pixel stage.
    m.translateX = (scaleX < 0 ? 54 : 10) * 20;
    m.translateY = (scaleY < 0 ? 54 : 10) * 20;
    return m;
}

// A device font draws upright text only: a field turned by more than a
// hair, flipped or sheared keeps its border and background but no text.
TEST_F(DeviceFieldDrawGL, OnlyUprightDeviceTextIsDrawn)
{
    ASSERT_TRUE(std::ifstream(DeviceFieldFontPath).good()) << "fonts-dejavu-core is not installed";
    Renderer = MakeRenderer();
    ASSERT_NE(Renderer, nullptr);
    const double c = std::cos(0.3), s = std::sin(0.3);
    const struct {
        const char* name;
        moviewriter::Matrix matrix;
        bool text;
    } cases[] = {
        {"upright", Placed(1, 1, 0, 0), true},       {"scaled up", Placed(1.2, 1.1, 0, 0), true},
        {"turned", Placed(c, c, s, -s), false},      {"flipped across", Placed(-1, 1, 0, 0), false},
        {"upside down", Placed(1, -1, 0, 0), false}, {"sheared", Placed(1, 1, 0, 0.3), false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::string log;
        const DeviceFieldInk ink = Draw(k.matrix, 0, 0, &log);
        EXPECT_GT(ink.white, 200) << "no background; " << log;
        if (k.text)
            EXPECT_GT(ink.red, 15) << log;
        else
            EXPECT_EQ(ink.red, 0) << log;
    }
}

// The first line starts at the left margin plus the indent, never left of
// the field: a negative indent stops at the field's edge.
TEST_F(DeviceFieldDrawGL, ANegativeIndentStopsAtTheFieldsEdge)
{
    ASSERT_TRUE(std::ifstream(DeviceFieldFontPath).good()) << "fonts-dejavu-core is not installed";
    Renderer = MakeRenderer();
    ASSERT_NE(Renderer, nullptr);
    std::string log;
    const moviewriter::Matrix upright = Placed(1, 1, 0, 0);
    const int plain = Draw(upright, 0, 0, &log).redLeft;
    ASSERT_GE(plain, 0) << log;
    // Twips: 600 is 30 pixels, 160 is 8.
    EXPECT_EQ(Draw(upright, 0, -600, &log).redLeft, plain) << log;
    EXPECT_EQ(Draw(upright, 160, -600, &log).redLeft, plain) << log;
    EXPECT_NEAR(Draw(upright, 160, -60, &log).redLeft, plain + 5, 1) << log;
    EXPECT_NEAR(Draw(upright, 0, 100, &log).redLeft, plain + 5, 1) << log;
}

// A field bound to a variable shows what its own frame's script set, in that
// frame: the variable is read for drawing after the frame's actions, not
// only when the frame begins. Each frame's script sets a longer text.
TEST_F(DeviceFieldDrawGL, ABoundFieldShowsWhatItsFramesScriptSet)
{
    ASSERT_TRUE(std::ifstream(DeviceFieldFontPath).good()) << "fonts-dejavu-core is not installed";
    Renderer = MakeRenderer();
    ASSERT_NE(Renderer, nullptr);
    MemoryMoviePlayer player(Renderer);
    UseDejaVu(player);
    swfasm::Movie m(7, kSize, kSize);
    m.Tag(48, DeviceFieldFontTag(2, "DejaVu Sans"));
    moviewriter::EditText e;
    e.id = 3;
    e.xMax = 60 * 20;
    e.yMax = 24 * 20;
    e.readOnly = e.noSelect = true;
    e.hasFont = true;
    e.fontId = 2;
    e.fontHeight = 16 * 20;
    e.hasColor = true;
    e.color[0] = 255;
    e.color[1] = e.color[2] = 0;
    e.variable = "shown";
    m.Tag(37, moviewriter::DefineEditTextBody(e));
    m.Place(1, 3);
    m.Actions("push 'shown', 'I'; setvariable").ShowFrame();
    m.Actions("push 'shown', 'IIIII'; setvariable").ShowFrame();
    m.Actions("push 'shown', ''; setvariable; stop").ShowFrame();
    ASSERT_EQ(m.AsmError, "");
    ASSERT_TRUE(player.StartWithFields("ui/bound.swf", m.Finish(), kSize)) << player.LogText();
    const auto red = [](RGBA c) { return c.r > 200 && c.g < 90 && c.b < 90; };
    DisplayRoot(player.Root.GetPtr(), 255, 255, 255);
    const PixelBox one = FindPixels(red);
    ASSERT_GE(one.right, 0) << "the first frame's text is not shown\n" << player.LogText();
    player.Root->Advance(1.0f / 12);
    DisplayRoot(player.Root.GetPtr(), 255, 255, 255);
    const PixelBox five = FindPixels(red);
    EXPECT_EQ(five.left, one.left);
    EXPECT_GT(five.right - five.left, 3 * (one.right - one.left + 1)) << player.LogText();
    player.Root->Advance(1.0f / 12);
    DisplayRoot(player.Root.GetPtr(), 255, 255, 255);
    EXPECT_LT(FindPixels(red).right, 0) << "the emptied text is still shown";
}

}  // namespace
}  // namespace gl2test
