// Loading a generated 200 KB data file through LuaObject (state with the
// default libraries, file cache, allocation hooks) against the plain library
// compiling and running the same text. The layer should cost at most 1.3x.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <physfs.h>

#include "bench/support/goal.h"
#include "foundation/lua/lua_object.h"

namespace {

std::string MakeDataText(size_t size)
{
    std::string text = "Data = {\n";
    for (int i = 0; text.size() < size; ++i) {
        char entry[256];
        std::snprintf(entry, sizeof(entry),
                      "  { name = \"item%d\", hp = %d, speed = %d.5, pos = {%d, %d}, tags = {\"a\", \"b%d\"},"
                      " on = %s },\n",
                      i, i * 3, i % 17, i, -i, i % 5, i % 2 ? "true" : "false");
        text += entry;
    }
    return text + "}\n";
}

struct Fixture {
    Fixture()
    {
        text = MakeDataText(200 * 1024);
        char pattern[] = "/tmp/drask-luabench-XXXXXX";
        dir = mkdtemp(pattern);
        std::ofstream(dir + "/data.lua", std::ios::binary) << text;
        PHYSFS_init(nullptr);
        PHYSFS_mount(dir.c_str(), nullptr, 1);
        LuaLibManager::Initialize();
        RegisterLuaAttribFunctions();
        LuaObjectManager::s_instance = new LuaObjectManager();
    }
    ~Fixture()
    {
        delete LuaObjectManager::s_instance;
        LuaObjectManager::s_instance = nullptr;
        LuaLibManager::Finalize();
        PHYSFS_deinit();
        std::filesystem::remove_all(dir);
    }
    std::string text;
    std::string dir;
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

void BM_LuaObjectLoadFile(benchmark::State& state)
{
    Fixture& f = GetFixture();
    for (auto _ : state) {
        LuaObject lua;
        if (!lua.LoadFile("data.lua", DefaultLibTypes)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(lua.GetState());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}
BENCHMARK(BM_LuaObjectLoadFile)->Unit(benchmark::kMicrosecond);

void BM_PlainLoadBuffer(benchmark::State& state)
{
    Fixture& f = GetFixture();
    for (auto _ : state) {
        lua_State* L = luaL_newstate();
        if (luaL_loadbuffer(L, f.text.data(), f.text.size(), "data.lua") != 0 || lua_pcall(L, 0, 0, 0) != 0)
            state.SkipWithError("load failed");
        lua_close(L);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}
BENCHMARK(BM_PlainLoadBuffer)->Unit(benchmark::kMicrosecond);

// Both in turn, best of each; fails when the layer costs more than 1.3x.
void BM_LuaLayerVsPlain(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Fixture& f = GetFixture();
    double layerBest = 1e30, plainBest = 1e30;
    bool ok = true;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            LuaObject lua;
            ok = lua.LoadFile("data.lua", DefaultLibTypes) && ok;
        }
        layerBest = std::min(layerBest, std::chrono::duration<double>(Clock::now() - t0).count());
        t0 = Clock::now();
        lua_State* L = luaL_newstate();
        ok = luaL_loadbuffer(L, f.text.data(), f.text.size(), "data.lua") == 0 && lua_pcall(L, 0, 0, 0) == 0 && ok;
        lua_close(L);
        plainBest = std::min(plainBest, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    const double ratio = layerBest / plainBest;
    state.counters["layer_vs_plain"] = ratio;
    if (!ok)
        state.SkipWithError("load failed");
    else
        bench::JudgeGoal(state, ratio <= 1.3,
                         "the Lua layer costs " + std::to_string(ratio) + "x the plain library, goal 1.3x");
}
BENCHMARK(BM_LuaLayerVsPlain)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
