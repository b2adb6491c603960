#include "app/input/input_thread.h"

#include <SDL.h>

#include <climits>

#include "app/input/keyboard_input_controller.h"
#include "app/input/sdl_controller.h"
#include "app/profile/profile_manager.h"
#include "foundation/binary_stream.h"
#include "foundation/command_line.h"
#include "foundation/log.h"
#include "foundation/timer.h"
#include "graphics/device.h"
#include "graphics/event_pump.h"
#include "graphics/frame.h"

namespace Input {

namespace {

constexpr Uint32 kControllerSubsystems = SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER;
constexpr double kStatusCheckSeconds = 2.0;

// Zeroes the digital, directional and analogue parts; the stick bytes stay.
void ClearFrame(tInputFrame& frame)
{
    frame.digital.Clear();
    frame.directional.Clear();
    frame.analog.Clear();
}

void CopyFrame(tInputFrame& to, const tInputFrame& from)
{
    to.digital = from.digital;
    to.directional = from.directional;
    to.analog = from.analog;
    to.sticks = from.sticks;
}

QGraphics::MessageProcessor HandOver(cInputThreadPC* thread)
{
    return QGraphics::MessageProcessor::Bind<cInputThreadPC, &cInputThreadPC::MessagePumpInputHack>(thread);
}

}  // namespace

const char* const cInputThreadPC::kControllerSettingsFile = "users/controller_settings.bin";

cInputThreadInterface* CreateHWInputThread(float rate, const cClock& clock)
{
    auto* thread = new cInputThreadPC(rate, clock);
    thread->LoadSavedControllerSettings();
    return thread;
}

void DestroyHWInputThread(cInputThreadInterface* thread)
{
    delete thread;
}

cInputThreadPC::cInputThreadPC(float rate, const cClock& clock)
    : cInputThreadInterface("cInputThreadPC", 2, Priority::Normal), mPollRate(rate), mClock(clock)
{
    QGraphics::RegisterMessageProcessor(HandOver(this));
}

cInputThreadPC::~cInputThreadPC()
{
    QGraphics::UnRegisterMessageProcessor(HandOver(this));
    // A thread still running would outlive the members it uses.
    Join();
    FinalizeControllers();
    // Only once the thread is gone and its pads are closed.
    if (mStartedSubsystems) SDL_QuitSubSystem(kControllerSubsystems);
    mStartedSubsystems = false;
}

void cInputThreadPC::OnStart()
{
    // SDL's subsystems belong to the thread that pumps its events: starting
    // them on the input thread would build SDL state (hints, locks) under the
    // main thread's running pump. Start() calls this before the thread exists,
    // so the thread finds them up. Ones already up are left as they are.
    if (SDL_WasInit(kControllerSubsystems) != kControllerSubsystems)
        mStartedSubsystems = SDL_InitSubSystem(kControllerSubsystems) == 0;
    if (SDL_WasInit(kControllerSubsystems) != 0) {
        // Switched off here too, so that the thread's own calls find them off
        // and leave SDL's event table alone while the pump reads it.
        SDL_JoystickEventState(SDL_IGNORE);
        SDL_GameControllerEventState(SDL_IGNORE);
    }
}

// ---------------------------------------------------------------------------
// Frames

void cInputThreadPC::GetLatestInput(tInputFrame& frame, unsigned slot)
{
    CriticalRegion region(&mLock);
    if (slot >= kMaxControllerID) {
        ClearFrame(frame);
        frame.sticks.Clear();
        return;
    }
    if (mFresh[slot]) {
        CopyFrame(frame, mPendingFrames[slot]);
        CopyFrame(mDeliveredFrames[slot], mPendingFrames[slot]);
        ClearFrame(mPendingFrames[slot]);
        mFresh[slot] = false;
    } else {
        CopyFrame(frame, mDeliveredFrames[slot]);
    }
}

void cInputThreadPC::GetLatestInput(tInputFrame& frame)
{
    CriticalRegion region(&mLock);
    ClearFrame(frame);
    frame.sticks.Clear();
    const uint32_t mask = mConnectedMask.load();
    for (unsigned slot = 0; slot < kMaxControllerID; ++slot) {
        if (!(mask & (1u << slot))) continue;
        tInputFrame temp;
        GetLatestInput(temp, slot);
        for (int i = 0; i < 2; ++i) {
            frame.digital.mDigitalChannelData[i] |= temp.digital.mDigitalChannelData[i];
            frame.directional.mData[i] |= temp.directional.mData[i];
        }
        for (int c = 0; c < AC_Count; ++c) frame.analog.m_analog[c] += temp.analog.m_analog[c];
        frame.sticks.Merge(temp.sticks);
    }
}

void cInputThreadPC::ResetInput()
{
    CriticalRegion region(&mLock);
    for (unsigned slot = 0; slot < kMaxControllerID; ++slot) {
        ClearFrame(mPendingFrames[slot]);
        mFresh[slot] = false;
        if (mDevices[slot]) mDevices[slot]->ResetState();
    }
}

void cInputThreadPC::GetCursorPos(int& x, int& y)
{
    SDL_GetMouseState(&x, &y);
    const QGraphics::WindowRenderPort port = QGraphics::GetWindowRenderPort();
    x -= port.left;
    y -= port.top;
}

// ---------------------------------------------------------------------------
// Rumble

void cInputThreadPC::AddRumble(const RumbleParameters& params, int id, unsigned slot)
{
    CriticalRegion region(&mLock);
    if (slot < kMaxControllerID) mRumblers[slot].AddRumble(id, params);
}

void cInputThreadPC::RemoveRumble(int id, unsigned slot)
{
    CriticalRegion region(&mLock);
    if (slot < kMaxControllerID) mRumblers[slot].RemoveRumble(id);
}

void cInputThreadPC::EnableRumble(bool enable, unsigned slot)
{
    CriticalRegion region(&mLock);
    if (slot < kMaxControllerID) mRumblers[slot].SetEnabled(enable);
}

void cInputThreadPC::AddRumble(const RumbleParameters& params, int id)
{
    CriticalRegion region(&mLock);
    for (Rumbler& rumbler : mRumblers) rumbler.AddRumble(id, params);
}

void cInputThreadPC::RemoveRumble(int id)
{
    CriticalRegion region(&mLock);
    for (Rumbler& rumbler : mRumblers) rumbler.RemoveRumble(id);
}

void cInputThreadPC::UpdateRumble(float dt)
{
    CriticalRegion region(&mLock);
    const uint32_t mask = mConnectedMask.load();
    for (unsigned slot = 0; slot < kMaxControllerID; ++slot) {
        if (mask & (1u << slot)) mRumblers[slot].Update(dt);
    }
}

// ---------------------------------------------------------------------------
// Per device

std::string cInputThreadPC::GetControllerInstanceName(unsigned slot)
{
    CriticalRegion region(&mLock);
    ControllerInterface* device = DeviceAt(slot);
    return device ? device->GetDeviceInstanceName() : std::string();
}

std::string cInputThreadPC::GetControllerDeviceName(unsigned slot)
{
    CriticalRegion region(&mLock);
    ControllerInterface* device = DeviceAt(slot);
    return device ? device->GetDeviceProductName() : std::string();
}

void cInputThreadPC::CaptureGIControlMapping(unsigned slot, GIControl& control)
{
    CriticalRegion region(&mLock);
    if (ControllerInterface* device = DeviceAt(slot)) device->CaptureMapping(control);
}

void cInputThreadPC::CancelGIControlMapping(unsigned slot)
{
    CriticalRegion region(&mLock);
    if (ControllerInterface* device = DeviceAt(slot)) device->CancelCapture();
}

std::string cInputThreadPC::GetCurrentControlMapping(unsigned slot, const GIControl& control)
{
    CriticalRegion region(&mLock);
    ControllerInterface* device = DeviceAt(slot);
    return device ? device->GetMappedControlString(control) : std::string();
}

void cInputThreadPC::SplitAnalogIntoDirectionals(unsigned slot)
{
    CriticalRegion region(&mLock);
    if (ControllerInterface* device = DeviceAt(slot)) device->SplitAnalogIntoDirectionals();
}

void cInputThreadPC::SplitAnalogIntoDirectionals()
{
    CriticalRegion region(&mLock);
    for (auto& device : mDevices) {
        if (device) device->SplitAnalogIntoDirectionals();
    }
}

void cInputThreadPC::MergeDirectionalsIntoAnalog(unsigned slot)
{
    CriticalRegion region(&mLock);
    if (ControllerInterface* device = DeviceAt(slot)) device->MergeDirectionalsIntoAnalog();
}

void cInputThreadPC::MergeDirectionalsIntoAnalog()
{
    CriticalRegion region(&mLock);
    for (auto& device : mDevices) {
        if (device) device->MergeDirectionalsIntoAnalog();
    }
}

void cInputThreadPC::ResetControllerSettingsToDefaults(unsigned slot)
{
    CriticalRegion region(&mLock);
    if (ControllerInterface* device = DeviceAt(slot)) device->ResetMappingsToDefaults();
}

void cInputThreadPC::UploadControllerSettings(unsigned slot)
{
    CriticalRegion region(&mLock);
    ControllerInterface* device = DeviceAt(slot);
    if (!device) return;
    auto it = mControllerSettings.find(device->GetDeviceGUID());
    if (it == mControllerSettings.end()) return;
    BinaryReaderChecked reader(it->second);
    device->LoadMappings(reader);
}

void cInputThreadPC::DownloadControllerSettings(unsigned slot)
{
    CriticalRegion region(&mLock);
    ControllerInterface* device = DeviceAt(slot);
    if (!device) return;
    BinaryWriter writer;
    device->SaveMappings(writer);
    mControllerSettings[device->GetDeviceGUID()] = writer.GetBuffer();
}

bool cInputThreadPC::GetControllerBlob(unsigned slot, SettingsBlob& blob)
{
    CriticalRegion region(&mLock);
    ControllerInterface* device = DeviceAt(slot);
    if (!device) return false;
    const uint32_t key = device->GetDeviceGUID();
    auto it = mControllerSettings.find(key);
    if (it == mControllerSettings.end()) return false;
    blob = SettingsBlob(key, it->second);
    return true;
}

void cInputThreadPC::SetControllerBlob(unsigned slot, const SettingsBlob& blob)
{
    CriticalRegion region(&mLock);
    ControllerInterface* device = DeviceAt(slot);
    if (!device || blob.first != device->GetDeviceGUID()) return;
    auto it = mControllerSettings.find(blob.first);
    if (it != mControllerSettings.end()) it->second = blob.second;
}

// ---------------------------------------------------------------------------
// Settings for all devices

bool cInputThreadPC::ReadControllerSettings(const std::vector<char>& bytes, SettingsMap& map)
{
    map.clear();
    BinaryReaderChecked reader(bytes);
    const uint32_t count = reader.ReadUInt32();
    // A damaged count must not drive the loop: it ends at the first read past the data.
    for (uint32_t i = 0; i < count && !reader.mFailed; ++i) {
        const uint32_t key = reader.ReadUInt32();
        const uint32_t length = reader.ReadUInt32();
        const unsigned char* data = length > uint32_t(INT_MAX) ? nullptr : reader.ReadBytes(int(length));
        if (reader.mFailed || (length > 0 && !data)) {
            reader.Fail();
            break;
        }
        map[key].assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + length);
    }
    return !reader.mFailed;
}

