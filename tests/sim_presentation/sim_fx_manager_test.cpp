#include "sim_presentation/sim_fx_manager.h"

#include <gtest/gtest.h>

#include <cfloat>

#include <cmath>
#include <vector>

#include "foundation/string_builder.h"
#include "fx/parallax.h"
#include "presentation/camera_view.h"
#include "presentation/replay_packet.h"
#include "presentation_fixture.h"

namespace {

using PresentationTest::Effects;
using PresentationTest::Position;
using Sim::cSimFXManager;
using Sim::sSimFX;

struct SimFXManagerTest : testing::Test {
    SimFXManagerTest() { fx = sim.Add<cSimFXManager>(); }
    FX::FXSpawnParams At(Vect2 p)
    {
        FX::FXSpawnParams params;
        params.m_xform(0, 3) = p.x;
        params.m_xform(1, 3) = p.y;
        return params;
    }
    // An owned record as the owned-effect spawning makes it.
    sSimFX& AddOwned(uint32_t owner, unsigned name, bool follow = true)
    {
        sSimFX record;
        record.mID = int32_t(fx->TakeNextID());
        record.mFXObject = effects.SpawnFX(effects.E(int(name)), At(Vect2()));
        record.mOwner = owner;
        record.mFollowOwner = follow;
        fx->AddFX(record);
        return *fx->GetFX(uint32_t(record.mID));
    }
    std::vector<int32_t> Ids() const
    {
        std::vector<int32_t> ids;
        for (const sSimFX& r : fx->GetFXList()) ids.push_back(r.mID);
        return ids;
    }

    PresentationTest::Simulation sim;
    Effects effects;
    cSimFXManager* fx;
};

TEST_F(SimFXManagerTest, IdsCountUpAndADeadSpawnStillUsesOne)
{
    fx->SpawnFX(effects.E(11), At(Vect2()), Sim::LAYERING_FG, TagSet());
    fx->SpawnFX(effects.E(12), At(Vect2()), 4, true, TagSet());
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2}));
    fx->SpawnFX(Effects::kDead, At(Vect2()), Sim::LAYERING_MG, TagSet());
    EXPECT_EQ(fx->GetNextID(), 3u);
    fx->SpawnFX(effects.E(13), At(Vect2()), Sim::LAYERING_BG, TagSet());
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 4}));
    EXPECT_EQ(fx->GetFX(3), nullptr);
    EXPECT_EQ(fx->GetFX(4), &fx->GetFXList().back());
    EXPECT_EQ(fx->GetFX(5), nullptr);

    const sSimFX* layer = fx->GetFX(2);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->mLayering, 3u);
    EXPECT_EQ(layer->mLayerDepth, 4);
    EXPECT_TRUE(layer->mBehind);
    EXPECT_EQ(fx->GetFX(1)->mLayering, 2u);
    EXPECT_EQ(fx->GetFX(1)->mLayerDepth, 0);

    // Without an effect system every spawn is dead, but ids are still used.
    const unsigned id14 = effects.E(14);
    FX::FXManager::s_instance = nullptr;
    fx->SpawnFX(id14, At(Vect2()), Sim::LAYERING_BG, TagSet());
    EXPECT_EQ(fx->GetNextID(), 5u);
    EXPECT_EQ(fx->GetFXList().size(), 3u);
}

TEST_F(SimFXManagerTest, RemovalKeepsOrderAndTheRestAdvanceInTheSameStep)
{
    effects.mLifeTime = 0.5f;
    fx->SpawnFX(effects.E(21), At(Vect2()), Sim::LAYERING_MG, TagSet());
    effects.mLifeTime = -1.0f;
    fx->SpawnFX(effects.E(22), At(Vect2()), Sim::LAYERING_MG, TagSet());
    fx->SpawnFX(effects.E(23), At(Vect2()), Sim::LAYERING_MG, TagSet());
    fx->GetFX(1)->mFXObject.m_deltaTime = 0.4f;
    fx->GetFX(2)->mFXObject.m_deltaTime = 0.0f;
    fx->GetFX(3)->mFXObject.m_deltaTime = 0.0f;
    fx->Update(0.25f);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(fx->GetFX(2)->mFXObject.m_deltaTime, 0.25f);
    EXPECT_EQ(fx->GetFX(3)->mFXObject.m_deltaTime, 0.25f);
    EXPECT_EQ(fx->GetFX(1), nullptr);
}

