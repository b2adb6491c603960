// A shape's mesh set drawn by the real OpenGL 2 renderer (Xvfb with Mesa),
// read back pixel by pixel.
#include "movieplayer/display/display_context.h"
#include "movieplayer/renderer/gl2/gl2_fixture.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/style/fill_style.h"
#include "movieplayer/style/mesh_cache.h"
#include "movieplayer/style/mesh_set.h"
#include "movieplayer/vector/compound_shape.h"

namespace gl2test {
namespace {

class MeshSetGL : public GL2Test {
protected:
    void SetUp() override
    {
        GL2Test::SetUp();
        if (HasFatalFailure()) return;
        Renderer = MakeRenderer();
        ASSERT_NE(Renderer, nullptr);
        Config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer, GMvRenderConfig::RF_StrokeNormal | GMvRenderConfig::RF_EdgeAA | GMvRenderConfig::RF_NoViewCull));
        Manager = GPtr<GMvMeshCacheManager>::Adopt(new GMvMeshCacheManager(false));
        // Shape units are pixels here: one pixel is 20 / 20 units.
        Context.pRenderConfig = Config.GetPtr();
        Context.pMeshCacheManager = Manager.GetPtr();
        Context.PixelScale = 20.0f;
    }
    void TearDown() override
    {
        Manager = nullptr;
        Config = nullptr;
        GL2Test::TearDown();
    }

    GPtr<GMvRenderConfig> Config;
    GPtr<GMvMeshCacheManager> Manager;
    GMvDisplayContext Context;
};

TEST_F(MeshSetGL, RedSquareWithBlueStroke)
{
    ASSERT_TRUE(Config->RendererCapBits & 0x100) << "the renderer offers edge anti-aliasing";
    GMvFillStyle fill;
    fill.SetColor(GColor(255, 0, 0));
    GMvLineStyle line;
    line.Width = 4;
    line.Color = GColor(0, 0, 255);
    GCompoundShape shape;
    shape.BeginPath(0, -1, 0, 12, 12);
    for (auto [x, y] : {std::pair{52.0f, 12.0f}, {52.0f, 52.0f}, {12.0f, 52.0f}, {12.0f, 12.0f}}) shape.AddVertex(x, y);

    GMvMeshSet set(1.0f, 0.5f, false, true);
    set.SetShapeBounds({12, 12, 52, 52}, 4);
    set.AddTessellatedShape(shape, GMvStyleView<GMvFillStyle>(&fill, 1), &Context, *Config);
    ASSERT_TRUE(set.EdgeAAApplied);
    ASSERT_EQ(set.GetNumStrokes(), 1u);

    Begin();
    Clear(0, 0, 0);
    GMvDisplayParams params;
    params.pContext = &Context;
    params.FillStyles = GMvStyleView<GMvFillStyle>(&fill, 1);
    params.LineStyles = GMvStyleView<GMvLineStyle>(&line, 1);
    set.Display(params, false);
    Renderer->EndDisplay();
    pglFinish();

    EXPECT_TRUE(Near(Pixel(32, 32), 255, 0, 0)) << "inside the square";
    EXPECT_TRUE(Near(Pixel(20, 40), 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(2, 2), 0, 0, 0)) << "outside";
    // The stroke runs along x = 12 and y = 52, 4 pixels wide.
    EXPECT_TRUE(Near(Pixel(12, 32), 0, 0, 255, 8)) << "on the left edge";
    EXPECT_TRUE(Near(Pixel(32, 52), 0, 0, 255, 8)) << "on the bottom edge";
    // Walking out of the stroke the blue fades over the fringe: some pixel
    // is neither full blue nor background.
    int partial = 0;
    for (int x = 6; x <= 12; ++x) {
        const RGBA p = Pixel(x, 32);
        EXPECT_LT(p.r, 40) << x;
        if (p.b > 25 && p.b < 230) ++partial;
    }
    EXPECT_GE(partial, 1) << "partial coverage at the stroke's outer edge";
    // Drawing it again from the cache gives the same picture.
    Begin();
    Clear(0, 0, 0);
    set.Display(params, false);
    Renderer->EndDisplay();
    pglFinish();
    EXPECT_TRUE(Near(Pixel(32, 32), 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(12, 32), 0, 0, 255, 8));
    EXPECT_EQ(set.GetStroke(0).GetBuildCount(), 1u);
}


// An even-odd bow-tie: its two lobes touch at the crossing, and both get soft
// edges there. Centred bands keep the total coverage at the exact area.
TEST_F(MeshSetGL, BowTieLobesBothGetSoftEdges)
{
    GMvFillStyle fill;
    fill.SetColor(GColor(255, 0, 0));
    GCompoundShape shape;
    shape.BeginPath(0, -1, -1, 8, 8);
    for (auto [x, y] : {std::pair{56.0f, 56.0f}, {56.0f, 8.0f}, {8.0f, 56.0f}, {8.0f, 8.0f}}) shape.AddVertex(x, y);

    GMvMeshSet set(1.0f, 0.5f, false, true);
    set.SetShapeBounds({8, 8, 56, 56}, 0);
    set.AddTessellatedShape(shape, GMvStyleView<GMvFillStyle>(&fill, 1), &Context, *Config);
    ASSERT_TRUE(set.EdgeAAApplied);

    Begin();
    Clear(0, 0, 0);
    GMvDisplayParams params;
    params.pContext = &Context;
    params.FillStyles = GMvStyleView<GMvFillStyle>(&fill, 1);
    set.Display(params, false);
    Renderer->EndDisplay();
    pglFinish();

    double covered = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) covered += Pixel(x, y).r / 255.0;
    EXPECT_NEAR(covered, 2 * 48 * 24 / 2, 0.01 * 1152) << "two triangles of 48 x 24";
    // Pixels whose centres lie on the four edges through the crossing are
    // half covered, on both lobes.
    for (int x = 12; x <= 52; ++x) {
        if (x > 26 && x < 38) continue;
        const RGBA a = Pixel(x, x), b = Pixel(x, 63 - x);
        EXPECT_TRUE(a.r > 64 && a.r < 192) << "on y = x at " << x << ": " << int(a.r);
        EXPECT_TRUE(b.r > 64 && b.r < 192) << "on y = 64 - x at " << x << ": " << int(b.r);
    }
    EXPECT_TRUE(Near(Pixel(12, 32), 255, 0, 0)) << "inside the left lobe";
    EXPECT_TRUE(Near(Pixel(52, 32), 255, 0, 0)) << "inside the right lobe";
    EXPECT_TRUE(Near(Pixel(32, 16), 0, 0, 0)) << "between the lobes";
}

}  // namespace
}  // namespace gl2test
