// The collision tests against dense sampling of the motion, in double, on
// thousands of seeded random cases. Cases within a hair of a decision (grazing
// contacts, end points exactly at a border) are skipped and counted.

#include <gtest/gtest.h>

#include <cfloat>

#include "foundation/geometry/collision_tests.h"
#include "tests/foundation/geometry/brute_force.h"

using namespace CollisionTests;
using brute::P;

namespace {

constexpr int kSteps = 4096;
constexpr double kEps = 2e-3;
constexpr double kTimeTol = 1.0 / kSteps + 1e-4;

struct Expected {
    bool hit = false;
    double time = 0;
    bool ambiguous = false;
};

// First sample time in [0, 1] at which f(t) <= 0, or -1.
template <class F>
double FirstAtOrBelowZero(F f)
{
    for (int k = 0; k <= kSteps; ++k) {
        double t = double(k) / kSteps;
        if (f(t) <= 0) return t;
    }
    return -1;
}

template <class F>
double MinOver(F f)
{
    double m = 1e300;
    for (int k = 0; k <= kSteps; ++k) m = std::min(m, f(double(k) / kSteps));
    return m;
}

}  // namespace

TEST(CollisionBruteForce, MoveAgainstWall)
{
    brute::Rng rng(101);
    int skipped = 0, hits = 0;
    const int cases = 5000;
    for (int i = 0; i < cases; ++i) {
        Segment2d move(rng.Point(-5, 5), rng.Point(-5, 5));
        Segment2d wall(rng.Point(-5, 5), rng.Point(-5, 5));
        P ms = brute::ToP(move.mStart), me = brute::ToP(move.mEnd);
        P wa = brute::ToP(wall.mStart), wb = brute::ToP(wall.mEnd);
        P n = brute::Normal(wa, wb);
        auto side = [&](double t) { return brute::Dot(n, brute::Sub(brute::Lerp(ms, me, t), wa)); };

        Expected e;
        double s0 = side(0), s1 = side(1);
        if (std::fabs(s0) < kEps || std::fabs(s1) < kEps)
            e.ambiguous = true;
        else if (s0 > 0 && s1 < 0) {
            double t = FirstAtOrBelowZero(side);
            P x = brute::Lerp(ms, me, t);
            double along =
                brute::Dot(brute::Sub(x, wa), brute::Sub(wb, wa)) / brute::Dot(brute::Sub(wb, wa), brute::Sub(wb, wa));
            if (std::fabs(along) < kEps || std::fabs(along - 1) < kEps) e.ambiguous = true;
            e.hit = along >= 0 && along <= 1;
            e.time = t;
        }
        if (e.ambiguous) {
            ++skipped;
            continue;
        }
        CollisionPoint cp;
        ASSERT_EQ(TestSegmentAgainstWallSegment(move, wall, cp), e.hit) << i;
        if (!e.hit) continue;
        ++hits;
        EXPECT_NEAR(cp.mTime, e.time, kTimeTol) << i;
        P at = brute::Lerp(ms, me, cp.mTime);
        EXPECT_NEAR(cp.mPoint.x, at.x, 1e-4) << i;
        EXPECT_NEAR(cp.mPoint.y, at.y, 1e-4) << i;
        EXPECT_EQ(cp.mNormal, wall.mNormal);
    }
    EXPECT_LT(skipped, cases / 20);
    EXPECT_GT(hits, cases / 20);
}

