#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "determinism_world.h"
#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "level/level_data.h"

namespace {

using SimTest::TestSimulation;

std::unique_ptr<TestSimulation> MakeWorld(uint32_t seed)
{
    auto sim = std::make_unique<TestSimulation>(SimTest::BuildDeterminismWorld);
    sim->SetLevelData(SimTest::MakeDeterminismLevel());
    sim->GetRng().SetSeed(seed);
    sim->Reset();
    return sim;
}

void RunUntil(Sim::cSimulation& sim, uint32_t untilStep)
{
    while (sim.GetSimSteps() < untilStep) {
        SimTest::FeedInput(sim);
        sim.Update(false);
    }
}

std::vector<char> Save(Sim::cSimulation& sim)
{
    std::vector<char> bytes;
    Serializer writer(bytes, nullptr);
    sim.Serialize(writer);
    return bytes;
}

uint32_t Crc(const std::vector<char>& bytes)
{
    return Util::GenerateCRC32(bytes.data(), unsigned(bytes.size()));
}

bool Restore(Sim::cSimulation& sim, const std::vector<char>& bytes)
{
    Serializer reader{BinaryReaderChecked(bytes)};
    sim.Serialize(reader);
    return !reader.Failed() && reader.GetReader().BytesLeft() == 0;
}

constexpr uint32_t kSteps = 600;

TEST(DeterminismTest, SameSeedAndInputGiveTheSameBytes)
{
    auto first = MakeWorld(666);
    auto second = MakeWorld(666);
    RunUntil(*first, kSteps);
    RunUntil(*second, kSteps);
    const std::vector<char> a = Save(*first);
    EXPECT_EQ(a, Save(*second));
    // The world really moved: it bounced, scored and changed speed, and the
    // bodies landed on the level and on the platforms.
    EXPECT_GT(first->GetCounter(SimTest::kBounceCounter), 0u);
    EXPECT_GT(first->GetCounter(SimTest::kLandingCounter), 0u);
    EXPECT_GT(first->GetCounter(SimTest::kPlatformLandingCounter), 0u);
    EXPECT_GT(first->GetVarBank().GetValue(SimTest::kScoreVar), 0.0f);
    EXPECT_NE(first->GetRng().GetSeed(), 666u);
    // Golden value: any change in arithmetic, draw order or layout shows here.
    EXPECT_EQ(Crc(a), 0x23F73685u) << std::hex << Crc(a);

    auto other = MakeWorld(667);
    RunUntil(*other, kSteps);
    EXPECT_NE(Crc(Save(*other)), Crc(a));
}

TEST(DeterminismTest, SaveRestoreContinueMatchesAnUninterruptedRun)
{
    auto straight = MakeWorld(666);
    RunUntil(*straight, kSteps);

    for (uint32_t saveAt : {1u, 137u, 400u}) {
        SCOPED_TRACE(saveAt);
        auto before = MakeWorld(666);
        RunUntil(*before, saveAt);
        const std::vector<char> snapshot = Save(*before);

        // A different start, overwritten entirely by the snapshot.
        auto resumed = MakeWorld(12345);
        RunUntil(*resumed, 3);
        ASSERT_TRUE(Restore(*resumed, snapshot));
        EXPECT_EQ(resumed->GetSimSteps(), saveAt);
        RunUntil(*resumed, kSteps);
        EXPECT_EQ(Crc(Save(*resumed)), Crc(Save(*straight)));
    }
}

TEST(DeterminismTest, SaveRestoreSaveIsByteIdentical)
{
    // A counter that no component of the world touches.
    constexpr uint32_t kStamp = Util::HashI("stamp");
    auto sim = MakeWorld(666);
    sim->SetCounter(kStamp, 9);
    sim->GetVarBank().mValues[5] = -1.5f;
    sim->EnableInput(false);
    sim->SetBounds(Vect2(-10.0f, -20.0f), Vect2(30.0f, 40.0f));
    RunUntil(*sim, 250);
    const std::vector<char> first = Save(*sim);

    auto copy = MakeWorld(1);
    ASSERT_TRUE(Restore(*copy, first));
    EXPECT_EQ(Save(*copy), first);
    EXPECT_EQ(copy->GetCounter(kStamp), 9u);
    Vect2 min, max;
    EXPECT_FALSE(copy->GetBounds(min, max));
    EXPECT_EQ(min, Vect2(-10.0f, -20.0f));
}

TEST(DeterminismTest, TruncatedSnapshotIsReportedAsFailed)
{
    auto sim = MakeWorld(666);
    RunUntil(*sim, 20);
    const std::vector<char> bytes = Save(*sim);
    for (size_t keep : {size_t(0), size_t(3), bytes.size() / 2, bytes.size() - 1}) {
        const std::vector<char> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep));
        auto target = MakeWorld(666);
        EXPECT_FALSE(Restore(*target, cut)) << keep;
    }
}

