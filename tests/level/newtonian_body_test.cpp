#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "collision_test_util.h"
#include "foundation/binary_stream.h"
#include "foundation/serializer.h"
#include "level/moving_platform_manager.h"
#include "level/newtonian_body.h"

using namespace Sim;
using Body = NewtonPhysicsInterface;

namespace {

constexpr float kStep = 1.0f / 60.0f;

// A world of segments joined by hand, placed at an offset.
class JoinedWorld : public cCollisionWorld {
public:
    explicit JoinedWorld(unsigned worldID = 0) : mWorldID(worldID) {}

    unsigned Add(Vect2 a, Vect2 b)
    {
        const unsigned id = unsigned(mSegments.size());
        mSegments.emplace_back(mWorldID, id, Segment2d(a, b), false, TagSet::kEmptyTags);
        return id;
    }

    Vect2 GetOffset() const override { return mOffset; }
    bool GetFirstCollision(const Vect2& from, const Vect2& to, float radius, const cCollisionSegment*& segment,
                           CollisionPoint& point) const override
    {
        const Segment2d cast(from - mOffset, to - mOffset);
        bool found = false;
        for (const cCollisionSegment& s : mSegments) {
            CollisionPoint cp;
            if (CollisionTests::TestSweptCircleAgainstLineSegment(cast, radius, s.mSegment, cp) &&
                (!found || cp.mTime < point.mTime)) {
                segment = &s;
                point = cp;
                found = true;
            }
        }
        return found;
    }
    const cCollisionSegment* GetCollisionSegment(unsigned id) const override
    {
        return id < mSegments.size() ? &mSegments[id] : nullptr;
    }
    cCollisionSegment* GetCollisionSegment(unsigned id) override
    {
        return id < mSegments.size() ? &mSegments[id] : nullptr;
    }

    unsigned mWorldID;
    Vect2 mOffset;
    std::vector<cCollisionSegment> mSegments;
};

// The level as world 0 and the manager's platforms after it; the earlier hit
// wins and the level wins a tie, as in the simulation.
class Space : public cCollisionSpace {
public:
    const cCollisionWorld* mLevel = nullptr;
    const cMovingPlatformManager* mPlatforms = nullptr;

    bool GetFirstCollision(const Vect2& from, const Vect2& to, float radius, const cCollisionSegment*& segment,
                           CollisionPoint& point) const override
    {
        const cCollisionSegment* ps = nullptr;
        CollisionPoint pp;
        const bool platformHit = mPlatforms && mPlatforms->GetFirstCollision(from, to, radius, ps, pp);
        const cCollisionSegment* ls = nullptr;
        CollisionPoint lp;
        const bool levelHit = mLevel && mLevel->GetFirstCollision(from, to, radius, ls, lp);
        if (levelHit && (!platformHit || lp.mTime <= pp.mTime)) {
            segment = ls;
            point = lp;
            point.mPoint += mLevel->GetOffset();
            return true;
        }
        if (!platformHit) return false;
        segment = ps;
        point = pp;
        return true;
    }
    const cCollisionWorld* GetCollisionWorld(unsigned id) const override
    {
        if (id == 0) return mLevel;
        return mPlatforms ? mPlatforms->GetPlatform(id - 1) : nullptr;
    }
};

// A body resting on segment `id` of world 0 at the fraction, moving at g.
Body OnGround(unsigned id, float offset, float g)
{
    Body b(Body::kOnGround, Vect2(), Vect2(), 0.0f, 0.0f);
    b.mCollisionSegmentID = id;
    b.mSegmentOffset = offset;
    b.mGroundVelocity = g;
    return b;
}

void NewtonianBodyExpectNear(Vect2 got, Vect2 want, float tol = 1e-3f)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

}  // namespace

