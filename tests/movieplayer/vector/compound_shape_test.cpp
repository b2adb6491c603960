#include "movieplayer/vector/compound_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "movieplayer/kernel/heap_fixture.h"

namespace {

class CompoundShapeTest : public GameHeapTest {
protected:
    // The shape lives on the global heap, as working sets do.
    void SetUp() override
    {
        GameHeapTest::SetUp();
        void* mem = Global->Alloc(sizeof(GCompoundShape));
        Shape = new (mem) GCompoundShape;
    }
    void TearDown() override
    {
        Shape->~GCompoundShape();
        GMemoryHeap::Free(Shape);
        GameHeapTest::TearDown();
    }
    void Square(int left, int right, float x0, float y0, float size)
    {
        Shape->BeginPath(left, right, -1, x0, y0);
        Shape->AddVertex(x0 + size, y0);
        Shape->AddVertex(x0 + size, y0 + size);
        Shape->AddVertex(x0, y0 + size);
        Shape->ClosePath();
    }
    GCompoundShape* Shape = nullptr;
};

void ExpectEmpty(const GCompoundShape& s)
{
    EXPECT_EQ(s.GetNumVertices(), 0u);
    EXPECT_EQ(s.GetNumPaths(), 0u);
    EXPECT_EQ(s.GetLowestFillStyle(), 2147483647);
    EXPECT_EQ(s.GetHighestFillStyle(), -2147483647);
    EXPECT_EQ(s.GetBoundsX1(), 1.0f);
    EXPECT_EQ(s.GetBoundsY1(), 1.0f);
    EXPECT_EQ(s.GetBoundsX2(), 0.0f);
    EXPECT_EQ(s.GetBoundsY2(), 0.0f);
}

TEST_F(CompoundShapeTest, FreshAndClearedShapesAreEmptyAndClearKeepsMemory)
{
    ExpectEmpty(*Shape);
    EXPECT_EQ(Shape->GetNumBytes(), 0u);
    float b[4];
    Shape->PerceiveBounds(&b[0], &b[1], &b[2], &b[3]);
    EXPECT_EQ(b[0], 1.0f);
    EXPECT_EQ(b[2], 0.0f);

    Shape->SetNonZeroFill(true);
    Shape->SetCurveTolerance(2.0f);
    for (int i = 0; i < 100; ++i) Square(0, -1, float(i), 0, 1);
    Shape->PerceiveBounds();
    EXPECT_EQ(Shape->GetBoundsX2(), 100.0f);
    const unsigned bytes = Shape->GetNumBytes();
    EXPECT_GT(bytes, 0u);
    Shape->Clear();
    ExpectEmpty(*Shape);
    EXPECT_EQ(Shape->GetNumBytes(), bytes);
    EXPECT_TRUE(Shape->IsNonZeroFill());
    EXPECT_EQ(Shape->GetCurveTolerance(), 2.0f);
    Shape->ClearAndRelease();
    EXPECT_EQ(Shape->GetNumBytes(), 0u);
}

TEST_F(CompoundShapeTest, StyleRangeCountsFillStylesOnly)
{
    struct Case {
        int left, right, line;
        int lowest, highest;
    } cases[] = {
        {-1, 3, 0, 3, 3},
        {-1, -1, 2, 2147483647, -2147483647},
        {5, 1, 9, 1, 5},
        {0, -1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        Shape->Clear();
        Shape->BeginPath(c.left, c.right, c.line);
        EXPECT_EQ(Shape->GetLowestFillStyle(), c.lowest) << c.left << "," << c.right;
        EXPECT_EQ(Shape->GetHighestFillStyle(), c.highest) << c.left << "," << c.right;
    }
}

TEST_F(CompoundShapeTest, ClosePathNeedsTwoVerticesAndAlwaysRepeatsTheStart)
{
    struct Case {
        unsigned points;
        bool endsAtStart;
        unsigned after;
    } cases[] = {{0, false, 0}, {1, false, 1}, {2, false, 3}, {3, true, 4}};
    for (const Case& c : cases) {
        Shape->Clear();
        Shape->BeginPath(0, -1, -1);
        for (unsigned i = 0; i < c.points; ++i) {
            const bool back = c.endsAtStart && i + 1 == c.points;
            Shape->AddVertex(back ? 0.0f : float(i), back ? 0.0f : float(i * i));
        }
        Shape->ClosePath();
        EXPECT_EQ(Shape->GetPath(0).VertexCount, c.after) << c.points;
        EXPECT_EQ(Shape->GetNumVertices(), c.after);
        if (c.after > 1) {
            EXPECT_EQ(Shape->GetVertex(c.after - 1).x, 0.0f);
            EXPECT_EQ(Shape->GetVertex(c.after - 1).y, 0.0f);
        }
    }
}

TEST_F(CompoundShapeTest, CurveFlatteningEndsInBoundedPoints)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float tolerance;
        float x0, y0, cx, cy, ax, ay;
        unsigned minPoints, maxPoints;  // points added by the curve
    } cases[] = {
        {"control on the chord", 1.0f, 0, 0, 5, 5, 10, 10, 1, 1},
        {"flat within tolerance", 100.0f, 0, 0, 50, 1, 100, 0, 1, 1},
        {"ordinary curve", 1.0f, 0, 0, 500, 1000, 1000, 0, 8, 64},
        {"tolerance 0", 0.0f, 0, 0, 50, 100, 100, 0, 2, 1u << 16},
        {"tolerance 0, huge coordinates", 0.0f, 0, 0, 3e7f, 6e7f, 6e7f, 0, 2, 1u << 16},
        {"NaN control", 1.0f, 0, 0, nan, 5, 10, 0, 1, 1u << 16},
        {"infinite anchor", 1.0f, 0, 0, 5, 5, inf, 0, 1, 1u << 16},
        {"1e30 coordinates", 1.0f, 0, 0, 1e30f, 2e30f, 2e30f, 0, 1, 1u << 16},
    };
    for (const Case& c : cases) {
        Shape->Clear();
        Shape->SetCurveTolerance(c.tolerance);
        Shape->BeginPath(0, -1, -1, c.x0, c.y0);
        Shape->AddCurve(c.cx, c.cy, c.ax, c.ay);
        const unsigned added = Shape->GetNumVertices() - 1;
        EXPECT_GE(added, c.minPoints) << c.name;
        EXPECT_LE(added, c.maxPoints) << c.name;
        EXPECT_EQ(Shape->GetPath(0).VertexCount, added + 1) << c.name;
        // The curve ends exactly at its anchor and never repeats its start.
        const GPointType last = Shape->GetVertex(added);
        if (!std::isnan(c.ax)) {
            EXPECT_EQ(last.x, c.ax) << c.name;
        }
        EXPECT_EQ(last.y, c.ay) << c.name;
    }
}

