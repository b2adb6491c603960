// A bordered text field in a device font, end to end: a movie built with the
// movie writer, read by the real loader and tag loaders, drawn by the real
// OpenGL 2 renderer (Xvfb with Mesa) and read back. The field's border must
// lie on its rectangle, its background must be white, and the ink of
// "Hello" must match the ink box FreeType renders for the face at the same
// size, placed on the line the field laid out.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "movieplayer/binding/movie_def.h"
#include "movieplayer/fonts/font_cache_manager.h"
#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/kernel/mem_file.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/loader/zlib_support.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/renderer/gl2/gl2_fixture.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/style/mesh_cache.h"
#include "movieplayer/tags/tag_loaders.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "tools/movie_edit_text_writer.h"
#include "tools/movie_writer.h"

namespace gl2test {
namespace {

const char* const DeviceFieldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int DeviceFieldPx = 20;

class DeviceFieldFile : public MemFile {
public:
    DeviceFieldFile(std::vector<uint8_t> bytes, std::string path) : MemFile(std::move(bytes)), Path(std::move(path))
    {
    }
    const char* GetFilePath() override { return Path.c_str(); }
    std::string Path;
};

class DeviceFieldOpener : public GMvFileOpenerBase {
public:
    GFile* OpenFile(const char* url, int, int) override
    {
        auto it = Files.find(url);
        return it == Files.end() ? nullptr : new DeviceFieldFile(it->second, url);
    }
    int64_t GetFileModifyTime(const char*) override { return 0; }
    GFile* OpenFileEx(const char* url, GMvLog* log, int flags, int mode) override
    {
        return GMvFileOpenerBase::OpenFileEx(url, log, flags, mode);
    }
    std::map<std::string, std::vector<uint8_t>> Files;
};

class DeviceFieldLog : public GMvLog {
public:
    void LogMessageVarg(unsigned, const char* format, va_list args) override
    {
        char buffer[1024];
        vsnprintf(buffer, sizeof buffer, format, args);
        Text += buffer;
    }
    std::string Text;
};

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

// FreeType's own rendering of the text: the ink box relative to the pen's
// start on the baseline (pixels above the baseline are negative).
struct DeviceFieldInk {
    int left = 1 << 20, top = 1 << 20, right = -(1 << 20), bottom = -(1 << 20);
};

bool DeviceFieldRenderWithFreeType(const std::string& text, int px, DeviceFieldInk* out)
{
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib)) return false;
    FT_Face face = nullptr;
    bool ok = FT_New_Face(lib, DeviceFieldFontPath, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, FT_UInt(px)) == 0;
    double pen = 0;
    for (size_t i = 0; ok && i < text.size(); ++i) {
        ok = FT_Load_Char(face, FT_ULong(text[i]), FT_LOAD_RENDER | FT_LOAD_NO_HINTING) == 0;
        if (!ok) break;
        const FT_GlyphSlot g = face->glyph;
        const int x0 = int(pen) + g->bitmap_left;
        for (unsigned y = 0; y < g->bitmap.rows; ++y)
            for (unsigned x = 0; x < g->bitmap.width; ++x)
                if (g->bitmap.buffer[y * unsigned(g->bitmap.pitch) + x] > 128) {
                    out->left = std::min(out->left, x0 + int(x));
                    out->right = std::max(out->right, x0 + int(x));
                    out->top = std::min(out->top, -g->bitmap_top + int(y));
                    out->bottom = std::max(out->bottom, -g->bitmap_top + int(y));
                }
        pen += double(g->linearHoriAdvance) / 65536.0;
    }
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return ok;
}

class DeviceFieldGL : public GL2Test {};

