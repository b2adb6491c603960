#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "foundation/geometry/jump_solvers.h"
#include "tests/foundation/geometry/brute_force.h"

using namespace CollisionTests;

namespace {

const float kGravity = 980.0f;

// Flies a launch forward in small fixed steps (exact for constant gravity) and
// returns the horizontal distance travelled when it comes down through the
// target's height, or nothing if it never does.
std::optional<double> LandingDistance(Vect2 velocity, double dy, double g)
{
    const double dt = 1.0 / 6000;
    double x = 0, y = 0, vy = velocity.y;
    for (int step = 0; step < 6000 * 20; ++step) {
        double nx = x + velocity.x * dt;
        double ny = y + vy * dt - g * dt * dt / 2;
        double nvy = vy - g * dt;
        if (nvy < 0 && y >= dy && ny < dy) {
            double f = (y - dy) / (y - ny);
            return x + (nx - x) * f;
        }
        x = nx, y = ny, vy = nvy;
    }
    return std::nullopt;
}

// The height of a launch when it has travelled dx horizontally, flown forward in steps.
double HeightAt(Vect2 velocity, double dx, double g)
{
    const double dt = 1.0 / 6000;
    double x = 0, y = 0, vy = velocity.y;
    while (x + velocity.x * dt < dx) {
        y += vy * dt - g * dt * dt / 2;
        vy -= g * dt;
        x += velocity.x * dt;
    }
    double rest = (dx - x) / velocity.x;
    return y + vy * rest - g * rest * rest / 2;
}

}  // namespace

TEST(WillJumpHitTarget, AgreesWithFlight)
{
    brute::Rng rng(300);
    int hits = 0, skipped = 0;
    for (int i = 0; i < 1000; ++i) {
        float angle = rng.Uniform(0.2f, 1.4f), speed = rng.Uniform(200, 800);
        Vect2 from = rng.Point(-50, 50);
        Vect2 v(speed * std::cos(angle), speed * std::sin(angle));
        float dx = rng.Uniform(0, 2 * speed * speed / kGravity);
        double height = HeightAt(v, dx, kGravity);
        // Targets near the path, on either side of the start.
        Vect2 to(from.x + ((i % 2) ? dx : -dx), from.y + float(height) + rng.Uniform(-8, 8));
        float tolerance = 4;
        double miss = std::fabs((to.y - from.y) - height);
        if (std::fabs(miss - tolerance) < 0.05) {
            ++skipped;
            continue;
        }
        hits += miss < tolerance;
        EXPECT_EQ(WillJumpHitTarget(angle, speed, from, to, tolerance, kGravity), miss < tolerance) << i;
    }
    EXPECT_GT(hits, 200);
    EXPECT_LT(skipped, 50);
}

