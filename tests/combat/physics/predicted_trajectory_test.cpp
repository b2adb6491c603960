#include "combat/physics/predicted_trajectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "level/level_data.h"
#include "level/map_collision.h"
#include "sim/physics_object_attributes.h"
#include "sim/test_game_item.h"
#include "sim/test_simulation.h"

using Sim::sPredictedTrajectory;

namespace {

class Flier : public SimTest::TestItem {
public:
    using TestItem::TestItem;
    const Sim::sPhysicsObjectAttributes* GetPhysicsAttributes() const override { return &mPhysics; }
    Sim::sPhysicsObjectAttributes mPhysics;
};

class World : public SimTest::TestSimulation {
public:
    World() { SetLevelData(mLevel); }
    void SetTime(float seconds) { mSimTime = Sim::sSimTime() + seconds; }
    // Level collision from (x0, y0, x1, y1) lines; each is hit from its normal's side.
    void Build(const std::vector<Segment2d>& lines)
    {
        mMap = std::make_unique<Sim::MapCollision>();
        for (const Segment2d& line : lines) mMap->AddSegment(line, false, TagSet{});
        mMap->FinalizeCollision();
        mLevel->mMapCollision = mMap.get();
    }

    std::shared_ptr<Sim::LevelData> mLevel = std::make_shared<Sim::LevelData>();
    std::unique_ptr<Sim::MapCollision> mMap;
};

class Trajectory : public testing::Test {
protected:
    Trajectory() : mFlier(&mWorld, 1)
    {
        mBody = mFlier.AddPhysics(Vect2(0, 0));
        mFlier.mPhysics.mRadius = 8.0f;
    }
    void Predict() { mTrajectory.PredictTrajectory(&mWorld, &mFlier, 1.0f, 0.1f); }

