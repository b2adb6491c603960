// A member read that climbs three prototypes, against the same read in Lua
// through three __index tables. The script object should cost at most twice
// Lua's lua_getfield.
#include <algorithm>
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "bench/movieplayer/bench_support.h"
#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "movieplayer/script/as_object.h"

namespace {

constexpr int kProtoReads = 1000000;

// Each level holds a few members of its own, as class prototypes do.
double ReadThroughPrototypes(double* sum)
{
    auto gc = std::make_unique<GASGlobalContext>();
    GASStringContext sc(gc.get(), 8);
    GPtr<GASObject> top = GPtr<GASObject>::Adopt(new GASObject(&sc, nullptr));
    GPtr<GASObject> mid = GPtr<GASObject>::Adopt(new GASObject(&sc, top.GetPtr()));
    GPtr<GASObject> low = GPtr<GASObject>::Adopt(new GASObject(&sc, mid.GetPtr()));
    GPtr<GASObject> object = GPtr<GASObject>::Adopt(new GASObject(&sc, low.GetPtr()));
    const char* filler[] = {"alpha", "beta", "gamma", "delta"};
    for (GASObject* o : {top.GetPtr(), mid.GetPtr(), low.GetPtr(), object.GetPtr()})
        for (const char* name : filler) o->SetMemberRaw(&sc, sc.CreateString(name), GASValue(1));
    top->SetMemberRaw(&sc, sc.CreateString("value"), GASValue(2.5));
    const GASString key = sc.CreateString("value");

    GASValue v;
    double total = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kProtoReads; ++i) {
        object->GetMemberRaw(&sc, key, &v);
        total += v.GetNumberRaw();
    }
    const double seconds = bench::SecondsSince(t0);
    *sum = total;
    return seconds;
}

double ReadThroughIndexTables(double* sum)
{
    lua_State* L = luaL_newstate();
    // Four tables, each the __index of the one below: object, low, mid, top.
    for (int level = 0; level < 4; ++level) {
        lua_newtable(L);
        for (const char* name : {"alpha", "beta", "gamma", "delta"}) {
            lua_pushnumber(L, 1);
            lua_setfield(L, -2, name);
        }
    }
    lua_pushnumber(L, 2.5);
    lua_setfield(L, -2, "value");  // on top
    for (int level = 0; level < 3; ++level) {
        lua_newtable(L);       // metatable
        lua_pushvalue(L, -2);  // the upper table
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -3);
        lua_pop(L, 1);  // the upper table is now reached through the lower one
    }
    double total = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kProtoReads; ++i) {
        lua_getfield(L, -1, "value");
        total += lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    const double seconds = bench::SecondsSince(t0);
    lua_close(L);
    *sum = total;
    return seconds;
}

void BM_PrototypeReadVsLuaIndex(benchmark::State& state)
{
    bench::MovieMemory memory;
    double bestOurs = 1e30, bestLua = 1e30;
    for (auto _ : state) {
        double ours = 0, lua = 0;
        const double a = ReadThroughPrototypes(&ours);
        const double b = ReadThroughIndexTables(&lua);
        state.SetIterationTime(a);
        bestOurs = std::min(bestOurs, a);
        bestLua = std::min(bestLua, b);
        if (ours != lua || ours != 2.5 * kProtoReads) state.SkipWithError("the reads disagree");
    }
    const double ratio = bestOurs / bestLua;
    state.counters["proto_ns"] = bestOurs * 1e9 / kProtoReads;
    state.counters["lua_ns"] = bestLua * 1e9 / kProtoReads;
    state.counters["proto_vs_lua"] = ratio;
    bench::CheckGoal(state, "3-level prototype read / lua_getfield through 3 __index", ratio, 2.0);
}
BENCHMARK(BM_PrototypeReadVsLuaIndex)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