TEST(WillJumpHitTarget, Cases)
{
    Vect2 from(0, 0);
    struct Case {
        char const* name;
        float angle, speed;
        Vect2 to;
        bool hit;
    } cases[] = {
        {"no speed", 0.7f, 0, {10, 0}, false},
        {"flat angle", 0, 100, {10, 0}, false},
        {"past vertical", 1.6f, 100, {0, 1}, false},
        {"vertical, straight above, below the apex", 1.5707964f, 100, {0.5f, 5}, true},
        {"vertical, above the apex", 1.5707964f, 100, {0, 6}, false},  // apex 5.1
        {"vertical, off to the side", 1.5707964f, 100, {2, 1}, false},
        // 45 degrees at 100 lands 10.204 away on level ground.
        {"45 degrees on target", 0.7853982f, 100, {10.204f, 0}, true},
        {"45 degrees, target the other side", 0.7853982f, 100, {-10.204f, 0}, true},
        {"45 degrees, short target", 0.7853982f, 100, {5, 0}, false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(WillJumpHitTarget(c.angle, c.speed, from, c.to, 0.5f, kGravity), c.hit) << c.name;
    EXPECT_LT(std::fabs(std::cos(1.5707964f)), 1e-6f);
}

TEST(SolveForJumpVelocityFixedSpeed, RefusalsLeaveVelocityAlone)
{
    Vect2 v(-1, -1);
    EXPECT_FALSE(SolveForJumpVelocityFixedSpeed(500, Vect2(3, 0), Vect2(3 + 5e-7f, 10), kGravity, v, 1));  // dx tiny
    EXPECT_FALSE(SolveForJumpVelocityFixedSpeed(500, Vect2(0, 0), Vect2(50, 128), kGravity, v, 1));  // above reach
    EXPECT_FALSE(SolveForJumpVelocityFixedSpeed(100, Vect2(0, 0), Vect2(500, 0), kGravity, v, 1));   // too far
    EXPECT_EQ(v, Vect2(-1, -1));

    // Above what a 60-degree launch reaches (95.7) but below the vertical
    // apex (127.6): the search steepens past the flat angles and finds it.
    ASSERT_TRUE(SolveForJumpVelocityFixedSpeed(500, Vect2(0, 0), Vect2(-20, 110), kGravity, v, 1));
    EXPECT_GT(std::atan2(v.y, v.x), 1.0471976f);
    auto landed = LandingDistance(v, 110, kGravity);
    ASSERT_TRUE(landed.has_value());
    EXPECT_NEAR(*landed, 20, 1.01);
}

// Launches that the solver returns, flown forward, land on the target within
// the horizontal tolerance (plus 0.01 units for float rounding and stepping).
TEST(SolveForJumpVelocityFixedSpeed, SolutionsHitTheirTargets)
{
    brute::Rng rng(301);
    int solved = 0, reachableBelow = 0, solvedBelow = 0;
    for (int i = 0; i < 400; ++i) {
        float speed = rng.Uniform(300, 900);
        Vect2 from = rng.Point(-100, 100);
        float range = speed * speed / kGravity;  // level range at 45 degrees
        Vect2 to(from.x + rng.Uniform(-range, range), from.y + rng.Uniform(-200, speed * speed / (2 * kGravity)));
        float tolerance = rng.Uniform(0.5f, 4);
        Vect2 v(-1, -1);
        bool ok = SolveForJumpVelocityFixedSpeed(speed, from, to, kGravity, v, tolerance);

        // Below the start, landing distance falls steadily from 45 degrees to
        // vertical, so a target inside the 45-degree range must be found.
        double dx = std::fabs(to.x - from.x), dy = to.y - from.y;
        if (dy <= 0) {
            auto reach45 =
                LandingDistance(Vect2(speed * std::cos(0.7853982f), speed * std::sin(0.7853982f)), dy, kGravity);
            if (reach45 && *reach45 > dx + tolerance && dx > 1) {
                ++reachableBelow;
                solvedBelow += ok;
                EXPECT_TRUE(ok) << i;
            }
        }
        if (!ok) continue;
        ++solved;
        EXPECT_GE(v.x, 0.0f) << i;
        EXPECT_NEAR(std::hypot(v.x, v.y), speed, speed * 1e-5) << i;
        float angle = std::atan2(v.y, v.x);
        EXPECT_GE(angle, 0.7853981f) << i;
        EXPECT_LE(angle, 1.5707964f) << i;
        auto landed = LandingDistance(v, dy, kGravity);
        ASSERT_TRUE(landed.has_value()) << i;
        EXPECT_NEAR(*landed, dx, tolerance + 0.01) << i;
    }
    EXPECT_GT(solved, 100);
    EXPECT_GT(reachableBelow, 50);
    EXPECT_EQ(solvedBelow, reachableBelow);
}

TEST(SolveForJumpVelocityWithApexHeight, Cases)
{
    Vect2 from(0, 0), to(200, 50);
    Vect2 v(-1, -1);
    // Even the maximum speed cannot reach: false, velocity untouched.
    EXPECT_FALSE(SolveForJumpVelocityWithApexHeight(300, 10, 50, from, to, kGravity, v, 1, 1));
    EXPECT_EQ(v, Vect2(-1, -1));

    // Every launch rises above a very low wanted apex: false, with the
    // maximum-speed launch written.
    Vect2 atMax;
    ASSERT_TRUE(SolveForJumpVelocityFixedSpeed(900, from, to, kGravity, atMax, 1));
    EXPECT_FALSE(SolveForJumpVelocityWithApexHeight(60, 300, 900, from, to, kGravity, v, 1, 1));
    EXPECT_EQ(v, atMax);
}

TEST(SolveForJumpVelocityWithApexHeight, SolutionsHitTheirTargetsBelowTheApex)
{
    brute::Rng rng(302);
    int found = 0;
    for (int i = 0; i < 150; ++i) {
        Vect2 from = rng.Point(-50, 50);
        Vect2 to(from.x + rng.Uniform(-300, 300), from.y + rng.Uniform(-100, 100));
        float apexHeight = std::max(0.0f, to.y - from.y) + rng.Uniform(20, 300);
        float minSpeed = 100, maxSpeed = 1200;
        Vect2 v(-1, -1);
        bool ok = SolveForJumpVelocityWithApexHeight(apexHeight, minSpeed, maxSpeed, from, to, kGravity, v, 2, 1);
        if (!ok) continue;
        ++found;
        float speed = std::hypot(v.x, v.y);
        EXPECT_GE(speed, minSpeed - 0.01f) << i;
        EXPECT_LE(speed, maxSpeed + 0.01f) << i;
        EXPECT_LT(v.y * v.y / (2 * kGravity), apexHeight) << i;
        auto landed = LandingDistance(v, to.y - from.y, kGravity);
        ASSERT_TRUE(landed.has_value()) << i;
        EXPECT_NEAR(*landed, std::fabs(to.x - from.x), 1 + 0.01) << i;
    }
    EXPECT_GT(found, 50);
}

TEST(SolveForJumpVelocityWithApexHeight, HugeSpeedsDoNotSpin)
{
    // Neighbouring floats lie more than 0.001 apart above 16384, so halving the
    // speed range can stop making progress before the range closes (a bound
    // with an odd last bit keeps the midpoint on the other bound).
    for (float maxSpeed : {20000.0f, std::nextafter(20000.0f, 1e9f), std::nextafter(30000.0f, 1e9f)}) {
        Vect2 v;
        ASSERT_TRUE(SolveForJumpVelocityFixedSpeed(maxSpeed, Vect2(0, 0), Vect2(1e5f, 0), kGravity, v, 5e3f));
        EXPECT_TRUE(SolveForJumpVelocityWithApexHeight(1e12f, 17000, maxSpeed, Vect2(0, 0), Vect2(1e5f, 0), kGravity, v,
                                                       1e-9f, 5e3f));
    }
}
