#include <gtest/gtest.h>

#include "foundation/geometry/collision_tests.h"
#include "foundation/geometry/intersection_tests.h"
#include "tests/foundation/geometry/brute_force.h"

using namespace IntersectionTests;

TEST(IntersectionTests, Tables)
{
    AxisAlignedBox2d unit(Vect2(0, 0), Vect2(1, 1));
    EXPECT_TRUE(IsIntersecting(unit, AxisAlignedBox2d(Vect2(1, 0), Vect2(2, 1))));  // shared edge
    EXPECT_TRUE(IsIntersecting(unit, AxisAlignedBox2d(Vect2(1, 1), Vect2(2, 2))));  // shared corner
    EXPECT_FALSE(IsIntersecting(unit, AxisAlignedBox2d(Vect2(1.01f, 0), Vect2(2, 1))));
    EXPECT_TRUE(IsIntersecting(unit, Vect2(1, 0.5f)));
    EXPECT_FALSE(IsIntersecting(unit, Vect2(1.01f, 0.5f)));

    Circle2d c(Vect2(0, 0), 1);
    EXPECT_FALSE(IsIntersecting(c, Vect2(1, 0)));  // exactly at the radius
    EXPECT_TRUE(IsIntersecting(c, Vect2(0.99f, 0)));
    EXPECT_FALSE(IsIntersecting(c, Circle2d(Vect2(3, 0), 2)));  // touching at one point
    EXPECT_TRUE(IsIntersecting(c, Circle2d(Vect2(2.9f, 0), 2)));

    // Zero-length segments count only strictly inside.
    EXPECT_TRUE(IsIntersecting(c, Segment2d(Vect2(0.5f, 0), Vect2(0.5f, 0))));
    EXPECT_FALSE(IsIntersecting(c, Segment2d(Vect2(1, 0), Vect2(1, 0))));
    EXPECT_FALSE(IsIntersecting(c, Segment2d(Vect2(2, 0), Vect2(2, 0))));
    EXPECT_TRUE(IsIntersecting(c, Segment2d(Vect2(-5, 0.5f), Vect2(5, 0.5f))));
    EXPECT_FALSE(IsIntersecting(c, Segment2d(Vect2(-5, 1), Vect2(5, 1))));  // tangent

    // Box and circle: strictly overlapping.
    EXPECT_FALSE(IsIntersecting(unit, Circle2d(Vect2(2, 0.5f), 1)));
    EXPECT_TRUE(IsIntersecting(unit, Circle2d(Vect2(1.9f, 0.5f), 1)));
    EXPECT_FALSE(IsIntersecting(unit, Circle2d(Vect2(2, 2), 1.414f)));
    EXPECT_TRUE(IsIntersecting(unit, Circle2d(Vect2(0.5f, 0.5f), 0.1f)));

    struct BoxSeg {
        Vect2 a, b;
        bool meets, inside;
    } boxSegs[] = {
        {{-1, 0.5f}, {2, 0.5f}, true, false},  // both ends outside, crosses
        {{-1, 2}, {2, 2}, false, false},        {{0.2f, 0.2f}, {0.8f, 0.9f}, true, true},
        {{0, 0}, {1, 1}, true, true},                                                   // on the border counts
        {{0.5f, 0.5f}, {5, 5}, true, false},    {{-1, 1.5f}, {1.5f, -1}, true, false},  // cuts a corner
        {{-1, 3.1f}, {3.1f, -1}, false, false},                                         // passes the corner by
        {{0.5f, -1}, {0.5f, 3}, true, false},                                           // vertical
        {{2, -1}, {2, 3}, false, false},
    };
    for (BoxSeg const& s : boxSegs) {
        Segment2d seg(s.a, s.b);
        EXPECT_EQ(IsIntersecting(unit, seg), s.meets) << s.a << s.b;
        EXPECT_EQ(IsInside(unit, seg), s.inside) << s.a << s.b;
    }

    Segment2d a(Vect2(0, 0), Vect2(10, 0));
    EXPECT_TRUE(IsIntersectingSegmentAWithBInternal(a, Segment2d(Vect2(5, 0), Vect2(5, -1))));
    EXPECT_FALSE(IsIntersectingSegmentAWithBInternal(a, Segment2d(Vect2(5, 0), Vect2(5, 1))));
    EXPECT_TRUE(IsIntersectingSegmentAWithBInternal(a, Segment2d(Vect2(5, -1), Vect2(5, 0))));
    EXPECT_TRUE(IsIntersectingSegmentAWithBInternal(a, Segment2d(Vect2(50, -1), Vect2(50, 1))));  // line, not segment
    EXPECT_TRUE(IsIntersecting(a, Segment2d(Vect2(5, 1), Vect2(5, -1))));
    EXPECT_FALSE(IsIntersecting(a, Segment2d(Vect2(50, 1), Vect2(50, -1))));
}

