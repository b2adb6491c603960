#include "sim/sim_fx.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/string_builder.h"
#include "foundation/timer.h"
#include "level/level_data.h"
#include "presentation/camera_view.h"
#include "presentation/replay_packet.h"
#include "sim/simulation.h"
#include "test_simulation.h"

namespace {

using Replay::cRenderableObjectPacket;
using Replay::sFXReplayPacket;
using Replay::sReplayPacket;
using Sim::sSimFX;
using SimTest::TestSimulation;
using testing::ElementsAre;
using M = SerializerMetaData::MetaData;

sSimFX MakeRecord(int32_t id, uint32_t layering, int32_t depth, bool behind = false)
{
    sSimFX fx;
    fx.mID = id;
    fx.mFXObject.m_FXID = 0xABC00000u + uint32_t(id);
    fx.mFXObject.m_deltaTime = 0.25f * float(id);
    fx.mLayering = layering;
    fx.mLayerDepth = depth;
    fx.mBehind = behind;
    return fx;
}

const sFXReplayPacket* AsFX(const std::unique_ptr<cRenderableObjectPacket>& packet)
{
    if (packet->GetTypeID() != sFXReplayPacket::kTypeID) return nullptr;
    return static_cast<const sFXReplayPacket*>(packet.get());
}

// --- Writing one record into the packet -------------------------------------

TEST(SimFX, InvisibleRecordAddsNothingWhateverItsLayering)
{
    for (uint32_t layering : {0u, 1u, 2u, 3u}) {
        sSimFX fx = MakeRecord(4, layering, 2, true);
        fx.mVisible = false;
        sReplayPacket packet;
        fx.AddToReplayPacket(packet);
        EXPECT_TRUE(packet.mRenderables.empty()) << "layering " << layering;
        EXPECT_TRUE(packet.mFXLayers.empty()) << "layering " << layering;
    }
}

TEST(SimFX, LayerEffectGoesToItsLayerAndSideNotToTheRenderables)
{
    sReplayPacket packet;
    MakeRecord(11, 3, 7, true).AddToReplayPacket(packet);
    MakeRecord(12, 3, 7, false).AddToReplayPacket(packet);
    MakeRecord(13, 3, 7, true).AddToReplayPacket(packet);
    MakeRecord(14, 3, -2, true).AddToReplayPacket(packet);

    EXPECT_TRUE(packet.mRenderables.empty());
    ASSERT_EQ(packet.mFXLayers.size(), 3u);

    const auto* behind = packet.FindFXList(7, true);
    ASSERT_NE(behind, nullptr);
    ASSERT_EQ(behind->mFX.size(), 2u);
    EXPECT_EQ(behind->mFX[0].mFXID, 11u);
    EXPECT_EQ(behind->mFX[1].mFXID, 13u);
    // A layer effect's packet sits in the level-layer group at depth 0.
    EXPECT_EQ(behind->mFX[0].mLayer, 3);
    EXPECT_EQ(behind->mFX[0].mDepth, 0);
    EXPECT_EQ(behind->mFX[0].mFXObject.m_FXID, 0xABC00000u + 11u);
    EXPECT_FLOAT_EQ(behind->mFX[0].mFXObject.m_deltaTime, 2.75f);

    const auto* front = packet.FindFXList(7, false);
    ASSERT_NE(front, nullptr);
    ASSERT_EQ(front->mFX.size(), 1u);
    EXPECT_EQ(front->mFX[0].mFXID, 12u);

    ASSERT_NE(packet.FindFXList(-2, true), nullptr);
    EXPECT_EQ(packet.FindFXList(-2, true)->mFX[0].mFXID, 14u);
    EXPECT_EQ(packet.FindFXList(-2, false), nullptr);
}

TEST(SimFX, VisibleRecordAppendsAnFXPacketHoldingACopy)
{
    struct Case {
        uint32_t layering;
        int32_t depth;
    };
    for (const Case c : {Case{0, -40}, Case{1, 0}, Case{2, 9}}) {
        sSimFX fx = MakeRecord(21, c.layering, c.depth, true);
        sReplayPacket packet;
        packet.mRenderables.push_back(std::make_unique<sFXReplayPacket>());  // appended after what is there
        fx.AddToReplayPacket(packet);

        EXPECT_TRUE(packet.mFXLayers.empty());
        ASSERT_EQ(packet.mRenderables.size(), 2u);
        const sFXReplayPacket* out = AsFX(packet.mRenderables[1]);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->mFXID, 21u);
        EXPECT_EQ(out->mLayer, int32_t(c.layering));
        EXPECT_EQ(out->mDepth, c.depth);
        EXPECT_EQ(out->mFXObject.m_FXID, fx.mFXObject.m_FXID);

        // The packet holds its own copy: the record may change afterwards.
        fx.mFXObject.m_deltaTime = 99.0f;
        EXPECT_FLOAT_EQ(out->mFXObject.m_deltaTime, 5.25f);
    }
}

