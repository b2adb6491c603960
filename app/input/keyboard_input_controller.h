#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "app/input/controller_interface.h"
#include "app/input/input_control_mapping_interface.h"

namespace Input {

// The keyboard as a game controller. Key events arrive on the main thread
// (ProcessVKey, from the SDL event pump); the input thread turns the held keys
// into the slot's frame (ProcessInput). Everything but ProcessVKey runs on the
// input thread or under the input thread's lock.
class KeyboardInputController : public ControllerInterface {
public:
    // The device side of a keyboard binding: one of the keyboard's own codes.
    struct KIControl {
        uint8_t mKey = 0;

        bool operator==(const KIControl& other) const { return mKey == other.mKey; }
        std::string DisplayString() const;
    };
    using Mapping = ControlMapping<GIControl, KIControl>;

    static constexpr uint8_t kKeyDown = 0x80;
    static const char* const kMappingTag;

    explicit KeyboardInputController(unsigned slot);

    void ProcessInput(bool foreground, tInputFrame& frame) override;
    uint32_t UpdateStatus() override { return mDisconnected; }
    std::string GetDeviceInstanceName() const override { return mInstanceName; }
    std::string GetDeviceProductName() const override { return mProductName; }
    void CaptureMapping(GIControl& control) override;
    void CancelCapture() override;
    std::string GetMappedControlString(const GIControl& control) const override;
    void ClearMappedControl(const GIControl& control) override;
    void SplitAnalogIntoDirectionals() override {}
    void MergeDirectionalsIntoAnalog() override {}
    void ResetMappingsToDefaults() override;
    void SaveMappings(BinaryWriter& out) const override;
    void LoadMappings(BinaryReader& in) override;
    void ResetState() override;

    // One SDL key event (an SDL_Event); other event types are ignored.
    void ProcessVKey(const void* sdlEvent);

    // SDL key code to keyboard code; 0 for keys the keyboard does not know.
    static unsigned VKeyToKeyboard(int sdlKey);
    // Keyboard code back to an SDL key code; 0 for codes without a key.
    static int KeyboardToVKey(unsigned code);
    static bool DoesStateProcessorIgnoreVKEY(unsigned char code) { return code == 0 || code == 27; }

    bool IsCapturePending() const { return mCapturePending; }
    const Mapping& GetMappings() const { return mMappings; }
    Mapping& GetMappings() { return mMappings; }
    bool IsKeyDown(uint8_t code) const { return mCurrentKeyStates[code].load(std::memory_order_relaxed) == kKeyDown; }

private:
    void ProcessEvents();
    void ProcessState(tInputFrame& frame) const;
    void SnapshotKeyStates();

    std::string mInstanceName;
    std::string mProductName;
    bool mCapturePending = false;
    GIControl mCaptureControl;
    // Input thread only (or under its lock).
    uint8_t mPreviousKeyStates[256] = {};
    // Written by the main thread's event pump, read by the input thread: one
    // atomic byte per key, so neither side needs the other's lock.
    std::atomic<uint8_t> mCurrentKeyStates[256] = {};
    Mapping mMappings;
};

}  // namespace Input