// The simulation's own fields, written independently in the documented order.
TEST(DeterminismTest, SimulationFieldLayout)
{
    TestSimulation sim;
    sim.Reset();
    sim.SetCounter(0x20u, 7u);
    sim.SetCounter(0x10u, 8u);
    sim.GetVarBank().mValues[0x30u] = 0.5f;
    Input::tInputFrame frame;
    frame.digital.mDigitalChannelData[0] = 0xA1;
    frame.digital.mDigitalChannelData[1] = 0xB2;
    frame.directional.mData[0] = 0xC3;
    frame.directional.mData[1] = 0xD4;
    frame.sticks.mData[0] = 0xE5;
    frame.sticks.mData[1] = 0xF6;
    sim.SetInputFrame(Sim::CONTROLLER_2, frame);
    sim.Update(false);

    std::vector<char> expected;
    BinaryWriter w(expected);
    w.Write(uint32_t(0x057670FDu));  // mRng
    w.Write(0.0f);                   // mVarBank.mDefaultValue
    w.Write(uint32_t(1));            // mVarBank.mValues
    w.Write(uint32_t(0x30u));
    w.Write(0.5f);
    w.Write(uint8_t(1));                                  // m_bInputEnabled
    w.Write(1.0f);                                        // mTargetSimSpeed
    w.Write(0.0f);                                        // mSimSpeedChangeRate
    w.Write(1.0f);                                        // mSimSpeed
    w.Write(uint32_t(0));                                 // mSimTime.mTick
    w.Write(Sim::kSimPeriod);                             // mSimTime.mSubTickTime
    w.Write(uint32_t(1));                                 // mSimSteps
    for (float v : {0.0f, 0.0f, 0.0f, 0.0f}) w.Write(v);  // mMinBounds, mMaxBounds
    w.Write(uint8_t(1));                                  // mDefaultBounds
    for (int slot = 0; slot < 9; ++slot) {                // mCurrentInputFrames: no count
        const bool set = slot == 2;
        for (uint8_t b : {0xA1, 0xB2, 0xC3, 0xD4}) w.Write(uint8_t(set ? b : 0));
    }
    for (int slot = 0; slot < 9; ++slot)  // mLastInputFrames
        for (int b = 0; b < 4; ++b) w.Write(uint8_t(0));
    w.Write(uint8_t(0));   // m_forceDesync
    w.Write(uint32_t(2));  // mCounters, in key order
    w.Write(uint32_t(0x10u));
    w.Write(uint32_t(8u));
    w.Write(uint32_t(0x20u));
    w.Write(uint32_t(7u));
    w.Write(uint8_t(1));  // mShouldTether
    w.Write(std::string());  // mCurrentCheckpointName: none reached
    w.Write(std::string());  // mSpawnCheckpointName
    w.Write(0.0f);           // mSpawnPosition
    w.Write(0.0f);
    for (int slot = 0; slot < 9; ++slot)  // stick bytes of mCurrentInputFrames, unnamed
        for (uint8_t b : {0xE5, 0xF6}) w.Write(uint8_t(slot == 2 ? b : 0));
    for (int slot = 0; slot < 9; ++slot)  // and of mLastInputFrames
        for (int b = 0; b < 2; ++b) w.Write(uint8_t(0));

    SerializerMetaData meta;
    std::vector<char> bytes;
    Serializer writer(bytes, &meta);
    sim.Serialize(writer);
    EXPECT_EQ(bytes, expected);

    // The block is named after the class and the fields after the members.
    ASSERT_FALSE(meta.GetRecords().empty());
    EXPECT_EQ(meta.GetRecords()[0].Name(), "cSimulation");
    std::vector<std::string> names;
    for (uint32_t child : meta.GetRecords()[0].mChildren) names.push_back(meta.GetRecords()[child].Name());
    const std::vector<std::string> fields = {"mRng",
                                             "mVarBank",
                                             "m_bInputEnabled",
                                             "mTargetSimSpeed",
                                             "mSimSpeedChangeRate",
                                             "mSimSpeed",
                                             "mSimTime",
                                             "mSimSteps",
                                             "mMinBounds",
                                             "mMaxBounds",
                                             "mDefaultBounds",
                                             "mCurrentInputFrames",
                                             "mLastInputFrames",
                                             "m_forceDesync",
                                             "mCounters",
                                             "mShouldTether",
                                             "mCurrentCheckpointName",
                                             "mSpawnCheckpointName",
                                             "mSpawnPosition"};
    EXPECT_EQ(names, fields);
}

}  // namespace
