// DoAction (12) and DoInitAction (59) tags with arbitrary bodies read by the
// movie's tag loaders. Input: an options byte (bit 0: DoInitAction, bit 1:
// the tag sits inside a sprite, bit 2: the verbose parse-action listing,
// bit 3: the tag's length field claims the adjustment byte that follows more
// than the body holds, so the tag runs past the end of the file), then the
// body. A kept block must be the body's bytes exactly (after the sprite id
// for DoInitAction); a tag that runs past the file or has no sprite id keeps
// nothing; the load ends in a final state with at most its one frame.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "fuzz/mp_fuzz_log.h"
#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/parse_control.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/tags/action_tags.h"
#include "movieplayer/tags/tag_loaders.h"

namespace {

using mpfuzz::QuietLog;
using mpfuzz::U16;

// The blocks kept in a frame's tags, by kind.
void CollectBlocks(const GMvTimelineDef::Frame& frame, std::vector<const GASActionBufferData*>* frameBlocks,
                   std::vector<const GASActionBufferData*>* initBlocks)
{
    for (unsigned i = 0; i < frame.GetTagCount(); ++i) {
        GASExecuteTag* tag = frame.GetTag(i);
        if (!tag) continue;
        if (typeid(*tag) == typeid(GASDoInitAction))
            initBlocks->push_back(static_cast<GASDoInitAction*>(tag)->GetData());
        else if (typeid(*tag) == typeid(GASDoAction))
            frameBlocks->push_back(static_cast<GASDoAction*>(tag)->GetData());
    }
}

bool SameBytes(const GASActionBufferData* data, const uint8_t* bytes, size_t size)
{
    if (!data || data->GetLength() != size) return false;
    return size == 0 || std::memcmp(data->GetBufferPtr(), bytes, size) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    mpfuzz::StartMemorySystem();
    const uint8_t options = data[0];
    const bool init = options & 1, inSprite = options & 2, verbose = options & 4, lie = options & 8;
    size_t at = 1;
    uint32_t extra = 0;
    if (lie) {
        if (size < 2) return 0;
        extra = 1u + data[1];
        at = 2;
    }
    const uint8_t* body = data + at;
    const size_t bodySize = size - at;
    const int code = init ? 59 : 12;

    // Header: an empty frame rectangle, 24 fps, one frame.
    std::vector<uint8_t> movie = {0x00, 0x00, 0x18, 0x01, 0x00};
    std::vector<uint8_t> tag;
    U16(tag, uint32_t(code) << 6 | 0x3F);
    U16(tag, uint32_t(bodySize + extra));
    U16(tag, uint32_t((bodySize + extra) >> 16));
    tag.insert(tag.end(), body, body + bodySize);
    if (lie) {
        // Nothing may follow a tag that claims the rest of the file.
        movie.insert(movie.end(), tag.begin(), tag.end());
    } else if (inSprite) {
        std::vector<uint8_t> sprite = {9, 0, 1, 0};
        sprite.insert(sprite.end(), tag.begin(), tag.end());
        sprite.insert(sprite.end(), {0x40, 0x00, 0x00, 0x00});
        mpfuzz::Tag(movie, 39, sprite);
        movie.insert(movie.end(), {0x40, 0x00, 0x00, 0x00});
    } else {
        movie.insert(movie.end(), tag.begin(), tag.end());
        movie.insert(movie.end(), {0x40, 0x00, 0x00, 0x00});
    }
    std::vector<uint8_t> file = mpfuzz::MovieFile(movie, 8);
    {
        GPtr<GMvParseControl> control = GPtr<GMvParseControl>::Adopt(
            new GMvParseControl(verbose ? uint32_t(GMvParseControl::Parse_VerboseAction) : 0u));
        mpfuzz::LoadedMovie load(file, {.Tables = &GMvMovieTagLoaders(), .SetStates = [&](GMvLoaderImpl& impl) {
                                            impl.SetState(GMvState_ParseControl, control.GetPtr());
                                        }});
        GMvMovieDataDef::LoadTaskData* loaded = load.Loaded;
        CHECK(loaded);
        CHECK(loaded->GetLoadingFrame() <= 1);

        std::vector<const GASActionBufferData*> frameBlocks, initBlocks;
        CollectBlocks(loaded->GetPlaylist(0), &frameBlocks, &initBlocks);
        GMvTimelineDef::Frame initFrame;
        if (loaded->GetInitActions(&initFrame, 0)) CollectBlocks(initFrame, &frameBlocks, &initBlocks);
        GMvResourceHandle handle;
        if (loaded->GetResourceHandle(&handle, 9))
            if (auto* sprite = dynamic_cast<GMvSpriteDef*>(handle.GetResourcePtr()))
                CollectBlocks(sprite->GetPlaylist(0), &frameBlocks, &initBlocks);

        if (lie) {
            // The read ends at the cut-off tag, even where the file cannot
            // seek past its end: nothing of its body is read as tags.
            CHECK(frameBlocks.empty() && initBlocks.empty());
        } else if (init) {
            CHECK(frameBlocks.empty());
            if (bodySize < 2) {
                CHECK(initBlocks.empty());
            } else {
                CHECK(initBlocks.size() == 1);
                CHECK(SameBytes(initBlocks[0], body + 2, bodySize - 2));
            }
        } else {
            CHECK(initBlocks.empty());
            CHECK(frameBlocks.size() == 1);
            CHECK(SameBytes(frameBlocks[0], body, bodySize));
        }
    }
    return 0;
}
