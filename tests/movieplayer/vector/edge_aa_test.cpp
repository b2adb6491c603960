#include "movieplayer/vector/edge_aa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "movieplayer/vector/tess_fixture.h"
#include "movieplayer/vector/tess_shapes.h"
#include "movieplayer/vector/tessellator.h"

namespace {

double Area(const GEdgeAA& aa, const GEdgeAA::TriangleType& t)
{
    const GEdgeAA::VertexType &a = aa.GetVertex(t.v1), &b = aa.GetVertex(t.v2), &c = aa.GetVertex(t.v3);
    return 0.5 * std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y));
}

bool IsFringe(const GEdgeAA& aa, unsigned v)
{
    return (aa.GetVertex(v).style & GEdgeAA::Fringe) != 0;
}

struct Areas {
    double core = 0, total = 0;
};

Areas Measure(const GEdgeAA& aa)
{
    Areas r;
    for (unsigned i = 0; i < aa.GetNumTriangles(); ++i) {
        const GEdgeAA::TriangleType& t = aa.GetTriangle(i);
        const double a = Area(aa, t);
        r.total += a;
        if (!IsFringe(aa, t.v1) && !IsFringe(aa, t.v2) && !IsFringe(aa, t.v3)) r.core += a;
    }
    return r;
}

class EdgeAA : public ShapeTessTest {
protected:
    void SetUp() override
    {
        ShapeTessTest::SetUp();
        Aa = new (Global->Alloc(sizeof(GEdgeAA))) GEdgeAA;
    }
    void TearDown() override
    {
        Aa->~GEdgeAA();
        GMemoryHeap::Free(Aa);
        ShapeTessTest::TearDown();
    }
    void Points(std::initializer_list<GPointType> pts)
    {
        for (const GPointType& p : pts) Aa->AddVertex(p);
    }
    // The tessellated shape fed in with its styles; answers its area.
    double FeedTessellation()
    {
        Aa->Clear();
        Tess->Clear();
        // As the working set runs it for fills.
        Tess->SetOptimizeDirection(true);
        Tess->SetCoherentShapes(true);
        Tess->SetPilotTriangulation(true);
        Tess->Monotonize(*Shape, 1);
        for (unsigned i = 0; i < Tess->GetNumVertices(); ++i) Aa->AddVertex(Tess->GetVertex(i));
        double area = 0;
        for (unsigned m = 0; m < Tess->GetNumMonotones(); ++m) {
            Tess->TriangulateMonotone(m);
            for (unsigned t = 0; t < Tess->GetNumTriangles(); ++t) {
                const GTessellator::TriangleType& tr = Tess->GetTriangle(t);
                Aa->AddTriangle(tr.V1, tr.V2, tr.V3, Tess->GetMonotone(m).Style - 1);
                const GPointType a = Tess->GetVertex(tr.V1), b = Tess->GetVertex(tr.V2), c = Tess->GetVertex(tr.V3);
                area += 0.5 * std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) -
                                        (double(c.x) - a.x) * (double(b.y) - a.y));
            }
        }
        return area;
    }
    GEdgeAA* Aa = nullptr;
};

TEST_F(EdgeAA, NonNegativeWidthBuildsNoBand)
{
    for (float width : {0.0f, 0.5f, 3.0f, NAN}) {
        for (int method : {0, 1}) {
            Aa->Clear();
            Points({{0, 0}, {10, 0}, {0, 10}, {10, 10}});
            Aa->AddTriangle(0, 1, 2, 4);
            Aa->AddTriangle(2, 1, 3, 4);
            Aa->ProcessEdges(width, method);
            EXPECT_EQ(Aa->GetNumTriangles(), 0u) << width << " " << method;
            EXPECT_EQ(Aa->GetNumVertices(), 4u);
            EXPECT_EQ(Aa->GetVertex(0).style, 0x80FFFFFFu);
        }
    }
}

