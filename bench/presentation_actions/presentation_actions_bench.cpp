// One run of each presentation and effect action, parsed once from its Lua
// table: the time per run and the heap allocations per run (counter
// "allocs_per_run"). The event-raising actions and the speed and warp
// actions allocate nothing; a spawned effect allocates its record's share
// of the effect list, its tags and the owner's entry for it.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "fx/fx_group_nodes.h"
#include "fx/fx_manager.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim_presentation/effect_actions.h"
#include "sim_presentation/sim_fx_manager.h"
#include "sim/simulation.h"
#include "stategraph/actions_presentation.h"
#include "stategraph/presentation_events.h"
#include "bench/sim/bench_physics.h"
#include "bench/support/alloc_counter.h"

namespace {

class BenchSimulation : public Sim::cSimulation {
public:
    BenchSimulation() : cSimulation(nullptr) {}
    ~BenchSimulation() override { PurgeComponents(); }

    GameCamera* CreateDefaultCamera(const CameraParameters&) const override { return nullptr; }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return nullptr; }
    void CreateComponents() override {}
    void SetCharacterPlayerID(Sim::cGameItem*, int, bool) override {}
    Sim::cGameItem* GetCharacterByPlayerID(int) const override { return nullptr; }
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned) const override { return nullptr; }
    unsigned GetPlayerCount() const override { return 1; }

    template <class T>
    T* Add()
    {
        return AddComponent<T>();
    }
};

class Item : public Sim::cGameItem {
public:
    using cGameItem::cGameItem;
    void Build()
    {
        SetPhysicsObject(AddComponent(std::make_unique<Bench::StillPhysics>(this)));
        GetPhysicsObject()->SetPosition(Vect2(100.0f, 0.0f));
    }

protected:
    void CreateComponents() override {}
};

// Hears every event, as the presentation and the HUD would.
struct Listener {
    void OnEvent(const Sim::cSimEvent& event) { mLast = event.GetHashID(); }
    uint32_t mLast = 0;
};

struct World {
    World()
    {
        FX::FXManager::s_instance = &mEffects;
        auto data = std::make_unique<FX::FXObjectData>("spark");
        auto root = std::make_unique<FX::FXRootNode>();
        root->mLifeMode = FX::FXNode::kLoop;
        root->mDuration = 1.0f;
        data->SetRoot(std::move(root));
        mEffects.AddFX(Util::HashI("spark"), std::move(data));
        mEffects.LoadFX("spark", false);  // held while the world lives

        mItems = mSim.Add<Sim::cGameItemManager>();
        mFX = mSim.Add<Sim::cSimFXManager>();
        auto item = std::make_unique<Item>(&mSim, mItems->GetNextID());
        item->Build();
        item->SetControllerID(Sim::CONTROLLER_0);
        item->SetPlayerID(0);
        item->mActivated = true;
        mItem = mItems->AdoptGameItem(std::move(item));
        mSim.GetEventManager()->AddListener<Listener, &Listener::OnEvent>(&mListener);
    }
    ~World()
    {
        mSim.GetEventManager()->RemoveListener<Listener, &Listener::OnEvent>(&mListener);
        FX::FXManager::s_instance = nullptr;
    }

    std::unique_ptr<Sim::SimAction> Parse(const char* table, Sim::SimAction* (*reader)(LuaObject&,
                                                                                         Sim::LevelResourceTracker*))
    {
        LuaObject lua;
        lua.NewState(nullptr);
        lua.DoString((std::string("action = ") + table).c_str());
        lua.PushTable("action");
        std::unique_ptr<Sim::SimAction> action(reader(lua, nullptr));
        lua.PopTable();
        return action;
    }

    FX::FXManager mEffects;
    BenchSimulation mSim;
    Sim::cGameItemManager* mItems = nullptr;
    Sim::cSimFXManager* mFX = nullptr;
    Sim::cGameItem* mItem = nullptr;
    Listener mListener;
};

using Reader = Sim::SimAction* (*)(LuaObject&, Sim::LevelResourceTracker*);

// Runs the action in the item's context (or the simulation's) once per iteration.
void RunAction(benchmark::State& state, const char* table, Reader reader, bool itemContext)
{
    World world;
    const auto action = world.Parse(table, reader);
    const Sim::Context context = itemContext ? Sim::Context(*world.mItem) : Sim::Context(world.mSim);
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = Bench::AllocationCount();
        action->Do(context);
        allocations += Bench::AllocationCount() - before;
    }
    benchmark::DoNotOptimize(world.mListener.mLast);
    state.counters["allocs_per_run"] = benchmark::Counter(double(allocations) / double(state.iterations()));
}

