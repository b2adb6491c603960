// Saving and restoring the physics object: byte-identical round trips in every
// status, the fixed field layout, damaged streams, and a scene that runs the
// same with or without a save and restore halfway.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/binary_stream.h"
#include "foundation/serializer.h"
#include "support/physics_world.h"

namespace {

using Sim::cPhysicsObject;
using test_support::FindSegment;
using test_support::LevelBuilder;
using test_support::PhysicsItem;

std::vector<char> PersistenceSave(cPhysicsObject& body, SerializerMetaData* meta = nullptr)
{
    std::vector<char> bytes;
    Serializer s(bytes, meta);
    body.Serialize(s);
    return bytes;
}

// Restores and reports whether the stream read cleanly and completely.
bool PersistenceRestore(cPhysicsObject& body, const std::vector<char>& bytes)
{
    BinaryReaderChecked in(bytes);
    Serializer s(in);
    body.Serialize(s);
    return !s.Failed() && s.GetReader().BytesLeft() == 0;
}

class PhysicsPersistence : public test_support::PhysicsWorld {
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        Define("acrobat", "ai",
               "Radius = 20, CanShimmy = true, ShimmyOffset = { 0, 40 }, CanPoleGrab = true, "
               "PoleGrabOffset = { 10, 40 }, PoleGrabRadius = 16, CollisionHeight = 30");
        Define("crate", "prop", "Radius = 15");
        Define("statue", "prop", "Radius = 20, Fixed = true");
        Define("charm", "powerup", "Radius = 5");
    }
    // A fresh simulation and item list on the same level.
    void NewWorld()
    {
        mBodies.clear();
        mSim = std::make_unique<test_support::PhysicsSimulation>();
        mSim->Reset();
        mSim->SetBounds(Vect2(-kFar, -kFar), Vect2(kFar, kFar));
        mItems = mSim->GetGameItemManager();
        mSim->SetCollision(mMap.get());
    }
    // Distinctive values in every field the status does not depend on.
    static void Fill(cPhysicsObject& body)
    {
        body.mPhysicsPath.Clear();
        body.mPhysicsPath.AddPathElement(Sim::cPathElement(Vect2(100, 0), 0.5f));
        body.mPhysicsPath.AddPathElement(Sim::cPathElement(Vect2(-20, 300), 0.25f));
        body.mPhysicsPath.mEndAction = Sim::cPhysicsPath::END_GROUND;
        body.mPhysicsPath.mEndGroundSpeed = 75;
        body.mPhysicsPath.mEndAirVel = Vect2(5, 6);
        body.mWallsRunUpon = {1, 4};
        body.mTetheredTo = {7, 11};
        body.mGroundWarper.mActive = true;
        body.mGroundWarper.mTargetGUID = 3;
        body.mGroundWarper.mTargetOffset = -40;
        body.mGroundWarper.mTimeLeft = 0.25f;
        body.mInXBounds = true;
        body.mLastRunIntoWallIndex = 9;
        body.mLastHitWallAngle = 0.75f;
        body.mLastLandingSpeed = 410;
        body.mLedgeHangDist = 12;
        body.mIgnoreGravity = true;
        body.mPushAwayPoint = Vect2(-8, 9);
        body.mShouldPushAway = true;
        body.mBouncesThisTick = 2;
        body.mPinned = true;
        body.mPinBone = Util::HashI("hand");
        body.mAirWarpTarget = Vect2(30, 40);
        body.mAirWarpOffset = Vect2(-1, 2);
        body.mAirWarpDuration = 0.4f;
        body.mAirWarpTargetDeadline = Sim::sSimTime(12, 0.005f);
        body.mAirWarpValid = true;
        body.mLastFallHeight = 96;
        body.mForceAccumulator = Vect2(0, -50);
        body.mOutOfBoundsTime = 1.5f;
    }
};

