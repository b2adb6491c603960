// One run of each sound, splat, variable, string-bank and symbol action
// against a small simulation: time per run, and the heap allocations per run
// as the "allocs" counter. Messages go to a poster that drops them.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/sim/bench_physics.h"
#include "bench/support/alloc_counter.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_lib.h"
#include "foundation/lua/lua_object.h"
#include "level/collision_segment.h"
#include "level/level_data.h"
#include "level/map_collision.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/simulation.h"
#include "sim_presentation/splat_actions.h"
#include "sim_presentation/splat_manager.h"
#include "stategraph/actions_bank.h"
#include "stategraph/actions_sound.h"

namespace {

// Answers its position as the game's physics does and stands on a floor.
class StandingPhysics : public Bench::StillPhysics {
public:
    using StillPhysics::StillPhysics;
    bool GetValue(unsigned key, cVariant& value) const override
    {
        if (key != Util::HashI("position")) return false;
        value.SetVect(mPosition);
        return true;
    }
    const Sim::cCollisionSegment* GetCurrentCollisionSegment() const override { return mSegment; }
    const Sim::cCollisionSegment* mSegment = nullptr;
};

class Item : public Sim::cGameItem {
public:
    Item(Sim::cSimulation* sim, uint32_t guid, const Sim::cCollisionSegment* floor) : cGameItem(sim, guid)
    {
        auto* physics = AddComponent(std::make_unique<StandingPhysics>(this));
        physics->SetPosition(Vect2(10, 20));
        physics->mSegment = floor;
        SetPhysicsObject(physics);
        mActivated = true;
    }

protected:
    void CreateComponents() override {}
};

class Simulation : public Sim::cSimulation {
public:
    Simulation() : cSimulation(nullptr) {}
    ~Simulation() override { PurgeComponents(); }
    GameCamera* CreateDefaultCamera(const CameraParameters&) const override { return nullptr; }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return nullptr; }
    void CreateComponents() override
    {
        PurgeComponents();
        AddComponent<Sim::cGameItemManager>()->SetMessagePoster([](const sMessage&) {});
        AddComponent<Sim::cSplatManager>();
    }
    void SetCharacterPlayerID(Sim::cGameItem*, int, bool) override {}
    Sim::cGameItem* GetCharacterByPlayerID(int) const override { return nullptr; }
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned) const override { return nullptr; }
    unsigned GetPlayerCount() const override { return 0; }
    using cSimulation::SetLevelData;
};

using Parser = Sim::SimAction* (*)(LuaObject&, Sim::LevelResourceTracker*);

Sim::SimAction* PrefixedSound(LuaObject& lua, Sim::LevelResourceTracker* tracker)
{
    return Sim::cSpawnSoundAction::ParseLua(lua, tracker, Sim::sSoundPrefixes{"Drask/Character/", "Drask/Music/"});
}

// A simulation with one item on a floor, and the action of one table.
class World {
public:
    World(Parser parse, const char* table)
    {
        db::LogSystem::s_instance = new db::LogSystem();
        LuaLibManager::Initialize();
        mFloor = std::make_unique<Sim::cCollisionSegment>(0, 0, Segment2d(Vect2(-1000, 0), Vect2(1000, 0)), false,
                                                          TagSet{});
        mMap.AddSegment(Segment2d(Vect2(-1000, 0), Vect2(1000, 0)), false, TagSet{});
        mMap.FinalizeCollision();
        mLevel->mMapCollision = &mMap;
        mSim.SetLevelData(mLevel);
        mSim.Reset();
        Sim::cGameItemManager* items = mSim.GetGameItemManager();
        mItem = items->AdoptGameItem(std::make_unique<Item>(&mSim, items->GetNextID(), mFloor.get()));
        LuaObject lua;
        lua.NewState(nullptr);
        const std::string text = std::string("action = ") + table;
        if (lua.DoString(text.c_str()) && lua.PushTable("action")) {
            mAction.reset(parse(lua, nullptr));
            lua.PopTable();
        }
    }
    ~World()
    {
        mAction.reset();
        mLevel->mMapCollision = nullptr;
        LuaLibManager::Finalize();
        delete db::LogSystem::s_instance;
        db::LogSystem::s_instance = nullptr;
    }

