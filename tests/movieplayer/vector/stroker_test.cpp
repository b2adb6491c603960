#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/vector/stroker.h"
#include "movieplayer/vector/tessellator.h"

namespace {

struct StrokerPt {
    float x, y;
};

class Stroker : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        In = new (Global->Alloc(sizeof(GCompoundShape))) GCompoundShape;
        Out = new (Global->Alloc(sizeof(GCompoundShape))) GCompoundShape;
        S = new (Global->Alloc(sizeof(GStroker))) GStroker;
        Tess = new (Global->Alloc(sizeof(GTessellator))) GTessellator;
    }
    void TearDown() override
    {
        Tess->~GTessellator();
        GMemoryHeap::Free(Tess);
        S->~GStroker();
        GMemoryHeap::Free(S);
        Out->~GCompoundShape();
        GMemoryHeap::Free(Out);
        In->~GCompoundShape();
        GMemoryHeap::Free(In);
        GameHeapTest::TearDown();
    }

    void Set(float w, int join, int cap, float tol = 0.01f, float miter = 4)
    {
        S->Width = S->WidthAbs = w;
        S->LineJoin = join;
        S->StartLineCap = S->EndLineCap = cap;
        S->MiterLimit = miter;
        Out->Clear();
        Out->SetCurveTolerance(tol);
    }
    void Stroke(const std::vector<std::vector<StrokerPt>>& paths, bool stroke = true)
    {
        In->Clear();
        for (const auto& p : paths) {
            In->BeginPath(-1, -1, 0);
            for (const StrokerPt& q : p) In->AddVertex(q.x, q.y);
        }
        S->generateEquidistant(*In, -1, *Out, stroke);
    }
    // Area of the output under the non-zero rule, through the tessellator.
    double Area()
    {
        Tess->Clear();
        Tess->SetEvenOdd(false);
        Tess->Monotonize(*Out, 1);
        double area = 0;
        for (unsigned m = 0; m < Tess->GetNumMonotones(); ++m) {
            Tess->TriangulateMonotone(m);
            for (unsigned t = 0; t < Tess->GetNumTriangles(); ++t) {
                const GTessellator::TriangleType& tr = Tess->GetTriangle(t);
                const GPointType a = Tess->GetVertex(tr.V1), b = Tess->GetVertex(tr.V2), c = Tess->GetVertex(tr.V3);
                area += 0.5 * std::fabs((double(b.x) - a.x) * (double(c.y) - a.y) -
                                        (double(c.x) - a.x) * (double(b.y) - a.y));
            }
        }
        return area;
    }

    GCompoundShape *In = nullptr, *Out = nullptr;
    GStroker* S = nullptr;
    GTessellator* Tess = nullptr;
};

constexpr double kPi = 3.14159265358979;

TEST_F(Stroker, StraightLineAreasMatchCaps)
{
    const float w = 5, L = 100;
    struct Case {
        int cap;
        double area;
        double tol;
    };
    // A round cap's polygon lies inside the circle, by at most the tolerance.
    const Case cases[] = {{GStrokerTypes::ButtCap, 2 * w * L, 1e-3},
                          {GStrokerTypes::SquareCap, 2 * w * (L + 2 * w), 1e-3},
                          {GStrokerTypes::RoundCap, 2 * w * L + kPi * w * w, 0.01 * kPi * 2 * w}};
    for (const Case& c : cases) {
        Set(w, GStrokerTypes::RoundJoin, c.cap);
        Stroke({{{10, 20}, {10 + L, 20}}});
        EXPECT_NEAR(Area(), c.area, c.tol + c.area * 1e-6) << c.cap;
        EXPECT_LE(Area(), c.area + 1e-3) << c.cap;
    }
    // Butt: four points plus the closing repeat.
    Set(w, GStrokerTypes::RoundJoin, GStrokerTypes::ButtCap);
    Stroke({{{0, 0}, {10, 0}}});
    ASSERT_EQ(Out->GetNumPaths(), 1u);
    EXPECT_EQ(Out->GetPath(0).VertexCount, 5u);
    EXPECT_EQ(Out->GetPath(0).LeftStyle, 0);
    EXPECT_EQ(Out->GetPath(0).RightStyle, -1);
}

