#include "app/input/keyboard_input_controller.h"

#include <SDL.h>

#include "app/input/input_messages.h"

namespace Input {

namespace {

// Keyboard codes of the keys that are not letters or digits.
constexpr unsigned kCodeDigit0 = 123;
constexpr unsigned kCodeF1 = 133;
constexpr unsigned kCodeF13 = 145;
constexpr unsigned kCodeBackspace = 148;
constexpr unsigned kCodeLeftShift = 149;
constexpr unsigned kCodeRightShift = 150;
constexpr unsigned kCodeLeftCtrl = 153;
constexpr unsigned kCodeRightCtrl = 154;
constexpr unsigned kCodeTab = 155;
constexpr unsigned kCodeUp = kKeyCodeUp;
constexpr unsigned kCodeLeft = kKeyCodeLeft;
constexpr unsigned kCodeRight = kKeyCodeRight;
constexpr unsigned kCodeDown = kKeyCodeDown;
constexpr unsigned kCodeKeypad0 = 169;
constexpr unsigned kCodeKeypad1 = 170;

struct KeyPair {
    SDL_Keycode mSdlKey;
    unsigned mCode;
};

// Single keys; digits, letters, function keys and keypad digits are ranges.
constexpr KeyPair kSingleKeys[] = {
    {SDLK_RETURN, 13},         {SDLK_ESCAPE, 27},      {SDLK_SPACE, 32},         {SDLK_BACKSPACE, kCodeBackspace},
    {SDLK_LSHIFT, 149},        {SDLK_RSHIFT, 150},     {SDLK_LALT, 151},         {SDLK_RALT, 152},
    {SDLK_LCTRL, 153},         {SDLK_RCTRL, 154},      {SDLK_TAB, kCodeTab},     {SDLK_END, 156},
    {SDLK_HOME, 157},          {SDLK_INSERT, 158},     {SDLK_DELETE, 159},       {SDLK_KP_PLUS, 160},
    {SDLK_KP_MINUS, 161},      {SDLK_PAUSE, 162},      {SDLK_PAGEUP, 163},       {SDLK_PAGEDOWN, 164},
    {SDLK_UP, kCodeUp},        {SDLK_LEFT, kCodeLeft}, {SDLK_RIGHT, kCodeRight}, {SDLK_DOWN, kCodeDown},
    {SDLK_KP_0, kCodeKeypad0},
};

struct DefaultBinding {
    GIControl mControl;
    uint8_t mKey;
};

const DefaultBinding* Defaults(size_t& count)
{
    static const DefaultBinding kDefaults[] = {
        {GIControl::Directional(0, DIR_Left), kCodeLeft},
        {GIControl::Directional(0, DIR_Right), kCodeRight},
        {GIControl::Directional(0, DIR_Up), kCodeUp},
        {GIControl::Directional(0, DIR_Down), kCodeDown},
        {GIControl::Digital(DC_QuickAttack), kCodeLeftCtrl},
        {GIControl::Digital(DC_Jump), 32},
        {GIControl::Digital(DC_GunAttack), 'z'},
        {GIControl::Digital(DC_HeavyAttack), kCodeLeftShift},
        {GIControl::Digital(DC_Grenade), 13},
        {GIControl::Digital(DC_Pounce), kCodeRightShift},
        {GIControl::Digital(DC_Block), kCodeTab},
        {GIControl::Digital(DC_Grapple), kCodeRightCtrl},
        {GIControl::Digital(DC_PreviousGun), kCodeDigit0 + 1},
        {GIControl::Digital(DC_NextWeapon), kCodeDigit0 + 4},
        {GIControl::Digital(DC_NextGun), kCodeDigit0 + 2},
        {GIControl::Digital(DC_PreviousWeapon), kCodeDigit0 + 3},
    };
    count = sizeof(kDefaults) / sizeof(kDefaults[0]);
    return kDefaults;
}

}  // namespace

const char* const KeyboardInputController::kMappingTag = "SDL2 Keyboard Mapping";

unsigned KeyboardInputController::VKeyToKeyboard(int sdlKey)
{
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return static_cast<unsigned>(sdlKey - SDLK_0) + kCodeDigit0;
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return static_cast<unsigned>(sdlKey);
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return static_cast<unsigned>(sdlKey - SDLK_F1) + kCodeF1;
    if (sdlKey >= SDLK_F13 && sdlKey <= SDLK_F15) return static_cast<unsigned>(sdlKey - SDLK_F13) + kCodeF13;
    if (sdlKey >= SDLK_KP_1 && sdlKey <= SDLK_KP_9) return static_cast<unsigned>(sdlKey - SDLK_KP_1) + kCodeKeypad1;
    for (const KeyPair& pair : kSingleKeys) {
        if (pair.mSdlKey == sdlKey) return pair.mCode;
    }
    return 0;
}

int KeyboardInputController::KeyboardToVKey(unsigned code)
{
    if (code >= kCodeDigit0 && code < kCodeDigit0 + 10) return SDLK_0 + static_cast<int>(code - kCodeDigit0);
    if (code >= 'a' && code <= 'z') return static_cast<int>(code);
    if (code >= kCodeF1 && code < kCodeF1 + 12) return SDLK_F1 + static_cast<int>(code - kCodeF1);
    if (code >= kCodeF13 && code < kCodeF13 + 3) return SDLK_F13 + static_cast<int>(code - kCodeF13);
    if (code >= kCodeKeypad1 && code < kCodeKeypad1 + 9) return SDLK_KP_1 + static_cast<int>(code - kCodeKeypad1);
    for (const KeyPair& pair : kSingleKeys) {
        if (pair.mCode == code) return pair.mSdlKey;
    }
    return 0;
}

std::string KeyboardInputController::KIControl::DisplayString() const
{
    if (mKey == 13) return "Enter";
    const int sdlKey = KeyboardToVKey(mKey);
    if (sdlKey == 0) return "???";
    return SDL_GetKeyName(sdlKey);
}

KeyboardInputController::KeyboardInputController(unsigned slot)
    : ControllerInterface(slot), mInstanceName("Keyboard"), mProductName("Keyboard")
{
    mDisconnected = 0;
    ResetMappingsToDefaults();
}

void KeyboardInputController::ProcessVKey(const void* sdlEvent)
{
    if (!sdlEvent) return;
    const auto* event = static_cast<const SDL_Event*>(sdlEvent);
    if (event->type != SDL_KEYDOWN && event->type != SDL_KEYUP) return;

    const auto code = static_cast<uint8_t>(VKeyToKeyboard(event->key.keysym.sym));
    InputEventType type;
    if (event->key.state == SDL_PRESSED) {
        const uint8_t before = mCurrentKeyStates[code].exchange(kKeyDown, std::memory_order_relaxed);
        type = before == kKeyDown ? IE_KeyRepeat : IE_KeyDown;
    } else {
        mCurrentKeyStates[code].store(0, std::memory_order_relaxed);
        type = IE_KeyUp;
    }

    const Uint16 mod = event->key.keysym.mod;
    int modifiers = 0;
    if (mod & KMOD_SHIFT) modifiers |= InputEvent::MOD_SHIFT;
    if (mod & KMOD_CTRL) modifiers |= InputEvent::MOD_CONTROL;
    if (mod & KMOD_ALT) modifiers |= InputEvent::MOD_ALT;

    InputEvent input(type, modifiers);
    input.controller = mSlot;
    input.code = code;
    SDL_GetMouseState(&input.x, &input.y);
    PostInputMessage(kMessageInputEvent, input);
}

void KeyboardInputController::ProcessInput(bool, tInputFrame& frame)
{
    ProcessEvents();
    ProcessState(frame);
    SnapshotKeyStates();
}

void KeyboardInputController::SnapshotKeyStates()
{
    for (int i = 0; i < 256; ++i) mPreviousKeyStates[i] = mCurrentKeyStates[i].load(std::memory_order_relaxed);
}

// Finishes a pending capture with the highest key pressed since the last step.
void KeyboardInputController::ProcessEvents()
{
    if (!mCapturePending) return;
    for (int code = 255; code >= 1; --code) {
        if (code == 27) continue;  // Escape cancels through the controls screen, never binds
        if (mCurrentKeyStates[code].load(std::memory_order_relaxed) != kKeyDown) continue;
        if (mPreviousKeyStates[code] == kKeyDown) continue;
        mMappings.AddMapping(mCaptureControl, KIControl{static_cast<uint8_t>(code)});
        mCapturePending = false;
        PostInputMessage(kMessageCaptureFinished, InputEvent());
        return;
    }
}

void KeyboardInputController::ProcessState(tInputFrame& frame) const
{
    for (const Mapping::Binding& b : mMappings.mMappings) {
        if (!IsKeyDown(b.mDevice.mKey)) continue;
        const GIControl& c = b.mControl;
        if (c.mType == GIControl::GI_Digital) {
            frame.digital.Set(c.mDigitalChannel, true);
        } else if (c.mType == GIControl::GI_Directional) {
            const int pad = c.mDirectional.mIndex;
            if (pad == 0 || pad == 1)
                frame.directional.mData[pad] |=
                    static_cast<unsigned char>(DIR_Engaged | (c.mDirectional.mFlags & 0x1F));
        }
    }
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

void KeyboardInputController::CaptureMapping(GIControl& control)
{
    mCapturePending = true;
    mCaptureControl = control;
    // Keys already held do not count as the captured press.
    SnapshotKeyStates();
}

void KeyboardInputController::CancelCapture()
{
    if (!mCapturePending) return;
    mCapturePending = false;
    PostInputMessage(kMessageCaptureFinished, InputEvent());
}

std::string KeyboardInputController::GetMappedControlString(const GIControl& control) const
{
    return mMappings.GetMappedControlString(control);
}

void KeyboardInputController::ClearMappedControl(const GIControl& control)
{
    mMappings.ClearMappedControl(control);
}

void KeyboardInputController::ResetMappingsToDefaults()
{
    mMappings.Clear();
    size_t count = 0;
    const DefaultBinding* defaults = Defaults(count);
    for (size_t i = 0; i < count; ++i) mMappings.AddMapping(defaults[i].mControl, KIControl{defaults[i].mKey});
}

void KeyboardInputController::ResetState()
{
    for (int i = 0; i < 256; ++i) {
        mCurrentKeyStates[i].store(0, std::memory_order_relaxed);
        mPreviousKeyStates[i] = 0;
    }
}

}  // namespace Input
