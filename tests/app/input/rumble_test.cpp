#include "app/input/rumble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "log_capture.h"

using input_test::LogCapture;

namespace {

// Records what the rumblers send to the pads.
class RumbleRecordingHaptics : public Input::HapticOutput {
public:
    struct Call {
        int slot;
        bool play;
        float strength;
        uint32_t length;
        // Envelope interpolation may land an ulp off the key value.
        bool operator==(const Call& o) const
        {
            return slot == o.slot && play == o.play && std::fabs(strength - o.strength) < 1e-6f && length == o.length;
        }
    };

    bool HasDevice(int slot) const override { return devices.count(slot) != 0; }
    void Play(int slot, float strength, uint32_t lengthMs) override
    {
        calls.push_back({slot, true, strength, lengthMs});
    }
    void Stop(int slot) override { calls.push_back({slot, false, 0.0f, 0}); }

    std::set<int> devices;
    std::vector<Call> calls;
};

std::ostream& operator<<(std::ostream& out, const RumbleRecordingHaptics::Call& c)
{
    if (!c.play) return out << "stop(" << c.slot << ")";
    return out << "play(" << c.slot << ", " << c.strength << ", " << c.length << ")";
}

using Call = RumbleRecordingHaptics::Call;
Call Play(int slot, float strength)
{
    return {slot, true, strength, Rumbler::kInfiniteLength};
}
Call Stop(int slot)
{
    return {slot, false, 0.0f, 0};
}

Util::KeyframedEnvelope<float> Envelope(std::initializer_list<std::pair<float, float>> points)
{
    Util::KeyframedEnvelope<float> envelope;
    for (const auto& p : points) envelope.mPoints.push_back({p.first, p.second});
    return envelope;
}

class Rumble : public testing::Test {
protected:
    void SetUp() override
    {
        haptics.devices = {0, 1, 2, 3, 5};
        Input::SetHapticOutput(&haptics);
    }
    void TearDown() override { Input::SetHapticOutput(nullptr); }

