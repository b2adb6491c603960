// Clinging to walls, climbing them, hanging from ledges and running inside
// wall-run regions.

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/hash.h"
#include "support/physics_world.h"

namespace {

using Sim::cPhysicsObject;
using test_support::FindSegment;
using test_support::LevelBuilder;
using test_support::PhysicsItem;

constexpr float kWallRadius = 10.0f;

class PhysicsWall : public test_support::PhysicsWorld {
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        Define("climber", "ai", "Radius = 10, CollisionHeight = 30");
    }
    const Sim::cCollisionSegment* Seg(Vect2 a, Vect2 b)
    {
        const unsigned id = FindSegment(*mMap, a, b);
        EXPECT_NE(id, Sim::kNoID);
        return mMap->GetCollisionSegment(id);
    }
    // A climber in the air beside the wall, attached at height y and climbing at s.
    PhysicsItem* Cling(const Sim::cCollisionSegment* wall, float y, float s)
    {
        const float x = wall->mSegment.mStart.x;
        const bool faceRight = wall->mSegment.mNormal.x < 0.0f;
        PhysicsItem* item = Add("climber", Vect2(faceRight ? x - kWallRadius : x + kWallRadius, y), faceRight);
        item->SetTag("Wall");
        item->Body()->AttachToWallSegment(Vect2(x, y), wall);
        item->Body()->mProjectionSpeed = s;
        return item;
    }
};

TEST_F(PhysicsWall, AttachingFacesTheWallAndTheNextStepPlacesTheObject)
{
    // A wall facing left at x = 300, from the floor up to a ledge at 100.
    UseLevel(LevelBuilder().Floor(0, 300, 0).Floor(300, 600, 100).Wall(300, 0, 100, -1).Build());
    const Sim::cCollisionSegment* wall = Seg(Vect2(300, 0), Vect2(300, 100));
    PhysicsItem* item = Add("climber", Vect2(250, 40), false);
    item->Body()->mAirVelocity = Vect2(200, -50);
    item->Body()->mProjectionSpeed = 7.0f;
    item->Body()->AttachToWallSegment(Vect2(300, 40), wall);

    cPhysicsObject& body = *item->Body();
    EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_WALL);
    EXPECT_TRUE(body.mFacingRight) << "faces the wall";
    EXPECT_EQ(body.mAirVelocity, Vect2());
    EXPECT_EQ(body.mLastAirVelocity, Vect2(200, -50));
    EXPECT_EQ(body.mProjectionSpeed, 0.0f);
    EXPECT_FLOAT_EQ(body.mSegmentProjection, 0.4f);
    EXPECT_EQ(body.mCurrentCollisionSegment.mID, wall->mID);
    EXPECT_EQ(body.mPosition, Vect2(250, 40)) << "from the air the position waits for the wall step";
    EXPECT_EQ(item->CountEvents("ONATTACHTOWALL"), 1);

    item->SetTag("Wall");
    Step();
    EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_WALL);
    EXPECT_FLOAT_EQ(body.mPosition.x, 300.0f - kWallRadius);
    EXPECT_FLOAT_EQ(body.mPosition.y, 40.0f);
}

