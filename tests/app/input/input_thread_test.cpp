#include "app/input/input_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/input/keyboard_input_controller.h"
#include "app/input/pad_control.h"
#include "app/input/rumble.h"
#include "foundation/binary_stream.h"
#include "foundation/command_line.h"
#include "foundation/hash.h"
#include "foundation/timer.h"
#include "graphics/device.h"
#include "graphics/event_pump.h"
#include "graphics/frame.h"
#include "log_capture.h"
#include "platform/store_client.h"
#include "support/display.h"
#include "virtual_pad.h"

using Input::cInputThreadPC;
using Input::GIControl;
using Input::tInputFrame;
using input_test::MessageRecorder;
using input_test::Pad;
using input_test::VirtualPad;

namespace {

// The input thread's clock. Each delay is the end of one pass of the
// thread: it advances the tick by the delay and then holds the thread until
// the test lets it take another pass.
class PassClock final : public cClock {
public:
    uint32_t Ticks() const override { return Now(); }
    void Delay(uint32_t ms) const override
    {
        std::unique_lock<std::mutex> lock(mLock);
        mNow += ms;
        mDelays.push_back(ms);
        ++mPasses;
        mCond.notify_all();
        mCond.wait(lock, [&] { return mFree || mAllowed > 0; });
        if (!mFree) --mAllowed;
    }

    uint32_t Now() const
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mNow;
    }
    // Waits until the thread has ended `passes` passes in all.
    void WaitForPasses(int passes)
    {
        std::unique_lock<std::mutex> lock(mLock);
        if (!mCond.wait_for(lock, std::chrono::seconds(60), [&] { return mPasses >= passes; })) {
            ADD_FAILURE() << "the input thread did not reach pass " << passes;
            mFree = true;
            mCond.notify_all();
        }
    }
    // Lets the thread take n more passes and waits until it has.
    void Step(int n)
    {
        int target;
        {
            std::lock_guard<std::mutex> guard(mLock);
            target = mPasses + n;
            mAllowed += n;
        }
        mCond.notify_all();
        WaitForPasses(target);
    }
    void FreeRun()
    {
        std::lock_guard<std::mutex> guard(mLock);
        mFree = true;
        mCond.notify_all();
    }
    int Passes()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mPasses;
    }
    std::vector<uint32_t> Delays()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mDelays;
    }

private:
    mutable std::mutex mLock;
    mutable std::condition_variable mCond;
    mutable uint32_t mNow = 5000;
    mutable int mPasses = 0;
    mutable int mAllowed = 0;
    mutable bool mFree = false;
    mutable std::vector<uint32_t> mDelays;
};

// Records what the rumblers send to the pads, from any thread.
class RecordingHaptics : public Input::HapticOutput {
public:
    struct Call {
        int slot;
        bool play;
        float strength;
        bool operator==(const Call& o) const { return slot == o.slot && play == o.play && strength == o.strength; }
    };
    RecordingHaptics() { Input::SetHapticOutput(this); }
    ~RecordingHaptics() override { Input::SetHapticOutput(nullptr); }

    bool HasDevice(int slot) const override { return slot == 1; }
    void Play(int slot, float strength, uint32_t) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        mCalls.push_back({slot, true, strength});
    }
    void Stop(int slot) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        mCalls.push_back({slot, false, 0.0f});
    }
    std::vector<Call> Take()
    {
        std::lock_guard<std::mutex> guard(mLock);
        std::vector<Call> out;
        out.swap(mCalls);
        return out;
    }

private:
    std::mutex mLock;
    std::vector<Call> mCalls;
};

std::ostream& operator<<(std::ostream& out, const RecordingHaptics::Call& c)
{
    return c.play ? out << "play(" << c.slot << ", " << c.strength << ")" : out << "stop(" << c.slot << ")";
}

class RecordingListener : public Input::cInputListener {
public:
    void HandleInput(const InputEvent& event) override { mEvents.push_back(event); }
    std::vector<InputEvent> mEvents;
};

bool HasDigital(const tInputFrame& frame, int channel)
{
    return frame.digital.Get(channel);
}

// Builds a settings file: little-endian words and raw bytes in order.
class FileBytes {
public:
    FileBytes& W(uint32_t w)
    {
        const char b[4] = {char(w), char(w >> 8), char(w >> 16), char(w >> 24)};
        mBytes.insert(mBytes.end(), b, b + 4);
        return *this;
    }
    FileBytes& B(std::initializer_list<char> bytes)
    {
        mBytes.insert(mBytes.end(), bytes);
        return *this;
    }
    operator std::vector<char>() const { return mBytes; }

private:
    std::vector<char> mBytes;
};

