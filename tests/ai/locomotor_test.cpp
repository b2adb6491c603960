#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/string_builder.h"
#include "locomotor_world.h"
#include "support/log_capture.h"

using namespace AI;
using namespace lokotest;
using pathtest::Floor;
using pathtest::Jumper;
using pathtest::Wall;

namespace {

constexpr unsigned kNone = cLocomotor::kNone;

// Two floors with a gap that a jumper clears.
std::vector<Seg> Gap()
{
    return {Floor(100, 400, 100), Floor(600, 900, 100)};
}

std::vector<char> Write(cLocomotor& loco, SerializerMetaData* meta = nullptr)
{
    std::vector<char> bytes;
    Serializer s(bytes, meta);
    loco.Serialize(s);
    return bytes;
}

bool Read(cLocomotor& loco, const std::vector<char>& bytes)
{
    BinaryReaderChecked reader(bytes);
    Serializer s(reader);
    loco.Serialize(s);
    return !s.Failed();
}

std::string Debug(const cLocomotor& loco)
{
    cStringBuilder out(256);
    loco.GetDebugString(out);
    return out.c_str();
}

}  // namespace

TEST(Locomotor, GoToPlatformPosPlacesTheSpotOnThePlatform)
{
    World w({Floor(100, 300, 100), Floor(500, 700, 300)}, 0, Jumper());
    cLocomotor& loco = w.mEnemy.Loco();
    struct Case {
        float t, offset;
        bool right;
        float expected;
    };
    const Case cases[] = {
        {0.5f, 0.0f, true, 200.0f},     // the middle
        {1.7f, -32.0f, false, 268.0f},  // t clamped to the right end first
        {0.0f, -32.0f, true, 100.0f},   // held to the left end
        {1.0f, 50.0f, true, 300.0f},    // held to the right end
    };
    for (const Case& c : cases) {
        loco.GoToPlatformPos(0, c.t, c.offset, c.right);
        const cLocomotor::sBehaviourDest& d = loco.GetBehaviourDest();
        EXPECT_FLOAT_EQ(d.mPosition, c.expected) << c.t << " " << c.offset;
        EXPECT_TRUE(d.mValid);
        EXPECT_EQ(d.mPlatform, 0u);
        EXPECT_TRUE(d.mCareAboutPosition);
        EXPECT_FALSE(d.mFacingOnly);
        EXPECT_EQ(d.mFacing, c.right);
    }
    // Ids that name no platform change nothing.
    loco.PreFrame();
    for (unsigned bad : {2u, 99u, kNone}) loco.GoToPlatformPos(bad, 0.5f, 0.0f, false);
    EXPECT_FALSE(loco.GetBehaviourDest().mValid);
    EXPECT_FLOAT_EQ(loco.GetBehaviourDest().mPosition, 300.0f);
    EXPECT_EQ(loco.GetBehaviourDest().mPlatform, 0u);
}

TEST(Locomotor, FacePointComparesWithTheStoredSpot)
{
    World w({Floor(100, 300, 100)}, 0, Jumper());
    cLocomotor& loco = w.mEnemy.Loco();
    w.Stand(120, 150);
    loco.GoToPlatformPos(0, 0.5f, 0.0f, true);  // spot 200
    struct Case {
        float x;
        bool right;
    };
    for (const Case& c : {Case{200.0f, false}, Case{200.5f, true}, Case{150.0f, false}, Case{110.0f, false}}) {
        loco.PreFrame();
        loco.FacePoint(Vect2(c.x, 0.0f));
        const cLocomotor::sBehaviourDest& d = loco.GetBehaviourDest();
        EXPECT_EQ(d.mFacing, c.right) << c.x;
        EXPECT_TRUE(d.mValid);
        EXPECT_TRUE(d.mFacingOnly);
        // The rest of the destination is kept.
        EXPECT_EQ(d.mPlatform, 0u);
        EXPECT_FLOAT_EQ(d.mPosition, 200.0f);
        EXPECT_TRUE(d.mCareAboutPosition);
    }
}

TEST(Locomotor, OrdersLastOneStep)
{
    World w(Gap(), 0, Jumper());
    cLocomotor& loco = w.mEnemy.Loco();
    w.Stand(200, 150);
    EXPECT_EQ(w.Step(), cLocomotor::kNothing);
    loco.GoToPlatform(1);
    EXPECT_EQ(loco.GetDestPlatform(), 1u);
    loco.PreFrame();
    EXPECT_EQ(loco.GetDestPlatform(), kNone);
    EXPECT_EQ(w.Step(), cLocomotor::kNothing);
    EXPECT_FALSE(w.mEnemy.Controls().mForward || w.mEnemy.Controls().mBack);
}

TEST(Locomotor, FacingOnlyTurnsAndGoToPlatformThenFollowsAPath)
{
    World w(Gap(), 0, Jumper());
    cLocomotor& loco = w.mEnemy.Loco();
    w.Stand(200, 150, true);
    loco.GoToPlatformPos(1, 0.5f, 0.0f, true);
    loco.PreFrame();
    loco.FacePoint(Vect2(0, 0));  // left of the stored spot 750
    EXPECT_EQ(w.Step(), cLocomotor::kMoving);
    EXPECT_EQ(loco.GetDebugText(), "turning around");
    EXPECT_TRUE(w.mEnemy.Controls().mBack);
    EXPECT_FALSE(loco.GetPath().IsValid());

    w.mEnemy.mPhysics->mFacingRight = false;
    EXPECT_EQ(w.Step(), cLocomotor::kArrived);
    EXPECT_EQ(loco.GetDebugText(), "facing the right way");

    // The next step's order goes to the platform: a path this time.
    loco.PreFrame();
    loco.GoToPlatform(1);
    EXPECT_EQ(w.Step(), cLocomotor::kMoving);
    EXPECT_TRUE(loco.GetPath().IsValid());
    EXPECT_EQ(loco.GetPath().GetGoalPlatform(), 1u);
    EXPECT_EQ(loco.GetDebugText(), "go to jump point");
    EXPECT_EQ(w.mSim.Pathfinder().GetPathsCalculated(), 1u);
    // A kept path is followed, not searched again.
    EXPECT_EQ(w.Step(), cLocomotor::kMoving);
    EXPECT_EQ(w.mSim.Pathfinder().GetPathsCalculated(), 1u);
}

