// The physics object's step: passes within one step, bounds and the kill
// below them, tethers, and the attribute table it reads.

#include <gtest/gtest.h>

#include <cmath>

#include "sim/sim_events.h"
#include "support/physics_world.h"

namespace {

using Sim::cPhysicsObject;
using test_support::LevelBuilder;
using test_support::PhysicsItem;

class PhysicsStep : public test_support::PhysicsWorld {
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        Define("ball", "ai", "Radius = 32");
    }
};

// The probe the engine is held to: a ball dropped onto a floor settles on it.
TEST_F(PhysicsStep, DroppedBallComesToRestOnTheFloor)
{
    UseLevel(LevelBuilder().Floor(0, 1024, 0).Build());
    PhysicsItem* ball = Add("ball", Vect2(512, 200));
    int steps = 0;
    while (steps < 60 && ball->Body()->mCollisionStatus != Sim::COLLISION_GROUND) {
        Step();
        ++steps;
    }
    EXPECT_STREQ(ball->Body()->GetCollisionStateString(), "Ground");
    EXPECT_NEAR(ball->Body()->mPosition.y, 32.0f, 0.01f);
    EXPECT_NEAR(ball->Body()->mPosition.x, 512.0f, 0.01f);
    EXPECT_EQ(ball->CountEvents("ONLAND"), 1);
    // It stays there.
    Steps(30);
    EXPECT_NEAR(ball->Body()->mPosition.y, 32.0f, 0.01f);
    EXPECT_EQ(ball->Body()->mCollisionStatus, Sim::COLLISION_GROUND);
}

TEST_F(PhysicsStep, LandingMidStepGoesOnInTheGroundStatus)
{
    UseLevel(LevelBuilder().Floor(-1000, 1000, 0).Build());
    PhysicsItem* ball = Add("ball", Vect2(0, 37));
    cPhysicsObject& body = *ball->Body();
    body.mAirVelocity = Vect2(600, -600);
    Step();

    // The sweep meets the floor part way through the step ...
    const double vy = -600.0 - 941.76 / 60.0;
    const double t = 5.0 / (-vy / 60.0);
    const double contactX = 600.0 * t / 60.0;
    // ... and the rest of the step walks on with the landing speed less friction.
    const double rest = (1.0 - t) / 60.0;
    const double s = 600.0 - 600.0 * rest;
    EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_GROUND);
    EXPECT_NEAR(body.mPosition.y, 32.0f, 1e-3f);
    EXPECT_NEAR(body.mPosition.x, contactX + s * rest, 1e-3);
    EXPECT_NEAR(body.mProjectionSpeed, s, 1e-2);
    // The landing reset the status clock; the second pass added the whole dt.
    EXPECT_FLOAT_EQ(body.mTimeInCollisionState, kDt);
}

TEST_F(PhysicsStep, AboveTheTopOnlyTheAirIsHeldDown)
{
    // A slope climbs through the top bound at y = 300.
    UseLevel(LevelBuilder().Segment(Vect2(0, 0), Vect2(1000, 1000)).Build());
    mSim->SetBounds(Vect2(-kFar, -kFar), Vect2(kFar, 300));

    PhysicsItem* flier = Add("ball", Vect2(-500, 299));
    flier->Body()->mAirVelocity = Vect2(0, 600);
    Step();
    EXPECT_FLOAT_EQ(flier->Body()->mPosition.y, 300.0f);
    EXPECT_FLOAT_EQ(flier->Body()->mAirVelocity.y, -96.0f);

    PhysicsItem* walker = Add("ball", Vect2(240, 290));
    ASSERT_TRUE(walker->Body()->SetOnGround(Vect2(240, 290)));
    walker->Body()->mFrictionOn = false;
    walker->Body()->mProjectionSpeed = 3000.0f;
    const float before = walker->Body()->mPosition.y;
    ASSERT_LT(before, 300.0f);
    Step();
    EXPECT_EQ(walker->Body()->mCollisionStatus, Sim::COLLISION_GROUND);
    EXPECT_GT(walker->Body()->mPosition.y, 300.0f) << "the ground is not clamped to the top bound";
}

