#pragma once

// Our reader of DDS texture files: 2D images, compressed (DXT1, DXT3, DXT5)
// or uncompressed 32-bit BGRA, 32-bit BGRX and 24-bit BGR, with a mip chain.
// It checks every size against the bytes present; it makes no GL calls.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Rendering {

struct DdsLevel {
    size_t offset;  // from the start of the file
    uint32_t size;
    uint32_t width;
    uint32_t height;
    bool operator==(const DdsLevel&) const = default;
};

struct DdsImage {
    uint32_t glFormat = 0;        // compressed format, or GL_BGRA / GL_BGR
    uint32_t internalFormat = 0;  // for uncompressed uploads
    uint32_t glType = 0;          // GL_UNSIGNED_BYTE for uncompressed, else 0
    bool compressed = false;
    uint32_t blockBytes = 0;     // compressed: bytes per 4x4 block
    uint32_t bytesPerPixel = 0;  // uncompressed
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<DdsLevel> levels;
};

constexpr size_t kDdsHeaderSize = 128;
// Larger images are refused: no device of ours takes them.
constexpr uint32_t kDdsMaxDimension = 16384;

bool IsDds(const void* data, size_t size);
// False, with a "LOAD" line naming `name`, for anything but a complete image.
bool ReadDds(const void* data, size_t size, DdsImage& out, const char* name = "texture");

}  // namespace Rendering
