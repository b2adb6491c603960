// The text-field tags of a movie read through the movie's tag tables. Input:
// an options byte (bit 0: the tags sit inside a sprite, bit 1: a font 7 is
// defined first), a length byte L, then L bytes of a DefineEditText body after
// its id (the field is 2) and the rest as the body of a CSMTextSettings tag.
// The load must end in a final state. A definition kept was read from the top
// level, holds only flags that exist, and strings that fit in its body.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/mp_fuzz_log.h"
#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/loader/edit_text_def.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/tags/tag_loaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    mpfuzz::StartMemorySystem();
    const uint8_t options = data[0];
    const bool inSprite = options & 1;
    const bool withFont = options & 2;
    const size_t bodySize = data[1] < size - 2 ? data[1] : size - 2;
    const uint8_t* body = data + 2;
    const uint8_t* settings = body + bodySize;
    const size_t settingsSize = size - 2 - bodySize;

    std::vector<uint8_t> movie = {0x00, 0x00, 0x18, 0x01, 0x00};
    if (withFont) mpfuzz::Tag(movie, 10, {7, 0});
    std::vector<uint8_t> settingsTag;
    mpfuzz::Tag(settingsTag, 74, settings, settingsSize);
    const std::vector<uint8_t> file = mpfuzz::CharacterMovieFile(movie, 37, body, bodySize, settingsTag, inSprite);
    {
        mpfuzz::LoadedMovie m(file, "ui/text");
        if (GMvMovieDataDef::LoadTaskData* loaded = m.Loaded) {
            GMvResourceHandle handle;
            if (loaded->GetResourceHandle(&handle, 2) && !handle.IsIndex()) {
                CHECK(!inSprite);
                auto* text = dynamic_cast<GMvEditTextCharacterDef*>(handle.GetResourcePtr());
                CHECK(text);
                CHECK((text->Flags & ~0x07FFu) == 0);
                CHECK(text->VariableName.GetSize() + text->DefaultText.GetSize() <= bodySize);
                CHECK(std::strlen(text->VariableName.ToCStr()) == text->VariableName.GetSize());
                CHECK(text->TextHeight >= 0.0f && text->TextHeight <= 65535.0f);
                CHECK(text->MaxLength >= 0 && text->MaxLength <= 0xFFFF);
                if (text->pFont.GetResourcePtr()) CHECK(withFont && text->FontId == 7);
            }
            // The empty text definition stays as it was made.
            if (loaded->GetResourceHandle(&handle, 0x10002) && !handle.IsIndex()) {
                auto* empty = dynamic_cast<GMvEditTextCharacterDef*>(handle.GetResourcePtr());
                CHECK(empty && empty->Flags == 0x0D28);
            }
        }
    }
    return 0;
}
