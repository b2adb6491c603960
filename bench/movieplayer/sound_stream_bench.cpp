// Streamed movie sound against the same sound played from memory, in the
// same run: 16 channels of 44.1 kHz stereo for 10 s of audio, mixed in 10 ms
// blocks on an output that never plays. The streamed side also refills every
// channel through UpdateAuxStreams whenever it is due; "vs_memory" is the
// streamed run's time over the in-memory run's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/support/clock.h"
#include "movieplayer/sound/sound_renderer_snd.h"
#include "platform/sound/sound_system.h"

namespace {

constexpr int kChannels = 16;
constexpr unsigned kRate = 44100;
constexpr int kSeconds = 10;

class NoOutput : public snd::OutputDevice {
public:
    bool Open(snd::OutputType, int&, PullFunction) override { return true; }
    void Close() override {}
};

// Hands out the same PCM the in-memory side plays, as a decoder would: the
// cost measured is the refill path, not the making of the sound.
class PcmStreamer : public GSoundRendererSnd::AuxStreamer {
public:
    explicit PcmStreamer(const std::vector<uint8_t>& pcm) : Pcm(pcm) {}
    unsigned GetPCMData(uint8_t* buffer, unsigned size) override
    {
        const unsigned n = unsigned(std::min<size_t>(size, Pcm.size() - At));
        std::memcpy(buffer, Pcm.data() + At, n);
        At += n;
        return n;
    }
    const std::vector<uint8_t>& Pcm;
    size_t At = 0;
};

struct Rig {
    Rig()
    {
        snd::SetOutputFactory([] { return std::make_unique<NoOutput>(); });
        snd::System::Create(&system);
        system->Init(64);
        renderer = GSoundRendererSnd::CreateSoundRenderer([this] { return now; });
        renderer->Initialize(system, false, false);
    }
    ~Rig()
    {
        renderer->Release();
        system->Release();
        snd::SetOutputFactory(nullptr);
    }
    // Mixes kSeconds in 10 ms blocks, refilling when the renderer asks to.
    void Play(bool refill)
    {
        std::vector<float> mix(2 * 480);
        uint64_t due = now;
        for (int block = 0; block < kSeconds * 100; ++block) {
            if (refill && now >= due) due = now + uint64_t(double(renderer->UpdateAuxStreams()) * 1e6);
            system->Mix(mix.data(), 480);
            now += 10000;
        }
        benchmark::DoNotOptimize(mix.data());
    }
    snd::System* system = nullptr;
    GSoundRendererSnd* renderer = nullptr;
    uint64_t now = 1000000;
};

void BM_StreamedChannelsVsMemory(benchmark::State& state)
{
    // Each channel's 10 s of PCM (a little longer, so the streamed side never runs dry), made once.
    std::vector<std::vector<uint8_t>> pcm(kChannels);
    const size_t frames = size_t(kRate) * (kSeconds + 1);
    for (int c = 0; c < kChannels; ++c) {
        pcm[size_t(c)].resize(frames * 4);
        auto* out = reinterpret_cast<int16_t*>(pcm[size_t(c)].data());
        for (size_t i = 0; i < frames; ++i)
            out[2 * i] = out[2 * i + 1] = int16_t(std::sin(double(i) * (0.01 + 0.001 * c)) * 8000.0);
    }
    double streamed = 0, memory = 0;
    for (auto _ : state) {
        {
            Rig rig;
            std::vector<GSoundChannelSnd*> channels;
            for (int c = 0; c < kChannels; ++c) {
                auto* streamer = new PcmStreamer(pcm[size_t(c)]);
                GSoundSampleSnd* sample = rig.renderer->CreateSampleFromAuxStreamer(
                    streamer, 2, kRate, GSoundRendererSnd::AuxStreamer::PCM_SInt16);
                streamer->Release();
                channels.push_back(sample->Start(false));  // a streamed channel keeps its sample
                sample->Release();
            }
            const auto t0 = std::chrono::steady_clock::now();
            rig.Play(true);
            const double t = bench::SecondsSince(t0);
            state.SetIterationTime(t);
            streamed += t;
            for (GSoundChannelSnd* channel : channels) {
                auto* aux = dynamic_cast<GSoundChannelSndAux*>(channel);
                if (!aux || !aux->IsPlaying() || aux->IsStarved()) state.SkipWithError("a streamed channel ran dry");
                if (channel) channel->Release();
            }
        }
        {
            Rig rig;
            // Channels of in-memory samples play only while their samples live.
            std::vector<GSoundSampleSnd*> samples;
            std::vector<GSoundChannelSnd*> channels;
            for (int c = 0; c < kChannels; ++c) {
                auto* data = new GSoundData(
                    GSoundDataBase::Sample_Raw | GSoundDataBase::Sample_16 | GSoundDataBase::Sample_Stereo, kRate, 0,
                    pcm[size_t(c)].data(), unsigned(pcm[size_t(c)].size()));
                GSoundSampleSnd* sample = rig.renderer->CreateSampleFromData(data);
                data->Release();
                samples.push_back(sample);
                channels.push_back(sample ? sample->Start(false) : nullptr);
            }
            const int playing = rig.system->CountPlayingVoices();
            const auto t0 = std::chrono::steady_clock::now();
            rig.Play(false);
            memory += bench::SecondsSince(t0);
            if (playing != kChannels || rig.system->CountPlayingVoices() != kChannels)
                state.SkipWithError("not every in-memory channel played throughout");
            for (GSoundChannelSnd* channel : channels)
                if (channel) channel->Release();
            for (GSoundSampleSnd* sample : samples)
                if (sample) sample->Release();
        }
    }
    state.counters["vs_memory"] = streamed / memory;
}
BENCHMARK(BM_StreamedChannelsVsMemory)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