TEST_F(SimFXManagerTest, DespawnKillAndStopWorkOnTagsOwnersAndNames)
{
    TagSet hot;
    hot = std::vector<unsigned>{Util::HashI("hot")};
    fx->SpawnFX(effects.E(31), At(Vect2()), Sim::LAYERING_MG, hot);
    fx->SpawnFX(effects.E(32), At(Vect2()), Sim::LAYERING_MG, TagSet());
    AddOwned(7, 33);
    AddOwned(7, 34);
    AddOwned(8, 33);
    fx->DespawnFX(Util::HashI("cold"));
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    fx->DespawnFX(Util::HashI("hot"));
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 3, 4, 5}));
    fx->KillOwnedEffects(7, effects.E(33));
    EXPECT_EQ(Ids(), (std::vector<int32_t>{2, 4, 5}));

    sSimFX* owned = fx->GetFX(5);
    owned->mFXObject.m_spawnParams.m_deltaOffset = 0.5f;
    owned->mFXObject.m_deltaTime = 1.25f;
    fx->StopSpawningOwnedParticles(8, effects.E(33));
    EXPECT_EQ(owned->mFXObject.GetDynamicParams().m_emitterDuration, 1.75f);
    EXPECT_EQ(fx->GetFX(4)->mFXObject.GetDynamicParams().m_emitterDuration, FLT_MAX);
}

TEST(SimFXFollow, TransformByFacingFlipAndBodyPart)
{
    struct Case {
        bool facingRight, flip, bodyPart, found;
        Vect2 translation;
        float xScale;
        bool visible;
    };
    // Owner or named position at (100, 50) (named (7, 8)), offset (10, 5).
    const Case cases[] = {
        {true, false, false, false, {110, 55}, 1, true},  {false, false, false, false, {90, 55}, 1, true},
        {true, true, false, false, {110, 55}, -1, true},  {false, true, false, false, {90, 55}, -1, true},
        {false, false, true, true, {-3, 13}, -1, true},   {true, false, true, true, {17, 13}, 1, true},
        {true, true, true, true, {17, 13}, -1, true},     {true, false, true, false, {10, 5}, 1, false},
        {false, false, true, false, {-10, 5}, -1, false},
    };
    for (const Case& c : cases) {
        sSimFX record;
        record.mOffset = Vect2(10, 5);
        record.mFlip = c.flip;
        record.mBodyPartHash = c.bodyPart ? 99u : 0u;
        const Vect2 position = c.bodyPart ? Vect2(7, 8) : Vect2(100, 50);
        const Mat4 m = cSimFXManager::FollowTransform(record, c.facingRight, position, c.bodyPart, c.found);
        const std::string what = std::to_string(&c - cases);
        EXPECT_EQ(m(0, 3), c.translation.x) << what;
        EXPECT_EQ(m(1, 3), c.translation.y) << what;
        EXPECT_EQ(m(0, 0), c.xScale) << what;
        EXPECT_EQ(m(1, 1), 1.0f) << what;
        EXPECT_EQ(record.mVisible, c.visible) << what;
    }

    sSimFX turned;
    turned.mRotation = 1.5707964f;
    const Mat4 r = cSimFXManager::FollowTransform(turned, true, Vect2(0, 0), false, false);
    EXPECT_NEAR(r(0, 0), 0.0f, 1e-6f);
    EXPECT_EQ(r(0, 1), 1.0f);
    EXPECT_EQ(r(1, 0), -1.0f);
    sSimFX tiny;
    tiny.mRotation = 9.0e-7f;  // below the float nearest 1e-6: not applied
    EXPECT_EQ(cSimFXManager::FollowTransform(tiny, true, Vect2(0, 0), false, false)(0, 1), 0.0f);
}