TEST_F(PhysicsWall, ClimbingGoesOnAlongJoinedWallsUnlessTheyMayNotBeClimbed)
{
    struct Case {
        const char* upperTags;
        int facing;  // of the wall's face
        bool thrownOff;
    };
    const Case cases[] = {{"", -1, false}, {"noclimb", -1, true}, {"noclimb", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tags '" << c.upperTags << "' face " << c.facing);
        mBodies.clear();
        UseLevel(LevelBuilder().Wall(300, 0, 100, c.facing).Wall(300, 100, 400, c.facing, c.upperTags).Build());
        const Sim::cCollisionSegment* lower = Seg(Vect2(300, 0), Vect2(300, 100));
        const Sim::cCollisionSegment* upper = Seg(Vect2(300, 100), Vect2(300, 400));
        ASSERT_EQ(lower->mEndNeighbours.size() + lower->mStartNeighbours.size(), 1u);

        PhysicsItem* item = Cling(lower, 50, 600);  // 10 units a step
        cPhysicsObject& body = *item->Body();
        Steps(4);
        ASSERT_EQ(body.mCurrentCollisionSegment.mID, lower->mID);
        // The wall step itself, so that the throw is seen before the air step acts on it.
        int steps = 0;
        float left = 0.0f;
        while (body.mCollisionStatus == Sim::COLLISION_WALL && body.mCurrentCollisionSegment.mID == lower->mID &&
               steps < 20) {
            left = body.UpdateOnWallPhysics(kDt);
            ++steps;
        }
        EXPECT_LE(steps, 2);
        EXPECT_EQ(body.mCurrentCollisionSegment.mID, upper->mID);
        if (c.thrownOff) {
            EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_AIR);
            EXPECT_EQ(left, kDt) << "the air takes the whole step";
            EXPECT_EQ(body.mAirVelocity.x, c.facing < 0 ? 288.0f : -288.0f) << "toward the facing";
        } else {
            EXPECT_EQ(left, 0.0f);
            EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_WALL);
            Steps(5);
            EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_WALL);
            EXPECT_GT(body.mPosition.y, 110.0f);
            EXPECT_FLOAT_EQ(body.mPosition.x, 300.0f - kWallRadius);
        }
    }
}

TEST_F(PhysicsWall, ClimbingOffTheTopOfAnUnjoinedWallLetsGo)
{
    UseLevel(LevelBuilder().Wall(300, 0, 100, -1).Build());
    PhysicsItem* item = Cling(Seg(Vect2(300, 0), Vect2(300, 100)), 80, 600);
    Steps(4);
    EXPECT_NE(item->Body()->mCollisionStatus, Sim::COLLISION_WALL);
    EXPECT_EQ(item->Body()->mContextWorld, 0u);
}

TEST_F(PhysicsWall, ClimbingOverALedgeLandsOnTheFloorAbove)
{
    struct Case {
        int facing;  // of the wall's face
        float speed;
    };
    const Case cases[] = {{-1, 30}, {-1, 120}, {-1, 300}, {-1, 1200}, {1, 30}, {1, 300}, {1, 2400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "face " << c.facing << " speed " << c.speed);
        mBodies.clear();
        // The wall at x 300 rises from the lower floor to the upper one behind it.
        UseLevel(c.facing < 0
                     ? LevelBuilder().Floor(0, 300, 0).Wall(300, 0, 200, -1).Floor(300, 600, 200).Build()
                     : LevelBuilder().Floor(300, 600, 0).Wall(300, 0, 200, 1).Floor(0, 300, 200).Build());
        const Sim::cCollisionSegment* wall = Seg(Vect2(300, 0), Vect2(300, 200));
        const unsigned upper = c.facing < 0 ? FindSegment(*mMap, Vect2(300, 200), Vect2(600, 200))
                                            : FindSegment(*mMap, Vect2(0, 200), Vect2(300, 200));
        ASSERT_TRUE(wall->HasLedgeAtTop());

        PhysicsItem* item = Cling(wall, 150, c.speed);
        cPhysicsObject& body = *item->Body();
        int steps = 0;
        while (body.mCollisionStatus == Sim::COLLISION_WALL && steps < 400) {
            Step();
            ++steps;
        }
        EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_GROUND) << "after " << steps << " steps";
        EXPECT_EQ(body.mCurrentCollisionSegment.mID, upper);
        EXPECT_FLOAT_EQ(body.mPosition.x, 300.0f);
        EXPECT_FLOAT_EQ(body.mPosition.y, 200.0f + kWallRadius);
        EXPECT_EQ(item->CountEvents("ONLAND"), 1);
        Steps(5);
        EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_GROUND) << "and stays there";
    }
}

