#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <optional>

#include "foundation/geometry/collision_tests.h"
#include "tests/foundation/geometry/brute_force.h"

using namespace CollisionTests;

namespace {

void ExpectNear(Vect2 got, Vect2 expected, float tol, char const* what)
{
    EXPECT_NEAR(got.x, expected.x, tol) << what;
    EXPECT_NEAR(got.y, expected.y, tol) << what;
}

const CollisionPoint kUntouched(Vect2(-99, -99), Vect2(-99, -99), -99);

void ExpectUntouched(CollisionPoint const& cp)
{
    EXPECT_EQ(cp.mPoint, kUntouched.mPoint);
    EXPECT_EQ(cp.mNormal, kUntouched.mNormal);
    EXPECT_EQ(cp.mTime, kUntouched.mTime);
}

}  // namespace

// ---- Tables ----

TEST(CollisionTests, MoveAgainstWall)
{
    Segment2d wall(Vect2(0, 0), Vect2(10, 0));
    struct Case {
        char const* name;
        Vect2 from, to;
        bool hit;
        Vect2 point;
        float time;
    } cases[] = {
        {"through from the front", {5, 2}, {5, -2}, true, {5, 0}, 0.5f},
        {"through from the back", {5, -2}, {5, 2}, false, {}, 0},
        {"starting on the line, moving in", {5, 0}, {5, -1}, true, {5, 0}, 0},
        {"ending on the line", {5, 2}, {5, 0}, true, {5, 0}, 1},
        {"beside the wall", {12, 2}, {12, -2}, false, {}, 0},
        {"along the line", {1, 0}, {4, 0}, false, {}, 0},
        {"stopping short", {5, 2}, {5, 1}, false, {}, 0},
        {"onto the end point", {10, 1}, {10, -1}, true, {10, 0}, 0.5f},
        {"slanted", {0, 3}, {6, -3}, true, {3, 0}, 0.5f},
    };
    for (Case const& c : cases) {
        CollisionPoint cp = kUntouched;
        EXPECT_EQ(TestSegmentAgainstWallSegment(Segment2d(c.from, c.to), wall, cp), c.hit) << c.name;
        if (c.hit) {
            ExpectNear(cp.mPoint, c.point, 1e-6f, c.name);
            EXPECT_EQ(cp.mNormal, Vect2(0, 1)) << c.name;
            EXPECT_FLOAT_EQ(cp.mTime, c.time) << c.name;
        } else {
            ExpectUntouched(cp);
        }
    }
}

TEST(CollisionTests, SegmentEnteringCircle)
{
    CollisionPoint cp = kUntouched;
    ASSERT_TRUE(TestLineSegmentAgainstCircle(Segment2d(Vect2(-5, 0), Vect2(5, 0)), Vect2(0, 0), 1, cp));
    ExpectNear(cp.mPoint, Vect2(-1, 0), 1e-6f, "entry");
    ExpectNear(cp.mNormal, Vect2(1, 0), 1e-6f, "normal");
    EXPECT_FLOAT_EQ(cp.mTime, 0.4f);

    cp = kUntouched;
    EXPECT_FALSE(TestLineSegmentAgainstCircle(Segment2d(Vect2(0, 0), Vect2(5, 0)), Vect2(0, 0), 1, cp));    // inside
    EXPECT_FALSE(TestLineSegmentAgainstCircle(Segment2d(Vect2(-5, 0), Vect2(-2, 0)), Vect2(0, 0), 1, cp));  // short
    EXPECT_FALSE(TestLineSegmentAgainstCircle(Segment2d(Vect2(2, 0), Vect2(5, 0)), Vect2(0, 0), 1, cp));    // behind
    EXPECT_FALSE(TestLineSegmentAgainstCircle(Segment2d(Vect2(-5, 2), Vect2(5, 2)), Vect2(0, 0), 1, cp));   // past
    EXPECT_FALSE(TestLineSegmentAgainstCircle(Segment2d(Vect2(3, 3), Vect2(3, 3)), Vect2(0, 0), 1, cp));    // a point
    ExpectUntouched(cp);
    // Starting on the circle and moving in enters at time 0.
    ASSERT_TRUE(TestLineSegmentAgainstCircle(Segment2d(Vect2(-1, 0), Vect2(1, 0)), Vect2(0, 0), 1, cp));
    EXPECT_EQ(cp.mTime, 0.0f);
}

