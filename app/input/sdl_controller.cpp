#include "app/input/sdl_controller.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/input/input_messages.h"
#include "input_model/input_event.h"

namespace Input {

namespace {

const char* const kUnknownController = "Unknown controller";

// A stick or trigger has to move this far between two polls to post an event.
constexpr int32_t kAxisEventThreshold = 25000;
constexpr int32_t kAxisSwingThreshold = 49999;
constexpr float kActiveThreshold = 0.3f;
constexpr float kStickScale = 1.0f / 32768.0f;
constexpr float kTriggerScale = 3.0518509e-05f;  // 1 / 32767 in single precision

// Event codes of the SDL buttons in SDL order; the guide button has none.
constexpr int32_t kButtonCodes[SDLController::kButtonCount] = {
    JK_A, JK_B, JK_X, JK_Y, JK_BACK, 0, JK_START, JK_LS, JK_RS, JK_LB, JK_RB, JK_DUp, JK_DDown, JK_DLeft, JK_DRight,
};

struct AxisEvent {
    int32_t mCode;
    SDLGCControl mControl;
};

// The code and the candidate binding of an axis moved to the side of `value`.
AxisEvent AxisEventFor(int axis, int32_t value)
{
    const bool nonNegative = value >= 0;
    switch (axis) {
        case 0:
            return nonNegative ? AxisEvent{JK_LeftStickRight, SDLGCControl::Thumb(0, true)}
                               : AxisEvent{JK_LeftStickLeft, SDLGCControl::Thumb(0, false)};
        case 1:  // SDL's y grows downwards; up is the positive direction
            return nonNegative ? AxisEvent{JK_LeftStickDown, SDLGCControl::Thumb(1, false)}
                               : AxisEvent{JK_LeftStickUp, SDLGCControl::Thumb(1, true)};
        case 2:
            return nonNegative ? AxisEvent{JK_RightStickRight, SDLGCControl::Thumb(2, true)}
                               : AxisEvent{JK_RightStickLeft, SDLGCControl::Thumb(2, false)};
        case 3:
            return nonNegative ? AxisEvent{JK_RightStickDown, SDLGCControl::Thumb(3, false)}
                               : AxisEvent{JK_RightStickUp, SDLGCControl::Thumb(3, true)};
        case 4:
            return AxisEvent{JK_LT, SDLGCControl::Trigger(0)};
        default:
            return AxisEvent{JK_RT, SDLGCControl::Trigger(1)};
    }
}

void PostPadEvent(unsigned slot, InputEventType type, int32_t code)
{
    InputEvent event(type);
    event.controller = slot;
    event.code = code;
    PostInputMessage(kMessageInputEvent, event);
}

struct SdlControllerDefaultBinding {
    GIControl mControl;
    SDLGCControl mDevice;
};

}  // namespace

int32_t SDLController::ButtonEventCode(int button)
{
    return button >= 0 && button < kButtonCount ? kButtonCodes[button] : 0;
}

SDLController::SDLController(unsigned slot, int deviceIndex, SDL_GameController* handle)
    : ControllerInterface(slot), mHandle(handle)
{
    const char* name = handle ? SDL_GameControllerName(handle) : nullptr;
    mProductName = name ? name : kUnknownController;

    // Pads of one model are told apart by their order in SDL's device list,
    // so their stored bindings do not collide.
    bool shared = false;
    int below = 0;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        if (i == deviceIndex) continue;
        const char* other = SDL_JoystickNameForIndex(i);
        if (mProductName == (other ? other : kUnknownController)) {
            shared = true;
            if (i < deviceIndex) ++below;
        }
    }
    char suffix[32] = "";
    if (shared) std::snprintf(suffix, sizeof(suffix), " [%d]", below + 1);
    char instance[256];
    std::snprintf(instance, sizeof(instance), "%s%s", mProductName.c_str(), suffix);
    mInstanceName = instance;

    mDisconnected = 0;
    ResetMappingsToDefaults();
}

SDLController::~SDLController()
{
    if (mHandle) SDL_GameControllerClose(mHandle);
}

uint32_t SDLController::UpdateStatus()
{
    if (mHandle && !SDL_GameControllerGetAttached(mHandle)) {
        mDisconnected = 1;
        SDL_GameControllerClose(mHandle);
        mHandle = nullptr;
    }
    return mDisconnected;
}

void SDLController::ProcessInput(bool, tInputFrame& frame)
{
    if (mDisconnected || !mHandle) return;
    ReadState();
    PostEvents();
    ApplyState(frame);
    mPrevious = mCurrent;
}

