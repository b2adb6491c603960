#include "foundation/geometry/intersection_tests.h"

#include <utility>

namespace IntersectionTests {

bool IsIntersecting(Circle2d circle, Vect2 point)
{
    return circle.mRadius * circle.mRadius > (circle.mCentre - point).LengthSquared();
}

bool IsIntersecting(Circle2d a, Circle2d b)
{
    float r = a.mRadius + b.mRadius;
    return r * r > (a.mCentre - b.mCentre).LengthSquared();
}

bool IsIntersecting(Circle2d circle, Segment2d segment)
{
    if (IsIntersecting(circle, segment.mStart) || IsIntersecting(circle, segment.mStart + segment.mDelta)) return true;
    float length = segment.mDelta.Length();
    if (length == 0.0f) return false;
    Vect2 w = circle.mCentre - segment.mStart;
    float g = w.Dot(segment.mDelta) / length;
    if (g < 0.0f || g > length) return false;
    return w.LengthSquared() - g * g < circle.mRadius * circle.mRadius;
}

bool IsIntersecting(AxisAlignedBox2d box, Vect2 point)
{
    return box.mMin.x <= point.x && point.x <= box.mMax.x && box.mMin.y <= point.y && point.y <= box.mMax.y;
}

bool IsIntersecting(AxisAlignedBox2d box, Circle2d circle)
{
    Vect2 c = circle.mCentre;
    float dx = std::fmax(std::fmax(box.mMin.x - c.x, c.x - box.mMax.x), 0.0f);
    float dy = std::fmax(std::fmax(box.mMin.y - c.y, c.y - box.mMax.y), 0.0f);
    return circle.mRadius * circle.mRadius > dx * dx + dy * dy;
}

bool IsIntersecting(AxisAlignedBox2d a, AxisAlignedBox2d b)
{
    return a.mMin.x <= b.mMax.x && b.mMin.x <= a.mMax.x && a.mMin.y <= b.mMax.y && b.mMin.y <= a.mMax.y;
}

bool IsIntersecting(AxisAlignedBox2d box, Segment2d segment)
{
    Vect2 p = segment.mStart, q = segment.mEnd;
    if (IsIntersecting(box, p) || IsIntersecting(box, q)) return true;
    if ((p.x < box.mMin.x && q.x < box.mMin.x) || (p.x > box.mMax.x && q.x > box.mMax.x) ||
        (p.y < box.mMin.y && q.y < box.mMin.y) || (p.y > box.mMax.y && q.y > box.mMax.y)) {
        return false;
    }
    // Where the segment strictly spans a side's line, is it within that side?
    Vect2 a = p, b = q;
    if (b.x < a.x) std::swap(a, b);
    for (float x : {box.mMin.x, box.mMax.x}) {
        if (a.x < x && x < b.x) {
            float y = a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x);
            if (box.mMin.y <= y && y <= box.mMax.y) return true;
        }
    }
    a = p, b = q;
    if (b.y < a.y) std::swap(a, b);
    for (float y : {box.mMin.y, box.mMax.y}) {
        if (a.y < y && y < b.y) {
            float x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (box.mMin.x <= x && x <= box.mMax.x) return true;
        }
    }
    return false;
}

bool IsIntersectingSegmentAWithBInternal(Segment2d a, Segment2d b)
{
    float d0 = a.mNormal.Dot(b.mStart - a.mStart);
    float d1 = a.mNormal.Dot(b.mEnd - a.mStart);
    return d0 < 0.0f ? d1 >= 0.0f : d1 < 0.0f;
}

bool IsIntersecting(Segment2d a, Segment2d b)
{
    return IsIntersectingSegmentAWithBInternal(a, b) && IsIntersectingSegmentAWithBInternal(b, a);
}

bool IsInside(AxisAlignedBox2d box, Segment2d segment)
{
    return IsIntersecting(box, segment.mStart) && IsIntersecting(box, segment.mEnd);
}

}  // namespace IntersectionTests

