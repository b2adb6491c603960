// The blend-mode stack, bitmap batches, masks, the end-credits rule and the
// counting of what was drawn.
#include <cstring>

#include "gl2_fixture.h"

namespace gl2test {
namespace {

struct BlendState {
    GLint src, dst, equation;
    bool operator==(const BlendState& o) const { return src == o.src && dst == o.dst && equation == o.equation; }
};

BlendState State()
{
    BlendState s{};
    glGetIntegerv(GL_BLEND_SRC_RGB, &s.src);
    glGetIntegerv(GL_BLEND_DST_RGB, &s.dst);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.equation);
    return s;
}

class RendererGL2Draw : public GL2Test {
protected:
    void SetUp() override
    {
        GL2Test::SetUp();
        if (HasFatalFailure()) return;
        Renderer = MakeRenderer();
        ASSERT_NE(Renderer, nullptr);
        Begin();
        Clear(0, 0, 0);
    }
    void TearDown() override
    {
        if (Texture) Texture->Release();
        GL2Test::TearDown();
    }

    GTexture* MakeWhiteTexture()
    {
        GImage image(GImageBase::Image_RGBA_8888, 2, 2);
        std::memset(image.pData, 0xFF, image.DataSize);
        Texture = Renderer->CreateTexture();
        EXPECT_TRUE(Texture->InitTexture(&image, 0));
        return Texture;
    }

    GRenderer::Stats Stats()
    {
        GRenderer::Stats s;
        Renderer->GetRenderStats(&s, false);
        return s;
    }

    GTexture* Texture = nullptr;
};

const BlendState kNormal = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD};
const BlendState kMultiply = {GL_DST_COLOR, GL_ZERO, GL_FUNC_ADD};
const BlendState kAdd = {GL_SRC_ALPHA, GL_ONE, GL_FUNC_ADD};

TEST_F(RendererGL2Draw, BlendStackKeepsTheNearestSpecialMode)
{
    using B = GRenderer;
    EXPECT_EQ(Renderer->GetCurrentBlendType(), B::Blend_Normal) << "display starts normal";
    EXPECT_TRUE(State() == kNormal);

    // Normal inside multiply keeps multiplying.
    Renderer->PushBlendMode(B::Blend_Multiply);
    EXPECT_TRUE(State() == kMultiply);
    Renderer->PushBlendMode(B::Blend_Normal);
    EXPECT_TRUE(State() == kMultiply);
    EXPECT_EQ(Renderer->GetCurrentBlendType(), B::Blend_Multiply);
    Renderer->PopBlendMode();
    EXPECT_TRUE(State() == kMultiply);
    EXPECT_EQ(Renderer->GetCurrentBlendType(), B::Blend_Multiply);
    Renderer->PopBlendMode();

    // Multiply, add, back to multiply, then row 0 with type 0.
    Begin();
    Renderer->PushBlendMode(B::Blend_Multiply);
    Renderer->PushBlendMode(B::Blend_Add);
    EXPECT_TRUE(State() == kAdd);
    Renderer->PopBlendMode();
    EXPECT_TRUE(State() == kMultiply);
    EXPECT_EQ(Renderer->GetCurrentBlendType(), B::Blend_Multiply);
    Renderer->PopBlendMode();
    EXPECT_TRUE(State() == kNormal);
    EXPECT_EQ(Renderer->GetCurrentBlendType(), B::Blend_None);
    EXPECT_TRUE(Renderer->GetBlendStack().empty());

    // Popping an empty stack changes nothing, not even the OpenGL state.
    {
        GLCallCounter counter;
        Renderer->PopBlendMode();
        EXPECT_EQ(GLCallCounter::Calls.load(), 0);
    }
    EXPECT_EQ(Renderer->GetCurrentBlendType(), B::Blend_None);

    // An unknown type applies row 0 and is kept as the current type.
    Renderer->PushBlendMode(B::Blend_Add);
    Renderer->PushBlendMode(B::BlendType(20));
    EXPECT_TRUE(State() == kNormal);
    EXPECT_EQ(Renderer->GetCurrentBlendType(), B::BlendType(20));
}

