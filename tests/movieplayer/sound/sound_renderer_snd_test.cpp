// The movie sound renderer over our sound layer, mixed by hand on a fake output.

#include "movieplayer/sound/sound_renderer_snd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/sound_test_util.h"

using namespace soundtest;

namespace {

struct RendererFixture {
    RendererFixture()
    {
        EXPECT_EQ(snd::System::Create(&system), snd::OK);
        EXPECT_EQ(system->Init(8), snd::OK);
        renderer = GSoundRendererSnd::CreateSoundRenderer();
        EXPECT_TRUE(renderer->Initialize(system, true, false));
    }
    ~RendererFixture()
    {
        renderer->Release();
        system->Release();
    }
    // Mixes blocks until the channel stops; the output frame at which it did.
    uint64_t MixUntilStopped(GSoundChannelSnd* channel, int block, uint64_t limit)
    {
        std::vector<float> mix(size_t(block) * 2);
        uint64_t clock = 0;
        system->GetMixClock(&clock);
        const uint64_t begin = clock;
        while (channel->IsPlaying() && clock - begin < limit) {
            system->Mix(mix.data(), block);
            system->GetMixClock(&clock);
        }
        return clock - begin;
    }

    FakeOutputScope output;
    snd::System* system = nullptr;
    GSoundRendererSnd* renderer = nullptr;
};

std::vector<uint8_t> Pcm16(unsigned frames, int16_t value = 1000)
{
    std::vector<uint8_t> out;
    for (unsigned i = 0; i < frames; ++i) Put16(out, uint16_t(value));
    return out;
}

}  // namespace

TEST(SoundRendererSnd, InitializeWithoutASystemFails)
{
    GSoundRendererSnd* renderer = GSoundRendererSnd::CreateSoundRenderer();
    EXPECT_FALSE(renderer->Initialize(nullptr, true, true));
    EXPECT_EQ(renderer->GetOutputRate(), 0.0f);
    EXPECT_EQ(renderer->CreateSampleFromData(nullptr), nullptr);
    unsigned caps = 7;
    EXPECT_FALSE(renderer->GetRenderCaps(nullptr));
    EXPECT_TRUE(renderer->GetRenderCaps(&caps));
    EXPECT_EQ(caps, 0u);
    renderer->Release();
}

TEST(SoundRendererSnd, LoopThreeTimesEndsAfterThreePassesOfTheRegion)
{
    RendererFixture f;
    EXPECT_EQ(f.renderer->GetOutputRate(), 48000.0f);
    std::vector<uint8_t> pcm = Pcm16(1000);
    // A sample count of 0 means the sound's own length rules.
    auto* data = new GSoundData(GSoundDataBase::Sample_Raw | GSoundDataBase::Sample_16, 48000, 0, pcm.data(),
                                unsigned(pcm.size()));
    GSoundSampleSnd* sample = f.renderer->CreateSampleFromData(data);
    data->Release();
    ASSERT_NE(sample, nullptr);
    EXPECT_TRUE(sample->IsDataValid());
    EXPECT_NEAR(sample->GetDuration(), 1000.0f / 48000.0f, 0.001f);
    const int block = 64;
    GSoundChannelSnd* channel = f.renderer->PlaySample(sample, true);
    ASSERT_NE(channel, nullptr);
    channel->Loop(0, 0, 0);  // no change: ends after one pass
    channel->Pause(false);
    EXPECT_NEAR(double(f.MixUntilStopped(channel, block, 100000)), 1000.0, block);
    channel->Release();

    channel = f.renderer->PlaySample(sample, true);
    ASSERT_NE(channel, nullptr);
    channel->Loop(3, 0, 0);
    channel->Pause(false);
    // Loop points 0..999, three passes of 999 frames; one-frame blocks show the exact end.
    EXPECT_EQ(f.MixUntilStopped(channel, 1, 100000), 2997u);
    channel->Release();
    sample->Release();
}

TEST(SoundRendererSnd, StartSampleIsRespected)
{
    RendererFixture f;
    std::vector<uint8_t> pcm = Pcm16(48000);
    auto* data = new GSoundData(GSoundDataBase::Sample_Raw | GSoundDataBase::Sample_16, 48000, 24000, pcm.data(),
                                unsigned(pcm.size()));
    data->StartSample = 12000;
    GSoundSampleSnd* sample = f.renderer->CreateSampleFromData(data);
    data->Release();
    ASSERT_NE(sample, nullptr);
    GSoundChannelSnd* channel = f.renderer->PlaySample(sample, false);
    ASSERT_NE(channel, nullptr);
    EXPECT_NEAR(channel->GetPosition(), 0.0f, 0.002f);
    // It plays the data's 24000 samples from the start sample, then ends.
    EXPECT_NEAR(double(f.MixUntilStopped(channel, 256, 100000)), 24000.0, 256);
    channel->Release();
    sample->Release();
}