TEST_F(PhysicsWall, ACeilingStopsTheHeadWhileTheSpeedStays)
{
    // Wall facing left, up to a ceiling that runs left from its top.
    UseLevel(LevelBuilder().Ceiling(100, 300, 100).Wall(300, 0, 100, -1).Build());
    const Sim::cCollisionSegment* wall = Seg(Vect2(300, 0), Vect2(300, 100));
    ASSERT_TRUE(wall->HasCeilingAtTop());
    PhysicsItem* item = Cling(wall, 20, 600);
    cPhysicsObject& body = *item->Body();
    Steps(30);
    ASSERT_EQ(body.mCollisionStatus, Sim::COLLISION_WALL);
    EXPECT_EQ(body.mProjectionSpeed, 600.0f);
    // The head (30 above the centre) went past the ceiling and the climb stopped there.
    EXPECT_GT(body.mPosition.y + 30.0f, 100.0f);
    EXPECT_LE(body.mPosition.y, 80.0f);
    EXPECT_FLOAT_EQ(body.mSegmentProjection, 0.7f) << "one head height below the top";
    const Vect2 stopped = body.mPosition;
    Steps(3);
    EXPECT_EQ(body.mPosition, stopped);
}

TEST_F(PhysicsWall, AVelocityAwayFromTheWallOrALostTagLetsGo)
{
    UseLevel(LevelBuilder().Wall(300, 0, 400, -1).Build());
    const Sim::cCollisionSegment* wall = Seg(Vect2(300, 0), Vect2(300, 400));

    // A wall jump: away from the wall and up.
    PhysicsItem* jumper = Cling(wall, 200, 0);
    Step();
    jumper->Body()->mAirVelocity = Vect2(-300, 500);
    Step();
    EXPECT_EQ(jumper->Body()->mCollisionStatus, Sim::COLLISION_AIR);
    EXPECT_EQ(jumper->Body()->mAirVelocity.x, -300.0f);
    EXPECT_LT(jumper->Body()->mPosition.x, 300.0f - kWallRadius) << "it flew off in the same step";

    // A velocity into the wall keeps the climber on it.
    PhysicsItem* pusher = Cling(wall, 100, 0);
    pusher->Body()->mAirVelocity = Vect2(100, 0);
    Step();
    EXPECT_EQ(pusher->Body()->mCollisionStatus, Sim::COLLISION_WALL);

    pusher->SetTag("Wall", false);
    pusher->Body()->mAirVelocity = Vect2();
    Step();
    EXPECT_EQ(pusher->Body()->mCollisionStatus, Sim::COLLISION_AIR);
}

TEST_F(PhysicsWall, StrikingAWallJustBelowALedgeClimbsOntoItOnlyWhenAllowedToCling)
{
    Define("jumper", "ai", "Radius = 10, LedgeHangDist = 60");
    for (const bool canAttach : {true, false}) {
        SCOPED_TRACE(canAttach ? "may cling" : "may not cling");
        mBodies.clear();
        UseLevel(LevelBuilder().Floor(0, 300, 0).Floor(300, 600, 200).Wall(300, 0, 200, -1).Build());
        const Sim::cCollisionSegment* top = Seg(Vect2(300, 200), Vect2(600, 200));
        PhysicsItem* item = Add("jumper", Vect2(285, 180), true);
        if (canAttach) item->SetTag("canattachtowall");
        item->Body()->mAirVelocity = Vect2(600, 0);  // strikes the wall about 20 below its top
        Step();
        const cPhysicsObject& body = *item->Body();
        if (canAttach) {
            EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_GROUND);
            EXPECT_EQ(body.mCurrentCollisionSegment.mID, top->mID);
            EXPECT_NEAR(body.mPosition.y, 210.0f, 1e-3f);
            EXPECT_GT(body.mPosition.x, 300.0f);
            EXPECT_EQ(item->CountEvents("ONATTACHTOLEDGEHIGH"), 1);
            EXPECT_EQ(item->CountEvents("ONLAND"), 0) << "a silent landing";
        } else {
            EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_AIR);
            EXPECT_EQ(body.mAirVelocity.x, -300.0f);
            EXPECT_EQ(item->CountEvents("ONHITWALLINAIR"), 1);
        }
    }
}

