#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/vector/rasterizer.h"
#include "movieplayer/vector/stroker_aa.h"

namespace {

struct StrokerAaPt {
    float x, y;
};

class StrokerAA : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        In = new (Global->Alloc(sizeof(GCompoundShape))) GCompoundShape;
        S = new (Global->Alloc(sizeof(GStrokerAA))) GStrokerAA;
    }
    void TearDown() override
    {
        S->~GStrokerAA();
        GMemoryHeap::Free(S);
        In->~GCompoundShape();
        GMemoryHeap::Free(In);
        GameHeapTest::TearDown();
    }

    void Set(float solid, float fringe, int join, int cap, float tol = 1, float miter = 4)
    {
        S->SolidWidthLeft = S->SolidWidthRight = solid;
        S->AaWidthLeft = S->AaWidthRight = fringe;
        S->LineJoin = join;
        S->StartLineCap = S->EndLineCap = cap;
        S->Tolerance = tol;
        S->MiterLimit = miter;
    }
    void Run(const std::vector<std::vector<StrokerAaPt>>& paths)
    {
        In->Clear();
        for (const auto& p : paths) {
            In->BeginPath(-1, -1, 0);
            for (const StrokerAaPt& q : p) In->AddVertex(q.x, q.y);
        }
        S->Tessellate(*In, -1);
    }
    unsigned Count(int style) const
    {
        unsigned n = 0;
        for (unsigned i = 0; i < S->GetNumVertices(); ++i) n += S->GetVertex(i).style == style;
        return n;
    }
    // Every index refers to an emitted vertex.
    void ExpectIndicesValid(const char* what) const
    {
        const unsigned nv = S->GetNumVertices();
        for (unsigned t = 0; t < S->GetNumTriangles(); ++t) {
            const GStrokerAA::TriangleType& tr = S->GetTriangle(t);
            ASSERT_TRUE(tr.v1 < nv && tr.v2 < nv && tr.v3 < nv) << what << " triangle " << t;
        }
    }

    GCompoundShape* In = nullptr;
    GStrokerAA* S = nullptr;
};

TEST_F(StrokerAA, TwoPointButtLineHas16VerticesAnd18Triangles)
{
    Set(1, 0.5f, GStrokerTypes::RoundJoin, GStrokerTypes::ButtCap);
    Run({{{0, 0}, {10, 0}}});
    EXPECT_EQ(S->GetNumVertices(), 16u);
    EXPECT_EQ(S->GetNumTriangles(), 18u);
    EXPECT_EQ(Count(-1), 12u);  // 4 + 2 per cap front, 2 at each end edge
    ExpectIndicesValid("butt");
    // The fringe reaches 1.5 from the path on both sides and 0.5 beyond the ends.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (unsigned i = 0; i < S->GetNumVertices(); ++i) {
        const GStrokerAA::VertexType& v = S->GetVertex(i);
        minX = std::fmin(minX, v.x);
        maxX = std::fmax(maxX, v.x);
        minY = std::fmin(minY, v.y);
        maxY = std::fmax(maxY, v.y);
    }
    EXPECT_FLOAT_EQ(minX, -0.5f);
    EXPECT_FLOAT_EQ(maxX, 10.5f);
    EXPECT_FLOAT_EQ(minY, -1.5f);
    EXPECT_FLOAT_EQ(maxY, 1.5f);
}

TEST_F(StrokerAA, SquareCapsAndFringeOnlyLines)
{
    auto bounds = [this](float* x0, float* x1) {
        *x0 = 1e9f;
        *x1 = -1e9f;
        for (unsigned i = 0; i < S->GetNumVertices(); ++i) {
            *x0 = std::fmin(*x0, S->GetVertex(i).x);
            *x1 = std::fmax(*x1, S->GetVertex(i).x);
        }
    };
    // Square caps lengthen by half the solid width, then end as butt caps.
    Set(2, 0, GStrokerTypes::RoundJoin, GStrokerTypes::SquareCap);
    Run({{{0, 0}, {10, 0}}});
    float x0, x1;
    bounds(&x0, &x1);
    EXPECT_FLOAT_EQ(x0, -2);
    EXPECT_FLOAT_EQ(x1, 12);
    EXPECT_EQ(S->GetNumTriangles(), 2u);

    // Solid width 0, equal styles: the centre line is opaque, and every
    // triangle has a transparent corner.
    Set(0, 1, GStrokerTypes::RoundJoin, GStrokerTypes::ButtCap);
    Run({{{0, 0}, {10, 0}, {20, 5}}});
    ASSERT_GT(S->GetNumTriangles(), 0u);
    ExpectIndicesValid("fringe only");
    for (unsigned t = 0; t < S->GetNumTriangles(); ++t) {
        const GStrokerAA::TriangleType& tr = S->GetTriangle(t);
        EXPECT_TRUE(S->GetVertex(tr.v1).style < 0 || S->GetVertex(tr.v2).style < 0 || S->GetVertex(tr.v3).style < 0)
            << t;
    }
}

