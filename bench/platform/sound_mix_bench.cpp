// Mixing cost of the sound layer. The budget: 32 voices at 48 kHz well under
// 1% of one core, i.e. one second of mix (48000 frames) well under 10 ms.
// Each iteration mixes one SDL-sized block of 1024 frames; the "core_share"
// counter is the share of one core that real-time playback would take.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound/sound_system.h"

namespace {

std::vector<uint8_t> MakeWav(int frames, int channels, int rate)
{
    std::vector<uint8_t> out;
    auto put16 = [&](unsigned v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    auto tag = [&](const char* text) {
        for (; *text; ++text) out.push_back(uint8_t(*text));
    };
    uint32_t bytes = uint32_t(frames * channels * 2);
    tag("RIFF");
    put32(36 + bytes);
    tag("WAVEfmt ");
    put32(16);
    put16(1);
    put16(unsigned(channels));
    put32(uint32_t(rate));
    put32(uint32_t(rate * channels * 2));
    put16(unsigned(channels * 2));
    put16(16);
    tag("data");
    put32(bytes);
    for (int i = 0; i < frames * channels; ++i) put16(uint16_t(int16_t(std::lround(std::sin(i * 0.05) * 12000.0))));
    return out;
}

class NoOutput : public snd::OutputDevice {
public:
    bool Open(snd::OutputType, int&, PullFunction) override { return true; }
    void Close() override {}
};

// state.range(0): voices; range(1): 1 for sources at 44.1 kHz (resampled), 0 for 48 kHz.
void BM_Mix32Voices(benchmark::State& state)
{
    snd::SetOutputFactory([] { return std::make_unique<NoOutput>(); });
    snd::System* system = nullptr;
    snd::System::Create(&system);
    system->Init(64);
    int rate = state.range(1) ? 44100 : 48000;
    std::vector<uint8_t> mono = MakeWav(rate, 1, rate);
    std::vector<uint8_t> stereo = MakeWav(rate, 2, rate);
    snd::Sound* sounds[2] = {};
    system->CreateSoundFromMemory(mono.data(), mono.size(), false, &sounds[0]);
    system->CreateSoundFromMemory(stereo.data(), stereo.size(), false, &sounds[1]);
    for (int i = 0; i < state.range(0); ++i) {
        snd::Channel channel;
        system->PlaySound(sounds[i & 1], false, &channel);
        channel.SetLooping(true);
        channel.SetVolume(0.5f);
        channel.SetPan(float(i % 7) / 7.0f - 0.5f);
    }
    constexpr int kBlock = 1024;
    std::vector<float> out(kBlock * 2);
    for (auto _ : state) {
        system->Mix(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    // Seconds of work per second of audio.
    state.counters["core_share"] = benchmark::Counter(double(state.iterations()) * kBlock / 48000.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    system->Release();
    snd::SetOutputFactory(nullptr);
}
BENCHMARK(BM_Mix32Voices)->Args({32, 0})->Args({32, 1})->Unit(benchmark::kMicrosecond);

}  // namespace