    World mWorld;
    Flier mFlier;
    SimTest::FakePhysics* mBody;
    sPredictedTrajectory mTrajectory;
};

// Brute force: the smallest squared distance over dense samples of every segment.
float SampledClosest(const sPredictedTrajectory& t, const Vect2& target, float& time)
{
    float best = -1.0f;
    constexpr int kSamples = 4000;
    for (size_t i = 0; i < t.mSegments.size(); ++i) {
        const Segment2d& s = t.mSegments[i];
        for (int k = 0; k <= kSamples; ++k) {
            const double u = double(k) / kSamples;
            const double x = s.mStart.x + u * (double(s.mEnd.x) - s.mStart.x);
            const double y = s.mStart.y + u * (double(s.mEnd.y) - s.mStart.y);
            const double d = (x - target.x) * (x - target.x) + (y - target.y) * (y - target.y);
            if (best < 0.0f || d < best) {
                best = float(d);
                time = float((double(i) + u) * t.mTimeStep);
            }
        }
    }
    return best;
}

TEST_F(Trajectory, FreeFlightFollowsTheClosedForm)
{
    struct Case {
        Vect2 start, velocity;
        float gravity;
    };
    const Case cases[] = {
        {Vect2(0, 0), Vect2(0, 0), 1.0f},
        {Vect2(-50, 300), Vect2(250, 400), 1.0f},
        {Vect2(10, 10), Vect2(-120, 35), 0.5f},
        {Vect2(0, 0), Vect2(40, 0), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "v=(" << c.velocity.x << "," << c.velocity.y << ") g=" << c.gravity);
        mBody->SetPosition(c.start);
        mBody->mAirVelocity = c.velocity;
        mFlier.mPhysics.mGravityMultiplier = c.gravity;
        mTrajectory.Reset();
        Predict();
        ASSERT_TRUE(mTrajectory.IsValid());
        EXPECT_FALSE(mTrajectory.mCollides);
        ASSERT_EQ(mTrajectory.mSegments.size(), 15u) << "1 s horizon + 0.5 s at 0.1 s steps";
        EXPECT_FLOAT_EQ(mTrajectory.mTimeStep, 0.1f);
        // Vertex k (velocity updated before each move): y_k = y0 + 0.1 Σ_{i=1..k} (vy0 − 0.1·i·g·941.76).
        for (int k = 1; k <= 15; ++k) {
            const double g = 0.1 * c.gravity * 941.76;
            const double y = c.start.y + 0.1 * (k * double(c.velocity.y) - g * k * (k + 1) / 2.0);
            const double x = c.start.x + k * 0.1 * double(c.velocity.x);
            const Segment2d& s = mTrajectory.mSegments[size_t(k - 1)];
            EXPECT_NEAR(s.mEnd.x, x, 1e-3 * (1.0 + std::fabs(x))) << k;
            EXPECT_NEAR(s.mEnd.y, y, 1e-4 * (1.0 + std::fabs(y))) << k;
            if (k > 1) {
                EXPECT_EQ(s.mStart, mTrajectory.mSegments[size_t(k - 2)].mEnd) << "a connected polyline";
            }
        }
    }
    // From rest the first move already feels one step of gravity.
    mBody->SetPosition(Vect2());
    mBody->mAirVelocity = Vect2();
    mFlier.mPhysics.mGravityMultiplier = 1.0f;
    mTrajectory.Reset();
    Predict();
    EXPECT_NEAR(mTrajectory.mSegments[0].mEnd.y, -9.4176f, 1e-4f);
    EXPECT_EQ(mTrajectory.mSegments[0].mEnd.x, 0.0f);
}

TEST_F(Trajectory, StopsAtTheFirstCollision)
{
    // A wall facing left at x = 20 from y -100 to 100, and a floor at y = -1000.
    mWorld.Build({Segment2d(Vect2(20, -100), Vect2(20, 100)), Segment2d(Vect2(-5000, -1000), Vect2(5000, -1000))});
    const Sim::cCollisionSegment* wall = nullptr;
    for (const auto& seg : mWorld.mMap->mSegments)
        if (seg->IsWall()) wall = seg.get();
    ASSERT_NE(wall, nullptr);

    // Flying right at 300: the circle of radius 8 meets the wall within the first 0.1 s.
    mBody->mAirVelocity = Vect2(300, 0);
    Predict();
    ASSERT_TRUE(mTrajectory.mCollides);
    ASSERT_EQ(mTrajectory.mSegments.size(), 1u);
    EXPECT_EQ(mTrajectory.mSegments[0].mStart, Vect2(0, 0));
    EXPECT_EQ(mTrajectory.mSegments[0].mEnd, mTrajectory.mCollisionPoint);
    EXPECT_GT(mTrajectory.mCollisionTime, 0.0f);
    EXPECT_LT(mTrajectory.mCollisionTime, 0.1f);
    EXPECT_EQ(mTrajectory.mCollisionSegmentID, wall->mID);
    EXPECT_EQ(mTrajectory.mCollisionWorldID, 0u);

    // Dropping from rest onto the floor 1000 below: vertex k lies 4.7088 k (k + 1) below the start, so the
    // centre (radius 8) reaches y = -992 inside the 15th segment, 3.152 / 141.264 of the way along it.
    mBody->SetPosition(Vect2(-200, 0));
    mBody->mAirVelocity = Vect2();
    mTrajectory.Reset();
    Predict();
    ASSERT_TRUE(mTrajectory.mCollides);
    EXPECT_EQ(mTrajectory.mSegments.size(), 15u);
    EXPECT_NEAR(mTrajectory.mCollisionTime, 1.4 + 0.1 * 3.152 / 141.264, 1e-4);
    EXPECT_NEAR(mTrajectory.mCollisionPoint.x, -200.0f, 1e-3f);
}

TEST_F(Trajectory, ClosestPointMatchesDenseSampling)
{
    mBody->SetPosition(Vect2(-40, 100));
    mBody->mAirVelocity = Vect2(180, 420);
    Predict();
    ASSERT_EQ(mTrajectory.mSegments.size(), 15u);
    const Vect2 targets[] = {Vect2(0, 0),     Vect2(10, 150),  Vect2(100, 200), Vect2(-300, 50),
                             Vect2(200, -900), Vect2(123, 180), Vect2(60, 400),  Vect2(1000, -2000)};
    for (const Vect2& target : targets) {
        SCOPED_TRACE(testing::Message() << "target (" << target.x << "," << target.y << ")");
        float time = -7.0f;
        Vect2 point(-7, -7);
        const float d = mTrajectory.GetClosestPoint(target, time, point);
        float sampledTime = 0.0f;
        const float sampled = SampledClosest(mTrajectory, target, sampledTime);
        EXPECT_LE(d, sampled * 1.0001f + 1e-3f) << "never worse than any sample";
        EXPECT_NEAR(std::sqrt(d), std::sqrt(sampled), 0.05f);
        EXPECT_NEAR(time, sampledTime, 2e-3f);
        const Vect2 diff = target - point;
        EXPECT_NEAR(diff.x * diff.x + diff.y * diff.y, d, 1e-3f * (1.0f + d)) << "the point is where d is reached";
    }
    // Beyond the end: the end point, at segments × step.
    float time = 0.0f;
    Vect2 point;
    mTrajectory.GetClosestPoint(Vect2(1000, -2000), time, point);
    EXPECT_EQ(point, mTrajectory.mSegments.back().mEnd);
    EXPECT_FLOAT_EQ(time, 1.5f);
}

TEST_F(Trajectory, InvalidTrajectoryAnswersNothing)
{
    float time = 3.0f;
    Vect2 point(1, 2);
    EXPECT_EQ(mTrajectory.GetClosestPoint(Vect2(5, 5), time, point), -1.0f);
    EXPECT_EQ(time, 3.0f);
    EXPECT_EQ(point, Vect2(1, 2));
    EXPECT_EQ(mTrajectory.TimeLeft(mWorld.GetSimTime()), 0.0f);

    Predict();
    EXPECT_FLOAT_EQ(mTrajectory.TimeLeft(mWorld.GetSimTime()), 1.5f);
    mTrajectory.Reset();
    EXPECT_FALSE(mTrajectory.IsValid());
    EXPECT_TRUE(mTrajectory.mSegments.empty());
    EXPECT_EQ(mTrajectory.GetClosestPoint(Vect2(5, 5), time, point), -1.0f);
}

TEST_F(Trajectory, ReusesAPredictionOnlyWhileItReachesTheHorizon)
{
    struct Case {
        float elapsed;  // seconds after the first prediction
        bool stale;
        bool recomputed;
    };
    const Case cases[] = {
        {0.2f, false, false},  // 1.3 s left: kept
        {0.6f, false, true},   // 0.9 s left: renewed
        {0.0f, true, true},    // flagged stale by a new step: renewed
        {0.49f, false, false},
        {0.51f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "after " << c.elapsed << " s, stale " << c.stale);
        mWorld.SetTime(0.0f);
        mBody->SetPosition(Vect2(0, 0));
        mBody->mAirVelocity = Vect2(100, 0);
        mTrajectory.Reset();
        Predict();
        ASSERT_EQ(mTrajectory.mSegments.size(), 15u);

        mWorld.SetTime(c.elapsed);
        mBody->SetPosition(Vect2(500, 500));  // a recomputation starts from here
        if (c.stale) mTrajectory.MarkStale();
        Predict();
        EXPECT_EQ(mTrajectory.mSegments[0].mStart == Vect2(500, 500), c.recomputed);
        EXPECT_FALSE(mTrajectory.mStale);
    }
}

TEST_F(Trajectory, KeepsACollisionUntilReset)
{
    mWorld.Build({Segment2d(Vect2(20, -100), Vect2(20, 100))});
    mBody->mAirVelocity = Vect2(300, 0);
    Predict();
    ASSERT_TRUE(mTrajectory.mCollides);
    mWorld.SetTime(0.05f);
    mBody->SetPosition(Vect2(-500, 0));
    Predict();
    EXPECT_EQ(mTrajectory.mSegments[0].mStart, Vect2(0, 0));
    mTrajectory.MarkStale();
    Predict();
    EXPECT_EQ(mTrajectory.mSegments[0].mStart, Vect2(-500, 0));
}

TEST_F(Trajectory, DegenerateHorizonsGiveNoSegments)
{
    mTrajectory.mTimeStep = 0.0f;
    mTrajectory.PredictTrajectory(&mWorld, &mFlier, -0.5f, 0.1f);
    EXPECT_TRUE(mTrajectory.IsValid());
    EXPECT_TRUE(mTrajectory.mSegments.empty());
    float time = 0.0f;
    Vect2 point;
    EXPECT_EQ(mTrajectory.GetClosestPoint(Vect2(), time, point), -1.0f);
    // A zero step would never advance.
    mTrajectory.Reset();
    mTrajectory.PredictTrajectory(&mWorld, &mFlier, 1.0f, 0.0f);
    EXPECT_TRUE(mTrajectory.mSegments.empty());
}

}  // namespace