TEST(NewtonianBody, FallsFreelyAndDropsItsForces)
{
    Space empty;
    Body b(Body::kInAir, Vect2(0, 1000), Vect2(12, 0), 0.5f, 2.0f);
    b.UpdatePhysics(empty, kStep);
    EXPECT_FLOAT_EQ(b.mAirVelocity.y, -2825.28f / 60.0f);
    EXPECT_FLOAT_EQ(b.mAirVelocity.x, 12.0f);
    EXPECT_FLOAT_EQ(b.mPosition.y, 1000.0f - 2825.28f / 3600.0f);
    EXPECT_FLOAT_EQ(b.mRotation, 0.5f + 2.0f / 60.0f);
    EXPECT_EQ(b.mPhysicsState, Body::kInAir);

    // Two pushes in one step add up; the update spends them.
    Body p(Body::kInAir, Vect2(0, 0), Vect2(), 0, 0);
    p.ApplyLinearForce(Vect2(-2, 0), 4.0f);   // 4 * 3 * 3 / 2 along +x
    p.ApplyLinearForce(Vect2(0, 3), 6.0f);    // 6 * 3 * 3 / 3 along -y
    p.ApplyLinearForce(Vect2(0, 0), 100.0f);  // on the body itself: nothing
    NewtonianBodyExpectNear(p.mForceAccumulator, {18, -18}, 1e-5f);
    p.UpdatePhysics(empty, kStep);
    EXPECT_EQ(p.mForceAccumulator, Vect2(0, 0));
    EXPECT_FLOAT_EQ(p.mAirVelocity.x, 6.0f / 60.0f);

    // No time, or a state that no update handles: nothing moves, forces still go.
    Body idle(Body::kInAir, Vect2(5, 5), Vect2(1, 1), 0, 0);
    idle.mForceAccumulator = Vect2(1, 1);
    idle.UpdatePhysics(empty, 0.0f);
    EXPECT_EQ(idle.mPosition, Vect2(5, 5));
    EXPECT_EQ(idle.mForceAccumulator, Vect2(0, 0));
    idle.mPhysicsState = Body::ePhysicsState(7);
    idle.UpdatePhysics(empty, kStep);
    EXPECT_EQ(idle.mPosition, Vect2(5, 5));
}

TEST(NewtonianBody, FixedBodyBreaksLooseOnlyWhenPushedHard)
{
    Space empty;
    Body held(Body::kFixed, Vect2(0, 0), Vect2(), 1.0f, 0.25f);
    held.mForceAccumulator = Vect2(4319, 0);  // |F / m| just under 1440
    held.UpdatePhysics(empty, kStep);
    EXPECT_EQ(held.mPhysicsState, Body::kFixed);
    EXPECT_EQ(held.mPosition, Vect2(0, 0));
    EXPECT_FLOAT_EQ(held.mRotation, 1.25f);  // once per update, not scaled by time

    Body loose(Body::kFixed, Vect2(0, 0), Vect2(), 0, 0);
    loose.mForceAccumulator = Vect2(4321, 0);
    loose.UpdatePhysics(empty, kStep);
    EXPECT_EQ(loose.mPhysicsState, Body::kInAir);
    // The whole step went on in the air.
    EXPECT_FLOAT_EQ(loose.mAirVelocity.x, 4321.0f / 3.0f / 60.0f);
    EXPECT_FLOAT_EQ(loose.mAirVelocity.y, -2825.28f / 60.0f);
    EXPECT_GT(loose.mPosition.x, 0.0f);
}

// 288 into the surface is the fastest landing; anything faster bounces.
TEST(NewtonianBody, LandsGentlyAndBouncesHard)
{
    JoinedWorld level;
    const unsigned floor = level.Add(Vect2(-1000, 0), Vect2(1000, 0));
    Space space;
    space.mLevel = &level;
    const float t = 0.1f;
    for (float speed : {288.0f, 288.1f}) {
        Body b(Body::kInAir, Vect2(0, 10), Vect2(30, -speed), 0, 0);
        b.mForceAccumulator = Vect2(0, 2825.28f * 3.0f);  // no net acceleration
        const float left = b.UpdateInAir(space, t);
        const float hitTime = 10.0f / (speed * t);
        EXPECT_NEAR(left, (1.0f - hitTime) * t, 1e-5f) << speed;
        const float contactX = 30.0f * t * hitTime;
        if (speed == 288.0f) {
            EXPECT_EQ(b.mPhysicsState, Body::kOnGround);
            EXPECT_EQ(b.mAirVelocity, Vect2(0, 0));
            EXPECT_FLOAT_EQ(b.mGroundVelocity, 21.0f);
            EXPECT_EQ(b.mCollisionSegmentID, floor);
            EXPECT_EQ(b.mPhysicsWorld, 0u);
            EXPECT_NEAR(b.mSegmentOffset, (contactX + 1000.0f) / 2000.0f, 1e-6f);
            EXPECT_EQ(b.mRotationalSpeed, 0.0f);
        } else {
            EXPECT_EQ(b.mPhysicsState, Body::kInAir);
            NewtonianBodyExpectNear(b.mAirVelocity, {21.0f, 0.5f * 288.1f});
            NewtonianBodyExpectNear(b.mPosition, {contactX, 0.001f}, 1e-4f);
            EXPECT_FLOAT_EQ(b.mRotationalSpeed, -(30.0f / (64.0f * 6.2831855f)) * 3.1415927f);
        }
    }

    // A wall sends back even a slow body.
    JoinedWorld walls;
    walls.Add(Vect2(50, 100), Vect2(50, -100));  // faces right
    space.mLevel = &walls;
    Body w(Body::kInAir, Vect2(60, 0), Vect2(-20, 0), 0, 0);
    w.mForceAccumulator = Vect2(0, 2825.28f * 3.0f);
    w.UpdateInAir(space, 1.0f);
    EXPECT_EQ(w.mPhysicsState, Body::kInAir);
    NewtonianBodyExpectNear(w.mAirVelocity, {10.0f, 0.0f});  // 0.5 of the speed into it, along its normal
    NewtonianBodyExpectNear(w.mPosition, {50.001f, 0.0f}, 1e-4f);
}

