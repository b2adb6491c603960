#pragma once

// Exported bitmaps for movie tests: a 16 x 16 opaque red square as a
// lossless tag body, and the export lookup that a test's image host answers
// BitmapData and text fields with.

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "movieplayer/binding/movie_def.h"
#include "tools/movie_image_writer.h"

// 16 x 16 opaque red, as a zlib-packed 32-bit lossless body (tag 36).
inline std::vector<uint8_t> RedSquareLosslessBody(uint16_t id)
{
    std::vector<uint8_t> argb;
    for (int i = 0; i < 16 * 16; ++i) argb.insert(argb.end(), {0xFF, 0xFF, 0x00, 0x00});
    uLongf size = compressBound(uLong(argb.size()));
    std::vector<uint8_t> packed(size);
    compress(packed.data(), &size, argb.data(), uLong(argb.size()));
    packed.resize(size);
    return moviewriter::LosslessBody(id, 5, 16, 16, 0, packed);
}

// What movieDef exports under name, with one reference; null when nothing.
inline GMvResource* ExportedResourceAddRef(GMvMovieDefImpl* movieDef, const char* name)
{
    GMvResourceBindData data;
    if (!movieDef || !movieDef->GetExportedResource(&data, name) || !data.pResource) return nullptr;
    data.pResource->AddRef();
    return data.pResource.GetPtr();
}