TEST(SoundRendererSnd, FinalizeStopsLiveChannelsAndLaterReleasesAreSafe)
{
    RendererFixture f;
    std::vector<uint8_t> pcm = Pcm16(1000);
    auto* data = new GSoundData(GSoundDataBase::Sample_Raw | GSoundDataBase::Sample_16, 48000, 0, pcm.data(),
                                unsigned(pcm.size()));
    GSoundSampleSnd* sample = f.renderer->CreateSampleFromData(data);
    data->Release();
    ASSERT_NE(sample, nullptr);
    GSoundChannelSnd* channel = f.renderer->PlaySample(sample, false);
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(f.system->CountPlayingVoices(), 1);
    f.renderer->Finalize();
    EXPECT_EQ(f.system->CountPlayingVoices(), 0);
    EXPECT_FALSE(channel->IsPlaying());
    EXPECT_FALSE(sample->IsDataValid());
    EXPECT_EQ(channel->GetSoundRenderer(), nullptr);
    channel->Release();
    sample->Release();
}

TEST(SoundRendererSnd, RefusedDataGivesNoSample)
{
    RendererFixture f;
    const uint8_t bytes[3] = {1, 2, 3};
    testing::internal::CaptureStderr();
    struct Case {
        unsigned format;
        unsigned size;
    };
    for (const Case c : {Case{GSoundDataBase::Sample_Raw | GSoundDataBase::Sample_16, 3},  // half a frame
                         Case{GSoundDataBase::Sample_MP3, 3},                              // no MP3 frame
                         Case{0, 3},                                                       // no kind
                         Case{0x300, 3}}) {                                                // unknown kind
        auto* data = new GSoundData(c.format, 48000, 0, bytes, c.size);
        EXPECT_EQ(f.renderer->CreateSampleFromData(data), nullptr) << c.format;
        EXPECT_EQ(data->GetRefCount(), 1) << "the refused sample let go of its data";
        data->Release();
    }
    // The layer's refusals of the bad PCM and MP3 are worth a line each; unknown kinds are not.
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "Sound error! (11) The sample data is corrupt or of an unsupported format.\n"
              "Sound error! (11) The sample data is corrupt or of an unsupported format.\n");
}

TEST(SoundRendererSnd, EnvelopeStepsEveryTenthOfASecond)
{
    RendererFixture f;
    std::vector<uint8_t> pcm = Pcm16(48000 * 3 / 2);
    auto* data = new GSoundData(GSoundDataBase::Sample_Raw | GSoundDataBase::Sample_16, 48000, 0, pcm.data(),
                                unsigned(pcm.size()));
    GSoundSampleSnd* sample = f.renderer->CreateSampleFromData(data);
    data->Release();
    ASSERT_NE(sample, nullptr);
    GSoundChannelSnd* channel = f.renderer->PlaySample(sample, true);
    ASSERT_NE(channel, nullptr);
    const GSoundChannelSnd::Transform points[] = {{0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.0f}};
    channel->SetTransforms(points, 2);
    EXPECT_FLOAT_EQ(channel->GetVolume(), 0.5f);
    EXPECT_FLOAT_EQ(channel->GetPan(), -1.0f);
    channel->Pause(false);
    // Mix in 10 ms blocks and note the block of every pan change.
    std::vector<float> mix(480 * 2);
    std::vector<std::pair<int, float>> changes;
    float pan = channel->GetPan();
    for (int block = 0; block < 120; ++block) {
        f.system->Mix(mix.data(), 480);
        if (channel->GetPan() != pan) {
            pan = channel->GetPan();
            changes.push_back({block, pan});
        }
    }
    ASSERT_EQ(changes.size(), 10u);  // nine steps and the end point
    for (size_t i = 0; i < changes.size(); ++i) {
        // Step k sits at k * 0.1 s: frame 4800 k, played in block 10 k (a little later for the float's rounding).
        EXPECT_NEAR(changes[i].first, 10 * int(i + 1), 1) << i;
        EXPECT_NEAR(changes[i].second, -1.0f + 0.2f * float(i + 1), 1e-4f) << i;
    }
    EXPECT_FLOAT_EQ(channel->GetPan(), 1.0f);
    EXPECT_FLOAT_EQ(channel->GetVolume(), 0.5f);
    channel->Release();
    sample->Release();
}