TEST(NewtonianBody, SlidesWithFrictionAndComesToRest)
{
    JoinedWorld level;
    level.Add(Vect2(0, 0), Vect2(1000, 0));
    Space space;
    space.mLevel = &level;

    // At rest it stays, however often it is updated.
    Body rest = OnGround(0, 0.25f, 0.0f);
    for (int i = 0; i < 100; ++i) rest.UpdatePhysics(space, kStep);
    EXPECT_EQ(rest.mPosition, Vect2(250, 0));
    EXPECT_EQ(rest.mPhysicsState, Body::kOnGround);

    // Slow sliding stops within the step, without moving.
    Body slow = OnGround(0, 0.25f, 4.0f);
    slow.UpdatePhysics(space, kStep);
    EXPECT_EQ(slow.mGroundVelocity, 0.0f);
    EXPECT_EQ(slow.mPosition, Vect2(250, 0));
    EXPECT_EQ(slow.mRotationalSpeed, 0.0f);

    // Fast sliding loses 0.2 g per second and moves at the new speed.
    Body fast = OnGround(0, 0.25f, 300.0f);
    fast.UpdatePhysics(space, kStep);
    const float g = 300.0f - 0.2f * 2825.28f * kStep;
    EXPECT_NEAR(fast.mGroundVelocity, g, 1e-3f);
    NewtonianBodyExpectNear(fast.mPosition, {250.0f + g * kStep, 0.0f});
    EXPECT_NEAR(fast.mRotationalSpeed, -g / 64.0f, 1e-4f);

    // Speeds under 4.8 after the step are dropped.
    Body crawl = OnGround(0, 0.25f, 14.0f);
    crawl.UpdatePhysics(space, kStep);
    EXPECT_EQ(crawl.mGroundVelocity, 0.0f);
    EXPECT_GT(crawl.mPosition.x, 250.0f);

    // A push speeds the body up before friction is judged, so sliding friction
    // applies: a push under 0.2 * 8475.84 does not start it.
    Body pushed = OnGround(0, 0.25f, 0.0f);
    pushed.mForceAccumulator = Vect2(1500, 0);
    pushed.UpdatePhysics(space, kStep);
    EXPECT_EQ(pushed.mGroundVelocity, 0.0f);
    EXPECT_EQ(pushed.mPosition, Vect2(250, 0));

    // Pulled off the surface, it leaves 0.1 above it.
    Body lifted = OnGround(0, 0.5f, 60.0f);
    lifted.mForceAccumulator = Vect2(0, 9000);
    EXPECT_FLOAT_EQ(lifted.UpdateOnGround(space, kStep), kStep);
    EXPECT_EQ(lifted.mPhysicsState, Body::kInAir);
    NewtonianBodyExpectNear(lifted.mPosition, {500.0f, 0.1f});
    NewtonianBodyExpectNear(lifted.mAirVelocity, {60.0f, (9000.0f / 3.0f - 2825.28f) * kStep});
}

