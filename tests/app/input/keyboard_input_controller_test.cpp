#include "app/input/keyboard_input_controller.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/input/input_messages.h"
#include "foundation/hash.h"
#include "mapping_test_helpers.h"

namespace {

using Input::GIControl;
using Input::KeyboardInputController;
using Input::tInputFrame;
using input_test::Analog;
using input_test::Describe;
using input_test::Digital;
using input_test::Dir;

using KeyList = std::vector<std::pair<GIControl, int>>;

SDL_Event KeyEvent(bool pressed, SDL_Keycode key, Uint16 mod = KMOD_NONE)
{
    SDL_Event e{};
    e.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    return e;
}

struct Posted {
    uint32_t id;
    InputEvent event;
};

class Keyboard : public testing::Test {
protected:
    void SetUp() override
    {
        Input::SetInputMessageHandler([this](uint32_t id, const InputEvent& e) { posted.push_back({id, e}); });
    }
    void TearDown() override { Input::SetInputMessageHandler(nullptr); }

    void Press(SDL_Keycode key, Uint16 mod = KMOD_NONE)
    {
        const SDL_Event e = KeyEvent(true, key, mod);
        keyboard.ProcessVKey(&e);
    }
    void Release(SDL_Keycode key)
    {
        const SDL_Event e = KeyEvent(false, key);
        keyboard.ProcessVKey(&e);
    }
    tInputFrame Step()
    {
        tInputFrame frame;
        keyboard.ProcessInput(true, frame);
        return frame;
    }
    KeyList Bindings() const
    {
        KeyList list;
        for (const auto& b : keyboard.GetMappings().mMappings) list.push_back({b.mControl, b.mDevice.mKey});
        return list;
    }
    int CapturesFinished() const
    {
        int n = 0;
        for (const Posted& p : posted) n += p.id == Input::kMessageCaptureFinished;
        return n;
    }

    KeyboardInputController keyboard{2};
    std::vector<Posted> posted;
};

void ExpectBindings(const KeyList& actual, const KeyList& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(actual[i].first.mType == expected[i].first.mType && actual[i].first == expected[i].first)
            << Describe(actual[i].first) << " vs " << Describe(expected[i].first);
        EXPECT_EQ(actual[i].second, expected[i].second);
    }
}

const KeyList kDefaults = {
    {Dir(0, 4), 166},  {Dir(0, 8), 167},   {Dir(0, 1), 165},  {Dir(0, 2), 168},   {Digital(2), 153}, {Digital(1), 32},
    {Digital(3), 122}, {Digital(0), 149},  {Digital(4), 13},  {Digital(6), 150},  {Digital(5), 155}, {Digital(7), 154},
    {Digital(8), 124}, {Digital(11), 127}, {Digital(9), 125}, {Digital(10), 126},
};