TEST_F(SimFXManagerTest, FollowingEffectsMoveWithTheirOwner)
{
    SimTest::TestItem* owner = sim.AddItem(7, Vect2(100, 50), false);
    SimTest::FakeStateGraph& state = *owner->AddStateGraph();
    sSimFX& following = AddOwned(7, 41);
    following.mOffset = Vect2(10, 5);
    following.mFXObject.m_spawnParams.m_deltaOffset = 1.0f;
    AddOwned(7, 42, false);
    sSimFX& onHand = AddOwned(7, 43);
    onHand.mBodyPartHash = Util::HashI("hand");

    fx->Update(0.5f);
    const auto& path = fx->GetFX(1)->mFXObject.GetDynamicParams().m_path;
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0].position, Vect2(90, 55));
    EXPECT_EQ(path[0].t, 1.5f);  // spawn offset plus elapsed time
    EXPECT_TRUE(fx->GetFX(2)->mFXObject.GetDynamicParams().m_path.empty());
    // The state has no hand: hidden at the origin.
    EXPECT_FALSE(fx->GetFX(3)->mVisible);
    EXPECT_EQ(Position(fx->GetFX(3)->mFXObject), Vect2(0, 0));

    // The path records moves of more than 10 units only.
    state.mNamedPositions[Util::HashI("hand")] = Vect2(30, 40);
    owner->Physics()->SetPosition(Vect2(200, 50));
    fx->Update(0.5f);
    EXPECT_EQ(Position(fx->GetFX(1)->mFXObject), Vect2(190, 55));
    EXPECT_TRUE(fx->GetFX(3)->mVisible);
    EXPECT_EQ(Position(fx->GetFX(3)->mFXObject), Vect2(30, 40));
    EXPECT_TRUE(fx->GetFX(2)->mFXObject.GetDynamicParams().m_path.empty());

    // Owned effects travel with their owner's packet, not on their own.
    Replay::sReplayPacket packet;
    fx->SaveToPacket(packet, CameraView(Vect2(-1000, -1000), Vect2(4000, 4000)));
    EXPECT_TRUE(packet.mRenderables.empty());

    // A vanished owner leaves its effects where they are, drawn on their own.
    sim.mItems->Retire(7);
    sim.mItems->Update(0.0f);
    fx->Update(0.5f);
    EXPECT_EQ(fx->GetFX(1)->mOwner, cSimFXManager::kNoOwner);
    EXPECT_EQ(Position(fx->GetFX(1)->mFXObject), Vect2(190, 55));
    fx->SaveToPacket(packet, CameraView(Vect2(-1000, -1000), Vect2(4000, 4000)));
    EXPECT_EQ(packet.mRenderables.size(), 3u);
}