    RumbleRecordingHaptics haptics;
};

TEST(RumbleParameters, Constructors)
{
    const RumbleParameters none;
    EXPECT_EQ(none.mDuration, 0.0f);
    EXPECT_FALSE(none.mLooping);
    ASSERT_EQ(none.mEnvelope.mPoints.size(), 2u);
    EXPECT_EQ(none.mEnvelope.mPoints[1].mTime, 1.0f);
    EXPECT_EQ(none.mEnvelope.mPoints[1].mValue, 0.0f);

    const RumbleParameters flat(0.5f, 0.8f);
    EXPECT_EQ(flat.mDuration, 0.5f);
    ASSERT_EQ(flat.mEnvelope.mPoints.size(), 2u);
    EXPECT_EQ(flat.mEnvelope.mPoints[0].mTime, 0.0f);
    EXPECT_EQ(flat.mEnvelope.mPoints[0].mValue, 0.8f);
    EXPECT_EQ(flat.mEnvelope.mPoints[1].mValue, 0.8f);

    const RumbleParameters shaped(2.0f, Envelope({{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}}));
    EXPECT_EQ(shaped.mEnvelope.mPoints.size(), 3u);
    EXPECT_FALSE(shaped.mLooping);
}

TEST_F(Rumble, StartsAndStopsWithARequest)
{
    Rumbler rumbler(1);
    rumbler.AddRumble(7, RumbleParameters(0.5f, 0.8f));
    EXPECT_TRUE(haptics.calls.empty());  // nothing until the next update

    rumbler.Update(0.125f);
    ASSERT_EQ(haptics.calls, std::vector<Call>{Play(1, 0.8f)});
    EXPECT_EQ(static_cast<uint32_t>(0.8f * 65535.0), 52428u);

    for (int i = 0; i < 3; ++i) rumbler.Update(0.125f);  // elapsed 0.5: not past the end yet
    EXPECT_EQ(haptics.calls.size(), 1u);
    EXPECT_EQ(rumbler.GetRumbles().size(), 1u);

    rumbler.Update(0.125f);
    EXPECT_TRUE(rumbler.GetRumbles().empty());
    EXPECT_EQ(haptics.calls, (std::vector<Call>{Play(1, 0.8f), Stop(1)}));
    rumbler.Update(0.125f);
    EXPECT_EQ(haptics.calls.size(), 2u);
}

TEST_F(Rumble, TheStrongestRequestWins)
{
    Rumbler rumbler(2);
    rumbler.AddRumble(1, RumbleParameters(10.0f, 0.3f));
    rumbler.AddRumble(2, RumbleParameters(10.0f, 0.6f));
    rumbler.Update(0.1f);
    rumbler.RemoveRumble(2);
    rumbler.Update(0.1f);
    rumbler.AddRumble(3, RumbleParameters(10.0f, 1.7f));  // clamped to 1
    rumbler.Update(0.1f);
    EXPECT_EQ(haptics.calls, (std::vector<Call>{Play(2, 0.6f), Play(2, 0.3f), Play(2, 1.0f)}));
    EXPECT_FLOAT_EQ(rumbler.ComputeIntensity(), 1.0f);
}

TEST_F(Rumble, InvalidDurationsAreRefusedWithALogLine)
{
    LogCapture log;
    Rumbler rumbler(3);
    rumbler.AddRumble(9, RumbleParameters(0.0f, 1.0f));
    rumbler.AddRumble(10, RumbleParameters(-1.0f, 1.0f));
    rumbler.AddRumble(11, RumbleParameters(NAN, 1.0f));
    EXPECT_TRUE(rumbler.GetRumbles().empty());
    rumbler.Update(0.1f);
    EXPECT_TRUE(haptics.calls.empty());
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_NE(log.Lines()[0].find("Rumbler::AddRumble -- Invalid rumbleID 9 for user 3, 0.00 duration."),
              std::string::npos)
        << log.Lines()[0];
    EXPECT_NE(log.Lines()[1].find("Invalid rumbleID 10 for user 3, -1.00 duration."), std::string::npos);
}

TEST_F(Rumble, RemoveTakesTheOldestOfARepeatedId)
{
    LogCapture log;
    Rumbler rumbler(0);
    rumbler.AddRumble(4, RumbleParameters(1.0f, 0.2f));
    rumbler.AddRumble(5, RumbleParameters(1.0f, 0.5f));
    rumbler.AddRumble(4, RumbleParameters(1.0f, 0.9f));
    rumbler.RemoveRumble(4);
    ASSERT_EQ(rumbler.GetRumbles().size(), 2u);
    EXPECT_EQ(rumbler.GetRumbles()[0].mRumbleID, 5);
    EXPECT_EQ(rumbler.GetRumbles()[1].mEnvelope.GetValue(0.0f), 0.9f);
    EXPECT_TRUE(log.Lines().empty());

    rumbler.RemoveRumble(6);
    EXPECT_EQ(rumbler.GetRumbles().size(), 2u);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("Rumbler::RemoveRumble-- could not find rumbleID 6! 2 rumbles on stack for user 0."),
              std::string::npos)
        << log.Lines()[0];
    EXPECT_TRUE(haptics.calls.empty());  // the device waits for the next update
}

TEST_F(Rumble, EnvelopeSampledAtThePhase)
{
    struct Case {
        float duration;
        bool looping;
        float elapsed;
        float intensity;
    };
    const Case cases[] = {
        {1.0f, false, 0.0f, 0.0f}, {1.0f, false, 0.25f, 0.5f}, {1.0f, false, 0.75f, 0.5f}, {2.0f, false, 1.0f, 1.0f},
        {2.0f, true, 5.0f, 1.0f},  {2.0f, true, 4.5f, 0.5f},   {4.0f, true, 3.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration << (c.looping ? " looping " : " ") << c.elapsed);
        RumbleParameters params(c.duration, Envelope({{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}}));
        params.mLooping = c.looping;
        Rumbler rumbler(1);
        rumbler.AddRumble(1, params);
        rumbler.Update(c.elapsed);
        ASSERT_EQ(rumbler.GetRumbles().size(), 1u);
        EXPECT_FLOAT_EQ(rumbler.ComputeIntensity(), c.intensity);
    }
}

