// Sorting and splitting against baselines in the same run.
// sort(Array.NUMERIC) of 10^5 numbers against std::sort of the same doubles
// (goal: at most 4x); String.split of 1 MiB of comma-separated fields at ","
// against splitting a std::string_view into views (goal: at most 2x). The
// pieces become strings as they are read, so split and a read of every
// piece is printed as well (no goal).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "bench_support.h"
#include "movieplayer/builtins/as_array.h"
#include "movieplayer/builtins/as_array_sort.h"
#include "movieplayer/builtins/as_string_class.h"
#include "movieplayer/builtins/builtin_classes.h"
#include "movieplayer/script/as_class_table.h"

namespace {

constexpr int SortBenchCount = 100000;
constexpr size_t SortBenchSplitBytes = 1 << 20;
constexpr double SortBenchSortGoal = 4.0;
constexpr double SortBenchSplitGoal = 2.0;

// One movie's script world with the built-in classes.
struct SortBenchWorld {
    explicit SortBenchWorld(GMemoryHeap* heap)
    {
        GMvRegisterBuiltinClasses(Table);
        GC = std::make_unique<GASGlobalContext>(heap, &Collector, &Table);
        Env = std::make_unique<GASEnvironment>(GC.get(), nullptr, nullptr, nullptr, 8);
        for (const char* name : {"Array", "String"}) {
            GASValue v;
            GC->GetGlobal()->GetMemberRaw(Env->GetSC(), Env->CreateString(name), &v);
            v.ToFunction(Env.get());
        }
    }
    ~SortBenchWorld()
    {
        Env.reset();
        GC.reset();
    }
    // The method is looked up on every call, as a script's call does.
    GASValue CallMethod(GASObject* self, const GASString& name, int nargs)
    {
        GASValue m, result;
        self->GetMember(Env.get(), name, &m);
        m.ToFunction(Env.get()).Invoke(GASFnCall(&result, self, Env.get(), nargs, Env->GetTopIndex()));
        return result;
    }

