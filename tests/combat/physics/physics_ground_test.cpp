// Walking: joins, corners, friction, stepping off, landing placement, the
// ground warp and the drop over a platform edge.

#include <gtest/gtest.h>

#include <cmath>

#include "sim/sim_events.h"
#include "support/physics_world.h"

namespace {

using Sim::cPhysicsObject;
using test_support::FindSegment;
using test_support::LevelBuilder;
using test_support::PhysicsItem;

class PhysicsGround : public test_support::PhysicsWorld {
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        Define("walker", "ai", "Radius = 20, GroundFriction = 2");
    }
    // A walker standing at x on whatever floor lies below, moving at s.
    PhysicsItem* Stand(float x, float y, float s, bool facingRight = true, bool friction = false)
    {
        PhysicsItem* item = Add("walker", Vect2(x, y + 50), facingRight);
        EXPECT_TRUE(item->Body()->SetOnGround(Vect2(x, y + 50)));
        item->Body()->mProjectionSpeed = s;
        item->Body()->mFrictionOn = friction;
        item->State()->mEvents.clear();
        return item;
    }
};

TEST_F(PhysicsGround, AFloorJoinIsCrossedWithoutLeavingTheGround)
{
    UseLevel(LevelBuilder().Floor(0, 100, 0).Floor(100, 400, 0).Build());
    const unsigned second = FindSegment(*mMap, Vect2(100, 0), Vect2(400, 0));
    ASSERT_EQ(mMap->GetCollisionSegment(0)->mEndNeighbours.at(0).mJoinType, Sim::kJoinFloor);

    PhysicsItem* walker = Stand(50, 0, 600);
    float lastX = walker->Body()->mPosition.x;
    for (int i = 0; i < 12; ++i) {
        Step();
        const cPhysicsObject& body = *walker->Body();
        ASSERT_EQ(body.mCollisionStatus, Sim::COLLISION_GROUND) << "step " << i;
        EXPECT_FLOAT_EQ(body.mPosition.y, 20.0f) << "no hop at the join, step " << i;
        EXPECT_NEAR(body.mPosition.x - lastX, 10.0f, 1e-3f) << "step " << i;
        lastX = body.mPosition.x;
    }
    EXPECT_EQ(walker->Body()->mCurrentCollisionSegment.mID, second);
    EXPECT_EQ(walker->Body()->mPreviousCollisionSegment.mID, 0u);
    EXPECT_EQ(walker->CountEvents("onfall"), 0);
}

TEST_F(PhysicsGround, ACornerStopsTheWalkerItsRadiusShort)
{
    // A floor ending at a wall that rises from its right end.
    struct Case {
        bool facingRight;
        float speed;
        int runIntoWall;
        float speedAfter;
    };
    const Case cases[] = {
        {true, 600, 1, 0},      // walking into it
        {false, 600, 0, 600},   // backing into it: stopped by the clamp, no event
    };
    for (const Case& c : cases) {
        UseLevel(LevelBuilder().Floor(0, 200, 0).Wall(200, 0, 300, -1).Build());
        ASSERT_EQ(mMap->GetCollisionSegment(0)->mEndNeighbours.at(0).mJoinType, Sim::kJoinCorner);
        mBodies.clear();
        PhysicsItem* walker = Stand(150, 0, c.speed, c.facingRight);
        Steps(10);
        const cPhysicsObject& body = *walker->Body();
        EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_GROUND) << c.facingRight;
        EXPECT_FLOAT_EQ(body.mPosition.x, 180.0f) << c.facingRight;
        EXPECT_EQ(walker->CountEvents("ONRUNINTOWALL"), c.runIntoWall) << c.facingRight;
        EXPECT_EQ(body.mProjectionSpeed, c.speedAfter) << c.facingRight;
        if (c.runIntoWall) {
            EXPECT_EQ(body.mLastRunIntoWallIndex, 1u);
        }
    }
}

