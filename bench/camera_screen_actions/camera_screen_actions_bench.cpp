// Time and heap allocations per run of each camera and screen feedback
// action. The requests go to one listener that only counts them, so the
// numbers are the actions' own. A camera action may allocate only a shake's
// envelope; a benchmark fails when one allocates more.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app_messages/messages.h"
#include "bench/sim/bench_physics.h"
#include "bench/support/alloc_counter.h"
#include "bench/support/goal.h"
#include "foundation/lua/lua_object.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/simulation.h"
#include "sim_presentation/full_screen_effect_manager.h"
#include "sim_presentation/screen_effect_actions.h"
#include "stategraph/actions_camera.h"
#include "stategraph/actions_screen.h"

namespace {

class Player : public Sim::cGameItem {
public:
    Player(Sim::cSimulation* sim, uint32_t guid) : cGameItem(sim, guid)
    {
        SetPhysicsObject(AddComponent(std::make_unique<Bench::StillPhysics>(this)));
        GetPhysicsObject()->SetPosition(Vect2(500.0f, 0.0f));
        SetControllerID(Sim::CONTROLLER_0);
        mActivated = true;
    }

protected:
    void CreateComponents() override {}
};

class Simulation : public Sim::cSimulation {
public:
    Simulation() : cSimulation(nullptr)
    {
        CreateComponents();
        mPlayer = GetGameItemManager()->AdoptGameItem(std::make_unique<Player>(this, 1));
        GetGameItemManager()->SetMessagePoster([this](const sMessage&) { ++mMessages; });
        GetEventManager()->AddListener<Simulation, &Simulation::OnEvent>(this);
    }
    ~Simulation() override
    {
        GetEventManager()->RemoveListener<Simulation, &Simulation::OnEvent>(this);
        PurgeComponents();
    }
    GameCamera* CreateDefaultCamera(const CameraParameters&) const override { return nullptr; }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return nullptr; }
    void CreateComponents() override
    {
        PurgeComponents();
        AddComponent<Sim::cGameItemManager>();
        mEffects = AddComponent<Sim::cFullScreenEffectManager>();
    }
    void SetCharacterPlayerID(Sim::cGameItem*, int, bool) override {}
    Sim::cGameItem* GetCharacterByPlayerID(int) const override { return mPlayer; }
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned index) const override { return index ? nullptr : mPlayer; }
    unsigned GetPlayerCount() const override { return 1; }

    void OnEvent(const Sim::cSimEvent&) { ++mEvents; }

    Sim::cGameItem* mPlayer = nullptr;
    Sim::cFullScreenEffectManager* mEffects = nullptr;
    uint64_t mEvents = 0;
    uint64_t mMessages = 0;
};

using Reader = Sim::SimAction* (*)(LuaObject&, Sim::LevelResourceTracker*);

std::unique_ptr<Sim::SimAction> Parse(Reader reader, const char* table)
{
    LuaObject lua;
    lua.NewState(nullptr);
    lua.DoString((std::string("action = ") + table).c_str());
    lua.PushTable("action");
    std::unique_ptr<Sim::SimAction> action(reader(lua, nullptr));
    lua.PopTable();
    return action;
}

// Runs the action from the player's context; `maxAllocations` per run, or
// negative for no limit.
void RunAction(benchmark::State& state, Reader reader, const char* table, double maxAllocations)
{
    Simulation sim;
    const auto action = Parse(reader, table);
    const Sim::Context context(*sim.mPlayer);
    uint64_t runs = 0;
    const uint64_t before = Bench::AllocationCount();
    for (auto _ : state) {
        action->Do(context);
        ++runs;
        // Keep the effect manager's lists from growing without bound.
        if (sim.mEffects->m_overrides.size() > 64) {
            state.PauseTiming();
            sim.mEffects->m_overrides.clear();
            state.ResumeTiming();
        }
    }
    const double perRun = runs ? double(Bench::AllocationCount() - before) / double(runs) : 0.0;
    state.counters["allocs_per_run"] = perRun;
    state.counters["events_per_run"] = runs ? double(sim.mEvents) / double(runs) : 0.0;
    bench::JudgeGoal(state, maxAllocations < 0.0 || perRun <= maxAllocations + 0.01,
                     "the action allocates more than it may");
}

