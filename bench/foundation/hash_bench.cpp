#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/hash.h"

namespace {

// Names of the kinds looked up at load and run time.
const char* const kNames[] = {
    "idle",
    "Drask",
    "attributes/characters/drask.lua",
    "textures/Splats/splats.xml",
    "LoadBaseDraskResources",
    "run_attack_heavy_03",
    "ui/frontend/main_menu_background",
    "SND_footstep_gravel",
};

void BM_HashI(benchmark::State& state)
{
    size_t bytes = 0;
    for (const char* name : kNames) bytes += std::char_traits<char>::length(name);
    for (auto _ : state) {
        for (const char* name : kNames) {
            benchmark::DoNotOptimize(name);
            benchmark::DoNotOptimize(Util::HashI(name));
        }
    }
    state.SetItemsProcessed(state.iterations() * std::size(kNames));
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_HashI);

void BM_GenerateCRC32(benchmark::State& state)
{
    std::vector<unsigned char> data(state.range(0));
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 131);
    for (auto _ : state) benchmark::DoNotOptimize(Util::GenerateCRC32(data.data(), data.size()));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_GenerateCRC32)->Arg(64)->Arg(4096);

}  // namespace