TEST(Locomotor, NoNewPathInTheAir)
{
    World w(Gap(), 0, Jumper());
    cLocomotor& loco = w.mEnemy.Loco();
    w.Stand(200, 150);
    w.Fly(200, 300, Vect2(0, 100));
    w.mEnemy.mState->Set({"aircontrol"});
    loco.GoToPlatform(1);
    EXPECT_EQ(w.Step(), cLocomotor::kNothing);
    EXPECT_EQ(loco.GetDebugText(), "need new path, but I'm in the air");
    EXPECT_FALSE(loco.GetPath().IsValid());
    EXPECT_EQ(w.mSim.Pathfinder().GetPathsCalculated(), 0u);
    EXPECT_TRUE(w.mEnemy.mPhysics->mVelocities.empty());
    const AI::sAIControls& c = w.mEnemy.Controls();
    EXPECT_FALSE(c.mForward || c.mBack || c.mJump || c.mJumpDown);

    // Landed: the path is found.
    w.Stand(200, 150);
    EXPECT_EQ(w.Step(), cLocomotor::kMoving);
    EXPECT_TRUE(loco.GetPath().IsValid());
}

TEST(Locomotor, CantFindPathIsReportedAndAskedAgain)
{
    // Floors far apart: a walker cannot cross.
    World w(Gap(), 0, sPathingCaps());
    cLocomotor& loco = w.mEnemy.Loco();
    w.Stand(200, 150);
    loco.GoToPlatform(1);
    EXPECT_EQ(w.Step(), cLocomotor::kNothing);
    EXPECT_EQ(loco.GetDebugText(), "can't find path");
    EXPECT_TRUE(loco.CanDefinitelyNotGetToPlatform(1));
    EXPECT_FALSE(loco.CanGetToPlatform(1, false));
    EXPECT_TRUE(loco.CanDefinitelyNotGetToPlatform(kNone));
    EXPECT_FALSE(loco.CanGetToPlatform(kNone, false));
    EXPECT_FALSE(loco.CanGetToPlatform(5, false));
}

TEST(Locomotor, CanGetToPlatformAsksOneWayOrBoth)
{
    // A ledge that one can fall from but not climb back onto.
    sPathingCaps faller;
    faller.mMaxFallDownHeight = 300;
    World w({Floor(100, 400, 300), Wall(400, 300, 200), Floor(100, 1000, 100)}, 0, faller);
    cLocomotor& loco = w.mEnemy.Loco();
    w.Stand(200, 350);
    unsigned lower = kNone;
    for (const auto& p : w.mSim.Map().mPlatforms)
        if (p && p->GetMidPoint().y < 200) lower = p->mID;
    ASSERT_NE(lower, kNone);
    ASSERT_NE(lower, unsigned(w.mEnemy.mPhysics->GetEffectivePlatformID()));
    EXPECT_TRUE(loco.CanGetToPlatform(lower, false));
    EXPECT_EQ(w.mSim.Pathfinder().GetPathsCalculated(), 1u);
    // There and back: the second search fails.
    EXPECT_FALSE(loco.CanGetToPlatform(lower, true));
    EXPECT_EQ(w.mSim.Pathfinder().GetPathsCalculated(), 3u);
    // The way back is now known blocked: no search is made at all.
    EXPECT_FALSE(loco.CanGetToPlatform(lower, true));
    EXPECT_EQ(w.mSim.Pathfinder().GetPathsCalculated(), 3u);
    EXPECT_FALSE(loco.CanDefinitelyNotGetToPlatform(lower));
}

TEST(Locomotor, TakeOffWithinSixteenUnitsJumpsFartherWalks)
{
    struct Case {
        float offset;
        bool jumps;
        const char* debug;
    };
    const Case cases[] = {{15.0f, true, "following path"}, {17.0f, false, "go to jump point"}};
    for (const Case& c : cases) {
        World w(Gap(), 0, Jumper());
        cLocomotor& loco = w.mEnemy.Loco();
        w.Stand(200, 150, true);
        loco.GoToPlatform(1);
        ASSERT_EQ(w.Step(), cLocomotor::kMoving);
        const sPathTransition* t = loco.GetPath().GetNextTransition();
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->mTransitionType, TRANSITION_JUMP);
        ASSERT_EQ(t->mJumpType, JUMP_RIGHT);
        const float takeOff = t->mSourcePos.x;

        w.Stand(takeOff - c.offset, 150, true);
        loco.PreFrame();
        loco.GoToPlatform(1);
        EXPECT_EQ(w.Step(), cLocomotor::kMoving) << c.offset;
        const AI::sAIControls& controls = w.mEnemy.Controls();
        EXPECT_EQ(controls.mJump, c.jumps) << c.offset;
        EXPECT_TRUE(controls.mForward) << c.offset;
        EXPECT_FALSE(controls.mBack) << c.offset;
        EXPECT_EQ(loco.GetDebugText(), c.debug);
        if (c.jumps) {
            EXPECT_NEAR(controls.mJumpVelocity.x, 672.0f, 0.01f);
            EXPECT_NEAR(controls.mJumpVelocity.y, 1163.93f, 0.01f);
        }
    }
}

