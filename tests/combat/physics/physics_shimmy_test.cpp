// Shimmy tracks, poles and scripted paths.

#include <gtest/gtest.h>

#include <cmath>

#include "combat/physics/physics_path.h"
#include "foundation/hash.h"
#include "sim/moving_platform_component.h"
#include "sim/platform_world.h"
#include "support/physics_world.h"

namespace {

using Sim::cPathElement;
using Sim::cPhysicsObject;
using Sim::cPhysicsPath;
using test_support::LevelBuilder;
using test_support::PhysicsItem;

class PhysicsShimmy : public test_support::PhysicsWorld {
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        // Hands 40 above the centre on level tracks; 10 ahead and 30 up on vertical ones.
        Define("monkey", "ai",
               "Radius = 10, CanShimmy = true, ShimmyOffset = { 0, 40 }, PoleClimbOffset = { 10, 30 }, "
               "CanPoleGrab = true, PoleGrabOffset = { 10, 40 }, PoleGrabRadius = 16, PoleGrabMPOffset = { 0, -5 }");
        Define("stiff", "ai", "Radius = 10, CanPoleGrab = true, PoleGrabOffset = { 10, 40 }");
    }
    // Caught on track 0, segment `index` at projection q, shimmying at `speed`.
    PhysicsItem* Hang(int index, float q, Vect2 speed, bool facingRight = true)
    {
        PhysicsItem* item = Add("monkey", Vect2(), facingRight);
        item->SetTag("shimmy");
        cPhysicsObject& body = *item->Body();
        body.mCollisionStatus = Sim::COLLISION_SHIMMY;
        body.mShimmyLocation.mShimmyTrackID = 0;
        body.mShimmyLocation.mShimmySegIndex = index;
        body.mShimmyLocation.mShimmySegProjection = q;
        body.mShimmyVelocity = speed;
        body.UpdateShimmyPhysics(0.0f);  // places it
        return item;
    }
    Sim::cPhysicsObject::sShimmyLocation Location(PhysicsItem* item) { return item->Body()->mShimmyLocation; }
};

TEST_F(PhysicsShimmy, CatchingATrack)
{
    UseLevel(LevelBuilder().ShimmyTrack({Vect2(0, 100), Vect2(200, 100), Vect2(200, 300)}).Build());
    struct Case {
        const char* name;
        Vect2 from, to, velocity;
        const char* tag;
        bool caught;
        bool facingRight;
        int segment;
        Vect2 at;
        float w;
    };
    const Case cases[] = {
        {"falling through a level track", Vect2(50, 70), Vect2(50, 50), Vect2(0, -100), "", true, true, 0,
         Vect2(50, 100), 0.25f},
        {"rising through it", Vect2(50, 50), Vect2(50, 70), Vect2(0, 100), "", false, true, 0, Vect2(), 0},
        {"forbidden by the state", Vect2(50, 70), Vect2(50, 50), Vect2(0, -100), "noshimmy", false, true, 0, Vect2(),
         0},
        {"while hit", Vect2(50, 70), Vect2(50, 50), Vect2(0, -100), "hit", false, true, 0, Vect2(), 0},
        {"while attacking", Vect2(50, 70), Vect2(50, 50), Vect2(0, -100), "attack", false, true, 0, Vect2(), 0},
        {"while pouncing", Vect2(50, 70), Vect2(50, 50), Vect2(0, -100), "pouncing", false, true, 0, Vect2(), 0},
        // The climbing hands (10 ahead, 30 up) cross the vertical section, even when rising.
        {"reaching a vertical section", Vect2(180, 200), Vect2(200, 200), Vect2(600, 100), "", true, true, 1,
         Vect2(200, 230), 0.65f},
        // Facing away, the climbing hands (10 behind) miss and only the hands straight above the centre
        // reach it: probe C hits, the position comes from probe B.
        {"straight above the centre", Vect2(195, 250), Vect2(205, 250), Vect2(600, 0), "", true, false, 1,
         Vect2(190, 280), 0.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mBodies.clear();
        PhysicsItem* item = Add("monkey", c.from, c.facingRight);
        if (*c.tag) item->SetTag(c.tag);
        cPhysicsObject& body = *item->Body();
        body.mAirVelocity = c.velocity;
        body.mHighestPoint = 400.0f;
        body.mTimeInCollisionState = 0.5f;
        EXPECT_EQ(body.TestForShimmy(c.from, c.to), c.caught);
        if (!c.caught) {
            EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_AIR);
            EXPECT_EQ(item->CountEvents("onshimmystart"), 0);
            continue;
        }
        EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_SHIMMY);
        EXPECT_EQ(body.mShimmyLocation.mShimmyTrackID, 0);
        EXPECT_EQ(body.mShimmyLocation.mShimmySegIndex, c.segment);
        EXPECT_NEAR(body.mShimmyLocation.mShimmySegProjection, c.w, 1e-5f);
        EXPECT_NEAR(body.mPosition.x, c.at.x, 1e-3f);
        EXPECT_NEAR(body.mPosition.y, c.at.y, 1e-3f);
        EXPECT_EQ(body.mAirVelocity, Vect2());
        EXPECT_EQ(body.mLastAirVelocity, c.velocity);
        EXPECT_FLOAT_EQ(body.mLastFallHeight, 400.0f - c.at.y);
        EXPECT_EQ(body.mTimeInCollisionState, 0.5f) << "the flight's time goes on counting";
        EXPECT_EQ(item->CountEvents("onshimmystart"), 1);
    }
}