TEST_F(RendererGL2Draw, AlphaCompositeSetsSeparateAlphaFactors)
{
    Begin(GColor(0u), GViewport::View_AlphaComposite);
    struct Row {
        GRenderer::BlendType type;
        GLint src, dst, srcAlpha, dstAlpha;
    };
    const Row rows[] = {
        {GRenderer::Blend_Multiply, GL_DST_COLOR, GL_ZERO, GL_DST_ALPHA, GL_ZERO},
        {GRenderer::Blend_Add, GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE},
        {GRenderer::Blend_Alpha, GL_ZERO, GL_ONE, GL_ZERO, GL_ONE},
        {GRenderer::Blend_Invert, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.type));
        Renderer->PushBlendMode(r.type);
        GLint v[4] = {};
        glGetIntegerv(GL_BLEND_SRC_RGB, &v[0]);
        glGetIntegerv(GL_BLEND_DST_RGB, &v[1]);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &v[2]);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &v[3]);
        EXPECT_EQ(v[0], r.src);
        EXPECT_EQ(v[1], r.dst);
        EXPECT_EQ(v[2], r.srcAlpha);
        EXPECT_EQ(v[3], r.dstAlpha);
        Renderer->PopBlendMode();
    }
}

TEST_F(RendererGL2Draw, BitmapsAreBatchedBy48Rectangles)
{
    GTexture* texture = MakeWhiteTexture();
    std::vector<GRenderer::BitmapDesc> descs(60);
    for (size_t i = 0; i < descs.size(); ++i) {
        const float x = float(i % 8) * 8, y = float(i / 8) * 8;
        descs[i].Coords = GRect<float>(x, y, x + 4, y + 4);
        descs[i].TextureCoords = GRect<float>(0, 0, 1, 1);
        descs[i].Color = GColor(0xFFFFFFFFu);
    }
    struct Case {
        int start, count;
        std::vector<int> draws;
    };
    const Case cases[] = {{0, 49, {288, 6}}, {0, 48, {288}}, {5, 1, {6}}, {0, 0, {}}, {10, 50, {288, 12}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "+" << c.count);
        Renderer->GetRenderStats(nullptr, true);
        GLCallCounter counter;
        Renderer->DrawBitmaps(descs.data(), int(descs.size()), c.start, c.count, texture, GMatrix2D::Identity, nullptr);
        EXPECT_EQ(GLCallCounter::DrawArraysCounts, c.draws);
        const GRenderer::Stats s = Stats();
        EXPECT_EQ(s.Primitives, c.draws.size());
        EXPECT_EQ(s.Triangles, uint32_t(2 * c.count));
    }
    // Rectangle i of a 49-rectangle call lands at its place, the last one too.
    Clear(0, 0, 0);
    Renderer->DrawBitmaps(descs.data(), int(descs.size()), 0, 49, texture, GMatrix2D::Identity, nullptr);
    EXPECT_TRUE(Near(Pixel(2, 2), 255, 255, 255, 0));
    EXPECT_TRUE(Near(Pixel(2, 48 + 2), 255, 255, 255, 0));  // rectangle 48
    EXPECT_TRUE(Near(Pixel(10, 48 + 2), 0, 0, 0, 0));       // rectangle 49 not asked for
    EXPECT_TRUE(Near(Pixel(6, 2), 0, 0, 0, 0));             // gap between rectangles

    // No texture or no array: nothing drawn, nothing counted.
    Renderer->GetRenderStats(nullptr, true);
    Renderer->DrawBitmaps(descs.data(), 60, 0, 3, nullptr, GMatrix2D::Identity, nullptr);
    Renderer->DrawBitmaps(nullptr, 60, 0, 3, texture, GMatrix2D::Identity, nullptr);
    EXPECT_EQ(Stats().Primitives, 0u);
}

