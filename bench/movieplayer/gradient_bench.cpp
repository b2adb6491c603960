// Drawing a gradient whose image already exists binds its key in the weak
// resource library and finds the resource there. Measured against a
// std::unordered_map find of the same hash in the same run, reported as a ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/clock.h"
#include "movieplayer/loader/image_resource.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/style/gradient.h"

namespace {

// A menu's worth of distinct gradients, each with its image published.
GPtr<GMvGradientData> MakeGradient(unsigned i)
{
    GPtr<GMvGradientData> g = GPtr<GMvGradientData>::Adopt(new GMvGradientData(i % 2 ? 0x12 : 0x10, 3, false));
    for (unsigned r = 0; r < 3; ++r) {
        (*g)[r].Ratio = uint8_t(r * 120);
        (*g)[r].Color = GColor(0xFF000000u | (i * 2654435761u >> (r * 4)));
    }
    return g;
}

void BM_GradientImageBindVsMapFind(benchmark::State& state)
{
    bench::MovieMemory memory;
    constexpr unsigned Count = 64, Rounds = 256;
    GPtr<GMvResourceLib> lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(false));
    GMvResourceWeakLib* weak = lib->GetWeakLib();
    std::vector<GPtr<GMvGradientData>> gradients;
    std::vector<GPtr<GMvImageResource>> images;
    std::unordered_map<uint32_t, GMvResource*> map;
    for (unsigned i = 0; i < Count; ++i) {
        gradients.push_back(MakeGradient(i));
        images.push_back(GPtr<GMvImageResource>::Adopt(
            gradients.back()->CreateImageResource(weak, nullptr, nullptr, nullptr, nullptr, false)));
        map.emplace(gradients.back()->GetHashCode(), images.back().GetPtr());
    }
    // The key of each gradient, made once as a fill style's first draw does.
    std::vector<GMvResourceKey> keys;
    for (auto& g : gradients) keys.push_back(g->CreateGradientKey());

    double mine = 0, theirs = 0;
    unsigned misses = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (unsigned round = 0; round < Rounds; ++round)
            for (const GMvResourceKey& key : keys) {
                GMvResourceLib::BindHandle handle;
                if (weak->BindResourceKey(&handle, key) != GMvResourceLib::BindHandle::RS_Available) ++misses;
                benchmark::DoNotOptimize(handle.GetResource());
            }
        const double t = bench::SecondsSince(t0);
        state.SetIterationTime(t);
        mine += t;

        t0 = std::chrono::steady_clock::now();
        for (unsigned round = 0; round < Rounds; ++round)
            for (const GMvResourceKey& key : keys) {
                auto it = map.find(key.GetHashCode());
                benchmark::DoNotOptimize(it);
            }
        theirs += bench::SecondsSince(t0);
    }
    if (misses) state.SkipWithError("a published gradient image was not found");
    state.counters["vs_map_find"] = mine / theirs;
    state.SetItemsProcessed(int64_t(state.iterations()) * Count * Rounds);
}
BENCHMARK(BM_GradientImageBindVsMapFind)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