TEST(CollisionTests, SweptCircleAgainstSegment)
{
    Segment2d floor(Vect2(0, 0), Vect2(10, 0));
    CollisionPoint cp = kUntouched;
    ASSERT_TRUE(TestSweptCircleAgainstLineSegment(Segment2d(Vect2(5, 3), Vect2(5, -3)), 1, floor, cp));
    ExpectNear(cp.mPoint, Vect2(5, 1), 1e-6f, "face contact");
    EXPECT_EQ(cp.mNormal, Vect2(0, 1));
    EXPECT_FLOAT_EQ(cp.mTime, 1.0f / 3.0f);

    cp = kUntouched;
    EXPECT_FALSE(TestSweptCircleAgainstLineSegment(Segment2d(Vect2(5, -3), Vect2(5, 3)), 1, floor, cp));
    ExpectUntouched(cp);

    // Already overlapping, an end point in reach but not hit: time 0 at the start.
    ASSERT_TRUE(TestSweptCircleAgainstLineSegment(Segment2d(Vect2(2, 0.5f), Vect2(1.5f, 0.5f)), 1,
                                                  Segment2d(Vect2(0, 0), Vect2(2.5f, 0)), cp));
    EXPECT_EQ(cp.mTime, 0.0f);
    EXPECT_EQ(cp.mPoint, Vect2(2, 0.5f));
    EXPECT_EQ(cp.mNormal, Vect2(0, 1));
    cp = kUntouched;
    // The same over a long floor whose ends are out of reach.
    EXPECT_FALSE(TestSweptCircleAgainstLineSegment(Segment2d(Vect2(2, 0.5f), Vect2(1.5f, 0.5f)), 1,
                                                   Segment2d(Vect2(-100, 0), Vect2(100, 0)), cp));
    ExpectUntouched(cp);

    // Past the end of the floor the circle meets the end point: the time is the
    // fraction of the move at which it first touches, the point the centre then.
    ASSERT_TRUE(TestSweptCircleAgainstLineSegment(Segment2d(Vect2(10.6f, 3), Vect2(10.6f, -3)), 1, floor, cp));
    float h = (3 - 0.8f) / 6;  // centre at (10.6, 0.8) is 1 from (10, 0)
    EXPECT_NEAR(cp.mTime, h, 1e-5f);
    ExpectNear(cp.mPoint, Vect2(10.6f, 0.8f), 1e-5f, "end point contact");
    EXPECT_EQ(cp.mNormal, Vect2(0, 1));

    // Sliding along towards both end points: the earlier contact wins.
    Segment2d shortFloor(Vect2(0, 0), Vect2(1, 0));
    ASSERT_TRUE(TestSweptCircleAgainstLineSegment(Segment2d(Vect2(-3, -0.6f), Vect2(3, -0.6f)), 1, shortFloor, cp));
    EXPECT_NEAR(cp.mTime, (3 - 0.8f) / 6, 1e-5f);  // touches (0, 0) when x = -0.8
}

TEST(CollisionTests, MovingCircleAgainstMovingSegment)
{
    Segment2d floor(Vect2(0, 0), Vect2(10, 0));
    CollisionPoint cp = kUntouched;
    // A falling circle that only meets the floor's later, raised position.
    ASSERT_TRUE(
        TestMovingCircleAgainstMovingSegment(Segment2d(Vect2(5, 3.5f), Vect2(5, 2.5f)), 1, floor, Vect2(0, 2), cp));
    EXPECT_NEAR(cp.mTime, 0.5f, 1e-6f);  // meets the face at y = 3
    ExpectNear(cp.mPoint, Vect2(5, 3), 1e-6f, "moved face");

    // The start position is tried first.
    ASSERT_TRUE(TestMovingCircleAgainstMovingSegment(Segment2d(Vect2(5, 3), Vect2(5, -3)), 1, floor, Vect2(0, 2), cp));
    EXPECT_FLOAT_EQ(cp.mTime, 1.0f / 3.0f);

    // Leaving the face while touching it: placed on the face at time 0.
    ASSERT_TRUE(
        TestMovingCircleAgainstMovingSegment(Segment2d(Vect2(4, 0.5f), Vect2(4, 2)), 1, floor, Vect2(0, 1), cp));
    EXPECT_EQ(cp.mTime, 0.0f);
    ExpectNear(cp.mPoint, Vect2(4, 1), 1e-6f, "placed on the face");
    EXPECT_EQ(cp.mNormal, Vect2(0, 1));

    cp = kUntouched;
    EXPECT_FALSE(
        TestMovingCircleAgainstMovingSegment(Segment2d(Vect2(4, 1.5f), Vect2(4, 3)), 1, floor, Vect2(0, 0.2f), cp));
    EXPECT_FALSE(
        TestMovingCircleAgainstMovingSegment(Segment2d(Vect2(20, 3), Vect2(20, -3)), 1, floor, Vect2(0, 2), cp));
    ExpectUntouched(cp);
}

