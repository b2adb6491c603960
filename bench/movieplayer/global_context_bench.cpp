// A movie's script world is cheap to make because only four classes are
// built eagerly: constructing a context (with its Init) should cost at most
// half of constructing one and then resolving every class of its table.
#include <algorithm>
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/goal.h"
#include "movieplayer/builtins/builtin_classes.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_object.h"

namespace {

constexpr int kContexts = 200;

double MakeContexts(const GASScriptClassTable& table, bool resolveAll, unsigned* classes)
{
    GMemoryHeap::HeapDesc desc;
    desc.Flags = GMemoryHeap::HeapFlag_NoLocks;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("MovieView \"bench\"", desc);
    unsigned resolved = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kContexts; ++i) {
        GASRefCountCollector collector;
        auto gc = std::make_unique<GASGlobalContext>(heap, &collector, &table);
        if (resolveAll) {
            const GASScriptClassTable::LazyRow* rows = table.GetLazyRows();
            for (unsigned r = 0; r < GASScriptClassTable::LazyRowCount; ++r)
                resolved += gc->GetPrototype(rows[r].Type) != nullptr;
        }
        for (unsigned type : {1u, 7u, 6u, 26u}) resolved += gc->GetPrototype(type) != nullptr;
        gc.reset();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    heap->Release();
    *classes = resolved;
    return seconds;
}

void BM_GlobalContextInitVsAllClasses(benchmark::State& state)
{
    bench::MovieMemory memory;
    GASScriptClassTable table;
    GMvRegisterBuiltinClasses(table);
    double bestInit = 1e30, bestAll = 1e30;
    for (auto _ : state) {
        unsigned eager = 0, all = 0;
        const double a = MakeContexts(table, false, &eager);
        const double b = MakeContexts(table, true, &all);
        state.SetIterationTime(a);
        bestInit = std::min(bestInit, a);
        bestAll = std::min(bestAll, b);
        if (eager != 4u * kContexts || all != 35u * kContexts) state.SkipWithError("a class is missing");
    }
    const double ratio = bestInit / bestAll;
    state.counters["init_us"] = bestInit * 1e6 / kContexts;
    state.counters["all_classes_us"] = bestAll * 1e6 / kContexts;
    state.counters["init_vs_all"] = ratio;
    bench::CheckGoal(state, "context Init / context with all 35 classes resolved", ratio, 0.5);
}
BENCHMARK(BM_GlobalContextInitVsAllClasses)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