TEST_F(Stroker, ClosedSquareRingArea)
{
    // A closed 100 x 100 square stroked at half width 5 with miters: the ring
    // between squares of side 110 and 90.
    Set(5, GStrokerTypes::MiterJoin, GStrokerTypes::ButtCap);
    Stroke({{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}});
    EXPECT_EQ(Out->GetNumPaths(), 2u);
    EXPECT_NEAR(Area(), 110.0 * 110 - 90.0 * 90, 1e-2);
}

TEST_F(Stroker, TurnsForEveryJoin)
{
    const float w = 4, L = 60;
    for (double deg : {90.0, 170.0}) {
        const double th = deg * kPi / 180;  // turn angle
        const StrokerPt a{0, 0}, b{L, 0};
        const StrokerPt c{float(L + L * std::cos(th)), float(L * std::sin(th))};
        // Two butt rectangles overlap in a kite on the inner side; add the
        // outer wedge per join. Inner overlap area: w^2 * tan(th/2).
        const double base = 2 * (2 * w * L) - w * w * std::tan(th / 2);
        const double wedgeBevel = 0.5 * w * w * std::sin(th);
        const double wedgeRound = 0.5 * w * w * th;
        const double wedgeMiter = w * w * std::tan(th / 2);
        const double miterLen = w / std::cos(th / 2);
        struct J {
            int join;
            double area, tol;
        };
        // A cut miter keeps the bevel plus the part of the tip triangle that
        // lies before the cut line at 4w from the vertex.
        const double tip = wedgeMiter - wedgeBevel, bevelDist = w * std::cos(th / 2);
        const double k = (miterLen - 4 * w) / (miterLen - bevelDist);
        const double cutMiter = miterLen <= 4 * w ? wedgeMiter : wedgeBevel + tip * (1 - k * k);
        std::vector<J> joins = {
            {GStrokerTypes::MiterJoin, base + cutMiter, 1e-2},
            {GStrokerTypes::BevelJoin, base + wedgeBevel, 1e-2},
            {GStrokerTypes::RoundJoin, base + wedgeRound, 0.02 * w * th},
            {GStrokerTypes::MiterRoundJoin, base + (miterLen <= 4 * w ? wedgeMiter : wedgeRound), 0.02 * w * th},
            {GStrokerTypes::MiterBevelJoin, base + (miterLen <= 4 * w ? wedgeMiter : wedgeBevel), 1e-2}};
        for (const J& j : joins) {
            Set(w, j.join, GStrokerTypes::ButtCap);
            Stroke({{a, b, c}});
            EXPECT_NEAR(Area(), j.area, j.tol + j.area * 1e-5) << deg << " join " << j.join;
        }
    }
}

TEST_F(Stroker, MiterAtLimitKeptBeyondCut)
{
    // A right angle: the miter tip lies sqrt(2) * w from the vertex, and in
    // floats sqrtf(32) is exactly 4 * sqrtf(2); with L = 64 the intersection
    // parameter 68 / 64 is exact too.
    const float w = 4, L = 64;
    const double base = 2 * (2 * w * L) - w * w;
    const float limit = std::sqrt(2.0f);
    struct Case {
        float miterLimit;
        unsigned vertices;  // two per butt cap, outer join, inner join, close
    };
    const Case cases[] = {{limit, 7}, {std::nextafter(limit, 0.0f), 8}};
    for (const Case& c : cases) {
        Set(w, GStrokerTypes::MiterJoin, GStrokerTypes::ButtCap, 0.01f, c.miterLimit);
        Stroke({{{0, 0}, {L, 0}, {L, L}}});
        ASSERT_EQ(Out->GetNumPaths(), 1u);
        EXPECT_EQ(Out->GetPath(0).VertexCount, c.vertices) << c.miterLimit;
        EXPECT_NEAR(Area(), base + w * w, 1e-2);
    }
    // Well beyond the limit the tip is cut square across the diagonal at
    // cut * w from the vertex; the tip of height (sqrt2 - cut) * w, a right
    // isosceles triangle of area h^2, is removed.
    const float cut = 1.2f;
    Set(w, GStrokerTypes::MiterJoin, GStrokerTypes::ButtCap, 0.01f, cut);
    Stroke({{{0, 0}, {L, 0}, {L, L}}});
    const double h = (std::sqrt(2.0) - cut) * w;
    EXPECT_NEAR(Area(), base + w * w - h * h, 1e-2);
}

