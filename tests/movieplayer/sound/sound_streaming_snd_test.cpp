// Streamed movie sound: refills on a clock the test moves by hand, with the
// mixer run for the same stretch of time on a fake output; and the update
// thread's lifecycle.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/sound/sound_renderer_snd.h"
#include "platform/sound_test_util.h"

using namespace soundtest;

namespace {

// Frames made on demand: sample c of frame f is Value(f, c), up to `available` frames.
class TestStreamer : public GSoundRendererSnd::AuxStreamer {
public:
    TestStreamer(unsigned channels, unsigned rate, bool isFloat) : Channels(channels), Rate(rate), Float(isFloat) {}
    static float Value(uint64_t frame, unsigned channel) { return float((frame % 3000) * 10 + channel); }
    unsigned GetPCMData(uint8_t* buffer, unsigned size) override
    {
        const unsigned width = Float ? 4 : 2, frameBytes = width * Channels;
        unsigned frames = unsigned(std::min<uint64_t>(size / frameBytes, Available - Next));
        for (unsigned i = 0; i < frames; ++i, ++Next)
            for (unsigned c = 0; c < Channels; ++c) {
                uint8_t* at = buffer + size_t(i) * frameBytes + size_t(c) * width;
                if (Float) {
                    const float v = Value(Next, c) / 32768.0f;
                    std::memcpy(at, &v, 4);
                } else {
                    const int16_t v = int16_t(Value(Next, c));
                    std::memcpy(at, &v, 2);
                }
            }
        return frames * frameBytes;
    }
    bool SetPosition(float seconds) override
    {
        const uint64_t frame = uint64_t(double(seconds) * Rate);
        if (frame > Available) return false;
        Next = frame;
        return true;
    }
    unsigned Channels, Rate;
    bool Float;
    uint64_t Available = UINT64_MAX / 2;
    uint64_t Next = 0;
};

struct StreamFixture {
    explicit StreamFixture(bool threaded = false, bool fakeClock = true)
    {
        EXPECT_EQ(snd::System::Create(&system), snd::OK);
        EXPECT_EQ(system->Init(8), snd::OK);
        renderer = fakeClock ? GSoundRendererSnd::CreateSoundRenderer([this] { return now; })
                             : GSoundRendererSnd::CreateSoundRenderer();
        EXPECT_TRUE(renderer->Initialize(system, true, threaded));
    }
    ~StreamFixture()
    {
        renderer->Release();
        system->Release();
    }
    // Moves the clock and mixes the same stretch, 10 ms at a time.
    void Advance(double seconds)
    {
        const int blocks = int(std::lround(seconds * 100.0));
        for (int i = 0; i < blocks; ++i) {
            now += 10000;
            system->Mix(mix.data(), 480);
        }
    }
    GSoundSampleSndAux* MakeSample(TestStreamer* streamer, GSoundRendererSnd::AuxStreamer::PCMFormat format)
    {
        GSoundSampleSnd* s =
            renderer->CreateSampleFromAuxStreamer(streamer, streamer->Channels, streamer->Rate, format);
        return dynamic_cast<GSoundSampleSndAux*>(s);
    }

