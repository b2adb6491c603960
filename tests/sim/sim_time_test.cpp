#include "sim/sim_time.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "foundation/binary_stream.h"
#include "foundation/serializer.h"

namespace {

using Sim::kSimPeriod;
using Sim::sSimTime;

TEST(SimTimeTest, PeriodIsTheFloatNearestOneSixtieth)
{
    EXPECT_EQ(std::bit_cast<uint32_t>(kSimPeriod), 0x3C888889u);
}

TEST(SimTimeTest, AdvanceMatchesDoubleModel)
{
    // (dt bits, tick, sub-tick bits) after each addition, from tests/sim/reference.py.
    struct {
        uint32_t dt, tick, sub;
    } const steps[] = {
        {0x3C888889u, 0u, 0x3C888889u},  {0x3C888889u, 1u, 0x3C888889u},  {0x3C888889u, 2u, 0x3C888889u},
        {0x3C888889u, 3u, 0x3C888889u},  {0x3C888889u, 4u, 0x3C888889u},  {0x3C088889u, 5u, 0x3C088889u},
        {0x3C088889u, 5u, 0x3C888889u},  {0x3C088889u, 6u, 0x3C088889u},  {0x3CE81B4Fu, 8u, 0x3B5A740Cu},
        {0x3CE81B4Fu, 9u, 0x3C75C28Fu},  {0x3CE81B4Fu, 11u, 0x3C23D709u}, {0xBC888889u, 11u, 0xBBDA7412u},
        {0xBC888889u, 10u, 0xBBDA7412u}, {0x3E800000u, 24u, 0x3C23D6FBu},
    };
    sSimTime t;
    int i = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(i++);
        t += std::bit_cast<float>(s.dt);
        EXPECT_EQ(t.mTick, s.tick);
        EXPECT_EQ(std::bit_cast<uint32_t>(t.mSubTickTime), s.sub);
    }
}

TEST(SimTimeTest, OnePeriodDoesNotCarryButTwoDo)
{
    sSimTime t = sSimTime() + kSimPeriod;
    EXPECT_EQ(t.mTick, 0u);
    EXPECT_EQ(t.mSubTickTime, kSimPeriod);
    t += kSimPeriod;
    EXPECT_EQ(t.mTick, 1u);
    EXPECT_NEAR(t.mSubTickTime, 0.016666667f, 1e-8f);
}

TEST(SimTimeTest, DifferenceIsSignedWithoutWrap)
{
    EXPECT_NEAR(sSimTime(5, 0.0f) - sSimTime(7, 0.0f), -0.033333336f, 1e-7f);
    EXPECT_NEAR(sSimTime(7, 0.0f) - sSimTime(5, 0.0f), 0.033333336f, 1e-7f);
    EXPECT_NEAR(sSimTime(0, 0.0f) - sSimTime(0xFFFFFFFFu, 0.0f), -71582788.0f, 10.0f);
    EXPECT_NEAR(sSimTime(3, 0.01f) - sSimTime(3, 0.004f), 0.006f, 1e-7f);
}

TEST(SimTimeTest, SecondsAndOrdering)
{
    EXPECT_FLOAT_EQ(sSimTime(60, 0.5f).GetSeconds(), 1.5000001f);
    EXPECT_TRUE(sSimTime(1, 0.01f) < sSimTime(1, 0.02f));
    EXPECT_TRUE(sSimTime(2, 0.0f) > sSimTime(1, 0.02f));
    EXPECT_FALSE(sSimTime(1, 0.01f) < sSimTime(1, 0.01f));
    EXPECT_FALSE(sSimTime(1, 0.01f) > sSimTime(1, 0.01f));
    // Ticks compare unsigned.
    EXPECT_TRUE(sSimTime(1, 0.0f) < sSimTime(0x80000000u, 0.0f));
}

}  // namespace

namespace {

TEST(SimTimeTest, BinaryFormIsEightLittleEndianBytes)
{
    const Sim::sSimTime time(0x01020304u, 0.5f);
    std::vector<char> bytes;
    BinaryWriter writer(bytes);
    time.Serialize(writer);
    const std::vector<char> expected = {0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0x3F};
    EXPECT_EQ(bytes, expected);

    Sim::sSimTime back;
    BinaryReaderChecked reader(bytes);
    back.Deserialize(reader);
    EXPECT_EQ(back.mTick, 0x01020304u);
    EXPECT_EQ(back.mSubTickTime, 0.5f);

    // A short buffer reads as a failure, not past its end.
    const std::vector<char> shortBytes(bytes.begin(), bytes.begin() + 5);
    BinaryReaderChecked shortReader(shortBytes);
    Sim::sSimTime partial;
    partial.Deserialize(shortReader);
    EXPECT_TRUE(shortReader.mFailed);
}

TEST(SimTimeTest, NamedFieldsHaveNoClassBlock)
{
    Sim::sSimTime time(3, 0.25f);
    SerializerMetaData meta;
    std::vector<char> bytes;
    Serializer writer(bytes, &meta);
    time.Serialize(writer);
    ASSERT_EQ(meta.GetRecords().size(), 2u);
    EXPECT_EQ(meta.GetRecords()[0].Name(), "mTick");
    EXPECT_EQ(meta.GetRecords()[1].Name(), "mSubTickTime");
    EXPECT_EQ(bytes.size(), 8u);
}

}  // namespace
