// Flight: free fall against an independent flier, landing or bouncing, the
// graze, side bounds, head bumps and one-way floors.

#include <gtest/gtest.h>

#include <cmath>

#include "support/physics_world.h"

namespace {

using Sim::cPhysicsObject;
using test_support::LevelBuilder;
using test_support::PhysicsItem;

constexpr double kAirGravity = 941.76;

class PhysicsAir : public test_support::PhysicsWorld {
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        Define("ball", "ai", "Radius = 10");
        Define("crate", "prop", "Radius = 10");
    }
};

TEST_F(PhysicsAir, FreeFlightMatchesTheReferenceFlier)
{
    // From tests/combat/physics/flier_reference.py: start, velocity, gravity
    // multiplier, steps, then the position and velocity after them.
    struct Case {
        Vect2 p, v;
        float gravity;
        int steps;
        Vect2 endP, endV;
    };
    const Case cases[] = {
        {{0.0, 1000.0}, {0.0, 0.0}, 1.0, 60, {0, 521.271973}, {0, -941.759766}},
        {{-200.0, 0.0}, {350.0, 900.0}, 1.0, 90, {325, 278.74823}, {350, -512.640076}},
        {{100.0, 500.0}, {-120.5, 40.25}, 0.5, 45, {9.62500763, 394.809479}, {-120.5, -312.910065}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "flier" + std::to_string(n++);
        Define(name, "ai", "Radius = 10, GravityMultiplier = " + std::to_string(c.gravity));
        mBodies.clear();
        PhysicsItem* flier = Add(name.c_str(), c.p);
        flier->Body()->mAirVelocity = c.v;
        Steps(c.steps);
        EXPECT_NEAR(flier->Body()->mPosition.x, c.endP.x, 1e-3f) << name;
        EXPECT_NEAR(flier->Body()->mPosition.y, c.endP.y, 1e-3f) << name;
        EXPECT_NEAR(flier->Body()->mAirVelocity.x, c.endV.x, 1e-3f) << name;
        EXPECT_NEAR(flier->Body()->mAirVelocity.y, c.endV.y, 1e-3f) << name;
        EXPECT_FLOAT_EQ(flier->Body()->mHighestPoint, std::max(c.p.y, flier->Body()->mHighestPoint));
    }
}

TEST_F(PhysicsAir, FastPropsAndHitCharactersBounceOffFloors)
{
    struct Case {
        const char* type;
        bool hit;
        Vect2 v;
        bool bounces;
    };
    const Case cases[] = {
        {"crate", false, {300, -1500}, true},
        {"crate", false, {300, -1000}, false},  // below the threshold: lands
        {"ball", true, {0, -1500}, true},
        {"ball", false, {0, -1500}, false},     // a character not being hit lands
    };
    for (const Case& c : cases) {
        UseLevel(LevelBuilder().Floor(-1000, 1000, 0).Build());
        mBodies.clear();
        PhysicsItem* item = Add(c.type, Vect2(0, 20));
        if (c.hit) item->SetTag("hit");
        item->Body()->mAirVelocity = c.v;
        Step();
        const cPhysicsObject& body = *item->Body();
        const double vy = c.v.y - kAirGravity / 60.0;
        if (!c.bounces) {
            EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_GROUND) << c.type << c.v.y;
            continue;
        }
        EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_AIR) << c.type << c.v.y;
        EXPECT_EQ(item->CountEvents("ONBOUNCEOFFGROUND"), 1);
        EXPECT_NEAR(body.mLastAirVelocity.y, vy, 1e-3);
        // 10% of the speed into the floor comes back, all the speed along it
        // stays; the rest of the step is flown from there.
        const double t = 10.0 / (-vy / 60.0);
        const double rest = (1.0 - t) / 60.0;
        EXPECT_FLOAT_EQ(body.mAirVelocity.x, c.v.x);
        EXPECT_NEAR(body.mAirVelocity.y, -0.1 * vy - kAirGravity * rest, 1e-2);
        EXPECT_GT(body.mPosition.y, 10.0f);
        EXPECT_EQ(body.mBouncesThisTick, 1u);
    }
}

