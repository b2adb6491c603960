// A bordered text field in a device font, end to end: a movie built with the
// movie writer, read by the real loader and tag loaders, drawn by the real
// OpenGL 2 renderer (Xvfb with Mesa) and read back. The field's border must
// lie on its rectangle, its background must be white, and the ink of
// "Hello" must match the ink box FreeType renders for the face at the same
// size, placed on the line the field laid out.
#include <fstream>
#include <string>
#include <vector>

#include "movieplayer/fonts/font_cache_manager.h"
#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/gl_movie_fixture.h"
#include "movieplayer/loader/state_bag.h"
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

class DeviceFieldGL : public GLMovieTest {};

TEST_F(DeviceFieldGL, BorderedHelloMatchesFreeType)
{
    ASSERT_TRUE(std::ifstream(DeviceFieldFontPath).good()) << "fonts-dejavu-core is not installed";
    Renderer = MakeRenderer();
    ASSERT_NE(Renderer, nullptr);
    MemoryMoviePlayer player(Renderer);
    GPtr<GMvFontProviderFT2> fonts = GPtr<GMvFontProviderFT2>::Adopt(new GMvFontProviderFT2(nullptr));
    fonts->MapFontToFile("DejaVu Sans", 0, DeviceFieldFontPath);
    GPtr<GMvFontCacheManager> glyphs = GPtr<GMvFontCacheManager>::Adopt(new GMvFontCacheManager(true, false));
    player.Loader->SetState(GMvState_FontProvider, fonts.GetPtr());
    player.Loader->SetState(GMvState_FontCacheManager, glyphs.GetPtr());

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

}  // namespace
}  // namespace gl2test
