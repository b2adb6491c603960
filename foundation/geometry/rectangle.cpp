#include "foundation/geometry/rectangle.h"

#include <algorithm>

namespace {

Vect2 MinCorner(Vect2 const& a, Vect2 const& b)
{
    return Vect2(std::min(a.x, b.x), std::min(a.y, b.y));
}
Vect2 MaxCorner(Vect2 const& a, Vect2 const& b)
{
    return Vect2(std::max(a.x, b.x), std::max(a.y, b.y));
}

}  // namespace

// ---- AxisAlignedBox2d ----

AxisAlignedBox2d& AxisAlignedBox2d::Inflate(float amount)
{
    return Inflate(amount, amount);
}

AxisAlignedBox2d& AxisAlignedBox2d::Inflate(float dx, float dy)
{
    mMin.x -= dx;
    mMin.y -= dy;
    mMax.x += dx;
    mMax.y += dy;
    return *this;
}

bool AxisAlignedBox2d::Contains(Vect2& p) const
{
    return mMin.x < p.x && p.x < mMax.x && mMin.y < p.y && p.y < mMax.y;
}

bool AxisAlignedBox2d::Contains(Vect3& p) const
{
    return mMin.x < p.x && p.x < mMax.x && mMin.y < p.y && p.y < mMax.y;
}

// ---- cRectangle ----

cRectangle::cRectangle(Vect2 const& a, Vect2 const& b) : mMin(MinCorner(a, b)), mMax(MaxCorner(a, b)) {}

float cRectangle::Area() const
{
    return (mMax.x - mMin.x) * (mMax.y - mMin.y);
}

bool cRectangle::Intersects(cRectangle const& other) const
{
    return Intersects(*this, other);
}

bool cRectangle::Intersects(cRectangle const& a, cRectangle const& b)
{
    return a.mMax.x >= b.mMin.x && b.mMax.x >= a.mMin.x && a.mMax.y >= b.mMin.y && b.mMax.y >= a.mMin.y;
}

bool cRectangle::GetIntersection(cRectangle const& other, cRectangle& out) const
{
    if (!Intersects(other)) return false;
    out.mMin = MaxCorner(mMin, other.mMin);
    out.mMax = MinCorner(mMax, other.mMax);
    return true;
}

bool cRectangle::Contains(Vect2 const& p) const
{
    return mMin.x <= p.x && p.x <= mMax.x && mMin.y <= p.y && p.y <= mMax.y;
}

bool cRectangle::Contains(Vect2 const& p, float margin) const
{
    if (!(margin < mMax.x - mMin.x && margin < mMax.y - mMin.y)) return false;
    return mMin.x + margin <= p.x && p.x <= mMax.x - margin && mMin.y + margin <= p.y && p.y <= mMax.y - margin;
}

// ---- cRectangleI ----

bool cRectangleI::GetIntersection(cRectangleI const& other, cRectangleI& out) const
{
    // 64-bit sums: far edges of extreme rectangles must not overflow.
    int64_t x = std::max(mX, other.mX);
    int64_t y = std::max(mY, other.mY);
    int64_t right = std::min(int64_t{mX} + mWidth, int64_t{other.mX} + other.mWidth);
    int64_t top = std::min(int64_t{mY} + mHeight, int64_t{other.mY} + other.mHeight);
    out.mX = static_cast<int32_t>(x);
    out.mY = static_cast<int32_t>(y);
    out.mWidth = static_cast<int32_t>(std::clamp<int64_t>(right - x, 0, INT32_MAX));
    out.mHeight = static_cast<int32_t>(std::clamp<int64_t>(top - y, 0, INT32_MAX));
    return out.mWidth != 0 || out.mHeight != 0;
}