TEST_F(PhysicsAir, BouncesKeepTheirFractions)
{
    UseLevel(LevelBuilder().Floor(-1000, 1000, 0).Wall(500, 0, 1000, -1).Build());
    const Sim::cCollisionSegment* floor = mMap->GetCollisionSegment(0);
    const Sim::cCollisionSegment* wall = mMap->GetCollisionSegment(1);
    ASSERT_TRUE(wall->IsWall());
    struct Case {
        const Sim::cCollisionSegment* segment;
        Vect2 contact, v, position, after;
        const char* event;
    };
    const Case cases[] = {
        // A graze, with no speed into the floor, is pushed r + 4 clear.
        {floor, {0, 10}, {200, 0}, {0, 24}, {200, 0}, "ONBOUNCEOFFGROUND"},
        // A wall keeps half the speed into it and all the speed along it.
        {wall, {490, 300}, {600, 100}, {489.999f, 300}, {-300, 100}, "ONHITWALLINAIR"},
    };
    for (const Case& c : cases) {
        PhysicsItem* item = Add("ball", c.contact);
        item->Body()->mPhysicsRadius = 10;  // as every step sets it
        item->Body()->mAirVelocity = c.v;
        item->Body()->BounceOffSegment(CollisionPoint(c.contact, c.segment->mSegment.mNormal, 0.5f), c.segment);
        EXPECT_NEAR(item->Body()->mPosition.x, c.position.x, 1e-3f) << c.event;
        EXPECT_NEAR(item->Body()->mPosition.y, c.position.y, 1e-3f) << c.event;
        EXPECT_EQ(item->Body()->mAirVelocity, c.after) << c.event;
        EXPECT_EQ(item->Body()->mLastAirVelocity, c.v);
        EXPECT_EQ(item->CountEvents(c.event), 1);
    }

    // The same wall met by the sweep, with nothing to cling to, bounces.
    PhysicsItem* flier = Add("ball", Vect2(480, 300));
    flier->Body()->mIgnoreGravity = true;
    flier->Body()->mAirVelocity = Vect2(1200, 0);
    Step();
    EXPECT_EQ(flier->CountEvents("ONHITWALLINAIR"), 1);
    EXPECT_FLOAT_EQ(flier->Body()->mAirVelocity.x, -600.0f);
    EXPECT_LE(flier->Body()->mPosition.x, 490.0f);
}

TEST_F(PhysicsAir, AWallStruckJustBelowALedgeIsClimbed)
{
    // A wall facing left with a floor on its top: a ledge.
    Define("climber", "ai", "Radius = 10, LedgeHangDist = 60");
    for (bool canAttach : {true, false}) {
        UseLevel(LevelBuilder().Floor(500, 800, 300).Wall(500, 0, 300, -1).Build());
        const Sim::cCollisionSegment* wall = mMap->GetCollisionSegment(1);
        unsigned ledge = 0;
        ASSERT_TRUE(wall->GetTopLedgeNeighbourID(ledge));
        mBodies.clear();
        PhysicsItem* climber = Add("climber", Vect2(480, 280));
        if (canAttach) climber->SetTag("canattachtowall");
        climber->Body()->mIgnoreGravity = true;
        climber->Body()->mAirVelocity = Vect2(600, 0);
        Step();
        const cPhysicsObject& body = *climber->Body();
        if (canAttach) {
            EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_GROUND);
            EXPECT_EQ(body.mCurrentCollisionSegment.mID, ledge);
            EXPECT_FLOAT_EQ(body.mPosition.x, 510.0f);
            EXPECT_FLOAT_EQ(body.mPosition.y, 310.0f);
            EXPECT_EQ(climber->CountEvents("ONATTACHTOLEDGEHIGH"), 1);
            EXPECT_EQ(climber->CountEvents("ONLAND"), 0) << "a silent landing";
        } else {
            EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_AIR);
            EXPECT_EQ(climber->CountEvents("ONHITWALLINAIR"), 1);
            EXPECT_FLOAT_EQ(body.mAirVelocity.x, -300.0f);
        }
    }
}

TEST_F(PhysicsAir, ASideBoundTurnsTheFlierBack)
{
    mSim->SetBounds(Vect2(-1000, -kFar), Vect2(1000, kFar));
    Define("free", "ai", "Radius = 10, IgnoreBounds = true");
    PhysicsItem* bounded = Add("ball", Vect2(995, 0));
    PhysicsItem* free = Add("free", Vect2(995, 0));
    for (PhysicsItem* item : {bounded, free}) {
        item->Body()->mIgnoreGravity = true;
        item->Body()->mAirVelocity = Vect2(600, 0);
    }
    Step();
    // Half way through the step it meets x = 1000; the rest is flown back at -300.
    EXPECT_FLOAT_EQ(bounded->Body()->mAirVelocity.x, -300.0f);
    EXPECT_NEAR(bounded->Body()->mPosition.x, 1000.0f - 300.0f / 120.0f, 1e-3f);
    EXPECT_EQ(bounded->CountEvents("onbounceoffbounds"), 1);
    EXPECT_FLOAT_EQ(bounded->Body()->mTimeInCollisionState, 2 * kDt) << "two passes, dt each";

    EXPECT_FLOAT_EQ(free->Body()->mAirVelocity.x, 600.0f);
    EXPECT_FLOAT_EQ(free->Body()->mPosition.x, 1005.0f);
    EXPECT_EQ(free->CountEvents("onbounceoffbounds"), 0);
}