TEST(CollisionBruteForce, SegmentEnteringCircle)
{
    brute::Rng rng(102);
    int skipped = 0, hits = 0;
    const int cases = 5000;
    for (int i = 0; i < cases; ++i) {
        Segment2d s(rng.Point(-4, 4), rng.Point(-4, 4));
        Vect2 centre = rng.Point(-2, 2);
        float r = rng.Uniform(0.2f, 2);
        P a = brute::ToP(s.mStart), b = brute::ToP(s.mEnd), c = brute::ToP(centre);
        auto dist = [&](double t) { return brute::Len(brute::Sub(brute::Lerp(a, b, t), c)) - r; };

        Expected e;
        double d0 = dist(0), closest = MinOver(dist);
        if (std::fabs(d0) < kEps || std::fabs(closest) < kEps)
            e.ambiguous = true;
        else if (d0 > 0 && closest < 0) {
            e.hit = true;
            e.time = FirstAtOrBelowZero(dist);
        }
        if (e.ambiguous) {
            ++skipped;
            continue;
        }
        CollisionPoint cp;
        ASSERT_EQ(TestLineSegmentAgainstCircle(s, centre, r, cp), e.hit) << i;
        if (!e.hit) continue;
        ++hits;
        EXPECT_NEAR(cp.mTime, e.time, kTimeTol) << i;
        P at = brute::Lerp(a, b, cp.mTime);
        EXPECT_NEAR(cp.mPoint.x, at.x, 1e-4) << i;
        EXPECT_NEAR(cp.mPoint.y, at.y, 1e-4) << i;
        // The normal points from the entry point to the centre.
        P towards = brute::Scale(brute::Sub(c, at), 1 / brute::Len(brute::Sub(c, at)));
        EXPECT_NEAR(cp.mNormal.x, towards.x, 1e-3) << i;
        EXPECT_NEAR(cp.mNormal.y, towards.y, 1e-3) << i;
    }
    EXPECT_LT(skipped, cases / 20);
    EXPECT_GT(hits, cases / 10);
}

namespace {

// The swept circle's contract, evaluated by sampling the motion: moving away
// from the front never hits; otherwise the first touch of the face from in
// front, else the first touch of an end point not already inside the circle,
// else time 0 when the circle overlaps the segment at either end of the move
// while an end point is within reach.
Expected SweptOracle(Segment2d const& move, float r, Segment2d const& seg)
{
    Expected e;
    P ms = brute::ToP(move.mStart), me = brute::ToP(move.mEnd);
    P wa = brute::ToP(seg.mStart), wb = brute::ToP(seg.mEnd);
    P n = brute::Normal(wa, wb);
    P dir = brute::Scale(brute::Sub(wb, wa), 1 / brute::Len(brute::Sub(wb, wa)));
    double length = brute::Len(brute::Sub(wb, wa));
    auto centre = [&](double t) { return brute::Lerp(ms, me, t); };

    double away = brute::Dot(n, brute::Sub(me, ms));
    if (std::fabs(away) < kEps) return e.ambiguous = true, e;
    if (away > 0) return e;

    // The face.
    auto aboveFace = [&](double t) { return brute::Dot(n, brute::Sub(centre(t), wa)) - r; };
    double f0 = aboveFace(0), f1 = aboveFace(1);
    if (std::fabs(f0) < kEps || std::fabs(f1) < kEps) return e.ambiguous = true, e;
    if (f0 > 0 && f1 < 0) {
        double t = FirstAtOrBelowZero(aboveFace);
        double along = brute::Dot(brute::Sub(centre(t), wa), dir);
        if (std::fabs(along) < kEps || std::fabs(along - length) < kEps) return e.ambiguous = true, e;
        if (along >= 0 && along <= length) {
            e.hit = true;
            e.time = t;
            return e;
        }
    }

    // The end points.
    double moveLength = brute::Len(brute::Sub(me, ms));
    P mid = centre(0.5);
    bool anyNear = false;
    double first = 2;
    for (P p : {wa, wb}) {
        double reach = brute::Len(brute::Sub(p, mid)) - (r + moveLength);
        if (std::fabs(reach) < kEps) return e.ambiguous = true, e;
        if (reach > 0) continue;
        anyNear = true;
        auto gap = [&](double t) { return brute::Len(brute::Sub(centre(t), p)) - r; };
        double g0 = gap(0), closest = MinOver(gap);
        if (std::fabs(g0) < kEps || std::fabs(closest) < kEps) return e.ambiguous = true, e;
        if (g0 > 0 && closest < 0) first = std::min(first, FirstAtOrBelowZero(gap));
    }
    if (!anyNear) return e;
    if (first <= 1) {
        e.hit = true;
        e.time = first;
        return e;
    }

    // Already overlapping.
    double o0 = brute::ExactDistToSegment(ms, wa, wb) - r, o1 = brute::ExactDistToSegment(me, wa, wb) - r;
    if (std::fabs(o0) < kEps || std::fabs(o1) < kEps) return e.ambiguous = true, e;
    if (o0 < 0 || o1 < 0) {
        e.hit = true;
        e.time = 0;
    }
    return e;
}

}  // namespace