TEST(Locomotor, DoJumpSpeedsByStatus)
{
    sPathingCaps caps = Jumper();
    caps.mWallJumpSpeed = 800;
    caps.mWallJumpAngle = 0.5f;
    caps.mDoubleJumpSpeed = 500;
    caps.mDoubleJumpAngle = 1.2f;
    struct Case {
        int32_t status;
        bool right;
        Vect2 expected;
    };
    const Case cases[] = {
        {kGround, false, Vect2(-672.0f, 1163.93f)},
        {kGround, true, Vect2(672.0f, 1163.93f)},
        {kLedge, false, Vect2(-672.0f, 1163.93f)},
        {kWall, true, Vect2(800.0f * std::cos(0.5f), 800.0f * std::sin(0.5f))},
        {kAir, false, Vect2(-500.0f * std::cos(1.2f), 500.0f * std::sin(1.2f))},
    };
    for (const Case& c : cases) {
        World w(Gap(), 0, caps);
        w.mEnemy.mPhysics->mCollisionStatus = c.status;
        w.mEnemy.mPhysics->mFacingRight = c.right;
        w.mEnemy.Loco().DoJump();
        const AI::sAIControls& controls = w.mEnemy.Controls();
        EXPECT_TRUE(controls.mJump);
        EXPECT_NEAR(controls.mJumpVelocity.x, c.expected.x, 0.01f) << c.status;
        EXPECT_NEAR(controls.mJumpVelocity.y, c.expected.y, 0.01f) << c.status;
        EXPECT_FLOAT_EQ(w.mEnemy.Loco().GetCaps().mJumpSpeed, 1344.0f);
        EXPECT_FLOAT_EQ(w.mEnemy.Loco().GetCaps().mJumpAngle, 1.0471976f);
    }
}

TEST(Locomotor, AJumpThatChangesTheCapsRegistersANewJumper)
{
    World w(Gap(), 0, Jumper());
    cLocomotor& loco = w.mEnemy.Loco();
    cPathfinder& pf = w.mSim.Pathfinder();
    w.Stand(200, 150);
    EXPECT_TRUE(loco.CanGetToPlatform(1, false));
    ASSERT_EQ(pf.GetJumpCaps().size(), 1u);
    EXPECT_EQ(loco.GetCaps().mJumpID, 0u);
    EXPECT_FLOAT_EQ(pf.GetJumpCaps()[0].mJumpSpeed, 600.0f);

    loco.DoJump();
    EXPECT_EQ(loco.GetCaps().mJumpID, sPathingCaps::kNoJumpID);
    EXPECT_TRUE(loco.CanGetToPlatform(1, false));
    // The jump edges of the new set are its own, planned with its speed.
    ASSERT_EQ(pf.GetJumpCaps().size(), 2u);
    EXPECT_EQ(loco.GetCaps().mJumpID, 1u);
    EXPECT_FLOAT_EQ(pf.GetJumpCaps()[1].mJumpSpeed, 1344.0f);

    // Jumping again changes nothing more.
    loco.DoJump();
    EXPECT_EQ(loco.GetCaps().mJumpID, 1u);
}

TEST(Locomotor, WalkToPointByStateTags)
{
    struct Case {
        const char* what;
        std::initializer_list<const char*> tags;
        float target;     // the enemy stands at 500, facing right
        float distToEnd;  // to the end ahead; the radius is 24
        int result;
        bool forward, back;
    };
    const Case cases[] = {
        {"idle, there", {"idle"}, 520, 1000, 3, false, false},
        {"idle, ahead", {"idle"}, 540, 1000, 2, true, false},
        {"idle, ahead, at the edge", {"idle"}, 540, 24 * 1.2f, 3, false, false},
        {"idle, behind", {"idle"}, 400, 1000, 2, false, true},
        {"running, behind and far", {"running"}, 400, 1000, 2, false, true},
        {"running, behind and near", {"running"}, 450, 1000, 2, false, false},
        {"running, nearly there", {"running"}, 520, 1000, 2, false, false},
        {"running, ahead", {"running"}, 600, 1000, 2, true, false},
        {"running, ahead, at the edge", {"running"}, 600, 30, 3, false, false},
        {"starting, there", {"starting"}, 480, 1000, 3, false, false},
        {"starting, behind", {"starting"}, 400, 1000, 2, false, false},
        {"starting, ahead", {"starting"}, 600, 1000, 2, true, false},
        {"stopping", {"stopping"}, 600, 1000, 2, false, false},
        {"turning", {"turning"}, 400, 1000, 2, false, false},
        {"untagged, within 32", {}, 532, 1000, 2, false, false},
        {"untagged, ahead", {}, 600, 1000, 2, true, false},
        {"untagged, ahead, at the edge", {}, 600, 10, 3, false, false},
        {"untagged, behind", {}, 400, 1000, 2, false, true},
    };
    for (const Case& c : cases) {
        World w({Floor(0, 1000, 100)}, 0, Jumper());
        w.Stand(500, 150, true);
        w.mEnemy.mState->Set(c.tags);
        w.mEnemy.mPhysics->mDistanceToEnd = c.distToEnd;
        w.mEnemy.ClearControls();
        EXPECT_EQ(w.mEnemy.Loco().WalkToPoint(c.target), c.result) << c.what;
        EXPECT_EQ(w.mEnemy.Controls().mForward, c.forward) << c.what;
        EXPECT_EQ(w.mEnemy.Controls().mBack, c.back) << c.what;
    }
    // Off the ground a walk is over at once.
    World w({Floor(0, 1000, 100)}, 0, Jumper());
    w.Fly(500, 300);
    EXPECT_EQ(w.mEnemy.Loco().WalkToPoint(900), 3);
}