TEST_F(PhysicsAir, AHeadBumpHalvesTheClimb)
{
    UseLevel(LevelBuilder().Ceiling(-100, 100, 120).Build());
    Define("tall", "ai", "Radius = 10, CollisionHeight = 100");
    PhysicsItem* tall = Add("tall", Vect2(0, 20));
    PhysicsItem* short_ = Add("ball", Vect2(50, 20));
    tall->Body()->mAirVelocity = short_->Body()->mAirVelocity = Vect2(0, 300);
    Step();
    const double vy = 300.0 - kAirGravity / 60.0;
    EXPECT_NEAR(tall->Body()->mAirVelocity.y, -0.5 * vy, 1e-3);
    EXPECT_EQ(tall->CountEvents("ONHITWALLINAIR"), 1);
    EXPECT_NEAR(short_->Body()->mAirVelocity.y, vy, 1e-3) << "without a head nothing is bumped";
}

TEST_F(PhysicsAir, SomeItemsDropThroughOneWayFloors)
{
    UseLevel(LevelBuilder().OneWayFloor(-100, 100, 50).Floor(-1000, 1000, 0).Build());
    Define("ghost", "ai", "Radius = 10", "Tags = { 'IGNOREONEWAYPLATFORMS' }");
    PhysicsItem* ball = Add("ball", Vect2(0, 100));
    PhysicsItem* ghost = Add("ghost", Vect2(10, 100));
    Steps(60);
    EXPECT_EQ(ball->Body()->mCollisionStatus, Sim::COLLISION_GROUND);
    EXPECT_FLOAT_EQ(ball->Body()->mPosition.y, 60.0f);
    EXPECT_EQ(ghost->Body()->mCollisionStatus, Sim::COLLISION_GROUND);
    EXPECT_FLOAT_EQ(ghost->Body()->mPosition.y, 10.0f);
}

TEST_F(PhysicsAir, AHitCharacterIsPushedAwayFromItsNeighbour)
{
    struct Case {
        Vect2 neighbour;
        bool exact;  // at the very point: a random direction
    };
    const Case cases[] = {{{64, 0}, false}, {{0, 0}, true}, {{200, 0}, false}};
    for (const Case& c : cases) {
        mBodies.clear();
        PhysicsItem* hit = Add("ball", Vect2(1000, 1000));
        PhysicsItem* other = Add("ball", Vect2(1000, 1000) + c.neighbour);
        for (PhysicsItem* item : {hit, other}) item->Body()->mIgnoreGravity = true;
        hit->SetTag("hit");
        cDeterministicRand rng = mSim->GetRng();
        // Through the item manager, which activates both: the query only sees active items.
        mItems->DoPreUpdate();
        mItems->DoUpdate(kDt);
        Vect2 expected;
        if (c.exact) {
            const double phi = 2.0 * M_PI * double(rng.GetUnit());
            expected = Vect2(float(std::cos(phi)), float(std::sin(phi))) * (3767.04f * kDt);
        } else if (c.neighbour.Length() < 128.0f) {
            const float d = c.neighbour.Length();
            expected = c.neighbour * (-(128.0f - d) * 29.43f * kDt / d);
        }
        EXPECT_NEAR(hit->Body()->mAirVelocity.x, expected.x, 1e-2f) << c.neighbour.x;
        EXPECT_NEAR(hit->Body()->mAirVelocity.y, expected.y, 1e-2f) << c.neighbour.x;
        EXPECT_EQ(other->Body()->mAirVelocity, Vect2()) << "only the hit one moves";
        EXPECT_TRUE(hit->Body()->mShouldPushAway) << "the nearest ally, however far";
        hit->Body()->SetPosition(Vect2(-50000, -50000));
        other->Body()->SetPosition(Vect2(-50000, -50000));
    }
}

TEST_F(PhysicsAir, VelocityOperations)
{
    PhysicsItem* item = Add("ball", Vect2(0, 0));
    cPhysicsObject& body = *item->Body();
    body.mProjectionSpeed = 50;
    body.mAirVelocity = Vect2(10, 20);
    body.SetJumpVelocity(Vect2(5, 700), false);
    EXPECT_EQ(body.mAirVelocity, Vect2(15, 700));
    EXPECT_EQ(body.mProjectionSpeed, 50.0f);
    body.SetJumpVelocity(Vect2(5, 700), true);
    EXPECT_EQ(body.mAirVelocity, Vect2(5, 700));
    EXPECT_EQ(body.mProjectionSpeed, 0.0f);

    body.mAirVelocity = Vect2(-300, 300);
    EXPECT_FLOAT_EQ(body.GetAirAngle(), float(M_PI / 4));
    body.mAirVelocity = Vect2(-300, 0);
    EXPECT_EQ(body.GetAirAngle(), 0.0f);

    body.mAirWarpValid = true;
    body.SetVelocity(Vect2(-300, 90));
    EXPECT_TRUE(body.mAirWarpValid) << "a change of 96 or less keeps the warp";
    body.SetVelocity(Vect2(-300, 200));
    EXPECT_FALSE(body.mAirWarpValid);
    EXPECT_EQ(body.mAirVelocity, Vect2(-300, 200));
}

}  // namespace