TEST_F(PhysicsPersistence, EveryStatusRestoresToTheSameBytes)
{
    UseLevel(LevelBuilder()
                 .Floor(0, 600, 0)
                 .Wall(600, 0, 200, -1)
                 .Floor(600, 900, 200)
                 .ShimmyTrack({Vect2(2000, 200), Vect2(2200, 200)})
                 .Pole(Vect2(3000, 300))
                 .WallRunRegion(Vect2(4000, 0), Vect2(4200, 400))
                 .Build());
    const Sim::cCollisionSegment* wall = mMap->GetCollisionSegment(FindSegment(*mMap, Vect2(600, 0), Vect2(600, 200)));
    ASSERT_NE(wall, nullptr);

    struct Case {
        int32_t status;
        std::function<void(PhysicsItem&)> enter;
    };
    const Case cases[] = {
        {Sim::COLLISION_LIMBO,
         [&](PhysicsItem& item) {
             PhysicsItem* owner = Add("acrobat", Vect2(50, 50));
             item.mOwnerGUID = owner->GetGUID();
             item.Body()->Update(1.0f / 60.0f);
         }},
        {Sim::COLLISION_GROUND,
         [](PhysicsItem& item) {
             ASSERT_TRUE(item.Body()->SetOnGround(Vect2(300, 50)));
             item.Body()->SetProjectionSpeed(-120);
         }},
        {Sim::COLLISION_AIR, [](PhysicsItem& item) { item.Body()->SetJumpVelocity(Vect2(150, 600), true); }},
        {Sim::COLLISION_WALL,
         [&](PhysicsItem& item) {
             item.Body()->SetPosition(Vect2(580, 100));
             item.Body()->AttachToWallSegment(Vect2(600, 100), wall);
             item.Body()->mProjectionSpeed = 60;
         }},
        {Sim::COLLISION_LEDGE, [&](PhysicsItem& item) { ASSERT_TRUE(item.Body()->AttachToLedge(wall, 30)); }},
        {Sim::COLLISION_PATH,
         [](PhysicsItem& item) {
             Sim::cPhysicsPath path;
             path.AddPathElement(Sim::cPathElement(Vect2(10, 20), 1.0f));
             item.Body()->SetPhysicsPath(path);
         }},
        {Sim::COLLISION_WALLRUN,
         [](PhysicsItem& item) {
             item.Body()->SetPosition(Vect2(4100, 200));
             item.Body()->mAirVelocity = Vect2(0, 250);
             item.Body()->StartWallRun();
         }},
        {Sim::COLLISION_SHIMMY,
         [](PhysicsItem& item) {
             item.SetTag("shimmy");
             cPhysicsObject& body = *item.Body();
             body.mCollisionStatus = Sim::COLLISION_SHIMMY;
             body.mShimmyLocation.mShimmyTrackID = 0;
             body.mShimmyLocation.mShimmySegIndex = 0;
             body.mShimmyLocation.mShimmySegProjection = 0.3f;
             body.mShimmyVelocity = Vect2(90, 0);
             body.UpdateShimmyPhysics(0.0f);
         }},
        {Sim::COLLISION_POLE,
         [](PhysicsItem& item) {
             // Falling past the pole with the hands.
             item.Body()->mFacingRight = true;
             ASSERT_TRUE(item.Body()->TestForPole(Vect2(2990, 280), Vect2(2990, 240)));
         }},
        {Sim::COLLISION_FIXED,
         [](PhysicsItem& item) {
             item.Body()->Teleport(Vect2(77, 88), true);
             item.Body()->mCollisionStatus = Sim::COLLISION_FIXED;
         }},
    };
    std::set<int32_t> seen;
    for (const Case& c : cases) {
        SCOPED_TRACE(cPhysicsObject::GetCollisionStateString(c.status));
        const char* kind = c.status == Sim::COLLISION_LIMBO   ? "charm"
                           : c.status == Sim::COLLISION_FIXED ? "statue"
                                                              : "acrobat";
        PhysicsItem* item = Add(kind, Vect2(300, 60));
        c.enter(*item);
        cPhysicsObject& body = *item->Body();
        ASSERT_EQ(body.mCollisionStatus, c.status);
        seen.insert(body.mCollisionStatus);
        Fill(body);

        const std::vector<char> saved = PersistenceSave(body);
        PhysicsItem* copy = Add("acrobat", Vect2(-50, -50), false);
        ASSERT_TRUE(PersistenceRestore(*copy->Body(), saved));
        EXPECT_EQ(PersistenceSave(*copy->Body()), saved);
        EXPECT_EQ(copy->Body()->mCollisionStatus, c.status);
        EXPECT_EQ(copy->Body()->mPosition, body.mPosition);
        EXPECT_EQ(copy->Body()->mTetheredTo, body.mTetheredTo);
        EXPECT_EQ(copy->Body()->mPhysicsPath.mPathElems.size(), 2u);
        EXPECT_TRUE(copy->Body()->mGroundWarper.mActive);
    }
    EXPECT_EQ(seen.size(), 10u);
}