TEST(CollisionTests, PenetrationDepth)
{
    Segment2d floor(Vect2(0, 0), Vect2(10, 0));
    struct Case {
        char const* name;
        Vect2 centre, velocity;
        bool hit;
        float depth;
        Vect2 direction;
    } cases[] = {
        {"above the floor", {5, 0.25f}, {0, 0}, true, 0.75f, {0, 1}},
        {"past the end", {10.5f, 0.25f}, {0, 0}, true, 1 - std::sqrt(0.3125f), Vect2(0.5f, 0.25f) / std::sqrt(0.3125f)},
        {"behind", {5, -0.25f}, {0, 0}, false, 0, {}},
        {"out of reach", {5, 1.25f}, {0, 0}, false, 0, {}},
        {"beyond the end", {11.5f, 0.25f}, {0, 0}, false, 0, {}},
        {"moving away from the face", {5, 0.25f}, {1, 1}, false, 0, {}},
        {"moving in", {5, 0.25f}, {1, -1}, true, 0.75f, {0, 1}},
        {"one small component ignores the velocity", {5, 0.25f}, {0.005f, 3}, true, 0.75f, {0, 1}},
        {"sliding past an end away from it", {10.5f, 0.25f}, {1, -0.5f}, false, 0, {}},
        // The centre on the segment has no direction of its own: the normal.
        {"centre on the segment", {5, 0}, {0, 0}, true, 1, {0, 1}},
        {"centre on an end point", {10, 0}, {0, 0}, true, 1, {0, 1}},
    };
    for (Case const& c : cases) {
        PenetrationDepth pd(Vect2(-9, -9), Vect2(-9, -9), -9);
        EXPECT_EQ(GetPenetrationDepth(c.centre, 1, c.velocity, floor, pd), c.hit) << c.name;
        if (c.hit) {
            EXPECT_NEAR(pd.mDepth, c.depth, 1e-6f) << c.name;
            ExpectNear(pd.mDirection, c.direction, 1e-6f, c.name);
            EXPECT_EQ(pd.mNormal, Vect2(0, 1)) << c.name;
        } else {
            EXPECT_EQ(pd.mDepth, -9.0f) << c.name;
        }
    }
}

TEST(CollisionTests, ArcAgainstCircle)
{
    Segment2d arm(Vect2(0, 0), Vect2(2, 0));  // sweeps from +x towards +y
    const float quarter = 1.5707964f;
    struct Case {
        char const* name;
        float angle;
        Vect2 centre;
        float radius;
        bool touches;
    } cases[] = {
        {"inside the sector", quarter, {1, 1}, 0.1f, true},
        {"beyond the arc", quarter, {2, 2}, 0.5f, false},
        {"touching the arc", quarter, {2, 2}, 0.9f, true},
        {"on the other side", quarter, {-1, -1}, 0.5f, false},
        {"near the start edge, outside", quarter, {1, -0.3f}, 0.5f, true},
        {"near the final edge, outside", quarter, {-0.3f, 1}, 0.5f, true},
        {"covering the pivot", quarter, {-0.3f, -0.3f}, 0.5f, true},
        {"a narrow sector misses", 0.1f, {0, 1.5f}, 0.5f, false},
        {"most of a turn", 5.0f, {0, -1}, 0.1f, true},
        {"most of a turn, the gap", 5.0f, {1.5f, -0.5f}, 0.1f, false},
    };
    for (Case const& c : cases) EXPECT_EQ(TestArcAgainstCircle(arm, c.angle, c.centre, c.radius), c.touches) << c.name;
}