constexpr double kNoLimit = -1.0;

}  // namespace

#define CAMERA_BENCH(name, reader, table, limit) \
    void BM_##name(benchmark::State& state) { RunAction(state, reader, table, limit); } \
    BENCHMARK(BM_##name)

CAMERA_BENCH(PushCameraProperty, &Sim::cPushCameraPropertyAction::ParseLua, "{ id = -1, property = 1, value = 2 }", 0);
CAMERA_BENCH(PopCameraProperty, &Sim::cPopCameraPropertyAction::ParseLua, "{ id = -1, propertyID = 1 }", 0);
CAMERA_BENCH(CameraShake, &Sim::cCameraShakeAction::ParseLua,
             "{ shake = 1, duration = 1, speed = 0.1, magnitude = { { time = 0, val = 8 }, { time = 1, val = 0 } } }",
             1);
CAMERA_BENCH(PushGameCamera, &Sim::cPushGameCameraAction::ParseLua, "{ offset = { 1, 2 }, zoom = 0.7, id = 3 }", 0);
CAMERA_BENCH(PushPositionalCamera, &Sim::cPushPositionalCameraAction::ParseLua,
             "{ useeventpos = true, target = { 0, 100 }, id = 3 }", 0);
CAMERA_BENCH(PushFollowCamera, &Sim::cPushFollowCameraAction::ParseLua,
             "{ symbol = 'a_rather_long_symbol_name_beyond_small_strings', id = 3 }", 0);
CAMERA_BENCH(PushZoomCamera, &Sim::cPushZoomCameraAction::ParseLua,
             "{ symbol = 'a_rather_long_symbol_name_beyond_small_strings', relative_zoom = true }", 0);
CAMERA_BENCH(PushBossCamera, &Sim::cPushBossCameraAction::ParseLua, "{ tag = 'boss', maxzoom = 2 }", 0);
CAMERA_BENCH(PushRailCamera, &Sim::cPushRailCameraAction::ParseLua,
             "{ node0 = { position = { 0, 0 } }, node1 = { position = { 100, 0 } }, node2 = { position = { 200, 50 } } }",
             0);
CAMERA_BENCH(PopCamera, &Sim::cPopCameraAction::ParseLua, "{ id = 3 }", 0);
CAMERA_BENCH(WarpCamera, &Sim::cWarpCameraAction::ParseLua, "{}", 0);

CAMERA_BENCH(FullScreenZoomBlur, &Sim::cSetFullScreenEffectParamatersAction::ParseLua,
             "{ action = 'adjustzoomblur', zoomblur = 0.5, timetotake = 0.2 }", kNoLimit);
CAMERA_BENCH(FullScreenFlash, &Sim::cSetFullScreenEffectParamatersAction::ParseLua, "{ action = 'flash' }", kNoLimit);
CAMERA_BENCH(FullScreenFade, &Sim::cSetFullScreenEffectParamatersAction::ParseLua,
             "{ action = 'fadein', time = 0.5 }", kNoLimit);
CAMERA_BENCH(FullScreenBloom, &Sim::cSetFullScreenEffectParamatersAction::ParseLua,
             "{ action = 'bgbloom', bgbloomscale = 0.5 }", kNoLimit);
CAMERA_BENCH(FullScreenProperty, &Sim::cSetFullScreenEffectParamatersAction::ParseLua,
             "{ action = 'property', name = 'glow', value = 1, duration = 2 }", kNoLimit);
CAMERA_BENCH(SetFlash, &Sim::cSetFlashAction::ParseLua, "{ flash = 'red' }", kNoLimit);
CAMERA_BENCH(SetRumble, &Sim::SetRumbleAction::ParseLua, "{ id = 4, duration = 0.5, magnitude = 0.8 }", kNoLimit);
CAMERA_BENCH(SetRumbleEveryPlayer, &Sim::SetRumbleAction::ParseLua, "{ id = 4, duration = 0.5, context = false }",
             kNoLimit);
