#include "app/input/sdl_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "input_model/input_event.h"
#include "virtual_pad.h"

using Input::GIControl;
using Input::SDLController;
using Input::SDLGCControl;
using Input::tInputFrame;
using input_test::CaptureEnded;
using input_test::MessageRecorder;
using input_test::Pad;
using input_test::VirtualPad;

namespace {

constexpr unsigned kSlot = 3;

class SDLControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!input_test::StartSDLControllers()) GTEST_SKIP() << "SDL's controller subsystems: " << SDL_GetError();
        mPad = std::make_unique<VirtualPad>();
        ASSERT_TRUE(mPad->Ok()) << SDL_GetError();
        SDL_GameController* handle = mPad->Open();
        ASSERT_NE(handle, nullptr) << SDL_GetError();
        mController = std::make_unique<SDLController>(kSlot, mPad->DeviceIndex(), handle);
        Poll();  // the resting state
        mMessages.Take();
    }
    void TearDown() override
    {
        mController.reset();
        mPad.reset();
    }

    // One poll into a fresh frame, as the input thread does it.
    tInputFrame Poll()
    {
        tInputFrame frame;
        SDL_GameControllerUpdate();
        mController->ProcessInput(true, frame);
        return frame;
    }

    MessageRecorder mMessages;
    std::unique_ptr<VirtualPad> mPad;
    std::unique_ptr<SDLController> mController;
};

TEST_F(SDLControllerTest, EachButtonPostsOneDownAndOneUpWithItsLabelledCode)
{
    struct Row {
        int button;
        const char* label;
    };
    const Row rows[] = {{0, "A"},  {1, "B"},  {2, "X"},   {3, "Y"},    {4, "BACK"},   {6, "START"},  {7, "LS"},
                        {8, "RS"}, {9, "LB"}, {10, "RB"}, {11, "DUp"}, {12, "DDown"}, {13, "DLeft"}, {14, "DRight"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const int32_t code = SDLController::ButtonEventCode(row.button);
        // The event's own label table names the code.
        ASSERT_NE(InputEvent::TranslateActionToLabel(JoystickKey(code)), nullptr);
        EXPECT_STREQ(InputEvent::TranslateActionToLabel(JoystickKey(code)), row.label);

        mPad->SetButton(row.button, true);
        Poll();
        Poll();  // held: nothing new
        mPad->SetButton(row.button, false);
        Poll();
        EXPECT_EQ(mMessages.Take(),
                  (std::vector<MessageRecorder::Message>{Pad(IE_BtnDown, kSlot, code), Pad(IE_BtnUp, kSlot, code)}));
    }
}

TEST_F(SDLControllerTest, TheGuideButtonIsNeverRead)
{
    mPad->SetButton(SDL_CONTROLLER_BUTTON_GUIDE, true);
    const tInputFrame frame = Poll();
    EXPECT_TRUE(mMessages.Take().empty());
    EXPECT_EQ(frame.digital.mDigitalChannelData[0] | frame.digital.mDigitalChannelData[1], 0);
    EXPECT_EQ(SDLController::ButtonEventCode(SDL_CONTROLLER_BUTTON_GUIDE), 0);
    // Capture ignores it too.
    GIControl jump = GIControl::Digital(Input::DC_Jump);
    mController->CaptureMapping(jump);
    mPad->SetButton(SDL_CONTROLLER_BUTTON_GUIDE, false);
    Poll();
    mPad->SetButton(SDL_CONTROLLER_BUTTON_GUIDE, true);
    Poll();
    EXPECT_TRUE(mController->IsCapturing());
    EXPECT_TRUE(mMessages.Take().empty());
}

TEST_F(SDLControllerTest, AxesPostOnlyOnJumpsOfMoreThan25000BetweenPolls)
{
    struct Row {
        int axis;
        int16_t push;  // the pushed value
        int32_t code;
    };
    const Row rows[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, 32767, JK_LeftStickRight},
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, JK_LeftStickLeft},
        {SDL_CONTROLLER_AXIS_LEFTY, 32767, JK_LeftStickDown},
        {SDL_CONTROLLER_AXIS_LEFTY, -32768, JK_LeftStickUp},
        {SDL_CONTROLLER_AXIS_RIGHTX, 32767, JK_RightStickRight},
        {SDL_CONTROLLER_AXIS_RIGHTX, -32768, JK_RightStickLeft},
        {SDL_CONTROLLER_AXIS_RIGHTY, 32767, JK_RightStickDown},
        {SDL_CONTROLLER_AXIS_RIGHTY, -32768, JK_RightStickUp},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "axis " << row.axis << " to " << row.push);
        mPad->SetAxis(row.axis, row.push);
        Poll();
        mPad->SetAxis(row.axis, 0);
        Poll();
        // A release is reported with the code of the side the value is now on (0: the positive side).
        const int32_t releaseCodes[4] = {JK_LeftStickRight, JK_LeftStickDown, JK_RightStickRight, JK_RightStickDown};
        const int32_t releaseCode = releaseCodes[row.axis];
        EXPECT_EQ(mMessages.Take(), (std::vector<MessageRecorder::Message>{Pad(IE_BtnDown, kSlot, row.code),
                                                                           Pad(IE_BtnUp, kSlot, releaseCode)}));
    }

    // Triggers: codes 7 and 8 whichever way they move.
    mPad->SetTrigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, true);
    mPad->SetTrigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, true);
    Poll();
    mPad->SetTrigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, false);
    mPad->SetTrigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, false);
    Poll();
    EXPECT_EQ(mMessages.Take(),
              (std::vector<MessageRecorder::Message>{Pad(IE_BtnDown, kSlot, JK_LT), Pad(IE_BtnDown, kSlot, JK_RT),
                                                     Pad(IE_BtnUp, kSlot, JK_LT), Pad(IE_BtnUp, kSlot, JK_RT)}));
}