TEST_F(Rumble, LoopingRequestsNeverRunOut)
{
    RumbleParameters params(0.5f, 0.4f);
    params.mLooping = true;
    Rumbler rumbler(0);
    rumbler.AddRumble(1, params);
    for (int i = 0; i < 100; ++i) rumbler.Update(0.1f);
    EXPECT_EQ(rumbler.GetRumbles().size(), 1u);
    EXPECT_EQ(haptics.calls, std::vector<Call>{Play(0, 0.4f)});
}

TEST_F(Rumble, UsersOutsideZeroToThreeNeverSend)
{
    for (int user : {-1, 4, 5, 31}) {
        SCOPED_TRACE(user);
        Rumbler rumbler(user);
        rumbler.AddRumble(1, RumbleParameters(1.0f, 1.0f));
        rumbler.Update(0.1f);
        rumbler.ApplyRumble();
        rumbler.Reset();
        rumbler.SetEnabled(false);
        EXPECT_TRUE(rumbler.IsEnabled());  // the flag only changes for users 0 to 3
    }
    Rumbler unattached;
    EXPECT_EQ(unattached.GetUser(), -1);
    EXPECT_FALSE(unattached.IsEnabled());
    unattached.SetEnabled(true);
    EXPECT_FALSE(unattached.IsEnabled());
    EXPECT_TRUE(haptics.calls.empty());
}

TEST_F(Rumble, DisabledRequestsDoNotAge)
{
    Rumbler rumbler;
    rumbler.AddRumble(1, RumbleParameters(0.5f, 0.5f));
    rumbler.Update(1.0f);
    ASSERT_EQ(rumbler.GetRumbles().size(), 1u);
    EXPECT_EQ(rumbler.GetRumbles()[0].mElapsed, 0.0f);
    EXPECT_TRUE(haptics.calls.empty());
}

TEST_F(Rumble, DisablingAndResettingClearAndStop)
{
    Rumbler rumbler(2);
    rumbler.AddRumble(1, RumbleParameters(5.0f, 0.5f));
    rumbler.Update(0.1f);
    rumbler.SetEnabled(false);
    EXPECT_FALSE(rumbler.IsEnabled());
    EXPECT_TRUE(rumbler.GetRumbles().empty());
    rumbler.AddRumble(2, RumbleParameters(5.0f, 0.5f));
    rumbler.Update(0.1f);      // disabled: nothing
    rumbler.SetEnabled(true);  // clears the request added while disabled
    EXPECT_TRUE(rumbler.GetRumbles().empty());
    rumbler.AddRumble(3, RumbleParameters(5.0f, 0.25f));
    rumbler.Update(0.1f);
    rumbler.Reset();
    rumbler.Reset();  // already stopped: the device hears nothing
    EXPECT_EQ(haptics.calls, (std::vector<Call>{Play(2, 0.5f), Stop(2), Play(2, 0.25f), Stop(2)}));
}

TEST_F(Rumble, NothingIsSentToASlotWithoutADevice)
{
    haptics.devices = {0};
    Rumbler rumbler(1);
    rumbler.AddRumble(1, RumbleParameters(5.0f, 0.5f));
    rumbler.Update(0.1f);
    EXPECT_TRUE(haptics.calls.empty());
    // The strength was never sent, so a device attached later hears it.
    haptics.devices.insert(1);
    rumbler.ApplyRumble();
    EXPECT_EQ(haptics.calls, std::vector<Call>{Play(1, 0.5f)});
}

TEST(RumbleSDL, WithoutHapticDevicesNothingHappens)
{
    Input::HapticOutput& sdl = Input::GetSDLHapticOutput();
    EXPECT_EQ(&Input::GetHapticOutput(), &sdl);
    for (int slot : {-1, 0, 31, 32}) EXPECT_FALSE(sdl.HasDevice(slot));
    Rumbler rumbler(0);
    rumbler.AddRumble(1, RumbleParameters(1.0f, 1.0f));
    rumbler.Update(0.1f);
    rumbler.Reset();
}

}  // namespace