// What happens at the end of a floor depends on the joins there.
TEST(NewtonianBody, FloorEndsBounceContinueOrDrop)
{
    struct Join {
        eSegJoin kind;
        unsigned id;
    };
    enum Outcome { kBounce, kOnward, kFall };
    struct Case {
        const char* name;
        std::vector<Join> joins;
        Outcome outcome;
        unsigned onward = 0;
    } cases[] = {
        {"corner", {{kJoinCorner, 1}}, kBounce},
        {"ceiling", {{kJoinCeiling, 1}}, kBounce},
        {"none kind", {{kJoinNone, 1}}, kBounce},
        {"floor", {{kJoinFloor, 1}}, kOnward, 1},
        {"wall", {{kJoinWall, 2}}, kOnward, 2},
        {"last of wall and floor", {{kJoinWall, 2}, {kJoinFloor, 1}}, kOnward, 1},
        {"bounce beats onward", {{kJoinFloor, 1}, {kJoinCorner, 2}}, kBounce},
        {"ledge", {{kJoinLedge, 1}}, kFall},
        {"one way", {{kJoinOneWay, 1}}, kFall},
        {"open", {}, kFall},
        {"missing neighbour", {{kJoinFloor, 9}}, kFall},
    };
    for (const Case& c : cases) {
        JoinedWorld level;
        level.Add(Vect2(0, 0), Vect2(100, 0));
        level.Add(Vect2(100, 0), Vect2(200, 0));     // floor beyond
        level.Add(Vect2(100, 0), Vect2(100, -300));  // wall going down
        for (const Join& j : c.joins) level.mSegments[0].AddEndNeighbour(j.id, j.kind);
        Space space;
        space.mLevel = &level;

        Body b = OnGround(0, 0.99f, 600.0f);
        b.mPosition = Vect2(99, 0);
        const float left = b.UpdateOnGround(space, kStep);
        const float g = 600.0f - 0.2f * 2825.28f * kStep;
        const float distance = g * kStep;
        const float overshoot = 99.0f + distance - 100.0f;
        EXPECT_NEAR(left, (1.0f - overshoot / distance) * kStep, 1e-5f) << c.name;
        switch (c.outcome) {
            case kBounce:
                EXPECT_EQ(b.mPhysicsState, Body::kOnGround) << c.name;
                EXPECT_EQ(b.mSegmentOffset, 1.0f) << c.name;
                EXPECT_NEAR(b.mGroundVelocity, -0.9f * g, 1e-3f) << c.name;
                NewtonianBodyExpectNear(b.mPosition, {100, 0});
                break;
            case kOnward: {
                EXPECT_EQ(b.mPhysicsState, Body::kOnGround) << c.name;
                EXPECT_EQ(b.mCollisionSegmentID, c.onward) << c.name;
                EXPECT_EQ(b.mSegmentOffset, 0.0f) << c.name;
                EXPECT_NEAR(b.mGroundVelocity, g, 1e-3f) << c.name;
                NewtonianBodyExpectNear(b.mPosition, {100, 0});
                break;
            }
            case kFall:
                EXPECT_EQ(b.mPhysicsState, Body::kInAir) << c.name;
                NewtonianBodyExpectNear(b.mPosition, {99.0f + distance, 0.1f});
                NewtonianBodyExpectNear(b.mAirVelocity, {g, 0.0f});
                break;
        }
    }

    // Going left past the start onto a floor that ends there: its far end.
    JoinedWorld level;
    level.Add(Vect2(0, 0), Vect2(100, 0));
    level.Add(Vect2(-100, 0), Vect2(0, 0));
    level.mSegments[0].AddStartNeighbour(1, kJoinFloor);
    Space space;
    space.mLevel = &level;
    Body b = OnGround(0, 0.01f, -600.0f);
    b.mPosition = Vect2(1, 0);
    b.UpdateOnGround(space, kStep);
    EXPECT_EQ(b.mCollisionSegmentID, 1u);
    EXPECT_EQ(b.mSegmentOffset, 1.0f);
    NewtonianBodyExpectNear(b.mPosition, {0, 0});
    EXPECT_LT(b.mGroundVelocity, 0.0f);
}

// Off the end of a moving bar's top (a ledge join) the body takes off 0.1
// above the surface, in level coordinates.
TEST(NewtonianBody, RunsOffALedgeOfAMovingPlatform)
{
    cMovingPlatform bar;
    bar.GenerateBar(2, 1);  // top from (-64, 0) to (64, 0)
    bar.mBasePosition = Vect2(1000, 500);
    cMovingPlatformManager platforms(nullptr);
    platforms.AddPlatform(bar);
    Space space;
    space.mPlatforms = &platforms;

    Body b = OnGround(0, 0.99f, 300.0f);
    b.mPhysicsWorld = 1;
    b.UpdatePhysics(space, kStep);
    EXPECT_EQ(b.mPhysicsState, Body::kInAir);
    EXPECT_NEAR(b.mPosition.x, 1064.0f, 5.0f);
    EXPECT_GT(b.mPosition.x, 1064.0f);
    EXPECT_LE(b.mPosition.y, 500.1f);
    EXPECT_GT(b.mPosition.y, 499.9f);
}