std::vector<char> cInputThreadPC::WriteControllerSettings(const SettingsMap& map)
{
    BinaryWriter writer;
    writer.Write(uint32_t(map.size()));
    for (const auto& [key, bytes] : map) {
        writer.Write(key);
        writer.Write(uint32_t(bytes.size()));
        writer.Write(bytes.data(), int(bytes.size()));
    }
    return writer.GetBuffer();
}

void cInputThreadPC::LoadSavedControllerSettings()
{
    std::vector<char> bytes;
    if (!StoreCloudIO::FileRead(kControllerSettingsFile, bytes)) return;
    SettingsMap read;
    if (!ReadControllerSettings(bytes, read))
        db::Log(db::GAME_ID, "Input: '%s' is damaged; kept the %u entries before the damage", kControllerSettingsFile,
                unsigned(read.size()));
    CriticalRegion region(&mLock);
    mControllerSettings = std::move(read);
}

void cInputThreadPC::UploadControllerSettings()
{
    CriticalRegion region(&mLock);
    for (auto& device : mDevices) {
        if (!device) continue;
        const uint32_t key = device->GetDeviceGUID();
        auto it = mControllerSettings.find(key);
        if (it != mControllerSettings.end()) {
            BinaryReaderChecked reader(it->second);
            device->LoadMappings(reader);
        } else {
            BinaryWriter writer;
            device->SaveMappings(writer);
            mControllerSettings[key] = writer.GetBuffer();
        }
    }
}