// Envelopes set on a playing channel while another thread mixes: the mixer
// applies steps from its sync callback as SetTransforms adds them. Run under
// ThreadSanitizer (scripts/build.sh tsan) this checks the envelope's lock.
TEST(SoundRendererSnd, TransformsSetWhileAnotherThreadMixes)
{
    RendererFixture f;
    std::vector<uint8_t> pcm = Pcm16(4800);  // 0.1 s, looped
    auto* data = new GSoundData(GSoundDataBase::Sample_Raw | GSoundDataBase::Sample_16, 48000, 0, pcm.data(),
                                unsigned(pcm.size()));
    GSoundSampleSnd* sample = f.renderer->CreateSampleFromData(data);
    data->Release();
    ASSERT_NE(sample, nullptr);
    GSoundChannelSnd* channel = f.renderer->PlaySample(sample, true);
    ASSERT_NE(channel, nullptr);
    channel->Loop(1000000, 0, 0);
    channel->Pause(false);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread mixer([&] {
        std::vector<float> mix(64 * 2);
        while (!stop.load()) {
            f.system->Mix(mix.data(), 64);
            blocks.fetch_add(1);
        }
    });
    // Points every few milliseconds inside the looped tenth of a second.
    const GSoundChannelSnd::Transform points[] = {{0.0f, 1.0f, 0.0f}, {0.095f, 0.0f, 1.0f}};
    for (int i = 0; i < 300 || (blocks.load() < 200 && i < 100000); ++i) {
        channel->SetTransforms(points, 2);
        if (i % 16 == 0) std::this_thread::yield();
    }
    stop = true;
    mixer.join();
    EXPECT_GE(blocks.load(), 200);
    // After the mixer stopped, the last envelope's first point is applied at once.
    channel->SetTransforms(points, 1);
    EXPECT_FLOAT_EQ(channel->GetPan(), -1.0f);
    channel->Release();
    sample->Release();
}

TEST(SoundRendererSnd, OneErrorLinePerFailingResult)
{
    struct Case {
        int result;
        bool ok;
        const char* line;  // empty: silent
    };
    const Case cases[] = {
        {snd::OK, true, ""},
        {snd::ERR_INVALID_HANDLE, false, ""},  // an ended or reused channel
        {snd::ERR_FORMAT, false, "Sound error! (11) The sample data is corrupt or of an unsupported format.\n"},
        {snd::ERR_MEMORY, false, "Sound error! (6) Not enough memory.\n"},
        {snd::RESULT_COUNT + 5, false, "Sound error! (22) Unknown error.\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(GSoundRendererSnd::Check(snd::Result(c.result)), c.ok) << c.result;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.result;
    }
}

TEST(SoundRendererSnd, SamplesFromFilesAndMp3Data)
{
    RendererFixture f;
    TempDir dir;
    const std::string wav = dir.Write("tone.wav", MakeWav16(Constant(4800, 500), 1, 48000));
    std::vector<uint8_t> mp3;
    {
        FILE* in = std::fopen((std::string(DRASK_FIXTURES_DIR) + "/sound/tone_440_1s.mp3").c_str(), "rb");
        ASSERT_NE(in, nullptr);
        uint8_t b[4096];
        for (size_t n; (n = std::fread(b, 1, sizeof(b), in)) > 0;) mp3.insert(mp3.end(), b, b + n);
        std::fclose(in);
    }
    struct Case {
        const char* name;
        GSoundDataBase* data;
        bool sample;
        float duration;
        int lines;
    };
    const Case cases[] = {
        {"file", new GSoundFile(wav.c_str(), 48000, 0, false), true, 0.1f, 0},
        {"streamed file", new GSoundFile(wav.c_str(), 48000, 0, true), true, 0.1f, 0},
        {"missing file", new GSoundFile((dir.Path() + "/none.wav").c_str(), 48000, 0, false), false, 0, 1},
        {"MP3 in memory", new GSoundData(GSoundDataBase::Sample_MP3, 22050, 0, mp3.data(), unsigned(mp3.size())), true,
         1.0f, 0},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        GSoundSampleSnd* sample = f.renderer->CreateSampleFromData(c.data);
        const std::string err = testing::internal::GetCapturedStderr();
        c.data->Release();
        EXPECT_EQ(sample != nullptr, c.sample) << c.name;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.lines) << c.name << ": " << err;
        if (!sample) continue;
        EXPECT_NEAR(sample->GetDuration(), c.duration, 0.01f) << c.name;
        EXPECT_GT(sample->GetBytesTotal(), 0u) << c.name;
        sample->Release();
    }
    GSoundSampleSnd* direct = f.renderer->CreateSampleFromFile(wav.c_str(), false);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->GetBytesTotal(), 4800u * 2);
    GSoundChannelSnd* channel = f.renderer->PlaySample(direct, false);
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->IsPlaying());
    channel->Release();
    direct->Release();
}
