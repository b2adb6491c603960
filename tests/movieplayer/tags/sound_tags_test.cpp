#include <cstring>

#include "movieplayer/audio/audio.h"
#include "movieplayer/audio/sound_stream.h"
#include "movieplayer/audio/sound_style.h"
#include "movieplayer/tags/tag_test_fixture.h"
#include "tests/movieplayer/sound/recording_sound_renderer.h"

using moviewriter::Writer;

namespace {

// DefineSound: id, format, rate code 3, 16-bit, stereo as given, then the payload.
void DefineSound(Writer& w, uint16_t id, unsigned format, bool is16, bool stereo, uint32_t samples,
                 const std::vector<uint8_t>& payload)
{
    Writer b;
    b.U16(id);
    b.UB(4, format);
    b.UB(2, 3);
    b.UB(1, is16);
    b.UB(1, stereo);
    b.U32(samples);
    b.Raw(payload);
    w.Tag(14, b.Take());
}

void StreamHead(Writer& w, int code, unsigned compression, bool is16, bool stereo, uint16_t samples,
                uint16_t latency = 0)
{
    Writer b;
    b.UB(4, 0);
    b.UB(2, 3);
    b.UB(1, 1);
    b.UB(1, 1);
    b.UB(4, compression);
    b.UB(2, 2);
    b.UB(1, is16);
    b.UB(1, stereo);
    b.U16(samples);
    if (compression == 2) b.U16(latency);
    w.Tag(code, b.Take());
}

}  // namespace

// Sound tags read through the movie's tag tables with an audio state over a
// recording renderer installed on the loader.
class SoundTags : public TagLoadTest {
protected:
    void SetUp() override
    {
        TagLoadTest::SetUp();
        Renderer = GPtr<RecordingSoundRenderer>::Adopt(new RecordingSoundRenderer);
        Install(true);
    }
    void TearDown() override
    {
        Impl->SetState(GMvAudioBase::StateTypeNumber, nullptr);
        Renderer = nullptr;
        TagLoadTest::TearDown();
    }
    void Install(bool withRenderer)
    {
        auto audio = GPtr<GMvAudio>::Adopt(new GMvAudio(withRenderer ? Renderer.GetPtr() : nullptr, 0.1f, 15,
                                                        GMvAudioBase::Sync_ExtraFrames));
        Impl->SetState(GMvAudioBase::StateTypeNumber, audio.GetPtr());
    }
    bool Defined(uint32_t id) const
    {
        GMvResourceHandle handle;
        return Data()->GetResourceHandle(&handle, id);
    }
    GMvSoundStreamDefImpl* MainStream() const
    {
        return dynamic_cast<GMvSoundStreamDefImpl*>(Data()->GetSoundStream());
    }
    // The bytes appended to a stream's data so far.
    static std::vector<uint8_t> StreamBytes(GMvSoundStreamDefImpl* stream)
    {
        auto* info = static_cast<GSoundInfo*>(stream->pSoundInfo.GetPtr());
        auto* data = static_cast<GAppendableSoundData*>(info->GetSoundData());
        std::vector<uint8_t> bytes(data->GetSize());
        if (!bytes.empty() && data->SeekPos(0)) bytes.resize(data->GetData(bytes.data(), unsigned(bytes.size())));
        return bytes;
    }
    static unsigned StreamSamples(GMvSoundStreamDefImpl* stream)
    {
        return static_cast<GSoundInfo*>(stream->pSoundInfo.GetPtr())->GetLength();
    }

    GPtr<RecordingSoundRenderer> Renderer;
};