void cInputThreadPC::DownloadControllerSettings()
{
    CriticalRegion region(&mLock);
    for (auto& device : mDevices) {
        if (!device) continue;
        BinaryWriter writer;
        device->SaveMappings(writer);
        mControllerSettings[device->GetDeviceGUID()] = writer.GetBuffer();
    }
}

void cInputThreadPC::SaveControllerSettings()
{
    std::vector<char> bytes;
    {
        CriticalRegion region(&mLock);
        bytes = WriteControllerSettings(mControllerSettings);
    }
    StoreCloudIO::FileWrite(kControllerSettingsFile, bytes);
}

cInputThreadPC::SettingsMap cInputThreadPC::GetControllerSettings()
{
    CriticalRegion region(&mLock);
    return mControllerSettings;
}

// ---------------------------------------------------------------------------
// The thread body

void cInputThreadPC::InitializeControllers()
{
    {
        CriticalRegion region(&mLock);
        if (!mDevices[0]) mDevices[0] = std::make_unique<KeyboardInputController>(0);
    }
    // Started on the main thread (OnStart); if that failed, the keyboard alone serves.
    if (SDL_WasInit(kControllerSubsystems) != 0) {
        // The pads are polled, so their events would only fill SDL's queue.
        SDL_JoystickEventState(SDL_IGNORE);
        SDL_GameControllerEventState(SDL_IGNORE);
        const int count = SDL_NumJoysticks();
        for (int index = 0; index < count; ++index) {
            if (SDL_IsGameController(index)) AddSDLJoystick(index, SDL_GameControllerOpen(index));
        }
    }
    // The stored bindings were read on the main thread before the start.
    UploadControllerSettings();
}