TEST(IntersectionTests, AgreeWithBruteForce)
{
    brute::Rng rng(1);
    int skipped = 0, hits = 0;
    const int cases = 3000;
    for (int i = 0; i < cases; ++i) {
        Vect2 a = rng.Point(-3, 3), b = rng.Point(-3, 3), c = rng.Point(-2, 2);
        float r = rng.Uniform(0.1f, 2);
        Segment2d seg(a, b);
        AxisAlignedBox2d box(rng.Point(-2, 2), rng.Point(-2, 2));

        // Circle and segment: distance below the radius.
        double d = brute::DistToSegment(brute::ToP(c), brute::ToP(a), brute::ToP(b));
        if (std::fabs(d - r) < 1e-3) {
            ++skipped;
        } else {
            EXPECT_EQ(IsIntersecting(Circle2d(c, r), seg), d < r) << i;
            hits += d < r;
        }

        // Box and segment: some sample of the segment in the closed box.
        // minOut: how far the nearest sample is outside (negative: inside).
        double minOut = 1e300;
        for (int k = 0; k <= 4000; ++k) {
            brute::P p = brute::Lerp(brute::ToP(a), brute::ToP(b), k / 4000.0);
            minOut =
                std::min(minOut, std::max({box.mMin.x - p.x, p.x - box.mMax.x, box.mMin.y - p.y, p.y - box.mMax.y}));
        }
        if (std::fabs(minOut) < 3e-3)
            ++skipped;
        else
            EXPECT_EQ(IsIntersecting(box, seg), minOut <= 0) << i;

        // Segment crossing against orientation signs in double.
        Vect2 e = rng.Point(-3, 3), f = rng.Point(-3, 3);
        double o1 = brute::Orient(brute::ToP(a), brute::ToP(b), brute::ToP(e));
        double o2 = brute::Orient(brute::ToP(a), brute::ToP(b), brute::ToP(f));
        double o3 = brute::Orient(brute::ToP(e), brute::ToP(f), brute::ToP(a));
        double o4 = brute::Orient(brute::ToP(e), brute::ToP(f), brute::ToP(b));
        if (std::min({std::fabs(o1), std::fabs(o2), std::fabs(o3), std::fabs(o4)}) < 1e-3)
            ++skipped;
        else
            EXPECT_EQ(IsIntersecting(seg, Segment2d(e, f)), (o1 > 0) != (o2 > 0) && (o3 > 0) != (o4 > 0)) << i;
    }
    EXPECT_LT(skipped, cases / 20);
    EXPECT_GT(hits, cases / 10);
}

namespace {

// Separating-axis test of two closed triangles in double; margin is how clearly
// the answer holds.
bool SatOverlap(brute::P const (&t1)[3], brute::P const (&t2)[3], double& margin)
{
    bool overlap = true;
    margin = 1e300;
    for (auto const* tri : {&t1, &t2}) {
        for (int i = 0; i < 3; ++i) {
            brute::P e = brute::Sub((*tri)[(i + 1) % 3], (*tri)[i]);
            brute::P axis{-e.y, e.x};
            double l = brute::Len(axis);
            if (l == 0) continue;
            axis = brute::Scale(axis, 1 / l);
            double min1 = 1e300, max1 = -1e300, min2 = 1e300, max2 = -1e300;
            for (int k = 0; k < 3; ++k) {
                double p1 = brute::Dot(axis, t1[k]), p2 = brute::Dot(axis, t2[k]);
                min1 = std::min(min1, p1), max1 = std::max(max1, p1);
                min2 = std::min(min2, p2), max2 = std::max(max2, p2);
            }
            double gap = std::max(min2 - max1, min1 - max2);
            if (gap > 0) overlap = false;
            margin = std::min(margin, std::fabs(gap));
        }
    }
    return overlap;
}

}  // namespace