TEST_F(CompoundShapeTest, ToleranceZeroStopsAtTheAreaBound)
{
    // Every piece ends when its area measure is at most 0.0001, so the points
    // lie on the parabola and the chord deviation of each piece is tiny.
    Shape->SetCurveTolerance(0.0f);
    Shape->BeginPath(0, -1, -1, 0, 0);
    Shape->AddCurve(1, 2, 2, 0);
    const unsigned n = Shape->GetNumVertices();
    EXPECT_GT(n, 20u);
    for (unsigned i = 0; i < n; ++i) {
        const GPointType p = Shape->GetVertex(i);
        // On the curve x = 2t, y = 4t(1 - t).
        const double t = p.x / 2.0;
        EXPECT_NEAR(p.y, 4 * t * (1 - t), 1e-4) << i;
    }
}

TEST_F(CompoundShapeTest, PointInShapeHalfOpenAndFillRules)
{
    Square(0, -1, 0, 0, 10);   // style 0 on the left
    Square(1, -1, 5, 5, 10);   // overlapping, style 1
    Shape->BeginPath(2, 2, -1, 20, 20);  // equal styles: ignored
    Shape->AddVertex(40, 40);
    Shape->AddVertex(20, 40);
    Shape->BeginPath(3, -1, -1, 30, 30);  // one point: ignored
    struct Case {
        float x, y;
        bool evenOdd, nonZero;
    } cases[] = {
        {2, 2, true, true},        // first square only
        {7, 7, false, true},       // both squares: two toggles
        {12, 12, true, true},      // second only
        {-1, 5, false, false},     // left of everything
        {2, 0, true, true},        // on the lower edge's y: counted
        {2, 10, false, false},     // on the first square's upper y: not counted
        {30, 35, false, false},    // inside the equal-style triangle
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Shape->PointInShape(c.x, c.y, false), c.evenOdd) << c.x << "," << c.y;
        EXPECT_EQ(Shape->PointInShape(c.x, c.y, true), c.nonZero) << c.x << "," << c.y;
    }
}