    FakeOutputScope output;
    snd::System* system = nullptr;
    GSoundRendererSnd* renderer = nullptr;
    uint64_t now = 1000000;
    std::vector<float> mix = std::vector<float>(480 * 2);
};

std::vector<uint8_t> ReadFixture(const char* name)
{
    std::ifstream in(std::string(DRASK_FIXTURES_DIR) + "/sound/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(SoundStreaming, ChunkIsThreeTenthsAndTheBufferCountsWholeKilohertz)
{
    struct Case {
        unsigned channels, rate;
        bool isFloat;
        unsigned chunk, buffer;
    };
    // 44100 Hz stereo 16-bit: 13230 frames of 4 bytes; 44 frames a millisecond for 1500 ms.
    const Case cases[] = {
        {2, 44100, false, 52920, 44 * 1500 * 4},
        {1, 22050, true, 6615 * 4, 22 * 1500 * 4},
        {6, 48000, false, 14400 * 12, 48 * 1500 * 12},
        {2, 11025, false, 3307 * 4, 11 * 1500 * 4},
    };
    for (const Case& c : cases) {
        StreamFixture f;
        auto* streamer = new TestStreamer(c.channels, c.rate, c.isFloat);
        GSoundSampleSndAux* sample = f.MakeSample(streamer, c.isFloat ? GSoundRendererSnd::AuxStreamer::PCM_Float
                                                                      : GSoundRendererSnd::AuxStreamer::PCM_SInt16);
        streamer->Release();
        ASSERT_NE(sample, nullptr);
        EXPECT_TRUE(sample->IsDataValid());
        EXPECT_EQ(sample->GetChunkSize(), c.chunk) << c.rate;
        EXPECT_EQ(sample->GetBufferSize(), c.buffer) << c.rate;
        EXPECT_EQ(sample->GetSndSound()->GetBufferBytes(), c.buffer) << c.rate;
        sample->Release();
    }
    // Below 1 kHz the buffer has no whole millisecond: the sample has no sound, and says so once.
    StreamFixture f;
    auto* slow = new TestStreamer(1, 800, false);
    testing::internal::CaptureStderr();
    GSoundSampleSndAux* sample = f.MakeSample(slow, GSoundRendererSnd::AuxStreamer::PCM_SInt16);
    const std::string err = testing::internal::GetCapturedStderr();
    slow->Release();
    ASSERT_NE(sample, nullptr);
    EXPECT_FALSE(sample->IsDataValid());
    EXPECT_EQ(sample->Start(false), nullptr);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    sample->Release();
}

TEST(SoundStreaming, AppendedDataGivesASampleOnlyAsSixteenBitOrMp3)
{
    std::vector<uint8_t> mp3 = ReadFixture("tone_440_1s.mp3");
    ASSERT_FALSE(mp3.empty());
    std::vector<uint8_t> pcm(4000, 0x11);
    struct Case {
        const char* name;
        unsigned format;
        const std::vector<uint8_t>* bytes;
        bool sample;
        unsigned channels, rate;
    };
    const Case cases[] = {
        {"16-bit stereo raw", GSoundDataBase::Sample_Raw | GSoundDataBase::Sample_16 | GSoundDataBase::Sample_Stereo,
         &pcm, true, 2, 22050},
        {"8-bit raw", GSoundDataBase::Sample_Raw, &pcm, false, 0, 0},
        {"MP3", GSoundDataBase::Sample_MP3, &mp3, true, 1, 22050},
        {"MP3 before any data", GSoundDataBase::Sample_MP3, nullptr, false, 0, 0},
        {"unknown kind", 0x300, &pcm, false, 0, 0},
    };
    for (const Case& c : cases) {
        StreamFixture f;
        auto* data = new GAppendableSoundData(c.format, 22050, 0);
        if (c.bytes) data->AppendData(c.bytes->data(), unsigned(c.bytes->size()));
        testing::internal::CaptureStderr();
        GSoundSampleSnd* sample = f.renderer->CreateSampleFromData(data);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(sample != nullptr, c.sample) << c.name;
        if (auto* aux = dynamic_cast<GSoundSampleSndAux*>(sample)) {
            int channels = 0, rate = 0;
            aux->GetSndSound()->GetFormat(&channels, &rate);
            EXPECT_EQ(unsigned(channels), c.channels) << c.name;
            EXPECT_EQ(unsigned(rate), c.rate) << c.name;
        }
        if (sample) sample->Release();
        EXPECT_EQ(data->GetRefCount(), 1) << c.name << ": nothing keeps the data";
        data->Release();
    }
}

TEST(SoundStreaming, SixChannelsAreWrittenInTheDevicesOrder)
{
    for (bool isFloat : {false, true}) {
        StreamFixture f;
        auto* streamer = new TestStreamer(6, 48000, isFloat);
        GSoundSampleSndAux* sample = f.MakeSample(
            streamer, isFloat ? GSoundRendererSnd::AuxStreamer::PCM_Float : GSoundRendererSnd::AuxStreamer::PCM_SInt16);
        streamer->Release();
        ASSERT_NE(sample, nullptr);
        GSoundChannelSnd* channel = sample->Start(false);
        ASSERT_NE(channel, nullptr);
        void *first = nullptr, *second = nullptr;
        unsigned l1 = 0, l2 = 0;
        ASSERT_EQ(sample->GetSndSound()->Lock(0, 6 * 3 * (isFloat ? 4 : 2), &first, &l1, &second, &l2), snd::OK);
        const unsigned order[6] = {0, 1, 4, 5, 2, 3};
        for (unsigned frame = 0; frame < 3; ++frame)
            for (unsigned slot = 0; slot < 6; ++slot) {
                const size_t at = frame * 6 + slot;
                const float got =
                    isFloat ? static_cast<float*>(first)[at] * 32768.0f : float(static_cast<int16_t*>(first)[at]);
                EXPECT_EQ(got, TestStreamer::Value(frame, order[slot]))
                    << isFloat << " frame " << frame << " slot " << slot;
            }
        sample->GetSndSound()->Unlock(first, second);
        channel->Stop();
        channel->Release();
        sample->Release();
    }
}

TEST(SoundStreaming, StarvedChannelHoldsItsPositionAndResumesWithoutAGap)
{
    StreamFixture f;
    auto* streamer = new TestStreamer(2, 44100, false);
    streamer->Available = 19845;  // 0.45 s
    GSoundSampleSndAux* sample = f.MakeSample(streamer, GSoundRendererSnd::AuxStreamer::PCM_SInt16);
    ASSERT_NE(sample, nullptr);
    auto* channel = dynamic_cast<GSoundChannelSndAux*>(sample->Start(false));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(streamer->Next, 13230u) << "one chunk read at the start";
    f.Advance(0.1);
    // 0.2 s queued ahead of the 0.1 s played: due after half of it.
    EXPECT_NEAR(f.renderer->Update(), 0.1f, 0.002f);
    f.Advance(0.15);
    // Less than a third of a chunk ahead: the rest of the data is read.
    EXPECT_NEAR(f.renderer->Update(), (0.45f - 0.25f) * 2.0f / 3.0f, 0.002f);
    EXPECT_EQ(streamer->Next, 19845u);
    EXPECT_NEAR(channel->GetPosition(), 0.25f, 1e-4f);
    f.Advance(0.25);
    // Playback overtook the data: the position stops at what was queued.
    EXPECT_NEAR(channel->GetPosition(), 0.45f, 1e-4f);
    EXPECT_TRUE(channel->IsStarved());
    f.Advance(0.3);
    EXPECT_NEAR(channel->GetPosition(), 0.45f, 1e-4f);
    // Nothing to read: the buffer is silenced and the next try comes soon.
    EXPECT_FLOAT_EQ(f.renderer->Update(), 0.02f);
    f.Advance(0.01);
    for (float v : f.mix) ASSERT_EQ(v, 0.0f);
    // More data arrives: playback restarts at the buffer's start.
    streamer->Available += 13230;
    EXPECT_GT(f.renderer->Update(), 0.02f);
    EXPECT_FALSE(channel->IsStarved());
    EXPECT_NEAR(channel->GetPosition(), 0.45f, 1e-4f);
    f.system->Mix(f.mix.data(), 480);
    EXPECT_NEAR(f.mix[0] * 32768.0f, TestStreamer::Value(19845, 0), 0.05f) << "the first new frame plays first";
    EXPECT_NEAR(f.mix[1] * 32768.0f, TestStreamer::Value(19845, 1), 0.05f);
    f.now += 10000;
    f.Advance(0.09);
    EXPECT_NEAR(channel->GetPosition(), 0.55f, 1e-4f);
    channel->Stop();
    channel->Release();
    sample->Release();
    streamer->Release();
}

TEST(SoundStreaming, PauseDoesNotAdvanceThePosition)
{
    StreamFixture f;
    auto* streamer = new TestStreamer(2, 44100, false);
    GSoundSampleSndAux* sample = f.MakeSample(streamer, GSoundRendererSnd::AuxStreamer::PCM_SInt16);
    streamer->Release();
    ASSERT_NE(sample, nullptr);
    GSoundChannelSnd* channel = sample->Start(false);
    ASSERT_NE(channel, nullptr);
    f.Advance(0.1);
    f.renderer->Update();
    channel->Pause(true);
    EXPECT_NEAR(channel->GetPosition(), 0.1f, 1e-4f);
    f.Advance(2.0);
    EXPECT_FLOAT_EQ(f.renderer->Update(), 0.1f) << "a paused channel is looked at every 0.1 s";
    EXPECT_NEAR(channel->GetPosition(), 0.1f, 1e-4f);
    channel->Pause(false);
    EXPECT_NEAR(channel->GetPosition(), 0.1f, 1e-4f);
    f.Advance(0.05);
    EXPECT_NEAR(channel->GetPosition(), 0.15f, 1e-4f);
    channel->Release();
    sample->Release();
}

TEST(SoundStreaming, SetPositionMovesTheStreamAndPlaysFromThere)
{
    StreamFixture f;
    auto* streamer = new TestStreamer(2, 48000, false);
    GSoundSampleSndAux* sample = f.MakeSample(streamer, GSoundRendererSnd::AuxStreamer::PCM_SInt16);
    streamer->Release();
    ASSERT_NE(sample, nullptr);
    GSoundChannelSnd* channel = sample->Start(false);
    ASSERT_NE(channel, nullptr);
    f.Advance(0.1);
    channel->SetPosition(0.5f);
    EXPECT_NEAR(channel->GetPosition(), 0.5f, 1e-4f);
    f.system->Mix(f.mix.data(), 480);
    EXPECT_NEAR(f.mix[0] * 32768.0f, TestStreamer::Value(24000, 0), 0.05f);
    f.now += 10000;
    EXPECT_NEAR(channel->GetPosition(), 0.51f, 1e-4f);
    channel->Release();
    sample->Release();
}

TEST(SoundStreaming, Mp3DataPlaysToItsEnd)
{
    StreamFixture f;
    std::vector<uint8_t> mp3 = ReadFixture("tone_440_1s.mp3");
    auto* data = new GAppendableSoundData(GSoundDataBase::Sample_MP3, 22050, 0);
    // The first half arrives before the sample is made, the rest while it plays.
    data->AppendData(mp3.data(), unsigned(mp3.size() / 2));
    GSoundSampleSnd* sample = f.renderer->CreateSampleFromData(data);
    ASSERT_NE(sample, nullptr);
    GSoundChannelSnd* channel = sample->Start(false);
    ASSERT_NE(channel, nullptr);
    for (int i = 0; i < 50; ++i) {
        if (i == 10) data->AppendData(mp3.data() + mp3.size() / 2, unsigned(mp3.size() - mp3.size() / 2));
        f.renderer->Update();
        f.Advance(0.05);
    }
    // The whole second was queued and played; the channel waits for more.
    EXPECT_NEAR(channel->GetPosition(), 1.0f, 0.01f);
    channel->Release();
    sample->Release();
    data->Release();
}

class SoundStreamingThreads : public GameHeapTest {};

TEST_F(SoundStreamingThreads, LastStopEndsTheThreadAndANewStartMakesAnother)
{
    StreamFixture f(true, false);
    auto* streamer = new TestStreamer(2, 44100, false);
    GSoundSampleSndAux* sample = f.MakeSample(streamer, GSoundRendererSnd::AuxStreamer::PCM_SInt16);
    streamer->Release();
    ASSERT_NE(sample, nullptr);
    auto waitForLive = [&](unsigned want) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (f.renderer->CountLiveUpdateThreads() != want && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return f.renderer->CountLiveUpdateThreads();
    };
    GSoundChannelSnd* a = sample->Start(false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(f.renderer->CountUpdateThreadsStarted(), 1u);
    EXPECT_EQ(f.renderer->CountLiveUpdateThreads(), 1u);
    EXPECT_FLOAT_EQ(f.renderer->Update(), 0.5f) << "the thread does the work";
    a->Stop();
    EXPECT_EQ(waitForLive(0), 0u);
    GSoundChannelSnd* b = sample->Start(false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(f.renderer->CountUpdateThreadsStarted(), 2u);
    EXPECT_EQ(f.renderer->CountLiveUpdateThreads(), 1u);
    // Stopped and started again at once: the old thread still ends, the new one stays.
    b->Stop();
    GSoundChannelSnd* c = sample->Start(false);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(f.renderer->CountUpdateThreadsStarted(), 3u);
    EXPECT_EQ(waitForLive(1), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(f.renderer->CountLiveUpdateThreads(), 1u);
    // The map holds the last channel alone; Finalize stops it and waits for its thread.
    a->Release();
    b->Release();
    c->Release();
    f.renderer->Finalize();
    EXPECT_EQ(f.renderer->CountLiveUpdateThreads(), 0u);
    EXPECT_FALSE(sample->IsDataValid());
    sample->Release();
}

// The movie thread pauses, seeks and reads positions while the update thread
// refills and another thread mixes. Run under ThreadSanitizer
// (scripts/build.sh tsan) this checks the stream and channel locks.
TEST_F(SoundStreamingThreads, ChannelCallsRunAlongsideTheUpdateThread)
{
    StreamFixture f(true, false);
    auto* streamer = new TestStreamer(2, 48000, false);
    GSoundSampleSndAux* sample = f.MakeSample(streamer, GSoundRendererSnd::AuxStreamer::PCM_SInt16);
    streamer->Release();
    ASSERT_NE(sample, nullptr);
    GSoundChannelSnd* channel = sample->Start(false);
    ASSERT_NE(channel, nullptr);
    std::atomic<bool> stop{false};
    std::thread mixer([&] {
        std::vector<float> mix(2 * 4800);
        while (!stop.load()) f.system->Mix(mix.data(), 4800);  // 0.1 s a block: the thread has to refill
    });
    for (int i = 0; i < 300; ++i) {
        channel->Pause((i & 1) != 0);
        EXPECT_GE(channel->GetPosition(), 0.0f);
        if (i % 50 == 0) channel->SetPosition(0.25f);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop = true;
    mixer.join();
    channel->Stop();
    channel->Release();
    sample->Release();
}

}  // namespace