TEST_F(PhysicsShimmy, TheAirStepCatchesATrackOnlyWhenItMayStick)
{
    UseLevel(LevelBuilder().ShimmyTrack({Vect2(0, 100), Vect2(400, 100)}).Build());
    for (const bool canStick : {true, false}) {
        SCOPED_TRACE(canStick ? "canstick" : "no canstick");
        mBodies.clear();
        PhysicsItem* item = Add("monkey", Vect2(100, 65), true);
        item->SetTag("canstick", canStick);
        item->SetTag("shimmy");
        item->Body()->mAirVelocity = Vect2(0, -300);
        Step();
        EXPECT_EQ(item->Body()->mCollisionStatus, canStick ? Sim::COLLISION_SHIMMY : Sim::COLLISION_AIR);
        if (canStick) {
            EXPECT_EQ(item->Body()->mPosition, Vect2(100, 60)) << "placed by the shimmy step";
        }
    }
}

TEST_F(PhysicsShimmy, WalkingAlongATrack)
{
    // Level, then down a vertical section, then level again.
    UseLevel(LevelBuilder()
                 .ShimmyTrack({Vect2(0, 100), Vect2(200, 100), Vect2(200, -100), Vect2(400, -100)})
                 .Build());

    // 120 units/s facing right over a 200-long segment: q grows 0.01 a step; hands 40 above the centre.
    PhysicsItem* right = Hang(0, 0.5f, Vect2(120, 0));
    EXPECT_EQ(right->Body()->mPosition, Vect2(100, 60));
    Steps(10);
    EXPECT_NEAR(Location(right).mShimmySegProjection, 0.6f, 1e-5f);
    EXPECT_NEAR(right->Body()->mPosition.x, 120.0f, 1e-3f);
    EXPECT_FLOAT_EQ(right->Body()->mPosition.y, 60.0f);

    // Facing left the same speed goes toward the start, and stops at it.
    PhysicsItem* left = Hang(0, 0.05f, Vect2(120, 0), false);
    Steps(10);
    EXPECT_EQ(Location(left).mShimmySegIndex, 0);
    EXPECT_EQ(Location(left).mShimmySegProjection, 0.0f);
    EXPECT_EQ(left->Body()->mPosition, Vect2(0, 60));
    EXPECT_EQ(left->Body()->mCollisionStatus, Sim::COLLISION_SHIMMY) << "the state graph decides what follows";
    EXPECT_EQ(left->Body()->mShimmyVelocity, Vect2(120, 0));

    // Past the far end of the last segment q stays 1.
    PhysicsItem* last = Hang(2, 0.95f, Vect2(600, 0));
    Steps(5);
    EXPECT_EQ(Location(last).mShimmySegIndex, 2);
    EXPECT_EQ(Location(last).mShimmySegProjection, 1.0f);
    EXPECT_EQ(last->Body()->mPosition, Vect2(400, -140));
}

