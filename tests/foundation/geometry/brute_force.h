#pragma once

// Double-precision references for the geometry tests: nothing here shares code
// with the tests under test.

#include <algorithm>
#include <cmath>

#include "foundation/maths.h"

namespace brute {

struct P {
    double x, y;
};

inline P ToP(Vect2 v)
{
    return {v.x, v.y};
}
inline P Add(P a, P b)
{
    return {a.x + b.x, a.y + b.y};
}
inline P Sub(P a, P b)
{
    return {a.x - b.x, a.y - b.y};
}
inline P Scale(P a, double s)
{
    return {a.x * s, a.y * s};
}
inline P Lerp(P a, P b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
inline double Dot(P a, P b)
{
    return a.x * b.x + a.y * b.y;
}
inline double Len(P a)
{
    return std::sqrt(Dot(a, a));
}
inline double Orient(P a, P b, P c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Unit normal of a -> b: the direction turned a quarter turn towards +y.
inline P Normal(P a, P b)
{
    P d = Sub(b, a);
    double l = Len(d);
    return {-d.y / l, d.x / l};
}

// Distance from p to the closed segment a-b, by dense sampling of the segment
// refined around the best sample.
inline double DistToSegment(P p, P a, P b, int samples = 2000)
{
    double best = 1e300;
    int bestK = 0;
    for (int k = 0; k <= samples; ++k) {
        double d = Len(Sub(p, Lerp(a, b, double(k) / samples)));
        if (d < best) best = d, bestK = k;
    }
    double lo = std::max(0, bestK - 1) / double(samples), hi = std::min(samples, bestK + 1) / double(samples);
    for (int k = 0; k <= 200; ++k) best = std::min(best, Len(Sub(p, Lerp(a, b, lo + (hi - lo) * k / 200.0))));
    return best;
}

// Uniform floats from a seeded generator, independent of the library's own.
struct Rng {
    unsigned long long s;
    explicit Rng(unsigned long long seed) : s(seed * 2862933555777941757ull + 3037000493ull) {}
    double Next()
    {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return double(s >> 11) / double(1ull << 53);
    }
    float Uniform(float lo, float hi) { return float(lo + (hi - lo) * Next()); }
    Vect2 Point(float lo, float hi) { return Vect2(Uniform(lo, hi), Uniform(lo, hi)); }
};

}  // namespace brute

namespace brute {

// Distance from p to the closed segment a-b by clamped projection, in double.
inline double ExactDistToSegment(P p, P a, P b)
{
    P d = Sub(b, a);
    double l2 = Dot(d, d);
    double t = l2 > 0 ? std::clamp(Dot(Sub(p, a), d) / l2, 0.0, 1.0) : 0.0;
    return Len(Sub(p, Lerp(a, b, t)));
}

}  // namespace brute
