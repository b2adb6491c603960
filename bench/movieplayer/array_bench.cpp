// The script array against baselines in the same run. Pushing 10^5 integers
// through the push method and summing them by index name, as a script does,
// against the same loops as a Lua 5.1 chunk over a table (goal: at most
// 1.5x). Sorting is measured in sort_bench.cpp.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <lua.hpp>

#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "bench_support.h"
#include "movieplayer/builtins/as_array.h"
#include "movieplayer/builtins/builtin_classes.h"
#include "movieplayer/script/as_class_table.h"

namespace {

constexpr int ArrayBenchCount = 100000;
constexpr double ArrayPushSumGoal = 1.5;

// One movie's script world.
struct ArrayWorld {
    explicit ArrayWorld(GMemoryHeap* heap)
    {
        GMvRegisterBuiltinClasses(Table);
        GC = std::make_unique<GASGlobalContext>(heap, &Collector, &Table);
        Env = std::make_unique<GASEnvironment>(GC.get(), nullptr, nullptr, nullptr, 8);
        GASValue v;
        GC->GetGlobal()->GetMemberRaw(Env->GetSC(), Env->CreateString("Array"), &v);
        Proto = GASObject::GetPrototype(GC.get(), GASBuiltin_Array);
    }
    ~ArrayWorld()
    {
        Env.reset();
        GC.reset();
    }
    // The name comes interned, as from a constant pool; the method is looked
    // up on every call, as a script's call does.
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
    GASObject* Proto = nullptr;
};

double TimePushSum(ArrayWorld& w)
{
    const auto start = std::chrono::steady_clock::now();
    GPtr<GASArrayObject> a = GPtr<GASArrayObject>::Adopt(new GASArrayObject(w.Env.get()));
    const GASString push = w.Env->CreateString("push");
    for (int i = 0; i < ArrayBenchCount; ++i) {
        w.Env->Push(GASValue(i));
        w.CallMethod(a.GetPtr(), push, 1);
        w.Env->Drop(1);
    }
    double sum = 0;
    char name[16];
    for (int i = 0; i < ArrayBenchCount; ++i) {
        // The name's digits as a script's number gives them; to_chars keeps
        // the harness's formatting out of the time measured.
        const char* nameEnd = std::to_chars(name, name + sizeof name, i).ptr;
        GASValue v;
        a->GetMemberRaw(w.Env->GetSC(), w.Env->GetSC()->CreateString(name, unsigned(nameEnd - name)), &v);
        sum += v.ToNumber(w.Env.get());
    }
    const double seconds = bench::SecondsSince(start);
    if (sum != double(ArrayBenchCount) * (ArrayBenchCount - 1) / 2) std::abort();
    return seconds;
}

double TimeLuaPushSum(lua_State* L)
{
    static const char chunk[] =
        "local t = {} for i = 0, 99999 do t[#t + 1] = i end "
        "local s = 0 for i = 1, #t do s = s + t[i] end return s";
    if (luaL_loadstring(L, chunk) != 0) std::abort();
    const auto start = std::chrono::steady_clock::now();
    if (lua_pcall(L, 0, 1, 0) != 0) std::abort();
    const double seconds = bench::SecondsSince(start);
    lua_pop(L, 1);
    return seconds;
}

void BM_ArrayPushSumVsLuaTable(benchmark::State& state)
{
    bench::MovieMemory memory;
    GMemoryHeap::HeapDesc desc;
    desc.Flags = GMemoryHeap::HeapFlag_NoLocks;
    desc.Granularity = 0x10000;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("MovieView \"array_bench\"", desc);
    lua_State* L = luaL_newstate();
    double ours = 1e9, lua = 1e9;
    {
        ArrayWorld world(heap);
        for (auto _ : state) {
            for (int i = 0; i < 5; ++i) {
                ours = std::min(ours, TimePushSum(world));
                lua = std::min(lua, TimeLuaPushSum(L));
            }
        }
    }
    lua_close(L);
    heap->Release();
    const double ratio = ours / lua;
    state.counters["script_ms"] = ours * 1e3;
    state.counters["lua_ms"] = lua * 1e3;
    state.counters["ratio"] = ratio;
    // Printed here: a missed goal elsewhere in the program ends it before
    // static destructors run.
    std::printf("array: push + index sum of %d / Lua table %.2f (goal <= %.1f)\n", ArrayBenchCount, ratio,
                ArrayPushSumGoal);
    bench::CheckGoal(state, "array push and index sum / Lua table", ratio, ArrayPushSumGoal);
}
BENCHMARK(BM_ArrayPushSumVsLuaTable)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
