// The button tags of a movie read through the movie's tag tables. Input: an
// options byte (bit 0: DefineButton2 rather than DefineButton, bit 1: the
// tags sit inside a sprite, bit 2: an audio state is installed), a length
// byte L, then L bytes of the button tag's body after its id (the button is
// 2) and the rest as the body of a DefineButtonSound tag (with its own id). A
// shape (1) is defined first.
// The load must end in a final state. A button kept has its records in layer
// order, state flags and blend modes in range, and no more records, actions
// or byte code than its body's bytes justify.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/mp_fuzz_log.h"
#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/audio/audio.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/script/as_action_buffer.h"
#include "movieplayer/tags/button_def.h"
#include "movieplayer/tags/tag_loaders.h"

namespace {

void CheckButton(const GMvButtonCharacterDefImpl* button, size_t bodySize)
{
    // A record takes at least six bytes, a condition action four (the last
    // may take two), DefineButton's one action none.
    CHECK(button->Records.size() * 6 <= bodySize);
    CHECK(button->ButtonActions.size() <= bodySize / 4 + 1);
    for (size_t i = 0; i < button->Records.size(); ++i) {
        const GMvButtonRecord& r = button->Records[i];
        if (i > 0) CHECK(button->Records[i - 1].Layer <= r.Layer);
        CHECK(r.Flags <= 0x0F);  // a record may show in no state
        CHECK(r.BlendMode <= 14);
        CHECK(r.CharacterId <= 0xFFFF);
    }
    size_t code = 0;
    for (const GMvButtonAction& a : button->ButtonActions) {
        CHECK(a.Conditions <= 0xFFFF);
        for (const auto& block : a.Actions) {
            code += block->GetLength();
            volatile uint8_t sink = 0;
            for (unsigned k = 0; k < block->GetLength(); ++k) sink = sink ^ block->GetBufferPtr()[k];
        }
    }
    CHECK(code <= bodySize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    mpfuzz::StartMemorySystem();
    const uint8_t options = data[0];
    const int buttonCode = options & 1 ? 34 : 7;
    const bool inSprite = options & 2;
    const bool withAudio = options & 4;
    const size_t bodySize = data[1] < size - 2 ? data[1] : size - 2;
    const uint8_t* body = data + 2;
    const uint8_t* soundBody = body + bodySize;
    const size_t soundSize = size - 2 - bodySize;

    // Header: an empty frame rectangle, 24 fps, one frame; a shape of no
    // records for the button to point at.
    std::vector<uint8_t> movie = {0x00, 0x00, 0x18, 0x01, 0x00};
    mpfuzz::Tag(movie, 2, {1, 0, 0x00, 0x00, 0x00, 0x00});
    std::vector<uint8_t> soundTag;
    mpfuzz::Tag(soundTag, 17, soundBody, soundSize);
    const std::vector<uint8_t> file = mpfuzz::CharacterMovieFile(movie, buttonCode, body, bodySize, soundTag, inSprite);
    {
        mpfuzz::LoadedMovie load(
            file, {.Url = "ui/input", .Tables = &GMvMovieTagLoaders(), .SetStates = [withAudio](GMvLoaderImpl& impl) {
                       if (!withAudio) return;
                       GPtr<GMvAudio> audio =
                           GPtr<GMvAudio>::Adopt(new GMvAudio(nullptr, 0.1f, 15, GMvAudioBase::Sync_ExtraFrames));
                       impl.SetState(GMvAudioBase::StateTypeNumber, audio.GetPtr());
                   }});
        if (load.Loaded) {
            GMvMovieDataDef::LoadTaskData* loaded = load.Loaded;
            GMvResourceHandle handle;
            if (loaded->GetResourceHandle(&handle, 2) && !handle.IsIndex()) {
                CHECK(!inSprite);
                auto* b = dynamic_cast<GMvButtonCharacterDefImpl*>(handle.GetResourcePtr());
                CHECK(b);
                CheckButton(b, bodySize);
            }
        }
        if (withAudio) load.Impl->SetState(GMvAudioBase::StateTypeNumber, nullptr);
    }
    return 0;
}