namespace {

inline float Orient(float const* a, float const* b, float const* c)
{
    return (a[0] - c[0]) * (b[1] - c[1]) - (a[1] - c[1]) * (b[0] - c[0]);
}

// p1 of the first triangle lies in the region beyond vertex p2 of the second.
bool VertexTest(float const* p1, float const* q1, float const* r1, float const* p2, float const* q2, float const* r2)
{
    if (Orient(r2, p2, q1) >= 0.0f) {
        if (Orient(r2, q2, q1) <= 0.0f) {
            if (Orient(p1, p2, q1) > 0.0f) return Orient(p1, q2, q1) <= 0.0f;
            if (Orient(p1, p2, r1) >= 0.0f) return Orient(q1, r1, p2) >= 0.0f;
            return false;
        }
        if (Orient(p1, q2, q1) <= 0.0f) {
            if (Orient(r2, q2, r1) <= 0.0f) return Orient(q1, r1, q2) >= 0.0f;
            return false;
        }
        return false;
    }
    if (Orient(r2, p2, r1) >= 0.0f) {
        if (Orient(q1, r1, r2) >= 0.0f) return Orient(p1, p2, r1) >= 0.0f;
        if (Orient(q1, r1, q2) >= 0.0f) return Orient(r2, r1, q2) >= 0.0f;
        return false;
    }
    return false;
}

// p1 of the first triangle lies in the region beyond edge r2-p2 of the second.
bool EdgeTest(float const* p1, float const* q1, float const* r1, float const* p2, float const*, float const* r2)
{
    if (Orient(r2, p2, q1) >= 0.0f) {
        if (Orient(p1, p2, q1) >= 0.0f) return Orient(p1, q1, r2) >= 0.0f;
        if (Orient(q1, r1, p2) >= 0.0f) return Orient(r1, p1, p2) >= 0.0f;
        return false;
    }
    if (Orient(r2, p2, r1) >= 0.0f) {
        if (Orient(p1, p2, r1) >= 0.0f) {
            if (Orient(p1, r1, r2) >= 0.0f) return true;
            return Orient(q1, r1, r2) >= 0.0f;
        }
        return false;
    }
    return false;
}

}  // namespace

namespace TriangleOverlapTests {

bool ccw_tri_tri_intersection_2d(float const* p1, float const* q1, float const* r1, float const* p2, float const* q2,
                                 float const* r2)
{
    if (Orient(p2, q2, p1) >= 0.0f) {
        if (Orient(q2, r2, p1) >= 0.0f) {
            if (Orient(r2, p2, p1) >= 0.0f) return true;
            return EdgeTest(p1, q1, r1, p2, q2, r2);
        }
        if (Orient(r2, p2, p1) >= 0.0f) return EdgeTest(p1, q1, r1, r2, p2, q2);
        return VertexTest(p1, q1, r1, p2, q2, r2);
    }
    if (Orient(q2, r2, p1) >= 0.0f) {
        if (Orient(r2, p2, p1) >= 0.0f) return EdgeTest(p1, q1, r1, q2, r2, p2);
        return VertexTest(p1, q1, r1, q2, r2, p2);
    }
    return VertexTest(p1, q1, r1, r2, p2, q2);
}

bool tri_tri_overlap_test_2d(float const* p1, float const* q1, float const* r1, float const* p2, float const* q2,
                             float const* r2)
{
    // Clockwise triangles are turned round by swapping their last two vertices.
    bool cw1 = Orient(p1, q1, r1) < 0.0f;
    bool cw2 = Orient(p2, q2, r2) < 0.0f;
    return ccw_tri_tri_intersection_2d(p1, cw1 ? r1 : q1, cw1 ? q1 : r1, p2, cw2 ? r2 : q2, cw2 ? q2 : r2);
}

}  // namespace TriangleOverlapTests

bool tri_tri_overlap_test_2d(float const* p1, float const* q1, float const* r1, float const* p2, float const* q2,
                             float const* r2)
{
    return TriangleOverlapTests::tri_tri_overlap_test_2d(p1, q1, r1, p2, q2, r2);
}

bool ccw_tri_tri_intersection_2d(float const* p1, float const* q1, float const* r1, float const* p2, float const* q2,
                                 float const* r2)
{
    return TriangleOverlapTests::ccw_tri_tri_intersection_2d(p1, q1, r1, p2, q2, r2);
}
