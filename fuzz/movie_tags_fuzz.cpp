// One tag with an arbitrary body, read by the movie's tag loaders through the
// load process. Input: a code selector byte (an index into the codes below),
// an options byte (bit 0: the preprocess state, bit 1: the tag sits inside a
// sprite, bit 2: an exporter file with flag 0x10, bit 3: the font compaction
// state, merging contours when bit 5 is set too; bits 4-7: the file version
// minus 3), then the tag body. A sprite,
// a button and a font are defined first, so that tags naming id 1 find them.
// The load must end in a final state with its one frame; definitions are
// only registered from the main timeline.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/mp_fuzz_log.h"
#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/fonts/font_compacted.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/zlib_support.h"
#include "movieplayer/tags/tag_loaders.h"

namespace {

const int kCodes[] = {0,  2,  4,  5,  6,  7,  8,  9,    10,   13,   20,   21,   22,   24,   26,
                      28, 32, 34, 35, 36, 39, 43, 46,   48,   56,   57,   60,   62,   66,   69,
                      70, 71, 75, 77, 78, 83, 84, 1000, 1001, 1002, 1003, 1004, 1005, 1008, 1009};

using mpfuzz::QuietLog;

using mpfuzz::Tag;
using mpfuzz::U16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    mpfuzz::StartMemorySystem();
    const int code = kCodes[data[0] % (sizeof kCodes / sizeof kCodes[0])];
    const uint8_t options = data[1];
    const bool inSprite = options & 2;
    const bool exporter = options & 4;
    const uint8_t version = uint8_t(3 + (options >> 4));

    // Header: an empty frame rectangle, 24 fps, one frame.
    std::vector<uint8_t> body = {0x00, 0x00, 0x18, 0x01, 0x00};
    if (exporter) Tag(body, 1000, {0x00, 0x04, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00});
    Tag(body, 39, {1, 0, 1, 0, 0x40, 0x00, 0x00, 0x00});  // sprite 1: one frame, end
    Tag(body, 7, {2, 0});                                 // button 2
    Tag(body, 10, {3, 0});                                // font 3
    std::vector<uint8_t> tag;
    Tag(tag, code, data + 2, size - 2);
    if (inSprite) {
        std::vector<uint8_t> sprite = {9, 0, 1, 0};
        sprite.insert(sprite.end(), tag.begin(), tag.end());
        sprite.insert(sprite.end(), {0x40, 0x00, 0x00, 0x00});
        Tag(body, 39, sprite);
    } else {
        body.insert(body.end(), tag.begin(), tag.end());
    }
    body.insert(body.end(), {0x40, 0x00, 0x00, 0x00});  // show frame, end

    std::vector<uint8_t> file = {uint8_t(exporter ? 'G' : 'F'), uint8_t(exporter ? 'M' : 'W'),
                                 uint8_t(exporter ? 'V' : 'S'), version};
    const uint32_t length = uint32_t(body.size() + 8);
    U16(file, length);
    U16(file, length >> 16);
    file.insert(file.end(), body.begin(), body.end());
    {
        mpfuzz::LoadedMovie load(
            file, {.Tables = &GMvMovieTagLoaders(), .SetStates = [options](GMvLoaderImpl& impl) {
                       if (options & 1)
                           impl.SetState(GMvState_PreprocessParams,
                                         GPtr<GMvPreprocessParams>::Adopt(new GMvPreprocessParams).GetPtr());
                       if (options & 8)
                           impl.SetState(GMvState_FontCompaction,
                                         GPtr<GMvFontCompactionSettings>::Adopt(
                                             new GMvFontCompactionSettings(256, (options & 32) != 0))
                                             .GetPtr());
                   }});
        if (load.Loaded) {
            GMvMovieDataDef::LoadTaskData* loaded = load.Loaded;
            CHECK(loaded->GetLoadingFrame() <= 1);
            // A shape, morph or button read inside a sprite is dropped.
            const bool definition = code == 2 || code == 22 || code == 32 || code == 83 || code == 46 || code == 84 ||
                                    code == 7 || code == 34;
            if (inSprite && definition && size >= 4) {
                const uint32_t id = uint32_t(data[2]) | uint32_t(data[3]) << 8;
                GMvResourceHandle handle;
                if (id > 3 && id != 9) CHECK(!loaded->GetResourceHandle(&handle, id));
            }
        }
    }
    return 0;
}