TEST(Locomotor, SpotOnOwnPlatformThenFacing)
{
    World w({Floor(0, 1000, 100)}, 0, Jumper());
    cLocomotor& loco = w.mEnemy.Loco();
    w.Stand(200, 150, true);
    w.mEnemy.mState->Set({"idle"});
    loco.GoToPlatformPos(0, 0.5f, 0.0f, false);
    EXPECT_EQ(w.Step(), cLocomotor::kMoving);
    EXPECT_EQ(loco.GetDebugText(), "Going to position on platform");
    EXPECT_TRUE(w.mEnemy.Controls().mForward);

    w.Stand(490, 150, true);
    EXPECT_EQ(w.Step(), cLocomotor::kMoving);
    EXPECT_EQ(loco.GetDebugText(), "turning around");
    EXPECT_TRUE(w.mEnemy.Controls().mBack);

    w.mEnemy.mPhysics->mFacingRight = false;
    EXPECT_EQ(w.Step(), cLocomotor::kArrived);
    EXPECT_EQ(loco.GetDebugText(), "facing the right way");
    EXPECT_EQ(w.mSim.Pathfinder().GetPathsCalculated(), 0u);
}

TEST(Locomotor, OnlyMeleeAndShootersMove)
{
    for (int32_t role : {0, 1, 2, 3}) {
        World w({Floor(0, 1000, 100)}, role, Jumper());
        w.Stand(200, 150, true);
        w.mEnemy.Loco().GoToPlatformPos(0, 0.5f, 0.0f, true);
        EXPECT_EQ(w.Step(), role <= 1 ? cLocomotor::kMoving : cLocomotor::kNothing) << role;
    }
}

TEST(Locomotor, WayPointsNeedGround)
{
    World w(Gap(), 0, Jumper());
    cLocomotor& loco = w.mEnemy.Loco();
    EXPECT_FALSE(loco.AddWayPoint(Vect2(500, 150), 1));   // over the gap
    EXPECT_FALSE(loco.AddWayPoint(Vect2(2000, 150), 1));  // outside every floor
    EXPECT_TRUE(loco.GetWayPoints().empty());
    ASSERT_TRUE(loco.AddWayPoint(Vect2(800, 170), 5));
    ASSERT_TRUE(loco.AddWayPoint(Vect2(300, 130), 0));
    ASSERT_EQ(loco.GetWayPoints().size(), 2u);
    EXPECT_EQ(loco.GetWayPoints()[0].mPosition, Vect2(800, 170));  // the point, not the ground
    EXPECT_EQ(loco.GetWayPoints()[0].mTargetPlatform, 1u);
    EXPECT_EQ(loco.GetWayPoints()[0].mSuccessEvent, 5u);
    EXPECT_EQ(loco.GetWayPoints()[1].mTargetPlatform, 0u);
    // Waypoints come before the order of the step.
    loco.GoToPlatform(0);
    EXPECT_EQ(loco.GetDestPlatform(), 1u);
    EXPECT_EQ(Debug(loco), "Loco: 2 waypoints :\n");
    loco.ClearWayPoints();
    EXPECT_EQ(loco.GetDestPlatform(), 0u);
    EXPECT_EQ(Debug(loco), "Loco: goto plat 0 :\n");
}

TEST(Locomotor, ArrivingAtAWayPointRaisesItsEventOnce)
{
    for (const uint32_t event : {Util::HashI("arrived"), 0u}) {
        World w(Gap(), 0, Jumper());
        GenericLog log(w.mSim);
        cLocomotor& loco = w.mEnemy.Loco();
        w.mEnemy.mState->Set({"idle"});
        w.Stand(200, 150, true);
        ASSERT_TRUE(loco.AddWayPoint(Vect2(800, 150), event));
        EXPECT_EQ(w.Step(), cLocomotor::kMoving);
        EXPECT_TRUE(loco.GetPath().IsValid());
        EXPECT_TRUE(log.mEvents.empty());

        // Landed on the far floor, short of the point: it walks on.
        w.Stand(650, 150, true);
        EXPECT_EQ(w.Step(), cLocomotor::kMoving);
        EXPECT_TRUE(w.mEnemy.Controls().mForward);
        EXPECT_TRUE(log.mEvents.empty());

        w.Stand(790, 150, true);
        EXPECT_EQ(w.Step(), cLocomotor::kArrived);
        EXPECT_TRUE(loco.GetWayPoints().empty());
        EXPECT_FALSE(loco.GetPath().IsValid());
        for (int i = 0; i < 3; ++i) EXPECT_EQ(w.Step(), cLocomotor::kNothing);
        if (event) {
            ASSERT_EQ(log.mEvents.size(), 1u);
            EXPECT_EQ(log.mEvents[0], event);
            EXPECT_EQ(log.mSubjects[0], 7u);
            EXPECT_EQ(log.mPositions[0], Vect2(800, 150));
        } else {
            EXPECT_TRUE(log.mEvents.empty());
        }
    }
}