TEST_F(PhysicsGround, FrictionDecaysGeometricallyThenStopsBelow96)
{
    UseLevel(LevelBuilder().Floor(-10000, 10000, 0).Build());
    const double dt = 1.0 / 60.0, q = 1.0 - 2.0 * dt;
    const double s0 = 1000.0;
    // Each step friction scales the speed by q before the move; the step that
    // starts below 96 stops it dead.
    int moving = 0;
    while (s0 * std::pow(q, moving) >= 96.0) ++moving;
    const double distance = s0 * dt * q * (1.0 - std::pow(q, moving)) / (1.0 - q);

    PhysicsItem* walker = Stand(0, 0, float(s0), true, true);
    Steps(moving);
    EXPECT_NEAR(walker->Body()->mProjectionSpeed, s0 * std::pow(q, moving), 0.05);
    EXPECT_LT(walker->Body()->mProjectionSpeed, 96.0f);
    Step();
    EXPECT_EQ(walker->Body()->mProjectionSpeed, 0.0f);
    EXPECT_NEAR(walker->Body()->mPosition.x, distance, 0.05);
    Steps(5);
    EXPECT_NEAR(walker->Body()->mPosition.x, distance, 0.05);
}

TEST_F(PhysicsGround, SteppingOffALevelFloorHops)
{
    struct Case {
        float x, speed;
        bool facingRight;
        Vect2 velocity;
    };
    const Case cases[] = {
        {95, 300, true, {384, 384}},
        {5, -300, true, {-384, 384}},  // the motion decides the side, not the facing
        {95, 600, true, {600, 384}},   // faster than the hop keeps its speed
    };
    for (const Case& c : cases) {
        UseLevel(LevelBuilder().Floor(0, 100, 0).Build());
        mBodies.clear();
        PhysicsItem* walker = Stand(c.x, 0, c.speed, c.facingRight);
        int steps = 0;
        while (walker->Body()->mCollisionStatus == Sim::COLLISION_GROUND && steps < 20) {
            Step();
            ++steps;
        }
        ASSERT_EQ(walker->Body()->mCollisionStatus, Sim::COLLISION_AIR) << c.x;
        EXPECT_EQ(walker->CountEvents("onfall"), 1) << c.x;
        // The step ends on leaving; the hop shows in the velocity (gravity comes next step).
        EXPECT_EQ(walker->Body()->mAirVelocity, c.velocity) << c.x;
        EXPECT_EQ(walker->Body()->mProjectionSpeed, 0.0f);
    }
}

TEST_F(PhysicsGround, LandingPlacesWithinTheSegment)
{
    UseLevel(LevelBuilder().Floor(100, 300, 0).Build());
    const Sim::cCollisionSegment* floor = mMap->GetCollisionSegment(0);
    struct Case {
        float x, p;
    };
    const Case cases[] = {{400, 0.99f}, {50, 0.01f}, {150, 0.25f}};
    for (const Case& c : cases) {
        PhysicsItem* item = Add("walker", Vect2(c.x, 40));
        item->Body()->mAirVelocity = Vect2(50, -300);
        item->Body()->LandOnSegment(Vect2(c.x, 20), floor, false);
        const cPhysicsObject& body = *item->Body();
        EXPECT_FLOAT_EQ(body.mSegmentProjection, c.p) << c.x;
        EXPECT_FLOAT_EQ(body.mPosition.x, 100 + 200 * c.p) << c.x;
        EXPECT_FLOAT_EQ(body.mPosition.y, 20.0f) << c.x;
        EXPECT_FLOAT_EQ(body.mProjectionSpeed, 50.0f) << "the speed along the floor carries on";
        EXPECT_FLOAT_EQ(body.mLastLandingSpeed, 300.0f);
        EXPECT_EQ(body.mAirVelocity, Vect2());
        EXPECT_EQ(body.mLastAirVelocity, Vect2(50, -300));
        EXPECT_TRUE(body.mFrictionOn);
    }
}

