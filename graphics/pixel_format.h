#pragma once

#include <cstdint>

namespace PixelFormat {
// Device texture formats; display modes all use Default (3).
enum Type : uint32_t {
    DXT1 = 0,
    DXT3 = 1,
    DXT5 = 2,
    RGB = 3,
    RGBA = 4,
    RGB8 = 5,
    L16 = 6,
    L8 = 7,
    Default = RGB,
};
}  // namespace PixelFormat
