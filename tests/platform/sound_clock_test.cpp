// Raw PCM sounds, loop points and stop times, mixed by hand on a fake output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/sound/sound_system.h"
#include "platform/sound_test_util.h"

using namespace soundtest;

namespace {

// A running system on the fake output with one raw 16-bit mono sound whose
// frame i holds the value i + 1, so every mixed frame names its source frame.
struct RampFixture {
    explicit RampFixture(int frames, int rate = 48000)
    {
        EXPECT_EQ(snd::System::Create(&system), snd::OK);
        EXPECT_EQ(system->Init(4), snd::OK);
        std::vector<int16_t> pcm(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) pcm[size_t(i)] = int16_t(i + 1);
        EXPECT_EQ(system->CreateSoundPcm(pcm.data(), pcm.size() * 2, 1, rate, snd::PcmFormat::Pcm16, &sound), snd::OK);
    }
    ~RampFixture() { system->Release(); }

    // Mixes `frames` frames in blocks of `block` and returns the left channel
    // as source frame numbers (value - 1, or -1 for silence).
    std::vector<int> Run(int frames, int block)
    {
        std::vector<int> out;
        std::vector<float> mix(size_t(block) * 2);
        for (int done = 0; done < frames; done += block) {
            system->Mix(mix.data(), block);
            for (int i = 0; i < block; ++i) out.push_back(int(std::lround(mix[2 * size_t(i)] * 32768.0f)) - 1);
        }
        return out;
    }

    FakeOutputScope output;
    snd::System* system = nullptr;
    snd::Sound* sound = nullptr;
};

}  // namespace

TEST(SoundClock, RawPcmFormatsConvertAndBadSizesAreRefused)
{
    FakeOutputScope output;
    LogCapture log;
    snd::System* system = nullptr;
    ASSERT_EQ(snd::System::Create(&system), snd::OK);
    const uint8_t bytes8[] = {0, 128, 255, 64};
    snd::Sound* s8 = nullptr;
    ASSERT_EQ(system->CreateSoundPcm(bytes8, 4, 2, 22050, snd::PcmFormat::Pcm8, &s8), snd::OK);
    int channels = 0, rate = 0;
    unsigned frames = 0;
    s8->GetFormat(&channels, &rate);
    s8->GetLength(&frames);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(frames, 2u);
    EXPECT_EQ(std::vector<int16_t>(s8->Data(), s8->Data() + 4), (std::vector<int16_t>{-32768, 0, 32512, -16384}));
    const uint8_t bytes16[] = {0x34, 0x12, 0x00, 0x80};
    snd::Sound* s16 = nullptr;
    ASSERT_EQ(system->CreateSoundPcm(bytes16, 4, 1, 48000, snd::PcmFormat::Pcm16, &s16), snd::OK);
    EXPECT_EQ(std::vector<int16_t>(s16->Data(), s16->Data() + 2), (std::vector<int16_t>{0x1234, -32768}));

    struct Bad {
        size_t bytes;
        int channels, rate;
        snd::PcmFormat format;
        snd::Result want;
    };
    const Bad bad[] = {
        {3, 1, 48000, snd::PcmFormat::Pcm16, snd::ERR_FORMAT},                // half a frame
        {0, 1, 48000, snd::PcmFormat::Pcm16, snd::ERR_FORMAT},                // no frames
        {4, 3, 48000, snd::PcmFormat::Pcm8, snd::ERR_INVALID_PARAM},          // too many channels
        {4, 1, 0, snd::PcmFormat::Pcm8, snd::ERR_INVALID_PARAM},              // no rate
        {4, 1, 48000, snd::PcmFormat(7), snd::ERR_INVALID_PARAM},             // unknown layout
        {(64u << 20) + 2, 1, 48000, snd::PcmFormat::Pcm16, snd::ERR_FORMAT},  // above the size limit
    };
    for (const Bad& b : bad) {
        snd::Sound* s = nullptr;
        size_t before = log.lines.size();
        EXPECT_EQ(system->CreateSoundPcm(bytes16, b.bytes, b.channels, b.rate, b.format, &s), b.want) << b.bytes;
        EXPECT_EQ(s, nullptr);
        EXPECT_EQ(log.lines.size(), before + 1) << "one log line per refusal";
    }
    system->Release();
}

TEST(SoundClock, StopClockEndsTheVoiceOnItsExactFrame)
{
    // Stop times inside a block, on a block edge, and while paused.
    struct Case {
        uint64_t stop;
        int block;
        bool pausedAtStop;
    };
    for (const Case c : {Case{2997, 256, false}, Case{512, 256, false}, Case{1, 64, false}, Case{700, 128, true}}) {
        RampFixture f(1000);
        snd::Channel ch;
        ASSERT_EQ(f.system->PlaySound(f.sound, false, &ch), snd::OK);
        ASSERT_EQ(ch.SetLooping(true), snd::OK);
        ASSERT_EQ(ch.SetStopClock(c.stop), snd::OK);
        if (c.pausedAtStop) {
            f.Run(640, c.block);
            ch.SetPaused(true);
        }
        std::vector<int> got = f.Run(4096, c.block);
        if (!c.pausedAtStop) {
            for (uint64_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], i < c.stop ? int(i % 1000) : -1) << "stop " << c.stop << " frame " << i;
        }
        bool playing = true;
        EXPECT_EQ(ch.IsPlaying(&playing), snd::ERR_INVALID_HANDLE) << c.stop;
        uint64_t clock = 0;
        ASSERT_EQ(f.system->GetMixClock(&clock), snd::OK);
        EXPECT_EQ(clock % uint64_t(c.block), 0u);
        EXPECT_GE(clock, 4096u);
    }
}

