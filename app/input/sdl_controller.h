#pragma once

#include <cstdint>
#include <string>

#include "app/input/controller_interface.h"
#include "app/input/pad_control.h"

struct _SDL_GameController;
typedef struct _SDL_GameController SDL_GameController;

namespace Input {

// One SDL2 game controller. The input thread polls it (ProcessInput) under
// its lock; every poll posts an event for each button change and each large
// stick or trigger movement, and turns the pad's state into the slot's frame
// through the bindings.
class SDLController : public ControllerInterface {
public:
    using SDLGC_Thumb = Input::SDLGC_Thumb;
    using SDLGCControl = Input::SDLGCControl;

    static constexpr int kButtonCount = 15;
    static constexpr int kAxisCount = 6;
    static constexpr int kGuideButton = 5;  // never read

    // One snapshot of the pad in SDL's game-controller order.
    struct GameControllerState {
        uint8_t mButtons[kButtonCount] = {};
        int32_t mAxes[kAxisCount] = {};  // sticks -32768..32767 (right and down positive), triggers 0..32767
    };

    // `deviceIndex` is the SDL device index the handle was opened from.
    SDLController(unsigned slot, int deviceIndex, SDL_GameController* handle);
    ~SDLController() override;

    void ProcessInput(bool foreground, tInputFrame& frame) override;
    uint32_t UpdateStatus() override;
    std::string GetDeviceInstanceName() const override { return mInstanceName; }
    std::string GetDeviceProductName() const override { return mProductName; }
    void CaptureMapping(GIControl& control) override;
    void CancelCapture() override;
    std::string GetMappedControlString(const GIControl& control) const override;
    void ClearMappedControl(const GIControl& control) override;
    void SplitAnalogIntoDirectionals() override;
    void MergeDirectionalsIntoAnalog() override;
    void ResetMappingsToDefaults() override;
    void SaveMappings(BinaryWriter& out) const override;
    void LoadMappings(BinaryReader& in) override;
    void ResetState() override {}

    // The event code of an SDL button (0 for the guide button or outside 0-14).
    static int32_t ButtonEventCode(int button);

    bool IsCapturing() const { return mCapturing; }
    const PadMapping& GetMappings() const { return mMappings; }
    SDL_GameController* GetHandle() const { return mHandle; }

private:
    void ReadState();
    void PostEvents();
    void ApplyState(tInputFrame& frame) const;
    // The control's value as the frame's analogue channels take it.
    float AnalogValue(const SDLGCControl& control) const;
    bool IsActive(const SDLGCControl& control) const;
    void FinishCapture(const SDLGCControl& control);

    SDL_GameController* mHandle;
    std::string mInstanceName;
    std::string mProductName;
    bool mCapturing = false;
    GIControl mCaptureControl;
    PadMapping mMappings;
    GameControllerState mPrevious;
    GameControllerState mCurrent;
};

}  // namespace Input