TEST_F(EdgeAA, OneTriangleGetsSevenTriangles)
{
    Points({{0, 0}, {10, 0}, {0, 10}});
    Aa->AddTriangle(0, 1, 2, 5);
    Aa->ProcessEdges(-0.5f, GEdgeAA::AA_Fill);
    ASSERT_EQ(Aa->GetNumTriangles(), 7u);
    ASSERT_EQ(Aa->GetNumVertices(), 6u);

    // Worked by hand: the edges offset by 0.5 along (dy, -dx) and intersected
    // (the slanted edge's offset line is x + y = 10 + 0.5 * sqrt 2).
    const float s = 10 + 0.5f * std::sqrt(2.0f);
    const GPointType fringe[] = {{-0.5f, -0.5f}, {s + 0.5f, -0.5f}, {-0.5f, s + 0.5f}};
    const GPointType inner[] = {{0.5f, 0.5f}, {20 - s - 0.5f, 0.5f}, {0.5f, 20 - s - 0.5f}};
    unsigned fringes = 0, opaque = 0;
    for (unsigned i = 0; i < Aa->GetNumVertices(); ++i) {
        const GEdgeAA::VertexType& v = Aa->GetVertex(i);
        EXPECT_EQ(v.style & GEdgeAA::StyleMask, 5u) << i;
        EXPECT_NE(v.style & GEdgeAA::Used, 0u) << i;
        const GPointType* want = (v.style & GEdgeAA::Fringe) ? fringe : inner;
        ((v.style & GEdgeAA::Fringe) ? fringes : opaque)++;
        bool found = false;
        for (int k = 0; k < 3; ++k) found |= std::fabs(want[k].x - v.x) < 1e-4f && std::fabs(want[k].y - v.y) < 1e-4f;
        EXPECT_TRUE(found) << i << ": " << v.x << ", " << v.y;
    }
    EXPECT_EQ(fringes, 3u);
    EXPECT_EQ(opaque, 3u);
    // The seven triangles tile the outer (fringe) triangle without overlap.
    const double outer = 0.5 * (s + 1) * (s + 1);
    const double inside = 0.5 * (20 - s - 1) * (20 - s - 1);
    const Areas a = Measure(*Aa);
    EXPECT_NEAR(a.total, outer, 1e-3);
    EXPECT_NEAR(a.core, inside, 1e-3);
}

