// The static text tags of a movie read through the movie's tag tables.
// Input: an options byte (bit 0: the tag sits inside a sprite, bit 1: it is
// DefineText2, bit 2: a font 7 is defined first), then the body of the tag
// after its id (the text is 2). The load must end in a final state. A
// definition kept was read from the top level and holds no more records and
// glyphs than its bytes can encode; DefineText colours are opaque.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/mp_fuzz_log.h"
#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/loader/static_text_def.h"
#include "movieplayer/tags/tag_loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    mpfuzz::StartMemorySystem();
    const uint8_t options = data[0];
    const bool inSprite = options & 1;
    const int code = (options & 2) ? 33 : 11;
    const bool withFont = options & 4;
    const uint8_t* body = data + 1;
    const size_t bodySize = size - 1;

    std::vector<uint8_t> movie = {0x00, 0x00, 0x18, 0x01, 0x00};
    if (withFont) mpfuzz::Tag(movie, 10, {7, 0});
    const std::vector<uint8_t> file = mpfuzz::CharacterMovieFile(movie, code, body, bodySize, {}, inSprite);
    {
        mpfuzz::LoadedMovie m(file, "ui/text");
        if (GMvMovieDataDef::LoadTaskData* loaded = m.Loaded) {
            GMvResourceHandle handle;
            if (loaded->GetResourceHandle(&handle, 2) && !handle.IsIndex()) {
                CHECK(!inSprite);
                auto* st = dynamic_cast<GMvStaticTextCharacterDef*>(handle.GetResourcePtr());
                CHECK(st);
                // Each record costs a style byte and a count byte at least.
                CHECK(size_t(st->Records.GetSize()) * 2 <= bodySize);
                for (unsigned i = 0; i < st->Records.GetSize(); ++i) {
                    const GMvStaticTextRecord* r = st->Records.Get(i);
                    CHECK(r && r->Glyphs.size() <= 255);
                    CHECK(r->TextHeight >= 0.0f && r->TextHeight <= 65535.0f);
                    if (code == 11) CHECK(r->Color.GetAlpha() == 255);
                    if (r->pFont.GetResourcePtr()) CHECK(withFont && r->FontId == 7);
                }
            }
        }
    }
    return 0;
}