void SDLController::ReadState()
{
    for (int b = 0; b < kButtonCount; ++b) {
        if (b == kGuideButton) continue;
        mCurrent.mButtons[b] = SDL_GameControllerGetButton(mHandle, SDL_GameControllerButton(b)) != 0 ? 1 : 0;
    }
    for (int a = 0; a < kAxisCount; ++a)
        mCurrent.mAxes[a] = SDL_GameControllerGetAxis(mHandle, SDL_GameControllerAxis(a));
}

void SDLController::FinishCapture(const SDLGCControl& control)
{
    mMappings.AddMapping(mCaptureControl, control);
    mCapturing = false;
    PostInputMessage(kMessageCaptureFinished, InputEvent());
}

void SDLController::PostEvents()
{
    for (int b = 0; b < kButtonCount; ++b) {
        if (b == kGuideButton || mCurrent.mButtons[b] == mPrevious.mButtons[b]) continue;
        const bool held = mCurrent.mButtons[b] != 0;
        if (mCapturing && held) {
            FinishCapture(SDLGCControl::Button(b));
            continue;
        }
        PostPadEvent(mSlot, held ? IE_BtnDown : IE_BtnUp, kButtonCodes[b]);
    }
    for (int a = 0; a < kAxisCount; ++a) {
        const int32_t v = mCurrent.mAxes[a];
        const int64_t d = std::llabs(int64_t(v) - int64_t(mPrevious.mAxes[a]));
        if (d <= kAxisEventThreshold) continue;
        const bool pressed = v < -kAxisEventThreshold || v > kAxisEventThreshold;
        // From one side to the other between two polls: the old side is let go first.
        const bool swung = pressed && d > kAxisSwingThreshold;
        const AxisEvent event = AxisEventFor(a, v);
        if (mCapturing && pressed) {
            FinishCapture(event.mControl);
            continue;
        }
        if (swung) PostPadEvent(mSlot, IE_BtnUp, event.mCode);
        PostPadEvent(mSlot, pressed ? IE_BtnDown : IE_BtnUp, event.mCode);
    }
}

float SDLController::AnalogValue(const SDLGCControl& control) const
{
    if (control.mType == SDLGCControl::kThumb) {
        const int axis = control.mThumb.mAxis;
        if (axis < 0 || axis > 3) return 0.0f;
        const float raw = std::clamp(float(mCurrent.mAxes[axis]) * kStickScale, -1.0f, 1.0f);
        const bool horizontal = axis % 2 == 0;
        float sign;
        if (horizontal)
            sign = control.mThumb.mPositive ? 1.0f : -1.0f;
        else
            sign = control.mThumb.mPositive ? -1.0f : 1.0f;
        return std::clamp(raw * sign, -1.0f, 1.0f);
    }
    if (control.mType == SDLGCControl::kTrigger) {
        if (control.mTrigger != 0 && control.mTrigger != 1) return 0.0f;
        return std::clamp(float(mCurrent.mAxes[4 + control.mTrigger]) * kTriggerScale, 0.0f, 1.0f);
    }
    return 0.0f;
}

bool SDLController::IsActive(const SDLGCControl& control) const
{
    switch (control.mType) {
        case SDLGCControl::kThumb:
        case SDLGCControl::kTrigger:
            return AnalogValue(control) > kActiveThreshold;
        case SDLGCControl::kButton:
            return control.mButton >= 0 && control.mButton < kButtonCount && mCurrent.mButtons[control.mButton] != 0;
        default:
            return false;
    }
}