TEST_F(SoundTags, Mp3DefineSoundFollowsTheRenderersCaps)
{
    struct Case {
        const char* name;
        unsigned caps;
        bool renderer;
        bool defined;
    } cases[] = {
        {"no mp3", 0x01, true, false},
        {"everything playable", 0, true, true},
        {"no streaming only", 0x04, true, true},
        {"no renderer", 0x01, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log->Entries.clear();
        Renderer->Caps = c.caps;
        Install(c.renderer);
        Writer w;
        DefineSound(w, 1, 2, true, true, 1152, {0x10, 0x00, 0xFF, 0xFB, 0x90, 0x00});
        w.Tag(15, {0x01, 0x00, 0x00});  // StartSound of id 1, no options
        w.FrameLabel("after");
        w.ShowFrame();
        Load(Movie(w));
        EXPECT_EQ(Defined(1), c.defined);
        EXPECT_EQ(Count(16, "StartSoundLoader: SoundId 1 is not defined\n"), c.defined ? 0u : 1u);
        unsigned frame = 99;
        EXPECT_TRUE(Data()->GetLabeledFrame("after", &frame, false));
        const GMvTimelineDef::Frame f = Data()->GetPlaylist(0);
        ASSERT_EQ(f.GetTagCount(), c.defined ? 1u : 0u);
        if (c.defined) {
            auto* tag = dynamic_cast<GMvStartSoundTag*>(f.GetTag(0));
            ASSERT_NE(tag, nullptr);
            EXPECT_EQ(tag->Sound.ResourceId.GetIdValue(), 1u);
            EXPECT_TRUE(tag->Sound.ResourceHandle.IsIndex());
        }
    }
}

TEST_F(SoundTags, StreamHeadsBothCodesAndZeroCounts)
{
    struct Case {
        int code;
        uint16_t samples;
        bool stream;
    } cases[] = {{18, 576, true}, {45, 576, true}, {18, 0, false}, {45, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SCOPED_TRACE(c.samples);
        Writer w;
        StreamHead(w, c.code, 2, true, true, c.samples, 1105);
        w.ShowFrame();
        Load(Movie(w));
        GMvSoundStreamDefImpl* s = MainStream();
        ASSERT_EQ(s != nullptr, c.stream);
        if (!s) continue;
        EXPECT_EQ(s->PlaybackSoundRate, 44100u);
        EXPECT_EQ(s->PlaybackSound16bit, 1u);
        EXPECT_EQ(s->PlaybackStereo, 1u);
        EXPECT_EQ(s->SoundCompression, 2u);
        EXPECT_EQ(s->StreamSoundRate, 22050u);
        EXPECT_EQ(s->StreamSound16bit, 1u);
        EXPECT_EQ(s->StreamStereo, 1u);
        EXPECT_EQ(s->StreamSampleCount, 576u);
        EXPECT_EQ(s->LatencySeek, 1105u);
        EXPECT_EQ(s->pSoundInfo.GetPtr(), nullptr);
    }
}

TEST_F(SoundTags, PcmBlocksAppendInFrameOrder)
{
    Writer w;
    StreamHead(w, 18, 0, false, false, 4);
    w.ShowFrame();
    w.Tag(19, {0x00, 0x80, 0xFF, 0x7F});
    w.ShowFrame();
    w.Tag(19, {0x01, 0x02});  // shorter than its count: copied as it stands
    w.Tag(19, {});            // empty: nothing
    w.ShowFrame();
    Load(Movie(w, 8, 3));
    GMvSoundStreamDefImpl* s = MainStream();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->pSoundInfo.GetPtr(), nullptr);
    EXPECT_EQ(s->StartFrame, 1u);
    EXPECT_EQ(s->LastFrame, 2u);
    const std::vector<uint8_t> expect = {0x80, 0x00, 0x7F, 0xFF, 0x81, 0x82};
    EXPECT_EQ(StreamBytes(s), expect);
    EXPECT_EQ(StreamSamples(s), 8u);
    auto* data = static_cast<GSoundInfo*>(s->pSoundInfo.GetPtr())->GetSoundData();
    EXPECT_EQ(data->GetFormat(), 0x1101u);
    EXPECT_EQ(data->GetRate(), 22050u);
}

TEST_F(SoundTags, Mp3BlocksDropTheirHeader)
{
    Writer w;
    StreamHead(w, 18, 2, true, false, 576, 100);
    w.Tag(19, {0x40, 0x02, 0x00, 0x00});  // 576 samples, no data
    w.ShowFrame();
    w.Tag(19, {0x40, 0x02, 0x10, 0x00, 0xFF, 0xFB, 0x90});
    w.ShowFrame();
    Load(Movie(w, 8, 2));
    GMvSoundStreamDefImpl* s = MainStream();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->StartFrame, 0u);
    EXPECT_EQ(s->LastFrame, 1u);
    const std::vector<uint8_t> expect = {0xFF, 0xFB, 0x90};
    EXPECT_EQ(StreamBytes(s), expect);
    EXPECT_EQ(StreamSamples(s), 576u);
    auto* data = static_cast<GSoundInfo*>(s->pSoundInfo.GetPtr())->GetSoundData();
    EXPECT_EQ(data->GetFormat(), 0x1202u);
    EXPECT_EQ(data->GetSeekSample(), 100u);
}

