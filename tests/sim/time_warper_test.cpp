#include <gtest/gtest.h>

#include "sim/test_simulation.h"
#include "sim/time_warper.h"

namespace {

class ClockSimulation : public SimTest::TestSimulation {
public:
    Sim::sSimTime& Clock() { return mSimTime; }
};

class TimeWarperTest : public testing::Test {
protected:
    void SetUp() override { mSim.Clock() = Sim::sSimTime(600, 0.0f); }  // 10 s in

    ClockSimulation mSim;
    Sim::cTimeWarper mWarper{&mSim};
};

TEST_F(TimeWarperTest, ARampFollowsTheStraightLineToItsTarget)
{
    mWarper.SetTimeWarpLevel(0.75f);
    mWarper.RampToTimeWarpLevel(0.5f, 0.5f);
    EXPECT_EQ(mWarper.GetCurrentMultiplier(), 0.75f);  // moves only on updates

    // Stepping with the clock, the level stays on the line from 0.75 to 0.5.
    const float expected[] = {0.7f, 0.65f, 0.6f, 0.55f};
    for (float level : expected) {
        mWarper.Update(0.1f);
        EXPECT_FLOAT_EQ(mWarper.GetCurrentMultiplier(), level);
        mSim.Clock() += 0.1f;
    }
    mWarper.Update(0.1f);  // exactly one step remaining
    EXPECT_EQ(mWarper.GetCurrentMultiplier(), 0.5f);
    mSim.Clock() += 0.5f;
    mWarper.Update(0.1f);
    EXPECT_EQ(mWarper.GetCurrentMultiplier(), 0.5f);
}

TEST_F(TimeWarperTest, EndsAndInterruptions)
{
    struct Case {
        const char* label;
        float rampTo;
        float seconds;
        float advance;  // simulation time passed before the update
        float step;
        float expected;
    };
    const Case cases[] = {
        {"no time given", 0.25f, 0.0f, 0.0f, 1.0f / 60.0f, 0.25f},
        {"past the end", 2.0f, 0.5f, 1.0f, 1.0f / 60.0f, 2.0f},
        // A step longer than what remains lands on the target, never beyond:
        // a ramp down to 0 must not turn time backwards.
        {"step beyond the end", 0.0f, 0.01f, 0.0f, 1.0f / 60.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Sim::cTimeWarper warper(&mSim);
        warper.RampToTimeWarpLevel(c.rampTo, c.seconds);
        mSim.Clock() += c.advance;
        warper.Update(c.step);
        EXPECT_EQ(warper.GetCurrentMultiplier(), c.expected);
    }

    mWarper.RampToTimeWarpLevel(0.25f, 2.0f);
    mWarper.Update(0.5f);
    mWarper.SetTimeWarpLevel(2.0f);  // stops the ramp at 2
    mWarper.Update(0.5f);
    EXPECT_EQ(mWarper.GetCurrentMultiplier(), 2.0f);
    mWarper.CancelTimeWarp();
    EXPECT_EQ(mWarper.GetCurrentMultiplier(), 1.0f);
    mWarper.Update(0.5f);
    EXPECT_EQ(mWarper.GetCurrentMultiplier(), 1.0f);
}

TEST_F(TimeWarperTest, ARampSurvivesSaveAndRestore)
{
    mWarper.RampToTimeWarpLevel(0.5f, 1.0f);
    mWarper.Update(0.25f);
    std::vector<char> bytes;
    Serializer out(bytes, nullptr);
    mWarper.Serialize(out);
    EXPECT_EQ(bytes.size(), 16u);  // two levels and the end time

    Sim::cTimeWarper restored(&mSim);
    Serializer in{BinaryReaderChecked(bytes)};
    restored.Serialize(in);
    ASSERT_FALSE(in.Failed());
    EXPECT_EQ(in.GetReader().BytesLeft(), 0u);
    EXPECT_EQ(restored.GetCurrentMultiplier(), mWarper.GetCurrentMultiplier());
    restored.Update(0.25f);
    mWarper.Update(0.25f);
    EXPECT_EQ(restored.GetCurrentMultiplier(), mWarper.GetCurrentMultiplier());
}

TEST(CameraFocusTest, ANewFacetHasTheDefaultCameraParameters)
{
    const Sim::cCameraFocusInterface focus;
    EXPECT_EQ(focus.GetCameraFocusZoom(), 1.0f);
    EXPECT_EQ(focus.GetCameraFocusAlpha(), 0.025f);
    EXPECT_EQ(focus.GetCameraFocusGain(), 2.5f);
    EXPECT_EQ(focus.GetCameraFocusPosition(), Vect2(0, 0));
}

}  // namespace
