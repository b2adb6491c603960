// The movie heaps against glibc malloc on recorded traces, in the same run;
// the global heap must stay within 1.5x of malloc and the movie heaps at or
// below it, else the program fails.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "movieplayer/kernel/gsystem.h"
#include "movieplayer/kernel/memory_heap.h"

namespace {

using bench::GameDesc;
using bench::GameLikeHost;

struct Op {
    bool Alloc;
    unsigned Size;  // for an allocation
    unsigned Slot;
};

// One recorded trace of a million operations with a few thousand blocks alive.
std::vector<Op> RecordTrace(unsigned seed, unsigned maxSmall, bool withLarge)
{
    std::mt19937 rng(seed);
    std::vector<Op> trace;
    std::vector<unsigned> live;
    unsigned slots = 0;
    while (trace.size() < 1000000) {
        if (live.empty() || (live.size() < 4000 && rng() % 2)) {
            unsigned size = 1 + rng() % maxSmall;
            if (withLarge && rng() % 100 == 0) size = 1 + rng() % 300000;
            trace.push_back({true, size, slots});
            live.push_back(slots++);
        } else {
            const unsigned at = rng() % live.size();
            trace.push_back({false, 0, live[at]});
            live[at] = live.back();
            live.pop_back();
        }
    }
    for (unsigned s : live) trace.push_back({false, 0, s});
    return trace;
}

template <class A, class F>
double Replay(const std::vector<Op>& trace, std::vector<void*>& ptrs, A&& alloc, F&& free)
{
    const double start = bench::SteadySeconds();
    for (const Op& op : trace) {
        if (op.Alloc) {
            if (ptrs.size() <= op.Slot) ptrs.resize(op.Slot + 1);
            ptrs[op.Slot] = alloc(op.Size);
        } else {
            free(ptrs[op.Slot]);
        }
    }
    return bench::SteadySeconds() - start;
}

// The heap against glibc's malloc on the same trace in the same run: both warm
// (their memory already taken from the system once), in turns, each turn
// starting with the other side so that neither always finds the caches its way.
void RunVsMalloc(benchmark::State& state, const char* what, const std::vector<Op>& trace, unsigned heapFlags,
                 double goal)
{
    GameLikeHost host;
    GSystem::Init(GameDesc(), &host);
    GMemoryHeap::HeapDesc desc = GameDesc();
    desc.Flags = heapFlags;
    GMemoryHeap* heap = heapFlags ? GMemory::pGlobalHeap->CreateHeap("bench", desc) : GMemory::pGlobalHeap;
    std::vector<void*> ptrs;
    auto mineOnce = [&] {
        return Replay(
            trace, ptrs, [&](unsigned size) { return heap->Alloc(size); }, [](void* p) { GMemoryHeap::Free(p); });
    };
    auto theirsOnce = [&] {
        return Replay(
            trace, ptrs, [](unsigned size) { return std::malloc(size); }, [](void* p) { std::free(p); });
    };
    mineOnce();
    theirsOnce();
    double mine = 0, theirs = 0;
    bool mineFirst = true;
    for (auto _ : state) {
        double t;
        if (mineFirst) {
            t = mineOnce();
            theirs += theirsOnce();
        } else {
            theirs += theirsOnce();
            t = mineOnce();
        }
        mineFirst = !mineFirst;
        state.SetIterationTime(t);
        mine += t;
    }
    const double ratio = mine / theirs;
    state.counters["vs_malloc"] = ratio;
    state.SetItemsProcessed(state.iterations() * trace.size());
    if (heap != GMemory::pGlobalHeap) heap->Release();
    GSystem::Destroy();
    bench::CheckGoal(state, std::string(what) + " / glibc malloc", ratio, goal);
}

void BM_GlobalHeapTraceVsMalloc(benchmark::State& state)
{
    static const std::vector<Op> trace = RecordTrace(31, 2048, true);
    RunVsMalloc(state, "global heap trace", trace, 0, 1.5);
}
BENCHMARK(BM_GlobalHeapTraceVsMalloc)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TinyHeapTraceVsMalloc(benchmark::State& state)
{
    static const std::vector<Op> trace = RecordTrace(32, 128, false);
    RunVsMalloc(state, "tiny-block heap trace", trace, GMemoryHeap::HeapFlag_TinyBlocks, 1.0);
}
BENCHMARK(BM_TinyHeapTraceVsMalloc)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same trace on a heap set up like a running movie's: tiny blocks and no
// lock, since only the movie's thread uses it.
void BM_MovieViewHeapTraceVsMalloc(benchmark::State& state)
{
    static const std::vector<Op> trace = RecordTrace(32, 128, false);
    RunVsMalloc(state, "movie view heap trace", trace, GMemoryHeap::HeapFlag_TinyBlocks | GMemoryHeap::HeapFlag_NoLocks,
                1.0);
}
BENCHMARK(BM_MovieViewHeapTraceVsMalloc)->UseManualTime()->Unit(benchmark::kMillisecond);

// Finding the owner is two table reads whatever the number of live blocks.
void BM_GetAllocHeap(benchmark::State& state)
{
    GameLikeHost host;
    GSystem::Init(GameDesc(), &host);
    std::vector<void*> blocks(state.range(0));
    for (void*& p : blocks) p = GMemory::pGlobalHeap->Alloc(32);
    std::mt19937 rng(5);
    std::vector<void*> probes(4096);
    for (void*& p : probes) p = blocks[rng() % blocks.size()];
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(GMemoryHeap::GetAllocHeap(probes[i++ & 4095]));
    for (void* p : blocks) GMemoryHeap::Free(p);
    GSystem::Destroy();
}
BENCHMARK(BM_GetAllocHeap)->Arg(1000)->Arg(1000000);

}  // namespace
