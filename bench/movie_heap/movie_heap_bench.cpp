// A movie's heap with its limit handler against the same heap without one:
// 10^5 mixed allocations and frees, both in the same run. The handler raises
// the limit in quarter-footprint steps and collects when the heap grows too
// fast; it may cost at most 30% over the heap alone. Exits non-zero past that.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/goal.h"
#include "movieplayer/kernel/gsystem.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/movie/movie_root.h"

namespace {

struct Op {
    bool Alloc;
    unsigned Size;
    unsigned Slot;
};

// 10^5 operations with up to 2000 blocks of 16 bytes to 8 KiB alive.
std::vector<Op> Trace()
{
    std::mt19937 rng(85);
    std::vector<Op> trace;
    std::vector<unsigned> live;
    unsigned slots = 0;
    while (trace.size() < 100000) {
        if (live.empty() || (live.size() < 2000 && rng() % 3 != 0)) {
            trace.push_back({true, unsigned(16u + rng() % (8 * 1024)), slots});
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

// One replay on a new movie-like heap; with a handler, its limit starts as a
// movie's does.
double Replay(const std::vector<Op>& trace, GMvMovieRoot* root, bool withHandler)
{
    GMemoryHeap::HeapDesc desc = bench::GameDesc();
    desc.Flags = GMemoryHeap::HeapFlag_NoLocks | GMemoryHeap::HeapFlag_TinyBlocks;
    desc.Limit = withHandler ? GMvMovieRoot::InitialHeapLimit : 0;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("MovieView \"bench\"", desc);
    GMvMovieRoot::HeapLimit limit;
    limit.pRoot = root;
    limit.GrowthFactor = 0.25f;
    limit.LimitNow = heap->GetLimit();
    if (withHandler) heap->SetLimitHandler(&limit);
    std::vector<void*> ptrs(trace.size());
    const auto start = std::chrono::steady_clock::now();
    for (const Op& op : trace) {
        if (op.Alloc)
            ptrs[op.Slot] = heap->Alloc(op.Size);
        else
            GMemoryHeap::Free(ptrs[op.Slot]);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    heap->SetLimitHandler(nullptr);
    heap->Release();
    return seconds;
}

void BM_MovieHeapWithLimitHandlerVsWithout(benchmark::State& state)
{
    static const std::vector<Op> trace = Trace();
    bench::MovieMemory memory;
    auto root = GPtr<GMvMovieRoot>::Adopt(new GMvMovieRoot(nullptr));
    double with = 0, without = 0;
    for (auto _ : state) {
        const double t = Replay(trace, root.GetPtr(), true);
        state.SetIterationTime(t);
        with += t;
        without += Replay(trace, root.GetPtr(), false);
    }
    const double ratio = with / without;
    state.counters["vs_no_handler"] = ratio;
    state.counters["collections"] = root->GetCollector().EmergencyCollections;
    state.SetItemsProcessed(state.iterations() * trace.size());
    root = nullptr;
    bench::CheckGoal(state, "movie heap with limit handler / without", ratio, 1.3);
}
BENCHMARK(BM_MovieHeapWithLimitHandlerVsWithout)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