uint32_t Word(const std::vector<char>& bytes, size_t at)
{
    uint32_t w;
    std::memcpy(&w, bytes.data() + at, 4);
    return w;
}

class InputThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!input_test::StartSDLControllers()) GTEST_SKIP() << "SDL's controller subsystems: " << SDL_GetError();
        char pattern[] = "/tmp/drask_input_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mFolder = pattern;
        Store::Init(mFolder);
    }
    void TearDown() override
    {
        Store::Shutdown();
        if (!mFolder.empty()) std::filesystem::remove_all(mFolder);
    }

    std::vector<char> StoredFile()
    {
        std::vector<char> bytes(4096);
        const int32_t n = Store::GetRemoteStorage()->FileRead(cInputThreadPC::kControllerSettingsFile, bytes.data(),
                                                              int32_t(bytes.size()));
        bytes.resize(size_t(n));
        return bytes;
    }
    void StoreFile(const std::vector<char>& bytes)
    {
        ASSERT_TRUE(Store::GetRemoteStorage()->FileWrite(cInputThreadPC::kControllerSettingsFile, bytes.data(),
                                                         int32_t(bytes.size())));
    }

    // Reads the stored bindings as the creating thread does, then opens the
    // devices and takes the first status check, as the thread does.
    void Open(cInputThreadPC& thread)
    {
        thread.LoadSavedControllerSettings();
        thread.InitializeControllers();
        thread.UpdateJoystickStatus();
    }
    tInputFrame Read(cInputThreadPC& thread, unsigned slot)
    {
        tInputFrame frame;
        thread.GetLatestInput(frame, slot);
        return frame;
    }

    std::string mFolder;
    MessageRecorder mMessages;
};

TEST_F(InputThreadTest, WithoutPadsOnlyTheKeyboardIsInService)
{
    if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "this machine has game controllers of its own";
    cInputThreadPC thread(120.0f);
    Open(thread);
    EXPECT_EQ(thread.mConnectedMask.load(), 1u);
    EXPECT_EQ(thread.GetControllerInstanceName(0), "Keyboard");
    EXPECT_EQ(thread.GetControllerDeviceName(1), "");
    EXPECT_EQ(thread.GetControllerInstanceName(99), "");
    // With no stored file every present device's bindings are kept.
    const auto settings = thread.GetControllerSettings();
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings.begin()->first, Util::Hash("Keyboard"));
}

TEST_F(InputThreadTest, PadsTakeTheSlotsAfterTheKeyboardInDeviceOrder)
{
    VirtualPad one("Pad One"), two("Pad Two");
    ASSERT_TRUE(one.Ok() && two.Ok());
    cInputThreadPC thread(120.0f);
    Open(thread);
    EXPECT_EQ(thread.mConnectedMask.load(), 0b111u);
    EXPECT_EQ(thread.GetControllerDeviceName(1), "Pad One");
    EXPECT_EQ(thread.GetControllerInstanceName(2), "Pad Two");
    EXPECT_EQ(thread.GetControllerSettings().size(), 3u);
    // Neither pad rumbles through SDL's haptic devices.
    EXPECT_EQ(GSDLHaptics[1], nullptr);
    thread.FinalizeControllers();
    EXPECT_EQ(thread.GetControllerDeviceName(1), "");
}

TEST_F(InputThreadTest, PressesAccumulateUntilReadAndAReadWithoutAPollRepeats)
{
    VirtualPad pad;
    cInputThreadPC thread(120.0f);
    Open(thread);

    // Pressed and released between two reads: the read still sees it.
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    thread.CollectInput();
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, false);
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 16384);
    thread.CollectInput();
    tInputFrame first = Read(thread, 1);
    EXPECT_TRUE(HasDigital(first, Input::DC_Jump));
    EXPECT_FLOAT_EQ(first.analog.m_analog[Input::AC_Stick0X], 0.5f);
    EXPECT_EQ(mMessages.Take(),
              (std::vector<MessageRecorder::Message>{Pad(IE_BtnDown, 1, JK_A), Pad(IE_BtnUp, 1, JK_A)}));

    // No poll since: the same frame again.
    tInputFrame again = Read(thread, 1);
    EXPECT_TRUE(HasDigital(again, Input::DC_Jump));
    EXPECT_FLOAT_EQ(again.analog.m_analog[Input::AC_Stick0X], 0.5f);
    EXPECT_EQ(again.sticks.mData[0], first.sticks.mData[0]);

    // The read emptied the pending frame: the next poll starts afresh.
    thread.CollectInput();
    tInputFrame next = Read(thread, 1);
    EXPECT_FALSE(HasDigital(next, Input::DC_Jump));
    EXPECT_FLOAT_EQ(next.analog.m_analog[Input::AC_Stick0X], 0.5f);

    // A slot outside the range reads empty.
    tInputFrame outside = Read(thread, 32);
    EXPECT_EQ(outside.digital.mDigitalChannelData[0], 0);
}

