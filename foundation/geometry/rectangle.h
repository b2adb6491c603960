#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/maths.h"

// The box of the collision quadtree and of collision queries.
struct AxisAlignedBox2d {
    Vect2 mMin;
    Vect2 mMax;

    AxisAlignedBox2d() = default;
    // Two opposite corners in any order. Inline: every collision cast makes
    // one, and most casts are short ones that end soon after.
    AxisAlignedBox2d(Vect2 a, Vect2 b)
        : mMin(std::min(a.x, b.x), std::min(a.y, b.y)), mMax(std::max(a.x, b.x), std::max(a.y, b.y))
    {
    }

    // Grow on every side; return the box.
    AxisAlignedBox2d& Inflate(float amount);
    AxisAlignedBox2d& Inflate(float dx, float dy);

    // Strictly inside: a point on the border is not contained (z is ignored).
    bool Contains(Vect2& p) const;
    bool Contains(Vect3& p) const;
};

// A float rectangle; mMin is the corner with the smaller coordinates.
class cRectangle {
public:
    Vect2 mMin;
    Vect2 mMax;

    cRectangle() = default;
    // Two opposite corners in any order.
    cRectangle(Vect2 const& a, Vect2 const& b);

    float Area() const;
    // Closed rectangles: touching counts.
    bool Intersects(cRectangle const& other) const;
    static bool Intersects(cRectangle const& a, cRectangle const& b);
    // Writes the overlap when the rectangles intersect (closed test).
    bool GetIntersection(cRectangle const& other, cRectangle& out) const;
    // Inclusive.
    bool Contains(Vect2 const& p) const;
    // Shrunk by the margin on every side (grown when negative), inclusive;
    // false for every point unless the margin is below both width and height.
    bool Contains(Vect2 const& p, float margin) const;
};

// An integer rectangle; its far edges are x + width and y + height.
class cRectangleI {
public:
    int32_t mX = 0;
    int32_t mY = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;

    cRectangleI() = default;
    cRectangleI(int32_t x, int32_t y, int32_t width, int32_t height) : mX(x), mY(y), mWidth(width), mHeight(height) {}

    // Always writes the overlap (negative extents raised to 0); true unless
    // both extents are 0, so an overlap on one axis only still counts.
    bool GetIntersection(cRectangleI const& other, cRectangleI& out) const;
};
