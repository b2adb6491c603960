// Fills read back from the target and checked against the colour transform,
// the blend table and the fragment formulas evaluated on the processor.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gl2_fixture.h"

namespace gl2test {
namespace {

using Cxform = GRenderer::Cxform;

class RendererGL2Fill : public GL2Test {
protected:
    void SetUp() override
    {
        GL2Test::SetUp();
        if (HasFatalFailure()) return;
        Renderer = MakeRenderer();
        ASSERT_NE(Renderer, nullptr);
        Begin();
        Clear(0, 0, 0, 0);
    }
    void TearDown() override
    {
        for (GTexture* t : Textures) t->Release();
        GL2Test::TearDown();
    }

    std::vector<float> Uniform(int type, GLint location, int count = 4)
    {
        std::vector<float> v(size_t(std::max(count, 4)), -1.0f);
        pglGetUniformfv(Renderer->GetProgram(type).Program, location, v.data());
        v.resize(size_t(count));
        return v;
    }

    // An RGBA texture from rows of red, green, blue, alpha bytes.
    GTexture* MakeTexture(int w, int h, const std::vector<uint32_t>& rgba)
    {
        GImage image(GImageBase::Image_RGBA_8888, unsigned(w), unsigned(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memcpy(image.GetScanline(unsigned(y)) + x * 4, &rgba[size_t(y * w + x)], 4);
        GTexture* t = Renderer->CreateTexture();
        EXPECT_TRUE(t->InitTexture(&image, 0));
        Textures.push_back(t);
        return t;
    }

    std::vector<GTexture*> Textures;
};

// Normal blending over black: the colour scaled by its alpha.
double OverBlack(double c, double a)
{
    return c * a / 255.0;
}

TEST_F(RendererGL2Fill, SolidColourUnderColourTransform)
{
    Cxform cx;
    cx.M[Cxform::R][0] = 0.5f;
    Renderer->SetCxform(cx);
    Renderer->FillStyleColor(GColor(255, 0, 0, 128));
    // The transform is applied when the style is set, not at the draw.
    EXPECT_EQ(Renderer->GetFillRecord().Color.GetRed(), 127u);
    EXPECT_EQ(Renderer->GetFillRecord().Color.GetAlpha(), 128u);
    Renderer->SetCxform(Cxform::Identity);
    EXPECT_EQ(Renderer->GetFillRecord().Color.GetRed(), 127u);
    DrawRect(0, 0, 64, 64);
    EXPECT_TRUE(Near(Pixel(32, 32), OverBlack(127, 128), 0, 0, 1));
}

TEST_F(RendererGL2Fill, SolidColourUniformPremultipliesUnderMultiply)
{
    struct Case {
        GRenderer::BlendType blend;
        float r, a;
    };
    const Case cases[] = {
        {GRenderer::Blend_Normal, 1.0f, 128.0f / 255.0f},
        {GRenderer::Blend_Multiply, 255.0f * 128.0f * 1.5378700e-5f, 128.0f / 255.0f},
        {GRenderer::Blend_Darken, 255.0f * 128.0f * 1.5378700e-5f, 128.0f / 255.0f},
        {GRenderer::Blend_Add, 1.0f, 128.0f / 255.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.blend));
        Renderer->PushBlendMode(c.blend);
        Renderer->FillStyleColor(GColor(255, 0, 0, 128));
        DrawRect(0, 0, 8, 8);
        EXPECT_EQ(Renderer->GetCurrentProgram(), 1);
        const std::vector<float> u = Uniform(1, Renderer->GetProgram(1).CxMul);
        EXPECT_NEAR(u[0], c.r, 1e-5);
        EXPECT_NEAR(u[1], 0.0f, 1e-6);
        EXPECT_NEAR(u[2], 0.0f, 1e-6);
        EXPECT_NEAR(u[3], c.a, 1e-5);
        Renderer->PopBlendMode();
    }
    EXPECT_NEAR(255.0f * 128.0f * 1.5378700e-5f, 0.50196f, 1e-5);
}

TEST_F(RendererGL2Fill, BitmapFillRepeatsACheckerboardThroughGeneratedCoordinates)
{
    const uint32_t red = VertexRGBA(255, 0, 0, 255), blue = VertexRGBA(0, 0, 255, 255);
    GTexture* checker = MakeTexture(2, 2, {red, blue, blue, red});
    GRenderer::FillTexture fill;
    fill.pTexture = checker;
    // 16 pixels per texture repeat: texels are 8 x 8 pixel squares.
    fill.TextureMatrix = GMatrix2D(1.0f / 16, 0, 0, 0, 1.0f / 16, 0);
    fill.WrapMode = GRenderer::Wrap_Repeat;
    fill.SampleMode = GRenderer::Sample_Point;
    Cxform cx;
    cx.M[Cxform::G][1] = 64.0f;  // addend 64 on green
    cx.M[Cxform::B][0] = 0.5f;
    Renderer->SetCxform(cx);
    Renderer->FillStyleBitmap(&fill);
    DrawRect(0, 0, 64, 64);
    EXPECT_EQ(Renderer->GetCurrentProgram(), 9);
    // Texel (x / 8 + y / 8) even is red, odd is blue; then tex * cxmul + cxadd.
    for (int y = 4; y < 64; y += 8) {
        for (int x = 4; x < 64; x += 8) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const bool isRed = ((x / 8) + (y / 8)) % 2 == 0;
            EXPECT_TRUE(Near(Pixel(x, y), isRed ? 255 : 0, 64, isRed ? 0 : 127.5, 1));
        }
    }
    // Without a texture a bitmap fill is opaque white.
    GRenderer::FillTexture none;
    Renderer->FillStyleBitmap(&none);
    DrawRect(0, 0, 8, 8);
    EXPECT_EQ(Renderer->GetCurrentProgram(), 1);
    EXPECT_TRUE(Near(Pixel(2, 2), 255, 255, 255, 0));
}

// Vertex colour c, factor f, textures t0 and t1 evaluated per program.
struct GouraudCase {
    const char* name;
    GRenderer::VertexFormat format;
    GRenderer::GouraudFillType type;
    int textures;
    int program;
};

TEST_F(RendererGL2Fill, GouraudProgramsFollowTheirFormulas)
{
    const int cr = 200, cg = 100, cb = 40, ca = 255;  // vertex colour
    const int fb = 64, fa = 192;                      // factor: blue mixes, alpha scales
    const uint32_t t0 = VertexRGBA(0, 255, 0, 255), t1 = VertexRGBA(0, 0, 255, 255);
    GTexture* tex0 = MakeTexture(1, 1, {t0});
    GTexture* tex1 = MakeTexture(1, 1, {t1});
    GRenderer::FillTexture f0, f1;
    f0.pTexture = tex0;
    f1.pTexture = tex1;
    f0.TextureMatrix = f1.TextureMatrix = GMatrix2D(0, 0, 0.5f, 0, 0, 0.5f);

    const GouraudCase cases[] = {
        {"vertex colour and factor", GRenderer::Vertex_XY16iCF32, GRenderer::Fill_VertexColor, 0, 11},
        {"vertex colour", GRenderer::Vertex_XY16iC32, GRenderer::Fill_VertexColor, 0, 12},
        {"colour mixed with a texture", GRenderer::Vertex_XY16iCF32, GRenderer::Fill_TextureColor, 1, 13},
        {"two textures", GRenderer::Vertex_XY16iCF32, GRenderer::Fill_Textures, 2, 14},
    };
    Cxform cx;
    cx.M[Cxform::R][0] = 0.75f;
    cx.M[Cxform::B][1] = 30.0f;
    for (const GouraudCase& c : cases) {
        SCOPED_TRACE(c.name);
        Clear(0, 0, 0, 0);
        Renderer->SetCxform(cx);
        Renderer->FillStyleGouraud(c.type, c.textures ? &f0 : nullptr, c.textures > 1 ? &f1 : nullptr, nullptr);
        struct V {
            int16_t x, y;
            uint32_t color, factor;
        };
        const uint32_t color = VertexRGBA(cr, cg, cb, ca), factor = VertexRGBA(0, 0, fb, fa);
        const V quad[4] = {
            {0, 0, color, factor}, {64, 0, color, factor}, {0, 64, color, factor}, {64, 64, color, factor}};
        std::vector<uint8_t> bytes;
        const int stride = c.format == GRenderer::Vertex_XY16iC32 ? 8 : 12;
        for (const V& v : quad) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
            bytes.insert(bytes.end(), p, p + stride);
        }
        Renderer->SetVertexData(bytes.data(), 4, c.format, nullptr);
        Renderer->SetIndexData(RectIndices, 6, GRenderer::Index_16, nullptr);
        Renderer->DrawIndexedTriList(0, 0, 4, 0, 2);
        EXPECT_EQ(Renderer->GetCurrentProgram(), c.program);

        // The formulas, in 0..1.
        const double col[4] = {cr / 255.0, cg / 255.0, cb / 255.0, ca / 255.0};
        const double tx0[4] = {0, 1, 0, 1}, tx1[4] = {0, 0, 1, 1};
        const double mb = fb / 255.0, ma = fa / 255.0;
        double out[4];
        for (int i = 0; i < 4; ++i) {
            double v = col[i];
            if (c.program == 13) v = col[i] + (tx0[i] - col[i]) * mb;
            if (c.program == 14) v = tx1[i] + (tx0[i] - tx1[i]) * mb;
            out[i] = v * cx.M[i][0] + cx.M[i][1] / 255.0;
        }
        if (c.program == 11 || c.program == 13) out[3] *= ma;
        for (double& v : out) v = std::clamp(v, 0.0, 1.0);
        EXPECT_TRUE(Near(Pixel(32, 32), 255 * out[0] * out[3], 255 * out[1] * out[3], 255 * out[2] * out[3], 2));
    }
}

// Blend rows: destination colour d, solid source colour s with alpha a.
TEST_F(RendererGL2Fill, BlendRowsMatchTheTable)
{
    const double d[3] = {100, 150, 200};
    const double s[3] = {200, 100, 50};
    const double a = 128;
    struct Row {
        GRenderer::BlendType type;
        const char* name;
    };
    const Row rows[] = {{GRenderer::Blend_Normal, "normal"},   {GRenderer::Blend_Multiply, "multiply"},
                        {GRenderer::Blend_Lighten, "lighten"}, {GRenderer::Blend_Darken, "darken"},
                        {GRenderer::Blend_Add, "add"},         {GRenderer::Blend_Subtract, "subtract"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Begin();
        Clear(int(d[0]), int(d[1]), int(d[2]));
        Renderer->PushBlendMode(row.type);
        Renderer->FillStyleColor(GColor(unsigned(s[0]), unsigned(s[1]), unsigned(s[2]), unsigned(a)));
        DrawRect(0, 0, 64, 64);
        Renderer->PopBlendMode();
        double want[3];
        for (int i = 0; i < 3; ++i) {
            const double sc = s[i] / 255, dc = d[i] / 255, sa = a / 255;
            const double premult = sc * sa;  // the solid program's multiply form
            double v = 0;
            switch (row.type) {
                case GRenderer::Blend_Normal:
                    v = sc * sa + dc * (1 - sa);
                    break;
                case GRenderer::Blend_Multiply:
                    v = premult * dc;
                    break;
                case GRenderer::Blend_Lighten:
                    v = std::max(sc, dc);
                    break;
                case GRenderer::Blend_Darken:
                    v = std::min(premult, dc);
                    break;
                case GRenderer::Blend_Add:
                    v = sc * sa + dc;
                    break;
                case GRenderer::Blend_Subtract:
                    v = dc - sc * sa;
                    break;
                default:
                    break;
            }
            want[i] = 255 * std::clamp(v, 0.0, 1.0);
        }
        EXPECT_TRUE(Near(Pixel(20, 20), want[0], want[1], want[2], 2));
        Renderer->EndDisplay();
    }
}

TEST_F(RendererGL2Fill, BackgroundAndViewportMapping)
{
    // A transparent background draws nothing; an opaque one fills the view.
    Clear(10, 20, 30);
    Begin(GColor(200, 0, 0, 0));
    EXPECT_TRUE(Near(Pixel(5, 5), 10, 20, 30, 0));
    Begin(GColor(0, 0, 250, 255));
    EXPECT_TRUE(Near(Pixel(5, 5), 0, 0, 250, 0));
    EXPECT_TRUE(Near(Pixel(63, 63), 0, 0, 250, 0));

    // Movie y grows downward unless the target is a texture.
    Clear(0, 0, 0);
    Begin();
    Renderer->FillStyleColor(GColor(255, 255, 255, 255));
    DrawRect(0, 0, 64, 16);
    EXPECT_TRUE(Near(Pixel(8, 4), 255, 255, 255, 0));
    EXPECT_TRUE(Near(Pixel(8, 60), 0, 0, 0, 0));
    Clear(0, 0, 0);
    Begin(GColor(0u), GViewport::View_RenderTextureAlpha);
    Renderer->FillStyleColor(GColor(255, 255, 255, 255));
    DrawRect(0, 0, 64, 16);
    EXPECT_TRUE(Near(Pixel(8, 60), 255, 255, 255, 0));
    EXPECT_TRUE(Near(Pixel(8, 4), 0, 0, 0, 0));

    // The current matrix acts before the mapping: a shape moved by 32.
    Clear(0, 0, 0);
    Begin();
    Renderer->SetMatrix(GMatrix2D(1, 0, 32, 0, 1, 0));
    DrawRect(0, 0, 16, 16);
    EXPECT_TRUE(Near(Pixel(40, 8), 255, 255, 255, 0));
    EXPECT_TRUE(Near(Pixel(8, 8), 0, 0, 0, 0));
}

}  // namespace
}  // namespace gl2test