TEST(Locomotor, AWayPointOnTheOwnPlatformFinishesAtItsX)
{
    World w({Floor(0, 1000, 100)}, 0, Jumper());
    GenericLog log(w.mSim);
    cLocomotor& loco = w.mEnemy.Loco();
    w.mEnemy.mState->Set({"idle"});
    w.Stand(200, 150, false);
    ASSERT_TRUE(loco.AddWayPoint(Vect2(600, 150), Util::HashI("here")));
    ASSERT_TRUE(loco.AddWayPoint(Vect2(100, 150), Util::HashI("back")));
    EXPECT_EQ(w.Step(), cLocomotor::kMoving);
    EXPECT_TRUE(w.mEnemy.Controls().mBack);  // facing away: turn
    w.Stand(400, 150, true);
    EXPECT_EQ(w.Step(), cLocomotor::kMoving);
    EXPECT_TRUE(w.mEnemy.Controls().mForward);
    EXPECT_TRUE(log.mEvents.empty());
    // In the air over it: wait for the landing.
    w.Fly(590, 300);
    EXPECT_EQ(w.Step(), cLocomotor::kNothing);
    EXPECT_TRUE(log.mEvents.empty());

    w.Stand(590, 150, true);
    EXPECT_EQ(w.Step(), cLocomotor::kArrived);
    ASSERT_EQ(log.mEvents, (std::vector<uint32_t>{Util::HashI("here")}));
    ASSERT_EQ(loco.GetWayPoints().size(), 1u);
    // On to the next one.
    EXPECT_EQ(w.Step(), cLocomotor::kMoving);
    EXPECT_TRUE(w.mEnemy.Controls().mBack);
    EXPECT_EQ(log.mEvents.size(), 1u);
    EXPECT_EQ(w.mSim.Pathfinder().GetPathsCalculated(), 0u);

    // An order to face a way comes first, as it does for any waypoint.
    w.Stand(100, 150, true);
    loco.PreFrame();
    loco.FacePoint(Vect2(-500, 0));
    EXPECT_EQ(w.Step(), cLocomotor::kMoving);
    EXPECT_EQ(loco.GetDebugText(), "turning around");
    EXPECT_EQ(loco.GetWayPoints().size(), 1u);
    loco.PreFrame();
    EXPECT_EQ(w.Step(), cLocomotor::kArrived);
    EXPECT_EQ(log.mEvents.size(), 2u);
    EXPECT_TRUE(loco.GetWayPoints().empty());
}

TEST(Locomotor, LandingOffThePathDropsIt)
{
    World w({Floor(100, 400, 100), Floor(600, 900, 100), Floor(1200, 1500, 100)}, 0, Jumper());
    cLocomotor& loco = w.mEnemy.Loco();
    w.Stand(200, 150);
    loco.GoToPlatform(1);
    ASSERT_EQ(w.Step(), cLocomotor::kMoving);
    ASSERT_TRUE(loco.GetPath().IsValid());
    w.Stand(1300, 150);
    loco.PreFrame();
    loco.GoToPlatform(1);
    // Platform 2 is neither end of the jump: lost, and the path goes.
    const unsigned before = w.mSim.Pathfinder().GetPathsCalculated();
    w.mEnemy.ClearControls();
    EXPECT_EQ(loco.Update(), cLocomotor::kNothing);
    EXPECT_EQ(loco.GetDebugText(), "we're lost!");
    EXPECT_FALSE(loco.GetPath().IsValid());
    EXPECT_EQ(w.mSim.Pathfinder().GetPathsCalculated(), before);
}

TEST(Locomotor, ResetClearsThePath)
{
    World w(Gap(), 0, Jumper());
    cLocomotor& loco = w.mEnemy.Loco();
    w.Stand(200, 150);
    loco.GoToPlatform(1);
    ASSERT_EQ(w.Step(), cLocomotor::kMoving);
    ASSERT_TRUE(loco.GetPath().IsValid());
    loco.Reset();
    EXPECT_FALSE(loco.GetPath().IsValid());
}

TEST(Locomotor, AirControlTowardsATarget)
{
    struct Case {
        const char* what;
        bool aircontrol;
        float x;
        bool right;
        Vect2 velocity;
        bool landsWellInside;
        Vect2 expected;  // the velocity set; NaN x for none
        bool turns;
    };
    const float none = std::nanf("");
    const Case cases[] = {
        {"without the tag", false, 300, true, Vect2(10, 50), false, Vect2(none, 0), false},
        {"close over the target", true, 770, true, Vect2(100, 50), false, Vect2(0, 50), false},
        {"facing, slow", true, 300, true, Vect2(100, 50), false, Vect2(250, 50), false},
        {"facing, fast", true, 300, true, Vect2(400, 50), false, Vect2(400, 50), false},
        {"facing left", true, 1200, false, Vect2(-100, -20), false, Vect2(-250, -20), false},
        {"facing away", true, 300, false, Vect2(-100, 50), false, Vect2(-100, 50), true},
        {"landing well inside", true, 300, true, Vect2(100, 50), true, Vect2(none, 0), false},
    };
    for (const Case& c : cases) {
        World w(Gap(), 0, Jumper());
        w.Stand(200, 150);
        w.Fly(c.x, 300, c.velocity);
        w.mEnemy.mPhysics->mFacingRight = c.right;
        if (c.aircontrol) w.mEnemy.mState->Set({"aircontrol"});
        if (c.landsWellInside) {
            w.mEnemy.mPhysics->mLanding = w.SegmentOf(1);
            w.mEnemy.mPhysics->mLandingPoint = Vect2(700, 100);
        }
        w.mEnemy.Loco().DoAirControlTarget(Vect2(750, 100), 1);
        const std::vector<Vect2>& set = w.mEnemy.mPhysics->mVelocities;
        if (std::isnan(c.expected.x)) {
            EXPECT_TRUE(set.empty()) << c.what;
        } else {
            ASSERT_EQ(set.size(), 1u) << c.what;
            EXPECT_EQ(set[0], c.expected) << c.what;
        }
        EXPECT_EQ(w.mEnemy.mPhysics->mTurns, c.turns ? 1 : 0) << c.what;
    }
}