TEST_F(PhysicsGround, AJumpOrAPushIntoTheFloorLeavesIt)
{
    UseLevel(LevelBuilder().Floor(-1000, 1000, 0).Build());
    test_support::SimEventLog events(mSim->GetEventManager());
    const uint32_t jump = Sim::cJumpEvent(mSim.get(), 0, Vect2()).GetHashID();

    PhysicsItem* jumper = Stand(0, 0, 0);
    jumper->Body()->SetJumpVelocity(Vect2(100, 800), true);
    Step();
    EXPECT_EQ(events.Count(jump), 1);
    EXPECT_EQ(jumper->Body()->mCollisionStatus, Sim::COLLISION_AIR);
    EXPECT_GT(jumper->Body()->mPosition.y, 21.0f) << "the rest of the step is flown";

    PhysicsItem* pushed = Stand(500, 0, 0);
    pushed->Body()->mAirVelocity = Vect2(200, -400);
    Step();
    EXPECT_EQ(events.Count(jump), 1);
    EXPECT_EQ(pushed->Body()->mCollisionStatus, Sim::COLLISION_AIR);
    // Half the push comes back up; off a level floor the hop's 384 sideways wins.
    EXPECT_EQ(pushed->Body()->mLastAirVelocity, Vect2());
    EXPECT_FLOAT_EQ(pushed->Body()->mAirVelocity.x, 384.0f);
    EXPECT_NEAR(pushed->Body()->mAirVelocity.y, 200.0f - 941.76f / 60.0f, 1e-3f);
}

TEST_F(PhysicsGround, TheGroundWarpStopsWhenItsTargetLeavesThePlatform)
{
    UseLevel(LevelBuilder().Floor(-1000, 1000, 0).Build());
    PhysicsItem* attacker = Stand(0, 0, 0, true);
    PhysicsItem* victim = Stand(100, 0, 0, false);
    victim->Body()->SetGroundWarpOnHit(attacker, 60.0f, 0.5f);
    ASSERT_TRUE(victim->Body()->mGroundWarper.mActive);

    // The victim closes the 40 units to its station over the half second.
    Step();
    EXPECT_NEAR(victim->Body()->mPosition.x, 100.0f - 40.0f / 0.5f / 60.0f, 1e-3f);
    EXPECT_TRUE(victim->Body()->mGroundWarper.mActive);

    attacker->Body()->SetJumpVelocity(Vect2(0, 900), true);
    Step();
    ASSERT_EQ(attacker->Body()->mCollisionStatus, Sim::COLLISION_AIR);
    const float x = victim->Body()->mPosition.x;
    EXPECT_FALSE(victim->Body()->mGroundWarper.mActive);
    EXPECT_EQ(victim->Body()->mProjectionSpeed, 0.0f) << "the warp ends by stopping";
    Step();
    EXPECT_FLOAT_EQ(victim->Body()->mPosition.x, x);
}

TEST_F(PhysicsGround, WalkersDropOverALedgeWhenTheirStateAllows)
{
    // A ledge: the floor's right end meets the top of a wall going down.
    UseLevel(LevelBuilder().Floor(0, 200, 100).Wall(200, -100, 100, 1).Floor(200, 600, -100).Build());
    ASSERT_TRUE(mMap->GetCollisionSegment(0)->HasRightLedge());

    PhysicsItem* careful = Stand(150, 100, 0);
    Step();
    EXPECT_EQ(careful->Body()->mCollisionStatus, Sim::COLLISION_GROUND);

    careful->SetTag("CANFALLOFFLEDGE");
    Step();
    EXPECT_EQ(careful->CountEvents("FALLOFFLEDGE"), 1);
    EXPECT_FALSE(careful->Body()->mFacingRight) << "turns to face the ledge it left";
    EXPECT_EQ(careful->Body()->mCollisionStatus, Sim::COLLISION_AIR);
    EXPECT_FLOAT_EQ(careful->Body()->mPosition.x, 223.0f);
    EXPECT_FLOAT_EQ(careful->Body()->mPosition.y, 4.0f) << "at most 96 below the top";
}

}  // namespace
