// A display list under random timeline and script traffic against the same
// traffic on a std::multimap, and its cached name lookups against cold ones.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "bench_support.h"
#include "movieplayer/display/display_list.h"

namespace {

constexpr double DisplayListGoal = 1.5;
constexpr double NameLookupGoal = 0.2;
constexpr int DisplayListOps = 10000;
constexpr int DisplayListMaxDepth = 20000;

class BenchCharacter : public GMvCharacter {
public:
    explicit BenchCharacter(const std::string& name = std::string()) : Name(name)
    {
        if (!Name.empty()) Flags = uint8_t(Flags | Flag_ScriptCharacter);
    }
    const char* GetCharacterName() override { return Name.c_str(); }
    std::string Name;
};

struct DisplayOp {
    int Kind;  // 0 add, 1 move, 2 remove, 3 swap
    int Depth, Depth2;
};

std::vector<DisplayOp> DisplayOps()
{
    std::mt19937 rng(20000);
    std::uniform_int_distribution<int> depth(0, DisplayListMaxDepth), kind(0, 3);
    std::vector<DisplayOp> ops(DisplayListOps);
    for (DisplayOp& op : ops) op = {kind(rng), depth(rng), depth(rng)};
    return ops;
}

double TimeDisplayList(const std::vector<DisplayOp>& ops, size_t* finalCount)
{
    const auto start = std::chrono::steady_clock::now();
    {
        GMvDisplayList list;
        GMvCharPosInfo pos;
        for (const DisplayOp& op : ops) {
            pos.Depth = op.Depth;
            switch (op.Kind) {
            case 0: {
                BenchCharacter* ch = new BenchCharacter();
                list.AddDisplayObject(pos, ch, 0);
                ch->Release();
                break;
            }
            case 1:
                pos.Flags = GMvCharPosInfo::Flag_HasMatrix;
                pos.Matrix.M[0][2] = float(op.Depth2);
                list.MoveDisplayObject(pos);
                break;
            case 2:
                list.RemoveDisplayObject(op.Depth, GMvCharPosInfo::InvalidId);
                break;
            default:
                list.SwapDepths(op.Depth, op.Depth2);
                break;
            }
        }
        *finalCount = list.GetCount();
    }
    return bench::SecondsSince(start);
}

// The same traffic on an ordered multimap, newest first among equal depths.
double TimeMultimap(const std::vector<DisplayOp>& ops, size_t* finalCount)
{
    const auto start = std::chrono::steady_clock::now();
    {
        std::multimap<int, GMvCharacter*> map;
        for (const DisplayOp& op : ops) {
            auto first = map.lower_bound(op.Depth);
            const bool taken = first != map.end() && first->first == op.Depth;
            switch (op.Kind) {
            case 0: {
                BenchCharacter* ch = new BenchCharacter();
                ch->Depth = op.Depth;
                map.emplace_hint(first, op.Depth, ch);
                break;
            }
            case 1:
                if (taken) first->second->Matrix.M[0][2] = float(op.Depth2);
                break;
            case 2:
                if (taken) {
                    first->second->Release();
                    map.erase(first);
                }
                break;
            default:
                if (taken && op.Depth != op.Depth2) {
                    auto second = map.lower_bound(op.Depth2);
                    if (second != map.end() && second->first == op.Depth2) {
                        std::swap(first->second, second->second);
                        first->second->Depth = op.Depth;
                        second->second->Depth = op.Depth2;
                    } else {
                        GMvCharacter* ch = first->second;
                        map.erase(first);
                        ch->Depth = op.Depth2;
                        map.emplace_hint(map.lower_bound(op.Depth2), op.Depth2, ch);
                    }
                }
                break;
            }
        }
        *finalCount = map.size();
        for (auto& [depth, ch] : map) ch->Release();
    }
    return bench::SecondsSince(start);
}

double DisplayListRatio = 0;
double NameLookupRatio = 0;

void BM_DisplayListVsMultimap(benchmark::State& state)
{
    bench::MovieMemory memory;
    const std::vector<DisplayOp> ops = DisplayOps();
    double ours = 1e9, baseline = 1e9;
    for (auto _ : state) {
        for (int i = 0; i < 7; ++i) {
            size_t a = 0, b = 0;
            ours = std::min(ours, TimeDisplayList(ops, &a));
            baseline = std::min(baseline, TimeMultimap(ops, &b));
            if (a != b) {
                std::fprintf(stderr, "display list kept %zu entries, the multimap %zu\n", a, b);
                std::exit(1);
            }
        }
    }
    DisplayListRatio = ours / baseline;
    state.counters["list_ms"] = ours * 1e3;
    state.counters["multimap_ms"] = baseline * 1e3;
    state.counters["ratio"] = DisplayListRatio;
    bench::CheckGoal(state, "display list / multimap", DisplayListRatio, DisplayListGoal);
}
BENCHMARK(BM_DisplayListVsMultimap)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same name asked for again and again (the cache answers) against two
// names taken in turn (each a scan of the list).
void BM_RepeatedNameLookup(benchmark::State& state)
{
    bench::MovieMemory memory;
    constexpr int Count = 1000, Lookups = 20000;
    double repeated = 1e9, cold = 1e9;
    {
        GMvDisplayList list;
        GMvCharPosInfo pos;
        for (int i = 0; i < Count; ++i) {
            pos.Depth = i;
            BenchCharacter* ch = new BenchCharacter("clip" + std::to_string(i));
            list.AddDisplayObject(pos, ch, 0);
            ch->Release();
        }
        const char* names[2] = {"clip998", "clip999"};
        for (auto _ : state) {
            for (int round = 0; round < 5; ++round) {
                auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < Lookups; ++i) benchmark::DoNotOptimize(list.GetCharacterByName(names[1], 7));
                repeated = std::min(repeated, bench::SecondsSince(start));
                start = std::chrono::steady_clock::now();
                for (int i = 0; i < Lookups; ++i) benchmark::DoNotOptimize(list.GetCharacterByName(names[i & 1], 7));
                cold = std::min(cold, bench::SecondsSince(start));
            }
        }
    }
    NameLookupRatio = repeated / cold;
    state.counters["repeated_us"] = repeated * 1e6;
    state.counters["cold_us"] = cold * 1e6;
    state.counters["ratio"] = NameLookupRatio;
    bench::CheckGoal(state, "repeated name lookup / cold lookup", NameLookupRatio, NameLookupGoal);
}
BENCHMARK(BM_RepeatedNameLookup)->Iterations(1)->Unit(benchmark::kMillisecond);

struct DisplayListVerdict {
    ~DisplayListVerdict()
    {
        if (DisplayListRatio != 0)
            std::printf("display list: %d random add/move/remove/swap over depths 0-%d / std::multimap %.2f (goal <= %.1f)\n",
                        DisplayListOps, DisplayListMaxDepth, DisplayListRatio, DisplayListGoal);
        if (NameLookupRatio != 0)
            std::printf("display list: repeated name lookup / cold lookup %.3f (goal <= %.1f)\n", NameLookupRatio,
                        NameLookupGoal);
    }
} DisplayListVerdictPrinter;

}  // namespace