TEST(Locomotor, AirControlInADirection)
{
    struct Case {
        bool right;
        Vect2 velocity;
        bool set;
        float x;
    };
    // The capability set steers at 300.
    const Case cases[] = {
        {true, Vect2(100, 10), true, 300},    // too slow
        {true, Vect2(400, 10), false, 0},     // fast enough already
        {true, Vect2(-400, 10), true, 300},   // the wrong way
        {false, Vect2(-400, 10), false, 0},   // fast enough to the left
        {false, Vect2(200, 10), true, -300},  // the wrong way
    };
    for (const Case& c : cases) {
        World w(Gap(), 0, Jumper());
        w.Fly(500, 300, c.velocity);
        w.mEnemy.mPhysics->mFacingRight = !c.right;
        w.mEnemy.mState->Set({"aircontrol"});
        w.mEnemy.Loco().DoAirControlDirection(c.right);
        EXPECT_EQ(w.mEnemy.mPhysics->mFacingRight, c.right);
        const std::vector<Vect2>& set = w.mEnemy.mPhysics->mVelocities;
        ASSERT_EQ(set.size(), c.set ? 1u : 0u) << c.velocity.x;
        if (c.set) {
            EXPECT_EQ(set[0], Vect2(c.x, 10));
        }
    }
    // On the ground nothing is steered.
    World w(Gap(), 0, Jumper());
    w.Stand(200, 150, false);
    w.mEnemy.mState->Set({"aircontrol"});
    w.mEnemy.Loco().DoAirControlDirection(true);
    EXPECT_FALSE(w.mEnemy.mPhysics->mFacingRight);
}

TEST(Locomotor, OneWayJumpUpAndDropDown)
{
    const std::vector<Seg> segs = {Floor(100, 900, 100), Floor(100, 900, 250, true)};
    {
        World w(segs, 0, Jumper());
        cLocomotor& loco = w.mEnemy.Loco();
        w.mEnemy.mState->Set({"idle"});
        w.Stand(500, 150);
        ASSERT_TRUE(loco.AddWayPoint(Vect2(500, 270), 0));
        EXPECT_EQ(w.Step(), cLocomotor::kMoving);
        const sPathTransition* t = loco.GetPath().GetNextTransition();
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->mTransitionType, TRANSITION_ONEWAY_UP);
        EXPECT_EQ(loco.GetDebugText(), "ow jump!");
        const float h = std::fabs(t->mDestPos.y - t->mSourcePos.y) + 64.0f;
        EXPECT_TRUE(w.mEnemy.Controls().mJump);
        EXPECT_FLOAT_EQ(w.mEnemy.Controls().mJumpVelocity.x, 0.0f);
        EXPECT_FLOAT_EQ(w.mEnemy.Controls().mJumpVelocity.y, std::sqrt(h * 1883.52f));
        // Not idle: no jump yet.
        w.mEnemy.mState->Set({"running"});
        EXPECT_EQ(w.Step(), cLocomotor::kMoving);
        EXPECT_FALSE(w.mEnemy.Controls().mJump);
    }
    {
        sPathingCaps dropper;
        dropper.mMaxFallDownHeight = 300;
        dropper.mCanJumpDownThroughOneWayPlatform = true;
        World w(segs, 0, dropper);
        cLocomotor& loco = w.mEnemy.Loco();
        w.mEnemy.mState->Set({"idle"});
        w.Stand(500, 300);
        ASSERT_TRUE(loco.AddWayPoint(Vect2(500, 120), 0));
        EXPECT_EQ(w.Step(), cLocomotor::kMoving);
        ASSERT_NE(loco.GetPath().GetNextTransition(), nullptr);
        EXPECT_EQ(loco.GetPath().GetNextTransition()->mTransitionType, TRANSITION_ONEWAY_DOWN);
        EXPECT_TRUE(w.mEnemy.Controls().mJumpDown);
        EXPECT_FALSE(w.mEnemy.Controls().mJump);
    }
}

TEST(Locomotor, SerializeRoundTripsInItsOrder)
{
    World w(Gap(), 0, Jumper());
    cLocomotor& loco = w.mEnemy.Loco();
    w.Stand(200, 150);
    ASSERT_TRUE(loco.AddWayPoint(Vect2(800, 150), 9));
    ASSERT_TRUE(loco.AddWayPoint(Vect2(300, 150), 0));
    loco.GoToPlatformPos(1, 0.25f, 3.0f, true);
    ASSERT_EQ(w.Step(), cLocomotor::kMoving);
    ASSERT_TRUE(loco.GetPath().IsValid());
    loco.FacePoint(Vect2(900, 0));

    SerializerMetaData meta;
    const std::vector<char> bytes = Write(loco, &meta);
    const std::pair<const char*, unsigned> expected[] = {
        {"*mPath", 0},  // sized below
        {"mWayPoints", 4 + 2 * 16},
        {"mCaps", unsigned(sPathingCaps::kSerializedSize)},
        {"mFacingOnly", 1},
        {"mValid", 1},
        {"mPlatform", 4},
        {"mCareAboutPosition", 1},
        {"mPosition", 4},
        {"mFacing", 1},
    };
    const auto& records = meta.GetRecords();
    const auto& top = meta.GetRoot().mChildren;
    ASSERT_EQ(top.size(), std::size(expected));
    unsigned offset = 0;
    for (size_t i = 0; i < top.size(); ++i) {
        const auto& field = records[top[i]];
        EXPECT_EQ(field.Name(), expected[i].first);
        EXPECT_EQ(field.mOffset, offset) << expected[i].first;
        if (i > 0) {
            EXPECT_EQ(field.mSize, expected[i].second) << expected[i].first;
        }
        offset = field.mOffset + field.mSize;
    }
    EXPECT_EQ(offset, bytes.size());
    // A waypoint: its point, then the event, then the platform.
    const auto& list = records[top[1]];
    ASSERT_EQ(list.mChildren.size(), 2u);
    EXPECT_EQ(records[list.mChildren[0]].Name(), "_0000");
    uint32_t word;
    std::memcpy(&word, bytes.data() + records[list.mChildren[0]].mOffset + 8, 4);
    EXPECT_EQ(word, 9u);
    std::memcpy(&word, bytes.data() + records[list.mChildren[0]].mOffset + 12, 4);
    EXPECT_EQ(word, 1u);

    World other(Gap(), 1, sPathingCaps());
    cLocomotor& copy = other.mEnemy.Loco();
    ASSERT_TRUE(Read(copy, bytes));
    EXPECT_EQ(Write(copy), bytes);
    EXPECT_EQ(copy.GetWayPoints().size(), 2u);
    EXPECT_EQ(copy.GetBehaviourDest().mPlatform, 1u);
    EXPECT_TRUE(copy.GetBehaviourDest().mFacingOnly);
    EXPECT_TRUE(copy.GetPath().IsValid());
    EXPECT_FLOAT_EQ(copy.GetCaps().mJumpSpeed, 600.0f);
}