void SDLController::ApplyState(tInputFrame& frame) const
{
    for (const PadMapping::Binding& b : mMappings.mMappings) {
        const GIControl& c = b.mControl;
        switch (c.mType) {
            case GIControl::GI_Analog:
                if (b.mDevice.mType == SDLGCControl::kButton) break;
                if (c.mAnalogChannel >= 0 && c.mAnalogChannel < AC_Count)
                    frame.analog.m_analog[c.mAnalogChannel] = AnalogValue(b.mDevice);
                break;
            case GIControl::GI_Digital:
                if (IsActive(b.mDevice)) frame.digital.Set(c.mDigitalChannel, true);
                break;
            case GIControl::GI_Directional: {
                const int pad = c.mDirectional.mIndex;
                if ((pad == 0 || pad == 1) && IsActive(b.mDevice))
                    frame.directional.mData[pad] |=
                        static_cast<unsigned char>(DIR_Engaged | (c.mDirectional.mFlags & 0x1F));
                break;
            }
            default:
                break;
        }
    }
    // Sticks bound as directions drive their analogue channels at full deflection.
    auto& analog = frame.analog.m_analog;
    for (int pad = 0; pad < 2; ++pad) {
        const unsigned char bits = frame.directional.mData[pad];
        if (bits == 0) continue;
        const bool left = bits & DIR_Left, right = bits & DIR_Right;
        const bool up = bits & DIR_Up, down = bits & DIR_Down;
        const float x = right && !left ? 1.0f : (left && !right ? -1.0f : 0.0f);
        const float y = up && !down ? 1.0f : (down && !up ? -1.0f : 0.0f);
        if (x != 0.0f) analog[2 * pad] = x;
        if (y != 0.0f) analog[2 * pad + 1] = y;
    }
    ProcessAnalogChannels(frame);
}

void SDLController::CaptureMapping(GIControl& control)
{
    mCapturing = true;
    mCaptureControl = control;
}

void SDLController::CancelCapture()
{
    if (!mCapturing) return;
    mCapturing = false;
    PostInputMessage(kMessageCaptureFinished, InputEvent());
}

std::string SDLController::GetMappedControlString(const GIControl& control) const
{
    return mMappings.GetMappedControlString(control);
}

void SDLController::ClearMappedControl(const GIControl& control)
{
    mMappings.ClearMappedControl(control);
}

void SDLController::SplitAnalogIntoDirectionals()
{
    mMappings.SplitAnalogIntoDirectionals();
}

void SDLController::MergeDirectionalsIntoAnalog()
{
    mMappings.MergeDirectionalsIntoAnalog();
}

void SDLController::ResetMappingsToDefaults()
{
    static const SdlControllerDefaultBinding kDefaults[] = {
        {GIControl::Analog(AC_Stick0X), SDLGCControl::Thumb(0, true)},
        {GIControl::Analog(AC_Stick0Y), SDLGCControl::Thumb(1, true)},
        {GIControl::Analog(AC_Stick1X), SDLGCControl::Thumb(2, true)},
        {GIControl::Analog(AC_Stick1Y), SDLGCControl::Thumb(3, true)},
        {GIControl::Digital(DC_QuickAttack), SDLGCControl::Button(SDL_CONTROLLER_BUTTON_X)},
        {GIControl::Digital(DC_Jump), SDLGCControl::Button(SDL_CONTROLLER_BUTTON_A)},
        {GIControl::Digital(DC_GunAttack), SDLGCControl::Button(SDL_CONTROLLER_BUTTON_B)},
        {GIControl::Digital(DC_HeavyAttack), SDLGCControl::Button(SDL_CONTROLLER_BUTTON_Y)},
        {GIControl::Digital(DC_Grenade), SDLGCControl::Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER)},
        {GIControl::Digital(DC_Pounce), SDLGCControl::Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)},
        {GIControl::Digital(DC_Block), SDLGCControl::Trigger(0)},
        {GIControl::Digital(DC_Grapple), SDLGCControl::Trigger(1)},
        {GIControl::Digital(DC_Extra12), SDLGCControl::Button(SDL_CONTROLLER_BUTTON_BACK)},
        {GIControl::Digital(DC_Extra13), SDLGCControl::Button(SDL_CONTROLLER_BUTTON_START)},
        {GIControl::Digital(DC_Extra14), SDLGCControl::Button(SDL_CONTROLLER_BUTTON_LEFTSTICK)},
        {GIControl::Digital(DC_Extra15), SDLGCControl::Button(SDL_CONTROLLER_BUTTON_RIGHTSTICK)},
        {GIControl::Digital(DC_PreviousGun), SDLGCControl::Button(SDL_CONTROLLER_BUTTON_DPAD_UP)},
        {GIControl::Digital(DC_NextWeapon), SDLGCControl::Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)},
        {GIControl::Digital(DC_NextGun), SDLGCControl::Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN)},
        {GIControl::Digital(DC_PreviousWeapon), SDLGCControl::Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT)},
    };
    mMappings.Clear();
    for (const SdlControllerDefaultBinding& d : kDefaults) mMappings.AddMapping(d.mControl, d.mDevice);
}

void SDLController::SaveMappings(BinaryWriter& out) const
{
    SavePadMappings(mMappings, out);
}

void SDLController::LoadMappings(BinaryReader& in)
{
    LoadPadMappings(mMappings, in);
}

}  // namespace Input