void cInputThreadPC::AddSDLJoystick(int deviceIndex, SDL_GameController* handle)
{
    if (!handle) return;
    CriticalRegion region(&mLock);
    unsigned slot = 0;
    while (slot < kMaxControllerID && mDevices[slot]) ++slot;
    if (slot == kMaxControllerID) {
        // No slot for it: nothing else would ever close it.
        SDL_GameControllerClose(handle);
        return;
    }
    mDevices[slot] = std::make_unique<SDLController>(slot, deviceIndex, handle);
    // The rumbler knows its pad either way; only a rumble device enables it.
    mRumblers[slot].SetUser(int(slot));
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(handle);
    if (joystick && SDL_JoystickIsHaptic(joystick) == SDL_TRUE) {
        SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(joystick);
        if (haptic && (SDL_HapticRumbleSupported(haptic) != SDL_TRUE || SDL_HapticRumbleInit(haptic) == -1)) {
            SDL_HapticClose(haptic);
            haptic = nullptr;
        }
        GSDLHaptics[slot] = haptic;
        mRumblers[slot].SetEnabled(true);
    }
}

void cInputThreadPC::CollectInput()
{
    CriticalRegion region(&mLock);
    SDL_GameControllerUpdate();
    const bool foreground = !mInBackground.load();
    // The mask mirrors the devices' disconnected flags: both change only in the status check.
    const uint32_t mask = mConnectedMask.load();
    for (unsigned slot = 0; slot < kMaxControllerID; ++slot) {
        if (!mDevices[slot] || !(mask & (1u << slot))) continue;
        mDevices[slot]->ProcessInput(foreground, mPendingFrames[slot]);
        mFresh[slot] = true;
    }
}

