#include "sim/moving_platform_component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/serializer.h"
#include "foundation/string_builder.h"
#include "level/level_data.h"
#include "level/map_collision.h"
#include "level/newtonian_body.h"
#include "platform_world.h"
#include "presentation/camera_view.h"
#include "presentation/replay_packet.h"
#include "sim/simulation.h"
#include "test_simulation.h"

using Sim::cMovingPlatformComponent;
using SimTest::TestSimulation;

namespace {

// The basic-item records of a packet, field by field, in packet order.
struct PlatformRecord {
    int32_t mLayer, mDepth;
    uint32_t mBankHash, mAnimHash;
    float mTime;
    int32_t mPlayMode;
    Vect2 mPosition;
    float mRotation;
    std::string mName;
    bool operator==(const PlatformRecord&) const = default;
};

std::vector<PlatformRecord> PlatformRecords(Sim::cSimulation& sim)
{
    Replay::sReplayPacket packet;
    cStringBuilder unused(64);
    sim.SaveToPacket(packet, CameraView(), unused);
    std::vector<PlatformRecord> out;
    for (const auto& r : packet.mRenderables) {
        if (r->GetTypeID() != Replay::sBasicItemReplayPacket::kTypeID) continue;
        const auto& b = static_cast<const Replay::sBasicItemReplayPacket&>(*r);
        out.push_back(
            {b.mLayer, b.mDepth, b.mBankHash, b.mAnimHash, b.mTime, b.mPlayMode, b.mPosition, b.mRotation, b.mName});
    }
    return out;
}

// A simulation over a floor at y = 0 with two platforms: a resting one-way top
// at (0, 100), and a bar at (500, 300) that starts switched on and moves
// (60, 0) over a second.
class PlatformSimulationTest : public testing::Test {
protected:
    PlatformSimulationTest()
    {
        mLevel->mMapCollision = mMap.get();
        mLevel->mMovingPlatforms = {SimTest::MakePlatform({0.0f, 100.0f}, {0.0f, 0.0f}, false),
                                    SimTest::MakePlatform({500.0f, 300.0f}, {60.0f, 0.0f}, true, "lift", true)};
        mSim.SetLevelData(mLevel);
        mSim.Reset();
    }

    const cMovingPlatformComponent& Platforms() const { return *mSim.GetComponent<cMovingPlatformComponent>(); }

    static void Factory(TestSimulation& s) { s.Add<cMovingPlatformComponent>(); }