TEST(CollisionBruteForce, SweptCircleAgainstSegment)
{
    brute::Rng rng(103);
    int skipped = 0, hits = 0, clearHits = 0, overlaps = 0;
    const int cases = 6000;
    for (int i = 0; i < cases; ++i) {
        Segment2d move(rng.Point(-4, 4), rng.Point(-4, 4));
        Segment2d seg(rng.Point(-3, 3), rng.Point(-3, 3));
        float r = rng.Uniform(0.2f, 1.5f);
        Expected e = SweptOracle(move, r, seg);
        if (e.ambiguous) {
            ++skipped;
            continue;
        }
        CollisionPoint cp;
        ASSERT_EQ(TestSweptCircleAgainstLineSegment(move, r, seg, cp), e.hit) << i;
        if (!e.hit) continue;
        ++hits;
        EXPECT_NEAR(cp.mTime, e.time, kTimeTol) << i;
        // The point is the centre at the reported time.
        EXPECT_NEAR(cp.mPoint.x, move.mStart.x + move.mDelta.x * cp.mTime, 1e-4) << i;
        EXPECT_NEAR(cp.mPoint.y, move.mStart.y + move.mDelta.y * cp.mTime, 1e-4) << i;
        EXPECT_EQ(cp.mNormal, seg.mNormal) << i;
        if (e.time == 0) ++overlaps;
        // Starting clear of the segment, the circle just touches it at the
        // contact. (Starting in overlap, an end point met later is reported
        // with the circle deeper in.)
        auto distTo = [&](Vect2 p) {
            return brute::ExactDistToSegment(brute::ToP(p), brute::ToP(seg.mStart), brute::ToP(seg.mEnd));
        };
        if (e.time > 0 && distTo(move.mStart) > r) {
            EXPECT_NEAR(distTo(cp.mPoint), r, 1e-3) << i;
            ++clearHits;
        }
    }
    EXPECT_LT(skipped, cases / 10);
    EXPECT_GT(hits, cases / 10);
    EXPECT_GT(clearHits, cases / 50);
    EXPECT_GT(overlaps, cases / 100);
}

TEST(CollisionBruteForce, PenetrationDepth)
{
    brute::Rng rng(104);
    int skipped = 0, hits = 0;
    const int cases = 5000;
    for (int i = 0; i < cases; ++i) {
        Segment2d seg(rng.Point(-3, 3), rng.Point(-3, 3));
        Vect2 centre = rng.Point(-3, 3);
        float r = rng.Uniform(0.3f, 2);
        Vect2 v = (i % 2) ? rng.Point(-2, 2) : Vect2(0, 0);
        P c = brute::ToP(centre), a = brute::ToP(seg.mStart), b = brute::ToP(seg.mEnd);
        P n = brute::Normal(a, b);

        // Nearest point by sampling the segment.
        double best = 1e300, bestT = 0;
        for (int k = 0; k <= 12000; ++k) {
            double t = k / 12000.0, d = brute::Len(brute::Sub(c, brute::Lerp(a, b, t)));
            if (d < best) best = d, bestT = t;
        }
        P away = brute::Sub(c, brute::Lerp(a, b, bestT));
        double side = brute::Dot(n, brute::Sub(c, a));
        bool useV = std::fabs(v.x) > 0.01f && std::fabs(v.y) > 0.01f;
        double vn = brute::Dot(n, brute::ToP(v)), vd = brute::Dot(brute::ToP(v), away);
        if (std::fabs(side) < kEps || std::fabs(side - r) < kEps || std::fabs(best - r) < kEps ||
            (useV && (std::fabs(vn) < kEps || std::fabs(vd) < kEps))) {
            ++skipped;
            continue;
        }
        bool expected = side >= 0 && side <= r && best < r && !(useV && (vn > 0 || vd >= 0));
        PenetrationDepth pd;
        ASSERT_EQ(GetPenetrationDepth(centre, r, v, seg, pd), expected) << i;
        if (!expected) continue;
        ++hits;
        EXPECT_NEAR(pd.mDepth, r - best, 1e-3) << i;
        // The push-out direction scaled by the distance is the vector from the
        // nearest point to the centre.
        float base = r - pd.mDepth;
        EXPECT_NEAR(pd.mDirection.Length(), 1, 1e-4) << i;
        EXPECT_NEAR(pd.mDirection.x * base, away.x, 1e-3) << i;
        EXPECT_NEAR(pd.mDirection.y * base, away.y, 1e-3) << i;
        EXPECT_EQ(pd.mNormal, seg.mNormal);
    }
    EXPECT_LT(skipped, cases / 10);
    EXPECT_GT(hits, cases / 20);
}

