#include "input_model/input_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using Input::cStickInputFrame;
using Input::STICK_0;
using Input::STICK_1;
using Input::tInputFrame;

TEST(InputFrame, NewFrameIsAllZero)
{
    const tInputFrame frame;
    EXPECT_EQ(frame.digital.mDigitalChannelData[0], 0);
    EXPECT_EQ(frame.digital.mDigitalChannelData[1], 0);
    EXPECT_EQ(frame.directional.mData[0], 0);
    EXPECT_EQ(frame.directional.mData[1], 0);
    for (float v : frame.analog.m_analog) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(frame.sticks.mData[0], 0);
    EXPECT_EQ(frame.sticks.mData[1], 0);
}

TEST(InputFrame, DigitalChannelBits)
{
    tInputFrame frame;
    frame.digital.Set(0, true);
    frame.digital.Set(9, true);
    frame.digital.Set(15, true);
    frame.digital.Set(16, true);  // no such channel
    frame.digital.Set(-1, true);
    EXPECT_EQ(frame.digital.mDigitalChannelData[0], 0x01);
    EXPECT_EQ(frame.digital.mDigitalChannelData[1], 0x82);
    EXPECT_TRUE(frame.digital.Get(9));
    EXPECT_FALSE(frame.digital.Get(8));
    frame.digital.Set(9, false);
    EXPECT_EQ(frame.digital.mDigitalChannelData[1], 0x80);
}

// The encoder's exact values; up, left and down depend on the product being
// taken in double precision.
TEST(StickEncoding, KnownPositions)
{
    struct Row {
        float x, y;
        unsigned index, level;
    };
    const Row rows[] = {
        {1.0f, 0.0f, 0, 3},  {0.0f, 1.0f, 15, 3}, {-1.0f, 0.0f, 31, 3}, {0.0f, -1.0f, 47, 3},  {2.0f, 2.0f, 7, 3},
        {0.3f, 0.0f, 0, 1},  {0.5f, 0.0f, 0, 2},  {0.91f, 0.0f, 0, 3},  {0.89f, 0.0f, 0, 2},   {0.36f, 0.0f, 0, 2},
        {0.34f, 0.0f, 0, 1}, {0.0f, 0.2f, 15, 1}, {0.0f, 0.5f, 15, 2},  {1.0f, -1e-6f, 63, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "(" << r.x << ", " << r.y << ")");
        cStickInputFrame sticks;
        sticks.SetFromAnalog(STICK_1, r.x, r.y);
        EXPECT_EQ(sticks.mData[0], 0);
        EXPECT_EQ(sticks.GetAngle(STICK_1), r.index);
        EXPECT_EQ(sticks.GetMag(STICK_1), r.level);
        EXPECT_EQ(sticks.mData[1], r.index | (r.level << 6));
    }
    cStickInputFrame sticks;
    sticks.SetFromAnalog(STICK_0, 1.0f, 0.0f);
    EXPECT_EQ(sticks.mData[0], 0xC0);
}

TEST(StickEncoding, DeadZoneAndBadInput)
{
    EXPECT_EQ(cStickInputFrame::Encode(0.1f, 0.1f), 0);  // m^2 = 0.02
    EXPECT_EQ(cStickInputFrame::Encode(0.0f, 0.0f), 0);
    EXPECT_EQ(cStickInputFrame::Encode(0.19f, 0.0f), 0);
    EXPECT_NE(cStickInputFrame::Encode(0.0f, -0.2f), 0);  // 0.04 is outside the dead zone
    EXPECT_EQ(cStickInputFrame::Encode(NAN, 0.5f), 0);
    EXPECT_EQ(cStickInputFrame::Encode(INFINITY, 0.0f) >> 6, 3);
}

// Over a full turn the index rises one step at a time from 0 to 63.
TEST(StickEncoding, IndicesRiseInOrderOverAFullTurn)
{
    unsigned previous = 0;
    for (int i = 0; i < 720; ++i) {
        const double a = i * 2.0 * M_PI / 720.0;
        const unsigned index =
            cStickInputFrame::Encode(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))) & 0x3F;
        EXPECT_GE(index, previous) << i;
        EXPECT_LE(index, previous + 1) << i;
        previous = index;
    }
    EXPECT_EQ(previous, 63u);
}

TEST(StickMerge, OppositeFullSticksCancelIntoTheDeadZone)
{
    cStickInputFrame a;
    cStickInputFrame b;
    a.SetFromAnalog(STICK_0, 1.0f, 0.0f);
    b.SetFromAnalog(STICK_0, -1.0f, 0.0f);
    a.Merge(b);
    EXPECT_EQ(a.mData[0], 0);
}

