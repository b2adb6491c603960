#include "foundation/geometry/collision_tests.h"

#include <cfloat>
#include <utility>

#include "foundation/geometry/intersection_tests.h"

namespace {

inline float Cross(Vect2 const& u, Vect2 const& v)
{
    return u.x * v.y - u.y * v.x;
}

// n / denom within 0..1, tested without dividing.
inline bool InUnitRange(float n, float denom)
{
    return denom > 0.0f ? 0.0f <= n && n <= denom : denom <= n && n <= 0.0f;
}

// The segment moved by an offset, keeping its derived members as they are.
Segment2d Shifted(Segment2d const& s, Vect2 const& offset)
{
    Segment2d moved = s;
    moved.mStart += offset;
    moved.mEnd += offset;
    return moved;
}

}  // namespace

namespace CollisionTests {

bool TestLineAgainstLine(Segment2d const& a, Segment2d const& b, float& t)
{
    float denom = Cross(a.mDelta, b.mDelta);
    if (std::fabs(denom) < 1e-6f) return false;
    t = Cross(b.mStart - a.mStart, b.mDelta) / denom;
    return true;
}

bool TestSegmentAgainstSegment(Segment2d const& a, Segment2d const& b, float& ta, float& tb)
{
    Vect2 w = a.mStart - b.mStart;
    float denom = Cross(a.mDelta, b.mDelta);
    float na = Cross(b.mDelta, w);
    if (!InUnitRange(na, denom)) return false;
    if (std::fabs(denom) < 1e-6f) return false;
    float nb = Cross(a.mDelta, w);
    if (!InUnitRange(nb, denom)) return false;
    ta = na / denom;
    tb = nb / denom;
    return true;
}

bool TestSegmentAgainstSegment(Vect2 const& a1, Vect2 const& a2, Vect2 const& b1, Vect2 const& b2, float& ta, float& tb)
{
    Vect2 da = a2 - a1, db = b2 - b1, w = a1 - b1;
    float denom = Cross(da, db);
    float na = Cross(db, w);
    float nb = Cross(da, w);
    if (!InUnitRange(na, denom) || !InUnitRange(nb, denom)) return false;
    // Parallel (or collinear) segments have no single crossing: 0/0 otherwise.
    if (std::fabs(denom) < 1e-6f) return false;
    ta = na / denom;
    tb = nb / denom;
    return true;
}

bool TestSegmentAgainstWallSegment(Segment2d const& move, Segment2d const& wall, CollisionPoint& cp)
{
    float dEnd = wall.mNormal.Dot(move.mEnd - wall.mStart);
    if (dEnd > 0.0f) return false;
    float dStart = wall.mNormal.Dot(move.mStart - wall.mStart);
    if (dStart < 0.0f) return false;
    if (std::fabs(dEnd) < 1e-6f && std::fabs(dStart) < 1e-6f) return false;
    float f = std::fabs(dStart) / (std::fabs(dStart) + std::fabs(dEnd));
    Vect2 hit = move.mStart + (move.mEnd - move.mStart) * f;
    Vect2 along = wall.mEnd - wall.mStart;
    float s = (hit - wall.mStart).Dot(along);
    if (s < 0.0f || s > along.LengthSquared()) return false;
    cp = CollisionPoint(hit, wall.mNormal, f);
    return true;
}

bool TestLineSegmentAgainstCircle(Segment2d const& segment, Vect2 const& centre, float radius, CollisionPoint& cp)
{
    Vect2 d = segment.mEnd - segment.mStart;
    Vect2 m = segment.mStart - centre;
    float a = d.LengthSquared();
    // A point does not move, so it cannot enter.
    if (a == 0.0f) return false;
    float b = 2.0f * d.Dot(m);
    float k = m.LengthSquared() - radius * radius;
    float disc = b * b - 4.0f * a * k;
    if (disc < 0.0f) return false;
    float root = std::sqrt(disc);
    float q = b >= 0.0f ? -(b + root) / 2.0f : -(b - root) / 2.0f;
    float t1 = q / a;
    // q is 0 only for a double root at 0.
    float t2 = q != 0.0f ? k / q : t1;
    if (t2 < t1) std::swap(t1, t2);
    if (!(t2 >= 0.0f && t1 >= 0.0f && t1 <= 1.0f)) return false;
    Vect2 hit = segment.mStart + segment.mDelta * t1;
    Vect2 toCentre = centre - hit;
    cp = CollisionPoint(hit, toCentre / toCentre.Length(), t1);
    return true;
}

bool TestSweptCircleAgainstLineSegment(Segment2d const& move, float radius, Segment2d const& segment,
                                       CollisionPoint& cp)
{
    if (segment.mNormal.Dot(move.mDelta) > 0.0f) return false;

    // The face: the centre crossing the segment pushed out by the radius.
    if (TestSegmentAgainstWallSegment(move, Shifted(segment, segment.mNormal * radius), cp)) return true;

    // The end points.
    Vect2 mid = move.mStart + move.mDelta / 2.0f;
    float reach = radius + move.mLength;
    Vect2 ends[2] = {segment.mStart, segment.mEnd};
    bool near[2] = {(ends[0] - mid).LengthSquared() <= reach * reach, (ends[1] - mid).LengthSquared() <= reach * reach};
    // Overlaps far from both ends are the penetration test's business.
    if (!near[0] && !near[1]) return false;
    bool hit = false;
    float first = 0.0f;
    for (int i = 0; i < 2; ++i) {
        if (!near[i]) continue;
        Vect2 const& p = ends[i];
        // The end point moving against the circle's motion enters the circle
        // at the fraction of the move at which the circle reaches it.
        CollisionPoint endHit;
        if (!TestLineSegmentAgainstCircle(Segment2d(p, p - move.mDelta), move.mStart, radius, endHit)) continue;
        if (!hit || endHit.mTime < first) first = endHit.mTime;
        hit = true;
    }
    if (hit) {
        cp = CollisionPoint(move.mStart + move.mDelta * first, segment.mNormal, first);
        return true;
    }

    // Already overlapping at either end of the move.
    float r2 = radius * radius;
    if (segment.GetDistSqToPoint(move.mStart, nullptr) < r2 || segment.GetDistSqToPoint(move.mEnd, nullptr) < r2) {
        cp = CollisionPoint(move.mStart, segment.mNormal, 0.0f);
        return true;
    }
    return false;
}

bool TestMovingCircleAgainstMovingSegment(Segment2d const& move, float radius, Segment2d const& segment,
                                          Vect2 const& segmentMove, CollisionPoint& cp)
{
    if (segment.mNormal.Dot(move.mDelta) <= 0.0f) {
        if (TestSweptCircleAgainstLineSegment(move, radius, segment, cp)) return true;
        if (TestSweptCircleAgainstLineSegment(move, radius, Shifted(segment, segmentMove), cp)) return true;
    }
    Vect2 nearest;
    if (segment.mNormal.Dot(move.mDirection) > 0.0f &&
        segment.GetDistSqToPoint(move.mStart, &nearest) <= radius * radius) {
        // Leaving the face while touching it: place the circle on the face.
        cp = CollisionPoint(nearest + segment.mNormal * radius, segment.mNormal, 0.0f);
        return true;
    }
    return false;
}

bool GetPenetrationDepth(Vect2 const& centre, float radius, Vect2 const& velocity, Segment2d const& segment,
                         PenetrationDepth& pd)
{
    bool useVelocity = std::fabs(velocity.x) > 0.01f && std::fabs(velocity.y) > 0.01f;
    if (useVelocity && segment.mNormal.Dot(velocity) > 0.0f) return false;
    Vect2 w = centre - segment.mStart;
    float dist = segment.mNormal.Dot(w);
    if (dist < 0.0f || dist > radius) return false;
    float s = segment.mDirection.Dot(w);
    if (s < -radius || s > segment.mLength + radius) return false;
    float sc = std::fmin(std::fmax(s, 0.0f), segment.mLength);
    Vect2 d = w - segment.mDirection * sc;
    if (d.LengthSquared() >= radius * radius) return false;
    if (useVelocity && velocity.Dot(d) >= 0.0f) return false;
    float base = (s > 0.0f && s < segment.mLength) ? dist : d.Length();
    float depth = radius - base;
    Vect2 direction;
    if (depth > 0.0f) {
        // A centre exactly on the segment has no direction of its own: push
        // it out of the front.
        direction = base > 0.0f ? d / base : segment.mNormal;
    }
    pd = PenetrationDepth(direction, segment.mNormal, depth);
    return true;
}

bool TestArcAgainstCircle(Segment2d const& segment, float angle, Vect2 const& centre, float radius)
{
    Vect2 d = centre - segment.mStart;
    float distSq = d.LengthSquared();
    float reach = segment.mLength + radius;
    if (distSq > reach * reach) return false;
    if (distSq < radius * radius) return true;
    float a = std::atan2(segment.mNormal.Dot(d), segment.mDirection.Dot(d));
    if (a < 0.0f) a += 6.2831855f;
    if (a < angle) return true;
    float r2 = radius * radius;
    if (segment.GetDistSqToPoint(centre, nullptr) < r2) return true;
    Vect2 finalDir = segment.mDirection * std::cos(angle) + segment.mNormal * std::sin(angle);
    Segment2d finalEdge(segment.mStart, segment.mStart + finalDir * segment.mLength);
    return finalEdge.GetDistSqToPoint(centre, nullptr) < r2;
}

bool TestPointInTriangle(Vect2 const& a, Vect2 const& b, Vect2 const& c, Vect2 const& p)
{
    Vect2 e0 = c - a, e1 = b - a, e2 = p - a;
    float d00 = e0.Dot(e0), d01 = e0.Dot(e1), d11 = e1.Dot(e1), d02 = e0.Dot(e2), d12 = e1.Dot(e2);
    float den = d00 * d11 - d01 * d01;
    if (std::fabs(den) < 1e-6f) return false;
    float u = (d11 * d02 - d01 * d12) / den;
    float v = (d00 * d12 - d01 * d02) / den;
    return u > 0.0f && v > 0.0f && u + v < 1.0f;
}

bool TestTriangleAgainstCircle(Vect2 const& centre, float radius, Vect2 const& a, Vect2 const& b, Vect2 const& c)
{
    if (TestPointInTriangle(a, b, c, centre)) return true;
    float r2 = radius * radius;
    return Segment2d(a, b).GetDistSqToPoint(centre, nullptr) <= r2 ||
           Segment2d(b, c).GetDistSqToPoint(centre, nullptr) <= r2 ||
           Segment2d(a, c).GetDistSqToPoint(centre, nullptr) <= r2;
}

bool TestTriangles(Vect2 const& a1, Vect2 const& b1, Vect2 const& c1, Vect2 const& a2, Vect2 const& b2, Vect2 const& c2)
{
    float p[6][2] = {{a1.x, a1.y}, {b1.x, b1.y}, {c1.x, c1.y}, {a2.x, a2.y}, {b2.x, b2.y}, {c2.x, c2.y}};
    return tri_tri_overlap_test_2d(p[0], p[1], p[2], p[3], p[4], p[5]);
}

bool Quadratic(float a, float b, float c, float& x1, float& x2)
{
    // Not a quadratic: the one root of b*x + c, reported twice; none without b.
    if (a == 0.0f) {
        if (b == 0.0f) return false;
        x1 = x2 = -c / b;
        return true;
    }
    float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f) return false;
    float root = std::sqrt(disc);
    float q = b >= 0.0f ? -(b + root) / 2.0f : -(b - root) / 2.0f;
    x1 = q / a;
    // q is 0 only for the double root 0 (b and c both 0).
    x2 = q != 0.0f ? c / q : x1;
    if (x2 < x1) std::swap(x1, x2);
    return true;
}

