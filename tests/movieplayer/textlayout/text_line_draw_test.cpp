#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "movieplayer/renderer/null_renderer.h"
#include "movieplayer/textlayout/text_line_buffer.h"

namespace {

using LB = GMvTextLineBuffer;
using Style = GMvTextHighlightInfo;

// Records the calls that masks and the missing-glyph box make.
class LineDrawRecorder : public NullRendererBase {
public:
    std::vector<std::string> Calls;
    std::vector<int16_t> Vertices;
    std::vector<uint16_t> Indices;
    GMatrix2D Matrix;
    uint32_t LineColor = 0;

    void BeginSubmitMask(SubmitMaskMode mode) override { Calls.push_back("begin " + std::to_string(int(mode))); }
    void EndSubmitMask() override { Calls.push_back("end"); }
    void SetMatrix(const GMatrix2D& m) override
    {
        Matrix = m;
        Calls.push_back("matrix");
    }
    void SetCxform(const Cxform&) override { Calls.push_back("cxform"); }
    void FillStyleColor(GColor c) override { Calls.push_back("fill " + std::to_string(c.Raw)); }
    void LineStyleColor(GColor c) override
    {
        LineColor = c.Raw;
        Calls.push_back("line");
    }
    void SetVertexData(const void* v, int count, VertexFormat format, CacheProvider*) override
    {
        Calls.push_back("vertices " + std::to_string(count) + "/" + std::to_string(int(format)));
        if (v) Vertices.assign(static_cast<const int16_t*>(v), static_cast<const int16_t*>(v) + 2 * count);
    }
    void SetIndexData(const void* i, int count, IndexFormat format, CacheProvider*) override
    {
        Calls.push_back("indices " + std::to_string(count) + "/" + std::to_string(int(format)));
        if (i) Indices.assign(static_cast<const uint16_t*>(i), static_cast<const uint16_t*>(i) + count);
    }
    void DrawIndexedTriList(int base, int minIndex, int vertices, int start, int triangles) override
    {
        Calls.push_back("tris " + std::to_string(base) + "," + std::to_string(minIndex) + "," +
                        std::to_string(vertices) + "," + std::to_string(start) + "," + std::to_string(triangles));
    }
    void DrawLineStrip(int base, int lines) override
    {
        Calls.push_back("strip " + std::to_string(base) + "," + std::to_string(lines));
    }
};

GPoint<float> Apply(const GMatrix2D& m, float x, float y)
{
    GPoint<float> p;
    m.Transform(&p, GPoint<float>(x, y));
    return p;
}

TEST(LineDraw, RectFitsSixteenBitsUnderAnyMatrix)
{
    const GMatrix2D matrices[] = {GMatrix2D(), GMatrix2D(0.05f, 0, 10, 0, 0.05f, 20),
                                  GMatrix2D(0.7f, -0.7f, 3, 0.7f, 0.7f, -4), GMatrix2D(2, 0.5f, 0, 0, -1, 100)};
    const GRect<float> rects[] = {{100, 50, 40100, 1050}, {-20, -30, 10, 40}, {0, 0, 32767, 32767},
                                  {5, 5, 70000, 90000}};
    for (const GMatrix2D& m : matrices) {
        for (const GRect<float>& r : rects) {
            GMatrix2D m2 = m;
            GRect<float> q;
            GMv_RecalculateRectToFit16Bit(m2, r, &q);
            EXPECT_EQ(q.Left, 0.0f);
            EXPECT_EQ(q.Top, 0.0f);
            EXPECT_LE(q.Right, 32767.0f);
            EXPECT_LE(q.Bottom, 32767.0f);
            // The corners land where the original rectangle's did.
            const float corners[4][4] = {{q.Left, q.Top, r.Left, r.Top},
                                         {q.Right, q.Top, r.Right, r.Top},
                                         {q.Left, q.Bottom, r.Left, r.Bottom},
                                         {q.Right, q.Bottom, r.Right, r.Bottom}};
            for (const auto& c : corners) {
                const GPoint<float> a = Apply(m2, c[0], c[1]), b = Apply(m, c[2], c[3]);
                const float tol = 1e-3f * (1 + std::fabs(b.x) + std::fabs(b.y));
                EXPECT_NEAR(a.x, b.x, tol);
                EXPECT_NEAR(a.y, b.y, tol);
            }
        }
    }
}

TEST(LineDraw, WideMaskStaysInSixteenBits)
{
    LineDrawRecorder r;
    EXPECT_TRUE(LB::DrawMask(&r, GMatrix2D(), GRect<float>(100, 40, 40100, 1040), GRenderer::Mask_Increment));
    const std::vector<std::string> expected = {"begin 1",    "matrix",        "fill 4294967295",
                                               "vertices 4/1", "indices 6/1",   "tris 0,0,4,0,2",
                                               "vertices 0/0", "indices 0/0",   "end"};
    EXPECT_EQ(r.Calls, expected);
    EXPECT_EQ(r.Vertices, (std::vector<int16_t>{0, 0, 32767, 0, 0, 1000, 32767, 1000}));
    EXPECT_EQ(r.Indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_FLOAT_EQ(r.Matrix.M[0][0], 40000.0f / 32767.0f);
    EXPECT_FLOAT_EQ(r.Matrix.M[1][1], 1.0f);
    EXPECT_FLOAT_EQ(r.Matrix.M[0][2], 100.0f);
    EXPECT_FLOAT_EQ(r.Matrix.M[1][2], 40.0f);
    EXPECT_FALSE(LB::DrawMask(nullptr, GMatrix2D(), GRect<float>(), GRenderer::Mask_Clear));
}

TEST(LineDraw, MissingGlyphBox)
{
    LineDrawRecorder r;
    GRenderer::Cxform cx;
    cx.M[GRenderer::Cxform::R][0] = 0.5f;  // halves the red
    LB::DrawEmptyCharBox(&r, GMatrix2D(0.25f, 0, 0, 0, 0.25f, 0), cx, GColor(0xFFC08040u));
    EXPECT_EQ(r.Calls, (std::vector<std::string>{"cxform", "matrix", "line", "vertices 5/1", "strip 0,4",
                                                 "vertices 0/0"}));
    EXPECT_EQ(r.Vertices, (std::vector<int16_t>{32, 32, 480, 32, 480, -656, 32, -656, 32, 32}));
    EXPECT_EQ(r.LineColor, 0xFF608040u);
    // 448 x 688 units of 1/1024 em.
    EXPECT_EQ(r.Vertices[2] - r.Vertices[0], 448);
    EXPECT_EQ(r.Vertices[1] - r.Vertices[5], 688);
}

using RectList = std::vector<std::vector<float>>;

RectList Underline(Style::UnderlineStyle style, float x, float pw = 20, float ph = 20, int length = 300,
                   GRect<float> clip = GRect<float>(-10000, -10000, 10000, 10000))
{
    const GMatrix2D toScreen(0.05f, 0, 0, 0, 0.05f, 0);
    GMatrix2D fromScreen;
    fromScreen.SetInverse(toScreen);
    std::vector<GRect<float>> rects;
    LB::GetUnderlineRects(x, 200, ph, pw, clip, length, style, toScreen, fromScreen, &rects);
    RectList out;
    for (const auto& r : rects) out.push_back({r.Left, r.Top, r.Right, r.Bottom});
    return out;
}

TEST(LineDraw, UnderlineStylesLandOnPixels)
{
    // One screen pixel is 20 twips here.
    EXPECT_EQ(Underline(Style::Underline_Single, 100), (RectList{{100, 200, 400, 220}}));
    EXPECT_EQ(Underline(Style::Underline_Thick, 100), (RectList{{100, 200, 400, 240}}));
    // Dotted: 2-pixel dots every 4 pixels.
    EXPECT_EQ(Underline(Style::Underline_Dotted, 100),
              (RectList{{100, 200, 140, 220}, {180, 200, 220, 220}, {260, 200, 300, 220}, {340, 200, 380, 220}}));
    // Dithered single: 1-pixel dots every 2 pixels.
    RectList single = Underline(Style::Underline_DitheredSingle, 100);
    ASSERT_EQ(single.size(), 8u);
    for (size_t i = 0; i < single.size(); ++i)
        EXPECT_EQ(single[i], (std::vector<float>{100.0f + 40 * i, 200, 120.0f + 40 * i, 220})) << i;
    // Dithered thick: a checkerboard two pixels high.
    RectList thick = Underline(Style::Underline_DitheredThick, 100);
    ASSERT_EQ(thick.size(), 15u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(thick[i], (std::vector<float>{100.0f + 40 * i, 200, 120.0f + 40 * i, 220})) << i;
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(thick[8 + i], (std::vector<float>{120.0f + 40 * i, 220, 140.0f + 40 * i, 240})) << i;
    // Dots snap to whole pixels: a run starting half way into a pixel
    // begins its first dot at the next pixel edge.
    EXPECT_EQ(Underline(Style::Underline_Dotted, 110).front(), (std::vector<float>{120, 200, 160, 220}));
    // The clip rectangle bounds the run.
    EXPECT_EQ(Underline(Style::Underline_Single, -100, 20, 20, 300, GRect<float>(0, 0, 150, 1000)),
              (RectList{{0, 200, 150, 220}}));
    EXPECT_TRUE(Underline(Style::Underline_None, 100).empty());
    EXPECT_TRUE(Underline(Style::UnderlineStyle(6), 100).empty());
    // A degenerate pixel width draws nothing instead of looping.
    EXPECT_TRUE(Underline(Style::Underline_Dotted, 100, 0).empty());
    EXPECT_TRUE(Underline(Style::Underline_DitheredThick, 100, std::nanf("")).empty());
}

struct UnderlineRecordingDrawing {
    std::vector<std::string> Calls;
    void SetFill(uint32_t rgba) { Calls.push_back("fill " + std::to_string(rgba)); }
    void MoveTo(float x, float y) { Calls.push_back("M" + std::to_string(int(x)) + "," + std::to_string(int(y))); }
    void LineTo(float x, float y) { Calls.back() += " L" + std::to_string(int(x)) + "," + std::to_string(int(y)); }
    void AddPath() { Calls.back() += " Z"; }
};

TEST(LineDraw, UnderlineGoesIntoTheDrawing)
{
    const GMatrix2D toScreen(0.05f, 0, 0, 0, 0.05f, 0);
    GMatrix2D fromScreen;
    fromScreen.SetInverse(toScreen);
    UnderlineRecordingDrawing d;
    LB::DrawUnderline(d, 0, 100, 20, 20, GRect<float>(0, 0, 1000, 1000), 100, Style::Underline_Single,
                      GColor(0xFF00FF00u), toScreen, fromScreen);
    EXPECT_EQ(d.Calls, (std::vector<std::string>{"fill 4278255360", "M0,100 L100,100 L100,120 L0,120 L0,100 Z"}));
}

}  // namespace