TEST(CollisionTests, PointAndCircleInTriangle)
{
    Vect2 a(0, 0), b(4, 0), c(0, 4);
    EXPECT_FALSE(TestPointInTriangle(a, b, c, a));                         // a vertex
    EXPECT_FALSE(TestPointInTriangle(a, b, c, Vect2(2, 0)));               // on an edge
    EXPECT_FALSE(TestPointInTriangle(a, b, c, Vect2(2, 2)));               // on the hypotenuse
    EXPECT_TRUE(TestPointInTriangle(a, b, c, Vect2(4.0f / 3, 4.0f / 3)));  // centroid
    EXPECT_TRUE(TestPointInTriangle(a, c, b, Vect2(1, 1)));                // either winding
    EXPECT_FALSE(TestPointInTriangle(a, b, c, Vect2(3, 3)));
    EXPECT_FALSE(TestPointInTriangle(a, b, Vect2(8, 0), Vect2(2, 0)));  // degenerate
    EXPECT_FALSE(TestPointInTriangle(a, a, a, a));

    EXPECT_TRUE(TestTriangleAgainstCircle(Vect2(1, 1), 0.01f, a, b, c));
    EXPECT_TRUE(TestTriangleAgainstCircle(Vect2(2, -1), 1, a, b, c));  // touching counts
    EXPECT_FALSE(TestTriangleAgainstCircle(Vect2(2, -1.01f), 1, a, b, c));
    EXPECT_TRUE(TestTriangleAgainstCircle(Vect2(3, 3), 1.5f, a, b, c));
}

TEST(CollisionTests, LinesAndSegments)
{
    Segment2d a(Vect2(0, 0), Vect2(10, 0));
    float t = -1, tb = -1;
    EXPECT_TRUE(TestLineAgainstLine(a, Segment2d(Vect2(15, -1), Vect2(15, 1)), t));
    EXPECT_FLOAT_EQ(t, 1.5f);
    t = -1;
    EXPECT_FALSE(TestLineAgainstLine(a, Segment2d(Vect2(0, 1), Vect2(5, 1)), t));
    EXPECT_EQ(t, -1.0f);

    struct Case {
        Vect2 a1, a2, b1, b2;
        bool cross;
        float ta, tb;
    } cases[] = {
        {{0, 0}, {10, 0}, {5, -1}, {5, 1}, true, 0.5f, 0.5f},
        {{0, 0}, {10, 0}, {10, -1}, {10, 1}, true, 1, 0.5f},  // touching end points count
        {{0, 0}, {10, 0}, {2, 1}, {2, 3}, false, 0, 0},
        {{0, 0}, {10, 0}, {15, -1}, {15, 1}, false, 0, 0},
        {{0, 0}, {4, 4}, {0, 4}, {4, 0}, true, 0.5f, 0.5f},
        // Collinear overlapping segments have no single crossing: refused, not 0/0.
        {{0, 0}, {10, 0}, {5, 0}, {15, 0}, false, 0, 0},
        {{0, 0}, {10, 0}, {0, 0}, {10, 0}, false, 0, 0},
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, false, 0, 0},
    };
    for (Case const& c : cases) {
        float ta = -7, tb2 = -7;
        EXPECT_EQ(TestSegmentAgainstSegment(Segment2d(c.a1, c.a2), Segment2d(c.b1, c.b2), ta, tb2), c.cross)
            << c.a1 << c.a2 << c.b1 << c.b2;
        EXPECT_FLOAT_EQ(ta, c.cross ? c.ta : -7);
        EXPECT_FLOAT_EQ(tb2, c.cross ? c.tb : -7);
        ta = tb2 = -7;
        EXPECT_EQ(TestSegmentAgainstSegment(c.a1, c.a2, c.b1, c.b2, ta, tb2), c.cross) << c.a1 << c.a2 << c.b1 << c.b2;
        EXPECT_FLOAT_EQ(ta, c.cross ? c.ta : -7);
        EXPECT_FLOAT_EQ(tb2, c.cross ? c.tb : -7);
        EXPECT_TRUE(std::isfinite(ta) && std::isfinite(tb2));
    }
    (void)tb;
}

