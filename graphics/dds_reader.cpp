#include "graphics/dds_reader.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "foundation/binary_stream.h"
#include "foundation/log.h"

namespace Rendering {

namespace {

constexpr uint32_t kMagic = 0x20534444u;  // "DDS "
constexpr uint32_t kHeaderBytes = 124;
constexpr uint32_t kPixelFormatBytes = 32;
constexpr uint32_t kFlagMipMapCount = 0x20000u;
constexpr uint32_t kPixelAlpha = 0x1u;
constexpr uint32_t kPixelFourCC = 0x4u;
constexpr uint32_t kPixelRGB = 0x40u;
constexpr uint32_t kCaps2Cubemap = 0x200u;
constexpr uint32_t kCaps2Volume = 0x200000u;

constexpr uint32_t FourCC(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

bool Fail(const char* name, const char* why)
{
    db::Log(db::LOAD_ID, "DDS %s refused: %s", name, why);
    return false;
}

uint32_t LevelCount(uint32_t w, uint32_t h)
{
    uint32_t n = 1;
    while (w > 1 || h > 1) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        ++n;
    }
    return n;
}

}  // namespace

bool IsDds(const void* data, size_t size)
{
    if (!data || size < 4) return false;
    uint32_t magic;
    std::memcpy(&magic, data, 4);
    return magic == kMagic;
}

bool ReadDds(const void* data, size_t size, DdsImage& out, const char* name)
{
    out = DdsImage{};
    if (!name) name = "texture";
    if (!data || size < kDdsHeaderSize) return Fail(name, "shorter than its header");
    BinaryReaderChecked r(static_cast<const char*>(data), int(std::min<size_t>(size, kDdsHeaderSize)));
    if (r.ReadUInt32() != kMagic) return Fail(name, "not a DDS file");
    if (r.ReadUInt32() != kHeaderBytes) return Fail(name, "bad header size");
    const uint32_t flags = r.ReadUInt32();
    const uint32_t height = r.ReadUInt32();
    const uint32_t width = r.ReadUInt32();
    r.ReadUInt32();  // pitch or linear size: recomputed from the dimensions
    r.ReadUInt32();  // depth
    uint32_t mipCount = r.ReadUInt32();
    r.ReadBytes(11 * 4);
    if (r.ReadUInt32() != kPixelFormatBytes) return Fail(name, "bad pixel format size");
    const uint32_t pfFlags = r.ReadUInt32();
    const uint32_t fourCC = r.ReadUInt32();
    const uint32_t bits = r.ReadUInt32();
    const uint32_t rMask = r.ReadUInt32();
    const uint32_t gMask = r.ReadUInt32();
    const uint32_t bMask = r.ReadUInt32();
    const uint32_t aMask = r.ReadUInt32();
    r.ReadUInt32();  // caps
    const uint32_t caps2 = r.ReadUInt32();
    if (r.mFailed) return Fail(name, "truncated header");

    if (caps2 & (kCaps2Cubemap | kCaps2Volume)) return Fail(name, "cube and volume textures are not supported");
    if (width == 0 || height == 0 || width > kDdsMaxDimension || height > kDdsMaxDimension)
        return Fail(name, "bad dimensions");

    if (pfFlags & kPixelFourCC) {
        out.compressed = true;
        if (fourCC == FourCC("DXT1")) {
            out.glFormat = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
            out.blockBytes = 8;
        } else if (fourCC == FourCC("DXT3")) {
            out.glFormat = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
            out.blockBytes = 16;
        } else if (fourCC == FourCC("DXT5")) {
            out.glFormat = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
            out.blockBytes = 16;
        } else {
            return Fail(name, "unsupported compression");
        }
        out.internalFormat = out.glFormat;
    } else if ((pfFlags & kPixelRGB) && rMask == 0xFF0000u && gMask == 0xFF00u && bMask == 0xFFu) {
        out.glType = GL_UNSIGNED_BYTE;
        if (bits == 32 && (pfFlags & kPixelAlpha) && aMask == 0xFF000000u) {
            out.glFormat = GL_BGRA;
            out.internalFormat = GL_RGBA;
            out.bytesPerPixel = 4;
        } else if (bits == 32 && !(pfFlags & kPixelAlpha)) {
            // The fourth byte is padding, not alpha.
            out.glFormat = GL_BGRA;
            out.internalFormat = GL_RGB;
            out.bytesPerPixel = 4;
        } else if (bits == 24) {
            out.glFormat = GL_BGR;
            out.internalFormat = GL_RGB;
            out.bytesPerPixel = 3;
        } else {
            return Fail(name, "unsupported pixel layout");
        }
    } else {
        return Fail(name, "unsupported pixel format");
    }

    // No count (or 0) means the top level alone.
    if (!(flags & kFlagMipMapCount) || mipCount == 0) mipCount = 1;
    if (mipCount > LevelCount(width, height)) return Fail(name, "more levels than the image has");

    out.width = width;
    out.height = height;
    out.levels.reserve(mipCount);
    size_t offset = kDdsHeaderSize;
    uint32_t w = width, h = height;
    for (uint32_t i = 0; i < mipCount; ++i) {
        uint64_t bytes = out.compressed ? uint64_t((w + 3) / 4) * ((h + 3) / 4) * out.blockBytes
                                        : uint64_t(w) * h * out.bytesPerPixel;
        if (bytes > size - offset) {
            out = DdsImage{};
            return Fail(name, "levels run past the end of the file");
        }
        out.levels.push_back(DdsLevel{offset, uint32_t(bytes), w, h});
        offset += size_t(bytes);
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    return true;
}

}  // namespace Rendering