TEST(StickMerge, AddsVectors)
{
    // Right at level 1 plus up at level 1: up-right, length ~0.47 (level 2).
    cStickInputFrame a;
    cStickInputFrame b;
    a.SetFromAnalog(STICK_0, 0.3f, 0.0f);
    b.SetFromAnalog(STICK_0, 0.0f, 0.3f);
    // Stick 1 of one side only: merging keeps it (decoded and re-encoded).
    b.SetFromAnalog(STICK_1, 0.0f, -1.0f);
    a.Merge(b);
    EXPECT_EQ(a.GetMag(STICK_0), 2u);
    // Up decodes at 15 steps (slightly right of up), so the sum lies at 7.
    EXPECT_EQ(a.GetAngle(STICK_0), 7u);
    EXPECT_EQ(a.GetMag(STICK_1), 3u);
    EXPECT_EQ(a.GetAngle(STICK_1), 47u);

    // Two full sticks the same way saturate at level 3. Index 31 decodes a
    // hair short of its own step, so re-encoding truncates it to 30.
    cStickInputFrame c;
    c.SetFromAnalog(STICK_0, -1.0f, 0.0f);
    cStickInputFrame d = c;
    c.Merge(d);
    EXPECT_EQ(c.mData[0], 30u | (3u << 6));
}

// Independent model of the generator: state' = 1588635695 (x & 1) - 1117695901 (x >> 1).
struct ReferenceRandom {
    uint64_t state;
    double Next()
    {
        const uint64_t x = state;
        state = (1588635695ull * (x & 1u) - 1117695901ull * (x >> 1)) & 0xFFFFFFFFull;
        return static_cast<double>(state) / 4294967291.0;
    }
};

TEST(RandomInput, MatchesTheGeneratorForASeed)
{
    for (uint32_t seed : {666u, 1u, 0x80000001u}) {
        SCOPED_TRACE(seed);
        uint32_t state = seed;
        tInputFrame frame;
        frame.analog.m_analog[4] = 0.25f;
        tInputFrame::GenerateRandomInput(frame, state);

        ReferenceRandom ref{seed};
        tInputFrame expected;
        for (int c = 0; c < 16; ++c) expected.digital.Set(c, std::floor(ref.Next() * 2.0) == 0.0);
        for (int p = 0; p < 2; ++p)
            expected.directional.mData[p] = static_cast<unsigned char>(static_cast<int>(ref.Next() * 256.0) & 0x1F);
        for (int s = 0; s < 2; ++s) {
            const float y = static_cast<float>(ref.Next() * 2.0 - 1.0);
            const float x = static_cast<float>(ref.Next() * 2.0 - 1.0);
            expected.sticks.SetFromAnalog(static_cast<Input::StickIdentifier>(s), x, y);
        }
        EXPECT_EQ(state, static_cast<uint32_t>(ref.state));
        EXPECT_EQ(frame.digital.mDigitalChannelData[0], expected.digital.mDigitalChannelData[0]);
        EXPECT_EQ(frame.digital.mDigitalChannelData[1], expected.digital.mDigitalChannelData[1]);
        EXPECT_EQ(frame.directional.mData[0], expected.directional.mData[0]);
        EXPECT_EQ(frame.directional.mData[1], expected.directional.mData[1]);
        EXPECT_EQ(frame.sticks.mData[0], expected.sticks.mData[0]);
        EXPECT_EQ(frame.sticks.mData[1], expected.sticks.mData[1]);
        EXPECT_EQ(frame.analog.m_analog[4], 0.25f);
    }
}

TEST(RandomInput, SameSeedSameFrames)
{
    uint32_t a = 666u;
    uint32_t b = 666u;
    for (int i = 0; i < 50; ++i) {
        tInputFrame fa;
        tInputFrame fb;
        tInputFrame::GenerateRandomInput(fa, a);
        tInputFrame::GenerateRandomInput(fb, b);
        ASSERT_EQ(0, std::memcmp(fa.digital.mDigitalChannelData, fb.digital.mDigitalChannelData, 2));
        ASSERT_EQ(0, std::memcmp(fa.directional.mData, fb.directional.mData, 2));
        ASSERT_EQ(0, std::memcmp(fa.sticks.mData, fb.sticks.mData, 2));
    }
    // The process-wide form runs its own generator, seeded with 666.
    uint32_t fresh = 666u;
    tInputFrame expected;
    tInputFrame::GenerateRandomInput(expected, fresh);
    tInputFrame actual;
    tInputFrame::GenerateRandomInput(actual);
    EXPECT_EQ(0, std::memcmp(expected.digital.mDigitalChannelData, actual.digital.mDigitalChannelData, 2));
    EXPECT_EQ(0, std::memcmp(expected.sticks.mData, actual.sticks.mData, 2));
}

}  // namespace