TEST_F(InputThreadTest, TheMergedReadCombinesTheConnectedSlots)
{
    VirtualPad one, two;
    cInputThreadPC thread(120.0f);
    Open(thread);
    one.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    two.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    one.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    two.SetButton(SDL_CONTROLLER_BUTTON_B, true);
    thread.CollectInput();

    tInputFrame merged;
    thread.GetLatestInput(merged);
    const float full = 32767.0f / 32768.0f;
    EXPECT_FLOAT_EQ(merged.analog.m_analog[Input::AC_Stick0X], 2 * full);  // added, not clamped
    EXPECT_TRUE(HasDigital(merged, Input::DC_Jump));
    EXPECT_TRUE(HasDigital(merged, Input::DC_GunAttack));
    EXPECT_EQ(merged.directional.mData[0], Input::DIR_Engaged);
    Input::cStickInputFrame pad, keyboard, expected;
    pad.SetFromAnalog(Input::STICK_0, full, 0.0f);
    keyboard.SetFromAnalog(Input::STICK_0, 0.0f, 0.0f);
    expected.Merge(keyboard);
    expected.Merge(pad);
    expected.Merge(pad);
    EXPECT_EQ(merged.sticks.mData[0], expected.mData[0]);

    // The merged read consumed each slot's fresh data.
    tInputFrame slot1 = Read(thread, 1);
    EXPECT_TRUE(HasDigital(slot1, Input::DC_Jump));

    // A pad that is gone no longer counts.
    two.Unplug();
    thread.UpdateJoystickStatus();
    thread.CollectInput();
    thread.GetLatestInput(merged);
    EXPECT_FLOAT_EQ(merged.analog.m_analog[Input::AC_Stick0X], full);
    EXPECT_FALSE(HasDigital(merged, Input::DC_GunAttack));
}

TEST_F(InputThreadTest, ResetInputDropsPendingDataButKeepsTheLastDelivered)
{
    VirtualPad pad;
    cInputThreadPC thread(120.0f);
    Open(thread);
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    thread.CollectInput();
    EXPECT_TRUE(HasDigital(Read(thread, 1), Input::DC_Jump));

    pad.SetButton(SDL_CONTROLLER_BUTTON_A, false);
    pad.SetButton(SDL_CONTROLLER_BUTTON_B, true);
    thread.CollectInput();
    thread.ResetInput();
    const tInputFrame frame = Read(thread, 1);
    EXPECT_TRUE(HasDigital(frame, Input::DC_Jump));
    EXPECT_FALSE(HasDigital(frame, Input::DC_GunAttack));
}

TEST_F(InputThreadTest, AnUnpluggedPadLeavesTheMaskAndReadsEmptyForGood)
{
    VirtualPad pad;
    cInputThreadPC thread(120.0f);
    Open(thread);
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    thread.CollectInput();
    EXPECT_TRUE(HasDigital(Read(thread, 1), Input::DC_Jump));
    thread.CollectInput();  // still held when pulled out

    pad.Unplug();
    thread.UpdateJoystickStatus();
    EXPECT_EQ(thread.mConnectedMask.load(), 1u);
    EXPECT_EQ(thread.GetControllerDeviceName(1), "Test Pad");  // the slot keeps its device
    EXPECT_FALSE(HasDigital(Read(thread, 1), Input::DC_Jump));
    thread.CollectInput();
    EXPECT_FALSE(HasDigital(Read(thread, 1), Input::DC_Jump));

    // Plugged back in, it is not seen until the next start.
    VirtualPad back;
    thread.UpdateJoystickStatus();
    EXPECT_EQ(thread.mConnectedMask.load(), 1u);
    EXPECT_EQ(thread.GetControllerDeviceName(2), "");
}

TEST_F(InputThreadTest, AThirtySecondPadFindsNoSlotAndIsClosed)
{
    std::vector<std::unique_ptr<VirtualPad>> pads;
    for (int i = 0; i < 32; ++i) {
        pads.push_back(std::make_unique<VirtualPad>());
        ASSERT_TRUE(pads.back()->Ok()) << i << ": " << SDL_GetError();
    }
    cInputThreadPC thread(120.0f);
    Open(thread);
    EXPECT_EQ(thread.mConnectedMask.load(), 0xFFFFFFFFu);
    EXPECT_NE(SDL_GameControllerFromInstanceID(pads[30]->Instance()), nullptr);
    EXPECT_EQ(SDL_GameControllerFromInstanceID(pads[31]->Instance()), nullptr);
    // 31 pads of one model, numbered.
    EXPECT_EQ(thread.GetControllerInstanceName(31), "Test Pad [31]");
}

