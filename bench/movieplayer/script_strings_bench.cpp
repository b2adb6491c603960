// Interning a name that a movie already holds, against finding the same text
// in a standard hash set of string views, in the same run; reported as a
// ratio (goal: at most 1.5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "movieplayer/script/as_builtin_names.h"
#include "movieplayer/script/as_string_manager.h"

namespace {

constexpr double kScriptStringsGoal = 1.5;
constexpr int NameCount = 10000;

// Names as scripts use them: members, handlers, paths, of 3 to 30 bytes.
std::vector<std::string> MakeNames()
{
    static const char* const stems[] = {"on",   "_mc",   "btn",  "item",  "label", "score", "menu",  "player",
                                        "Text", "frame", "slot", "count", "x",     "y",     "state", "Level"};
    std::mt19937 rng(86);
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    while (names.size() < size_t(NameCount)) {
        std::string name = stems[rng() % 16];
        name += stems[rng() % 16];
        if (rng() % 2) {
            name += '_';
            name += std::to_string(rng() % 1000);
        }
        if (rng() % 4 == 0) {
            name += stems[rng() % 16];
            name += "Handler";
        }
        if (seen.insert(name).second) names.push_back(name);
    }
    std::shuffle(names.begin(), names.end(), rng);
    return names;
}

void BM_InternHeldNamesVsStdFind(benchmark::State& state)
{
    bench::MovieMemory memory;
    GMemoryHeap::HeapDesc desc = bench::GameDesc();
    desc.Flags = GMemoryHeap::HeapFlag_NoLocks;  // a movie heap: one thread
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("movie", desc);
    {
        const std::vector<std::string> names = MakeNames();
        GASStringBuiltinManager builtins(heap);
        GASStringManager* manager = builtins.GetStringManager();
        std::vector<GASString> held;
        held.reserve(names.size());
        std::unordered_set<std::string_view> set;
        for (const std::string& n : names) {
            held.push_back(manager->CreateString(n.data(), unsigned(n.size())));
            set.insert(std::string_view(n));
        }
        size_t misses = 0;
        auto intern = [&] {
            for (size_t i = 0; i < names.size(); ++i) {
                GASStringNode* node = manager->CreateStringNode(names[i].data(), unsigned(names[i].size()));
                benchmark::DoNotOptimize(node);
                misses += node != held[i].GetNode();
            }
        };
        auto find = [&] {
            for (const std::string& n : names) {
                auto it = set.find(std::string_view(n));
                benchmark::DoNotOptimize(it);
                misses += it == set.end();
            }
        };
        // One untimed pass of each first: the first pass after the set-up runs
        // on cold caches.
        intern();
        find();
        // Each side timed on its fastest pass, which a busy machine disturbs least.
        double mine = 1e30, theirs = 1e30;
        for (auto _ : state) {
            auto t0 = std::chrono::steady_clock::now();
            intern();
            const double t = bench::SecondsSince(t0);
            state.SetIterationTime(t);
            mine = std::min(mine, t);

            t0 = std::chrono::steady_clock::now();
            find();
            theirs = std::min(theirs, bench::SecondsSince(t0));
        }
        const double ratio = mine / theirs;
        state.counters["vs_std_find"] = ratio;
        state.counters["ns_per_name"] = mine * 1e9 / double(names.size());
        state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
        if (misses)
            state.SkipWithError("a held name was not found");
        else
            bench::JudgeGoal(state, ratio <= kScriptStringsGoal, "interning a held name costs more than 1.5 standard finds");
    }
    heap->Release();
}
BENCHMARK(BM_InternHeldNamesVsStdFind)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