TEST_F(PhysicsShimmy, ATurnOntoAVerticalSectionStopsAtTheCorner)
{
    UseLevel(LevelBuilder()
                 .ShimmyTrack({Vect2(0, 100), Vect2(200, 100), Vect2(200, -100), Vect2(400, -100)})
                 .Build());
    // 0.98 + 0.1 passes the end; the centre (196, 60) projects 0.2 down the vertical section.
    PhysicsItem* item = Hang(0, 0.98f, Vect2(1200, 0));
    ASSERT_EQ(item->Body()->mPosition, Vect2(196, 60));
    Step();
    const cPhysicsObject& body = *item->Body();
    EXPECT_EQ(Location(item).mShimmySegIndex, 1);
    EXPECT_NEAR(Location(item).mShimmySegProjection, 0.2f, 1e-5f);
    EXPECT_EQ(body.mShimmyVelocity, Vect2()) << "stopped at the corner";
    // On the vertical section the climbing hands (10 ahead, 30 up) hold it.
    EXPECT_NEAR(body.mPosition.x, 190.0f, 1e-3f);
    EXPECT_NEAR(body.mPosition.y, 30.0f, 1e-3f);

    // Climbing down (negative y speed on a section that points down) carries over onto the level one.
    item->Body()->mShimmyVelocity = Vect2(0, -1200);  // 0.1 of the section a step
    Steps(10);
    EXPECT_EQ(Location(item).mShimmySegIndex, 2);
}

TEST_F(PhysicsShimmy, AMoveOutThroughASideBoundIsUndone)
{
    mSim->SetBounds(Vect2(-1000, -1000), Vect2(150, 1000));
    UseLevel(LevelBuilder().ShimmyTrack({Vect2(0, 100), Vect2(400, 100)}).Build());
    PhysicsItem* item = Hang(0, 0.36f, Vect2(240, 0));  // x 144, 4 a step
    Step();
    EXPECT_NEAR(item->Body()->mPosition.x, 148.0f, 1e-3f);
    const auto kept = Location(item);
    Step();
    EXPECT_NEAR(item->Body()->mPosition.x, 148.0f, 1e-3f);
    EXPECT_EQ(Location(item).mShimmySegProjection, kept.mShimmySegProjection);
    // Back inward it moves again.
    item->Body()->TurnAround();
    Step();
    EXPECT_NEAR(item->Body()->mPosition.x, 144.0f, 1e-3f);
}

TEST_F(PhysicsShimmy, LettingGoOfATrack)
{
    UseLevel(LevelBuilder().ShimmyTrack({Vect2(0, 100), Vect2(400, 100)}).Build());
    struct Case {
        const char* name;
        Vect2 velocity;
        const char* addTag;
        const char* removeTag;
    };
    const Case cases[] = {
        {"a jump", Vect2(0, 400), "", ""},
        {"a hit", Vect2(), "hit", ""},
        {"the tag gone", Vect2(), "", "shimmy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsItem* item = Hang(0, 0.5f, Vect2(60, 0));
        item->Body()->mAirVelocity = c.velocity;
        if (*c.addTag) item->SetTag(c.addTag);
        if (*c.removeTag) item->SetTag(c.removeTag, false);
        EXPECT_EQ(item->Body()->UpdateShimmyPhysics(kDt), kDt);
        const cPhysicsObject& body = *item->Body();
        EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_AIR);
        EXPECT_EQ(body.mShimmyLocation.mShimmyTrackID, -1);
        EXPECT_EQ(body.mShimmyLocation.mShimmySegIndex, -1);
        EXPECT_EQ(body.mShimmyLocation.mShimmySegProjection, 0.0f);
        EXPECT_EQ(body.mHighestPoint, body.mPosition.y);
        EXPECT_EQ(body.mAirVelocity, c.velocity);
    }
}