TEST(Locomotor, ReadingRefusesCountsTheDataCannotHold)
{
    test_support::LogCapture log;
    World w(Gap(), 0, Jumper());
    cLocomotor& loco = w.mEnemy.Loco();
    ASSERT_TRUE(loco.AddWayPoint(Vect2(800, 150), 9));
    const std::vector<char> good = Write(loco);

    // The waypoint count follows the empty path's three words.
    const size_t countAt = 4 + 1 + 4;
    struct Case {
        const char* what;
        uint32_t count;
        size_t keep;  // bytes kept from the front
    };
    const Case cases[] = {
        {"a huge count", 0xFFFFFFF0u, good.size()},
        {"one too many", 2u, good.size()},
        {"cut inside the waypoint", 1u, countAt + 4 + 10},
        {"cut inside the caps", 1u, good.size() - 20},
    };
    for (const Case& c : cases) {
        std::vector<char> bytes = good;
        std::memcpy(bytes.data() + countAt, &c.count, 4);
        bytes.resize(c.keep);
        World other(Gap(), 0, Jumper());
        cLocomotor& copy = other.mEnemy.Loco();
        const size_t lines = log.Count();
        EXPECT_FALSE(Read(copy, bytes)) << c.what;
        EXPECT_TRUE(copy.GetWayPoints().empty()) << c.what;
        EXPECT_FALSE(copy.GetPath().IsValid()) << c.what;
        EXPECT_GT(log.Count(), lines) << c.what;
    }
}

namespace {

unsigned PlatformAt(const World& w, float x, float y)
{
    const Sim::cCollisionSegment* segment = nullptr;
    CollisionPoint ground;
    EXPECT_TRUE(w.mSim.FindGroundPoint(Vect2(x, y), 0.0f, segment, ground));
    return segment ? segment->mPlatformID : kNone;
}

struct Controls {
    bool forward, back, jump;
};

Controls Read(const World& w)
{
    const AI::sAIControls& c = w.mEnemy.Controls();
    return {c.mForward, c.mBack, c.mJump};
}

}  // namespace

TEST(Locomotor, RunsOffTheSideOfALedgeAndSteersTheFall)
{
    sPathingCaps faller;
    faller.mMaxFallDownHeight = 300;
    const std::vector<Seg> segs = {Floor(100, 400, 300), Wall(400, 300, 200), Floor(100, 1000, 100)};
    struct Case {
        bool facingRight;
        bool forward, back;
    };
    for (const Case& c : {Case{true, true, false}, Case{false, false, true}}) {
        World w(segs, 0, faller);
        cLocomotor& loco = w.mEnemy.Loco();
        w.Stand(200, 350, c.facingRight);
        const unsigned lower = PlatformAt(w, 900, 150);
        loco.GoToPlatform(lower);
        EXPECT_EQ(w.Step(), cLocomotor::kMoving);
        ASSERT_NE(loco.GetPath().GetNextTransition(), nullptr);
        EXPECT_EQ(loco.GetPath().GetNextTransition()->mTransitionType, TRANSITION_FALL);
        EXPECT_EQ(loco.GetDebugText(), "run off the side");
        EXPECT_EQ(Read(w).forward, c.forward);
        EXPECT_EQ(Read(w).back, c.back);
    }

    // Off the ledge, below its top: steered toward the landing spot.
    World w(segs, 0, faller);
    cLocomotor& loco = w.mEnemy.Loco();
    w.Stand(380, 350, true);
    const unsigned lower = PlatformAt(w, 900, 150);
    loco.GoToPlatform(lower);
    ASSERT_EQ(w.Step(), cLocomotor::kMoving);
    const sPathTransition fall = *loco.GetPath().GetNextTransition();
    w.mEnemy.mState->Set({"aircontrol"});
    w.Fly(420, fall.mSourcePos.y + 10, Vect2(50, -100));
    loco.PreFrame();
    loco.GoToPlatform(lower);
    EXPECT_EQ(w.Step(), cLocomotor::kMoving);
    EXPECT_EQ(loco.GetDebugText(), "look out below");
    EXPECT_TRUE(w.mEnemy.mPhysics->mVelocities.empty());
    w.Fly(420, fall.mSourcePos.y - 10, Vect2(50, -100));
    EXPECT_EQ(w.Step(), cLocomotor::kMoving);
    ASSERT_EQ(w.mEnemy.mPhysics->mVelocities.size(), 1u);
    const float target = fall.mDestPos.x;
    const Vect2 expected = std::fabs(420 - target) <= 64 ? Vect2(0, -100) : Vect2(250, -100);
    EXPECT_EQ(w.mEnemy.mPhysics->mVelocities[0], expected);
}

