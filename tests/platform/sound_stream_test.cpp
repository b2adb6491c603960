// User-filled sounds, MP3 decoding and stream decoders fed through callbacks.

#include "platform/sound/sound_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/sound/sound_decode.h"
#include "platform/sound/sound_system.h"
#include "platform/sound_test_util.h"

using namespace soundtest;

namespace {

std::vector<uint8_t> ReadFixture(const char* name)
{
    std::ifstream in(std::string(DRASK_FIXTURES_DIR) + "/sound/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Bytes that arrive over time: `available` of `bytes` can be read now, at
// most `trickle` per read.
struct GrowingSource {
    std::vector<uint8_t> bytes;
    size_t available = 0;
    size_t pos = 0;
    unsigned trickle = 1u << 30;
    int reads = 0;

    static snd::Result Read(void* handle, void* buffer, unsigned size, unsigned* read, void*)
    {
        auto* s = static_cast<GrowingSource*>(handle);
        ++s->reads;
        const size_t n = std::min<size_t>({size_t(size), s->available - std::min(s->pos, s->available), s->trickle});
        std::memcpy(buffer, s->bytes.data() + s->pos, n);
        s->pos += n;
        *read = unsigned(n);
        return snd::OK;
    }
    static snd::Result Seek(void* handle, unsigned position, void*)
    {
        auto* s = static_cast<GrowingSource*>(handle);
        if (position > s->available) return snd::ERR_FILE_COULDNOTSEEK;
        s->pos = position;
        return snd::OK;
    }
    snd::StreamDecoderInfo Info(snd::StreamKind kind)
    {
        snd::StreamDecoderInfo info;
        info.kind = kind;
        info.read = Read;
        info.seek = Seek;
        info.handle = this;
        return info;
    }
};

// Frames decoded until the decoder has no more for now.
size_t DrainFrames(snd::StreamDecoder& decoder, unsigned frameBytes, std::vector<uint8_t>* keep = nullptr)
{
    std::vector<uint8_t> block(4096);
    size_t frames = 0;
    for (int i = 0; i < 100000; ++i) {
        unsigned got = 0;
        EXPECT_EQ(decoder.ReadData(block.data(), unsigned(block.size()), &got), snd::OK);
        EXPECT_EQ(got % frameBytes, 0u);
        if (got == 0) break;
        if (keep) keep->insert(keep->end(), block.begin(), block.begin() + got);
        frames += got / frameBytes;
    }
    return frames;
}

}  // namespace

TEST(SoundUser, LockRegionsWrapAtTheBufferEnd)
{
    FakeOutputScope output;
    LogCapture log;
    snd::System* system = nullptr;
    ASSERT_EQ(snd::System::Create(&system), snd::OK);
    ASSERT_EQ(system->Init(4), snd::OK);
    snd::Sound* sound = nullptr;
    // 100 stereo 16-bit frames: 400 bytes.
    ASSERT_EQ(system->CreateSoundUser(2, 48000, snd::PcmFormat::Pcm16, 400, &sound), snd::OK);
    EXPECT_EQ(sound->GetBufferBytes(), 400u);
    struct Case {
        unsigned offset, length;
        snd::Result want;
        unsigned firstAt, firstLength, secondLength;
    };
    const Case cases[] = {
        {0, 400, snd::OK, 0, 400, 0},        // the whole buffer
        {100, 200, snd::OK, 100, 200, 0},    // inside
        {300, 100, snd::OK, 300, 100, 0},    // up to the end exactly
        {300, 200, snd::OK, 300, 100, 100},  // wraps
        {399, 400, snd::OK, 399, 1, 399},    // wraps almost all the way round
        {400, 4, snd::ERR_INVALID_PARAM, 0, 0, 0},
        {0, 401, snd::ERR_INVALID_PARAM, 0, 0, 0},
        {0, 0, snd::ERR_INVALID_PARAM, 0, 0, 0},
    };
    auto* base = reinterpret_cast<const uint8_t*>(sound->Data());
    for (const Case& c : cases) {
        void *first = nullptr, *second = nullptr;
        unsigned firstLength = 0, secondLength = 0;
        const size_t before = log.lines.size();
        ASSERT_EQ(sound->Lock(c.offset, c.length, &first, &firstLength, &second, &secondLength), c.want) << c.offset;
        if (c.want != snd::OK) {
            EXPECT_EQ(first, nullptr);
            EXPECT_EQ(log.lines.size(), before + 1) << "one line per refusal";
            continue;
        }
        EXPECT_EQ(first, base + c.firstAt) << c.offset;
        EXPECT_EQ(firstLength, c.firstLength) << c.offset;
        EXPECT_EQ(second, c.secondLength ? base : nullptr) << c.offset;
        EXPECT_EQ(secondLength, c.secondLength) << c.offset;
        // A second lock before the unlock is refused.
        void *f2 = nullptr, *s2 = nullptr;
        unsigned l1 = 0, l2 = 0;
        EXPECT_EQ(sound->Lock(0, 4, &f2, &l1, &s2, &l2), snd::ERR_INVALID_PARAM);
        EXPECT_EQ(sound->Unlock(first, second), snd::OK);
    }
    EXPECT_EQ(sound->Unlock(const_cast<uint8_t*>(base), nullptr), snd::ERR_INVALID_PARAM);  // not locked
    // Only user-filled sounds lock.
    const int16_t pcm[4] = {};
    snd::Sound* plain = nullptr;
    ASSERT_EQ(system->CreateSoundPcm(pcm, sizeof(pcm), 1, 48000, snd::PcmFormat::Pcm16, &plain), snd::OK);
    void *first = nullptr, *second = nullptr;
    unsigned l1 = 0, l2 = 0;
    EXPECT_EQ(plain->Lock(0, 2, &first, &l1, &second, &l2), snd::ERR_INVALID_PARAM);
    // Bad layouts are refused.
    snd::Sound* bad = nullptr;
    EXPECT_EQ(system->CreateSoundUser(2, 48000, snd::PcmFormat::Pcm8, 400, &bad), snd::ERR_INVALID_PARAM);
    EXPECT_EQ(system->CreateSoundUser(9, 48000, snd::PcmFormat::Pcm16, 396, &bad), snd::ERR_INVALID_PARAM);
    EXPECT_EQ(system->CreateSoundUser(2, 48000, snd::PcmFormat::Pcm16, 402, &bad), snd::ERR_INVALID_PARAM);
    EXPECT_EQ(bad, nullptr);
    system->Release();
}

TEST(SoundUser, WhatIsWrittenPlaysAndLoops)
{
    // Float and 16-bit buffers, mono to six channels (the first pair is heard).
    struct Case {
        int channels;
        snd::PcmFormat format;
    };
    for (const Case c : {Case{1, snd::PcmFormat::Pcm16}, Case{2, snd::PcmFormat::PcmFloat},
                         Case{6, snd::PcmFormat::Pcm16}, Case{6, snd::PcmFormat::PcmFloat}}) {
        FakeOutputScope output;
        snd::System* system = nullptr;
        ASSERT_EQ(snd::System::Create(&system), snd::OK);
        ASSERT_EQ(system->Init(4), snd::OK);
        const unsigned width = snd::PcmSampleBytes(c.format), frames = 64;
        const unsigned bytes = frames * width * unsigned(c.channels);
        snd::Sound* sound = nullptr;
        ASSERT_EQ(system->CreateSoundUser(c.channels, 48000, c.format, bytes, &sound), snd::OK);
        void *first = nullptr, *second = nullptr;
        unsigned l1 = 0, l2 = 0;
        ASSERT_EQ(sound->Lock(0, bytes, &first, &l1, &second, &l2), snd::OK);
        // Frame i: left (i + 1) / 1024, right -(i + 1) / 1024, other channels loud.
        for (unsigned i = 0; i < frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch) {
                const float v = ch == 0 ? float(i + 1) / 1024.0f : ch == 1 ? -float(i + 1) / 1024.0f : 0.9f;
                const size_t at = size_t(i) * size_t(c.channels) + size_t(ch);
                if (c.format == snd::PcmFormat::PcmFloat)
                    static_cast<float*>(first)[at] = v;
                else
                    static_cast<int16_t*>(first)[at] = int16_t(std::lround(v * 32768.0f));
            }
        ASSERT_EQ(sound->Unlock(first, second), snd::OK);
        snd::Channel channel;
        ASSERT_EQ(system->PlaySound(sound, false, &channel), snd::OK);
        std::vector<float> mix(2 * 160);
        system->Mix(mix.data(), 160);
        for (unsigned i = 0; i < 160; ++i) {
            const float want = float(i % frames + 1) / 1024.0f;
            const float left = c.channels == 1 ? want : want;  // pan 0 keeps each side whole
            ASSERT_NEAR(mix[2 * i], left, 1e-4f) << c.channels << " frame " << i;
            ASSERT_NEAR(mix[2 * i + 1], c.channels == 1 ? want : -want, 1e-4f) << c.channels << " frame " << i;
        }
        system->Release();
    }
}

TEST(SoundMp3, ToneDecodesToItsLength)
{
    FakeOutputScope output;
    std::vector<uint8_t> mp3 = ReadFixture("tone_440_1s.mp3");
    ASSERT_FALSE(mp3.empty());
    snd::System* system = nullptr;
    ASSERT_EQ(snd::System::Create(&system), snd::OK);
    ASSERT_EQ(system->Init(4), snd::OK);
    snd::Sound* sound = nullptr;
    ASSERT_EQ(system->CreateSoundMp3(mp3.data(), mp3.size(), &sound), snd::OK);
    int channels = 0, rate = 0;
    unsigned frames = 0;
    sound->GetFormat(&channels, &rate);
    sound->GetLength(&frames);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, 22050);
    EXPECT_NEAR(double(frames), 22050.0, 220.5);
    // A 440 Hz tone crosses zero upwards about 440 times in its second.
    int crossings = 0;
    for (unsigned i = 1; i < frames; ++i) crossings += sound->Data()[i - 1] < 0 && sound->Data()[i] >= 0;
    EXPECT_NEAR(crossings, 440, 3);
    system->Release();
}

TEST(SoundMp3, StreamDecoderFedInPiecesResumesAndSeeks)
{
    LogCapture log;
    GrowingSource source;
    source.bytes = ReadFixture("tone_440_1s.mp3");
    ASSERT_GT(source.bytes.size(), 2000u);
    std::unique_ptr<snd::StreamDecoder> decoder;
    // Nothing there yet: no format, no decoder.
    EXPECT_EQ(snd::StreamDecoder::Create(source.Info(snd::StreamKind::Mp3), decoder), snd::ERR_FORMAT);
    EXPECT_EQ(decoder, nullptr);
    EXPECT_TRUE(log.HasPrefix(db::SND__ID, "MP3 stream: no frame header"));
    // The first 1000 bytes arrive, 100 per read.
    source.pos = 0;
    source.available = 1000;
    source.trickle = 100;
    ASSERT_EQ(snd::StreamDecoder::Create(source.Info(snd::StreamKind::Mp3), decoder), snd::OK);
    snd::PcmFormat format = snd::PcmFormat::Pcm8;
    int channels = 0, rate = 0;
    ASSERT_EQ(decoder->GetFormat(&format, &channels, &rate), snd::OK);
    EXPECT_EQ(format, snd::PcmFormat::Pcm16);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, 22050);
    const size_t early = DrainFrames(*decoder, 2);
    EXPECT_GT(early, 0u);
    EXPECT_LT(early, 11025u);
    // The rest arrives: decoding goes on where it stopped.
    source.available = source.bytes.size();
    const size_t total = early + DrainFrames(*decoder, 2);
    EXPECT_NEAR(double(total), 22050.0, 220.5);
    // Back to the middle: about half a second remains.
    ASSERT_EQ(decoder->SeekData(11025), snd::OK);
    EXPECT_NEAR(double(DrainFrames(*decoder, 2)), 11025.0, 1200.0);
    ASSERT_EQ(decoder->SeekData(0), snd::OK);
    EXPECT_NEAR(double(DrainFrames(*decoder, 2)), 22050.0, 1200.0);
}