TEST_F(CompoundShapeTest, PointInShapeFillOnBothSidesCancelsInEvenOdd)
{
    // A segment with fills on both sides changes nothing in even-odd mode.
    Shape->BeginPath(0, 1, -1, 0, 0);
    Shape->AddVertex(0, 10);
    EXPECT_FALSE(Shape->PointInShape(5, 5, false));
    // Non-zero: (left + 1) * dir - (right + 1) * dir = 1 - 2 = -1.
    EXPECT_TRUE(Shape->PointInShape(5, 5, true));
}

TEST_F(CompoundShapeTest, RemoveShortSegmentsKeepsCountsAndEnds)
{
    Shape->BeginPath(0, -1, -1, 0, 0);
    Shape->AddVertex(10, 0);  // 2 points: untouched
    Shape->BeginPath(0, -1, -1, 0, 0);
    Shape->AddVertex(0.2f, 0.2f);  // near the first: snapped onto it
    Shape->AddVertex(5, 0);
    Shape->AddVertex(9.9f, 0);     // second to last, near the last: moves onto it
    Shape->AddVertex(10, 0);
    Shape->BeginPath(0, -1, -1, 7, 7);
    const unsigned before = Shape->GetNumVertices();
    Shape->RemoveShortSegments(0.5f);
    EXPECT_EQ(Shape->GetNumVertices(), before);
    EXPECT_EQ(Shape->GetNumPaths(), 3u);
    EXPECT_EQ(Shape->GetPath(1).VertexCount, 5u);
    const GCompoundShape::SPath& p = Shape->GetPath(1);
    EXPECT_EQ(p.GetVertex(1).x, 0.0f);
    EXPECT_EQ(p.GetVertex(1).y, 0.0f);
    EXPECT_EQ(p.GetVertex(2).x, 5.0f);
    EXPECT_EQ(p.GetVertex(3).x, 10.0f);
    EXPECT_EQ(p.GetVertex(4).x, 10.0f);
    EXPECT_EQ(p.GetVertex(0).x, 0.0f);
}

TEST_F(CompoundShapeTest, BoundsScaleAndPathEquality)
{
    Square(0, -1, -2, 3, 4);
    Square(1, -1, -2, 3, 4);
    Shape->BeginPath(0, -1, -1, -2, 3);
    Shape->AddVertex(2, 3);
    float x1 = 1e30f, y1 = 1e30f, x2 = -1e30f, y2 = -1e30f;
    GCompoundShape::ExpandPathBounds(Shape->GetPath(0), &x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, -2.0f);
    EXPECT_EQ(y1, 3.0f);
    EXPECT_EQ(x2, 2.0f);
    EXPECT_EQ(y2, 7.0f);
    EXPECT_TRUE(GCompoundShape::PathsEqual(Shape->GetPath(0), Shape->GetPath(1)));
    EXPECT_FALSE(GCompoundShape::PathsEqual(Shape->GetPath(0), Shape->GetPath(2)));
    Shape->ScaleAndTranslate(2, -1, 1, 0);
    Shape->PerceiveBounds();
    EXPECT_EQ(Shape->GetBoundsX1(), -3.0f);
    EXPECT_EQ(Shape->GetBoundsX2(), 5.0f);
    EXPECT_EQ(Shape->GetBoundsY1(), -7.0f);
    EXPECT_EQ(Shape->GetBoundsY2(), -3.0f);
}

TEST_F(CompoundShapeTest, PointsWithoutAPathAreDropped)
{
    Shape->AddVertex(1, 1);
    Shape->AddCurve(1, 2, 3, 4);
    Shape->ClosePath();
    EXPECT_EQ(Shape->GetNumVertices(), 0u);
}

}  // namespace