TEST_F(PhysicsStep, FallingBelowTheBottomKillsOnce)
{
    mSim->SetBounds(Vect2(-kFar, -100), Vect2(kFar, kFar));
    PhysicsItem* killer = Add("ball", Vect2(500, 500));
    PhysicsItem* victim = Add("ball", Vect2(0, -99));
    victim->Combat()->mLastAttackerHitGUID = killer->GetGUID();
    victim->Body()->mAirVelocity = Vect2(0, -600);
    test_support::SimEventLog events(mSim->GetEventManager());
    const uint32_t death = Sim::cDeathEvent(mSim.get(), 0, Sim::cDeathEvent::REASON_PHYSICS, Vect2()).GetHashID();

    Step();
    EXPECT_EQ(victim->Combat()->mKillOutright, 1);
    EXPECT_EQ(victim->Combat()->mKilledBy, std::vector<uint32_t>{killer->GetGUID()});
    EXPECT_EQ(killer->Combat()->mKilled, std::vector<uint32_t>{victim->GetGUID()});
    EXPECT_EQ(events.Count(death), 1);

    Steps(3);
    EXPECT_EQ(victim->Combat()->mKillOutright, 1) << "dead already";
    EXPECT_EQ(events.Count(death), 1);
    EXPECT_GT(victim->Body()->mOutOfBoundsTime, 3.5f * kDt) << "counts while outside";
}

TEST_F(PhysicsStep, ATetherPinsTheFarSide)
{
    PhysicsItem* a = Add("ball", Vect2(0, 500));
    PhysicsItem* b = Add("ball", Vect2(2000, 500));
    a->Body()->mIgnoreGravity = b->Body()->mIgnoreGravity = true;
    a->Body()->TetherTo(b->Body());
    EXPECT_EQ(b->Body()->mTetheredTo.count(a->GetGUID()), 1u) << "both ways";

    Vect2 min, max;
    mSim->SetShouldTether(false);
    a->Body()->GetBounds(min, max);
    EXPECT_FLOAT_EQ(min.x, -kFar) << "tethers only count when the simulation tethers";
    mSim->SetShouldTether(true);
    a->Body()->GetBounds(min, max);
    EXPECT_FLOAT_EQ(min.x, 0.0f);
    b->Body()->GetBounds(min, max);
    EXPECT_FLOAT_EQ(max.x, 2000.0f);

    // Flying on outward, a turns back at its own x.
    a->Body()->mAirVelocity = Vect2(-600, 0);
    Step();
    EXPECT_GE(a->Body()->mPosition.x, 0.0f);
    EXPECT_GT(a->Body()->mAirVelocity.x, 0.0f);

    a->SetTag("ignoretether");
    a->Body()->GetBounds(min, max);
    EXPECT_FLOAT_EQ(min.x, -kFar);
}

TEST_F(PhysicsStep, ItemsThatDoNotMoveThemselves)
{
    Define("gem", "powerup", "Radius = 4");
    PhysicsItem* owner = Add("ball", Vect2(100, 200), false);
    PhysicsItem* gem = Add("gem", Vect2(0, 0));
    gem->mOwnerGUID = owner->GetGUID();
    Step();
    EXPECT_STREQ(gem->Body()->GetCollisionStateString(), "limbo");
    EXPECT_EQ(gem->Body()->mPosition, owner->Body()->mPosition);
    EXPECT_FALSE(gem->Body()->mFacingRight);

    PhysicsItem* held = Add("ball", Vect2(0, 500));
    held->AddGrapple()->mGrappled = true;
    Step();
    EXPECT_EQ(held->Body()->mPosition, Vect2(0, 500)) << "a grappled item is carried, not moved";

    Define("statue", "prop", "Radius = 4, Fixed = true");
    PhysicsItem* statue = Add("statue", Vect2(0, 900));
    statue->Body()->SetInAir();
    Step();
    EXPECT_STREQ(statue->Body()->GetCollisionStateString(), "Fixed");
    EXPECT_EQ(statue->Body()->mPosition, Vect2(0, 900));
}