void cInputThreadPC::UpdateJoystickStatus()
{
    // Only this thread adds or removes devices, so the slots need no lock here.
    uint32_t mask = 0;
    for (unsigned slot = 0; slot < kMaxControllerID; ++slot) {
        if (mDevices[slot] && mDevices[slot]->UpdateStatus() == 0) mask |= 1u << slot;
    }
    const uint32_t lost = mConnectedMask.exchange(mask) & ~mask;
    if (!lost) return;
    // A pad pulled out while a button was held must not leave it held: its
    // next read hands out an empty frame.
    CriticalRegion region(&mLock);
    for (unsigned slot = 0; slot < kMaxControllerID; ++slot) {
        if (!(lost & (1u << slot))) continue;
        ClearFrame(mPendingFrames[slot]);
        mFresh[slot] = true;
    }
}

void cInputThreadPC::FinalizeControllers()
{
    CriticalRegion region(&mLock);
    for (unsigned slot = 0; slot < kMaxControllerID; ++slot) {
        if (GSDLHaptics[slot]) {
            SDL_HapticClose(GSDLHaptics[slot]);
            GSDLHaptics[slot] = nullptr;
        }
        mDevices[slot].reset();
    }
}

void cInputThreadPC::Main()
{
    InitializeControllers();
    UpdateJoystickStatus();

    cTimer period(mClock);
    period.StartPeriodicMode(1.0 / double(mPollRate));
    cTimer status(mClock);
    const bool noRumble = CommandLineParser::KeyExists("norumble");
    const float dt = 1.0f / mPollRate;

    while (IsRunning()) {
        if (SDL_GetKeyboardFocus() == GSDLWindow) CollectInput();
        if (!noRumble) UpdateRumble(dt);
        if (status.GetElapsedSeconds() > kStatusCheckSeconds) {
            UpdateJoystickStatus();
            status.Reset();
        }
        period.WaitForPeriod();
    }

    {
        CriticalRegion region(&mLock);
        for (Rumbler& rumbler : mRumblers) rumbler.Reset();
    }
    FinalizeControllers();
}

// ---------------------------------------------------------------------------
// The SDL event hand-over, on the main thread

void cInputThreadPC::MessagePumpInputHack(const void* sdlEvent)
{
    if (!sdlEvent) return;
    const auto* event = static_cast<const SDL_Event*>(sdlEvent);
    InputEvent input;
    switch (event->type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Under the lock: the input thread creates and deletes the keyboard.
            CriticalRegion region(&mLock);
            if (auto* keyboard = dynamic_cast<KeyboardInputController*>(mDevices[0].get()))
                keyboard->ProcessVKey(event);
            return;
        }
        case SDL_MOUSEMOTION: {
            const QGraphics::WindowRenderPort port = QGraphics::GetWindowRenderPort();
            input = InputEvent(IE_MouseMotion);
            input.x = event->motion.x - port.left;
            input.y = event->motion.y - port.top;
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int32_t code;
            switch (event->button.button) {
                case SDL_BUTTON_LEFT:
                    code = 1;
                    break;
                case SDL_BUTTON_MIDDLE:
                    code = 3;
                    break;
                case SDL_BUTTON_RIGHT:
                    code = 5;
                    break;
                default:
                    return;
            }
            const QGraphics::WindowRenderPort port = QGraphics::GetWindowRenderPort();
            input = InputEvent(event->type == SDL_MOUSEBUTTONDOWN ? IE_MouseDown : IE_MouseUp);
            input.code = code;
            input.x = event->button.x - port.left;
            input.y = event->button.y - port.top;
            break;
        }
        case SDL_MOUSEWHEEL:
            input = InputEvent(IE_Analog);
            input.code = 3;
            input.value = 1.0f;
            break;
        default:
            return;
    }
    if (!mInBackground.load() && mInputListener) mInputListener->HandleInput(input);
}

}  // namespace Input
