#pragma once

// Placeholder of the input thread until it is built: it polls nothing.

#include <atomic>

#include "app/input/input_event.h"

namespace Input {

// Receives the mouse events of the SDL event hand-over.
class cInputListener {
public:
    virtual ~cInputListener() = default;
    virtual void HandleInput(const InputEvent& event) = 0;
};

// The input service as the rest of the game sees it.
class cInputThreadInterface {
public:
    virtual ~cInputThreadInterface() = default;
    virtual void Start() {}
    virtual void WaitForShutdown() {}
    virtual void EnableRumble(bool, int) {}

    cInputListener* mInputListener = nullptr;
    std::atomic<bool> mInBackground{false};  // the window has lost the focus
};

cInputThreadInterface* CreateHWInputThread(double pollRate);

}  // namespace Input