TEST_F(SimFXManagerTest, SaveCullsAgainstTheViewWithLayerParallax)
{
    // An offset level: the shift takes its size in pixels (1920 x 768), never
    // its origin. With the view at (1000, 0), 100 wide, the layer below has
    // scale 1 and shifts local x by +500; culling keeps origins in [900, 1200].
    sim.mLevel->mLevelOffsetX = 2;
    sim.mLevel->mLevelOffsetY = -1;
    sim.mLevel->mWidth = 30;
    sim.mLevel->mHeight = 12;
    Sim::LevelLayer layer;
    layer.mDepth = 6;
    layer.mSize = Vect2(1010, 434);
    layer.mDistance = 50;
    sim.mLevel->mLayers.push_back(layer);
    const CameraView view(Vect2(1000, 0), Vect2(100, 100));
    Vect2 scale;
    const Vect2 shift = Rendering::CalculateParallaxShift(layer.mSize, layer.mDistance, Vect2(1920, 768),
                                                          view.m_position, view.m_size, scale);
    ASSERT_EQ(shift, Vect2(500, 0));
    ASSERT_EQ(scale, Vect2(1, 1));

    fx->SpawnFX(effects.E(51), At(Vect2(1050, 50)), Sim::LAYERING_MG, TagSet());  // inside
    fx->SpawnFX(effects.E(52), At(Vect2(500, 50)), Sim::LAYERING_FG, TagSet());   // outside
    fx->SpawnFX(effects.E(53), At(Vect2(50, 50)), 6, false, TagSet());            // shifted to 550: out
    fx->SpawnFX(effects.E(54), At(Vect2(500, 50)), 6, true, TagSet());            // shifted to 1000: in
    fx->SpawnFX(effects.E(55), At(Vect2(1050, 50)), 9, true, TagSet());           // no such layer: no shift

    Replay::sReplayPacket packet;
    fx->SaveToPacket(packet, view);
    ASSERT_EQ(packet.mRenderables.size(), 1u);
    EXPECT_EQ(static_cast<Replay::sFXReplayPacket&>(*packet.mRenderables[0]).mFXID, 1u);
    ASSERT_EQ(packet.mFXLayers.size(), 2u);
    ASSERT_NE(packet.FindFXList(6, true), nullptr);
    EXPECT_EQ(packet.FindFXList(6, true)->mFX[0].mFXID, 4u);
    ASSERT_NE(packet.FindFXList(9, true), nullptr);
    EXPECT_EQ(packet.FindFXList(6, false), nullptr);

    // Invisible records write nothing.
    for (const sSimFX& r : fx->GetFXList()) const_cast<sSimFX&>(r).mVisible = false;
    Replay::sReplayPacket none;
    fx->SaveToPacket(none, view);
    EXPECT_TRUE(none.mRenderables.empty() && none.mFXLayers.empty());
}

TEST_F(SimFXManagerTest, DebugStringCountsTheEffects)
{
    fx->SpawnFX(effects.E(61), At(Vect2()), Sim::LAYERING_MG, TagSet());
    fx->SpawnFX(effects.E(62), At(Vect2()), Sim::LAYERING_MG, TagSet());
    cStringBuilder out(64);
    fx->GetDebugString(out);
    EXPECT_STREQ(out.c_str(), "Active FX: 2\n");
}

TEST_F(SimFXManagerTest, ARestoredSnapshotStepsOnExactlyAsTheOriginal)
{
    SimTest::TestItem* owner = sim.AddItem(7, Vect2(0, 0));
    effects.mLifeTime = 0.75f;
    fx->SpawnFX(effects.E(81), At(Vect2(5, 5)), Sim::LAYERING_MG, TagSet());
    effects.mLifeTime = -1.0f;
    AddOwned(7, 82).mOffset = Vect2(3, 1);
    fx->SpawnFX(effects.E(83), At(Vect2(-5, 2)), 2, false, TagSet());
    auto bytesOf = [](cSimFXManager& m) {
        std::vector<char> bytes;
        Serializer writer(bytes, nullptr);
        m.Serialize(writer);
        return bytes;
    };
    // The owner runs right and bobs; following effects record its path.
    auto step = [](cSimFXManager& m, SimTest::TestItem& item, int i) {
        item.Physics()->SetPosition(Vect2(float(i) * 7.0f, float(i % 3) * 4.0f));
        m.Update(1.0f / 30.0f);
    };
    for (int i = 0; i < 15; ++i) step(*fx, *owner, i);
    const std::vector<char> snapshot = bytesOf(*fx);

    PresentationTest::Simulation other;
    SimTest::TestItem* otherOwner = other.AddItem(7, owner->GetPosition());
    auto* restored = other.Add<cSimFXManager>();
    Serializer reader{BinaryReaderChecked(snapshot)};
    restored->Serialize(reader);
    ASSERT_FALSE(reader.Failed());
    EXPECT_EQ(bytesOf(*restored), snapshot);

    for (int i = 15; i < 40; ++i) {
        step(*fx, *owner, i);
        step(*restored, *otherOwner, i);
        ASSERT_EQ(bytesOf(*restored), bytesOf(*fx)) << "step " << i;
    }
    // The short-lived effect ended in both; the path of the following one grew.
    EXPECT_EQ(fx->GetFXList().size(), 2u);
    EXPECT_EQ(fx->GetFX(1), nullptr);
    EXPECT_GT(fx->GetFX(2)->mFXObject.GetDynamicParams().m_path.size(), 10u);
}