TEST_F(PhysicsWall, RunningIntoAClimbableCornerClingsBesideTheWall)
{
    UseLevel(LevelBuilder().Floor(0, 300, 0).Wall(300, 0, 300, -1).Wall(200, 0, 300, -1, "noclimb").Build());
    struct Case {
        bool tagged;
        int status;
    };
    for (const Case c : {Case{true, Sim::COLLISION_WALL}, Case{false, Sim::COLLISION_GROUND}}) {
        SCOPED_TRACE(c.tagged ? "canattachtowall" : "no tag");
        mBodies.clear();
        PhysicsItem* item = Add("climber", Vect2(250, 40), true);
        ASSERT_TRUE(item->Body()->SetOnGround(Vect2(250, 40)));
        item->SetTag("canattachtowall", c.tagged);
        item->SetTag("Wall");
        item->Body()->mProjectionSpeed = 600;
        Steps(6);
        const cPhysicsObject& body = *item->Body();
        EXPECT_EQ(body.mCollisionStatus, c.status);
        EXPECT_FLOAT_EQ(body.mPosition.x, 300 - kWallRadius);
        EXPECT_EQ(item->CountEvents("ONATTACHTOWALL"), c.tagged ? 1 : 0);
    }
}

TEST_F(PhysicsWall, LedgeRefusalsAndAcceptance)
{
    struct Case {
        const char* name;
        float wallTop;  // the wall rises from a floor at 0 to here, with a floor on top
        float hang;
        float minX, maxX;
        bool accepted;
    };
    const Case cases[] = {
        {"short wall above a corner", 50, 60, -1000, 1000, false},
        {"hang equal to the wall's length", 50, 50, -1000, 1000, false},
        {"hang within the wall", 50, 40, -1000, 1000, true},
        {"tall wall", 200, 60, -1000, 1000, true},
        {"63 from the left bound", 200, 60, 300 - 63, 1000, false},
        {"64 from the left bound", 200, 60, 300 - 64, 1000, true},
        {"63 from the right bound", 200, 60, -1000, 300 + 63, false},
        {"64 from the right bound", 200, 60, -1000, 300 + 64, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mBodies.clear();
        mSim->SetBounds(Vect2(c.minX, -1000), Vect2(c.maxX, 1000));
        UseLevel(LevelBuilder().Floor(0, 300, 0).Floor(300, 600, c.wallTop).Wall(300, 0, c.wallTop, -1).Build());
        const Sim::cCollisionSegment* wall = Seg(Vect2(300, 0), Vect2(300, c.wallTop));
        ASSERT_TRUE(wall->HasCornerAtBottom());
        PhysicsItem* item = Add("climber", Vect2(280, c.wallTop + 40), false);
        item->Body()->mPhysicsRadius = kWallRadius;  // as every step sets it
        item->Body()->mAirVelocity = Vect2(150, -200);
        item->Body()->mHighestPoint = c.wallTop + 100;

        EXPECT_EQ(item->Body()->AttachToLedge(wall, c.hang), c.accepted);
        const cPhysicsObject& body = *item->Body();
        if (!c.accepted) {
            EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_AIR);
            EXPECT_EQ(body.mAirVelocity, Vect2(150, -200));
            EXPECT_EQ(item->CountEvents("ONATTACHTOLEDGE"), 0);
            continue;
        }
        EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_LEDGE);
        EXPECT_TRUE(body.mFacingRight);
        EXPECT_EQ(body.mAirVelocity, Vect2());
        EXPECT_EQ(body.mLastAirVelocity, Vect2(150, -200));
        EXPECT_FLOAT_EQ(body.mLedgeHangDist, c.hang);
        EXPECT_FLOAT_EQ(body.mPosition.x, 300 - kWallRadius);
        EXPECT_FLOAT_EQ(body.mPosition.y, c.wallTop - c.hang);
        EXPECT_FLOAT_EQ(body.mLastFallHeight, 100 - 40);
        EXPECT_EQ(item->CountEvents("ONATTACHTOLEDGE"), 1);
    }
}

