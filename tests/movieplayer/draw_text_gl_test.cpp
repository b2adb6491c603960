// Host text drawn by the draw-text manager through the real OpenGL 2
// renderer (Xvfb with Mesa) and read back: "Hg" at 24 px in the installed sans face must
// cover the ink box FreeType renders for it, and its measured width must be
// FreeType's advances.
#include <fstream>
#include <memory>
#include <string>

#include "movieplayer/gl_movie_fixture.h"
#include "movieplayer/player_setup.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/textfields/draw_text_manager.h"

namespace gl2test {
namespace {

const char* const DrawTextGLFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class DrawTextGL : public GLMovieTest {};

TEST_F(DrawTextGL, HgAt24PixelsMatchesFreeType)
{
    ASSERT_TRUE(std::ifstream(DrawTextGLFontPath).good()) << "fonts-dejavu-core is not installed";
    Renderer = MakeRenderer();
    ASSERT_NE(Renderer, nullptr);
    // The player's set-up serving one face under a name of its own: the
    // manager takes its render configuration, caches and fonts from it.
    GMvPlayerConfig setup;
    setup.FontName = "Plainface";
    setup.FontFile = DrawTextGLFontPath;
    setup.FontAliases.clear();
    setup.SystemFonts = false;
    setup.Sound = GMvPlayerConfig::SoundKind::None;
    std::unique_ptr<GMvPlayerLoader> player = GMvCreatePlayerLoader(setup);
    ASSERT_NE(player, nullptr);
    player->SetRenderConfig(GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer, 0)).GetPtr());
    GPtr<GMvDrawTextManager> manager = GPtr<GMvDrawTextManager>::Adopt(new GMvDrawTextManager(player.get()));

    auto params = std::make_unique<GMvDrawTextManager::TextParams>();
    params->FontName = "Plainface";
    params->FontSize = 24;
    params->TextColor = GColor(0xFFFFFFFFu);
    const GMvDrawTextManager::Extent extent = manager->GetTextExtent("Hg", 0, params.get());
    GPtr<GMvDrawText> text =
        manager->CreateText("Hg", GRect<float>(4, 4, 4 + extent.first, 4 + extent.second), params.get());

    GViewport vp;
    vp.SurfaceWidth = vp.SurfaceHeight = vp.ViewWidth = vp.ViewHeight = vp.ClipWidth = vp.ClipHeight = 64;
    manager->BeginDisplay(vp);
    Clear(0, 0, 0);
    text->Display();
    manager->EndDisplay();
    pglFinish();

    const auto [left, top, right, bottom] = FindPixels([](RGBA c) { return c.r > 128; }, 0, 0, 63, 63);
    ASSERT_GE(right, 0) << "nothing drawn";

    FreeTypeInk ink;
    ASSERT_TRUE(RenderWithFreeType(DrawTextGLFontPath, "Hg", 24, &ink));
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