TEST_F(PhysicsShimmy, AStatusWhoseSurfaceIsMissingFallsBackToTheAir)
{
    // As after restoring a state saved on another level: nothing it names exists here.
    UseLevel(LevelBuilder().ShimmyTrack({Vect2(0, 100), Vect2(400, 100)}).Build());
    struct Case {
        const char* name;
        int status;
        int track, segment;
        bool fallsToAir;
    };
    const Case cases[] = {
        {"track index past the end", Sim::COLLISION_SHIMMY, 3, 0, true},
        {"segment index past the end", Sim::COLLISION_SHIMMY, 0, 9, true},
        {"negative indices", Sim::COLLISION_SHIMMY, -1, -1, true},
        {"a wall that is not there", Sim::COLLISION_WALL, 0, 0, true},
        {"a ledge that is not there", Sim::COLLISION_LEDGE, 0, 0, true},
        {"a pole that is not there, pinned", Sim::COLLISION_POLE, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsItem* item = Add("monkey", Vect2(50, 50), true);
        for (const char* tag : {"shimmy", "Wall", "Ledge"}) item->SetTag(tag);
        cPhysicsObject& body = *item->Body();
        body.mCollisionStatus = c.status;
        body.mShimmyLocation.mShimmyTrackID = c.track;
        body.mShimmyLocation.mShimmySegIndex = c.segment;
        body.mCurrentCollisionSegment = Sim::sCollisionSegmentIdentifier(0, 77);
        body.mOnPoleIndex = 5;
        item->State()->mNamedPositions[Util::HashI("hand")] = Vect2(0, 0);
        body.Pin(Util::HashI("hand"));
        Step();
        if (c.fallsToAir) {
            EXPECT_NE(body.mCollisionStatus, c.status);
        } else {
            EXPECT_EQ(body.mCollisionStatus, c.status);
            EXPECT_EQ(body.mPosition, Vect2(50, 50));
        }
    }
}

TEST_F(PhysicsShimmy, ShimmyQueries)
{
    UseLevel(LevelBuilder()
                 .ShimmyTrack({Vect2(0, 0), Vect2(100, 100), Vect2(300, 100), Vect2(300, -100)})
                 .ShimmyTrack({Vect2(500, 0), Vect2(500, 200)})
                 .Build());
    const float quarter = 0.785398163f;
    struct Case {
        int track, segment;
        float q;
        bool facingRight;
        float angle;
        bool bottom;
    };
    const Case cases[] = {
        {0, 0, 0.5f, true, quarter, false},   // up the slope the way it faces
        {0, 0, 0.5f, false, -quarter, false}, // the same slope facing the other way
        {0, 1, 0.5f, true, 0.0f, false},
        // A vertical section never points right: facing right reverses its angle.
        {0, 2, 0.5f, true, 1.5707964f, false},  // the last section points down
        {0, 2, 1.0f, true, 1.5707964f, true},   // at its lower end
        {0, 2, 1.0f, false, -1.5707964f, true},
        {1, 0, 0.0f, true, -1.5707964f, true},  // a single upward section, at its start
        {1, 0, 0.3f, false, 1.5707964f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "track " << c.track << " segment " << c.segment << " q " << c.q);
        PhysicsItem* item = Add("monkey", Vect2(), c.facingRight);
        cPhysicsObject& body = *item->Body();
        body.mCollisionStatus = Sim::COLLISION_SHIMMY;
        body.mShimmyLocation.mShimmyTrackID = c.track;
        body.mShimmyLocation.mShimmySegIndex = c.segment;
        body.mShimmyLocation.mShimmySegProjection = c.q;
        ASSERT_NE(body.GetShimmySegment(), nullptr);
        EXPECT_NEAR(body.GetShimmyAngle(), c.angle, 1e-5f);
        EXPECT_EQ(body.IsAtBottomOfShimmy(), c.bottom);
        body.mCollisionStatus = Sim::COLLISION_AIR;
        EXPECT_EQ(body.GetShimmySegment(), nullptr);
        EXPECT_EQ(body.GetShimmyAngle(), 0.0f);
        EXPECT_FALSE(body.IsAtBottomOfShimmy());
    }
}

TEST_F(PhysicsShimmy, CatchingAndHangingFromAPole)
{
    UseLevel(LevelBuilder().Pole(Vect2(100, 100)).Pole(Vect2(300, 100)).Build());
    struct Case {
        const char* name;
        const char* type;
        Vect2 from, to;
        bool facingRight;
        const char* tag;
        bool caught;
    };
    const Case cases[] = {
        // The hands (10 ahead, 40 up) pass 5 from the pole at (100, 100).
        {"hands pass within reach", "monkey", Vect2(85, 70), Vect2(85, 55), true, "", true},
        {"hands pass out of reach", "monkey", Vect2(65, 70), Vect2(65, 55), true, "", false},
        {"the pole is behind", "monkey", Vect2(115, 70), Vect2(115, 55), true, "", false},
        {"facing it from the right", "monkey", Vect2(115, 70), Vect2(115, 55), false, "", true},
        {"nopole", "monkey", Vect2(85, 70), Vect2(85, 55), true, "nopole", false},
        {"while hit", "monkey", Vect2(85, 70), Vect2(85, 55), true, "hit", false},
        {"no grab radius given", "stiff", Vect2(90, 61), Vect2(90, 59), true, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsItem* item = Add(c.type, c.from, c.facingRight);
        if (*c.tag) item->SetTag(c.tag);
        cPhysicsObject& body = *item->Body();
        body.mAirVelocity = Vect2(0, -900);
        body.mHighestPoint = 200;
        EXPECT_EQ(body.TestForPole(c.from, c.to), c.caught);
        EXPECT_EQ(item->CountEvents("onpolegrab"), c.caught ? 1 : 0);
        if (!c.caught) {
            EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_AIR);
            continue;
        }
        EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_POLE);
        EXPECT_EQ(body.mOnPoleIndex, 0);
        EXPECT_EQ(body.mPosition, Vect2(90, 60)) << "the grab offset is not mirrored";
        EXPECT_EQ(body.mAirVelocity, Vect2());
        EXPECT_EQ(body.mLastAirVelocity, Vect2(0, -900));
        EXPECT_FLOAT_EQ(body.mLastFallHeight, 140.0f);
    }

    // Hanging: still until pinned, then the hand sits at the pole plus the offset (0, -5).
    PhysicsItem* item = Add("monkey", Vect2(85, 70), true);
    cPhysicsObject& body = *item->Body();
    body.mAirVelocity = Vect2(0, -900);
    ASSERT_TRUE(body.TestForPole(Vect2(85, 70), Vect2(85, 55)));
    Steps(3);
    EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_POLE);
    EXPECT_EQ(body.mPosition, Vect2(90, 60));
    const uint32_t hand = Util::HashI("hand");
    item->State()->mNamedPositions[hand] = Vect2(104, 98);
    body.Pin(hand);
    Step();
    EXPECT_EQ(body.mPosition, Vect2(86, 57));

    // A jump lets go; the pole index stays.
    body.mAirVelocity = Vect2(200, 500);
    EXPECT_EQ(body.UpdateOnPolePhysics(kDt), kDt);
    EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_AIR);
    EXPECT_EQ(body.mOnPoleIndex, 0);
}