TEST_F(SDLControllerTest, ASlowPushPostsNothingButTheFrameFollowsIt)
{
    tInputFrame frame;
    for (int16_t v : {int16_t(10000), int16_t(20000), int16_t(30000), int16_t(32767)}) {
        mPad->SetAxis(SDL_CONTROLLER_AXIS_LEFTX, v);
        frame = Poll();
        EXPECT_FLOAT_EQ(frame.analog.m_analog[Input::AC_Stick0X], float(v) / 32768.0f);
    }
    EXPECT_TRUE(mMessages.Take().empty());
}

TEST_F(SDLControllerTest, AFlickAcrossWithinOnePollLetsGoOfTheOldSideFirst)
{
    mPad->SetAxis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    Poll();
    mMessages.Take();
    mPad->SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    Poll();
    EXPECT_EQ(mMessages.Take(), (std::vector<MessageRecorder::Message>{Pad(IE_BtnUp, kSlot, JK_LeftStickRight),
                                                                       Pad(IE_BtnDown, kSlot, JK_LeftStickRight)}));
}

TEST_F(SDLControllerTest, DefaultBindingsFillTheFrame)
{
    mPad->SetAxis(SDL_CONTROLLER_AXIS_LEFTY, 32767);  // down
    mPad->SetAxis(SDL_CONTROLLER_AXIS_RIGHTX, -16384);
    mPad->SetTrigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT, true);
    mPad->SetTrigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, true);
    mPad->SetButton(SDL_CONTROLLER_BUTTON_A, true);
    mPad->SetButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    const tInputFrame frame = Poll();

    EXPECT_FLOAT_EQ(frame.analog.m_analog[Input::AC_Stick0X], 0.0f);
    EXPECT_FLOAT_EQ(frame.analog.m_analog[Input::AC_Stick0Y], -32767.0f / 32768.0f);  // up is positive
    EXPECT_FLOAT_EQ(frame.analog.m_analog[Input::AC_Stick1X], -0.5f);
    EXPECT_FLOAT_EQ(frame.analog.m_analog[Input::AC_Stick1Y], 0.0f);
    std::vector<int> on;
    for (int c = 0; c < Input::DC_Count; ++c) {
        if (frame.digital.Get(c)) on.push_back(c);
    }
    EXPECT_EQ(on, (std::vector<int>{Input::DC_Jump, Input::DC_Block, Input::DC_Grapple, Input::DC_PreviousWeapon}));
    // Stick 0 is pushed past 0.8: its directional byte is engaged, stick 1 is not.
    EXPECT_EQ(frame.directional.mData[0], Input::DIR_Engaged);
    EXPECT_EQ(frame.directional.mData[1], 0);
    Input::cStickInputFrame sticks;
    sticks.SetFromAnalog(Input::STICK_0, frame.analog.m_analog[0], frame.analog.m_analog[1]);
    sticks.SetFromAnalog(Input::STICK_1, frame.analog.m_analog[2], frame.analog.m_analog[3]);
    EXPECT_EQ(frame.sticks.mData[0], sticks.mData[0]);
    EXPECT_EQ(frame.sticks.mData[1], sticks.mData[1]);
}