TEST(SimFX, FillOutWritesTheSameFourThingsIntoAnExistingPacket)
{
    sSimFX fx = MakeRecord(-1, 2, -3);
    fx.mFXObject.m_debugRender = true;
    sFXReplayPacket packet;
    packet.mSortBias = 1.5f;
    fx.FillOutFXReplayPacket(packet);
    EXPECT_EQ(packet.mFXID, 0xFFFFFFFFu);  // the signed id's bits
    EXPECT_EQ(packet.mLayer, 2);
    EXPECT_EQ(packet.mDepth, -3);
    EXPECT_EQ(packet.mFXObject.m_FXID, fx.mFXObject.m_FXID);
    EXPECT_TRUE(packet.mFXObject.m_debugRender);
    EXPECT_FLOAT_EQ(packet.mSortBias, 1.5f);  // not one of the four
}

// --- Serialise ---------------------------------------------------------------

sSimFX MakeFullRecord()
{
    sSimFX fx = MakeRecord(-7, 2, -12, true);
    fx.mFXObject.m_debugRender = true;
    fx.mVisible = false;
    fx.mOwner = 0x80000001u;
    fx.mFollowOwner = true;
    fx.mOffset = Vect2(-3.5f, 12.25f);
    fx.mFlip = true;
    fx.mRotation = 1.5707964f;
    fx.mBodyPartHash = Util::HashI("head");
    return fx;
}

TEST(SimFX, SerialiseWritesTheFieldsInOrderUnderTheirNames)
{
    sSimFX fx = MakeFullRecord();
    SerializerMetaData meta;
    Serializer writer(&meta);
    fx.Serialize(writer);

    const auto& records = meta.GetRecords();
    ASSERT_EQ(meta.GetRoot().mChildren.size(), 1u);
    const M& top = records[meta.GetRoot().mChildren[0]];
    EXPECT_EQ(top.Name(), "sSimFX");

    const std::vector<std::tuple<std::string, M::Type, uint32_t>> expected = {
        {"mID", M::TYPE_INT32, 4},         {"mFXObject", M::TYPE_GROUP, 90},
        {"mVisible", M::TYPE_BOOL, 1},     {"mOwner", M::TYPE_UINT32, 4},
        {"mFollowOwner", M::TYPE_BOOL, 1}, {"mOffset", M::TYPE_VECT2, 8},
        {"mFlip", M::TYPE_BOOL, 1},        {"mRotation", M::TYPE_FLOAT, 4},
        {"mBehind", M::TYPE_BOOL, 1},      {"mBodyPartHash", M::TYPE_UINT32, 4},
        {"mLayering", M::TYPE_UINT32, 4},  {"mLayerDepth", M::TYPE_INT32, 4},
        {"mTags", M::TYPE_GROUP, 4},
    };
    ASSERT_EQ(top.mChildren.size(), expected.size());
    uint32_t offset = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const M& field = records[top.mChildren[i]];
        const auto& [name, type, size] = expected[i];
        EXPECT_EQ(field.Name(), name) << i;
        EXPECT_EQ(field.mType, type) << name;
        EXPECT_EQ(field.mSize, size) << name;
        EXPECT_EQ(field.mOffset, offset) << name;  // contiguous, in this order
        offset += size;
    }
    EXPECT_EQ(top.mSize, offset);
    EXPECT_EQ(writer.GetWriter().GetDataSize(), offset);

    // The effect object writes its own block inside its field.
    const M& object = records[top.mChildren[1]];
    ASSERT_EQ(object.mChildren.size(), 1u);
    EXPECT_EQ(records[object.mChildren[0]].Name(), "FXObject");

    // Spot-check the bytes: little-endian id, then the layer depth before the empty tag count.
    const unsigned char* data = reinterpret_cast<const unsigned char*>(writer.GetWriter().GetData());
    EXPECT_THAT(std::vector<unsigned char>(data, data + 4), ElementsAre(0xF9, 0xFF, 0xFF, 0xFF));
    EXPECT_THAT(std::vector<unsigned char>(data + offset - 8, data + offset - 4), ElementsAre(0xF4, 0xFF, 0xFF, 0xFF));
}