TEST_F(PhysicsPersistence, FieldsKeepTheirOrderAndWidths)
{
    PhysicsItem* item = Add("acrobat", Vect2(1, 2));
    cPhysicsObject& body = *item->Body();
    Fill(body);
    body.mCollisionStatus = Sim::COLLISION_POLE;
    body.mOnPoleIndex = -1;
    SerializerMetaData meta;
    const std::vector<char> bytes = PersistenceSave(body, &meta);

    // Two path elements, two walls run upon, two tethers.
    const std::pair<const char*, unsigned> expected[] = {
        {"mPosition", 8},
        {"mFacingRight", 1},
        {"mPhysicsRadius", 4},
        {"mSegmentProjection", 4},
        {"mInXBounds", 1},
        {"mInYBounds", 1},
        {"mShimmyLocation", 12},
        {"mCollisionStatus", 4},
        {"mProjectionSpeed", 4},
        {"mAirVelocity", 8},
        {"mLastAirVelocity", 8},
        {"mShimmyVelocity", 8},
        {"mLastRunIntoWallIndex", 4},
        {"mLastHitWallAngle", 4},
        {"mContextWorld", 4},
        {"mFrictionOn", 1},
        {"mCurrentCollisionSegment", 9},
        {"mPreviousCollisionSegment", 9},
        {"mLastSafeGroundSeg", 9},
        {"mOnPoleIndex", 4},
        {"mLedgeHangDist", 4},
        {"mLastLandingSpeed", 4},
        {"mTimeInCollisionState", 4},
        {"mPhysicsPath", 4 + 2 * 12 + 4 + 4 + 8},
        {"mIgnoreGravity", 1},
        {"mIgnoreCollisions", 1},
        {"mWallsRunUpon", 4 + 2 * 4},
        {"mPushAwayPoint", 8},
        {"mShouldPushAway", 1},
        {"mBouncesThisTick", 4},
        {"mPinned", 1},
        {"mPinBone", 4},
        {"mAirWarpTarget", 8},
        {"mAirWarpOffset", 8},
        {"mAirWarpDuration", 4},
        {"mAirWarpTargetDeadline", 8},
        {"mAirWarpValid", 1},
        {"mHighestPoint", 4},
        {"mLastFallHeight", 4},
        {"mForceAccumulator", 8},
        {"mOutOfBoundsTime", 4},
        {"mTetheredTo", 4 + 2 * 4},
        {"mTargetGUID", 4},
        {"mTargetOffset", 4},
        {"mTimeLeft", 4},
        {"mActive", 1},
    };
    const auto& records = meta.GetRecords();
    ASSERT_EQ(meta.GetRoot().mChildren.size(), 1u);
    const SerializerMetaData::MetaData& block = records[meta.GetRoot().mChildren[0]];
    EXPECT_EQ(block.Name(), "cPhysicsObject");
    ASSERT_EQ(block.mChildren.size(), std::size(expected));
    unsigned offset = 0;
    for (size_t i = 0; i < std::size(expected); ++i) {
        const SerializerMetaData::MetaData& field = records[block.mChildren[i]];
        EXPECT_EQ(field.Name(), expected[i].first);
        EXPECT_EQ(field.mSize, expected[i].second) << expected[i].first;
        EXPECT_EQ(field.mOffset, offset) << expected[i].first;
        offset = field.mOffset + field.mSize;
    }
    EXPECT_EQ(offset, bytes.size());
    EXPECT_EQ(block.mSize, bytes.size());

    // Little-endian words where the layout puts them: the status, the pole
    // index's all-bits-set, and the shimmy location's segment index first.
    auto word = [&](const char* name, unsigned extra = 0) {
        for (uint32_t index : block.mChildren)
            if (records[index].Name() == name) {
                const unsigned at = records[index].mOffset + extra;
                return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
                       uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
            }
        ADD_FAILURE() << name;
        return 0u;
    };
    EXPECT_EQ(word("mCollisionStatus"), 8u);
    EXPECT_EQ(word("mOnPoleIndex"), 0xFFFFFFFFu);
    body.mShimmyLocation.mShimmySegIndex = 5;
    body.mShimmyLocation.mShimmyTrackID = 2;
    meta.Clear();
    const std::vector<char> again = PersistenceSave(body, &meta);
    const auto& records2 = meta.GetRecords();
    const SerializerMetaData::MetaData& location = records2[records2[meta.GetRoot().mChildren[0]].mChildren[6]];
    ASSERT_EQ(location.Name(), "mShimmyLocation");
    EXPECT_EQ(uint8_t(again[location.mOffset]), 5u) << "segment index, then track";
    EXPECT_EQ(uint8_t(again[location.mOffset + 4]), 2u);
    EXPECT_EQ(word("mTargetGUID"), 3u);
}

