// The DDS reader over arbitrary bytes: it either refuses them or describes
// levels that lie wholly inside them, in order, with sizes that follow from
// the dimensions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "graphics/dds_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Rendering::DdsImage image;
    if (!Rendering::ReadDds(data, size, image, "fuzz")) {
        if (!image.levels.empty()) std::abort();
        return 0;
    }
    size_t at = Rendering::kDdsHeaderSize;
    uint32_t w = image.width, h = image.height;
    if (image.levels.empty()) std::abort();
    for (const Rendering::DdsLevel& l : image.levels) {
        if (l.offset != at || l.size > size || l.offset > size - l.size) std::abort();
        if (l.width != w || l.height != h) std::abort();
        uint64_t expected = image.compressed ? uint64_t((w + 3) / 4) * ((h + 3) / 4) * image.blockBytes
                                             : uint64_t(w) * h * image.bytesPerPixel;
        if (expected != l.size) std::abort();
        // Touch every byte so the sanitizer checks the range.
        volatile uint8_t sink = 0;
        for (size_t i = 0; i < l.size; i += 61) sink = sink ^ data[l.offset + i];
        if (l.size) sink = sink ^ data[l.offset + l.size - 1];
        at += l.size;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return 0;
}