TEST(SimFX, SerialiseRoundTripsAndRefusesATruncatedStream)
{
    sSimFX original = MakeFullRecord();
    Serializer writer(nullptr);
    original.Serialize(writer);
    const std::vector<char> bytes(writer.GetWriter().GetData(),
                                  writer.GetWriter().GetData() + writer.GetWriter().GetDataSize());

    BinaryReaderNormal in(bytes);
    Serializer reader(in);
    sSimFX copy;
    copy.Serialize(reader);
    EXPECT_FALSE(reader.Failed());
    EXPECT_EQ(reader.GetReader().BytesLeft(), 0u);
    EXPECT_EQ(copy.mID, original.mID);
    EXPECT_EQ(copy.mFXObject.m_FXID, original.mFXObject.m_FXID);
    EXPECT_EQ(copy.mFXObject.m_deltaTime, original.mFXObject.m_deltaTime);
    EXPECT_EQ(copy.mFXObject.m_debugRender, original.mFXObject.m_debugRender);
    EXPECT_EQ(copy.mVisible, original.mVisible);
    EXPECT_EQ(copy.mOwner, original.mOwner);
    EXPECT_EQ(copy.mFollowOwner, original.mFollowOwner);
    EXPECT_EQ(copy.mOffset.x, original.mOffset.x);
    EXPECT_EQ(copy.mOffset.y, original.mOffset.y);
    EXPECT_EQ(copy.mFlip, original.mFlip);
    EXPECT_EQ(copy.mRotation, original.mRotation);
    EXPECT_EQ(copy.mBehind, original.mBehind);
    EXPECT_EQ(copy.mBodyPartHash, original.mBodyPartHash);
    EXPECT_EQ(copy.mLayering, original.mLayering);
    EXPECT_EQ(copy.mLayerDepth, original.mLayerDepth);

    const std::vector<char> cut(bytes.begin(), bytes.end() - 2);
    BinaryReaderNormal shortIn(cut);
    Serializer shortReader(shortIn);
    sSimFX partial;
    partial.Serialize(shortReader);
    EXPECT_TRUE(shortReader.Failed());
}

// --- The simulation's save ---------------------------------------------------

std::vector<std::string> gLog;
const CameraView* gSeenView = nullptr;
uint32_t gNow = 0;

// The simulation's clock in these cases: components spend its time by hand.
struct HandClock final : cClock {
    uint32_t Ticks() const override { return gNow; }
    void Delay(uint32_t ms) const override { gNow += ms; }
};
const HandClock kHandClock{};

