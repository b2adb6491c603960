#pragma once

#include <cstdint>

// A movie's header as GetMovieInfo reports it.
struct GMvMovieInfo {
    uint32_t FileVersion = 0;
    uint32_t HeaderFlags = 0;  // 0x01 compressed, 0x10 GMV
    uint32_t PixelWidth = 0, PixelHeight = 0;
    float FrameRate = 0.0f;
    uint32_t FrameCount = 0;
    uint32_t Tags = 0;
    uint16_t ToolVersion = 0;
    uint32_t ToolFlags = 0;
};