TEST_F(SoundTags, AdpcmBlocksExpandTheirSamples)
{
    Writer w;
    StreamHead(w, 18, 1, true, false, 3);
    Writer b;
    b.UB(2, 2);  // 4-bit codes
    b.SB(16, -1234);
    b.UB(6, 0);
    b.UB(4, 0);  // +((1 x 7) >> 3) = 0
    b.UB(4, 7);  // +((15 x 7) >> 3) = 13
    w.Tag(19, b.Take());
    w.ShowFrame();
    Load(Movie(w));
    GMvSoundStreamDefImpl* s = MainStream();
    ASSERT_NE(s, nullptr);
    const std::vector<uint8_t> bytes = StreamBytes(s);
    ASSERT_EQ(bytes.size(), 6u);
    int16_t pcm[3];
    std::memcpy(pcm, bytes.data(), 6);
    EXPECT_EQ(pcm[0], -1234);
    EXPECT_EQ(pcm[1], -1234);
    EXPECT_EQ(pcm[2], -1234 + 13);
}

TEST_F(SoundTags, BlocksWithoutAStreamAreDropped)
{
    Writer w;
    w.Tag(19, {1, 2, 3, 4});
    StreamHead(w, 18, 0, false, false, 0);
    w.Tag(19, {1, 2, 3, 4});
    w.ShowFrame();
    Load(Movie(w));
    EXPECT_EQ(Data()->GetSoundStream(), nullptr);
    EXPECT_TRUE(Log->Entries.empty());
}

TEST_F(SoundTags, CapsTurnStreamsOff)
{
    for (unsigned caps : {0x04u, 0x01u}) {
        SCOPED_TRACE(caps);
        Renderer->Caps = caps;
        Writer w;
        StreamHead(w, 18, 2, true, false, 576);
        w.Tag(19, {0x40, 0x02, 0x00, 0x00, 0xFF});
        w.ShowFrame();
        Load(Movie(w));
        GMvSoundStreamDefImpl* s = MainStream();
        // No streaming: no stream at all; no MP3: the head stays, its blocks go.
        EXPECT_EQ(s != nullptr, caps == 0x01u);
        if (s) {
            EXPECT_EQ(s->pSoundInfo.GetPtr(), nullptr);
        }
    }
}

TEST_F(SoundTags, SpriteStreamsBelongToTheSprite)
{
    Writer nested;
    // A StartSound with an envelope in the sprite's first frame; the movie
    // data ends the sprite's tags.
    nested.Tag(15, {0x01, 0x00, 0x08, 0x01, 0, 0, 0, 0, 0, 0x80, 0, 0x80});
    nested.ShowFrame();
    StreamHead(nested, 45, 3, true, false, 2);
    nested.Tag(19, {0x01, 0x02, 0x03, 0x04});
    nested.ShowFrame();
    Writer w;
    DefineSound(w, 1, 3, true, false, 1, {0x01, 0x02});
    Sprite(w, 7, 2, nested);
    w.ShowFrame();
    Load(Movie(w));
    EXPECT_EQ(Data()->GetSoundStream(), nullptr);
    auto* sprite = dynamic_cast<GMvSpriteDef*>(Resource(7));
    ASSERT_NE(sprite, nullptr);
    auto* s = dynamic_cast<GMvSoundStreamDefImpl*>(sprite->GetSoundStream());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->StartFrame, 1u);
    EXPECT_EQ(s->LastFrame, 1u);
    int16_t pcm[2];
    const std::vector<uint8_t> bytes = StreamBytes(s);
    ASSERT_EQ(bytes.size(), 4u);
    std::memcpy(pcm, bytes.data(), 4);
    EXPECT_EQ(pcm[0], 0x0201);
    EXPECT_EQ(pcm[1], 0x0403);
}

TEST_F(SoundTags, ButtonSoundEntries)
{
    Writer w;
    w.Tag(7, {0x09, 0x00, 0x00});  // DefineButton 9
    DefineSound(w, 5, 0, false, false, 2, {0x80, 0x80});
    Writer b;
    b.U16(9);
    b.U16(0);  // over-up to idle: nothing, no SOUNDINFO
    b.U16(5);
    b.U8(0x10);  // no multiple
    b.U16(99);   // not defined: its SOUNDINFO is read all the same
    b.U8(0x04);
    b.U16(7);  // loops
    b.U16(9);  // the button itself: never a sound, not held
    b.U8(0x00);
    w.Tag(17, b.Take());
    w.Tag(17, {0x0A, 0x00, 0x00, 0x00});  // button 10 is not defined
    w.ShowFrame();
    Load(Movie(w));
    auto* button = dynamic_cast<GMvButtonCharacterDef*>(Resource(9));
    ASSERT_NE(button, nullptr);
    auto* sounds = dynamic_cast<GMvButtonSoundDefImpl*>(button->GetSoundDef());
    ASSERT_NE(sounds, nullptr);
    EXPECT_EQ(sounds->ButtonSounds[0].ResourceId.GetIdValue(), 0x40000u);
    EXPECT_TRUE(sounds->ButtonSounds[1].ResourceHandle.IsIndex());
    EXPECT_EQ(sounds->ButtonSounds[1].ResourceId.GetIdValue(), 5u);
    EXPECT_TRUE(sounds->ButtonSounds[1].Style.NoMultiple);
    EXPECT_FALSE(sounds->ButtonSounds[2].ResourceHandle.IsIndex());
    EXPECT_EQ(sounds->ButtonSounds[2].ResourceHandle.GetResourcePtr(), nullptr);
    EXPECT_EQ(sounds->ButtonSounds[2].Style.LoopCount, 7u);
    EXPECT_FALSE(sounds->ButtonSounds[3].ResourceHandle.IsIndex());
    EXPECT_EQ(sounds->ButtonSounds[3].ResourceHandle.GetResourcePtr(), nullptr);
    EXPECT_EQ(button->GetRefCount(), 1);
    EXPECT_EQ(Count(16, "Error: ButtonDef 10 referenced in ButtonSound tag not found"), 1u);
}

