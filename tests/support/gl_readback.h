#pragma once

// Read-back of what a frame leaves in the window: installed as the device's
// swap function, it copies the back buffer just before it is shown.
#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gfxtest {

struct ShownFrame {
    std::vector<uint8_t> rgba;  // bottom row first, 4 bytes a pixel
    int width = 0;
    int height = 0;

    // y counts from the bottom row.
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// The last frame captured by CaptureAndSwap.
const ShownFrame& Shown();

// Reads the back buffer into Shown(), then swaps.
void CaptureAndSwap(SDL_Window* window);

}  // namespace gfxtest