class PhysicsPathFollow : public test_support::PhysicsWorld {
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        Define("actor", "ai", "Radius = 10");
    }
    static cPhysicsPath Path(std::initializer_list<cPathElement> elements, int end = cPhysicsPath::END_AIR,
                             float groundSpeed = 0.0f, Vect2 airVel = Vect2())
    {
        cPhysicsPath path;
        for (const cPathElement& e : elements) path.AddPathElement(e);
        path.mEndAction = cPhysicsPath::eEndAction(end);
        path.mEndGroundSpeed = groundSpeed;
        path.mEndAirVel = airVel;
        return path;
    }
};

TEST_F(PhysicsPathFollow, FollowsMirroredAndEndsInTheAir)
{
    PhysicsItem* item = Add("actor", Vect2(0, 500), false);
    cPhysicsObject& body = *item->Body();
    body.mAirVelocity = Vect2(30, 40);
    body.SetPhysicsPath(Path({{Vect2(120, 0), 0.5f}, {Vect2(0, 60), 0.25f}}, cPhysicsPath::END_AIR, 0, Vect2(200, 50)));
    EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_PATH);
    EXPECT_EQ(body.mAirVelocity, Vect2());
    EXPECT_EQ(body.mLastAirVelocity, Vect2(30, 40));

    Step();
    EXPECT_NEAR(body.mPosition.x, -2.0f, 1e-4f) << "x mirrored for a left-facing actor";
    EXPECT_NEAR(body.mPhysicsPath.mPathElems.front().mTime, 0.5f - kDt, 1e-6f);
    Steps(40);
    EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_PATH);
    EXPECT_NEAR(body.mPosition.x, -60.0f, 1e-3f);
    EXPECT_NEAR(body.mPosition.y, 511.0f, 0.01f);
    // The path routine alone, up to the end: 4 steps of 1 unit up are left.
    int steps = 0;
    float left = 0.0f;
    while (body.mCollisionStatus == Sim::COLLISION_PATH && steps < 10) {
        left = body.UpdateFollowPathPhysics(kDt);
        ++steps;
    }
    EXPECT_GE(steps, 4);
    EXPECT_LE(steps, 5);
    EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_AIR);
    EXPECT_GE(left, 0.0f);
    EXPECT_LT(left, kDt);
    EXPECT_TRUE(body.mPhysicsPath.mPathElems.empty());
    EXPECT_NEAR(body.mPosition.x, -60.0f, 1e-3f);
    EXPECT_NEAR(body.mPosition.y, 515.0f, 0.01f) << "the path's last move counts";
    EXPECT_EQ(body.mAirVelocity, Vect2(-200, 50)) << "the end velocity is mirrored too";
}