TEST(CollisionBruteForce, ArcAgainstCircle)
{
    brute::Rng rng(105);
    int skipped = 0, hits = 0;
    const int cases = 3000;
    for (int i = 0; i < cases; ++i) {
        Segment2d arm(rng.Point(-1, 1), rng.Point(-3, 3));
        float angle = rng.Uniform(0.05f, 6.2f);
        Vect2 centre = rng.Point(-4, 4);
        float r = rng.Uniform(0.1f, 1.5f);
        P o = brute::ToP(arm.mStart), c = brute::ToP(centre);
        P d = brute::ToP(arm.mDirection), n = brute::ToP(arm.mNormal);
        double length = arm.mLength;
        // Distance from the centre to the closed sector, sampled over its
        // boundary; zero inside.
        double dist = 1e300;
        const int samples = 4000;
        for (int k = 0; k <= samples; ++k) {
            double phi = angle * double(k) / samples;
            P dirPhi = brute::Add(brute::Scale(d, std::cos(phi)), brute::Scale(n, std::sin(phi)));
            dist = std::min(dist, brute::Len(brute::Sub(c, brute::Add(o, brute::Scale(dirPhi, length)))));
            if (k == 0 || k == samples)
                dist = std::min(dist, brute::ExactDistToSegment(c, o, brute::Add(o, brute::Scale(dirPhi, length))));
        }
        P rel = brute::Sub(c, o);
        double a = std::atan2(brute::Dot(n, rel), brute::Dot(d, rel));
        if (a < 0) a += 2 * M_PI;
        if (brute::Len(rel) <= length && a <= angle) dist = 0;
        if (std::fabs(dist - r) < kEps || std::fabs(a - angle) < 1e-4) {
            ++skipped;
            continue;
        }
        bool expected = dist < r;
        hits += expected;
        EXPECT_EQ(TestArcAgainstCircle(arm, angle, centre, r), expected) << i;
    }
    EXPECT_LT(skipped, cases / 20);
    EXPECT_GT(hits, cases / 10);
}

TEST(CollisionBruteForce, RayAgainstBox)
{
    brute::Rng rng(106);
    int skipped = 0, hits = 0;
    const int cases = 3000;
    for (int i = 0; i < cases; ++i) {
        Vect2 origin = rng.Point(-4, 4);
        Vect2 c1 = rng.Point(-2, 2), c2 = rng.Point(-2, 2);
        Vect2 lo(std::min(c1.x, c2.x), std::min(c1.y, c2.y)), hi(std::max(c1.x, c2.x), std::max(c1.y, c2.y));
        // Half the rays aim near the box.
        Vect2 dir = (i % 2) ? rng.Point(-2, 2) : (rng.Point(-2, 2) - origin) * rng.Uniform(0.2f, 1.0f);
        if (dir.Length() < 0.3f) continue;
        float maxT = rng.Uniform(0, 3);
        // Sample the line coarsely, then finely around where it enters and
        // leaves the closed box.
        auto outside = [&](double t) {
            double x = origin.x + dir.x * t, y = origin.y + dir.y * t;
            return std::max({lo.x - x, x - hi.x, lo.y - y, y - hi.y});
        };
        const double range = 30, coarse = 5e-3, step = 1e-5;
        double tIn = 1e300, tOut = -1e300, closest = 1e300;
        for (double t = -range; t <= range; t += coarse) {
            double out = outside(t);
            closest = std::min(closest, out);
            if (out <= 0) tIn = std::min(tIn, t), tOut = std::max(tOut, t);
        }
        if (closest <= 0) {
            for (double t = tIn - coarse; t <= tIn; t += step)
                if (outside(t) <= 0) {
                    tIn = t;
                    break;
                }
            for (double t = tOut + coarse; t >= tOut; t -= step)
                if (outside(t) <= 0) {
                    tOut = t;
                    break;
                }
        }
        double tol = 1e-3;
        if (std::fabs(closest) < 2e-3 || (closest <= 0 && (std::fabs(tOut) < tol || std::fabs(tIn - maxT) < tol))) {
            ++skipped;
            continue;
        }
        bool expected = closest <= 0 && tOut >= 0 && tIn <= maxT;
        Vect2 entry, exit;
        ASSERT_EQ(CollisionTests::RayAABIntersect2D(origin, dir, maxT, lo, hi, entry, exit), expected) << i;
        if (!expected) continue;
        ++hits;
        EXPECT_NEAR(entry.x, origin.x + dir.x * tIn, 1e-4) << i;
        EXPECT_NEAR(entry.y, origin.y + dir.y * tIn, 1e-4) << i;
        EXPECT_NEAR(exit.x, origin.x + dir.x * tOut, 1e-4) << i;
        EXPECT_NEAR(exit.y, origin.y + dir.y * tOut, 1e-4) << i;
    }
    EXPECT_LT(skipped, cases / 20);
    EXPECT_GT(hits, cases / 10);
}