struct PacketRow {
    int32_t layer;
    int32_t depth;
    float bias;
    int tag;
};

// A renderable that remembers which test row it came from.
struct TaggedPacket : cRenderableObjectPacket {
    uint32_t GetTypeID() const override { return 0x7E57u; }
    std::unique_ptr<cRenderableObjectPacket> clone() const override { return std::make_unique<TaggedPacket>(*this); }
    int mTag = 0;
};

// Writes its rows into the main list and spends `Ms` of the injected clock per update.
template <char Name, uint32_t Ms>
struct Writer : Sim::cSimComponent {
    static constexpr uint32_t mComponentID = static_cast<unsigned char>(Name);
    explicit Writer(Sim::cSimulation* sim) : cSimComponent(sim) {}
    uint32_t GetHashName() const override { return mComponentID; }
    void Serialize(Serializer&) override {}
    void DoUpdate(float) override { gNow += Ms; }
    void SaveToPacket(Replay::sReplayPacket& packet, const CameraView& view) override
    {
        gLog.push_back(std::string(1, Name) + ".save");
        EXPECT_EQ(&view, gSeenView);
        for (const PacketRow& row : mRows) {
            auto p = std::make_unique<TaggedPacket>();
            p->mLayer = row.layer;
            p->mDepth = row.depth;
            p->mSortBias = row.bias;
            p->mTag = row.tag;
            packet.mRenderables.push_back(std::move(p));
        }
    }
    std::vector<PacketRow> mRows;
};

// Stands in for the effect component: its records write themselves.
struct FXList : Sim::cSimComponent {
    static constexpr uint32_t mComponentID = Util::StaticInitHash("simfxmanager");
    explicit FXList(Sim::cSimulation* sim) : cSimComponent(sim) {}
    uint32_t GetHashName() const override { return mComponentID; }
    void Serialize(Serializer&) override {}
    void SaveToPacket(Replay::sReplayPacket& packet, const CameraView&) override
    {
        gLog.push_back("fx.save");
        for (const sSimFX& fx : mRecords) fx.AddToReplayPacket(packet);
    }
    std::vector<sSimFX> mRecords;
};

class SimulationSaveTest : public testing::Test {
protected:
    void SetUp() override
    {
        gLog.clear();
        gNow = 1000;
    }
};

int TagOf(const std::unique_ptr<cRenderableObjectPacket>& p)
{
    if (p->GetTypeID() == sFXReplayPacket::kTypeID) return 1000 + int(AsFX(p)->mFXID);
    return static_cast<const TaggedPacket*>(p.get())->mTag;
}

