#include <gtest/gtest.h>

#include <climits>

#include "foundation/geometry/rectangle.h"

TEST(AxisAlignedBox2d, CornersContainsAndInflate)
{
    AxisAlignedBox2d box(Vect2(3, 1), Vect2(1, 4));
    EXPECT_EQ(box.mMin, Vect2(1, 1));
    EXPECT_EQ(box.mMax, Vect2(3, 4));

    struct Case {
        Vect2 p;
        bool inside;
    } cases[] = {{{1, 2}, false}, {{2, 2}, true}, {{3, 2}, false}, {{2, 1}, false}, {{2, 4}, false}, {{0, 2}, false}};
    for (Case c : cases) {
        EXPECT_EQ(box.Contains(c.p), c.inside) << c.p;
        Vect3 p3(c.p, 100.0f);  // z plays no part
        EXPECT_EQ(box.Contains(p3), c.inside) << c.p;
    }

    EXPECT_EQ(&box.Inflate(0.5f), &box);
    EXPECT_EQ(box.mMin, Vect2(0.5f, 0.5f));
    EXPECT_EQ(box.mMax, Vect2(3.5f, 4.5f));
    box.Inflate(1, 2);
    EXPECT_EQ(box.mMin, Vect2(-0.5f, -1.5f));
    EXPECT_EQ(box.mMax, Vect2(4.5f, 6.5f));
    EXPECT_EQ(AxisAlignedBox2d().mMax, Vect2(0, 0));
}

TEST(cRectangle, IntersectionsAndContainment)
{
    cRectangle a(Vect2(2, 2), Vect2(0, 0));
    EXPECT_EQ(a.mMin, Vect2(0, 0));
    EXPECT_EQ(a.Area(), 4.0f);

    struct Case {
        cRectangle b;
        bool intersects;
        cRectangle overlap;
    } cases[] = {
        {cRectangle({2, 0}, {3, 2}), true, cRectangle({2, 0}, {2, 2})},  // shared edge: zero width
        {cRectangle({2, 2}, {3, 3}), true, cRectangle({2, 2}, {2, 2})},  // shared corner
        {cRectangle({1, 1}, {5, 5}), true, cRectangle({1, 1}, {2, 2})},
        {cRectangle({-1, -1}, {3, 3}), true, cRectangle({0, 0}, {2, 2})},
        {cRectangle({2.01f, 0}, {3, 2}), false, {}},
        {cRectangle({0, -3}, {2, -0.5f}), false, {}},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(a.Intersects(c.b), c.intersects);
        EXPECT_EQ(cRectangle::Intersects(c.b, a), c.intersects);
        cRectangle out(Vect2(9, 9), Vect2(9, 9));
        EXPECT_EQ(a.GetIntersection(c.b, out), c.intersects);
        cRectangle expected = c.intersects ? c.overlap : cRectangle(Vect2(9, 9), Vect2(9, 9));
        EXPECT_EQ(out.mMin, expected.mMin);
        EXPECT_EQ(out.mMax, expected.mMax);
    }

    EXPECT_TRUE(a.Contains(Vect2(0, 2)));
    EXPECT_TRUE(a.Contains(Vect2(1, 1)));
    EXPECT_FALSE(a.Contains(Vect2(2.001f, 1)));

    cRectangle wide(Vect2(0, 0), Vect2(4, 2));
    struct MarginCase {
        Vect2 p;
        float margin;
        bool inside;
    } margins[] = {
        {{2, 1}, 2, false},                                    // margin equal to the height: nothing is inside
        {{1, 1}, 1.5f, false},                                 // shrunk box is x 1.5..2.5
        {{2, 1}, 0.5f, true},     {{0.5f, 0.5f}, 0.5f, true},  // inclusive
        {{0.4f, 1}, 0.5f, false}, {{-0.5f, 1}, -1, true},      // negative margin grows it
        {{-1.5f, 1}, -1, false},
    };
    for (MarginCase const& m : margins) EXPECT_EQ(wide.Contains(m.p, m.margin), m.inside) << m.p << " " << m.margin;
    for (float x = -1; x <= 5; x += 0.5f) EXPECT_FALSE(wide.Contains(Vect2(x, 1), 4)) << x;  // margin = width
}

TEST(cRectangleI, GetIntersection)
{
    struct Case {
        cRectangleI a, b;
        bool result;
        cRectangleI out;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 20, 10, 10}, true, {5, 20, 5, 0}},  // overlap in x only
        {{0, 0, 10, 10}, {20, 20, 5, 5}, false, {20, 20, 0, 0}},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},
        {{-5, -5, 10, 10}, {0, 0, 10, 10}, true, {0, 0, 5, 5}},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, true, {10, 0, 0, 5}},
        {{INT_MAX - 1, 0, INT_MAX, 1}, {INT_MAX - 2, 0, 4, 1}, true, {INT_MAX - 1, 0, 3, 1}},
    };
    for (Case const& c : cases) {
        cRectangleI out(7, 7, 7, 7);
        EXPECT_EQ(c.a.GetIntersection(c.b, out), c.result);
        EXPECT_EQ(out.mX, c.out.mX);
        EXPECT_EQ(out.mY, c.out.mY);
        EXPECT_EQ(out.mWidth, c.out.mWidth);
        EXPECT_EQ(out.mHeight, c.out.mHeight);
    }
}