TEST_F(PhysicsWall, HangingHoldsTheLedgeAndPinsTheHandToTheCorner)
{
    UseLevel(LevelBuilder().Floor(300, 600, 200).Wall(300, 0, 200, -1).Build());
    const Sim::cCollisionSegment* wall = Seg(Vect2(300, 0), Vect2(300, 200));
    PhysicsItem* item = Add("climber", Vect2(280, 170), true);
    ASSERT_TRUE(item->Body()->AttachToLedge(wall, 60));
    cPhysicsObject& body = *item->Body();

    // Without the tag it lets go at once.
    Step();
    EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_AIR);

    ASSERT_TRUE(body.AttachToLedge(wall, 60));
    item->SetTag("Ledge");
    Steps(10);
    EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_LEDGE);
    EXPECT_EQ(body.mPosition, Vect2(290, 140));

    // The hand is 5 right of and 40 above the centre wherever the body is: it goes to the corner (300, 200).
    const uint32_t hand = Util::HashI("hand");
    item->State()->mNamedPositions[hand] = Vect2(295, 180);
    body.Pin(hand);
    Step();
    EXPECT_EQ(body.mPosition, Vect2(295, 160));
    body.Unpin();
    Step();
    EXPECT_EQ(body.mPosition, Vect2(290, 140));

    // Pulling away from the wall drops it.
    body.mAirVelocity = Vect2(-100, 0);
    Step();
    EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_AIR);
}

TEST_F(PhysicsWall, AWallRunMovesFreelyUntilItLeavesTheRegion)
{
    UseLevel(LevelBuilder().WallRunRegion(Vect2(0, 0), Vect2(200, 400)).Build());
    PhysicsItem* runner = Add("climber", Vect2(100, 100), true);
    runner->SetTag("WallRun");
    cPhysicsObject& body = *runner->Body();
    body.mHighestPoint = 150;
    body.StartWallRun();
    EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_WALLRUN);
    EXPECT_FLOAT_EQ(body.mLastFallHeight, 50.0f);
    EXPECT_EQ(runner->CountEvents("ONSTARTWALLRUN"), 1);
    unsigned index = 99;
    EXPECT_TRUE(body.InWallRunArea(index, 0.0f));
    EXPECT_EQ(index, 0u);

    body.mAirVelocity = Vect2(0, 600);  // no gravity while running: 10 units a step
    Steps(10);
    EXPECT_EQ(body.mCollisionStatus, Sim::COLLISION_WALLRUN);
    EXPECT_NEAR(body.mPosition.y, 200.0f, 1e-3f);
    EXPECT_EQ(body.mAirVelocity, Vect2(0, 600));
    Steps(30);
    EXPECT_NE(body.mCollisionStatus, Sim::COLLISION_WALLRUN);
    EXPECT_EQ(runner->CountEvents("ONLEAVEWALLRUN"), 1);
    EXPECT_GT(body.mPosition.y, 400.0f);

    PhysicsItem* quitter = Add("climber", Vect2(50, 50), true);
    quitter->Body()->StartWallRun();
    Step();  // no tag "WallRun"
    EXPECT_NE(quitter->Body()->mCollisionStatus, Sim::COLLISION_WALLRUN);
    EXPECT_EQ(quitter->CountEvents("ONLEAVEWALLRUN"), 1);
}

}  // namespace
