// A clip masked by another clip, drawn through the real renderer into the
// stencil and read back: the square shows only where the mask covers it,
// and the mask itself leaves no colour.
#include <string>

#include "movieplayer/display/display_context.h"
#include "movieplayer/renderer/gl2/gl2_fixture.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/script/character/sprite.h"

namespace gl2test {
namespace {

// A filled rectangle in its parent's space, drawn with the context's matrix.
class GLRectCharacter : public GMvCharacter {
public:
    GLRectCharacter(GMvCharacter* parent, int l, int t, int r, int b, GColor color)
        : GMvCharacter(parent, 1), Color(color), Vertices{int16_t(l), int16_t(t), int16_t(r), int16_t(t),
                                                          int16_t(l), int16_t(b), int16_t(r), int16_t(b)}
    {
    }
    void Display(GMvDisplayContext& context) override
    {
        GRenderer* renderer = context.GetRenderer();
        if (!renderer) return;
        GMatrix2D m = context.pParentMatrix ? *context.pParentMatrix : GMatrix2D();
        m.Prepend(Matrix);
        renderer->SetMatrix(m);
        renderer->SetCxform(GRenderer::Cxform());
        renderer->FillStyleColor(Color);
        renderer->SetVertexData(Vertices, 4, GRenderer::Vertex_XY16i, nullptr);
        renderer->SetIndexData(Indices, 6, GRenderer::Index_16, nullptr);
        renderer->DrawIndexedTriList(0, 0, 4, 0, 2);
    }
    GColor Color;
    int16_t Vertices[8];
    uint16_t Indices[6] = {0, 1, 2, 2, 1, 3};
};

class SpriteMaskGL : public GL2Test {
protected:
    void SetUp() override
    {
        GL2Test::SetUp();
        if (HasFatalFailure()) return;
        Renderer = MakeRenderer();
        ASSERT_NE(Renderer, nullptr);
        Config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer, 0));
        Ctx.pRenderConfig = Config.GetPtr();
    }
    void TearDown() override
    {
        Config = nullptr;
        GL2Test::TearDown();
    }
    GPtr<GMvSprite> NewClip(GMvSprite* parent, int depth)
    {
        auto clip = GPtr<GMvSprite>::Adopt(new GMvSprite(nullptr, nullptr, nullptr, parent, 0x40000));
        if (parent) Place(parent, clip.GetPtr(), depth);
        return clip;
    }
    static void Place(GMvSprite* parent, GMvCharacter* ch, int depth, const GMatrix2D& m = GMatrix2D())
    {
        GMvCharPosInfo pos(0, depth, false, GRenderer::Cxform(), true, m, 0, 0, false, GRenderer::Blend_None);
        parent->GetDisplayList().AddDisplayObject(pos, ch, 0);
    }
    void Draw(GMvSprite* clip)
    {
        Begin();
        Clear(0, 0, 0);
        clip->Display(Ctx);
        Renderer->EndDisplay();
        pglFinish();
    }

    GPtr<GMvRenderConfig> Config;
    GMvDisplayContext Ctx;
};

TEST_F(SpriteMaskGL, AMaskedClipShowsOnlyWhereItsMaskCovers)
{
    GPtr<GMvSprite> stage = NewClip(nullptr, 0);
    GPtr<GMvSprite> square = NewClip(stage.GetPtr(), 1);
    auto red = GPtr<GLRectCharacter>::Adopt(new GLRectCharacter(square.GetPtr(), 8, 8, 40, 40, GColor(0xFFFF0000u)));
    Place(square.GetPtr(), red.GetPtr(), 1);
    // The mask clip sits 16 pixels right and down of its own rectangle.
    GPtr<GMvSprite> mask = NewClip(stage.GetPtr(), 2);
    mask->Matrix = GMatrix2D(1, 0, 16, 0, 1, 16);
    auto white = GPtr<GLRectCharacter>::Adopt(new GLRectCharacter(mask.GetPtr(), 8, 8, 40, 40, GColor(0xFFFFFFFFu)));
    Place(mask.GetPtr(), white.GetPtr(), 1);

    struct Probe {
        int X, Y;
        double R, G, B;
    };
    // Unmasked: the square and the white rectangle both show.
    Draw(stage.GetPtr());
    for (const Probe& p : {Probe{16, 16, 255, 0, 0}, Probe{32, 32, 255, 255, 255}, Probe{48, 48, 255, 255, 255},
                           Probe{60, 4, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << p.X << "," << p.Y);
        EXPECT_TRUE(Near(Pixel(p.X, p.Y), p.R, p.G, p.B));
    }
    square->SetMask(mask.GetPtr());
    Draw(stage.GetPtr());
    for (const Probe& p : {Probe{16, 16, 0, 0, 0}, Probe{32, 32, 255, 0, 0}, Probe{38, 38, 255, 0, 0},
                           Probe{48, 48, 0, 0, 0}, Probe{60, 4, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "masked " << p.X << "," << p.Y);
        EXPECT_TRUE(Near(Pixel(p.X, p.Y), p.R, p.G, p.B));
    }
    square->SetMask(nullptr);
}

}  // namespace
}  // namespace gl2test