TEST_F(RendererGL2Draw, BitmapColourTransformAndGlyphAlpha)
{
    GTexture* texture = MakeWhiteTexture();
    GRenderer::BitmapDesc d;
    d.Coords = GRect<float>(0, 0, 64, 64);
    d.TextureCoords = GRect<float>(0, 0, 1, 1);
    d.Color = GColor(10, 200, 30, 255);
    GRenderer::Cxform cx;
    cx.M[GRenderer::Cxform::R][0] = 0.25f;
    cx.M[GRenderer::Cxform::B][1] = -51.0f;
    Renderer->SetCxform(cx);
    Renderer->DrawBitmaps(&d, 1, 0, 1, texture, GMatrix2D::Identity, nullptr);
    EXPECT_EQ(Renderer->GetCurrentProgram(), 3);
    EXPECT_TRUE(Near(Pixel(32, 32), 63.75, 255, 204, 1));

    // An alpha-only texture takes the vertex colour (program 2).
    GImage alpha(GImageBase::Image_A_8, 2, 2);
    std::memset(alpha.pData, 128, alpha.DataSize);
    GTexture* glyphs = Renderer->CreateTexture();
    ASSERT_TRUE(glyphs->InitTexture(&alpha, 0));
    Renderer->SetCxform(GRenderer::Cxform::Identity);
    Clear(0, 0, 0);
    Renderer->DrawBitmaps(&d, 1, 0, 1, glyphs, GMatrix2D::Identity, nullptr);
    EXPECT_EQ(Renderer->GetCurrentProgram(), 2);
    EXPECT_TRUE(Near(Pixel(32, 32), 10 * 128 / 255.0, 200 * 128 / 255.0, 30 * 128 / 255.0, 1));
    glyphs->Release();
}

TEST_F(RendererGL2Draw, NestedMasksLimitDrawingToTheirIntersection)
{
    Renderer->FillStyleColor(GColor(255, 255, 255, 255));
    // A: the left half. B: the top half.
    Renderer->BeginSubmitMask(GRenderer::Mask_Clear);
    DrawRect(0, 0, 32, 64);
    Renderer->EndSubmitMask();
    EXPECT_EQ(Renderer->GetStencilCounter(), 1);
    EXPECT_TRUE(Near(Pixel(8, 8), 0, 0, 0, 0)) << "mask shapes do not reach the screen";
    Renderer->BeginSubmitMask(GRenderer::Mask_Increment);
    DrawRect(0, 0, 64, 32);
    Renderer->EndSubmitMask();
    EXPECT_EQ(Renderer->GetStencilCounter(), 2);

    Renderer->FillStyleColor(GColor(255, 0, 0, 255));
    DrawRect(0, 0, 64, 64);
    EXPECT_TRUE(Near(Pixel(8, 8), 255, 0, 0, 0)) << "inside A and B";
    EXPECT_TRUE(Near(Pixel(40, 8), 0, 0, 0, 0)) << "B only";
    EXPECT_TRUE(Near(Pixel(8, 40), 0, 0, 0, 0)) << "A only";
    EXPECT_TRUE(Near(Pixel(40, 40), 0, 0, 0, 0));

    // Removing B leaves A.
    Renderer->BeginSubmitMask(GRenderer::Mask_Decrement);
    DrawRect(0, 0, 64, 32);
    Renderer->EndSubmitMask();
    EXPECT_EQ(Renderer->GetStencilCounter(), 1);
    Renderer->FillStyleColor(GColor(0, 255, 0, 255));
    DrawRect(0, 0, 64, 64);
    EXPECT_TRUE(Near(Pixel(8, 8), 0, 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(8, 40), 0, 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(40, 8), 0, 0, 0, 0));

    Renderer->DisableMask();
    EXPECT_EQ(Renderer->GetStencilCounter(), 0);
    Renderer->FillStyleColor(GColor(0, 0, 255, 255));
    DrawRect(0, 0, 64, 64);
    EXPECT_TRUE(Near(Pixel(40, 40), 0, 0, 255, 0));
    EXPECT_TRUE(Near(Pixel(8, 8), 0, 0, 255, 0));
    EXPECT_EQ(Stats().Masks, 3u);
}

