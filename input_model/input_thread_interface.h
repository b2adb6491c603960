#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/threads.h"
#include "input_model/input_event.h"
#include "input_model/input_frame.h"

struct RumbleParameters;

namespace Input {

// Receives the mouse events of the SDL event hand-over.
class cInputListener {
public:
    virtual ~cInputListener() = default;
    virtual void HandleInput(const InputEvent& event) = 0;
};

// The input service as the rest of the game sees it: one thread that owns
// every input device and keeps each device slot's latest frame.
class cInputThreadInterface : public cThread {
public:
    static constexpr unsigned kMaxControllerID = 32;

    cInputThreadInterface(const std::string& name, unsigned int processorHint, Priority::ePriority priority)
        : cThread(name, processorHint, priority)
    {
    }
    ~cInputThreadInterface() override = default;

    // The slot's newest frame; button bits accumulate between two reads.
    virtual void GetLatestInput(tInputFrame& frame, unsigned slot) = 0;
    // All connected slots merged into one frame.
    virtual void GetLatestInput(tInputFrame& frame) = 0;
    virtual void ResetInput() = 0;
    virtual void AddRumble(const RumbleParameters& params, int id, unsigned slot) = 0;
    virtual void RemoveRumble(int id, unsigned slot) = 0;
    virtual void EnableRumble(bool enable, unsigned slot) = 0;
    virtual void AddRumble(const RumbleParameters& params, int id) = 0;
    virtual void RemoveRumble(int id) = 0;
    virtual std::string GetControllerInstanceName(unsigned slot) = 0;
    virtual std::string GetControllerDeviceName(unsigned slot) = 0;
    virtual void GetCursorPos(int& x, int& y)
    {
        x = 0;
        y = 0;
    }

    // Bit s: slot s holds a device that its last status check found connected.
    // Written by the input thread, read by any thread.
    std::atomic<uint32_t> mConnectedMask{0};
    // Receives mouse events; set by the creator before the thread starts.
    cInputListener* mInputListener = nullptr;
    // True while the game window has lost the focus; written by the main thread.
    std::atomic<bool> mInBackground{false};

protected:
    void Main() override = 0;
};

}  // namespace Input
