// The script collector against Lua's in the same run: one full collection of
// 10^5 unreachable objects in pairs that refer to each other, against a full
// Lua collection of as many tables in such pairs. Only the collection is
// timed; the ratio is printed and the goal is at most 3.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <lua.hpp>

#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "bench_support.h"
#include "movieplayer/script/ref_count_collector.h"

namespace {

constexpr double CollectorGoal = 3.0;
constexpr int CollectorObjects = 100000;

// A script object with one member that holds another.
class PairNode : public GRefCountBaseGC<323> {
public:
    explicit PairNode(GRefCountCollectorCore* c) : GRefCountBaseGC<323>(c) {}
    void ExecuteForEachChild_GC(GRefCountGCVisitor& visit) const override { visit(Other); }
    void Finalize_GC() override { Other = nullptr; }
    PairNode* Other = nullptr;
};

// Builds the pairs, both members released by their makers, and times the
// collection that frees them.
double TimeScriptCollect(GMemoryHeap* heap, GASRefCountCollector& collector)
{
    for (int i = 0; i < CollectorObjects / 2; ++i) {
        auto* a = new (heap) PairNode(&collector);
        auto* b = new (heap) PairNode(&collector);
        if (!a || !b) std::abort();
        a->Other = b;
        b->AddRef();
        b->Other = a;
        a->AddRef();
        a->Release();
        b->Release();
    }
    GRefCountCollectorCore::Stats stats;
    const auto start = std::chrono::steady_clock::now();
    collector.Collect(&stats);
    const double seconds = bench::SecondsSince(start);
    if (stats.ObjectsFreed != unsigned(CollectorObjects)) {
        std::fprintf(stderr, "collector freed %u of %d objects\n", stats.ObjectsFreed, CollectorObjects);
        std::exit(1);
    }
    return seconds;
}

double TimeLuaCollect(lua_State* L)
{
    lua_gc(L, LUA_GCSTOP, 0);
    for (int i = 0; i < CollectorObjects / 2; ++i) {
        lua_createtable(L, 1, 0);
        lua_createtable(L, 1, 0);
        lua_pushvalue(L, -2);
        lua_rawseti(L, -2, 1);
        lua_rawseti(L, -2, 1);
        lua_pop(L, 1);
    }
    const auto start = std::chrono::steady_clock::now();
    lua_gc(L, LUA_GCCOLLECT, 0);
    const double seconds = bench::SecondsSince(start);
    lua_gc(L, LUA_GCRESTART, 0);
    return seconds;
}

double CollectorRatio = 0;

void BM_CollectorVsLuaCycles(benchmark::State& state)
{
    bench::MovieMemory memory;
    GMemoryHeap::HeapDesc desc;
    desc.Flags = GMemoryHeap::HeapFlag_NoLocks;
    desc.Granularity = 0x10000;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("MovieView \"collector_bench\"", desc);
    lua_State* L = luaL_newstate();
    double ours = 1e9, lua = 1e9;
    for (auto _ : state) {
        // The best of five of each, to keep noise out of the ratio.
        for (int i = 0; i < 5; ++i) {
            {
                GASRefCountCollector collector;
                ours = std::min(ours, TimeScriptCollect(heap, collector));
            }
            lua = std::min(lua, TimeLuaCollect(L));
        }
    }
    lua_close(L);
    heap->Release();
    CollectorRatio = ours / lua;
    state.counters["script_ms"] = ours * 1e3;
    state.counters["lua_ms"] = lua * 1e3;
    state.counters["ratio"] = CollectorRatio;
    bench::CheckGoal(state, "collector cycles / Lua full collection", CollectorRatio, CollectorGoal);
}
BENCHMARK(BM_CollectorVsLuaCycles)->Iterations(1)->Unit(benchmark::kMillisecond);

struct CollectorVerdict {
    ~CollectorVerdict()
    {
        if (CollectorRatio == 0) return;
        std::printf("collector: Collect of %d objects in pairs / lua_gc(LUA_GCCOLLECT) %.2f (goal <= %.1f)\n",
                    CollectorObjects, CollectorRatio, CollectorGoal);
    }
} CollectorVerdictPrinter;

}  // namespace
