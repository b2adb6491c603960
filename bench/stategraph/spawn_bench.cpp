// 1,000 runs of a "spawncharacter" action against 1,000 bare AddGameItem
// calls for the same attributes, each round in a fresh simulation.
// BM_SpawnVsAddGameItem reports how many times dearer the action is and fails
// above 2.

#include <benchmark/benchmark.h>

#include <physfs.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/sim/bench_physics.h"
#include "bench/support/goal.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_lib.h"
#include "foundation/lua/lua_object.h"
#include "sim/attributes_manager.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/simulation.h"
#include "stategraph/action_factory.h"
#include "stategraph/spawn_actions.h"

// Its own namespace: a unity unit joins this file with other benchmarks.
namespace spawn_bench {
namespace {

constexpr int kSpawns = 1000;

using Physics = Bench::StillPhysics;

class StateGraph : public Sim::cItemStateGraph {
public:
    using cItemStateGraph::cItemStateGraph;
    uint32_t GetHashName() const override { return Sim::ComponentID::kStateGraphState; }
    void Serialize(Serializer&) override {}
    bool HasTag(unsigned) const override { return false; }
    void GoToState(unsigned state) override { mState = state; }
    void ProcessEvent(unsigned event) override { mLastEvent = event; }
    void SetStateGraph(unsigned) override {}
    float GetTimeInState() const override { return 0.0f; }
    bool GetAnimation(uint32_t&, int32_t&, bool&) const override { return false; }
    bool GetNamedPosition(unsigned, Vect2&) const override { return false; }
    uint32_t mState = 0;
    uint32_t mLastEvent = 0;
};

class Item : public Sim::cGameItem {
public:
    using cGameItem::cGameItem;

protected:
    void CreateComponents() override
    {
        mStateGraph = AddComponent(std::make_unique<StateGraph>(this));
        SetPhysicsObject(AddComponent(std::make_unique<Physics>(this)));
    }
};

class Simulation : public Sim::cSimulation {
public:
    Simulation() : cSimulation(nullptr) {}
    ~Simulation() override { PurgeComponents(); }
    GameCamera* CreateDefaultCamera(const CameraParameters&) const override { return nullptr; }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return new Item(this, Sim::cGameItem::kNone); }
    void CreateComponents() override
    {
        PurgeComponents();
        AddComponent<Sim::cGameItemManager>();
    }
    void SetCharacterPlayerID(Sim::cGameItem*, int, bool) override {}
    Sim::cGameItem* GetCharacterByPlayerID(int) const override { return nullptr; }
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned) const override { return nullptr; }
    unsigned GetPlayerCount() const override { return 0; }
};

// The attribute file in a temporary folder mounted as the file system root,
// and the action read from a table.
class Fixture {
public:
    Fixture()
    {
        char pattern[] = "/tmp/drask-bench-XXXXXX";
        if (!mkdtemp(pattern)) return;
        mDir = pattern;
        std::filesystem::create_directories(mDir + "/attributes/characters");
        std::ofstream(mDir + "/attributes/characters/grunt.lua")
            << "grunt = { type = 'ai', Physics = { Radius = 16 }, Tags = { 'enemy' } }";
        PHYSFS_init(nullptr);
        PHYSFS_mount(mDir.c_str(), nullptr, 1);
        db::LogSystem::s_instance = new db::LogSystem();
        LuaLibManager::Initialize();
        RegisterLuaAttribFunctions();
        LuaObjectManager::s_instance = new LuaObjectManager();
        Sim::cAttributesManager::s_instance = &mManager;
        Sim::SimActionFactory::mTheFactory = &mFactory;
        LuaObject lua;
        lua.NewState(nullptr);
        lua.DoString(
            "action = { Type = 'spawncharacter', Attributes = 'grunt', Position = {100, 50}, facing = 1,"
            "  VarBank = { { Key = 'hp', Value = 3 } }, Tags = { 'wave1' } }");
        if (lua.PushTable("action")) {
            mAction.reset(mFactory.CreateFromLua(lua, nullptr));
            lua.PopTable();
        }
    }
    ~Fixture()
    {
        mAction.reset();
        Sim::SimActionFactory::mTheFactory = nullptr;
        Sim::cAttributesManager::s_instance = nullptr;
        delete LuaObjectManager::s_instance;
        LuaObjectManager::s_instance = nullptr;
        LuaLibManager::Finalize();
        delete db::LogSystem::s_instance;
        db::LogSystem::s_instance = nullptr;
        PHYSFS_deinit();
        if (!mDir.empty()) std::filesystem::remove_all(mDir);
    }
    const Sim::SimAction* Action() const { return mAction.get(); }

private:
    std::string mDir;
    Sim::cAttributesManager mManager;
    Sim::SimActionFactory mFactory;
    std::unique_ptr<Sim::SimAction> mAction;
};

double SpawnSeconds(const Sim::SimAction& action)
{
    Simulation sim;
    sim.Reset();
    const Sim::Context context(sim);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kSpawns; ++i) action.Do(context);
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(sim.GetGameItemManager()->GetNextID());
    return std::chrono::duration<double>(t1 - t0).count();
}

double AddSeconds()
{
    Simulation sim;
    sim.Reset();
    Sim::cGameItemManager* items = sim.GetGameItemManager();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kSpawns; ++i) benchmark::DoNotOptimize(items->AddGameItem("grunt"));
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

void BM_SpawnCharacter(benchmark::State& state)
{
    Fixture fixture;
    if (!fixture.Action()) {
        state.SkipWithError("the action was not made");
        return;
    }
    std::unique_ptr<Simulation> sim;
    for (auto _ : state) {
        state.PauseTiming();
        sim.reset();
        sim = std::make_unique<Simulation>();
        sim->Reset();
        const Sim::Context context(*sim);
        state.ResumeTiming();
        for (int i = 0; i < kSpawns; ++i) fixture.Action()->Do(context);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpawns);
}
BENCHMARK(BM_SpawnCharacter)->Unit(benchmark::kMillisecond);

void BM_BareAddGameItem(benchmark::State& state)
{
    Fixture fixture;
    std::unique_ptr<Simulation> sim;
    for (auto _ : state) {
        state.PauseTiming();
        sim.reset();
        sim = std::make_unique<Simulation>();
        sim->Reset();
        Sim::cGameItemManager* items = sim->GetGameItemManager();
        state.ResumeTiming();
        for (int i = 0; i < kSpawns; ++i) benchmark::DoNotOptimize(items->AddGameItem("grunt"));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpawns);
}
BENCHMARK(BM_BareAddGameItem)->Unit(benchmark::kMillisecond);

void BM_SpawnVsAddGameItem(benchmark::State& state)
{
    Fixture fixture;
    if (!fixture.Action()) {
        state.SkipWithError("the action was not made");
        return;
    }
    // The best round of each over all iterations, so a stray pause does not decide.
    double spawn = 1e9, add = 1e9;
    for (auto _ : state) {
        for (int round = 0; round < 5; ++round) {
            spawn = std::min(spawn, SpawnSeconds(*fixture.Action()));
            add = std::min(add, AddSeconds());
        }
    }
    const double ratio = spawn / add;
    state.counters["spawn_per_add"] = ratio;
    bench::JudgeGoal(state, ratio <= 2.0, "a spawncharacter run costs more than 2 bare AddGameItem calls");
}
BENCHMARK(BM_SpawnVsAddGameItem)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace spawn_bench