TEST_F(SDLControllerTest, DefaultBindingsAreTheTwentyInOrder)
{
    using M = SDLGCControl;
    const std::vector<std::pair<GIControl, SDLGCControl>> expected = {
        {GIControl::Analog(0), M::Thumb(0, true)},
        {GIControl::Analog(1), M::Thumb(1, true)},
        {GIControl::Analog(2), M::Thumb(2, true)},
        {GIControl::Analog(3), M::Thumb(3, true)},
        {GIControl::Digital(2), M::Button(SDL_CONTROLLER_BUTTON_X)},
        {GIControl::Digital(1), M::Button(SDL_CONTROLLER_BUTTON_A)},
        {GIControl::Digital(3), M::Button(SDL_CONTROLLER_BUTTON_B)},
        {GIControl::Digital(0), M::Button(SDL_CONTROLLER_BUTTON_Y)},
        {GIControl::Digital(4), M::Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER)},
        {GIControl::Digital(6), M::Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)},
        {GIControl::Digital(5), M::Trigger(0)},
        {GIControl::Digital(7), M::Trigger(1)},
        {GIControl::Digital(12), M::Button(SDL_CONTROLLER_BUTTON_BACK)},
        {GIControl::Digital(13), M::Button(SDL_CONTROLLER_BUTTON_START)},
        {GIControl::Digital(14), M::Button(SDL_CONTROLLER_BUTTON_LEFTSTICK)},
        {GIControl::Digital(15), M::Button(SDL_CONTROLLER_BUTTON_RIGHTSTICK)},
        {GIControl::Digital(8), M::Button(SDL_CONTROLLER_BUTTON_DPAD_UP)},
        {GIControl::Digital(11), M::Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)},
        {GIControl::Digital(9), M::Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN)},
        {GIControl::Digital(10), M::Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT)},
    };
    auto check = [&] {
        const auto& list = mController->GetMappings().GetMappings();
        ASSERT_EQ(list.size(), expected.size());
        for (size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(list[i].mControl == expected[i].first);
            EXPECT_TRUE(list[i].mDevice == expected[i].second);
        }
    };
    check();
    EXPECT_EQ(mController->GetMappedControlString(GIControl::Digital(Input::DC_Jump)), "Button A");
    EXPECT_EQ(mController->GetMappedControlString(GIControl::Digital(Input::DC_Block)), "Left Trigger");
    EXPECT_EQ(mController->GetMappedControlString(GIControl::Directional(0, Input::DIR_Up)), "Left Thumb Up");

    mController->ClearMappedControl(GIControl::Digital(Input::DC_Jump));
    EXPECT_EQ(mController->GetMappedControlString(GIControl::Digital(Input::DC_Jump)), "");
    mController->ResetMappingsToDefaults();
    check();
}