TEST_F(InputThreadTest, MouseAndKeyEventsFromThePumpReachTheirReceivers)
{
    auto thread = std::make_unique<cInputThreadPC>(120.0f);
    RecordingListener listener;
    thread->mInputListener = &listener;

    auto push = [](SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); };
    auto key = [&](Uint32 type, SDL_Keycode sym) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        push(e);
    };
    auto motion = [&](int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        push(e);
    };
    auto button = [&](Uint32 type, Uint8 which, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = which;
        e.button.x = x;
        e.button.y = y;
        push(e);
    };
    auto wheel = [&](int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = y;
        push(e);
    };

    // Before the thread opened its devices a key has nowhere to go.
    key(SDL_KEYDOWN, SDLK_SPACE);
    QGraphics::RunSDLEventPump();
    EXPECT_TRUE(mMessages.Take().empty());
    key(SDL_KEYUP, SDLK_SPACE);
    QGraphics::RunSDLEventPump();

    Open(*thread);
    motion(10, 20);
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, 4);
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 5, 6);
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 7, 8);
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 1);
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_X2, 1, 1);
    wheel(1);
    wheel(-3);
    key(SDL_KEYDOWN, SDLK_SPACE);
    QGraphics::RunSDLEventPump();

    const QGraphics::WindowRenderPort port = QGraphics::GetWindowRenderPort();
    struct Expected {
        InputEventType type;
        int32_t code;
        int x, y;
        float value;
    };
    const Expected expected[] = {
        {IE_MouseMotion, 0, 10 - port.left, 20 - port.top, 0.0f},
        {IE_MouseDown, 1, 3 - port.left, 4 - port.top, 0.0f},
        {IE_MouseUp, 5, 5 - port.left, 6 - port.top, 0.0f},
        {IE_MouseDown, 3, 7 - port.left, 8 - port.top, 0.0f},
        {IE_Analog, 3, 0, 0, 1.0f},
        {IE_Analog, 3, 0, 0, 1.0f},
    };
    ASSERT_EQ(listener.mEvents.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const InputEvent& e = listener.mEvents[i];
        EXPECT_EQ(e.type, expected[i].type);
        EXPECT_EQ(e.code, expected[i].code);
        EXPECT_EQ(e.controller, 0u);
        EXPECT_EQ(e.x, expected[i].x);
        EXPECT_EQ(e.y, expected[i].y);
        EXPECT_EQ(e.value, expected[i].value);
    }
    // The key went to the keyboard in slot 0, which posts it and shows it in its frame.
    EXPECT_EQ(mMessages.Take(),
              (std::vector<MessageRecorder::Message>{{Input::kMessageInputEvent, IE_KeyDown, 0, 32}}));
    thread->CollectInput();
    EXPECT_TRUE(HasDigital(Read(*thread, 0), Input::DC_Jump));

    // In the background mouse events are dropped; keys still arrive.
    listener.mEvents.clear();
    thread->mInBackground = true;
    motion(1, 1);
    wheel(1);
    key(SDL_KEYUP, SDLK_SPACE);
    QGraphics::RunSDLEventPump();
    EXPECT_TRUE(listener.mEvents.empty());
    EXPECT_EQ(mMessages.Take(), (std::vector<MessageRecorder::Message>{{Input::kMessageInputEvent, IE_KeyUp, 0, 32}}));

    // Gone with the thread: the pump no longer reaches it.
    thread.reset();
    key(SDL_KEYUP, SDLK_SPACE);
    QGraphics::RunSDLEventPump();
    EXPECT_TRUE(mMessages.Take().empty());
}

