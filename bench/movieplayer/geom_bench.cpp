// p = p.add(q) repeated, each call a method lookup on the Point, a native
// call and a new Point, against Lua 5.1 running p = p + q with a metatable
// whose __add makes a new table. The Point should cost at most twice Lua.
#include <algorithm>
#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "bench/movieplayer/bench_support.h"
#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "movieplayer/builtins/as_point.h"
#include "movieplayer/builtins/builtin_classes.h"
#include "movieplayer/script/as_class_table.h"

namespace {

constexpr int kGeomAdds = 100000;

double AddPoints(double* x)
{
    GASScriptClassTable table;
    GMvRegisterBuiltinClasses(table);
    GASRefCountCollector collector;
    auto gc = std::make_unique<GASGlobalContext>(nullptr, &collector, &table);
    double seconds = 0;
    {
        GASEnvironment env(gc.get(), nullptr, nullptr, nullptr, 8);
        GASValue p, q;
        {
            GPtr<GASPointObject> a = GPtr<GASPointObject>::Adopt(new (gc->GetHeap()) GASPointObject(&env));
            GPtr<GASPointObject> b = GPtr<GASPointObject>::Adopt(new (gc->GetHeap()) GASPointObject(&env));
            b->SetProperties(&env, GPoint<double>(1.5, -0.5));
            p.SetAsObject(a.GetPtr());
            q.SetAsObject(b.GetPtr());
        }
        const GASString add = env.CreateString("add");
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kGeomAdds; ++i) {
            GASObject* self = p.ToObject(&env);
            GASValue method;
            self->GetMember(&env, add, &method);
            env.Push(q);
            GASValue result;
            method.ToFunction(&env).Function->Invoke(GASFnCall(&result, self, &env, 1, env.GetTopIndex()));
            env.Drop(1);
            p = result;
        }
        seconds = bench::SecondsSince(t0);
        *x = p.ToObject(&env)->GetMember(&env, "x", &p) ? p.ToNumber(&env) : 0;
    }
    collector.ForceCollect();
    return seconds;
}

const char kLuaPointAdd[] =
    "local mt = {}\n"
    "mt.__add = function(a, b) return setmetatable({x = a.x + b.x, y = a.y + b.y}, mt) end\n"
    "local p = setmetatable({x = 0, y = 0}, mt)\n"
    "local q = setmetatable({x = 1.5, y = -0.5}, mt)\n"
    "for i = 1, 100000 do p = p + q end\n"
    "return p.x\n";

double AddLuaPoints(double* x)
{
    lua_State* L = luaL_newstate();
    luaopen_base(L);
    lua_settop(L, 0);
    if (luaL_loadstring(L, kLuaPointAdd) != 0) {
        lua_close(L);
        return 0;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = lua_pcall(L, 0, 1, 0);
    const double seconds = bench::SecondsSince(t0);
    *x = rc == 0 ? lua_tonumber(L, -1) : 0;
    lua_close(L);
    return seconds;
}

void BM_PointAddVsLuaMetatable(benchmark::State& state)
{
    bench::MovieMemory memory;
    double bestOurs = 1e30, bestLua = 1e30;
    for (auto _ : state) {
        double ours = 0, lua = 0;
        const double a = AddPoints(&ours);
        const double b = AddLuaPoints(&lua);
        state.SetIterationTime(a);
        bestOurs = std::min(bestOurs, a);
        bestLua = std::min(bestLua, b);
        if (ours != lua || ours != 1.5 * kGeomAdds) state.SkipWithError("the sums disagree");
    }
    const double ratio = bestOurs / bestLua;
    state.counters["point_ns"] = bestOurs * 1e9 / kGeomAdds;
    state.counters["lua_ns"] = bestLua * 1e9 / kGeomAdds;
    state.counters["point_vs_lua"] = ratio;
    bench::CheckGoal(state, "Point add / Lua __add making a table", ratio, 2.0);
}
BENCHMARK(BM_PointAddVsLuaMetatable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
