#include "sim_presentation/splat_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/binary_stream.h"
#include "foundation/string_builder.h"
#include "presentation/camera_view.h"
#include "presentation/replay_packet.h"
#include "presentation_fixture.h"

namespace {

using Sim::cSplatManager;

struct SplatManagerTest : testing::Test {
    SplatManagerTest() : splats(sim.Add<cSplatManager>()) {}

    const Replay::sSplatReplayPacket& Save(Replay::sReplayPacket& packet, const CameraView& view)
    {
        splats->SaveToPacket(packet, view);
        const auto& last = *packet.mRenderables.back();
        EXPECT_EQ(last.GetTypeID(), Replay::sSplatReplayPacket::kTypeID);
        return static_cast<const Replay::sSplatReplayPacket&>(last);
    }

    PresentationTest::Simulation sim;
    cSplatManager* splats;
};

TEST_F(SplatManagerTest, TheRingKeepsTheLastHundred)
{
    for (unsigned i = 0; i < 101; ++i) splats->AddSplat(i, Vect2(float(i), 0), 0.5f, Vect2(1, 2));
    ASSERT_EQ(splats->GetSplats().size(), 100u);
    EXPECT_EQ(splats->GetSplats().front().mHashName, 1u);
    EXPECT_EQ(splats->GetSplats().back().mHashName, 100u);
    EXPECT_EQ(splats->GetSplats().back().mSpawnTick, 0u);
    cStringBuilder out(64);
    splats->GetDebugString(out);
    EXPECT_STREQ(out.c_str(), "Splats: 100/100\n");

    splats->OnResetPre();
    EXPECT_TRUE(splats->GetSplats().empty());
    EXPECT_EQ(splats->GetSplats().capacity(), 100u);
}

TEST_F(SplatManagerTest, SplatsWithin384UnitsOfTheViewAreWritten)
{
    // View from (1000, 2000), 100 by 50.
    const struct {
        Vect2 position;
        bool written;
    } cases[] = {
        {{1050, 2025}, true},  {{616, 2025}, true},  {{615, 2025}, false},  {{1484, 2025}, true},
        {{1485, 2025}, false}, {{1050, 1616}, true}, {{1050, 1615}, false}, {{1050, 2434}, true},
        {{1050, 2435}, false}, {{616, 1616}, true},  {{615, 2435}, false},
    };
    unsigned hash = 1;
    for (const auto& c : cases) splats->AddSplat(hash++, c.position, 0.25f, Vect2(2, 3));
    Replay::sReplayPacket packet;
    const auto& out = Save(packet, CameraView(Vect2(1000, 2000), Vect2(100, 50)));
    std::vector<uint32_t> written, expected;
    for (const auto& d : out.mSplats) written.push_back(d.mHashName);
    hash = 1;
    for (const auto& c : cases) {
        if (c.written) expected.push_back(hash);
        ++hash;
    }
    EXPECT_EQ(written, expected);
    EXPECT_EQ(out.mLayer, 0);
    EXPECT_EQ(out.mDepth, -10000);
    ASSERT_FALSE(out.mSplats.empty());
    EXPECT_EQ(out.mSplats[0].mBankHash, 0x7E714D31u);
    EXPECT_EQ(out.mSplats[0].mPosition, Vect2(1050, 2025));
    EXPECT_EQ(out.mSplats[0].mScale, Vect2(2, 3));
    EXPECT_EQ(out.mSplats[0].mRotation, 0.25f);
}

TEST_F(SplatManagerTest, AnEmptyPacketIsStillAppended)
{
    Replay::sReplayPacket packet;
    const auto& out = Save(packet, CameraView());
    EXPECT_EQ(packet.mRenderables.size(), 1u);
    EXPECT_TRUE(out.mSplats.empty());
}

std::vector<char> Stream(uint32_t size, uint32_t capacity, uint32_t records)
{
    std::vector<char> bytes;
    BinaryWriter w(bytes);
    w.Write(size);
    w.Write(capacity);
    for (uint32_t i = 0; i < records; ++i) {
        w.Write(float(i));  // position
        w.Write(float(-1));
        w.Write(uint32_t(100 + i));  // hash
        w.Write(1.0f);               // scale
        w.Write(2.0f);
        w.Write(0.5f);         // rotation
        w.Write(uint32_t(7));  // spawn tick
    }
    return bytes;
}

TEST_F(SplatManagerTest, SerializeRoundTripsOldestFirst)
{
    for (unsigned i = 0; i < 103; ++i) splats->AddSplat(i, Vect2(float(i), 1), 0.5f, Vect2(1, 2));
    std::vector<char> bytes;
    Serializer writer(bytes, nullptr);
    splats->Serialize(writer);
    EXPECT_EQ(bytes.size(), 8u + 100u * 28u);

    PresentationTest::Simulation other;
    auto* copy = other.Add<cSplatManager>();
    copy->AddSplat(999, Vect2(), 0, Vect2());
    Serializer reader{BinaryReaderChecked(bytes)};
    copy->Serialize(reader);
    EXPECT_FALSE(reader.Failed());
    ASSERT_EQ(copy->GetSplats().size(), 100u);
    EXPECT_EQ(copy->GetSplats().front().mHashName, 3u);
    EXPECT_EQ(copy->GetSplats().back().mHashName, 102u);
    EXPECT_EQ(copy->GetSplats().back().mPosition, Vect2(102, 1));

    std::vector<char> again;
    Serializer rewriter(again, nullptr);
    copy->Serialize(rewriter);
    EXPECT_EQ(again, bytes);
}

TEST_F(SplatManagerTest, StreamsCannotGrowTheRingOrOverrunTheBytes)
{
    struct Case {
        uint32_t size, capacity, records;
        bool ok;
        size_t kept;
    };
    const Case cases[] = {
        {3, 100, 3, true, 3},
        {3, 0x7FFFFFFF, 3, true, 3},  // a claimed capacity is not adopted
        {3, 0xFFFFFFFF, 3, true, 3},
        {0, 0, 0, true, 0},
        {100, 100, 100, true, 100},
        {101, 101, 101, false, 0},  // more than the ring holds
        {4, 3, 4, false, 0},
        {5, 100, 4, false, 0},  // fewer bytes than records
        {0x7FFFFFF, 0x7FFFFFF, 1, false, 0},
    };
    for (const Case& c : cases) {
        const std::vector<char> bytes = Stream(c.size, c.capacity, c.records);
        splats->AddSplat(1, Vect2(), 0, Vect2());
        Serializer reader{BinaryReaderChecked(bytes)};
        splats->Serialize(reader);
        EXPECT_EQ(!reader.Failed(), c.ok) << c.size << "/" << c.capacity;
        EXPECT_EQ(splats->GetSplats().size(), c.kept) << c.size << "/" << c.capacity;
        EXPECT_EQ(splats->GetSplats().capacity(), 100u);
        if (c.kept) {
            EXPECT_EQ(splats->GetSplats().back().mHashName, 100u + c.kept - 1);
            EXPECT_EQ(splats->GetSplats().back().mSpawnTick, 7u);
        }
    }
}

}  // namespace
