#pragma once

#include "foundation/maths.h"

// A segment of collision geometry. Its front is the side its normal points to:
// the direction turned a quarter turn from +x towards +y, so a floor drawn left
// to right faces up. The derived members always follow from mStart and mEnd;
// only the constructor sets them, so change a segment by building a new one.
class Serializer;

class Segment2d {
public:
    Vect2 mStart;
    Vect2 mEnd;
    // Derived: unit normal (-direction.y, direction.x).
    Vect2 mNormal;
    // Derived: mEnd - mStart.
    Vect2 mDelta;
    // Derived: unit direction, (0, 0) for a zero-length segment.
    Vect2 mDirection;
    // Derived: (-delta.y, delta.x), the normal at the segment's length.
    Vect2 mEdgeNormal;
    // Derived: length of mDelta.
    float mLength = 0.0f;

    Segment2d() = default;
    Segment2d(Vect2 const& start, Vect2 const& end);

    // Group "Segment2d" with the two points; reading rebuilds the derived members.
    void Serialize(Serializer& s);

    // Signed distance along the direction from the start to p's foot; unclamped.
    float GetProjection(Vect2 const& p) const;
    // p's foot on the infinite line.
    Vect2 ProjectPoint(Vect2 const& p) const;
    // 0 at the start, 1 at the end, for the segment point nearest to p.
    float GetClosestParameterizedPoint(Vect2 const& p) const;
    // Squared distance to the nearest point of the segment, written to nearest when given.
    float GetDistSqToPoint(Vect2 const& p, Vect2* nearest) const;
    // The segment's y at x. Outside the x range: writes the nearer end's y
    // (start's when x < start.x) and returns false.
    bool GetYPosAtProjectedPoint(float x, float& y) const;
    // As above for p.x, except that outside the range y is not written.
    bool GetYPosAtProjectedPoint(Vect2 const& p, float& y) const;

private:
    bool YInRange(float x, float& y) const;
};