TEST_F(StrokerAA, SolidTrianglesCoverTheLineArea)
{
    // Rasterise the triangles whose corners are all solid; wound one way so
    // neighbours add up along shared edges.
    const float w = 5, L = 100;
    Set(w, 0.5f, GStrokerTypes::RoundJoin, GStrokerTypes::ButtCap);
    Run({{{10.3f, 20.7f}, {10.3f + L * 0.6f, 20.7f + L * 0.8f}}});
    GRasterizer* r = new (Global->Alloc(sizeof(GRasterizer))) GRasterizer;
    unsigned solid = 0;
    for (unsigned t = 0; t < S->GetNumTriangles(); ++t) {
        const GStrokerAA::TriangleType& tr = S->GetTriangle(t);
        const GStrokerAA::VertexType a = S->GetVertex(tr.v1), b = S->GetVertex(tr.v2), c = S->GetVertex(tr.v3);
        if (a.style < 0 || b.style < 0 || c.style < 0) continue;
        ++solid;
        const float cross = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        r->MoveTo(a.x, a.y);
        if (cross > 0) {
            r->LineTo(b.x, b.y);
            r->LineTo(c.x, c.y);
        } else {
            r->LineTo(c.x, c.y);
            r->LineTo(b.x, b.y);
        }
        r->ClosePolygon();
    }
    EXPECT_EQ(solid, 2u);
    ASSERT_TRUE(r->SortCells());
    const int width = r->GetMaxX() - r->GetMinX() + 1;
    std::vector<unsigned char> row(static_cast<size_t>(width));
    double covered = 0;
    for (unsigned y = 0; y < r->GetNumRows(); ++y) {
        std::fill(row.begin(), row.end(), 0);
        r->SweepScanline(y, row.data(), 1);
        for (unsigned char v : row) covered += v / 255.0;
    }
    EXPECT_NEAR(covered, 2 * w * L, 2 * w * L * 0.005);
    r->~GRasterizer();
    GMemoryHeap::Free(r);
}

TEST_F(StrokerAA, WithoutFringesNoTransparentVertex)
{
    for (int join = 0; join <= 4; ++join)
        for (int cap = 0; cap <= 2; ++cap) {
            Set(2, 0, join, cap);
            Run({{{0, 0}, {20, 0}, {20, 20}, {5, 3}, {40, -10}}});
            EXPECT_EQ(Count(-1), 0u) << join << " " << cap;
            EXPECT_GT(S->GetNumTriangles(), 0u);
            ExpectIndicesValid("no fringe");
        }
}

TEST_F(StrokerAA, ClosedRunLeavesNoPlaceholder)
{
    for (int join = 0; join <= 4; ++join)
        for (float fringe : {0.0f, 0.5f}) {
            Set(3, fringe, join, GStrokerTypes::RoundCap);
            Run({{{0, 0}, {40, 0}, {40, 30}, {0, 30}, {0, 0}}});
            ASSERT_GT(S->GetNumTriangles(), 0u);
            ExpectIndicesValid("closed");
            for (unsigned t = 0; t < S->GetNumTriangles(); ++t) {
                const GStrokerAA::TriangleType& tr = S->GetTriangle(t);
                for (unsigned idx : {tr.v1, tr.v2, tr.v3}) EXPECT_LT(idx, GStrokerAA::PlaceholderSolidLeft);
            }
        }
}

TEST_F(StrokerAA, RoundJoinAndCapStepCounts)
{
    // Total width 10, tolerance 1: da = acos(10 / 10.25); a quarter turn
    // takes 4 steps, a half circle 8.
    Set(10, 0, GStrokerTypes::RoundJoin, GStrokerTypes::ButtCap);
    Run({{{0, 0}, {50, 0}, {50, 50}}});
    // Butt start 2, join strip 2, arc, butt end 2.
    EXPECT_EQ(S->GetNumVertices(), 6u + 4u);
    ExpectIndicesValid("round join");

    Set(10, 0, GStrokerTypes::RoundJoin, GStrokerTypes::RoundCap);
    Run({{{0, 0}, {50, 0}}});
    // Start: the first solid vertex and 8 arc points; butt end 2; end arc 8.
    EXPECT_EQ(S->GetNumVertices(), 1u + 8u + 2u + 8u);
    ExpectIndicesValid("round cap");
}