TEST_F(InputThreadTest, ControllerSettingsRoundTripThroughTheStore)
{
    VirtualPad pad;
    GIControl jump = GIControl::Digital(Input::DC_Jump);
    const uint32_t padKey = Util::Hash("Test Pad");
    const uint32_t keyboardKey = Util::Hash("Keyboard");
    std::vector<char> padDefaults, savedPad;
    {
        cInputThreadPC thread(120.0f);
        Open(thread);
        cInputThreadPC::SettingsBlob blob;
        ASSERT_TRUE(thread.GetControllerBlob(1, blob));
        EXPECT_EQ(blob.first, padKey);
        padDefaults = blob.second;

        // The controls screen: open (split), capture, then save: merge, download, save, split.
        thread.SplitAnalogIntoDirectionals();
        thread.CaptureGIControlMapping(1, jump);
        pad.SetButton(SDL_CONTROLLER_BUTTON_Y, true);
        thread.CollectInput();
        EXPECT_EQ(thread.GetCurrentControlMapping(1, jump), "Button Y");
        thread.MergeDirectionalsIntoAnalog();
        thread.DownloadControllerSettings();
        thread.SaveControllerSettings();
        thread.SplitAnalogIntoDirectionals();
        ASSERT_TRUE(thread.GetControllerBlob(1, blob));
        EXPECT_NE(blob.second, padDefaults);
        savedPad = blob.second;
    }

    // The file, read by hand: a count, then key, length and bytes per device, ascending by key.
    const std::vector<char> file = StoredFile();
    ASSERT_GE(file.size(), 4u);
    ASSERT_EQ(Word(file, 0), 2u);
    std::vector<uint32_t> keys;
    size_t at = 4;
    std::vector<char> storedPad;
    for (int i = 0; i < 2; ++i) {
        ASSERT_LE(at + 8, file.size());
        keys.push_back(Word(file, at));
        const uint32_t length = Word(file, at + 4);
        ASSERT_LE(at + 8 + length, file.size());
        if (keys.back() == padKey) storedPad.assign(file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
        at += 8 + length;
    }
    EXPECT_EQ(at, file.size());
    EXPECT_EQ(keys, (std::vector<uint32_t>{std::min(padKey, keyboardKey), std::max(padKey, keyboardKey)}));
    // Stored merged: the pad's bytes are its bindings as it writes them.
    EXPECT_EQ(storedPad, savedPad);
    Input::PadMapping stored;
    BinaryReaderChecked check(storedPad);
    Input::LoadPadMappings(stored, check);
    EXPECT_EQ(stored.GetMappedControlString(jump), "Button Y");
    EXPECT_EQ(stored.GetMappedControlString(GIControl::Analog(Input::AC_Stick0Y)), "Left Thumb Up");

    // The next start applies them.
    cInputThreadPC thread(120.0f);
    Open(thread);
    EXPECT_EQ(thread.GetCurrentControlMapping(1, jump), "Button Y");
    EXPECT_EQ(thread.GetCurrentControlMapping(1, GIControl::Analog(Input::AC_Stick0X)), "Left Thumb Right");

    // Reset: the stored bytes stay; loading the slot restores them from memory.
    thread.ResetControllerSettingsToDefaults(1);
    EXPECT_EQ(thread.GetCurrentControlMapping(1, jump), "Button A");
    thread.UploadControllerSettings(1);
    EXPECT_EQ(thread.GetCurrentControlMapping(1, jump), "Button Y");

    // A blob under another key is refused; under the pad's key it replaces the stored bytes.
    thread.SetControllerBlob(1, {keyboardKey, padDefaults});
    thread.UploadControllerSettings(1);
    EXPECT_EQ(thread.GetCurrentControlMapping(1, jump), "Button Y");
    thread.SetControllerBlob(1, {padKey, padDefaults});
    thread.UploadControllerSettings(1);
    EXPECT_EQ(thread.GetCurrentControlMapping(1, jump), "Button A");
    // Empty slots answer nothing.
    cInputThreadPC::SettingsBlob none;
    EXPECT_FALSE(thread.GetControllerBlob(5, none));
    EXPECT_EQ(thread.GetCurrentControlMapping(5, jump), "");
}

TEST_F(InputThreadTest, EntriesOfAbsentDevicesSurviveSaves)
{
    if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "this machine has game controllers of its own";
    StoreFile(FileBytes().W(1).W(0xABCDEF01u).W(3).B({1, 2, 3}));
    cInputThreadPC thread(120.0f);
    Open(thread);
    thread.DownloadControllerSettings();
    thread.SaveControllerSettings();
    const auto settings = thread.GetControllerSettings();
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(settings.at(0xABCDEF01u), (std::vector<char>{1, 2, 3}));
    EXPECT_EQ(cInputThreadPC::WriteControllerSettings(settings), StoredFile());

    // Without a file the map is left as it is.
    std::filesystem::remove_all(mFolder + "/users");
    thread.LoadSavedControllerSettings();
    EXPECT_EQ(thread.GetControllerSettings(), settings);
}

TEST(ControllerSettingsFile, ReadingStopsAtTheFirstReadPastTheData)
{
    using Map = cInputThreadPC::SettingsMap;
    struct Case {
        const char* name;
        std::vector<char> bytes;
        bool ok;
        Map map;
    };
    const Case cases[] = {
        {"no entries", FileBytes().W(0), true, {}},
        {"two entries", FileBytes().W(2).W(7).W(1).B({9}).W(5).W(0), true, {{5, {}}, {7, {9}}}},
        {"a repeated key keeps the later bytes", FileBytes().W(2).W(7).W(1).B({1}).W(7).W(1).B({2}), true, {{7, {2}}}},
        // A damaged count must not read zeros past the end as entries (no key 0 appears).
        {"a count far beyond the data", FileBytes().W(0xFFFFFFFFu).W(7).W(1).B({9}), false, {{7, {9}}}},
        {"a length beyond the data", FileBytes().W(2).W(7).W(1).B({9}).W(8).W(100).B({1, 2}), false, {{7, {9}}}},
        {"a length near 4 GB", FileBytes().W(1).W(7).W(0xFFFFFFF0u), false, {}},
        {"an entry cut in its header", FileBytes().W(1).W(7), false, {}},
        {"a count cut short", {1, 0}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Map map = {{42, {1}}};  // whatever was there goes
        EXPECT_EQ(cInputThreadPC::ReadControllerSettings(c.bytes, map), c.ok);
        EXPECT_EQ(map, c.map);
        if (c.ok) {
            Map back;
            EXPECT_TRUE(cInputThreadPC::ReadControllerSettings(cInputThreadPC::WriteControllerSettings(map), back));
            EXPECT_EQ(back, map);
        }
    }
}

TEST_F(InputThreadTest, ADamagedFileKeepsTheEntriesBeforeTheDamageAndSaysSo)
{
    input_test::LogCapture log;
    StoreFile(FileBytes().W(0x7FFFFFFFu).W(11).W(2).B({4, 5}));
    cInputThreadPC thread(120.0f);
    thread.LoadSavedControllerSettings();
    EXPECT_EQ(thread.GetControllerSettings(), (cInputThreadPC::SettingsMap{{11, {4, 5}}}));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("controller_settings.bin"), std::string::npos) << log.Lines()[0];
}

TEST_F(InputThreadTest, RumbleReachesTheHapticOutputOfAnEnabledConnectedPad)
{
    RecordingHaptics haptics;
    using Call = RecordingHaptics::Call;
    VirtualPad pad;
    cInputThreadPC thread(120.0f);
    Open(thread);
    const float dt = 1.0f / 120.0f;

    // A pad without a rumble device keeps its rumbler off.
    thread.AddRumble(RumbleParameters(1.0f, 0.5f), 7, 1);
    thread.UpdateRumble(dt);
    EXPECT_TRUE(haptics.Take().empty());

    thread.EnableRumble(true, 1);
    thread.AddRumble(RumbleParameters(1.0f, 0.5f), 7, 1);
    thread.UpdateRumble(dt);
    EXPECT_EQ(haptics.Take(), (std::vector<Call>{{1, true, 0.5f}}));
    thread.AddRumble(RumbleParameters(1.0f, 0.75f), 9);  // every slot
    thread.UpdateRumble(dt);
    thread.RemoveRumble(9);
    thread.RemoveRumble(7, 1);
    thread.UpdateRumble(dt);
    EXPECT_EQ(haptics.Take(), (std::vector<Call>{{1, true, 0.75f}, {1, false, 0.0f}}));

    // A pad that is gone is not updated.
    thread.AddRumble(RumbleParameters(1.0f, 0.5f), 3, 1);
    pad.Unplug();
    thread.UpdateJoystickStatus();
    thread.UpdateRumble(dt);
    EXPECT_TRUE(haptics.Take().empty());
}

// Runs the thread body on a PassClock; stops it whatever the test's outcome.
class RunningThread {
public:
    explicit RunningThread(PassClock& clock)
        : mClock(clock), mThread(std::make_unique<cInputThreadPC>(120.0f, clock))
    {
        mThread->Start();
        mClock.WaitForPasses(1);
    }
    ~RunningThread() { Stop(); }
    void Stop()
    {
        if (!mThread) return;
        mClock.FreeRun();
        mThread->WaitForShutdown();
    }
    cInputThreadPC& operator*() { return *mThread; }
    cInputThreadPC* operator->() { return mThread.get(); }

private:
    PassClock& mClock;
    std::unique_ptr<cInputThreadPC> mThread;
};

TEST_F(InputThreadTest, TheThreadPollsEvery8MillisecondsAndStopsCleanly)
{
    RecordingHaptics haptics;
    VirtualPad pad;
    PassClock clock;
    ASSERT_EQ(GSDLWindow, nullptr);  // no window and no focus: polling goes ahead
    RunningThread thread(clock);
    EXPECT_EQ(thread->mConnectedMask.load(), 0b11u);

    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    clock.Step(1);
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, false);
    clock.Step(1);
    tInputFrame frame;
    thread->GetLatestInput(frame, 1);
    EXPECT_TRUE(HasDigital(frame, Input::DC_Jump));
    EXPECT_EQ(mMessages.Take(),
              (std::vector<MessageRecorder::Message>{Pad(IE_BtnDown, 1, JK_A), Pad(IE_BtnUp, 1, JK_A)}));

    // Each pass advances rumble by 1/120 s: a 0.1 s rumble ends after 12 or 13 passes (96-104 ms).
    thread->EnableRumble(true, 1);
    thread->AddRumble(RumbleParameters(0.1f, 1.0f), 1, 1);
    int passes = 0;
    std::vector<RecordingHaptics::Call> calls;
    while (passes < 20) {
        clock.Step(1);
        ++passes;
        for (const auto& c : haptics.Take()) calls.push_back(c);
        if (!calls.empty() && !calls.back().play) break;
    }
    EXPECT_EQ(calls, (std::vector<RecordingHaptics::Call>{{1, true, 1.0f}, {1, false, 0.0f}}));
    EXPECT_GE(passes, 12);
    EXPECT_LE(passes, 13);

    // Unplugged, the pad leaves the mask at the next status check, about 2 s later.
    pad.SetButton(SDL_CONTROLLER_BUTTON_B, true);
    clock.Step(1);
    pad.Unplug();
    const uint32_t unplugged = clock.Now();
    while (thread->mConnectedMask.load() != 1u && clock.Now() - unplugged < 3000) clock.Step(1);
    EXPECT_EQ(thread->mConnectedMask.load(), 1u);
    EXPECT_LE(clock.Now() - unplugged, 2016u);
    thread->GetLatestInput(frame, 1);
    EXPECT_FALSE(HasDigital(frame, Input::DC_GunAttack));

    for (uint32_t ms : clock.Delays()) ASSERT_EQ(ms, 8u);
    thread.Stop();
    EXPECT_EQ(thread->GetControllerInstanceName(0), "");  // the devices went with the thread
}

