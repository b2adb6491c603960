#include <gtest/gtest.h>

#include <random>

#include "foundation/geometry/segment2d.h"

TEST(Segment2d, DerivedMembers)
{
    Segment2d s(Vect2(0, 0), Vect2(10, 0));
    EXPECT_EQ(s.mDirection, Vect2(1, 0));
    EXPECT_EQ(s.mNormal, Vect2(0, 1));
    EXPECT_EQ(s.mEdgeNormal, Vect2(0, 10));
    EXPECT_EQ(s.mDelta, Vect2(10, 0));
    EXPECT_EQ(s.mLength, 10.0f);

    // Drawn right to left, a segment faces down.
    Segment2d ceiling(Vect2(10, 5), Vect2(0, 5));
    EXPECT_EQ(ceiling.mNormal, Vect2(0, -1));
    Segment2d diag(Vect2(1, 1), Vect2(4, 5));
    EXPECT_FLOAT_EQ(diag.mLength, 5);
    EXPECT_FLOAT_EQ(diag.mDirection.x, 0.6f);
    EXPECT_FLOAT_EQ(diag.mNormal.x, -0.8f);
    EXPECT_FLOAT_EQ(diag.mNormal.y, 0.6f);
    EXPECT_EQ(diag.mEdgeNormal, Vect2(-4, 3));

    Segment2d point(Vect2(3, 4), Vect2(3, 4));
    EXPECT_EQ(point.mLength, 0.0f);
    EXPECT_EQ(point.mDirection, Vect2(0, 0));
    EXPECT_EQ(point.mNormal, Vect2(0, 0));
}

TEST(Segment2d, ProjectionAndNearestPoint)
{
    Segment2d s(Vect2(0, 0), Vect2(10, 0));
    struct Case {
        Vect2 p;
        float param, distSq;
        Vect2 nearest;
    } cases[] = {
        {{-5, 3}, 0, 34, {0, 0}},   {{15, 3}, 1, 34, {10, 0}}, {{5, 3}, 0.5f, 9, {5, 0}},
        {{5, -2}, 0.5f, 4, {5, 0}}, {{10, 0}, 1, 0, {10, 0}},
    };
    for (Case const& c : cases) {
        EXPECT_FLOAT_EQ(s.GetClosestParameterizedPoint(c.p), c.param) << c.p;
        Vect2 nearest(99, 99);
        EXPECT_FLOAT_EQ(s.GetDistSqToPoint(c.p, &nearest), c.distSq) << c.p;
        EXPECT_EQ(nearest, c.nearest) << c.p;
        EXPECT_FLOAT_EQ(s.GetDistSqToPoint(c.p, nullptr), c.distSq) << c.p;
    }
    EXPECT_EQ(s.GetProjection(Vect2(-5, 3)), -5.0f);
    EXPECT_EQ(s.ProjectPoint(Vect2(15, 3)), Vect2(15, 0));

    Segment2d point(Vect2(3, 4), Vect2(3, 4));
    Vect2 nearest;
    EXPECT_EQ(point.GetDistSqToPoint(Vect2(6, 8), &nearest), 25.0f);
    EXPECT_EQ(nearest, Vect2(3, 4));
    EXPECT_EQ(point.GetClosestParameterizedPoint(Vect2(100, 4)), 0.0f);
}

TEST(Segment2d, DistanceAgreesWithDenseSampling)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> u(-10, 10);
    for (int i = 0; i < 300; ++i) {
        Segment2d s(Vect2(u(rng), u(rng)), Vect2(u(rng), u(rng)));
        Vect2 p(u(rng), u(rng));
        double best = 1e30;
        for (int k = 0; k <= 4000; ++k) {
            double t = k / 4000.0;
            double x = s.mStart.x + t * (double(s.mEnd.x) - s.mStart.x) - p.x;
            double y = s.mStart.y + t * (double(s.mEnd.y) - s.mStart.y) - p.y;
            best = std::min(best, x * x + y * y);
        }
        // Sampling overestimates by at most a step of the segment.
        double step = s.mLength / 4000.0;
        double got = s.GetDistSqToPoint(p, nullptr);
        EXPECT_LE(got, best + 1e-3);
        EXPECT_GE(std::sqrt(got) + step + 1e-3, std::sqrt(best));
    }
}

TEST(Segment2d, YPosAtProjectedPoint)
{
    Segment2d s(Vect2(0, 0), Vect2(10, 5));
    struct Case {
        float x;
        bool inRange;
        float y;
    } cases[] = {{4, true, 2}, {12, false, 5}, {-1, false, 0}, {0, true, 0}, {10, true, 5}};
    for (Case const& c : cases) {
        float y = -99;
        EXPECT_EQ(s.GetYPosAtProjectedPoint(c.x, y), c.inRange) << c.x;
        EXPECT_FLOAT_EQ(y, c.y) << c.x;
        // The point form leaves y alone outside the range.
        float y2 = -99;
        EXPECT_EQ(s.GetYPosAtProjectedPoint(Vect2(c.x, 100), y2), c.inRange) << c.x;
        EXPECT_FLOAT_EQ(y2, c.inRange ? c.y : -99.0f) << c.x;
    }

    // Drawn right to left: outside the range the side follows the start's x.
    Segment2d back(Vect2(10, 5), Vect2(0, 0));
    float y = 0;
    EXPECT_FALSE(back.GetYPosAtProjectedPoint(12.0f, y));
    EXPECT_EQ(y, 0.0f);  // x is not below start.x (10), so the end's y
    EXPECT_FALSE(back.GetYPosAtProjectedPoint(-1.0f, y));
    EXPECT_EQ(y, 5.0f);  // x < start.x
    EXPECT_TRUE(back.GetYPosAtProjectedPoint(4.0f, y));
    EXPECT_FLOAT_EQ(y, 2.0f);

    // Nearly flat: the start's y. Vertical: the start's y rather than 0/0.
    Segment2d flat(Vect2(0, 1), Vect2(10000, 1.5f));
    EXPECT_TRUE(flat.GetYPosAtProjectedPoint(9000.0f, y));
    EXPECT_EQ(y, 1.0f);
    Segment2d wall(Vect2(3, 0), Vect2(3, 8));
    EXPECT_TRUE(wall.GetYPosAtProjectedPoint(3.0f, y));
    EXPECT_EQ(y, 0.0f);
}