TEST_F(SDLControllerTest, CaptureBindsTheFirstPressAndEndsWithMessage108)
{
    // "Look Up": the second stick's up direction, captured from the left stick.
    GIControl lookUp = GIControl::Directional(1, Input::DIR_Up);
    mController->CaptureMapping(lookUp);
    mPad->SetAxis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    Poll();
    EXPECT_FALSE(mController->IsCapturing());
    EXPECT_EQ(mMessages.Take(), (std::vector<MessageRecorder::Message>{CaptureEnded()}));
    EXPECT_EQ(mController->GetMappedControlString(lookUp), "Left Thumb Up");
    // The left stick's y binding lost its device control; the right stick's y its game control.
    EXPECT_EQ(mController->GetMappedControlString(GIControl::Analog(Input::AC_Stick0Y)), "");
    EXPECT_EQ(mController->GetMappedControlString(GIControl::Analog(Input::AC_Stick1Y)), "Left Thumb Up");

    // Releases still post while capturing; a press then binds without a 107.
    mPad->SetButton(SDL_CONTROLLER_BUTTON_B, true);
    Poll();
    GIControl jump = GIControl::Digital(Input::DC_Jump);
    mController->CaptureMapping(jump);
    mPad->SetButton(SDL_CONTROLLER_BUTTON_B, false);
    Poll();
    mPad->SetButton(SDL_CONTROLLER_BUTTON_Y, true);
    Poll();
    EXPECT_EQ(mMessages.Take(), (std::vector<MessageRecorder::Message>{Pad(IE_BtnDown, kSlot, JK_B),
                                                                       Pad(IE_BtnUp, kSlot, JK_B), CaptureEnded()}));
    EXPECT_EQ(mController->GetMappedControlString(jump), "Button Y");
    EXPECT_EQ(mController->GetMappedControlString(GIControl::Digital(Input::DC_HeavyAttack)), "");

    // Cancelling posts 108 once; cancelling again posts nothing.
    mController->CaptureMapping(jump);
    mController->CancelCapture();
    mController->CancelCapture();
    EXPECT_EQ(mMessages.Take(), (std::vector<MessageRecorder::Message>{CaptureEnded()}));
    EXPECT_EQ(mController->GetMappedControlString(jump), "Button Y");
}

TEST_F(SDLControllerTest, AnAnalogueChannelBoundToTheRightTriggerReadsZeroToOne)
{
    GIControl axis4 = GIControl::Analog(Input::AC_Axis4);
    mController->CaptureMapping(axis4);
    mPad->SetTrigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, true);
    tInputFrame frame = Poll();
    EXPECT_EQ(mController->GetMappedControlString(axis4), "Right Trigger");
    EXPECT_FLOAT_EQ(frame.analog.m_analog[Input::AC_Axis4], 1.0f);
    // It lost Grapple, its default binding.
    EXPECT_FALSE(frame.digital.Get(Input::DC_Grapple));

    mPad->SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);  // about half way
    frame = Poll();
    const Sint16 read = SDL_GameControllerGetAxis(mController->GetHandle(), SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    EXPECT_FLOAT_EQ(frame.analog.m_analog[Input::AC_Axis4], float(read) * 3.0518509e-05f);
    EXPECT_GT(frame.analog.m_analog[Input::AC_Axis4], 0.4f);
    EXPECT_LT(frame.analog.m_analog[Input::AC_Axis4], 0.6f);
}

TEST_F(SDLControllerTest, DirectionBindingsDriveTheStickAtFullDeflection)
{
    // Left stick down just past 0.3 (0.31 of the range).
    const auto down = int16_t(0.31 * 32768);
    mController->SplitAnalogIntoDirectionals();
    mPad->SetAxis(SDL_CONTROLLER_AXIS_LEFTY, down);
    tInputFrame frame = Poll();
    EXPECT_EQ(frame.directional.mData[0], Input::DIR_Engaged | Input::DIR_Down);
    EXPECT_FLOAT_EQ(frame.analog.m_analog[Input::AC_Stick0Y], -1.0f);
    EXPECT_FLOAT_EQ(frame.analog.m_analog[Input::AC_Stick0X], 0.0f);

    // Below 0.3 the direction is not active.
    mPad->SetAxis(SDL_CONTROLLER_AXIS_LEFTY, int16_t(0.29 * 32768));
    frame = Poll();
    EXPECT_EQ(frame.directional.mData[0], 0);

    // Merged back, the channel follows the stick again.
    mController->MergeDirectionalsIntoAnalog();
    mPad->SetAxis(SDL_CONTROLLER_AXIS_LEFTY, down);
    frame = Poll();
    EXPECT_EQ(frame.directional.mData[0], 0);
    EXPECT_FLOAT_EQ(frame.analog.m_analog[Input::AC_Stick0Y], -float(down) / 32768.0f);
}