    std::unique_ptr<Sim::cCollisionSegment> mFloor;
    Sim::MapCollision mMap;
    std::shared_ptr<Sim::LevelData> mLevel = std::make_shared<Sim::LevelData>();
    Simulation mSim;
    Sim::cGameItem* mItem = nullptr;
    std::unique_ptr<Sim::SimAction> mAction;
};

void RunAction(benchmark::State& state, Parser parse, const char* table, bool inItem)
{
    World world(parse, table);
    if (!world.mAction || !world.mItem) {
        state.SkipWithError("the action or its item was not made");
        return;
    }
    const Sim::Context context = inItem ? Sim::Context(*world.mItem) : Sim::Context(world.mSim);
    const uint64_t before = Bench::AllocationCount();
    for (auto _ : state) {
        world.mAction->Do(context);
        benchmark::ClobberMemory();
    }
    const uint64_t allocations = Bench::AllocationCount() - before;
    state.counters["allocs"] = double(allocations) / double(state.iterations());
}

void BM_PlaySound(benchmark::State& state)
{
    RunAction(state, &PrefixedSound, "{ Type = 'playsound', action = 'playsound', sound = 'hit' }", true);
}
BENCHMARK(BM_PlaySound);

void BM_StartLoopingSound(benchmark::State& state)
{
    RunAction(state, &PrefixedSound, "{ Type = 'playsound', action = 'startlooping', sound = 'hum' }", true);
}
BENCHMARK(BM_StartLoopingSound);

void BM_SetSoundParameter(benchmark::State& state)
{
    RunAction(state, &PrefixedSound, "{ Type = 'playsound', action = 'setparam', sound = 'rain', param = 0.5 }",
              false);
}
BENCHMARK(BM_SetSoundParameter);

void BM_UnknownSoundKind(benchmark::State& state)
{
    RunAction(state, &PrefixedSound, "{ Type = 'playsound', action = 'play', sound = 'hit' }", true);
}
BENCHMARK(BM_UnknownSoundKind);

void BM_Reverb(benchmark::State& state)
{
    RunAction(state, &Sim::cFMODAction::ParseLua, "{ Type = 'fmodaction', param = 'cave' }", false);
}
BENCHMARK(BM_Reverb);

void BM_FootStep(benchmark::State& state)
{
    RunAction(state, &Sim::cFootStepAction::ParseLua, "{ Type = 'footstep', bone = 'foot' }", true);
}
BENCHMARK(BM_FootStep);

void BM_SetVar(benchmark::State& state)
{
    RunAction(state, &Sim::cSetVarBankAction::ParseLua, "{ Type = 'setvar', hash = 'rage', value = 3 }", true);
}
BENCHMARK(BM_SetVar);

void BM_StringBankGenericEvent(benchmark::State& state)
{
    RunAction(state, &Sim::SBankIndirectionGenEventAction::ParseLua,
              "{ Type = 'SBankIndirectionGenEvent', name = 'roar', bone = 'head' }", true);
}
BENCHMARK(BM_StringBankGenericEvent);

void BM_SymbolOverride(benchmark::State& state)
{
    RunAction(state, &Sim::cSymbolOverrideAction::ParseLua,
              "{ Type = 'symboloverrideaction', symbol = 'cape', action = 0 }", true);
}
BENCHMARK(BM_SymbolOverride);

void BM_FloorSplat(benchmark::State& state)
{
    RunAction(state, &Sim::cSpawnSplatAction::ParseLua,
              "{ Type = 'spawnsplat', name = 'blood', projection = 'floor', randomoffset = { 8, 2 },"
              " scale = { 32, 16 }, randomscale = { 2, 1 }, randomrotation = 0.2 }",
              true);
}
BENCHMARK(BM_FloorSplat);

void BM_PickedNameSplat(benchmark::State& state)
{
    RunAction(state, &Sim::cSpawnSplatAction::ParseLua,
              "{ Type = 'spawnsplat', names = { 'red', 'green', 'blue' }, scale = { 32, 16 } }", false);
}
BENCHMARK(BM_PickedNameSplat);

}  // namespace