TEST_F(StrokerAA, FoldAndShortSegmentSetOverlap)
{
    GStrokerAA::WidthsType w;
    Set(5, 0.5f, GStrokerTypes::MiterJoin, GStrokerTypes::ButtCap);
    S->calcWidths(w);
    auto vtx = [](float x, float y, float dist) { return GStrokeVertexType{x, y, dist}; };
    struct Case {
        const char* name;
        std::vector<GStrokeVertexType> pts;
        bool overlap;
    };
    const Case cases[] = {
        {"fold A,B,A", {vtx(0, 0, 30), vtx(30, 0, 30), vtx(0, 0, 30), vtx(0, 30, 30)}, true},
        {"short segment", {vtx(0, 0, 50), vtx(50, 0, 1), vtx(50, 1, 50), vtx(0, 1, 50)}, true},
        {"long segment", {vtx(0, 0, 50), vtx(50, 0, 60), vtx(50, 60, 50), vtx(0, 60, 50)}, false},
    };
    for (const Case& c : cases) {
        GStrokerAA::JoinParamType jp = {};
        S->calcInitialJoinParam(c.pts[0], c.pts[1], w, jp);
        S->calcJoinParam(c.pts[0], c.pts[1], c.pts[2], w, jp);
        S->calcJoinParam(c.pts[1], c.pts[2], c.pts[3], w, jp);  // current join at pts[1]
        EXPECT_EQ(jp.nextOverlap, c.overlap) << c.name;
        if (c.name[0] == 'f') {
            // The outer corner lies 1024 segment lengths beyond the fold.
            const GStrokerAA::MiterType& m = jp.curMiter;
            const float far = std::fmax(std::fabs(m.left.x - 30), std::fabs(m.right.x - 30));
            EXPECT_FLOAT_EQ(far, 1024 * 30.0f);
            EXPECT_TRUE(jp.curLimL || jp.curLimR);
        }
    }
    // Meshing the fold and the short segment restarts the inner side and
    // stays consistent.
    Set(5, 0.5f, GStrokerTypes::MiterJoin, GStrokerTypes::ButtCap);
    Run({{{0, 0}, {30, 0}, {0, 0}, {0, 30}}});
    ExpectIndicesValid("fold mesh");
    Run({{{0, 0}, {50, 0}, {50, 1}, {0, 1}}});
    ExpectIndicesValid("short mesh");
}

TEST_F(StrokerAA, DegenerateSettingsEmitNothingOrStayBounded)
{
    // One distinct point.
    Set(1, 0.5f, GStrokerTypes::RoundJoin, GStrokerTypes::RoundCap);
    Run({{{3, 3}, {3.00001f, 3}}});
    EXPECT_EQ(S->GetNumVertices(), 0u);

    // No positive total width: nothing at all.
    for (float solid : {0.0f, -2.0f}) {
        Set(solid, 0, GStrokerTypes::RoundJoin, GStrokerTypes::RoundCap);
        Run({{{0, 0}, {10, 0}, {10, 10}}});
        EXPECT_EQ(S->GetNumVertices(), 0u) << solid;
        EXPECT_EQ(S->GetNumTriangles(), 0u) << solid;
    }

    // Caps outside the valid range behave as butt caps.
    Set(1, 0.5f, GStrokerTypes::RoundJoin, GStrokerTypes::ButtCap);
    Run({{{0, 0}, {10, 0}}});
    const unsigned buttVerts = S->GetNumVertices(), buttTris = S->GetNumTriangles();
    for (int cap : {-1, 3, 77}) {
        Set(1, 0.5f, GStrokerTypes::RoundJoin, cap);
        Run({{{0, 0}, {10, 0}}});
        EXPECT_EQ(S->GetNumVertices(), buttVerts) << cap;
        EXPECT_EQ(S->GetNumTriangles(), buttTris) << cap;
        ExpectIndicesValid("odd cap");
    }

    // Tolerance 0: arcs end after a bounded number of points.
    Set(10, 0.5f, GStrokerTypes::RoundJoin, GStrokerTypes::RoundCap, 0);
    Run({{{0, 0}, {50, 0}, {50, 50}}});
    EXPECT_GT(S->GetNumVertices(), 0u);
    EXPECT_LE(S->GetNumVertices(), 8u * (GStrokerTypes::MaxArcSteps + 8));
    ExpectIndicesValid("tolerance 0");
}

TEST_F(StrokerAA, RandomPolylinesGiveValidMeshesForEverySetting)
{
    uint64_t state = 99;
    auto next = [&state]() {
        state = (state * 1103515245u + 12345u) % (1ull << 31);
        return float((state >> 8) % 201) - 100.0f;
    };
    for (int round = 0; round < 6; ++round) {
        std::vector<StrokerAaPt> pts;
        for (int i = 0; i < 12; ++i) pts.push_back({next(), next()});
        if (round % 2) pts.push_back(pts.front());
        for (int join = 0; join <= 4; ++join)
            for (int cap = 0; cap <= 2; ++cap)
                for (float solid : {0.0f, 3.0f}) {
                    Set(solid, 1, join, cap);
                    S->SolidWidthRight = solid * 0.5f;
                    S->AaWidthLeft = 0.25f;
                    Run({pts});
                    ExpectIndicesValid("random");
                    if (solid > 0) {
                        EXPECT_GT(S->GetNumTriangles(), 0u);
                    }
                }
    }
}

}  // namespace