TEST(CollisionBruteForce, TrianglesAndSegmentCrossings)
{
    brute::Rng rng(107);
    int skipped = 0;
    const int cases = 5000;
    for (int i = 0; i < cases; ++i) {
        Vect2 a = rng.Point(-2, 2), b = rng.Point(-2, 2), c = rng.Point(-2, 2), p = rng.Point(-2, 2);
        double o1 = brute::Orient(brute::ToP(a), brute::ToP(b), brute::ToP(p));
        double o2 = brute::Orient(brute::ToP(b), brute::ToP(c), brute::ToP(p));
        double o3 = brute::Orient(brute::ToP(c), brute::ToP(a), brute::ToP(p));
        double area = brute::Orient(brute::ToP(a), brute::ToP(b), brute::ToP(c));
        if (std::min({std::fabs(o1), std::fabs(o2), std::fabs(o3), std::fabs(area)}) < 1e-3) {
            ++skipped;
            continue;
        }
        bool inside = (o1 > 0 && o2 > 0 && o3 > 0) || (o1 < 0 && o2 < 0 && o3 < 0);
        EXPECT_EQ(TestPointInTriangle(a, b, c, p), inside) << i;

        float r = rng.Uniform(0.05f, 1);
        double edge = std::min({brute::ExactDistToSegment(brute::ToP(p), brute::ToP(a), brute::ToP(b)),
                                brute::ExactDistToSegment(brute::ToP(p), brute::ToP(b), brute::ToP(c)),
                                brute::ExactDistToSegment(brute::ToP(p), brute::ToP(c), brute::ToP(a))});
        if (std::fabs(edge - r) < 1e-4)
            ++skipped;
        else
            EXPECT_EQ(TestTriangleAgainstCircle(p, r, a, b, c), inside || edge <= r) << i;

        // Segment crossings with their parameters.
        Vect2 e = rng.Point(-2, 2), f = rng.Point(-2, 2);
        double s1 = brute::Orient(brute::ToP(a), brute::ToP(b), brute::ToP(e));
        double s2 = brute::Orient(brute::ToP(a), brute::ToP(b), brute::ToP(f));
        double s3 = brute::Orient(brute::ToP(e), brute::ToP(f), brute::ToP(a));
        double s4 = brute::Orient(brute::ToP(e), brute::ToP(f), brute::ToP(b));
        if (std::min({std::fabs(s1), std::fabs(s2), std::fabs(s3), std::fabs(s4)}) < 1e-3) {
            ++skipped;
            continue;
        }
        bool cross = (s1 > 0) != (s2 > 0) && (s3 > 0) != (s4 > 0);
        float ta, tb;
        ASSERT_EQ(TestSegmentAgainstSegment(Segment2d(a, b), Segment2d(e, f), ta, tb), cross) << i;
        if (cross) {
            Vect2 pa = a + (b - a) * ta, pb = e + (f - e) * tb;
            EXPECT_NEAR(pa.x, pb.x, 1e-4) << i;
            EXPECT_NEAR(pa.y, pb.y, 1e-4) << i;
        }
        ASSERT_EQ(TestSegmentAgainstSegment(a, b, e, f, ta, tb), cross) << i;
    }
    EXPECT_LT(skipped, cases / 10);
}