TEST_F(DeviceFieldGL, BorderedHelloMatchesFreeType)
{
    ASSERT_TRUE(std::ifstream(DeviceFieldFontPath).good()) << "fonts-dejavu-core is not installed";
    Renderer = MakeRenderer();
    ASSERT_NE(Renderer, nullptr);
    GPtr<GMvResourceLib> lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(false));
    GPtr<GMvLoaderImpl> loader = GPtr<GMvLoaderImpl>::Adopt(new GMvLoaderImpl(lib.GetPtr(), false));
    loader->SetTagLoaderTables(&GMvMovieTagLoaders());
    GMvInstallMovieInstances(loader.GetPtr());
    GPtr<DeviceFieldLog> log = GPtr<DeviceFieldLog>::Adopt(new DeviceFieldLog);
    GPtr<DeviceFieldOpener> opener = GPtr<DeviceFieldOpener>::Adopt(new DeviceFieldOpener);
    GPtr<GMvZlibSupport> zlib = GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport);
    GPtr<GMvRenderConfig> config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer, 0));
    GPtr<GMvMeshCacheManager> meshes = GPtr<GMvMeshCacheManager>::Adopt(new GMvMeshCacheManager(false));
    GPtr<GMvFontProviderFT2> fonts = GPtr<GMvFontProviderFT2>::Adopt(new GMvFontProviderFT2(nullptr));
    fonts->MapFontToFile("DejaVu Sans", 0, DeviceFieldFontPath);
    GPtr<GMvFontCacheManager> glyphs = GPtr<GMvFontCacheManager>::Adopt(new GMvFontCacheManager(true, false));
    loader->SetState(GMvState_Log, log.GetPtr());
    loader->SetState(GMvState_FileOpener, opener.GetPtr());
    loader->SetState(GMvState_ZlibSupport, zlib.GetPtr());
    loader->SetState(GMvState_FontProvider, fonts.GetPtr());
    loader->SetState(GMvState_FontCacheManager, glyphs.GetPtr());
    loader->SetState(GMvRenderConfig::StateTypeNumber, config.GetPtr());
    loader->SetState(GMvMeshCacheManager::StateTypeNumber, meshes.GetPtr());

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
    moviewriter::DefineEditText(w, e);
    moviewriter::Place p;
    p.depth = 1;
    p.hasId = true;
    p.id = 1;
    w.Tag(26, moviewriter::PlaceObject2Body(p));
    w.ShowFrame();
    w.End();
    moviewriter::MovieHeader header;
    header.xMax = kSize * 20;
    header.yMax = kSize * 20;
    opener->Files["ui/hello.swf"] = moviewriter::SimpleMovie(moviewriter::Signature::FWS, header, w.Take());

    GPtr<GMvMovieDefImpl> movie = GPtr<GMvMovieDefImpl>::Adopt(loader->CreateMovie("ui/hello.swf", 1));
    ASSERT_TRUE(movie) << log->Text;
    GMvMovieDef::MemoryParams params;
    GPtr<GMvMovieRoot> root =
        GPtr<GMvMovieRoot>::Adopt(static_cast<GMvMovieRoot*>(movie->CreateInstance(params, false)));
    ASSERT_TRUE(root);
    GMvEditTextFactory factory;
    root->SetCharacterFactory(&factory);
    GViewport vp;
    vp.SurfaceWidth = vp.SurfaceHeight = vp.ViewWidth = vp.ViewHeight = vp.ClipWidth = vp.ClipHeight = kSize;
    root->SetViewport(vp);
    root->SetBackgroundAlpha(0.0f);
    root->Advance(0.0f);
    GMvSprite* level = root->GetLevelMovie(0);
    ASSERT_NE(level, nullptr);
    auto* field = dynamic_cast<GMvEditTextCharacter*>(level->GetCharacterAtDepth(1));
    ASSERT_NE(field, nullptr) << log->Text;
    EXPECT_EQ(std::string(field->GetText(false).ToCStr()), "Hello");
    GMvTextDocView* doc = field->GetDocument();
    doc->ForceReformat();
    const GMvTextLineBuffer::Line* line = doc->GetLineBuffer().GetLine(0);
    ASSERT_NE(line, nullptr);
    // The baseline and the pen's start as the field laid them out, in pixels
    // of the stage (the field is not moved: its space is the stage's).
    const float baseline =
        (doc->GetTextRect().Top + float(line->GetOffsetY()) + float(line->GetBaseLineOffset())) / 20.0f;
    const float penX = (doc->GetTextRect().Left + float(line->GetOffsetX())) / 20.0f;

    Clear(128, 128, 128);
    root->Display();
    pglFinish();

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
    int left = kSize, top = kSize, right = -1, bottom = -1;
    for (int y = Top + 2; y <= Bottom - 2; ++y)
        for (int x = Left + 2; x <= Right - 2; ++x)
            if (dark(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no text drawn; " << log->Text;
    DeviceFieldInk ink;
    ASSERT_TRUE(DeviceFieldRenderWithFreeType("Hello", DeviceFieldPx, &ink));
    EXPECT_NEAR(float(left), penX + float(ink.left), 1.0f) << "pen " << penX;
    EXPECT_NEAR(float(top), baseline + float(ink.top), 1.0f) << "baseline " << baseline;
    EXPECT_NEAR(float(bottom), baseline + float(ink.bottom), 1.0f) << "baseline " << baseline;
    EXPECT_NEAR(right - left, ink.right - ink.left, 1);
    EXPECT_NEAR(bottom - top, ink.bottom - ink.top, 1);
    root = nullptr;
    movie = nullptr;
    loader = nullptr;
}

}  // namespace
}  // namespace gl2test
