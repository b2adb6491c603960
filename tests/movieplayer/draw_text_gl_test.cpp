// Host text drawn by the draw-text manager through the real OpenGL 2
// renderer (Xvfb with Mesa) and read back: "Hg" at 24 px in the installed sans face must
// cover the ink box FreeType renders for it, and its measured width must be
// FreeType's advances.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/renderer/gl2/gl2_fixture.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/style/mesh_cache.h"
#include "movieplayer/textfields/draw_text_manager.h"

namespace gl2test {
namespace {

const char* const DrawTextGLFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// FreeType's own rendering of the text at size px: the ink box relative to
// the pen's start on the baseline, and the sum of the advances.
struct FreeTypeInk {
    int left = 1 << 20, top = 1 << 20, right = -(1 << 20), bottom = -(1 << 20);
    double advance = 0;
};

bool RenderWithFreeType(const std::string& text, int px, FreeTypeInk* out)
{
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib)) return false;
    FT_Face face = nullptr;
    bool ok = FT_New_Face(lib, DrawTextGLFontPath, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, FT_UInt(px)) == 0;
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
    out->advance = pen;
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return ok;
}

class DrawTextGL : public GL2Test {};

TEST_F(DrawTextGL, HgAt24PixelsMatchesFreeType)
{
    ASSERT_TRUE(std::ifstream(DrawTextGLFontPath).good()) << "fonts-dejavu-core is not installed";
    Renderer = MakeRenderer();
    ASSERT_NE(Renderer, nullptr);
    GPtr<GMvRenderConfig> config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer, 0));
    GPtr<GMvMeshCacheManager> meshes = GPtr<GMvMeshCacheManager>::Adopt(new GMvMeshCacheManager(false));
    GPtr<GMvFontProviderFT2> fonts = GPtr<GMvFontProviderFT2>::Adopt(new GMvFontProviderFT2(nullptr));
    fonts->MapFontToFile("Plainface", 0, DrawTextGLFontPath);
    GMvLoader loader(nullptr, nullptr, nullptr, nullptr);
    GPtr<GMvDrawTextManager> manager = GPtr<GMvDrawTextManager>::Adopt(new GMvDrawTextManager(&loader));
    manager->SetState(GMvRenderConfig::StateTypeNumber, config.GetPtr());
    manager->SetState(GMvMeshCacheManager::StateTypeNumber, meshes.GetPtr());
    manager->SetState(20, fonts.GetPtr());

    auto params = std::make_unique<GMvDrawTextManager::TextParams>();
    params->FontName = "Plainface";
    params->FontSize = 24;
    params->TextColor = GColor(0xFFFFFFFFu);
    const GMvDrawTextManager::Extent extent = manager->GetTextExtent("Hg", 0, params.get());
    GPtr<GMvDrawText> text = GPtr<GMvDrawText>::Adopt(
        manager->CreateText("Hg", GRect<float>(4, 4, 4 + extent.first, 4 + extent.second), params.get()));

    GViewport vp;
    vp.SurfaceWidth = vp.SurfaceHeight = vp.ViewWidth = vp.ViewHeight = vp.ClipWidth = vp.ClipHeight = 64;
    manager->BeginDisplay(vp);
    Clear(0, 0, 0);
    text->Display();
    manager->EndDisplay();
    pglFinish();

    int left = 64, top = 64, right = -1, bottom = -1;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (Pixel(x, y).r > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "nothing drawn";

    FreeTypeInk ink;
    ASSERT_TRUE(RenderWithFreeType("Hg", 24, &ink));
    // The pen starts one gutter (2 px) inside the rectangle.
    EXPECT_NEAR(left, 4 + 2 + ink.left, 1);
    EXPECT_NEAR(right - left, ink.right - ink.left, 1);
    EXPECT_NEAR(bottom - top, ink.bottom - ink.top, 1);
    EXPECT_NEAR(extent.first - 4.0, ink.advance, 1.0);
    text = nullptr;
    manager = nullptr;
}

}  // namespace
}  // namespace gl2test
