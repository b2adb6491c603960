#include "movieplayer/style/cached_stroke.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "movieplayer/style/mesh.h"
#include "movieplayer/style/mesh_fixture.h"

namespace {

class CachedStrokeTest : public MeshFixture {
protected:
    // A stroke of one open path through the points, at coordinate scale 1.
    static void Fill(GMvCachedStroke& stroke, std::initializer_list<std::pair<float, float>> points, int line = 0)
    {
        GCompoundShape shape;
        auto it = points.begin();
        shape.BeginPath(-1, -1, line, it->first, it->second);
        for (++it; it != points.end(); ++it) shape.AddVertex(it->first, it->second);
        stroke.AddShapePathVertices(shape, 0, 1.0f);
    }
    void Show(GMvCachedStroke& stroke, const GMvLineStyle& style, const GMatrix2D& m = GMatrix2D(),
              bool strokeFlag = false)
    {
        stroke.Display(Context, style, m, 1.0f, 1.0f, false, strokeFlag, false);
    }
    // The y extent of the built stroke's vertices.
    static std::pair<float, float> YExtent(const GMvCachedStroke& stroke)
    {
        GMvVertexArray copy(nullptr, stroke.GetVertexArray());
        float lo = 1e9f, hi = -1e9f;
        for (unsigned i = 0; i < copy.GetSize(); ++i) {
            float x, y;
            copy.GetVertexRef(i).GetXY(&x, &y);
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
        return {lo, hi};
    }
};

TEST_F(CachedStrokeTest, PathsAreStoredClampedToSixteenBitsWithTheirLengths)
{
    GMvCachedStroke stroke;
    GCompoundShape shape;
    shape.BeginPath(-1, -1, 4, 0, 0);
    shape.AddVertex(40000, -40000);
    shape.AddVertex(-1.9f, 2.9f);
    shape.BeginPath(-1, -1, 7, 10, 10);
    shape.AddVertex(20, 20);
    stroke.AddShapePathVertices(shape, 0, 1.0f);
    stroke.AddShapePathVertices(shape, 1, 2.0f);
    EXPECT_EQ(stroke.GetLineStyle(), 4) << "named by the first path";
    ASSERT_EQ(stroke.GetNumPaths(), 2u);
    EXPECT_EQ(stroke.GetPathLength(0), 6u);
    EXPECT_EQ(stroke.GetPathLength(1), 4u);
    const std::vector<int16_t> points(stroke.GetPoints(), stroke.GetPoints() + stroke.GetNumPointValues());
    EXPECT_EQ(points, (std::vector<int16_t>{0, 0, 32767, -32768, -1, 2, 20, 20, 40, 40}))
        << "truncated toward zero, clamped, never wrapped";
}

TEST_F(CachedStrokeTest, BoundCheckClampsEachCoordinate)
{
    struct Case {
        float x, y, ex, ey;
    };
    for (const Case& c : {Case{40000, -40000, 32767, -32768}, Case{-40000, 40000, -32768, 32767},
                          Case{32767, -32767, 32767, -32767}, Case{100.5f, -7, 100.5f, -7},
                          Case{32767.5f, -32768.5f, 32767, -32768}}) {
        GPoint<float> p(c.x, c.y);
        GMvCachedStroke::BoundCheckPoint(&p, 0, 0);
        EXPECT_EQ(p.x, c.ex) << c.x;
        EXPECT_EQ(p.y, c.ey) << c.y;
    }
}

TEST_F(CachedStrokeTest, ZeroWidthOrHairlineModeDrawsLineStrips)
{
    const unsigned normal =
        GMvRenderConfig::RF_StrokeNormal | GMvRenderConfig::RF_EdgeAA | GMvRenderConfig::RF_NoViewCull;
    const unsigned hairline =
        GMvRenderConfig::RF_StrokeHairline | GMvRenderConfig::RF_EdgeAA | GMvRenderConfig::RF_NoViewCull;
    for (unsigned flags : {normal, hairline}) {
        for (uint16_t width : {uint16_t(0), uint16_t(200)}) {
            if (flags == normal && width != 0) continue;
            Config->RenderFlags = flags;
            Log->Log.clear();
            Log->Strips.clear();
            Log->VertexCalls.clear();
            GMvCachedStroke stroke;
            GCompoundShape shape;
            shape.BeginPath(-1, -1, 0, 0, 0);
            shape.AddVertex(100, 0);
            shape.AddVertex(100, 100);
            shape.BeginPath(-1, -1, 0, 0, 0);
            shape.AddVertex(0, 50);
            stroke.AddShapePathVertices(shape, 0, 1.0f);
            stroke.AddShapePathVertices(shape, 1, 1.0f);
            Show(stroke, Line(width, 0xFF112233u));
            EXPECT_EQ(Log->Log, (std::vector<std::string>{"linecolor", "vertices", "lines", "lines"})) << flags;
            ASSERT_EQ(Log->VertexCalls.size(), 1u);
            EXPECT_EQ(Log->VertexCalls[0].Count, 5);
            EXPECT_EQ(Log->VertexCalls[0].Format, GRenderer::Vertex_XY16i);
            EXPECT_EQ(Log->Strips, (std::vector<std::pair<int, int>>{{0, 2}, {3, 1}}));
            EXPECT_EQ(stroke.GetMesh(), nullptr) << "nothing is built for hairlines";
        }
    }
}

TEST_F(CachedStrokeTest, JoinAndCapBitsChooseTheStrokersShapes)
{
    struct Case {
        uint16_t flags;
        int join, startCap, endCap;
    };
    const Case cases[] = {
        {0x0000, GStrokerTypes::RoundJoin, GStrokerTypes::RoundCap, GStrokerTypes::RoundCap},
        {0x0010, GStrokerTypes::BevelJoin, GStrokerTypes::RoundCap, GStrokerTypes::RoundCap},
        {0x0020, GStrokerTypes::MiterJoin, GStrokerTypes::RoundCap, GStrokerTypes::RoundCap},
        {0x0030, GStrokerTypes::RoundJoin, GStrokerTypes::RoundCap, GStrokerTypes::RoundCap},
        {0x0040, GStrokerTypes::RoundJoin, GStrokerTypes::ButtCap, GStrokerTypes::RoundCap},
        {0x0080, GStrokerTypes::RoundJoin, GStrokerTypes::SquareCap, GStrokerTypes::RoundCap},
        {0x00C0, GStrokerTypes::RoundJoin, GStrokerTypes::RoundCap, GStrokerTypes::RoundCap},
        {0x0100, GStrokerTypes::RoundJoin, GStrokerTypes::RoundCap, GStrokerTypes::ButtCap},
        {0x0200, GStrokerTypes::RoundJoin, GStrokerTypes::RoundCap, GStrokerTypes::SquareCap},
        {0x0300, GStrokerTypes::RoundJoin, GStrokerTypes::RoundCap, GStrokerTypes::RoundCap},
    };
    GMvRenderGen* gen = Manager->GetRenderGen();
    for (const Case& c : cases) {
        for (bool strokeFlag : {false, true}) {
            GMvCachedStroke stroke;
            Fill(stroke, {{0, 0}, {1000, 0}, {1000, 1000}});
            GMvLineStyle style = Line(200, 0xFF0000FFu, c.flags);
            style.MiterFactor = 3.0f;
            Show(stroke, style, GMatrix2D(), strokeFlag);
            const int join = strokeFlag ? gen->Stroker.LineJoin : gen->StrokerAA.LineJoin;
            const int start = strokeFlag ? gen->Stroker.StartLineCap : gen->StrokerAA.StartLineCap;
            const int end = strokeFlag ? gen->Stroker.EndLineCap : gen->StrokerAA.EndLineCap;
            EXPECT_EQ(join, c.join) << std::hex << c.flags << " stroker " << strokeFlag;
            EXPECT_EQ(start, c.startCap) << std::hex << c.flags;
            EXPECT_EQ(end, c.endCap) << std::hex << c.flags;
            if (c.join == GStrokerTypes::MiterJoin) {
                EXPECT_EQ(strokeFlag ? gen->Stroker.MiterLimit : gen->StrokerAA.MiterLimit, 3.0f);
            }
            EXPECT_EQ(stroke.WasBuiltByAAStroker(), !strokeFlag);
            EXPECT_GT(stroke.GetVertexArray().GetSize(), 0u);
        }
    }
}

TEST_F(CachedStrokeTest, ReuseFollowsStrokerChoiceAndMirroring)
{
    const GMvLineStyle style = Line(200, 0xFF0000FFu);  // 10 pixels: not thin enough to force the AA stroker
    Config->RenderFlags = GMvRenderConfig::RF_NoViewCull | GMvRenderConfig::RF_EdgeAA;  // transformed strokes, edge AA
    {
        // Built by the anti-aliasing stroker, then the choice turns off: rebuilt.
        GMvCachedStroke stroke;
        Fill(stroke, {{0, 0}, {1000, 0}});
        Show(stroke, style);
        EXPECT_TRUE(stroke.WasBuiltByAAStroker());
        EXPECT_TRUE(stroke.HasEdgeAAMesh());
        Show(stroke, style);
        EXPECT_EQ(stroke.GetBuildCount(), 1u) << "same view: reused";
        Show(stroke, style, GMatrix2D(), true);
        EXPECT_EQ(stroke.GetBuildCount(), 2u);
        EXPECT_FALSE(stroke.WasBuiltByAAStroker());
        // Built by the stroker, then the choice turns on: reused.
        Show(stroke, style);
        EXPECT_EQ(stroke.GetBuildCount(), 2u);
        // Mirrored in x: the scales match, reused.
        Show(stroke, style, GMatrix2D(-1, 0, 50, 0, 1, 0), true);
        EXPECT_EQ(stroke.GetBuildCount(), 2u);
        // A real change of scale rebuilds.
        Show(stroke, style, GMatrix2D(2, 0, 0, 0, 2, 0), true);
        EXPECT_EQ(stroke.GetBuildCount(), 3u);
    }
    {
        // Drawn with edge AA turned off: the mesh no longer matches.
        GMvCachedStroke stroke;
        Fill(stroke, {{0, 0}, {1000, 0}});
        Show(stroke, style);
        Config->RenderFlags = GMvRenderConfig::RF_NoViewCull;
        Show(stroke, style);
        EXPECT_EQ(stroke.GetBuildCount(), 2u);
        EXPECT_FALSE(stroke.HasEdgeAAMesh());
        Config->RenderFlags = GMvRenderConfig::RF_NoViewCull | GMvRenderConfig::RF_EdgeAA;
    }
}

TEST_F(CachedStrokeTest, SubPixelUntransformedStrokeIsOnePixelWide)
{
    Config->RenderFlags = GMvRenderConfig::RF_StrokeNormal |
                          GMvRenderConfig::RF_NoViewCull;  // normal strokes, no edge AA: the mesh is the solid stroke
    struct Case {
        uint16_t width;
        float pixelScale;
        float expected;  // effective width in twips
    };
    for (const Case& c : {Case{5, 1.0f, 20.0f}, Case{1, 2.0f, 10.0f}, Case{40, 1.0f, 40.0f}, Case{19, 1.0f, 20.0f}}) {
        Context.PixelScale = c.pixelScale;
        GMvCachedStroke stroke;
        Fill(stroke, {{0, 0}, {1000, 0}});
        Show(stroke, Line(c.width, 0xFF0000FFu, 0x40 | 0x100));  // butt caps
        EXPECT_NEAR(stroke.GetLastWidth(), c.expected, 1e-4f) << c.width;
        EXPECT_FALSE(stroke.WasBuiltTransformed());
        const auto [lo, hi] = YExtent(stroke);
        EXPECT_NEAR(hi - lo, c.expected, 1.01f) << c.width;
    }
    Context.PixelScale = 1.0f;
}

TEST_F(CachedStrokeTest, DrawsItsMeshWithTheRightFill)
{
    Config->RenderFlags = GMvRenderConfig::RF_StrokeNormal |
                          GMvRenderConfig::RF_NoViewCull;  // no edge AA: a temporary solid fill of the line colour
    GMvCachedStroke stroke;
    Fill(stroke, {{0, 0}, {1000, 0}});
    Show(stroke, Line(200, 0xFF0000FFu));
    EXPECT_EQ(Log->Without({"matrix"}), (std::vector<std::string>{"vertices", "fillcolor", "indices", "draw"}));
    EXPECT_EQ(Log->FillColors, (std::vector<uint32_t>{0xFF0000FFu}));
    EXPECT_GT(Stats.Triangles, 0u) << "triangles are counted";

    Log->Log.clear();
    Config->RenderFlags = GMvRenderConfig::RF_StrokeNormal | GMvRenderConfig::RF_EdgeAA |
                          GMvRenderConfig::RF_NoViewCull;  // edge AA: Gouraud with vertex colours
    GMvCachedStroke aa;
    Fill(aa, {{0, 0}, {1000, 0}});
    Show(aa, Line(200, 0xFF0000FFu));
    EXPECT_EQ(Log->Without({"matrix"}), (std::vector<std::string>{"vertices", "gouraud", "indices", "draw"}));
    EXPECT_EQ(aa.GetVertexArray().GetFormat(), GRenderer::Vertex_XY16iC32);
}

}  // namespace