TEST_F(SimulationSaveTest, EveryComponentWritesThenTheMainListIsSortedByLayerDepthAndBias)
{
    using A = Writer<'a', 3>;
    using B = Writer<'b', 7>;
    TestSimulation sim(
        [](TestSimulation& s) {
            s.Add<A>();
            s.Add<FXList>();
            s.Add<B>();
        },
        kHandClock);
    auto level = std::make_shared<Sim::LevelData>();
    level->mName = "Jungle01";
    sim.SetLevelData(level);
    sim.Reset();
    sim.Update(false);
    sim.Update(false);

    // Packets sort by layer, then depth, then sort bias;
    // layers and depths compare signed.
    sim.GetComponent<A>()->mRows = {{1, 0, 0.0f, 1}, {0, 5, 0.0f, 2}, {1, -3, 0.0f, 3}, {1, 0, -1.0f, 4}};
    sim.GetComponent<B>()->mRows = {{-1, 100, 0.0f, 5}, {1, 0, 2.0f, 6}, {2, -50, 0.0f, 7}};
    auto& fx = sim.GetComponent<FXList>()->mRecords;
    fx = {MakeRecord(1, 2, -60), MakeRecord(2, 3, 4), MakeRecord(3, 1, -2)};
    sSimFX hidden = MakeRecord(4, 0, 0);
    hidden.mVisible = false;
    fx.push_back(hidden);

    sReplayPacket packet;
    CameraView view(Vect2(10.0f, 20.0f), Vect2(1280.0f, 720.0f));
    gSeenView = &view;
    cStringBuilder unused(64);
    sim.SaveToPacket(packet, view, unused);

    // Creation order, once each.
    EXPECT_THAT(gLog, ElementsAre("a.save", "fx.save", "b.save"));

    // Sort key: layer ascending, then depth ascending, then sort bias ascending.
    std::vector<int> order;
    for (const auto& p : packet.mRenderables) order.push_back(TagOf(p));
    EXPECT_THAT(order, ElementsAre(5, 2, 3, 1003, 4, 1, 6, 1001, 7));
    for (size_t i = 1; i < packet.mRenderables.size(); ++i)
        EXPECT_FALSE(Replay::sRenderableSorter()(*packet.mRenderables[i], *packet.mRenderables[i - 1])) << i;

    // The layer effect went to its layer list, not into the main list.
    ASSERT_NE(packet.FindFXList(4, false), nullptr);
    EXPECT_EQ(packet.FindFXList(4, false)->mFX[0].mFXID, 2u);

    // The frame stamp.
    EXPECT_TRUE(packet.mValid);
    EXPECT_EQ(packet.mLevelHash, Util::Hash("Jungle01"));
    EXPECT_EQ(packet.mSimSteps, 2u);
    EXPECT_EQ(packet.mSimTick, sim.GetSimTime().mTick);
    EXPECT_EQ(packet.mSimSubTickTime, sim.GetSimTime().mSubTickTime);

    // One time per component, slowest first.
    ASSERT_EQ(packet.mComponentTimes.size(), 3u);
    EXPECT_EQ(packet.mComponentTimes[0].mHashName, B::mComponentID);
    EXPECT_FLOAT_EQ(packet.mComponentTimes[0].mSeconds, 0.007f);
    EXPECT_EQ(packet.mComponentTimes[1].mHashName, A::mComponentID);
    EXPECT_FLOAT_EQ(packet.mComponentTimes[1].mSeconds, 0.003f);
    EXPECT_EQ(packet.mComponentTimes[2].mHashName, FXList::mComponentID);
    EXPECT_FLOAT_EQ(packet.mComponentTimes[2].mSeconds, 0.0f);
    EXPECT_FLOAT_EQ(packet.mSimUpdateSeconds, sim.GetLastUpdateTime());
    EXPECT_FLOAT_EQ(packet.mSimUpdateSeconds, 0.010f);
}

TEST_F(SimulationSaveTest, PacketCopyAndClearOwnTheirRenderables)
{
    TestSimulation sim([](TestSimulation& s) { s.Add<FXList>(); }, kHandClock);
    sim.Reset();
    sim.GetComponent<FXList>()->mRecords = {MakeRecord(5, 1, 2), MakeRecord(6, 3, 1, true)};
    sReplayPacket packet;
    CameraView view;
    gSeenView = &view;
    cStringBuilder unused(64);
    sim.SaveToPacket(packet, view, unused);

    auto copy = std::make_unique<sReplayPacket>(packet);
    packet.Clear();
    EXPECT_FALSE(packet.mValid);
    EXPECT_TRUE(packet.mRenderables.empty());
    EXPECT_TRUE(packet.mFXLayers.empty());
    EXPECT_TRUE(packet.mComponentTimes.empty());
    packet.Clear();  // harmless twice

    ASSERT_EQ(copy->mRenderables.size(), 1u);
    EXPECT_EQ(AsFX(copy->mRenderables[0])->mFXID, 5u);
    ASSERT_NE(copy->FindFXList(1, true), nullptr);
    EXPECT_EQ(copy->FindFXList(1, true)->mFX[0].mFXID, 6u);
    EXPECT_TRUE(copy->mValid);
}

}  // namespace
