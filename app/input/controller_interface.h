#pragma once

#include <cstdint>
#include <string>

#include "app/input/gi_control.h"
#include "input_model/input_frame.h"

class BinaryReader;
class BinaryWriter;

namespace Input {

// The base of every input device that the input thread owns.
class ControllerInterface {
public:
    explicit ControllerInterface(unsigned slot) : mSlot(slot) {}
    virtual ~ControllerInterface() = default;
    ControllerInterface(const ControllerInterface&) = delete;
    ControllerInterface& operator=(const ControllerInterface&) = delete;

    // Fills the slot's frame; `foreground` is true while the application is
    // in the foreground.
    virtual void ProcessInput(bool foreground, tInputFrame& frame) = 0;
    // The disconnected flag: 0 means connected.
    virtual uint32_t UpdateStatus() = 0;
    virtual std::string GetDeviceInstanceName() const = 0;
    virtual std::string GetDeviceProductName() const = 0;
    virtual void CaptureMapping(GIControl& control) = 0;
    virtual void CancelCapture() = 0;
    virtual std::string GetMappedControlString(const GIControl& control) const = 0;
    virtual void ClearMappedControl(const GIControl& control) = 0;
    virtual void SplitAnalogIntoDirectionals() = 0;
    virtual void MergeDirectionalsIntoAnalog() = 0;
    virtual void ResetMappingsToDefaults() = 0;
    virtual void SaveMappings(BinaryWriter& out) const = 0;
    virtual void LoadMappings(BinaryReader& in) = 0;
    virtual void ResetState() = 0;

    // The step every device ends its frame with: a stick pushed at least 0.8
    // engages its directional byte, and the stick bytes are encoded from
    // analogue channels 0-3.
    static void ProcessAnalogChannels(tInputFrame& frame);
    // Keys the device's stored bindings: the hash of its instance name.
    uint32_t GetDeviceGUID() const;

    unsigned GetSlot() const { return mSlot; }

protected:
    uint32_t mSlot;
    uint32_t mDisconnected = 1;
};

}  // namespace Input