TEST_F(PhysicsPersistence, DamagedStreamsFailAndRestoreCachesAfresh)
{
    UseLevel(LevelBuilder().Floor(0, 600, 0).Floor(1000, 1600, 0).Build());
    PhysicsItem* walker = Add("acrobat", Vect2(300, 50));
    ASSERT_TRUE(walker->Body()->SetOnGround(Vect2(300, 50)));
    Fill(*walker->Body());
    SerializerMetaData meta;
    const std::vector<char> saved = PersistenceSave(*walker->Body(), &meta);

    // Every truncation fails.
    PhysicsItem* target = Add("acrobat", Vect2(1200, 50));
    for (size_t n = 0; n < saved.size(); ++n) {
        const std::vector<char> cut(saved.begin(), saved.begin() + std::ptrdiff_t(n));
        ASSERT_FALSE(PersistenceRestore(*target->Body(), cut)) << n << " bytes";
    }

    // A count claiming more elements than bytes remain fails before reading any.
    const auto& records = meta.GetRecords();
    const SerializerMetaData::MetaData& block = records[meta.GetRoot().mChildren[0]];
    for (const char* name : {"mPhysicsPath", "mWallsRunUpon", "mTetheredTo"}) {
        SCOPED_TRACE(name);
        std::vector<char> inflated = saved;
        for (uint32_t index : block.mChildren)
            if (records[index].Name() == name)
                for (int i = 0; i < 4; ++i) inflated[records[index].mOffset + unsigned(i)] = char(0xF0);
        cPhysicsObject& body = *target->Body();
        body.mWallsRunUpon = {99};
        body.mTetheredTo = {99};
        BinaryReaderChecked in(inflated);
        Serializer s(in);
        body.Serialize(s);
        EXPECT_TRUE(s.Failed());
        const std::string field = name;
        EXPECT_TRUE(field != "mPhysicsPath" || body.mPhysicsPath.IsEmpty());
        EXPECT_TRUE(field != "mWallsRunUpon" || body.mWallsRunUpon.empty());
        EXPECT_TRUE(field != "mTetheredTo" || body.mTetheredTo.empty());
    }

    // A clean restore over an object standing elsewhere looks its segment up again.
    PhysicsItem* other = Add("acrobat", Vect2(1200, 50));
    ASSERT_TRUE(other->Body()->SetOnGround(Vect2(1200, 50)));
    const Sim::cCollisionSegment* before = other->Body()->GetCurrentCollisionSegment();
    ASSERT_NE(before, nullptr);
    EXPECT_NE(other->Body()->GetEffectivePlatformID(), walker->Body()->GetEffectivePlatformID());
    ASSERT_TRUE(PersistenceRestore(*other->Body(), saved));
    ASSERT_NE(other->Body()->GetCurrentCollisionSegment(), nullptr);
    EXPECT_EQ(other->Body()->GetCurrentCollisionSegment()->mID, walker->Body()->mCurrentCollisionSegment.mID);
    EXPECT_EQ(other->Body()->GetEffectivePlatformID(), walker->Body()->GetEffectivePlatformID());
}