TEST_F(PhysicsPathFollow, AGroundEndLandsWithTheEndSpeed)
{
    UseLevel(LevelBuilder().Floor(-500, 500, 0).Build());
    for (const bool facingRight : {true, false}) {
        SCOPED_TRACE(facingRight ? "facing right" : "facing left");
        PhysicsItem* item = Add("actor", Vect2(0, 30), facingRight);
        cPhysicsObject& body = *item->Body();
        body.SetPhysicsPath(Path({{Vect2(60, -60), 0.25f}}, cPhysicsPath::END_GROUND, 200));
        Steps(16);
        EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_GROUND);
        EXPECT_FLOAT_EQ(body.mPosition.y, 10.0f);
        // Set at the landing; friction has acted for at most one step since.
        EXPECT_NEAR(body.mProjectionSpeed, facingRight ? 200.0f : -200.0f, 200.0f * kDt + 1e-3f);
    }
}

TEST_F(PhysicsPathFollow, AGroundEndWithoutGroundStaysAirborneWithTheSpeedSet)
{
    PhysicsItem* item = Add("actor", Vect2(0, 30), true);
    cPhysicsObject& body = *item->Body();
    body.SetPhysicsPath(Path({{Vect2(60, 0), 0.1f}}, cPhysicsPath::END_GROUND, 150));
    body.mPhysicsRadius = 10.0f;
    body.mCollisionStatus = Sim::COLLISION_PATH;
    Vect2 at(6, 30);
    EXPECT_FALSE(body.StopFollowingPath(at, 0.0f, false));
    EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_AIR);
    EXPECT_EQ(body.mProjectionSpeed, 150.0f);
    EXPECT_FALSE(body.StopFollowingPath(at, 0.0f, false)) << "only a path status is left";
}