// A body that lands on a moving platform rides it: its ground offset is taken
// in the platform's frame, so its position follows the platform.
TEST(NewtonianBody, LandsOnAndRidesAMovingPlatform)
{
    cMovingPlatform plank;
    plank.GenerateOneWay(2);
    cMovingPlatformPath path;
    path.mPlayMode = cMovingPlatformPath::kPingPong;
    path.AddPathSeg(cMovingPlatformPathSegment::CreateLinearPath(Vect2(40, 30), 2.0f));
    plank.SetPath(path);
    plank.mBasePosition = Vect2(0, 100);
    plank.mStartEnabled = true;
    cMovingPlatformManager platforms(nullptr);
    platforms.OnResetPre({plank});

    // A floor far below, so the level is asked too.
    auto level = collision_test::BuildLevel({{-500, -400, 500, -400}});
    Space space;
    space.mLevel = level.get();
    space.mPlatforms = &platforms;

    Body b(Body::kInAir, Vect2(10, 130), Vect2(), 0, 0);
    int landedAt = -1;
    for (int i = 0; i < 60 && landedAt < 0; ++i) {
        platforms.DoUpdate(kStep);
        b.UpdatePhysics(space, kStep);
        if (b.mPhysicsState == Body::kOnGround) landedAt = i;
    }
    ASSERT_GE(landedAt, 0);
    EXPECT_EQ(b.mPhysicsWorld, 1u);
    EXPECT_EQ(b.mCollisionSegmentID, 0u);
    const float offsetOnLanding = b.mSegmentOffset;
    EXPECT_GT(offsetOnLanding, 0.5f);
    EXPECT_LT(offsetOnLanding, 0.7f);

    for (int i = 0; i < 90; ++i) {
        platforms.DoUpdate(kStep);
        b.UpdatePhysics(space, kStep);
        ASSERT_EQ(b.mPhysicsState, Body::kOnGround) << i;
        const Vect2 at = platforms.GetPlatform(0)->GetOffset();
        EXPECT_NEAR(b.mPosition.y, at.y, 1e-3f) << i;
        EXPECT_NEAR(b.mPosition.x, at.x - 64.0f + 128.0f * b.mSegmentOffset, 1e-3f) << i;
    }
    EXPECT_NEAR(b.mSegmentOffset, offsetOnLanding, 1e-6f);
}

TEST(NewtonianBody, GroundThatVanishedLetsTheBodyFall)
{
    Space space;
    Body b = OnGround(0, 0.5f, 50.0f);
    b.mPhysicsWorld = 3;
    b.mPosition = Vect2(20, 20);
    b.UpdatePhysics(space, kStep);
    EXPECT_EQ(b.mPhysicsState, Body::kInAir);
    EXPECT_FLOAT_EQ(b.mAirVelocity.y, -2825.28f / 60.0f);
    EXPECT_LT(b.mPosition.y, 20.0f);
}

TEST(NewtonianBody, SerialiseRoundTrip)
{
    Body b(Body::kOnGround, Vect2(1, 2), Vect2(3, 4), 5, 6);
    b.mForceAccumulator = Vect2(7, 8);
    b.mPhysicsWorld = 9;
    b.mCollisionSegmentID = 10;
    b.mSegmentOffset = 0.5f;
    b.mGroundVelocity = -11;

    SerializerMetaData meta;
    std::vector<char> bytes;
    Serializer out(bytes, &meta);
    b.Serialize(out);
    std::vector<std::string> names;
    for (const auto& r : meta.GetRecords()) names.push_back(r.Name());
    const std::vector<std::string> want = {
        "NewtonPhysicsInterface", "mPhysicsState",     "mPosition",           "mAirVelocity",
        "mPhysicsWorld",          "mForceAccumulator", "mCollisionSegmentID", "mSegmentOffset",
        "mGroundVelocity",        "mRotation",         "mRotationalSpeed"};
    EXPECT_EQ(names, want);
    EXPECT_EQ(bytes.size(), 4u + 8 + 8 + 4 + 8 + 4 + 4 + 4 + 4 + 4);

    Body back;
    Serializer in(BinaryReaderChecked(bytes.data(), int(bytes.size())));
    back.Serialize(in);
    ASSERT_FALSE(in.Failed());
    EXPECT_EQ(back.mPhysicsState, Body::kOnGround);
    EXPECT_EQ(back.mPosition, Vect2(1, 2));
    EXPECT_EQ(back.mAirVelocity, Vect2(3, 4));
    EXPECT_EQ(back.mForceAccumulator, Vect2(7, 8));
    EXPECT_EQ(back.mPhysicsWorld, 9u);
    EXPECT_EQ(back.mCollisionSegmentID, 10u);
    EXPECT_EQ(back.mSegmentOffset, 0.5f);
    EXPECT_EQ(back.mGroundVelocity, -11.0f);
    EXPECT_EQ(back.mRotation, 5.0f);
    EXPECT_EQ(back.mRotationalSpeed, 6.0f);
}