    std::unique_ptr<Sim::MapCollision> mMap = SimTest::MakeLines({{0.0f, 1.0f}});
    std::shared_ptr<Sim::LevelData> mLevel = std::make_shared<Sim::LevelData>();
    TestSimulation mSim{Factory};
};

TEST_F(PlatformSimulationTest, CollisionWorldsByNumber)
{
    EXPECT_EQ(cMovingPlatformComponent::mComponentID, Sim::ComponentID::kMovingPlatformManager);
    EXPECT_EQ(Platforms().GetHashName(), Sim::cMovingPlatformManager::mComponentID);

    EXPECT_EQ(mSim.GetCollisionWorld(0), mMap.get());
    EXPECT_EQ(mSim.GetCollisionData(), mMap.get());
    ASSERT_EQ(Platforms().GetManager().GetPlatformCount(), 2u);
    for (unsigned world : {1u, 2u}) {
        const Sim::cCollisionWorld* w = mSim.GetCollisionWorld(world);
        ASSERT_NE(w, nullptr) << world;
        EXPECT_EQ(w, Platforms().GetPlatform(world - 1));
        // Each platform's segments name the world they belong to.
        EXPECT_EQ(w->GetCollisionSegment(0)->mWorldID, world);
    }
    EXPECT_EQ(mSim.GetCollisionWorld(1)->GetOffset(), Vect2(0.0f, 100.0f));
    EXPECT_EQ(mSim.GetCollisionWorld(3), nullptr);
    EXPECT_EQ(mSim.GetCollisionWorld(~0u), nullptr);

    // Without the component or the level collision those worlds are missing.
    TestSimulation bare;
    auto bareLevel = std::make_shared<Sim::LevelData>();
    bareLevel->mMapCollision = nullptr;  // a level data starts with an empty collision world of its own
    bare.SetLevelData(bareLevel);
    bare.Reset();
    EXPECT_EQ(bare.GetCollisionWorld(0), nullptr);
    EXPECT_EQ(bare.GetCollisionWorld(1), nullptr);
}

TEST_F(PlatformSimulationTest, FirstCollisionMergesLevelAndPlatforms)
{
    const Sim::cCollisionSegment* segment = nullptr;
    CollisionPoint point;
    // Down through the resting platform and the floor: the platform is first.
    ASSERT_TRUE(mSim.GetFirstCollision(Vect2(10.0f, 200.0f), Vect2(10.0f, -100.0f), 0.0f, segment, point));
    EXPECT_EQ(segment, Platforms().GetPlatform(0)->GetCollisionSegment(0));
    EXPECT_EQ(segment->mWorldID, 1u);
    EXPECT_FLOAT_EQ(point.mPoint.y, 100.0f);  // a level point, not the platform's own
    EXPECT_FLOAT_EQ(point.mPoint.x, 10.0f);

    // Beside the platforms only the floor is there.
    ASSERT_TRUE(mSim.GetFirstCollision(Vect2(-200.0f, 200.0f), Vect2(-200.0f, -100.0f), 0.0f, segment, point));
    EXPECT_EQ(segment, mMap->GetCollisionSegment(0));
    EXPECT_FLOAT_EQ(point.mPoint.y, 0.0f);

    // A level floor at exactly the platform's height wins the tie.
    const auto tied = SimTest::MakeLines({{100.0f, 1.0f}});
    mLevel->mMapCollision = tied.get();
    for (float radius : {0.0f, 5.0f}) {
        ASSERT_TRUE(mSim.GetFirstCollision(Vect2(10.0f, 200.0f), Vect2(10.0f, -100.0f), radius, segment, point));
        EXPECT_EQ(segment, tied->GetCollisionSegment(0)) << radius;
    }
    mLevel->mMapCollision = mMap.get();
}

TEST_F(PlatformSimulationTest, ResetCopiesTemplatesAndUpdateStepsThem)
{
    EXPECT_TRUE(Platforms().GetPlatform(0)->mPaused);
    EXPECT_FALSE(Platforms().GetPlatform(1)->mPaused);
    // The templates stay as the level gave them.
    EXPECT_EQ(mLevel->mMovingPlatforms[1].mSegments[0].mWorldID, Sim::kNoID);

    for (int i = 0; i < 30; ++i) mSim.Update(false);
    // Half a second of a (60, 0) move over one second; the paused one stays.
    const Vect2 moved = mSim.GetCollisionWorld(2)->GetOffset();
    EXPECT_NEAR(moved.x, 530.0f, 1e-3f);
    EXPECT_EQ(moved.y, 300.0f);
    EXPECT_EQ(mSim.GetCollisionWorld(1)->GetOffset(), Vect2(0.0f, 100.0f));

    // A cast finds the bar where it is now, not where it started.
    const Sim::cCollisionSegment* segment = nullptr;
    CollisionPoint point;
    ASSERT_TRUE(mSim.GetFirstCollision(Vect2(590.0f, 400.0f), Vect2(590.0f, 250.0f), 0.0f, segment, point));
    EXPECT_EQ(segment->mWorldID, 2u);
    EXPECT_FALSE(mSim.GetFirstCollision(Vect2(440.0f, 400.0f), Vect2(440.0f, 250.0f), 0.0f, segment, point));

    // Switching by tag goes through the manager; a reset starts everything again.
    mSim.GetComponent<cMovingPlatformComponent>()->GetManager().TurnOffPlatforms(Util::HashI("lift"));
    EXPECT_TRUE(Platforms().GetPlatform(1)->mPaused);
    mSim.Reset();
    ASSERT_EQ(Platforms().GetManager().GetPlatformCount(), 2u);
    EXPECT_EQ(mSim.GetCollisionWorld(2)->GetOffset(), Vect2(500.0f, 300.0f));
    EXPECT_FALSE(Platforms().GetPlatform(1)->mPaused);

    // A level without templates has no platforms after its reset.
    mLevel->mMovingPlatforms.clear();
    mSim.Reset();
    EXPECT_EQ(Platforms().GetManager().GetPlatformCount(), 0u);
    EXPECT_EQ(mSim.GetCollisionWorld(1), nullptr);
}

TEST_F(PlatformSimulationTest, EveryPlatformWritesABasicItemRecord)
{
    for (int i = 0; i < 30; ++i) mSim.Update(false);
    Replay::sReplayPacket packet;
    CameraView farAway;
    farAway.m_position = Vect2(-100000.0f, -100000.0f);
    cStringBuilder unused(64);
    mSim.SaveToPacket(packet, farAway, unused);

    // Visible or not, each platform is sent, at its current offset.
    std::vector<const Replay::sBasicItemReplayPacket*> items;
    for (const auto& r : packet.mRenderables)
        if (r->GetTypeID() == Replay::sBasicItemReplayPacket::kTypeID)
            items.push_back(static_cast<const Replay::sBasicItemReplayPacket*>(r.get()));
    ASSERT_EQ(items.size(), 2u);
    std::vector<Vect2> positions = {items[0]->mPosition, items[1]->mPosition};
    const Vect2 moved = mSim.GetCollisionWorld(2)->GetOffset();
    EXPECT_TRUE((positions[0] == Vect2(0.0f, 100.0f) && positions[1] == moved) ||
                (positions[1] == Vect2(0.0f, 100.0f) && positions[0] == moved));
    for (const auto* item : items) {
        EXPECT_EQ(item->mAnimHash, Util::HashI("platform"));
        EXPECT_EQ(item->mLayer, 0);
        EXPECT_EQ(item->mDepth, -10000);
        // The look and the name come from the level's template.
        EXPECT_TRUE(item->mBankHash == Util::HashI("platform_plank") || item->mBankHash == Util::HashI("platform_bar"));
        EXPECT_EQ(item->mName.rfind("platform_", 0), 0u) << item->mName;
    }
}

TEST_F(PlatformSimulationTest, SerialiseRoundTripIncludesThePlatforms)
{
    for (int i = 0; i < 20; ++i) mSim.Update(false);

    SerializerMetaData meta;
    std::vector<char> bytes;
    Serializer out(bytes, &meta);
    mSim.Serialize(out);
    bool named = false;
    for (const auto& record : meta.GetRecords()) named = named || record.Name() == "cMovingPlatformManager";
    EXPECT_TRUE(named);

    // A fresh simulation of the same level, restored from the bytes.
    TestSimulation back(Factory);
    back.SetLevelData(mLevel);
    back.Reset();
    Serializer in(BinaryReaderChecked(bytes.data(), int(bytes.size())));
    back.Serialize(in);
    ASSERT_FALSE(in.Failed());
    const auto* restored = back.GetComponent<cMovingPlatformComponent>();
    ASSERT_EQ(restored->GetManager().GetPlatformCount(), 2u);
    EXPECT_EQ(back.GetCollisionWorld(2)->GetOffset(), mSim.GetCollisionWorld(2)->GetOffset());
    EXPECT_EQ(back.GetSimSteps(), mSim.GetSimSteps());

    std::vector<char> again;
    Serializer out2(again, nullptr);
    back.Serialize(out2);
    EXPECT_EQ(again, bytes);
    // What the renderer sees is the same too: the look and the name survive,
    // though the saved form does not hold them.
    const std::vector<PlatformRecord> before = PlatformRecords(mSim);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(PlatformRecords(back), before);

    // Both go on in step.
    for (int i = 0; i < 40; ++i) {
        mSim.Update(false);
        back.Update(false);
        ASSERT_EQ(back.GetCollisionWorld(2)->GetOffset(), mSim.GetCollisionWorld(2)->GetOffset()) << i;
        ASSERT_EQ(PlatformRecords(back), PlatformRecords(mSim)) << i;
    }
}

TEST_F(PlatformSimulationTest, NewtonianBodyLandsOnAPlatformThroughTheSimulation)
{
    using Body = Sim::NewtonPhysicsInterface;
    // Dropped above the moving bar, which it lands on and then rides.
    Body b(Body::kInAir, Vect2(520.0f, 400.0f), Vect2(), 0.0f, 0.0f);
    int landedAt = -1;
    for (int i = 0; i < 60 && landedAt < 0; ++i) {
        mSim.Update(false);
        b.UpdatePhysics(mSim, Sim::kSimPeriod);
        if (b.mPhysicsState == Body::kOnGround) landedAt = i;
    }
    ASSERT_GE(landedAt, 0);
    EXPECT_EQ(b.mPhysicsWorld, 2u);
    EXPECT_EQ(b.mCollisionSegmentID, 0u);
    const float offsetOnLanding = b.mSegmentOffset;

    for (int i = 0; i < 10; ++i) {
        mSim.Update(false);
        b.UpdatePhysics(mSim, Sim::kSimPeriod);
        ASSERT_EQ(b.mPhysicsState, Body::kOnGround) << i;
        const Vect2 at = mSim.GetCollisionWorld(2)->GetOffset();
        EXPECT_NEAR(b.mPosition.y, at.y, 1e-3f) << i;
        EXPECT_NEAR(b.mPosition.x, at.x - 64.0f + 128.0f * b.mSegmentOffset, 1e-3f) << i;
    }
    EXPECT_NEAR(b.mSegmentOffset, offsetOnLanding, 1e-6f);

    // Dropped beside the platforms it lands on the level's floor instead.
    Body floor(Body::kInAir, Vect2(-300.0f, 100.0f), Vect2(), 0.0f, 0.0f);
    for (int i = 0; i < 60 && floor.mPhysicsState != Body::kOnGround; ++i) floor.UpdatePhysics(mSim, Sim::kSimPeriod);
    EXPECT_EQ(floor.mPhysicsState, Body::kOnGround);
    EXPECT_EQ(floor.mPhysicsWorld, 0u);
    EXPECT_NEAR(floor.mPosition.y, 0.0f, 1e-3f);
}

}  // namespace
