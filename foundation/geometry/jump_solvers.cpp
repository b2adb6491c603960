#include "foundation/geometry/jump_solvers.h"

#include <algorithm>

namespace CollisionTests {

namespace {

constexpr float kHalfPi = 1.5707964f;

}  // namespace

bool WillJumpHitTarget(float angle, float speed, Vect2 const& from, Vect2 const& to, float tolerance, float gravity)
{
    if (!(speed > 0.0f && angle > 0.0f && angle <= kHalfPi)) return false;
    float dx = std::fabs(to.x - from.x);
    float dy = to.y - from.y;
    float vy = speed * std::sin(angle);
    float c = std::cos(angle);
    if (std::fabs(c) < 1e-6f) {
        if (dx > tolerance) return false;
        return dy < vy * vy / (2.0f * gravity) + tolerance;
    }
    float t = dx / (speed * c);
    return std::fabs(dy - (vy * t - gravity * t * t / 2.0f)) < tolerance;
}

bool SolveForJumpVelocityFixedSpeed(float speed, Vect2 const& from, Vect2 const& to, float gravity, Vect2& velocity,
                                    float tolerance)
{
    float dx = std::fabs(to.x - from.x);
    if (dx < 1e-6f) return false;
    if (to.y - from.y > speed * speed / (2.0f * gravity)) return false;

    // Bisection over the launch angle on the high arc, where steeper lands shorter.
    float theta = 1.0471976f;
    float lo = 0.7853982f, hi = kHalfPi;
    float cosT = 0.49999997f, sinT = 0.86602545f;
    int counted = 0;
    while (hi - lo >= 0.0017453292f) {
        float vy = speed * sinT;
        float a = -gravity / 2.0f;
        float k = from.y - to.y;
        float disc = vy * vy + 2.0f * gravity * (from.y - to.y);
        if (disc < 0.0f) {
            // Too flat to reach the height at all: steeper.
            lo = theta = (lo + hi) / 2.0f;
            cosT = std::cos(theta);
            sinT = std::sin(theta);
            continue;
        }
        float root = std::sqrt(disc);
        float q = vy >= 0.0f ? -(vy + root) / 2.0f : -(vy - root) / 2.0f;
        // The later root: the time on the way down.
        float t = std::max(q / a, k / q);
        float err = dx - speed * cosT * t;
        if (std::fabs(err) < tolerance) {
            velocity = Vect2(speed * cosT, vy);
            return true;
        }
        if (++counted >= 30) return false;
        if (err > 0.0f)
            hi = theta;
        else
            lo = theta;
        theta = (lo + hi) / 2.0f;
        cosT = std::cos(theta);
        sinT = std::sin(theta);
    }
    return false;
}

bool SolveForJumpVelocityWithApexHeight(float apexHeight, float minSpeed, float maxSpeed, Vect2 const& from,
                                        Vect2 const& to, float gravity, Vect2& velocity, float apexTolerance,
                                        float tolerance)
{
    Vect2 best;
    if (!SolveForJumpVelocityFixedSpeed(maxSpeed, from, to, gravity, best, tolerance)) return false;
    float bestApex = best.y * best.y / (2.0f * gravity);
    bool found = apexHeight > bestApex;

    float hiSpeed = maxSpeed, loSpeed = minSpeed;
    while (std::fabs(hiSpeed - loSpeed) >= 0.001f) {
        float mid = (hiSpeed + loSpeed) / 2.0f;
        // At large speeds neighbouring floats can lie 0.001 apart: stop once
        // halving no longer moves a bound, rather than spin for ever.
        if (mid == loSpeed || mid == hiSpeed) break;
        Vect2 v;
        if (!SolveForJumpVelocityFixedSpeed(mid, from, to, gravity, v, tolerance)) {
            loSpeed = mid;
            continue;
        }
        float apex = v.y * v.y / (2.0f * gravity);
        if (apex < apexHeight && (apex > bestApex || !found)) {
            best = v;
            bestApex = apex;
            found = true;
            loSpeed = mid;
        } else if (apex > apexHeight) {
            hiSpeed = mid;
        } else {
            loSpeed = mid;
        }
        if (std::fabs(bestApex - apexHeight) < apexTolerance) break;
    }
    velocity = best;
    return found;
}

}  // namespace CollisionTests