TEST_F(InputThreadTest, NoPadIsPolledWhileAnotherWindowHasTheFocus)
{
    // The dummy driver is only this test's: later tests in the same process
    // need the real display.
    const bool driverWasSet = std::getenv("SDL_VIDEODRIVER") != nullptr;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    const bool videoWasUp = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (!videoWasUp && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) DRASK_NO_WINDOW(SDL_GetError());
    SDL_Window* window = SDL_CreateWindow("input test", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    ASSERT_NE(SDL_GetKeyboardFocus(), window);
    GSDLWindow = window;
    // SDL itself drops pad input while none of its windows has the focus; let
    // it through so that only the thread's own focus test holds it back.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    {
        VirtualPad pad;
        PassClock clock;
        RunningThread thread(clock);
        pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
        SDL_Event space{};
        space.type = SDL_KEYDOWN;
        space.key.state = SDL_PRESSED;
        space.key.keysym.sym = SDLK_SPACE;
        thread->MessagePumpInputHack(&space);
        mMessages.Take();  // the key's own event
        clock.Step(3);
        tInputFrame frame;
        thread->GetLatestInput(frame, 1);
        EXPECT_FALSE(HasDigital(frame, Input::DC_Jump));
        thread->GetLatestInput(frame, 0);
        EXPECT_FALSE(HasDigital(frame, Input::DC_Jump));
        EXPECT_TRUE(mMessages.Take().empty());
        // Polled once by hand, both show.
        thread->CollectInput();
        thread->GetLatestInput(frame, 1);
        EXPECT_TRUE(HasDigital(frame, Input::DC_Jump));
        thread->GetLatestInput(frame, 0);
        EXPECT_TRUE(HasDigital(frame, Input::DC_Jump));
        thread.Stop();
    }
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, nullptr);
    GSDLWindow = nullptr;
    SDL_DestroyWindow(window);
    if (!videoWasUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!driverWasSet) unsetenv("SDL_VIDEODRIVER");
}

