#pragma once

#include "foundation/geometry/rectangle.h"
#include "foundation/geometry/segment2d.h"
#include "foundation/maths.h"

struct Circle2d {
    Vect2 mCentre;
    float mRadius = 0.0f;

    Circle2d() = default;
    Circle2d(Vect2 const& centre, float radius) : mCentre(centre), mRadius(radius) {}
};

// Boolean overlap tests. Circles are open (touching is not overlapping);
// boxes are closed (touching counts).
namespace IntersectionTests {

bool IsIntersecting(Circle2d circle, Vect2 point);
bool IsIntersecting(Circle2d a, Circle2d b);
bool IsIntersecting(Circle2d circle, Segment2d segment);
bool IsIntersecting(AxisAlignedBox2d box, Vect2 point);
bool IsIntersecting(AxisAlignedBox2d box, Circle2d circle);
bool IsIntersecting(AxisAlignedBox2d a, AxisAlignedBox2d b);
bool IsIntersecting(AxisAlignedBox2d box, Segment2d segment);
// The side test both ways.
bool IsIntersecting(Segment2d a, Segment2d b);
// B's end points on opposite sides of A's line; a start on the line counts only
// with the end behind it.
bool IsIntersectingSegmentAWithBInternal(Segment2d a, Segment2d b);
// Both end points in the closed box.
bool IsInside(AxisAlignedBox2d box, Segment2d segment);

}  // namespace IntersectionTests

// Two-dimensional triangle-triangle overlap by orientation predicates. Each
// argument points to two floats (x, y). Triangles are closed: a shared vertex
// or edge overlaps; a zero-area triangle counts as counter-clockwise.
namespace TriangleOverlapTests {

bool tri_tri_overlap_test_2d(float const* p1, float const* q1, float const* r1, float const* p2, float const* q2,
                             float const* r2);
// Both triangles already counter-clockwise.
bool ccw_tri_tri_intersection_2d(float const* p1, float const* q1, float const* r1, float const* p2, float const* q2,
                                 float const* r2);

}  // namespace TriangleOverlapTests

bool tri_tri_overlap_test_2d(float const* p1, float const* q1, float const* r1, float const* p2, float const* q2,
                             float const* r2);
bool ccw_tri_tri_intersection_2d(float const* p1, float const* q1, float const* r1, float const* p2, float const* q2,
                                 float const* r2);