TEST_F(RendererGL2Draw, EndCreditsSuppressTriangleListsForTheDisplay)
{
    GTexture* texture = MakeWhiteTexture();
    Renderer->SetEndCreditsRunning(true);
    Begin();
    Renderer->GetRenderStats(nullptr, true);
    Renderer->FillStyleColor(GColor(255, 0, 0, 255));
    DrawRect(0, 0, 64, 64);
    DrawRect(0, 0, 64, 64);
    EXPECT_TRUE(Near(Pixel(32, 32), 0, 0, 0, 0));
    EXPECT_EQ(Stats().Triangles, 0u);

    // Strips and bitmaps still draw.
    Renderer->LineStyleColor(GColor(0, 255, 0, 255));
    const int16_t line[4] = {0, 10, 64, 10};
    Renderer->SetVertexData(line, 2, GRenderer::Vertex_XY16iC32, nullptr);
    Renderer->DrawLineStrip(0, 1);
    EXPECT_EQ(Stats().Lines, 1u);
    GRenderer::BitmapDesc d;
    d.Coords = GRect<float>(40, 40, 64, 64);
    d.TextureCoords = GRect<float>(0, 0, 1, 1);
    d.Color = GColor(0xFFFFFFFFu);
    Renderer->DrawBitmaps(&d, 1, 0, 1, texture, GMatrix2D::Identity, nullptr);
    EXPECT_TRUE(Near(Pixel(50, 50), 255, 255, 255, 0));
    EXPECT_EQ(Pixel(32, 10).g, 255) << "the strip reads XY16i positions whatever the format";

    // With the switch off, the next display draws everything.
    Renderer->SetEndCreditsRunning(false);
    Begin();
    Renderer->GetRenderStats(nullptr, true);
    DrawRect(0, 0, 32, 32);
    EXPECT_TRUE(Near(Pixel(16, 16), 255, 0, 0, 0));
    EXPECT_EQ(Stats().Triangles, 2u);
}

TEST_F(RendererGL2Draw, TriangleListsWithoutDataDrawAndCountNothing)
{
    Renderer->FillStyleColor(GColor(255, 0, 0, 255));
    DrawRect(0, 0, 64, 64);
    Renderer->GetRenderStats(nullptr, true);
    Clear(0, 0, 0);
    // Index format none, then no vertex data.
    Renderer->SetIndexData(RectIndices, 6, GRenderer::Index_None, nullptr);
    Renderer->DrawIndexedTriList(0, 0, 4, 0, 2);
    Renderer->SetIndexData(RectIndices, 6, GRenderer::Index_16, nullptr);
    Renderer->SetVertexData(nullptr, 0, GRenderer::Vertex_None, nullptr);
    Renderer->DrawIndexedTriList(0, 0, 4, 0, 2);
    Renderer->DrawLineStrip(0, 3);
    EXPECT_TRUE(Near(Pixel(32, 32), 0, 0, 0, 0));
    GRenderer::Stats s;
    Renderer->GetRenderStats(&s, true);
    EXPECT_EQ(s.Triangles + s.Lines + s.Primitives, 0u);

    // 32-bit indices with a start index and a base vertex.
    const int16_t verts[10] = {99, 99, 0, 0, 32, 0, 0, 32, 32, 32};
    const uint32_t indices[8] = {7, 7, 0, 1, 2, 2, 1, 3};
    Renderer->SetVertexData(verts, 5, GRenderer::Vertex_XY16i, nullptr);
    Renderer->SetIndexData(indices, 8, GRenderer::Index_32, nullptr);
    Renderer->DrawIndexedTriList(1, 0, 4, 2, 2);
    EXPECT_TRUE(Near(Pixel(16, 16), 255, 0, 0, 0));
    EXPECT_TRUE(Near(Pixel(40, 40), 0, 0, 0, 0));
    Renderer->GetRenderStats(&s, false);
    EXPECT_EQ(s.Triangles, 2u);
    EXPECT_EQ(s.Primitives, 1u);
}

TEST_F(RendererGL2Draw, MissingRangedDrawCountsNothing)
{
    Renderer->Release();
    GRendererOGL2Impl::Options options;
    options.Lookup = [](const char* name) -> void* {
        return std::strcmp(name, "glDrawRangeElements") == 0 ? nullptr : SDL_GL_GetProcAddress(name);
    };
    Renderer = MakeRenderer(options);
    ASSERT_NE(Renderer, nullptr);
    Begin();
    Clear(0, 0, 0);
    Renderer->FillStyleColor(GColor(255, 0, 0, 255));
    DrawRect(0, 0, 64, 64);
    EXPECT_TRUE(Near(Pixel(32, 32), 0, 0, 0, 0));
    EXPECT_EQ(Stats().Triangles, 0u);
    EXPECT_EQ(Stats().Primitives, 0u);
}

}  // namespace
}  // namespace gl2test