TEST_F(SDLControllerTest, BindingsRoundTripThroughTheirStoredForm)
{
    GIControl jump = GIControl::Digital(Input::DC_Jump);
    mController->CaptureMapping(jump);
    mPad->SetButton(SDL_CONTROLLER_BUTTON_RIGHTSTICK, true);
    Poll();
    BinaryWriter writer;
    mController->SaveMappings(writer);
    mController->ResetMappingsToDefaults();
    EXPECT_EQ(mController->GetMappedControlString(jump), "Button A");

    BinaryReaderChecked reader(writer.GetBuffer());
    mController->LoadMappings(reader);
    EXPECT_FALSE(reader.mFailed);
    EXPECT_EQ(mController->GetMappedControlString(jump), "Right Stick");

    // A cut copy leaves the bindings as they are.
    std::vector<char> cut(writer.GetBuffer().begin(), writer.GetBuffer().end() - 3);
    mController->ResetMappingsToDefaults();
    BinaryReaderChecked shortReader(cut);
    mController->LoadMappings(shortReader);
    EXPECT_EQ(mController->GetMappedControlString(jump), "Button A");
}

TEST_F(SDLControllerTest, APadPulledOutIsClosedAndStaysCapturing)
{
    GIControl jump = GIControl::Digital(Input::DC_Jump);
    mController->CaptureMapping(jump);
    EXPECT_EQ(mController->UpdateStatus(), 0u);
    mPad->Unplug();
    EXPECT_EQ(mController->UpdateStatus(), 1u);
    EXPECT_EQ(mController->GetHandle(), nullptr);
    EXPECT_EQ(mController->UpdateStatus(), 1u);
    const tInputFrame frame = Poll();  // nothing to read any more
    EXPECT_EQ(frame.analog.m_analog[0], 0.0f);
    EXPECT_TRUE(mController->IsCapturing());
    EXPECT_TRUE(mMessages.Take().empty());
    mController->CancelCapture();
    EXPECT_EQ(mMessages.Take(), (std::vector<MessageRecorder::Message>{CaptureEnded()}));
}

TEST(SDLControllerNames, PadsOfOneModelAreNumberedInDeviceOrder)
{
    if (!input_test::StartSDLControllers()) GTEST_SKIP() << SDL_GetError();
    VirtualPad first("Twin Pad"), other("Other Pad"), second("Twin Pad");
    ASSERT_TRUE(first.Ok() && other.Ok() && second.Ok());
    SDLController a(1, first.DeviceIndex(), first.Open());
    SDLController b(2, other.DeviceIndex(), other.Open());
    SDLController c(3, second.DeviceIndex(), second.Open());
    EXPECT_EQ(a.GetDeviceInstanceName(), "Twin Pad [1]");
    EXPECT_EQ(c.GetDeviceInstanceName(), "Twin Pad [2]");
    EXPECT_EQ(b.GetDeviceInstanceName(), "Other Pad");
    EXPECT_EQ(a.GetDeviceProductName(), "Twin Pad");
    EXPECT_EQ(c.GetDeviceProductName(), "Twin Pad");
    EXPECT_NE(a.GetDeviceGUID(), c.GetDeviceGUID());
    EXPECT_EQ(a.GetDeviceGUID(), Util::Hash("Twin Pad [1]"));

    // Without a handle SDL has no name for it.
    SDLController none(4, -1, nullptr);
    EXPECT_EQ(none.GetDeviceProductName(), "Unknown controller");
}

}  // namespace