TEST(TriangleOverlap, AgreesWithSeparatingAxes)
{
    brute::Rng rng(2);
    int skipped = 0, overlaps = 0;
    const int cases = 20000;
    for (int i = 0; i < cases; ++i) {
        float t[6][2];
        brute::P a[3], b[3];
        for (int k = 0; k < 6; ++k) {
            Vect2 p = k < 3 ? rng.Point(-2, 2) : rng.Point(-1, 3);
            t[k][0] = p.x, t[k][1] = p.y;
            (k < 3 ? a[k] : b[k - 3]) = brute::ToP(p);
        }
        double margin;
        bool expected = SatOverlap(a, b, margin);
        if (margin < 1e-4) {
            ++skipped;
            continue;
        }
        overlaps += expected;
        // Every winding of either triangle gives the same answer.
        EXPECT_EQ(tri_tri_overlap_test_2d(t[0], t[1], t[2], t[3], t[4], t[5]), expected) << i;
        EXPECT_EQ(tri_tri_overlap_test_2d(t[0], t[2], t[1], t[3], t[4], t[5]), expected) << i;
        EXPECT_EQ(tri_tri_overlap_test_2d(t[1], t[2], t[0], t[5], t[4], t[3]), expected) << i;
        EXPECT_EQ(TriangleOverlapTests::tri_tri_overlap_test_2d(t[3], t[4], t[5], t[2], t[1], t[0]), expected) << i;
        EXPECT_EQ(
            CollisionTests::TestTriangles(Vect2(t[0][0], t[0][1]), Vect2(t[1][0], t[1][1]), Vect2(t[2][0], t[2][1]),
                                          Vect2(t[3][0], t[3][1]), Vect2(t[4][0], t[4][1]), Vect2(t[5][0], t[5][1])),
            expected)
            << i;
    }
    EXPECT_LT(skipped, cases / 50);
    EXPECT_GT(overlaps, cases / 5);
    EXPECT_LT(overlaps, cases - cases / 5);
}

TEST(TriangleOverlap, TouchingTriangles)
{
    struct Case {
        char const* name;
        float t[6][2];
        bool overlap;
    } cases[] = {
        {"shared vertex", {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}}, true},
        {"shared edge", {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {0, 1}, {1, 1}}, true},
        {"vertex on an edge", {{0, 0}, {2, 0}, {0, 2}, {1, 1}, {2, 2}, {3, 1}}, true},
        {"one inside the other", {{0, 0}, {4, 0}, {0, 4}, {1, 1}, {1.5f, 1}, {1, 1.5f}}, true},
        {"crossing edges, no vertex inside", {{0, 0}, {4, 0}, {2, 3}, {0, 2}, {4, 2}, {2, -1}}, true},
        {"apart", {{0, 0}, {1, 0}, {0, 1}, {1.01f, 0}, {2, 0}, {2, 1}}, false},
        {"apart across the hypotenuse", {{0, 0}, {1, 0}, {0, 1}, {0.6f, 0.6f}, {2, 0.6f}, {0.6f, 2}}, false},
        {"degenerate through the other", {{0, 0}, {1, 0}, {0, 1}, {-1, 0.2f}, {0, 0.2f}, {2, 0.2f}}, true},
        {"degenerate beside", {{0, 0}, {1, 0}, {0, 1}, {-1, 2}, {0, 2}, {2, 2}}, false},
    };
    for (Case const& c : cases) {
        auto const& t = c.t;
        for (int flip1 = 0; flip1 < 2; ++flip1) {
            for (int flip2 = 0; flip2 < 2; ++flip2) {
                float const* q1 = flip1 ? t[2] : t[1];
                float const* r1 = flip1 ? t[1] : t[2];
                float const* q2 = flip2 ? t[5] : t[4];
                float const* r2 = flip2 ? t[4] : t[5];
                EXPECT_EQ(tri_tri_overlap_test_2d(t[0], q1, r1, t[3], q2, r2), c.overlap) << c.name << flip1 << flip2;
                EXPECT_EQ(tri_tri_overlap_test_2d(t[3], q2, r2, t[0], q1, r1), c.overlap) << c.name << flip1 << flip2;
            }
        }
    }
    // Already counter-clockwise: the direct form agrees.
    float a[3][2] = {{0, 0}, {1, 0}, {0, 1}}, b[3][2] = {{0.5f, 0.5f}, {2, 0.5f}, {0.5f, 2}};
    EXPECT_TRUE(ccw_tri_tri_intersection_2d(a[0], a[1], a[2], b[0], b[1], b[2]));
    EXPECT_TRUE(TriangleOverlapTests::ccw_tri_tri_intersection_2d(a[0], a[1], a[2], b[0], b[1], b[2]));
}