TEST(KeyboardCodes, TranslationTable)
{
    struct Row {
        SDL_Keycode key;
        unsigned code;
    };
    const Row rows[] = {
        {SDLK_0, 123},
        {SDLK_5, 128},
        {SDLK_9, 132},
        {SDLK_a, 97},
        {SDLK_z, 122},
        {SDLK_F1, 133},
        {SDLK_F12, 144},
        {SDLK_F13, 145},
        {SDLK_F15, 147},
        {SDLK_RETURN, 13},
        {SDLK_ESCAPE, 27},
        {SDLK_SPACE, 32},
        {SDLK_BACKSPACE, 148},
        {SDLK_LSHIFT, 149},
        {SDLK_RSHIFT, 150},
        {SDLK_LALT, 151},
        {SDLK_RALT, 152},
        {SDLK_LCTRL, 153},
        {SDLK_RCTRL, 154},
        {SDLK_TAB, 155},
        {SDLK_END, 156},
        {SDLK_HOME, 157},
        {SDLK_INSERT, 158},
        {SDLK_DELETE, 159},
        {SDLK_KP_PLUS, 160},
        {SDLK_KP_MINUS, 161},
        {SDLK_PAUSE, 162},
        {SDLK_PAGEUP, 163},
        {SDLK_PAGEDOWN, 164},
        {SDLK_UP, 165},
        {SDLK_LEFT, 166},
        {SDLK_RIGHT, 167},
        {SDLK_DOWN, 168},
        {SDLK_KP_0, 169},
        {SDLK_KP_1, 170},
        {SDLK_KP_9, 178},
        {SDLK_KP_ENTER, 0},
        {SDLK_F16, 0},
        {SDLK_CAPSLOCK, 0},
        {SDLK_MINUS, 0},
        {SDLK_UNKNOWN, 0},
        {'A', 0},
        {-5, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(KeyboardInputController::VKeyToKeyboard(r.key), r.code) << r.key;

    // Every code with a key translates back to that key.
    int withKey = 0;
    for (unsigned code = 0; code < 256; ++code) {
        const int key = KeyboardInputController::KeyboardToVKey(code);
        if (key == 0) continue;
        ++withKey;
        EXPECT_EQ(KeyboardInputController::VKeyToKeyboard(key), code);
    }
    EXPECT_EQ(withKey, 10 + 26 + 15 + 25 + 9);

    EXPECT_TRUE(KeyboardInputController::DoesStateProcessorIgnoreVKEY(0));
    EXPECT_TRUE(KeyboardInputController::DoesStateProcessorIgnoreVKEY(27));
    EXPECT_FALSE(KeyboardInputController::DoesStateProcessorIgnoreVKEY(13));
}

TEST(KeyboardCodes, DisplayStrings)
{
    struct Row {
        unsigned code;
        const char* text;
    };
    const Row rows[] = {
        {13, "Enter"},       {27, "Escape"},      {32, "Space"}, {97, "A"},         {122, "Z"},
        {123, "0"},          {127, "4"},          {133, "F1"},   {147, "F15"},      {148, "Backspace"},
        {149, "Left Shift"}, {154, "Right Ctrl"}, {155, "Tab"},  {160, "Keypad +"}, {166, "Left"},
        {169, "Keypad 0"},   {178, "Keypad 9"},   {0, "???"},    {200, "???"},      {96, "???"},
    };
    for (const Row& r : rows) {
        KeyboardInputController::KIControl key{static_cast<uint8_t>(r.code)};
        EXPECT_EQ(key.DisplayString(), r.text) << r.code;
    }
}

TEST_F(Keyboard, ConstructionAndDefaults)
{
    EXPECT_EQ(keyboard.GetDeviceInstanceName(), "Keyboard");
    EXPECT_EQ(keyboard.GetDeviceProductName(), "Keyboard");
    EXPECT_EQ(keyboard.UpdateStatus(), 0u);
    EXPECT_EQ(keyboard.GetSlot(), 2u);
    EXPECT_FALSE(keyboard.IsCapturePending());
    ExpectBindings(Bindings(), kDefaults);

    EXPECT_EQ(keyboard.GetMappedControlString(Digital(4)), "Enter");
    EXPECT_EQ(keyboard.GetMappedControlString(Digital(1)), "Space");
    EXPECT_EQ(keyboard.GetMappedControlString(Digital(3)), "Z");
    EXPECT_EQ(keyboard.GetMappedControlString(Digital(8)), "1");
    EXPECT_EQ(keyboard.GetMappedControlString(Dir(0, 2)), "Down");
    EXPECT_EQ(keyboard.GetMappedControlString(Analog(0)), "Left");  // first match
    EXPECT_EQ(keyboard.GetMappedControlString(Analog(2)), "");
    EXPECT_EQ(keyboard.GetMappedControlString(Digital(12)), "");
    EXPECT_EQ(keyboard.GetDeviceGUID(), Util::Hash("Keyboard"));

    keyboard.ClearMappedControl(Digital(4));
    EXPECT_EQ(keyboard.GetMappedControlString(Digital(4)), "");
    keyboard.GetMappings().AddMapping(Digital(4), {'q'});
    keyboard.ResetMappingsToDefaults();
    ExpectBindings(Bindings(), kDefaults);

    // Split and merge leave the keyboard's list alone.
    keyboard.SplitAnalogIntoDirectionals();
    keyboard.MergeDirectionalsIntoAnalog();
    ExpectBindings(Bindings(), kDefaults);
}

TEST_F(Keyboard, AnalogueChannelOverBothArrowsRemovesOneAndAddsNothing)
{
    keyboard.GetMappings().AddMapping(Analog(0), {'q'});
    KeyList expected(kDefaults.begin() + 1, kDefaults.end());
    ExpectBindings(Bindings(), expected);
}

TEST_F(Keyboard, KeyEventsDownRepeatUp)
{
    int x = -1, y = -1;
    SDL_GetMouseState(&x, &y);

    Press(SDLK_RETURN, KMOD_LSHIFT | KMOD_RCTRL);
    Press(SDLK_RETURN);
    Press(SDLK_RETURN, KMOD_RALT);
    Release(SDLK_RETURN);
    Press(SDLK_KP_ENTER);  // unknown keys post code 0
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    keyboard.ProcessVKey(&motion);  // ignored
    keyboard.ProcessVKey(nullptr);

    ASSERT_EQ(posted.size(), 5u);
    const InputEventType types[] = {IE_KeyDown, IE_KeyRepeat, IE_KeyRepeat, IE_KeyUp, IE_KeyDown};
    const uint32_t mods[] = {3, 0, 4, 0, 0};
    const int codes[] = {13, 13, 13, 13, 0};
    for (size_t i = 0; i < posted.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(posted[i].id, Input::kMessageInputEvent);
        EXPECT_EQ(posted[i].event.type, types[i]);
        EXPECT_EQ(posted[i].event.code, codes[i]);
        EXPECT_EQ(posted[i].event.modifiers, mods[i]);
        EXPECT_EQ(posted[i].event.controller, 2u);
        EXPECT_EQ(posted[i].event.value, 0.0f);
        EXPECT_EQ(posted[i].event.x, x);
        EXPECT_EQ(posted[i].event.y, y);
    }
    // The repeat is a confirm button, but only the release confirms.
    EXPECT_TRUE(posted[1].event.IsConfirmButton());
    EXPECT_FALSE(posted[1].event.IsConfirmEvent());
    EXPECT_TRUE(posted[3].event.IsConfirmEvent());
    EXPECT_FALSE(keyboard.IsKeyDown(13));
    EXPECT_TRUE(keyboard.IsKeyDown(0));
}

TEST_F(Keyboard, FrameFromHeldKeys)
{
    struct Case {
        const char* name;
        std::vector<SDL_Keycode> keys;
        unsigned char digital0, digital1, pad0, pad1;
        float x, y;
        unsigned char stick0;
    };
    const Case cases[] = {
        {"nothing", {}, 0, 0, 0, 0, 0.0f, 0.0f, 0},
        {"left", {SDLK_LEFT}, 0, 0, 0x14, 0, -1.0f, 0.0f, 31 | 0xC0},
        {"up", {SDLK_UP}, 0, 0, 0x11, 0, 0.0f, 1.0f, 15 | 0xC0},
        {"left and right cancel", {SDLK_LEFT, SDLK_RIGHT}, 0, 0, 0x1C, 0, 0.0f, 0.0f, 0},
        {"down and right", {SDLK_DOWN, SDLK_RIGHT}, 0, 0, 0x1A, 0, 1.0f, -1.0f, Input::cStickInputFrame::Encode(1, -1)},
        {"jump and next weapon", {SDLK_SPACE, SDLK_4}, 0x02, 0x08, 0, 0, 0.0f, 0.0f, 0},
        {"every digital default",
         {SDLK_LSHIFT, SDLK_SPACE, SDLK_LCTRL, SDLK_z, SDLK_RETURN, SDLK_TAB, SDLK_RSHIFT, SDLK_RCTRL, SDLK_1, SDLK_2,
          SDLK_3, SDLK_4},
         0xFF,
         0x0F,
         0,
         0,
         0.0f,
         0.0f,
         0},
        {"unbound keys", {SDLK_q, SDLK_ESCAPE, SDLK_KP_ENTER}, 0, 0, 0, 0, 0.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keyboard.ResetState();
        for (SDL_Keycode k : c.keys) Press(k);
        const tInputFrame frame = Step();
        EXPECT_EQ(frame.digital.mDigitalChannelData[0], c.digital0);
        EXPECT_EQ(frame.digital.mDigitalChannelData[1], c.digital1);
        EXPECT_EQ(frame.directional.mData[0], c.pad0);
        EXPECT_EQ(frame.directional.mData[1], c.pad1);
        EXPECT_EQ(frame.analog.m_analog[0], c.x);
        EXPECT_EQ(frame.analog.m_analog[1], c.y);
        EXPECT_EQ(frame.sticks.mData[0], c.stick0);
        EXPECT_EQ(frame.sticks.mData[1], 0);
    }
}

TEST_F(Keyboard, FrameAccumulatesAndOnlyWritesDeflectedChannels)
{
    // Directions on pad 1 and an analogue binding (which produces nothing).
    auto& mapping = keyboard.GetMappings();
    mapping.AddMapping(Dir(1, 8), {'d'});
    mapping.AddMapping(Analog(3), {'w'});
    mapping.AddMapping(Dir(5, 1), {'e'});    // no such pad
    mapping.AddMapping(Digital(20), {'r'});  // no such channel
    Press(SDLK_d);
    Press(SDLK_w);
    Press(SDLK_e);
    Press(SDLK_r);
    tInputFrame frame;
    frame.analog.m_analog[3] = 0.25f;
    frame.digital.mDigitalChannelData[1] = 0x40;
    keyboard.ProcessInput(false, frame);
    EXPECT_EQ(frame.directional.mData[0], 0);
    EXPECT_EQ(frame.directional.mData[1], 0x18);
    EXPECT_EQ(frame.analog.m_analog[2], 1.0f);
    EXPECT_EQ(frame.analog.m_analog[3], 0.25f);  // y is 0: left as it was
    EXPECT_EQ(frame.digital.mDigitalChannelData[0], 0);
    EXPECT_EQ(frame.digital.mDigitalChannelData[1], 0x40);
    EXPECT_EQ(frame.sticks.mData[1], Input::cStickInputFrame::Encode(1.0f, 0.25f));
}

TEST_F(Keyboard, CaptureIgnoresKeysAlreadyHeld)
{
    Press(SDLK_SPACE);
    GIControl jump = Digital(1);
    keyboard.CaptureMapping(jump);
    Step();
    EXPECT_TRUE(keyboard.IsCapturePending());
    EXPECT_EQ(CapturesFinished(), 0);

    Press(SDLK_x);
    Step();
    EXPECT_FALSE(keyboard.IsCapturePending());
    EXPECT_EQ(CapturesFinished(), 1);
    EXPECT_EQ(keyboard.GetMappedControlString(jump), "X");
    EXPECT_EQ(Bindings().back().second, 'x');
    EXPECT_EQ(Bindings().size(), kDefaults.size());  // the Space binding went
}

TEST_F(Keyboard, CaptureOntoAnotherControlsKey)
{
    GIControl jump = Digital(1);
    keyboard.CaptureMapping(jump);
    Press(SDLK_LCTRL);
    Step();
    EXPECT_EQ(keyboard.GetMappedControlString(Digital(2)), "");  // "Quick Attack" lost its key
    EXPECT_EQ(keyboard.GetMappedControlString(jump), "Left Ctrl");
    KeyList expected;
    for (const auto& b : kDefaults) {
        if (!(b.first == Digital(1)) && !(b.first == Digital(2))) expected.push_back(b);
    }
    expected.push_back({Digital(1), 153});
    ExpectBindings(Bindings(), expected);
}

TEST_F(Keyboard, CaptureTakesTheHighestNewKeyButNeverEscapeOrCodeZero)
{
    GIControl grenade = Digital(4);
    keyboard.CaptureMapping(grenade);
    Press(SDLK_ESCAPE);
    Press(SDLK_KP_ENTER);
    Step();
    EXPECT_TRUE(keyboard.IsCapturePending());

    Press(SDLK_a);
    Press(SDLK_F3);  // 135
    Press(SDLK_b);
    Step();
    EXPECT_FALSE(keyboard.IsCapturePending());
    EXPECT_EQ(keyboard.GetMappedControlString(grenade), "F3");

    // A capture armed again while a key is down waits for a fresh press.
    keyboard.CaptureMapping(grenade);
    Step();
    EXPECT_TRUE(keyboard.IsCapturePending());
    Release(SDLK_b);
    Step();
    Press(SDLK_b);
    Step();
    EXPECT_EQ(keyboard.GetMappedControlString(grenade), "B");
    EXPECT_EQ(CapturesFinished(), 2);
}

TEST_F(Keyboard, CancelCapture)
{
    keyboard.CancelCapture();
    EXPECT_EQ(CapturesFinished(), 0);
    GIControl jump = Digital(1);
    keyboard.CaptureMapping(jump);
    keyboard.CancelCapture();
    EXPECT_FALSE(keyboard.IsCapturePending());
    ASSERT_EQ(CapturesFinished(), 1);
    EXPECT_EQ(posted.back().event.type, IE_Null);
    Press(SDLK_x);
    Step();
    EXPECT_EQ(keyboard.GetMappedControlString(jump), "Space");
    keyboard.CancelCapture();
    EXPECT_EQ(CapturesFinished(), 1);
}

TEST_F(Keyboard, ResetStateReleasesEverything)
{
    Press(SDLK_SPACE);
    Step();
    keyboard.ResetState();
    EXPECT_FALSE(keyboard.IsKeyDown(32));
    EXPECT_EQ(Step().digital.mDigitalChannelData[0], 0);
    // After a reset the same key posts a fresh KeyDown.
    Press(SDLK_SPACE);
    EXPECT_EQ(posted.back().event.type, IE_KeyDown);
}

// Key events arrive on the main thread while the input thread builds frames;
// a ThreadSanitizer build flags any unguarded access to the key table.
TEST_F(Keyboard, KeyEventsAndStepsOnTwoThreads)
{
    Input::SetInputMessageHandler(nullptr);
    std::atomic<bool> done{false};
    std::thread input([&] {
        int steps = 0;
        while (!done.load() || steps < 10) {
            tInputFrame frame;
            keyboard.ProcessInput(true, frame);
            ++steps;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        Press(i % 2 ? SDLK_SPACE : SDLK_LEFT);
        Release(i % 3 ? SDLK_SPACE : SDLK_LEFT);
    }
    done = true;
    input.join();
    keyboard.ResetState();
    EXPECT_EQ(Step().digital.mDigitalChannelData[0], 0);
}

}  // namespace
