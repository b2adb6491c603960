#pragma once

#include "foundation/geometry/segment2d.h"
#include "foundation/maths.h"

// Where and when a moving shape first touches another. A move is a segment from
// the start position to the end position; times are fractions of it. Segments
// are one-sided: their front is the side the normal points to. No test keeps
// state; a test that returns false leaves its outputs unchanged.
struct CollisionPoint {
    Vect2 mPoint;
    Vect2 mNormal;
    float mTime = 0.0f;

    CollisionPoint() = default;
    CollisionPoint(Vect2 point, Vect2 normal, float time) : mPoint(point), mNormal(normal), mTime(time) {}
    explicit CollisionPoint(float time) : mTime(time) {}
};

struct PenetrationDepth {
    // Unit direction in which to push the circle out.
    Vect2 mDirection;
    // The penetrated segment's normal.
    Vect2 mNormal;
    // How far the circle reaches past the segment.
    float mDepth = 0.0f;

    PenetrationDepth() = default;
    PenetrationDepth(Vect2 direction, Vect2 normal, float depth) : mDirection(direction), mNormal(normal), mDepth(depth)
    {
    }
};

namespace CollisionTests {

// False for parallel lines; else t along the first line where the lines cross.
bool TestLineAgainstLine(Segment2d const& a, Segment2d const& b, float& t);
// Whether the segments cross (touching ends count); parameters along each.
bool TestSegmentAgainstSegment(Segment2d const& a, Segment2d const& b, float& ta, float& tb);
bool TestSegmentAgainstSegment(Vect2 const& a1, Vect2 const& a2, Vect2 const& b1, Vect2 const& b2, float& ta,
                               float& tb);
// Whether a move crosses a wall from its front to its back.
bool TestSegmentAgainstWallSegment(Segment2d const& move, Segment2d const& wall, CollisionPoint& cp);
// Whether a segment enters a circle; one that starts inside does not.
bool TestLineSegmentAgainstCircle(Segment2d const& segment, Vect2 const& centre, float radius, CollisionPoint& cp);
// Whether a circle whose centre moves along the first segment touches the second.
bool TestSweptCircleAgainstLineSegment(Segment2d const& move, float radius, Segment2d const& segment,
                                       CollisionPoint& cp);
// The same against a segment that moves by a vector during the step; the
// segment is tested at its start and end positions only.
bool TestMovingCircleAgainstMovingSegment(Segment2d const& move, float radius, Segment2d const& segment,
                                          Vect2 const& segmentMove, CollisionPoint& cp);
// Whether a circle moving with a velocity penetrates a segment from its front.
bool GetPenetrationDepth(Vect2 const& centre, float radius, Vect2 const& velocity, Segment2d const& segment,
                         PenetrationDepth& pd);
// Whether the sector swept by turning the segment about its start through the
// angle (towards its normal) touches a circle.
bool TestArcAgainstCircle(Segment2d const& segment, float angle, Vect2 const& centre, float radius);
// Strictly inside the triangle a, b, c; false for a degenerate triangle.
bool TestPointInTriangle(Vect2 const& a, Vect2 const& b, Vect2 const& c, Vect2 const& p);
// Touching counts.
bool TestTriangleAgainstCircle(Vect2 const& centre, float radius, Vect2 const& a, Vect2 const& b, Vect2 const& c);
bool TestTriangles(Vect2 const& a1, Vect2 const& b1, Vect2 const& c1, Vect2 const& a2, Vect2 const& b2,
                   Vect2 const& c2);
// Real roots of a*x^2 + b*x + c, smaller first.
bool Quadratic(float a, float b, float c, float& x1, float& x2);
// A ray (origin, direction, maximum parameter) against a box: the points where
// its line enters and leaves the box (entry lies behind the origin when it starts inside).
bool RayAABIntersect2D(Vect2 const& origin, Vect2 const& direction, float maxT, Vect2 const& boxMin,
                       Vect2 const& boxMax, Vect2& entry, Vect2& exit);

}  // namespace CollisionTests

// One slab of a ray against a box; narrows tEnter and tExit.
bool rayAABBIntersect1D(float origin, float direction, float maxT, float slabMin, float slabMax, float& tEnter,
                        float& tExit);