TEST_F(SimFXManagerTest, SerializeRoundTripsAndRefusesDamagedStreams)
{
    TagSet tags;
    tags = std::vector<unsigned>{5, 6};
    fx->SpawnFX(effects.E(71), At(Vect2(1, 2)), Sim::LAYERING_FG, tags);
    sSimFX& owned = AddOwned(3, 72);
    owned.mOffset = Vect2(4, 5);
    owned.mBodyPartHash = 9;
    fx->Update(0.125f);
    fx->SpawnFX(Effects::kDead, At(Vect2()), Sim::LAYERING_FG, tags);

    std::vector<char> bytes;
    Serializer writer(bytes, nullptr);
    fx->Serialize(writer);

    PresentationTest::Simulation other;
    auto* copy = other.Add<cSimFXManager>();
    Serializer reader{BinaryReaderChecked(bytes)};
    copy->Serialize(reader);
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(copy->GetNextID(), 3u);
    ASSERT_EQ(copy->GetFXList().size(), 2u);
    const sSimFX& a = copy->GetFXList()[0];
    EXPECT_EQ(a.mID, 1);
    EXPECT_TRUE(a.mTags.Contains(6));
    EXPECT_EQ(a.mLayering, 2u);
    EXPECT_EQ(a.mFXObject.m_spawnParams.m_xform(0, 3), 1.0f);
    EXPECT_EQ(a.mFXObject.m_spawnParams.m_xform(1, 3), 2.0f);
    EXPECT_EQ(a.mFXObject.m_deltaTime, 0.125f);
    const sSimFX& b = copy->GetFXList()[1];
    EXPECT_EQ(b.mOwner, cSimFXManager::kNoOwner);  // its owner was never there
    EXPECT_EQ(b.mOffset, Vect2(4, 5));
    EXPECT_EQ(b.mBodyPartHash, 9u);
    EXPECT_EQ(b.mFXObject.GetDynamicParams().m_path.size(), 0u);

    std::vector<char> again;
    Serializer rewriter(again, nullptr);
    copy->Serialize(rewriter);
    EXPECT_EQ(again, bytes);

    // Cut short inside the list, or claiming more records than bytes: a failed read, no records.
    for (size_t cut : {size_t(2), size_t(6), bytes.size() / 2, bytes.size() - 5}) {
        std::vector<char> shortBytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        PresentationTest::Simulation host;
        auto* target = host.Add<cSimFXManager>();
        Serializer in{BinaryReaderChecked(shortBytes)};
        target->Serialize(in);
        EXPECT_TRUE(in.Failed()) << cut;
        EXPECT_TRUE(target->GetFXList().empty()) << cut;
    }
    std::vector<char> huge = {char(0xFF), char(0xFF), char(0xFF), char(0x7F), 0, 0, 0, 0};
    PresentationTest::Simulation host;
    auto* target = host.Add<cSimFXManager>();
    Serializer in{BinaryReaderChecked(huge)};
    target->Serialize(in);
    EXPECT_TRUE(in.Failed());
    EXPECT_TRUE(target->GetFXList().empty());
}

}  // namespace