TEST(Locomotor, ClimbsAWall)
{
    sPathingCaps climber;
    climber.mCanWallClimb = true;
    climber.mWallJumpSpeed = 700;
    climber.mWallJumpAngle = 1.5f;
    const std::vector<Seg> segs = {Floor(100, 400, 100), Wall(400, 100, 300), Floor(400, 800, 300)};
    World w(segs, 0, climber);
    cLocomotor& loco = w.mEnemy.Loco();
    RecordingPhysics& p = *w.mEnemy.mPhysics;
    w.Stand(200, 150, false);
    const unsigned upper = PlatformAt(w, 700, 350);
    loco.GoToPlatform(upper);
    // Facing away from the wall: turn.
    EXPECT_EQ(w.Step(), cLocomotor::kMoving);
    ASSERT_NE(loco.GetPath().GetNextTransition(), nullptr);
    ASSERT_EQ(loco.GetPath().GetNextTransition()->mTransitionType, TRANSITION_WALL);
    EXPECT_EQ(loco.GetDebugText(), "run to the side");
    EXPECT_TRUE(Read(w).back);
    // Facing it: run; at the wall, slow, jump onto it.
    p.mFacingRight = true;
    EXPECT_EQ(w.Step(), cLocomotor::kMoving);
    EXPECT_TRUE(Read(w).forward);
    EXPECT_FALSE(Read(w).jump);
    p.mFacingWall = true;
    p.mProjectionSpeed = 200;
    EXPECT_EQ(w.Step(), cLocomotor::kMoving);
    EXPECT_FALSE(Read(w).jump);
    p.mProjectionSpeed = 50;
    EXPECT_EQ(w.Step(), cLocomotor::kMoving);
    EXPECT_TRUE(Read(w).forward);
    EXPECT_TRUE(Read(w).jump);
    EXPECT_NEAR(w.mEnemy.Controls().mJumpVelocity.x, 672.0f, 0.01f);
    // On the wall, too high to hop: a wall jump.
    p.mCollisionStatus = kWall;
    p.mCurrent = nullptr;
    EXPECT_EQ(w.Step(), cLocomotor::kMoving);
    EXPECT_TRUE(Read(w).jump);
    EXPECT_NEAR(w.mEnemy.Controls().mJumpVelocity.x, 700.0f * std::cos(1.5f), 0.01f);
    EXPECT_NEAR(w.mEnemy.Controls().mJumpVelocity.y, 700.0f * std::sin(1.5f), 0.01f);
}

TEST(Locomotor, LedgesAndWallsOffTheTransitionHoldStill)
{
    World w(Gap(), 0, Jumper());
    cLocomotor& loco = w.mEnemy.Loco();
    RecordingPhysics& p = *w.mEnemy.mPhysics;
    w.Stand(200, 150, true);
    loco.GoToPlatform(1);
    ASSERT_EQ(w.Step(), cLocomotor::kMoving);
    ASSERT_EQ(loco.GetPath().GetNextTransition()->mTransitionType, TRANSITION_JUMP);

    p.mCollisionStatus = kLedge;
    EXPECT_EQ(w.Step(), cLocomotor::kMoving);
    EXPECT_EQ(loco.GetDebugText(), "i'm on a ledge");
    EXPECT_TRUE(Read(w).jump);

    // A wall during a jump: control held, nothing pressed.
    p.mCollisionStatus = kWall;
    EXPECT_EQ(w.Step(), cLocomotor::kMoving);
    EXPECT_EQ(loco.GetDebugText(), "");
    EXPECT_FALSE(Read(w).forward || Read(w).back || Read(w).jump);
}

TEST(Locomotor, ALongRestoredPathIsTakenInOneStep)
{
    // Walks that all end on the platform stood on, then the jump across: a
    // save may hold any number of them, and they are all passed at once.
    World w(Gap(), 0, Jumper());
    cLocomotor& loco = w.mEnemy.Loco();
    w.Stand(200, 150);
    const uint32_t walks = 2000;
    std::vector<char> bytes;
    auto put = [&bytes](const void* p, size_t n) { bytes.insert(bytes.end(), (const char*)p, (const char*)p + n); };
    const uint32_t count = walks + 1;
    put(&count, 4);
    for (uint32_t i = 0; i <= walks; ++i) {
        const int32_t type = i < walks ? TRANSITION_WALK : TRANSITION_JUMP, jump = JUMP_RIGHT;
        const uint32_t source = 0, dest = i < walks ? 0 : 1, wall = kNone;
        const float from[2] = {300, 100}, to[2] = {650, 100};
        put(&type, 4), put(&jump, 4), put(&source, 4), put(&dest, 4), put(from, 8), put(to, 8), put(&wall, 4);
    }
    const uint8_t valid = 1;
    const uint32_t goal = 1, none = 0;
    put(&valid, 1), put(&goal, 4), put(&none, 4);
    const std::vector<char> rest = Write(loco);
    bytes.insert(bytes.end(), rest.begin() + 4 + 1 + 4 + 4, rest.end());  // after the empty path and waypoints
    ASSERT_TRUE(Read(loco, bytes));
    ASSERT_EQ(loco.GetPath().GetTransitions().size(), walks + 1);

    loco.GoToPlatform(1);
    EXPECT_EQ(w.Step(), cLocomotor::kMoving);
    ASSERT_EQ(loco.GetPath().GetTransitions().size(), 1u);
    EXPECT_EQ(loco.GetPath().GetNextTransition()->mTransitionType, TRANSITION_JUMP);
    EXPECT_EQ(loco.GetDebugText(), "go to jump point");
}