TEST_F(InputThreadTest, WithNoRumbleOnTheCommandLineNoRumblerIsUpdated)
{
    RecordingHaptics haptics;
    CommandLineParser::AddKey("norumble", "");
    {
        VirtualPad pad;
        PassClock clock;
        RunningThread thread(clock);
        thread->EnableRumble(true, 1);
        thread->AddRumble(RumbleParameters(1.0f, 1.0f), 1, 1);
        clock.Step(5);
        thread.Stop();
    }
    CommandLineParser::Shutdown();
    EXPECT_TRUE(haptics.Take().empty());
}

// SDL's subsystems are started on the thread that pumps SDL's events, never on
// the input thread, and quit there once the input thread is gone.
TEST_F(InputThreadTest, StartingTheThreadStartsTheControllerSubsystemsOnTheStartingThread)
{
    constexpr Uint32 kSystems = SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER;
    // Down, as at the game's start (SDL counts its starts: bounded).
    for (int i = 0; i < 16 && SDL_WasInit(kSystems) != 0; ++i) SDL_QuitSubSystem(kSystems);
    ASSERT_EQ(SDL_WasInit(kSystems), 0u);
    {
        PassClock clock;
        auto thread = std::make_unique<cInputThreadPC>(120.0f, clock);
        thread->Start();
        // Up, events off, as soon as Start returns, before the thread's first step.
        EXPECT_EQ(SDL_WasInit(kSystems), kSystems);
        EXPECT_EQ(SDL_JoystickEventState(SDL_QUERY), SDL_IGNORE);
        EXPECT_EQ(SDL_GameControllerEventState(SDL_QUERY), SDL_IGNORE);
        clock.WaitForPasses(1);
        EXPECT_EQ(thread->mConnectedMask.load() & 1u, 1u);
        EXPECT_EQ(thread->GetControllerInstanceName(0), "Keyboard");
        clock.FreeRun();
        thread->WaitForShutdown();
        EXPECT_EQ(SDL_WasInit(kSystems), kSystems);  // until the service goes
        thread.reset();
        EXPECT_EQ(SDL_WasInit(kSystems), 0u);
    }
    // Already up: the thread opens the pads and the service leaves SDL as it was.
    ASSERT_TRUE(input_test::StartSDLControllers());
    {
        VirtualPad pad;
        PassClock clock;
        {
            RunningThread thread(clock);
            EXPECT_EQ(thread->mConnectedMask.load(), 0b11u);
            EXPECT_EQ(thread->GetControllerDeviceName(1), "Test Pad");
        }
        EXPECT_EQ(SDL_WasInit(kSystems), kSystems);
        EXPECT_TRUE(pad.Ok());
    }
}

