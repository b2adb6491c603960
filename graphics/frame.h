#pragma once

// One frame: drawn between BeginScene and EndScene into the off-screen back
// buffer at the render size, then letterboxed into the window by
// PresentBackbuffer.

#include <cstdint>
#include <functional>

#include "graphics/display_modes.h"

struct SDL_Window;

namespace QGraphics {

void BeginScene();
void EndScene();
// Sees the finished window image just before it is shown: callers that read
// frames back pass one to PresentBackbuffer.
using FrameObserver = void (*)(SDL_Window* window);
// Ends with FrameOverResources.
void PresentBackbuffer(FrameObserver observer = nullptr);
// Frees what the resource managers and the slot tables retired before the
// previous frame.
void FrameOverResources();

uint32_t GetWidth();
uint32_t GetHeight();
uint32_t GetBackbufferWidth();
uint32_t GetBackbufferHeight();
void SetWaitFlipCount(unsigned count);
unsigned GetWaitFlipCount();

// The letterbox rectangle: left, top, right, bottom in window pixels from the
// window's top-left corner.
struct WindowRenderPort {
    int32_t left, top, right, bottom;
};
WindowRenderPort GetWindowRenderPort();

// Keeps the present from running flat out when the swap does not wait for the
// vertical blank: after each swap it sleeps (never spins) until one period
// after the previous frame.
class FramePacer {
public:
    using Clock = std::function<int64_t()>;           // monotonic nanoseconds
    using Sleeper = std::function<void(int64_t ns)>;  // blocks for about ns

    FramePacer();
    FramePacer(Clock clock, Sleeper sleeper);
    void Pace(int64_t periodNs);
    void Restart() { mStarted = false; }

private:
    Clock mClock;
    Sleeper mSleeper;
    int64_t mLast = 0;
    bool mStarted = false;
};

}  // namespace QGraphics