TEST(SoundClock, LoopPointsRepeatTheirRegionThenPlayOut)
{
    RampFixture f(100);
    snd::Channel ch;
    ASSERT_EQ(f.system->PlaySound(f.sound, false, &ch), snd::OK);
    ASSERT_EQ(ch.SetLooping(true), snd::OK);
    EXPECT_EQ(ch.SetLoopPoints(20, 100), snd::ERR_INVALID_PARAM);  // past the end
    EXPECT_EQ(ch.SetLoopPoints(30, 20), snd::ERR_INVALID_PARAM);   // reversed
    ASSERT_EQ(ch.SetLoopPoints(20, 29), snd::OK);
    unsigned first = 0, last = 0;
    ASSERT_EQ(ch.GetLoopPoints(&first, &last), snd::OK);
    EXPECT_EQ(first, 20u);
    EXPECT_EQ(last, 29u);
    std::vector<int> got = f.Run(64, 16);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(got[size_t(i)], i < 30 ? i : 20 + (i - 30) % 10) << i;
    // Looping off: the voice leaves the region and plays to the end of the sound.
    ASSERT_EQ(ch.SetLooping(false), snd::OK);
    got = f.Run(128, 16);
    // It walks on from where the loop left it (frame 20 + 34 % 10) to frame 99.
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], 24 + int(i) < 100 ? 24 + int(i) : -1) << i;
}

TEST(SoundClock, SyncPointsCallBackInTheBlockThatPlaysThem)
{
    // 100-frame sound in 16-frame blocks; a looping voice passes each point once per pass.
    struct Case {
        unsigned frame;
        bool looping;
        std::vector<int> blocks;  // blocks (of 16 frames) whose mixing calls back
    };
    const Case cases[] = {
        {0, false, {0}},        // the very first frame
        {40, false, {2}},       // frames 32..47
        {47, false, {2}},       // the last frame of a block
        {48, false, {3}},       // the first of the next
        {99, false, {6}},       // the sound's last frame, in the block that ends it
        {99, true, {6, 12}},    // each pass: frames 96..111 wrap past it, then 196..207
        {5, true, {0, 6, 12}},  // frame 5 again at output frames 105 and 205
    };
    for (const Case& c : cases) {
        RampFixture f(100);
        snd::Channel ch;
        ASSERT_EQ(f.system->PlaySound(f.sound, false, &ch), snd::OK);
        ASSERT_EQ(ch.SetLooping(c.looping), snd::OK);
        unsigned id = 0;
        ASSERT_EQ(f.sound->AddSyncPoint(c.frame, &id), snd::OK);
        std::vector<int> got;
        int block = 0;
        ASSERT_EQ(ch.SetSyncCallback([&](snd::Channel, unsigned syncId) {
            EXPECT_EQ(syncId, id);
            got.push_back(block);
        }),
                  snd::OK);
        std::vector<float> mix(32);
        for (block = 0; block < 14; ++block) f.system->Mix(mix.data(), 16);
        EXPECT_EQ(got, c.blocks) << "frame " << c.frame << (c.looping ? " looping" : "");
        EXPECT_EQ(f.sound->DeleteSyncPoint(id), snd::OK);
        EXPECT_EQ(f.sound->DeleteSyncPoint(id), snd::ERR_INVALID_PARAM);
        EXPECT_EQ(f.sound->AddSyncPoint(100, &id), snd::ERR_INVALID_PARAM);  // past the end
    }
}

// Voices that coincide never drive the mix past full scale: the output's
// limiter turns the sum down to fit, then lets go, and a sound heard alone
// afterwards passes unchanged.
TEST(SoundClock, CoincidingVoicesStayWithinFullScale)
{
    FakeOutputScope output;
    snd::System* system = nullptr;
    ASSERT_EQ(snd::System::Create(&system), snd::OK);
    ASSERT_EQ(system->Init(8), snd::OK);
    auto make = [&](int16_t value, int frames) {
        std::vector<int16_t> pcm(size_t(frames), value);
        for (size_t i = 1; i < pcm.size(); i += 2) pcm[i] = int16_t(-value);  // a loud square wave
        snd::Sound* sound = nullptr;
        EXPECT_EQ(system->CreateSoundPcm(pcm.data(), pcm.size() * 2, 1, 48000, snd::PcmFormat::Pcm16, &sound), snd::OK);
        return sound;
    };
    snd::Sound* loud = make(26000, 4800);
    snd::Sound* quiet = make(7000, 480);
    snd::Channel channel;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(system->PlaySound(loud, false, &channel), snd::OK);

    std::vector<float> mix(2 * 480);
    float peak = 0.0f;
    for (int block = 0; block < 10; ++block) {
        system->Mix(mix.data(), 480);
        for (float v : mix) peak = std::max(peak, std::fabs(v));
    }
    EXPECT_LE(peak, 1.0f);
    EXPECT_GT(peak, 0.95f) << "turned down to full scale, not far below it";

    for (int block = 0; block < 50; ++block) system->Mix(mix.data(), 480);  // half a second of silence
    EXPECT_EQ(system->PlaySound(quiet, false, &channel), snd::OK);
    system->Mix(mix.data(), 480);
    for (int i = 0; i < 480; ++i) {
        const float want = float(i % 2 ? -7000 : 7000) / 32768.0f;
        EXPECT_EQ(mix[2 * size_t(i)], want) << "frame " << i;
        EXPECT_EQ(mix[2 * size_t(i) + 1], want) << "frame " << i;
        if (mix[2 * size_t(i)] != want) break;
    }
    system->Release();
}