TEST_F(EdgeAA, TwoStylesMeetWithBridgeAndPerStyleFringeCopies)
{
    Points({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    Aa->AddTriangle(0, 1, 2, 1);
    Aa->AddTriangle(0, 2, 3, 2);
    Aa->ProcessEdges(-0.5f, GEdgeAA::AA_Fill);

    unsigned bridges = 0;
    for (unsigned i = 0; i < Aa->GetNumTriangles(); ++i) {
        const GEdgeAA::TriangleType& t = Aa->GetTriangle(i);
        if (IsFringe(*Aa, t.v1) || IsFringe(*Aa, t.v2) || IsFringe(*Aa, t.v3)) continue;
        const unsigned s1 = Aa->GetVertex(t.v1).style & GEdgeAA::StyleMask;
        const unsigned s2 = Aa->GetVertex(t.v2).style & GEdgeAA::StyleMask;
        const unsigned s3 = Aa->GetVertex(t.v3).style & GEdgeAA::StyleMask;
        if (s1 != s2 || s2 != s3) ++bridges;
    }
    EXPECT_EQ(bridges, 2u);

    // One moved corner per style at the two shared corners, one elsewhere.
    unsigned opaque[3] = {0, 0, 0};
    for (unsigned i = 0; i < Aa->GetNumVertices(); ++i) {
        const GEdgeAA::VertexType& v = Aa->GetVertex(i);
        if (!(v.style & GEdgeAA::Fringe)) opaque[(v.style & GEdgeAA::StyleMask) % 3]++;
    }
    EXPECT_EQ(opaque[1], 3u);
    EXPECT_EQ(opaque[2], 3u);

    // The outline fringe vertex at a shared corner is there once per style.
    for (GPointType corner : {GPointType{-0.5f, -0.5f}, GPointType{10.5f, 10.5f}}) {
        std::vector<unsigned> styles;
        for (unsigned i = 0; i < Aa->GetNumVertices(); ++i) {
            const GEdgeAA::VertexType& v = Aa->GetVertex(i);
            if ((v.style & GEdgeAA::Fringe) && v.x == corner.x && v.y == corner.y)
                styles.push_back(v.style & GEdgeAA::StyleMask);
        }
        ASSERT_EQ(styles.size(), 2u) << corner.x;
        EXPECT_NE(styles[0], styles[1]);
    }
    // Every triangle's fringe vertices carry the style of its opaque ones.
    for (unsigned i = 0; i < Aa->GetNumTriangles(); ++i) {
        const GEdgeAA::TriangleType& t = Aa->GetTriangle(i);
        unsigned opaqueStyle = GEdgeAA::StyleMask;
        for (unsigned v : {t.v1, t.v2, t.v3})
            if (!IsFringe(*Aa, v)) opaqueStyle = Aa->GetVertex(v).style & GEdgeAA::StyleMask;
        bool mixed = false;
        for (unsigned v : {t.v1, t.v2, t.v3})
            mixed |= !IsFringe(*Aa, v) && (Aa->GetVertex(v).style & GEdgeAA::StyleMask) != opaqueStyle;
        // Triangles joining two styles' corners take the first opaque style.
        if (opaqueStyle == GEdgeAA::StyleMask || mixed) continue;
        for (unsigned v : {t.v1, t.v2, t.v3}) {
            if (IsFringe(*Aa, v)) {
                EXPECT_EQ(Aa->GetVertex(v).style & GEdgeAA::StyleMask, opaqueStyle) << i;
            }
        }
    }
    // The pieces tile the 11 x 11 outer square; the cores lose a 0.5 band.
    const Areas a = Measure(*Aa);
    EXPECT_NEAR(a.total, 121.0, 1e-3);
    EXPECT_LT(a.core, 100.0);
}

TEST_F(EdgeAA, CornerPointClampsAndFallsBack)
{
    struct Case {
        const char* name;
        GPointType p1, p2, q1, q2;
        float width, limit;
        GPointType want;
    };
    const float far = 5.0f;
    const float shortLen = std::sqrt(2.0f * 2.0f + 0.1f * 0.1f);
    const Case cases[] = {
        {"right angle", {0, 10}, {0, 0}, {0, 0}, {10, 0}, 0.5f, 5, {-0.5f, -0.5f}},
        {"inward", {0, 10}, {0, 0}, {0, 0}, {10, 0}, -0.5f, 5, {0.5f, 0.5f}},
        // Long thin spike: the corner point would be 50 away; clamped to 10|w|.
        {"spike at limit", {-100, 1}, {0, 0}, {0, 0}, {-100, -1}, 0.5f, 5, {-far, 0}},
        // Short spike: the longer edge is shorter than the limit.
        {"spike at edge", {-2, 0.1f}, {0, 0}, {0, 0}, {-2, -0.1f}, 0.5f, 5, {-shortLen, 0}},
        // Nearly collinear: the longer edge's offset end (A) or start (B).
        {"collinear, A longer", {-10, 0}, {0, 0}, {0, 0}, {5, 0.0001f}, 0.5f, 5, {0, -0.5f}},
        {"collinear, B longer", {-5, 0}, {0, 0}, {0, 0}, {20, 0.0001f}, 0.5f, 5, {0.0000025f, -0.5f}},
        {"folded back", {-5, 0}, {0, 0}, {0, 0}, {-8, 0}, 0.5f, 5, {0, 0.5f}},
        {"zero-length edges", {0, 0}, {0, 0}, {0, 0}, {0, 0}, 0.5f, 5, {0, 0}},
    };
    for (const Case& c : cases) {
        const GPointType r = GEdgeAA::IntersectOffsetEdges(c.p1, c.p2, c.q1, c.q2, c.width, c.limit);
        EXPECT_NEAR(r.x, c.want.x, 1e-4f) << c.name;
        EXPECT_NEAR(r.y, c.want.y, 1e-4f) << c.name;
    }
}

TEST_F(EdgeAA, FansAroundInteriorAndOutlineCorners)
{
    // Four triangles around a centre vertex 4.
    Points({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}});
    Aa->AddTriangle(0, 1, 4, 3);
    Aa->AddTriangle(1, 2, 4, 3);
    Aa->AddTriangle(2, 3, 4, 3);
    Aa->AddTriangle(3, 0, 4, 3);
    Aa->ProcessEdges(1.0f, GEdgeAA::AA_Fill);   // adjacency only
    EXPECT_TRUE(Aa->BuildEdgesFan(0 * 4 + 2));  // edge 4 -> 0 leaves the centre
    EXPECT_EQ(Aa->GetFanSize(), 8u);
    for (unsigned i = 0; i + 1 < Aa->GetFanSize(); i += 2)
        EXPECT_EQ(Aa->GetFanEdge(i) >> 2, Aa->GetFanEdge(i + 1) >> 2) << "pairs share a triangle";
    EXPECT_FALSE(Aa->BuildEdgesFan(0 * 4 + 0));  // corner 0 is on the outline
    EXPECT_EQ(Aa->GetFanSize(), 4u);

    // One style: no bridges; the band tiles the 11 x 11 square, the core 9 x 9.
    Aa->ProcessEdges(-0.5f, GEdgeAA::AA_Fill);
    const Areas a = Measure(*Aa);
    EXPECT_NEAR(a.total, 121.0, 1e-3);
    EXPECT_NEAR(a.core, 81.0, 1e-3);
}

TEST_F(EdgeAA, OutlineMethodDoublesWidthAndKeepsCorners)
{
    Points({{0, 0}, {10, 0}, {0, 10}});
    Aa->AddTriangle(0, 1, 2, 7);
    Aa->ProcessEdges(-0.5f, GEdgeAA::AA_Outline);
    // The triangle itself plus two band triangles per edge, 1 unit wide.
    EXPECT_EQ(Aa->GetNumTriangles(), 7u);
    EXPECT_EQ(Aa->GetNumVertices(), 6u);
    EXPECT_EQ(Aa->GetVertex(3).style, 0x90000007u);
    EXPECT_NEAR(Aa->GetVertex(3).x, -1.0f, 1e-5f);
    EXPECT_NEAR(Aa->GetVertex(3).y, -1.0f, 1e-5f);
    EXPECT_EQ(Aa->GetVertex(0).style, 0x10000007u);
    const float s = 10 + std::sqrt(2.0f);
    EXPECT_NEAR(Measure(*Aa).total, 0.5 * (s + 2) * (s + 2), 1e-3);
}

TEST_F(EdgeAA, BandAreaOnTessellatedShapes)
{
    struct Case {
        const char* name;
        float size;  // square side, or 0 for the circle of radius 100
        float half;
        bool core;  // wide bands on a fine circle: slivers limit the pull-back
    };
    const Case cases[] = {{"square 10", 10, 0.5f, true},
                          {"square 100", 100, 2, true},
                          {"circle h1", 0, 1, true},
                          {"circle h2", 0, 2, true},
                          {"circle h5", 0, 5, false}};
    for (const Case& c : cases) {
        Shape->Clear();
        double perimeter;
        if (c.size > 0) {
            Shape->BeginPath(0, -1, -1, 0, 0);
            Shape->AddVertex(c.size, 0);
            Shape->AddVertex(c.size, c.size);
            Shape->AddVertex(0, c.size);
            Shape->AddVertex(0, 0);
            perimeter = 4.0 * c.size;
        } else {
            tess_shapes::BuildCircle(*Shape);
            perimeter = 0;
            const GCompoundShape::SPath& p = Shape->GetPath(0);
            for (unsigned i = 1; i < p.VertexCount; ++i)
                perimeter += std::hypot(double(p.GetVertex(i).x) - p.GetVertex(i - 1).x,
                                        double(p.GetVertex(i).y) - p.GetVertex(i - 1).y);
        }
        const double area = FeedTessellation();
        Aa->ProcessEdges(-c.half, GEdgeAA::AA_Fill);
        const Areas a = Measure(*Aa);
        const double wantCore = area - perimeter * c.half, wantTotal = area + perimeter * c.half;
        if (c.core) {
            EXPECT_NEAR(a.core, wantCore, 0.02 * wantCore) << c.name;
        }
        EXPECT_LT(a.core, area) << c.name;
        EXPECT_NEAR(a.total, wantTotal, 0.02 * wantTotal) << c.name;
    }
}

// Coverage interpolated from 1 on opaque to 0 on fringe vertices.
double AlphaIntegral(const GEdgeAA& aa)
{
    double sum = 0;
    for (unsigned i = 0; i < aa.GetNumTriangles(); ++i) {
        const GEdgeAA::TriangleType& t = aa.GetTriangle(i);
        const int opaque = !IsFringe(aa, t.v1) + !IsFringe(aa, t.v2) + !IsFringe(aa, t.v3);
        sum += Area(aa, t) * opaque / 3;
    }
    return sum;
}

// Where the fill touches itself at a vertex (a bow-tie's crossing, tiles
// meeting at corners, the points of an even-odd star) every lobe gets its
// own fringe: the band centred on the outline keeps the alpha integral at
// the fill's area, up to the band's own rounding at corners (h^2 / 3 at a
// right angle, more at sharp ones).
TEST_F(EdgeAA, AlphaIntegralMatchesAreaWhereTheFillTouchesItself)
{
    struct Case {
        const char* name;
        std::vector<std::vector<GPointType>> paths;
        bool nonZero;
        double area;
        int corners;
    };
    std::vector<std::vector<GPointType>> board;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if ((r + c) % 2 == 0) {
                const float x = 20.0f * c, y = 20.0f * r;
                board.push_back({{x, y}, {x + 20, y}, {x + 20, y + 20}, {x, y + 20}, {x, y}});
            }
    const std::vector<GPointType> bowTie = {{0, 0}, {100, 100}, {100, 0}, {0, 100}, {0, 0}};
    const std::vector<GPointType> star = {{0, -100},           {58.7785f, 80.9017f}, {-95.1057f, -30.9017f},
                                          {95.1057f, -30.9017f}, {-58.7785f, 80.9017f}, {0, -100}};
    const Case cases[] = {
        {"bow-tie even-odd", {bowTie}, false, 5000, 6},
        {"bow-tie non-zero", {bowTie}, true, 5000, 6},
        {"checkerboard 4 x 4", board, false, 3200, 32},
        {"even-odd star", {star}, false, 7756.7694951514577, 15},
    };
    for (const float half : {0.5f, 1.0f})
        for (const Case& c : cases) {
            Shape->Clear();
            Shape->SetNonZeroFill(c.nonZero);
            for (const std::vector<GPointType>& p : c.paths) {
                Shape->BeginPath(0, -1, -1);
                for (const GPointType& q : p) Shape->AddVertex(q.x, q.y);
            }
            Tess->SetEvenOdd(!c.nonZero);
            const double area = FeedTessellation();
            EXPECT_NEAR(area, c.area, 1e-3) << c.name;
            Aa->ProcessEdges(-half, GEdgeAA::AA_Fill);
            EXPECT_NEAR(AlphaIntegral(*Aa), c.area, c.corners * half * half) << c.name << " half width " << half;
        }
}

TEST_F(EdgeAA, SortOrdersVerticesAndTrianglesByWord)
{
    tess_shapes::Build(tess_shapes::All()[3], *Shape);  // two overlapping styles
    FeedTessellation();
    Aa->ProcessEdges(-0.5f, GEdgeAA::AA_Fill);
    const unsigned before = Aa->GetNumTriangles();
    ASSERT_GT(before, 10u);
    Aa->SortTrianglesByStyle();
    ASSERT_EQ(Aa->GetNumTriangles(), before);
    auto key = [this](unsigned i) {
        const GEdgeAA::TriangleType& t = Aa->GetTriangle(i);
        return std::vector<int>{int(Aa->GetVertex(t.v1).style), int(Aa->GetVertex(t.v2).style),
                                int(Aa->GetVertex(t.v3).style)};
    };
    for (unsigned i = 0; i < before; ++i) {
        const std::vector<int> k = key(i);
        EXPECT_LE(k[0], k[1]);
        EXPECT_LE(k[1], k[2]);
        if (i > 0) {
            EXPECT_LE(key(i - 1), k) << i;
        }
    }
}

TEST_F(EdgeAA, ClearKeepsPagesAndClearAndReleaseFreesThem)
{
    tess_shapes::Build(tess_shapes::All()[2], *Shape);
    FeedTessellation();
    Aa->ProcessEdges(-0.5f, GEdgeAA::AA_Fill);
    const unsigned used = Aa->GetNumBytes();
    EXPECT_GT(used, 0u);
    Aa->Clear();
    EXPECT_EQ(Aa->GetNumBytes(), used);
    EXPECT_EQ(Aa->GetNumTriangles(), 0u);
    Aa->ClearAndRelease();
    EXPECT_EQ(Aa->GetNumBytes(), 0u);
    EXPECT_EQ(Aa->GetNumVertices(), 0u);
    // Usable again after release.
    FeedTessellation();
    Aa->ProcessEdges(-0.5f, GEdgeAA::AA_Fill);
    EXPECT_GT(Aa->GetNumTriangles(), 0u);
}

TEST_F(EdgeAA, TrianglesOfUnknownVerticesAreIgnored)
{
    Points({{0, 0}, {10, 0}});
    Aa->AddTriangle(0, 1, 2, 1);
    EXPECT_EQ(Aa->GetNumMeshTriangles(), 0u);
    Aa->ProcessEdges(-0.5f, GEdgeAA::AA_Fill);
    EXPECT_EQ(Aa->GetNumTriangles(), 0u);
}

}  // namespace
