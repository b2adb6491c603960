#include "foundation/geometry/segment2d.h"

#include "foundation/serializer.h"

#include <algorithm>

Segment2d::Segment2d(Vect2 const& start, Vect2 const& end)
    : mStart(start), mEnd(end), mDelta(end - start), mLength(mDelta.Length())
{
    if (mLength > 0.0f) mDirection = mDelta / mLength;
    mNormal = Vect2(-mDirection.y, mDirection.x);
    mEdgeNormal = Vect2(-mDelta.y, mDelta.x);
}

float Segment2d::GetProjection(Vect2 const& p) const
{
    return (p - mStart).Dot(mDirection);
}

Vect2 Segment2d::ProjectPoint(Vect2 const& p) const
{
    return mStart + mDirection * GetProjection(p);
}

float Segment2d::GetClosestParameterizedPoint(Vect2 const& p) const
{
    float s = GetProjection(p);
    if (s < 0.0f || mLength == 0.0f) return 0.0f;
    if (s > mLength) return 1.0f;
    return s / mLength;
}

float Segment2d::GetDistSqToPoint(Vect2 const& p, Vect2* nearest) const
{
    float s = GetProjection(p);
    Vect2 q;
    if (mLength == 0.0f || s < 0.0f)
        q = mStart;
    else if (s > mLength)
        q = mEnd;
    else
        q = mStart + mDirection * s;
    if (nearest) *nearest = q;
    return (p - q).LengthSquared();
}

bool Segment2d::YInRange(float x, float& y) const
{
    if (!(std::min(mStart.x, mEnd.x) <= x && x <= std::max(mStart.x, mEnd.x))) return false;
    float dx = mEnd.x - mStart.x;
    // A vertical segment has one x: its start's y stands for it rather than 0/0.
    if (std::fabs(mDirection.y) < 0.001f || dx == 0.0f) {
        y = mStart.y;
        return true;
    }
    float t = std::clamp((x - mStart.x) / dx, 0.0f, 1.0f);
    y = (1.0f - t) * mStart.y + t * mEnd.y;
    return true;
}

bool Segment2d::GetYPosAtProjectedPoint(float x, float& y) const
{
    if (YInRange(x, y)) return true;
    y = x < mStart.x ? mStart.y : mEnd.y;
    return false;
}

bool Segment2d::GetYPosAtProjectedPoint(Vect2 const& p, float& y) const
{
    return YInRange(p.x, y);
}

void Segment2d::Serialize(Serializer& s)
{
    s.PushMeta("Segment2d");
    s.Serialize(mStart, "mStart");
    s.Serialize(mEnd, "mEnd");
    s.PopMeta();
    if (s.IsReading()) *this = Segment2d(mStart, mEnd);
}