// A scene with walkers, a climber, a bouncing crate, a shimmier, a path, a
// pole catch, a wall run, a fixed statue, tethers and a ground warp, driven
// by a script that depends only on the step number.
class PhysicsReplay : public PhysicsPersistence {
protected:
    void SetUp() override
    {
        PhysicsPersistence::SetUp();
        UseLevel(LevelBuilder()
                     .Floor(-1000, 1000, 0)
                     .Wall(1000, 0, 300, -1)
                     .Floor(1000, 1600, 300)
                     .Wall(-1000, 0, 300, 1)
                     .ShimmyTrack({Vect2(-600, 250), Vect2(-200, 250), Vect2(-200, 450)})
                     .Pole(Vect2(400, 350))
                     .WallRunRegion(Vect2(-900, 500), Vect2(-700, 800))
                     .Build());
    }
    // The items, added in the same order in every world so GUIDs agree.
    void Build()
    {
        mSim->SetShouldTether(true);
        mSim->SetBounds(Vect2(-3000, -3000), Vect2(3000, 3000));
        mWalker = Add("acrobat", Vect2(0, 50));
        mWalker->Body()->SetOnGround(Vect2(0, 50));
        mClimber = Add("acrobat", Vect2(900, 50));
        mClimber->Body()->SetOnGround(Vect2(900, 50));
        mCrate = Add("crate", Vect2(-500, 100));
        mCrate->Body()->mAirVelocity = Vect2(300, 1500);
        mShimmier = Add("acrobat", Vect2(-600, 210));
        {
            cPhysicsObject& body = *mShimmier->Body();
            body.mCollisionStatus = Sim::COLLISION_SHIMMY;
            body.mShimmyLocation.mShimmyTrackID = 0;
            body.mShimmyLocation.mShimmySegIndex = 0;
            body.mShimmyLocation.mShimmySegProjection = 0.0f;
            body.mShimmyVelocity = Vect2(150, 0);
        }
        mPathFollower = Add("acrobat", Vect2(-300, 50));
        mPathFollower->Body()->SetOnGround(Vect2(-300, 50));
        mPoleCatcher = Add("acrobat", Vect2(390, 520));
        mWallRunner = Add("acrobat", Vect2(-800, 600));
        mWallRunner->Body()->mAirVelocity = Vect2(0, 100);
        mStatue = Add("statue", Vect2(200, 400));
        mWalker->Body()->TetherTo(mClimber->Body());
    }
    // Tags and actions for step i, the same in every run.
    void Script(int i)
    {
        mClimber->SetTag("canattachtowall");
        mClimber->SetTag("Wall");
        mShimmier->SetTag("shimmy");
        mWallRunner->SetTag("WallRun");
        mPoleCatcher->SetTag("canstick");
        if (i == 0) mWallRunner->Body()->StartWallRun();
        if (i == 10) mStatue->Body()->Teleport(Vect2(220, 380), true);
        if (i % 120 == 0 && mWalker->Body()->mCollisionStatus == Sim::COLLISION_GROUND) {
            mWalker->Body()->TurnAround();
            mWalker->Body()->SetProjectionSpeed(300);
        }
        if (i == 70 || i == 430) mWalker->Body()->SetJumpVelocity(Vect2(0, 500), false);
        if (i % 60 == 0) {
            if (mClimber->Body()->mCollisionStatus == Sim::COLLISION_GROUND) mClimber->Body()->SetProjectionSpeed(300);
            if (mClimber->Body()->mCollisionStatus == Sim::COLLISION_WALL) mClimber->Body()->mProjectionSpeed = 200;
        }
        if (i == 200) mClimber->Body()->Teleport(Vect2(800, 100), false);
        if (i == 150) mWalker->Body()->SetGroundWarpOnHit(mPathFollower, 60, 0.5f);
        if (i == 250) {
            Sim::cPhysicsPath path;
            path.AddPathElement(Sim::cPathElement(Vect2(200, 0), 1.0f));
            path.AddPathElement(Sim::cPathElement(Vect2(0, 200), 0.5f));
            path.mEndAction = Sim::cPhysicsPath::END_GROUND;
            path.mEndGroundSpeed = 100;
            mPathFollower->Body()->SetPhysicsPath(path);
        }
        if (i == 280) mShimmier->Body()->SetVelocity(Vect2(0, 300));
        if (i == 350) mPoleCatcher->Body()->SetVelocity(Vect2(-200, 300));
    }
    uint32_t StateCRC()
    {
        std::vector<char> bytes;
        Serializer s(bytes, nullptr);
        for (PhysicsItem* item : mBodies) item->Body()->Serialize(s);
        return s.GetCRC();
    }
    void Run(int from, int to, std::set<int32_t>* statuses = nullptr)
    {
        for (int i = from; i < to; ++i) {
            Script(i);
            Step();
            if (statuses)
                for (PhysicsItem* item : mBodies) statuses->insert(item->Body()->mCollisionStatus);
        }
    }