bool RayAABIntersect2D(Vect2 const& origin, Vect2 const& direction, float maxT, Vect2 const& boxMin,
                       Vect2 const& boxMax, Vect2& entry, Vect2& exit)
{
    float tEnter = -FLT_MAX;
    float tExit = FLT_MAX;
    if (!rayAABBIntersect1D(origin.x, direction.x, maxT, boxMin.x, boxMax.x, tEnter, tExit)) return false;
    if (!rayAABBIntersect1D(origin.y, direction.y, maxT, boxMin.y, boxMax.y, tEnter, tExit)) return false;
    entry = origin + direction * tEnter;
    exit = origin + direction * tExit;
    return true;
}

}  // namespace CollisionTests

bool rayAABBIntersect1D(float origin, float direction, float maxT, float slabMin, float slabMax, float& tEnter,
                        float& tExit)
{
    if (std::fabs(direction) < 1e-6f) return slabMin <= origin && origin <= slabMax;
    float t1 = (slabMin - origin) / direction;
    float t2 = (slabMax - origin) / direction;
    if (t2 < t1) std::swap(t1, t2);
    tEnter = std::fmax(tEnter, t1);
    tExit = std::fmin(tExit, t2);
    return tEnter <= tExit && tExit >= 0.0f && tEnter <= maxT;
}
