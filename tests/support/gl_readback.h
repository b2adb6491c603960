#pragma once

// Read-back of what a frame leaves in the window: passed as the frame
// observer, it copies the back buffer just before it is shown.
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

// The last frame captured by CaptureShown.
const ShownFrame& Shown();

// Reads the window's back buffer into Shown().
void CaptureShown(SDL_Window* window);

}  // namespace gfxtest