    PhysicsItem* mWalker = nullptr;
    PhysicsItem* mClimber = nullptr;
    PhysicsItem* mCrate = nullptr;
    PhysicsItem* mShimmier = nullptr;
    PhysicsItem* mPathFollower = nullptr;
    PhysicsItem* mPoleCatcher = nullptr;
    PhysicsItem* mWallRunner = nullptr;
    PhysicsItem* mStatue = nullptr;
};

TEST_F(PhysicsReplay, ASaveAndRestoreHalfwayChangesNothing)
{
    NewWorld();
    Build();
    std::set<int32_t> statuses;
    Run(0, 600, &statuses);
    const uint32_t first = StateCRC();
    // The scene is worth replaying: it passes through most statuses.
    for (int32_t status : {Sim::COLLISION_GROUND, Sim::COLLISION_AIR, Sim::COLLISION_WALL, Sim::COLLISION_PATH,
                           Sim::COLLISION_WALLRUN, Sim::COLLISION_SHIMMY, Sim::COLLISION_POLE, Sim::COLLISION_FIXED})
        EXPECT_TRUE(statuses.count(status)) << cPhysicsObject::GetCollisionStateString(status);

    NewWorld();
    Build();
    Run(0, 600);
    EXPECT_EQ(StateCRC(), first) << "the same run twice";

    NewWorld();
    Build();
    Run(0, 300);
    EXPECT_EQ(mPathFollower->Body()->mCollisionStatus, Sim::COLLISION_PATH) << "saved mid-path";
    std::vector<std::vector<char>> saved;
    for (PhysicsItem* item : mBodies) saved.push_back(PersistenceSave(*item->Body()));

    NewWorld();
    Build();
    for (int i = 0; i < 300; ++i) mSim->AdvanceTime(kDt);
    ASSERT_EQ(saved.size(), mBodies.size());
    for (size_t i = 0; i < saved.size(); ++i) ASSERT_TRUE(PersistenceRestore(*mBodies[i]->Body(), saved[i])) << i;
    Run(300, 600);
    EXPECT_EQ(StateCRC(), first) << "saved and restored at step 300";
}

}  // namespace