TEST_F(Stroker, DegenerateAndEdgeCases)
{
    // One distinct point: nothing.
    Set(5, GStrokerTypes::RoundJoin, GStrokerTypes::RoundCap);
    Stroke({{{1, 1}, {1.00001f, 1}, {1, 1.00002f}}});
    EXPECT_EQ(Out->GetNumPaths(), 0u);

    // Collinear points: one point per side at the middle vertex.
    Set(5, GStrokerTypes::MiterJoin, GStrokerTypes::ButtCap);
    Stroke({{{0, 0}, {10, 0}, {20, 0}}});
    ASSERT_EQ(Out->GetNumPaths(), 1u);
    EXPECT_EQ(Out->GetPath(0).VertexCount, 2u + 1 + 2 + 1 + 1);
    EXPECT_NEAR(Area(), 200, 1e-3);

    // Reversal at B (back along the line): the outer side is a square end, a bevel or a
    // half circle.
    struct R {
        int join;
        double extra;
    };
    const float w = 2;
    const R rev[] = {{GStrokerTypes::MiterJoin, 2 * w * 4 * w},
                     {GStrokerTypes::MiterBevelJoin, 0},
                     {GStrokerTypes::MiterRoundJoin, 0.5 * kPi * w * w},
                     {GStrokerTypes::RoundJoin, 0.5 * kPi * w * w}};
    for (const R& r : rev) {
        Set(w, r.join, GStrokerTypes::ButtCap);
        Stroke({{{0, 0}, {30, 0}, {10, 0}}});
        EXPECT_NEAR(Area(), 2 * w * 30 + r.extra, 0.02 + r.extra * 0.01) << r.join;
    }

    // Offsetting a two-point contour outlines it as an open line.
    Set(3, GStrokerTypes::RoundJoin, GStrokerTypes::ButtCap);
    Stroke({{{0, 0}, {10, 0}}}, false);
    EXPECT_NEAR(Area(), 60, 1e-3);

    // Offsetting with Width 0 gives nothing for a closed contour; a positive
    // Width grows this counter-clockwise square, a negative one shrinks it.
    Set(0, GStrokerTypes::MiterJoin, GStrokerTypes::ButtCap);
    Stroke({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, false);
    EXPECT_EQ(Out->GetNumPaths(), 0u);
    const std::pair<float, double> offsets[] = {{2.0f, 196.0}, {-2.0f, 36.0}};
    for (auto [width, area] : offsets) {
        Set(2, GStrokerTypes::MiterJoin, GStrokerTypes::ButtCap);
        S->Width = width;
        Stroke({{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, false);
        EXPECT_EQ(Out->GetNumPaths(), 1u);
        EXPECT_NEAR(Area(), area, 1e-2) << width;
    }

    // Paths meeting within 0.0001 join (one contour); a larger gap gives two.
    Set(1, GStrokerTypes::RoundJoin, GStrokerTypes::ButtCap);
    Stroke({{{0, 0}, {10, 0}}, {{10.00005f, 0}, {20, 0}}});
    EXPECT_EQ(Out->GetNumPaths(), 1u);
    Set(1, GStrokerTypes::RoundJoin, GStrokerTypes::ButtCap);
    Stroke({{{0, 0}, {10, 0}}, {{10.01f, 0}, {20, 0}}});
    EXPECT_EQ(Out->GetNumPaths(), 2u);
}

TEST_F(Stroker, ArcsStayBoundedAtZeroToleranceAndWidth)
{
    for (float w : {5.0f, 0.0f}) {
        Set(w, GStrokerTypes::RoundJoin, GStrokerTypes::RoundCap, 0.0f);
        Stroke({{{0, 0}, {10, 0}, {10, 10}}});
        ASSERT_EQ(Out->GetNumPaths(), 1u);
        EXPECT_LE(Out->GetNumVertices(), 4u * (GStrokerTypes::MaxArcSteps + 2));
    }
    EXPECT_EQ(GStrokerTypes::ArcSteps(3.14f, GStrokerTypes::ArcStep(0, 0)), 314u);
    EXPECT_EQ(GStrokerTypes::ArcSteps(1e30f, 0.1f), GStrokerTypes::MaxArcSteps);
}

}  // namespace