    GASScriptClassTable Table;
    GASRefCountCollector Collector;
    std::unique_ptr<GASGlobalContext> GC;
    std::unique_ptr<GASEnvironment> Env;
};

GMemoryHeap* SortBenchHeap(const char* name)
{
    GMemoryHeap::HeapDesc desc;
    desc.Flags = GMemoryHeap::HeapFlag_NoLocks;
    desc.Granularity = 0x10000;
    return GMemory::pGlobalHeap->CreateHeap(name, desc);
}

double SortBenchScriptSort(SortBenchWorld& w, const std::vector<double>& keys)
{
    GPtr<GASArrayObject> a = GPtr<GASArrayObject>::Adopt(new GASArrayObject(w.Env.get()));
    for (double k : keys) a->PushBack(GASValue(k));
    w.Env->Push(GASValue(int(GASArraySort_Numeric)));
    const auto start = std::chrono::steady_clock::now();
    w.CallMethod(a.GetPtr(), w.Env->CreateString("sort"), 1);
    const double seconds = bench::SecondsSince(start);
    w.Env->Drop(1);
    for (int i = 1; i < a->GetElementCount(); ++i)
        if (a->ElementAt(i - 1)->ToNumber(w.Env.get()) > a->ElementAt(i)->ToNumber(w.Env.get())) std::abort();
    return seconds;
}

double SortBenchStdSort(std::vector<double> keys)
{
    const auto start = std::chrono::steady_clock::now();
    std::sort(keys.begin(), keys.end());
    const double seconds = bench::SecondsSince(start);
    benchmark::DoNotOptimize(keys.data());
    return seconds;
}

// Fields as a data file holds them: numbers and a small vocabulary of words.
std::string SortBenchSplitText()
{
    static const char* const words[] = {"north", "south", "east", "west", "grunt", "boss", "crate", "door"};
    std::mt19937 rng(11);
    std::string text;
    text.reserve(SortBenchSplitBytes + 16);
    while (text.size() < SortBenchSplitBytes) {
        if (rng() % 3 == 0)
            text += words[rng() % 8];
        else
            text += std::to_string(rng() % 100000);
        text += ',';
    }
    text.resize(SortBenchSplitBytes);
    return text;
}

// With readAll, every element is read too, as a script's loop over the
// pieces reads them.
double SortBenchScriptSplit(SortBenchWorld& w, GASObject* str, size_t expected, bool readAll)
{
    w.Env->Push(GASValue(w.Env->CreateString(",")));
    const auto start = std::chrono::steady_clock::now();
    GASValue parts = w.CallMethod(str, w.Env->CreateString("split"), 1);
    GASObject* a = parts.ToObject(w.Env.get());
    if (!a || a->GetObjectType() != GASObjectInterface::Object_Array) std::abort();
    auto* array = static_cast<GASArrayObject*>(a);
    size_t bytes = 0;
    if (readAll)
        for (int i = 0; i < array->GetElementCount(); ++i)
            bytes += array->ElementAt(i)->ToString(w.Env.get()).GetSize();
    const double seconds = bench::SecondsSince(start);
    w.Env->Drop(1);
    benchmark::DoNotOptimize(bytes);
    if (size_t(array->GetElementCount()) != expected) std::abort();
    return seconds;
}

// parts keeps its capacity from run to run, so the baseline times the split
// rather than the system's page faults.
double SortBenchViewSplit(std::string_view text, std::vector<std::string_view>& parts)
{
    parts.clear();
    const auto start = std::chrono::steady_clock::now();
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(',', from);
        if (at == std::string_view::npos) break;
        parts.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    parts.push_back(text.substr(from));
    const double seconds = bench::SecondsSince(start);
    benchmark::DoNotOptimize(parts.data());
    return seconds;
}

double SortRatio = 0, SplitRatio = 0;

void BM_SortNumericVsStdSort(benchmark::State& state)
{
    bench::MovieMemory memory;
    GMemoryHeap* heap = SortBenchHeap("MovieView \"sort_bench\"");
    std::mt19937 rng(5);
    std::vector<double> keys(SortBenchCount);
    for (double& k : keys) k = std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
    double ours = 1e9, baseline = 1e9;
    {
        SortBenchWorld world(heap);
        for (auto _ : state) {
            for (int i = 0; i < 5; ++i) {
                ours = std::min(ours, SortBenchScriptSort(world, keys));
                baseline = std::min(baseline, SortBenchStdSort(keys));
            }
        }
    }
    heap->Release();
    SortRatio = ours / baseline;
    state.counters["script_ms"] = ours * 1e3;
    state.counters["std_ms"] = baseline * 1e3;
    state.counters["ratio"] = SortRatio;
    // Printed here: a missed goal ends the program before static destructors run.
    std::printf("sort: sort(NUMERIC) of %d / std::sort %.2f (goal <= %.1f)\n", SortBenchCount, SortRatio,
                SortBenchSortGoal);
    bench::CheckGoal(state, "sort(NUMERIC) / std::sort", SortRatio, SortBenchSortGoal);
}
BENCHMARK(BM_SortNumericVsStdSort)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SplitVsStringViewSplit(benchmark::State& state)
{
    bench::MovieMemory memory;
    GMemoryHeap* heap = SortBenchHeap("MovieView \"split_bench\"");
    const std::string text = SortBenchSplitText();
    double ours = 1e9, baseline = 1e9, read = 1e9;
    {
        SortBenchWorld world(heap);
        GPtr<GASObject> str = GPtr<GASObject>::Adopt(
            new GASStringObject(world.Env.get(), world.Env->GetSC()->CreateString(text.data(), unsigned(text.size()))));
        std::vector<std::string_view> parts;
        for (auto _ : state) {
            for (int i = 0; i < 5; ++i) {
                baseline = std::min(baseline, SortBenchViewSplit(text, parts));
                ours = std::min(ours, SortBenchScriptSplit(world, str.GetPtr(), parts.size(), false));
                read = std::min(read, SortBenchScriptSplit(world, str.GetPtr(), parts.size(), true));
            }
        }
    }
    heap->Release();
    SplitRatio = ours / baseline;
    state.counters["script_ms"] = ours * 1e3;
    state.counters["view_ms"] = baseline * 1e3;
    state.counters["read_ms"] = read * 1e3;
    state.counters["ratio"] = SplitRatio;
    std::printf("sort: split of 1 MiB at \",\" and a read of every piece / std::string_view split %.2f (no goal)\n",
                read / baseline);
    std::printf("sort: split of 1 MiB at \",\" / std::string_view split %.2f (goal <= %.1f)\n", SplitRatio,
                SortBenchSplitGoal);
    bench::CheckGoal(state, "split(\",\") of 1 MiB / std::string_view split", SplitRatio, SortBenchSplitGoal);
}
BENCHMARK(BM_SplitVsStringViewSplit)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