TEST(CollisionTests, Quadratic)
{
    struct Case {
        float a, b, c;
        bool real;
        float x1, x2;
    } cases[] = {
        {1, -3, 2, true, 1, 2},
        {1, 0, 1, false, 0, 0},
        {-1, 3, -2, true, 1, 2},
        {2, 4, 2, true, -1, -1},
        {1, 0, -4, true, -2, 2},
        {1, 0, 0, true, 0, 0},  // a double root at 0: not 0/0
        // Not a quadratic: the linear root, twice; none without b.
        {0, 2, -4, true, 2, 2},
        {0, -2, -4, true, -2, -2},
        {0, 0, 1, false, 0, 0},
        {0, 0, 0, false, 0, 0},
    };
    for (Case const& c : cases) {
        float x1 = -99, x2 = -99;
        EXPECT_EQ(Quadratic(c.a, c.b, c.c, x1, x2), c.real) << c.a << " " << c.b << " " << c.c;
        EXPECT_FLOAT_EQ(x1, c.real ? c.x1 : -99) << c.a << " " << c.b << " " << c.c;
        EXPECT_FLOAT_EQ(x2, c.real ? c.x2 : -99) << c.a << " " << c.b << " " << c.c;
    }
}

TEST(CollisionTests, RayAgainstBox)
{
    Vect2 entry(-9, -9), exit(-9, -9);
    Vect2 lo(0, 0), hi(1, 1);
    ASSERT_TRUE(RayAABIntersect2D(Vect2(-1, 0.5f), Vect2(1, 0), 10, lo, hi, entry, exit));
    EXPECT_EQ(entry, Vect2(0, 0.5f));
    EXPECT_EQ(exit, Vect2(1, 0.5f));

    entry = exit = Vect2(-9, -9);
    EXPECT_FALSE(RayAABIntersect2D(Vect2(-1, 0.5f), Vect2(1, 0), 0.5f, lo, hi, entry, exit));
    EXPECT_FALSE(RayAABIntersect2D(Vect2(-1, 0.5f), Vect2(0, 1), 10, lo, hi, entry, exit));
    EXPECT_FALSE(RayAABIntersect2D(Vect2(2, 0.5f), Vect2(1, 0), 10, lo, hi, entry, exit));  // box behind
    EXPECT_EQ(entry, Vect2(-9, -9));

    // Starting inside: the entry lies behind the origin.
    ASSERT_TRUE(RayAABIntersect2D(Vect2(0.5f, 0.5f), Vect2(0, -2), 10, lo, hi, entry, exit));
    EXPECT_EQ(entry, Vect2(0.5f, 1));
    EXPECT_EQ(exit, Vect2(0.5f, 0));

    // A direction below 1e-6 on one axis only asks for the origin in that range.
    ASSERT_TRUE(RayAABIntersect2D(Vect2(1, -3), Vect2(5e-7f, 1), 10, lo, hi, entry, exit));
    EXPECT_NEAR(entry.y, 0, 1e-6f);
    EXPECT_FALSE(RayAABIntersect2D(Vect2(1.01f, -3), Vect2(5e-7f, 1), 10, lo, hi, entry, exit));

    // The slab narrows its bounds in and out.
    float enter = -FLT_MAX, leave = FLT_MAX;
    EXPECT_TRUE(rayAABBIntersect1D(-1, 2, 10, 0, 1, enter, leave));
    EXPECT_FLOAT_EQ(enter, 0.5f);
    EXPECT_FLOAT_EQ(leave, 1.0f);
    EXPECT_TRUE(rayAABBIntersect1D(0.5f, 0, 10, 0, 1, enter, leave));
    EXPECT_FLOAT_EQ(enter, 0.5f);  // unchanged
    EXPECT_FALSE(rayAABBIntersect1D(1.5f, 0, 10, 0, 1, enter, leave));
}
