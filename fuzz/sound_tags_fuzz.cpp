// The sound tags of a movie read through the movie's tag tables with an audio
// state installed, then played. Input: a code selector byte (an index into the
// codes below; its high bits also pick the audio state's check interval, its
// low bits the sync type), an options byte (bit 0: the tags sit inside a
// sprite, bit 1: the renderer refuses MP3, bit 2: it refuses streaming, bit 3:
// the audio state has no renderer, bit 4: a GMV file, bits 5-7: 0 for nothing
// first, 1 to 6 for a stream head of compression 0 to 5, 7 for an external
// stream), then the tag body, which is read twice in a row. A sound (id 1,
// PCM) and a button (2) are defined first; a sprite is 3.
// The load must end in a final state. A stream's data must read back exactly
// its size from the start; a stream's frames must keep in step without the
// renderer being asked to start more than once per frame.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/mp_fuzz_log.h"
#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/audio/audio.h"
#include "movieplayer/audio/sound_stream.h"
#include "movieplayer/audio/sound_style.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/tags/tag_loaders.h"

namespace {

const int kCodes[] = {14, 15, 17, 18, 19, 45, 1006, 1007};

using mpfuzz::QuietLog;

// A sample that reads a streamed sound's data to its end when made.
class ReadingSample : public GSoundSample {
public:
    explicit ReadingSample(GSoundRenderer* r) : pRenderer(r) {}
    GSoundRenderer* GetSoundRenderer() const override { return pRenderer; }
    bool IsDataValid() const override { return true; }
    float GetDuration() const override { return 1.0f; }
    unsigned GetBytesTotal() const override { return 0; }
    unsigned GetBytesLoaded() const override { return 0; }
    GSoundRenderer* pRenderer;
};

class QuietChannel : public GSoundChannel {
public:
    explicit QuietChannel(GSoundSample* s) : pSample(s) {}
    GSoundRenderer* GetSoundRenderer() const override { return nullptr; }
    GSoundSample* GetSample() const override { return pSample.GetPtr(); }
    void Stop() override { Playing = false; }
    void Pause(bool) override {}
    bool IsPlaying() const override { return Playing; }
    void SetPosition(float s) override { Position = s; }
    float GetPosition() const override { return Position; }
    void Loop(int, float, float) override {}
    float GetVolume() const override { return 1; }
    void SetVolume(float) override {}
    float GetPan() const override { return 0; }
    void SetPan(float) override {}
    void SetTransforms(const Transform*, unsigned) override {}
    GPtr<GSoundSample> pSample;
    bool Playing = true;
    float Position = 0;
};

class ReadingRenderer : public GSoundRenderer {
public:
    bool GetRenderCaps(unsigned* caps) const override
    {
        if (!caps) return false;
        *caps = Caps;
        return true;
    }
    GSoundSample* CreateSampleFromFile(const char*, bool) override { return new ReadingSample(this); }
    GSoundSample* CreateSampleFromData(GSoundDataBase* data) override
    {
        if (auto* a = dynamic_cast<GAppendableSoundData*>(data)) {
            const unsigned size = a->GetSize();
            uint64_t read = 0;
            if (size > 0 && a->SeekPos(0)) {
                uint8_t buffer[4096];
                for (unsigned n; (n = a->GetData(buffer, sizeof buffer)) > 0;) read += n;
            }
            CHECK(read == size);
            CHECK(!a->SeekPos(size));
        }
        return new ReadingSample(this);
    }
    GSoundChannel* PlaySample(GSoundSample* sample, bool) override
    {
        ++Started;
        return sample ? new QuietChannel(sample) : nullptr;
    }
    float GetMasterVolume() const override { return 1; }
    void SetMasterVolume(float) override {}
    float Update() override { return 0.1f; }
    void Mute(bool) override {}
    unsigned Caps = 0;
    unsigned Started = 0;
};

using mpfuzz::Tag;
using mpfuzz::U16;

// The stream a timeline ended with, played over its frames and past them.
void PlayStream(GMvSoundStreamDef* def, ReadingRenderer* renderer, GMvStateBagImpl* bag)
{
    auto* stream = dynamic_cast<GMvSoundStreamDefImpl*>(def);
    if (!stream) return;
    GPtr<GMvMovieRoot> root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
    root->SetStateBag(bag);
    GPtr<GMvSprite> sprite = GPtr<GMvSprite>::Adopt(new GMvSprite(nullptr, nullptr, root.GetPtr(), nullptr, 3));
    for (unsigned frame = 0; frame < 20; ++frame) {
        const unsigned before = renderer->Started;
        if (!stream->ProcessSwfFrame(root.GetPtr(), frame, sprite.GetPtr())) break;
        CHECK(renderer->Started <= before + 1);
        CHECK(root->ExtraFrames >= 0);
        if (GSoundChannel* channel = sprite->GetStreamingSound()) static_cast<QuietChannel*>(channel)->Position += 0.3f;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    mpfuzz::StartMemorySystem();
    const int code = kCodes[data[0] % (sizeof kCodes / sizeof kCodes[0])];
    const uint8_t options = data[1];
    const bool inSprite = options & 1;
    const bool gmv = options & 0x10;
    const unsigned headCompression = options >> 5;

    // Header: an empty frame rectangle, 24 fps, one frame.
    std::vector<uint8_t> body = {0x00, 0x00, 0x18, 0x01, 0x00};
    if (gmv) Tag(body, 1000, {0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00});
    Tag(body, 14, {1, 0, 0x32, 4, 0, 0, 0, 0x80, 0x81, 0x82, 0x83});  // 4 PCM bytes at 22 kHz
    Tag(body, 7, {2, 0, 0});  // a button of no records and no actions
    std::vector<uint8_t> tags;
    if (headCompression == 7) {
        // An external stream over frames 0 to 9, which takes no blocks.
        std::vector<uint8_t> ext = {0, 0, 0, 0, 0, 0, 0x22, 0x56, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0,    10, 0, 0, 0, 5, 'a', '.', 'm', 'p', '3'};
        Tag(tags, 1007, ext);
    } else if (headCompression) {
        // A stream head: compression from the options, 16-bit mono 22 kHz, 64 samples.
        const uint8_t c = uint8_t((headCompression - 1) & 0xF);
        std::vector<uint8_t> head = {0x0F, uint8_t(c << 4 | 0x0A), 64, 0};
        if (c == 2) head.insert(head.end(), {0x10, 0x00});
        Tag(tags, 18, head);
    }
    for (int i = 0; i < 2; ++i) {
        Tag(tags, code, data + 2, size - 2);
        tags.insert(tags.end(), {0x40, 0x00});  // show frame
    }
    if (inSprite) {
        std::vector<uint8_t> sprite = {3, 0, 2, 0};
        sprite.insert(sprite.end(), tags.begin(), tags.end());
        sprite.insert(sprite.end(), {0x00, 0x00});
        Tag(body, 39, sprite);
        body.insert(body.end(), {0x40, 0x00});
    } else {
        body.insert(body.end(), tags.begin(), tags.end());
    }
    body.insert(body.end(), {0x00, 0x00});  // end

    std::vector<uint8_t> file = {uint8_t(gmv ? 'G' : 'F'), uint8_t(gmv ? 'M' : 'W'), uint8_t(gmv ? 'V' : 'S'), 8};
    const uint32_t length = uint32_t(body.size() + 8);
    U16(file, length);
    U16(file, length >> 16);
    file.insert(file.end(), body.begin(), body.end());
    {
        GPtr<ReadingRenderer> renderer = GPtr<ReadingRenderer>::Adopt(new ReadingRenderer);
        renderer->Caps = (options & 2 ? 0x01u : 0u) | (options & 4 ? 0x04u : 0u);
        GPtr<GMvAudio> audio = GPtr<GMvAudio>::Adopt(new GMvAudio(
            options & 8 ? nullptr : renderer.GetPtr(), 0.1f, data[0] >> 4, GMvAudioBase::SyncTypeFlags(data[0] & 3)));
        GPtr<GMvStateBagImpl> bag = GPtr<GMvStateBagImpl>::Adopt(new GMvStateBagImpl(nullptr));
        bag->SetState(GMvAudioBase::StateTypeNumber, audio.GetPtr());
        mpfuzz::LoadedMovie load(
            file, {.Url = "ui/input", .Tables = &GMvMovieTagLoaders(), .SetStates = [&](GMvLoaderImpl& impl) {
                       impl.SetState(GMvAudioBase::StateTypeNumber, audio.GetPtr());
                   }});
        if (load.Loaded) {
            GMvMovieDataDef::LoadTaskData* loaded = load.Loaded;
            PlayStream(loaded->GetSoundStream(), renderer.GetPtr(), bag.GetPtr());
            GMvResourceHandle handle;
            if (loaded->GetResourceHandle(&handle, 3)) {
                auto* sprite = dynamic_cast<GMvSpriteDef*>(handle.GetResourcePtr());
                if (sprite) PlayStream(sprite->GetSoundStream(), renderer.GetPtr(), bag.GetPtr());
            }
        }
    }
    return 0;
}
