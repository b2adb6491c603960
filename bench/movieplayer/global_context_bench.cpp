// A movie's script world is cheap to make because only three classes
// (Object, Function, MovieClip) and the built-in objects that are no class
// (Math, Key, Mouse, Selection, Stage) are built eagerly: constructing a
// context (with its Init) should cost at most half of constructing one and
// then resolving every class of its table. The objects' rows are the class
// table's placeholders here but Math's, which the built-in classes fill.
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
constexpr unsigned kEager[] = {GASBuiltin_Object, GASBuiltin_Function, GASBuiltin_MovieClip};
constexpr unsigned kEagerCount = sizeof kEager / sizeof kEager[0];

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
        for (unsigned type : kEager) resolved += gc->GetPrototype(type) != nullptr;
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
        // Every lazy row, and the eager classes asked again.
        if (eager != kEagerCount * kContexts || all != (GASScriptClassTable::LazyRowCount + kEagerCount) * kContexts)
            state.SkipWithError("a class is missing");
    }
    const double ratio = bestInit / bestAll;
    state.counters["init_us"] = bestInit * 1e6 / kContexts;
    state.counters["all_classes_us"] = bestAll * 1e6 / kContexts;
    state.counters["init_vs_all"] = ratio;
    bench::CheckGoal(state, "context Init / context with every class resolved", ratio, 0.5);
}
BENCHMARK(BM_GlobalContextInitVsAllClasses)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