#define ACTION_BENCH(name, table, reader, itemContext) \
    void name(benchmark::State& state) { RunAction(state, table, reader, itemContext); } \
    BENCHMARK(name)

ACTION_BENCH(BM_PlayCinematic, "{ Cinematic = 'intro.lua' }", &Sim::PlayCinematicAction::ParseLua, false);
ACTION_BENCH(BM_StopCinematic, "{}", &Sim::StopCinematicAction::ParseLua, false);
ACTION_BENCH(BM_HelpBox, "{ duration = 2, text = 'Press jump to jump' }", &Sim::ShowHelpBoxAction::ParseLua, false);
ACTION_BENCH(BM_ShowKillStats, "{}", &Sim::cShowKillStats::ParseLua, true);
ACTION_BENCH(BM_LoopLayer, "{ depth = 3, velocity = { 40, 0 }, duration = 1 }", &Sim::LoopLayerAction::ParseLua,
             false);
ACTION_BENCH(BM_SetTranslatorEvent, "{}", &Sim::SetEventTranslatorAction::ParseLua, false);
ACTION_BENCH(BM_AdjustSimSpeed, "{ targetspeed = 0.5, timetotake = 1 }", &Sim::cAdjustSimSpeedAction::ParseLua,
             false);
ACTION_BENCH(BM_SetTimeWarper, "{ action = 2, level = 0.5, time = 1 }", &Sim::cSetTimeWarperAction::ParseLua, true);
ACTION_BENCH(BM_DespawnFXNoMatch, "{ Tag = 'none' }", &Sim::cDespawnEffectAction::ParseLua, false);
ACTION_BENCH(BM_KillFollowFXNoMatch, "{ name = 'spark' }", &Sim::cKillFollowingEffectAction::ParseLua, true);

// "spawnFX" runs; the effects it made are removed every 256 runs, outside the timing.
void RunSpawn(benchmark::State& state, const char* table, bool itemContext)
{
    World world;
    const auto action = world.Parse(table, &Sim::cSpawnEffectAction::ParseLua);
    const Sim::Context context = itemContext ? Sim::Context(*world.mItem) : Sim::Context(world.mSim);
    uint64_t allocations = 0;
    int spawned = 0;
    for (auto _ : state) {
        const uint64_t before = Bench::AllocationCount();
        action->Do(context);
        allocations += Bench::AllocationCount() - before;
        if (++spawned == 256) {
            state.PauseTiming();
            world.mFX->DespawnFX(Util::HashI("bench"));
            spawned = 0;
            state.ResumeTiming();
        }
    }
    state.counters["allocs_per_run"] = benchmark::Counter(double(allocations) / double(state.iterations()));
}

void BM_SpawnFXOwned(benchmark::State& state)
{
    RunSpawn(state, "{ FX = 'spark', Position = { 10, 5 }, scale = 2, rotation = 0.3, follow = true, Tags = { 'bench' } }",
             true);
}
BENCHMARK(BM_SpawnFXOwned);

void BM_SpawnFXFree(benchmark::State& state)
{
    RunSpawn(state, "{ FX = 'spark', Position = { 10, 5 }, depth = 2, Tags = { 'bench' } }", false);
}
BENCHMARK(BM_SpawnFXFree);

// A spawn of an effect that is not loaded: the id is used, nothing is made.
ACTION_BENCH(BM_SpawnFXMissing, "{ FX = 'nothing' }", &Sim::cSpawnEffectAction::ParseLua, true);

// Removal of 64 matching effects at a time.
void BM_KillFollowFX64(benchmark::State& state)
{
    World world;
    const auto spawn = world.Parse("{ FX = 'spark' }", &Sim::cSpawnEffectAction::ParseLua);
    const auto kill = world.Parse("{ name = 'spark' }", &Sim::cKillFollowingEffectAction::ParseLua);
    const Sim::Context context(*world.mItem);
    uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 64; ++i) spawn->Do(context);
        state.ResumeTiming();
        const uint64_t before = Bench::AllocationCount();
        kill->Do(context);
        allocations += Bench::AllocationCount() - before;
    }
    state.counters["allocs_per_run"] = benchmark::Counter(double(allocations) / double(state.iterations()));
}
BENCHMARK(BM_KillFollowFX64);

}  // namespace