TEST(SoundStream, RawPcmKeepsWholeFramesAndSeeksWithinWhatArrived)
{
    LogCapture log;
    GrowingSource source;
    for (int i = 0; i < 1000; ++i) Put16(source.bytes, uint16_t(i));  // 500 stereo frames
    source.available = 601;                                           // 150 frames and a byte
    source.trickle = 3;                                               // frames split across reads
    snd::StreamDecoderInfo info = source.Info(snd::StreamKind::RawPcm);
    info.channels = 2;
    info.rate = 44100;
    info.format = snd::PcmFormat::Pcm16;
    std::unique_ptr<snd::StreamDecoder> decoder;
    ASSERT_EQ(snd::StreamDecoder::Create(info, decoder), snd::OK);
    std::vector<uint8_t> got;
    EXPECT_EQ(DrainFrames(*decoder, 4, &got), 150u);
    source.available = source.bytes.size();
    EXPECT_EQ(DrainFrames(*decoder, 4, &got), 350u);
    EXPECT_EQ(got, source.bytes) << "the split frame was carried whole";
    // Seeks: into what is there, and past it.
    ASSERT_EQ(decoder->SeekData(499), snd::OK);
    got.clear();
    EXPECT_EQ(DrainFrames(*decoder, 4, &got), 1u);
    EXPECT_EQ(got, std::vector<uint8_t>(source.bytes.end() - 4, source.bytes.end()));
    EXPECT_EQ(decoder->SeekData(501), snd::ERR_FILE_COULDNOTSEEK);
    // Bad layouts, unknown kinds and missing callbacks.
    struct Bad {
        int channels, rate;
        snd::PcmFormat format;
        snd::StreamKind kind;
        bool callbacks;
        snd::Result want;
    };
    const Bad bad[] = {
        {0, 44100, snd::PcmFormat::Pcm16, snd::StreamKind::RawPcm, true, snd::ERR_FORMAT},
        {9, 44100, snd::PcmFormat::Pcm16, snd::StreamKind::RawPcm, true, snd::ERR_FORMAT},
        {2, 0, snd::PcmFormat::Pcm16, snd::StreamKind::RawPcm, true, snd::ERR_FORMAT},
        {2, 44100, snd::PcmFormat(3), snd::StreamKind::RawPcm, true, snd::ERR_FORMAT},
        {2, 44100, snd::PcmFormat::Pcm16, snd::StreamKind(7), true, snd::ERR_FORMAT},
        {2, 44100, snd::PcmFormat::Pcm16, snd::StreamKind::RawPcm, false, snd::ERR_INVALID_PARAM},
    };
    for (const Bad& b : bad) {
        snd::StreamDecoderInfo i = source.Info(b.kind);
        i.channels = b.channels;
        i.rate = b.rate;
        i.format = b.format;
        if (!b.callbacks) i.read = nullptr;
        std::unique_ptr<snd::StreamDecoder> d;
        EXPECT_EQ(snd::StreamDecoder::Create(i, d), b.want) << b.channels << " " << b.rate;
        EXPECT_EQ(d, nullptr);
    }
}

TEST(SoundMp3, GarbageIsRefusedWithALine)
{
    LogCapture log;
    std::vector<uint8_t> junk(3000);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t(i * 7 + 3);
    snd::DecodedSound out;
    EXPECT_EQ(snd::DecodeMp3(junk.data(), junk.size(), out), snd::ERR_FORMAT);
    EXPECT_TRUE(out.samples.empty());
    EXPECT_TRUE(log.HasPrefix(db::SND__ID, "MP3"));
    // A cut-off file decodes what is whole.
    std::vector<uint8_t> mp3 = ReadFixture("tone_440_1s.mp3");
    ASSERT_EQ(snd::DecodeMp3(mp3.data(), mp3.size() / 2, out), snd::OK);
    EXPECT_GT(out.samples.size(), 5000u);
    EXPECT_LT(out.samples.size(), 17000u);
}