TEST_F(PhysicsStep, LeavingTheAirClearsThePounceTarget)
{
    UseLevel(LevelBuilder().Floor(-1000, 1000, 0).Build());
    PhysicsItem* ball = Add("ball", Vect2(0, 100));
    ball->GetGameItemInfo().mPounceTarget = 7;
    Step();
    EXPECT_EQ(ball->GetGameItemInfo().mPounceTarget, 7u) << "kept while flying";
    Steps(60);
    ASSERT_EQ(ball->Body()->mCollisionStatus, Sim::COLLISION_GROUND);
    EXPECT_EQ(ball->GetGameItemInfo().mPounceTarget, Sim::cGameItem::kNone);
}

TEST_F(PhysicsStep, AttributeTable)
{
    Define("tuned", "ai",
           "ShimmyOffset = {1, 2}, CanShimmy = true, CanPoleGrab = true, PoleGrabOffset = {3, 4}, "
           "PoleClimbOffset = {5, 6}, PoleGrabMPOffset = {7, 8}, PoleGrabRadius = 9, Radius = 10, "
           "GroundFriction = 11, GravityMultiplier = 12, LedgeHangDist = 13, BounceSpeedThresh = 14, "
           "GroundBouncePercent = 15, WallBouncePercent = 16, GroundBounceLateralPercent = 17, "
           "CollisionHeight = 18, IgnoreBounds = true, Fixed = true");
    // Wrong types keep the defaults.
    Define("odd", "ai", "Radius = 'wide', CanShimmy = 1, ShimmyOffset = 3, Fixed = 'yes'");
    Define("plain", "ai", "");

    const Sim::sPhysicsObjectAttributes& t = Add("tuned", Vect2())->Body()->GetPhysicsAttributes();
    EXPECT_EQ(t.mShimmyOffset, Vect2(1, 2));
    EXPECT_TRUE(t.mCanShimmy);
    EXPECT_TRUE(t.mCanPoleGrab);
    EXPECT_EQ(t.mPoleGrabOffset, Vect2(3, 4));
    EXPECT_EQ(t.mPoleClimbOffset, Vect2(5, 6));
    EXPECT_EQ(t.mPoleGrabMPOffset, Vect2(7, 8));
    const float numbers[] = {t.mPoleGrabRadius,         t.mRadius,           t.mGroundFriction,
                             t.mGravityMultiplier,      t.mLedgeHangDist,    t.mBounceSpeedThresh,
                             t.mGroundBouncePercent,    t.mWallBouncePercent, t.mGroundBounceLateralPercent,
                             t.mCollisionHeight};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(numbers[i], float(i + 9)) << i;
    EXPECT_TRUE(t.mIgnoreBounds);
    EXPECT_TRUE(t.mFixed);

    for (const char* name : {"odd", "plain"}) {
        const Sim::sPhysicsObjectAttributes& d = Add(name, Vect2())->Body()->GetPhysicsAttributes();
        EXPECT_EQ(d.mRadius, 1.0f) << name;
        EXPECT_EQ(d.mPoleGrabRadius, 0.0f) << name << ": no pole reach without the key";
        EXPECT_EQ(d.mBounceSpeedThresh, 1152.0f) << name;
        EXPECT_EQ(d.mGroundBouncePercent, 0.1f) << name;
        EXPECT_EQ(d.mWallBouncePercent, 0.5f) << name;
        EXPECT_EQ(d.mGroundBounceLateralPercent, 1.0f) << name;
        EXPECT_FALSE(d.mCanShimmy) << name;
        EXPECT_FALSE(d.mFixed) << name;
        EXPECT_EQ(d.mShimmyOffset, Vect2()) << name;
    }
}

}  // namespace
