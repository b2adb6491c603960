#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/input/controller_interface.h"
#include "app/input/rumble.h"
#include "foundation/clock.h"
#include "input_model/input_thread_interface.h"

struct _SDL_GameController;
typedef struct _SDL_GameController SDL_GameController;

namespace Input {

// The input service over SDL2: the keyboard in slot 0, the game controllers
// SDL lists at start in slots 1-31. The thread polls them while the game
// window has the keyboard focus; the main thread's SDL event pump hands it
// key and mouse events. Every member below but the poll rate is guarded by
// the lock, which is recursive.
class cInputThreadPC : public cInputThreadInterface {
public:
    // Stored bindings per device key (the hash of the device's instance name).
    using SettingsMap = std::map<uint32_t, std::vector<char>>;
    using SettingsBlob = std::pair<uint32_t, std::vector<char>>;

    static const char* const kControllerSettingsFile;

    // The clock paces the polling; it must outlive the thread.
    explicit cInputThreadPC(float rate, const cClock& clock = cClock::System());
    ~cInputThreadPC() override;

    void GetLatestInput(tInputFrame& frame, unsigned slot) override;
    void GetLatestInput(tInputFrame& frame) override;
    void ResetInput() override;
    void AddRumble(const RumbleParameters& params, int id, unsigned slot) override;
    void RemoveRumble(int id, unsigned slot) override;
    void EnableRumble(bool enable, unsigned slot) override;
    void AddRumble(const RumbleParameters& params, int id) override;
    void RemoveRumble(int id) override;
    std::string GetControllerInstanceName(unsigned slot) override;
    std::string GetControllerDeviceName(unsigned slot) override;
    void GetCursorPos(int& x, int& y) override;

    // Per device; an empty slot does nothing and answers empty or false.
    void CaptureGIControlMapping(unsigned slot, GIControl& control);
    void CancelGIControlMapping(unsigned slot);
    std::string GetCurrentControlMapping(unsigned slot, const GIControl& control);
    void SplitAnalogIntoDirectionals(unsigned slot);
    void SplitAnalogIntoDirectionals();
    void MergeDirectionalsIntoAnalog(unsigned slot);
    void MergeDirectionalsIntoAnalog();
    void ResetControllerSettingsToDefaults(unsigned slot);
    void UploadControllerSettings(unsigned slot);
    void DownloadControllerSettings(unsigned slot);
    bool GetControllerBlob(unsigned slot, SettingsBlob& blob);
    void SetControllerBlob(unsigned slot, const SettingsBlob& blob);

    // The stored bindings of all devices and "users/controller_settings.bin".
    // The file is read and written through the cloud files, which belong to
    // the main thread: Load and Save run there, never on the input thread.
    void LoadSavedControllerSettings();
    void UploadControllerSettings();
    void DownloadControllerSettings();
    void SaveControllerSettings();
    SettingsMap GetControllerSettings();

    // The file's byte form. Reading empties `map` and stops at the first read
    // that runs past the data; false when it did.
    static bool ReadControllerSettings(const std::vector<char>& bytes, SettingsMap& map);
    static std::vector<char> WriteControllerSettings(const SettingsMap& map);

    // The steps of the thread body.
    void InitializeControllers();
    void AddSDLJoystick(int deviceIndex, SDL_GameController* handle);
    // One poll of every connected device, whatever has the keyboard focus.
    void CollectInput();
    void UpdateRumble(float dt);
    // Rebuilds mConnectedMask from the devices' status checks.
    void UpdateJoystickStatus();
    void FinalizeControllers();

    // Every SDL event of the main thread's pump (a pointer to an SDL_Event).
    void MessagePumpInputHack(const void* event);

    float GetPollRate() const { return mPollRate; }

protected:
    void Main() override;
    // On the starting thread: SDL's joystick, haptic and game-controller
    // subsystems, if they are not up; the destructor quits what it started.
    void OnStart() override;

private:
    ControllerInterface* DeviceAt(unsigned slot) const
    {
        return slot < kMaxControllerID ? mDevices[slot].get() : nullptr;
    }

    cCriticalSection mLock;
    const float mPollRate;
    const cClock& mClock;
    tInputFrame mPendingFrames[kMaxControllerID];
    tInputFrame mDeliveredFrames[kMaxControllerID];
    bool mFresh[kMaxControllerID] = {};
    Rumbler mRumblers[kMaxControllerID];
    std::unique_ptr<ControllerInterface> mDevices[kMaxControllerID];
    SettingsMap mControllerSettings;
    // Set and read on the thread that starts and deletes the service.
    bool mStartedSubsystems = false;
};

// The service over SDL's game controllers, keyboard and mouse, polling `rate`
// times a second once started. Called on the main thread: the stored bindings
// are read here, before the thread starts, and applied by the thread when it
// opens its devices.
cInputThreadInterface* CreateHWInputThread(float rate, const cClock& clock = cClock::System());
void DestroyHWInputThread(cInputThreadInterface* thread);

}  // namespace Input