TEST_F(SoundTags, ExternalSounds)
{
    Writer w;
    Writer e;
    e.U16(3);
    e.U16(2);
    e.U16(16);
    e.U16(2);
    e.U32(44100);
    e.U32(88200);
    e.U32(1105);
    e.StringWithLength("Theme");
    e.StringWithLength("music/theme.mp3");
    w.Tag(1006, e.Take());
    Writer s;
    s.U16(2);
    s.U16(16);
    s.U16(2);
    s.U32(22050);
    s.U32(44100);
    s.U32(576);
    s.U32(2);
    s.U32(40);
    s.StringWithLength("music/loop.mp3");
    w.Tag(1007, s.Take());
    w.Tag(19, {1, 2, 3, 4});  // an external stream takes no blocks
    w.ShowFrame();
    // Names resolve against the folder of the movie being loaded.
    ASSERT_TRUE(Begin(Movie(w, 8, 1, moviewriter::Signature::GMV), &GMvMovieTagLoaders()));
    Process->GetLoadStates()->SetRelativePathForDataDef(DataDef.GetPtr());
    Process->Execute();
    EXPECT_TRUE(Defined(3));
    GMvSoundStreamDefImpl* stream = MainStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->StartFrame, 2u);
    EXPECT_EQ(stream->LastFrame, 40u);
    EXPECT_EQ(stream->StreamSoundRate, 22050u);
    EXPECT_EQ(stream->StreamSampleCount, 44100u);
    EXPECT_EQ(stream->LatencySeek, 576u);
    auto* file = dynamic_cast<GSoundFile*>(static_cast<GSoundInfo*>(stream->pSoundInfo.GetPtr())->GetSoundData());
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->GetFileName(), "ui/music/loop.mp3");
    EXPECT_EQ(file->GetFormat(), 0x3000u);
    EXPECT_EQ(file->GetSeekSample(), 576u);
    EXPECT_EQ(file->GetRate(), 22050u);
}

TEST_F(SoundTags, ExternalStreamNamesStayBelowTheMovie)
{
    for (const char* name : {"../music/loop.mp3", "/music/loop.mp3", "c:/loop.mp3"}) {
        SCOPED_TRACE(name);
        Log->Entries.clear();
        Writer w;
        Writer s;
        for (int i = 0; i < 3; ++i) s.U16(0);
        for (int i = 0; i < 5; ++i) s.U32(1);
        s.StringWithLength(name);
        w.Tag(1007, s.Take());
        w.ShowFrame();
        Load(Movie(w, 8, 1, moviewriter::Signature::GMV));
        EXPECT_EQ(Data()->GetSoundStream(), nullptr);
        EXPECT_EQ(Count(16, std::string("Error: GMvLoader refused the file name '") + name + "' from movie data\n"),
                  1u);
    }
}

TEST_F(SoundTags, WithoutAudioStateSoundTagsAreSkipped)
{
    Impl->SetState(GMvAudioBase::StateTypeNumber, nullptr);
    Writer w;
    DefineSound(w, 1, 3, true, false, 1, {0x01, 0x02});
    w.Tag(15, {0x01, 0x00, 0x00});
    StreamHead(w, 18, 0, false, false, 4);
    w.Tag(19, {1, 2, 3, 4});
    w.ShowFrame();
    Load(Movie(w));
    EXPECT_FALSE(Defined(1));
    EXPECT_EQ(Data()->GetSoundStream(), nullptr);
    EXPECT_EQ(Data()->GetPlaylist(0).GetTagCount(), 0u);
    EXPECT_TRUE(Log->Entries.empty());
}