TEST_F(PhysicsPathFollow, AKnockbackBreaksThePathOff)
{
    PhysicsItem* item = Add("actor", Vect2(0, 500), true);
    cPhysicsObject& body = *item->Body();
    body.SetPhysicsPath(Path({{Vect2(100, 0), 2.0f}}, cPhysicsPath::END_GROUND, 300));
    Steps(3);
    body.SetVelocity(Vect2(-400, 300));
    Step();
    EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_AIR);
    EXPECT_EQ(body.mAirVelocity.x, -400.0f) << "the knockback, not the path's end velocity";
    EXPECT_NEAR(body.mPosition.x, 400.0f / 60.0f, 1e-3f) << "the path moved it for its last step";
    EXPECT_EQ(body.mProjectionSpeed, 0.0f);

    // A purely sideways velocity does not break it.
    PhysicsItem* other = Add("actor", Vect2(0, 500), true);
    other->Body()->SetPhysicsPath(Path({{Vect2(100, 0), 2.0f}}));
    other->Body()->mAirVelocity = Vect2(50, 0);
    Steps(2);
    EXPECT_EQ(other->Body()->mCollisionStatus, Sim::COLLISION_PATH);
}

TEST_F(PhysicsPathFollow, AnAirEndInsideAWallIsPushedOut)
{
    // A wall facing left at x = 100; the path ends with the circle 4 units into it.
    UseLevel(LevelBuilder().Wall(100, -500, 500, -1).Build());
    PhysicsItem* item = Add("actor", Vect2(0, 0), true);
    cPhysicsObject& body = *item->Body();
    body.SetPhysicsPath(Path({{Vect2(94, 0), 1.0f}}));
    body.mIgnoreCollisions = true;  // the air step after it must not move it
    Steps(60);
    Step();
    ASSERT_EQ(body.mCollisionStatus, Sim::COLLISION_AIR);
    EXPECT_NEAR(body.mPosition.x, 90.0f, 0.05f);
}

TEST_F(PhysicsPathFollow, APathOnAMovingPlatformIsCarriedAlong)
{
    // A platform that moves 60 to the right over a second, 1 unit a step.
    mSim->mLevel->mMovingPlatforms = {SimTest::MakePlatform(Vect2(0, 0), Vect2(60, 0), true)};
    mSim->mFactory = [](SimTest::TestSimulation& s) {
        s.Add<Sim::cGameItemManager>();
        s.Add<Sim::cMovingPlatformComponent>();
    };
    mSim->Reset();
    mSim->SetBounds(Vect2(-kFar, -kFar), Vect2(kFar, kFar));
    mItems = mSim->GetGameItemManager();
    Sim::cMovingPlatformComponent* platforms = mSim->GetComponent<Sim::cMovingPlatformComponent>();
    ASSERT_NE(platforms, nullptr);
    ASSERT_NE(mSim->GetCollisionWorld(1), nullptr);

    PhysicsItem* riding = Add("actor", Vect2(0, 100), true);
    PhysicsItem* still = Add("actor", Vect2(0, 100), true);
    riding->Body()->mContextWorld = 1;
    for (PhysicsItem* item : {riding, still}) item->Body()->SetPhysicsPath(Path({{Vect2(0, 60), 1.0f}}));
    for (int i = 0; i < 30; ++i) {
        platforms->GetManager().DoUpdate(kDt);
        Step();
    }
    EXPECT_NEAR(mSim->GetCollisionWorld(1)->GetOffset().x, 30.0f, 1e-3f);
    EXPECT_NEAR(riding->Body()->mPosition.x, 30.0f, 1e-3f) << "carried by the platform it stood in";
    EXPECT_NEAR(still->Body()->mPosition.x, 0.0f, 1e-6f);
    for (PhysicsItem* item : {riding, still}) EXPECT_NEAR(item->Body()->mPosition.y, 130.0f, 1e-3f);
}

}  // namespace