TEST(InputThreadCreation, TheFactoryMakesTheSDLServiceAtTheGivenRate)
{
    Input::cInputThreadInterface* thread = Input::CreateHWInputThread(120.0f);
    auto* pc = dynamic_cast<cInputThreadPC*>(thread);
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(pc->GetName(), "cInputThreadPC");
    EXPECT_EQ(pc->GetPollRate(), 120.0f);
    EXPECT_EQ(thread->mConnectedMask.load(), 0u);
    EXPECT_FALSE(thread->mInBackground.load());
    EXPECT_EQ(thread->mInputListener, nullptr);
    int x = 1, y = 1;
    thread->cInputThreadInterface::GetCursorPos(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    Input::DestroyHWInputThread(thread);
    Input::DestroyHWInputThread(nullptr);
}

}  // namespace

namespace {

// The main thread's calls against a thread polling flat out; run under
// ThreadSanitizer (scripts/build.sh tsan) this checks the shared state.
TEST_F(InputThreadTest, MainThreadCallsRunAlongsideThePolls)
{
    RecordingHaptics haptics;
    VirtualPad pad;
    PassClock clock;
    RunningThread thread(clock);
    RecordingListener listener;
    clock.FreeRun();
    SDL_Event key{};
    key.key.keysym.sym = SDLK_SPACE;
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    uint32_t seen = 0;
    // On a loaded machine the thread may not get a core during the first 2000
    // calls: go on calling until it has polled alongside them (bounded).
    for (int i = 0; i < 2000 || (clock.Passes() < 2 && i < 2000000); ++i) {
        thread->mInBackground = (i & 1) != 0;
        seen |= thread->mConnectedMask.load();
        key.type = (i & 1) ? SDL_KEYUP : SDL_KEYDOWN;
        key.key.state = (i & 1) ? SDL_RELEASED : SDL_PRESSED;
        thread->MessagePumpInputHack(&key);
        thread->MessagePumpInputHack(&wheel);
        pad.SetButton(SDL_CONTROLLER_BUTTON_A, (i & 2) != 0);
        tInputFrame frame;
        thread->GetLatestInput(frame);
        thread->GetLatestInput(frame, 1);
        thread->AddRumble(RumbleParameters(0.05f, 0.5f), i, 1);
        if (i % 3 == 0) thread->RemoveRumble(i, 1);
        EXPECT_EQ(thread->GetControllerDeviceName(1), "Test Pad");
        if (i % 100 == 0) thread->ResetInput();
        if (i == 1000) thread->EnableRumble(true, 1);
    }
    const int passes = clock.Passes();
    thread.Stop();
    EXPECT_EQ(seen, 0b11u);
    EXPECT_GT(passes, 1);
}

}  // namespace
