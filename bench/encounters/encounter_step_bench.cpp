// One whole simulation step of an encounter: 100 characters walking a long
// floor, each with a state graph, a physics object and a combat interface
// carrying an active aura, among 20 area effects that heal, hurt and blow
// and send enter and leave events that the state graphs answer.
// BM_EncounterStep reports "frame_fraction", the step's time over 1/60 s
// (the goal is at most 0.1), and fails above it.

#include <benchmark/benchmark.h>

#include <physfs.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/goal.h"
#include "combat/combat_interface.h"
#include "combat/combat_manager.h"
#include "combat/encounters/area_effect.h"
#include "combat/encounters/aura.h"
#include "combat/physics/physics_object.h"
#include "foundation/geometry/segment2d.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_lib.h"
#include "foundation/lua/lua_object.h"
#include "level/level_data.h"
#include "level/map_collision.h"
#include "sim/attributes_manager.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/simulation.h"
#include "stategraph/state_graph.h"
#include "stategraph/state_graph_manager.h"
#include "stategraph/state_graph_state.h"
#include "stategraph/transition.h"

namespace {

constexpr int kCharacters = 100;
constexpr int kAreas = 20;
// Within the AI activation distance of the origin, so nobody sleeps.
constexpr float kWidth = 4800.0f;
constexpr double kFrame = 1.0 / 60.0;

// Walks the floor; an area's enter event sends it wading until it leaves.
constexpr const char* kGraph = R"(
StateGraph = { name = 'walker', States = {
  { name = 'walk', tags = 'moving', substates = { { duration = 0.4 }, { duration = 0.4 } },
    end_transitions = { { dest = 'walk' } },
    events = { { event = 'enter', transitions = { { dest = 'wade' } } } } },
  { name = 'wade', tags = 'moving wet', substates = { { duration = 0.3 } },
    end_transitions = { { dest = 'wade' } },
    events = { { event = 'leave', transitions = { { dest = 'walk' } } },
               { event = 'near', consumes = false, transitions = { { dest = 'wade' } } } } },
} }
)";

class Walker : public Sim::cGameItem {
public:
    using cGameItem::cGameItem;
    Sim::cCombatInterface* Combat() const { return static_cast<Sim::cCombatInterface*>(mCombatInterface); }
    Sim::cPhysicsObject* Body() const { return static_cast<Sim::cPhysicsObject*>(GetPhysicsObject()); }

protected:
    void CreateComponents() override
    {
        mStateGraph = AddComponent(std::make_unique<StateGraph::cStateGraphState>(this));
        mCombatInterface = AddComponent(std::make_unique<Sim::cCombatInterface>(this));
        SetPhysicsObject(AddComponent(std::make_unique<Sim::cPhysicsObject>(this)));
    }
};

class Simulation : public Sim::cSimulation {
public:
    Simulation() : cSimulation(nullptr) {}
    ~Simulation() override { PurgeComponents(); }
    GameCamera* CreateDefaultCamera(const CameraParameters&) const override { return nullptr; }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return new Walker(this, Sim::cGameItem::kNone); }
    // The encounter's part of the game's component order.
    void CreateComponents() override
    {
        PurgeComponents();
        AddComponent<Sim::cGameItemManager>();
        AddComponent<Sim::cCombatManager>();
        AddComponent<Sim::cAreaEffectManager>();
    }
    void SetCharacterPlayerID(Sim::cGameItem*, int, bool) override {}
    Sim::cGameItem* GetCharacterByPlayerID(int) const override { return nullptr; }
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned) const override { return nullptr; }
    unsigned GetPlayerCount() const override { return 0; }
    void UseLevel(std::shared_ptr<Sim::LevelData> level) { SetLevelData(std::move(level)); }
};

// The attribute file in a temporary folder mounted as the file system root,
// the graph published in the process's state graph manager.
class Environment {
public:
    Environment()
    {
        char pattern[] = "/tmp/drask-bench-XXXXXX";
        if (!mkdtemp(pattern)) return;
        mDir = pattern;
        std::filesystem::create_directories(mDir + "/attributes");
        std::ofstream(mDir + "/attributes/walker.lua")
            << "walker = { type = 'ai', Physics = { Radius = 16 }, Combat = { MaxHealth = 100 } }";
        PHYSFS_init(nullptr);
        PHYSFS_mount(mDir.c_str(), nullptr, 1);
        db::LogSystem::s_instance = new db::LogSystem();
        LuaLibManager::Initialize();
        RegisterLuaAttribFunctions();
        LuaObjectManager::s_instance = new LuaObjectManager();
        StateGraph::cTransitionFactory::mTheFactory = &mTransitions;
        StateGraph::cStateGraphManager::s_instance = &mGraphs;
        Sim::cAttributesManager::s_instance = &mAttributes;
        LuaObject lua;
        lua.NewState(nullptr);
        if (!lua.DoString(kGraph)) return;
        std::unique_ptr<StateGraph::cStateGraph> graph(mGraphs.ParseStateGraphLua(lua, "StateGraph"));
        if (!graph || graph->mStates.size() != 2) return;
        mGraphHash = mGraphs.PublishStateGraph(std::move(graph))->mGraphHash;
        mOk = mAttributes.LoadGameItemAttributes("walker", "attributes/walker.lua", false);
    }
    ~Environment()
    {
        Sim::cAttributesManager::s_instance = nullptr;
        StateGraph::cStateGraphManager::s_instance = nullptr;
        StateGraph::cTransitionFactory::mTheFactory = nullptr;
        delete LuaObjectManager::s_instance;
        LuaObjectManager::s_instance = nullptr;
        LuaLibManager::Finalize();
        delete db::LogSystem::s_instance;
        db::LogSystem::s_instance = nullptr;
        PHYSFS_deinit();
        if (!mDir.empty()) std::filesystem::remove_all(mDir);
    }
    bool Ok() const { return mOk; }
    uint32_t GraphHash() const { return mGraphHash; }

private:
    std::string mDir;
    StateGraph::cTransitionFactory mTransitions;
    StateGraph::cStateGraphManager mGraphs;
    Sim::cAttributesManager mAttributes;
    uint32_t mGraphHash = 0;
    bool mOk = false;
};

struct Encounter {
    std::unique_ptr<Sim::MapCollision> map = std::make_unique<Sim::MapCollision>();
    std::shared_ptr<Sim::LevelData> level = std::make_shared<Sim::LevelData>();
    Simulation sim;
    std::vector<Walker*> walkers;
    bool ok = false;

    explicit Encounter(uint32_t graphHash)
    {
        // One long floor between two walls.
        map->AddSegment(Segment2d(Vect2(0, 4000), Vect2(0, 0)), false, TagSet());
        map->AddSegment(Segment2d(Vect2(0, 0), Vect2(kWidth, 0)), false, TagSet());
        map->AddSegment(Segment2d(Vect2(kWidth, 0), Vect2(kWidth, 4000)), false, TagSet());
        map->FinalizeCollision();
        level->mMapCollision = map.get();
        sim.UseLevel(level);
        sim.Reset();
        sim.SetBounds(Vect2(-1000, -1000), Vect2(kWidth + 1000, 10000));

        cDeterministicRand& rng = sim.GetRng();
        Sim::cGameItemManager* items = sim.GetGameItemManager();
        for (int i = 0; i < kCharacters; ++i) {
            auto* walker = static_cast<Walker*>(items->AddGameItem("walker"));
            if (!walker) return;
            walker->mTeam = 1 + i % 2;
            walker->SetControllerID(Sim::CONTROLLER_AI);
            walker->mActivated = true;
            walker->GetStateGraph()->SetStateGraph(graphHash);
            walker->GoToState(Util::HashI("walk"));
            Sim::cPhysicsObject* body = walker->Body();
            body->SetPosition(Vect2(rng.GetSingle(50.0f, kWidth - 50.0f), 20.0f));
            body->mFacingRight = i % 2 == 0;
            body->SetOnGround(body->mPosition);
            Sim::cAura* aura = walker->Combat()->mAura.get();
            aura->mParams.mRadius = 150.0f;
            aura->mParams.mHitsEnemies = true;
            aura->mParams.mHealthChangeRate = -1.0f;
            aura->mParams.mEntryEvent = Util::HashI("near");
            aura->mParams.mExitEvent = Util::HashI("far");
            aura->Activate(true);
            walkers.push_back(walker);
        }
        auto* areas = sim.GetComponent<Sim::cAreaEffectManager>();
        for (int i = 0; i < kAreas; ++i) {
            Sim::sAreaEffectParams p;
            const float x = kWidth * (float(i) + 0.25f) / float(kAreas);
            p.mLower = Vect2(x, -50.0f);
            p.mUpper = Vect2(x + 200.0f, 150.0f);
            p.mEnterEvent = Util::HashI("enter");
            p.mExitEvent = Util::HashI("leave");
            p.mHealthRate = i % 2 ? 3.0f : -2.0f;
            p.mWindForce = i % 3 == 0 ? Vect2(0.0f, 40.0f) : Vect2();
            p.mApplyToMob = true;
            p.tags.m_tags.push_back(Util::HashI(i % 2 ? "spring" : "swamp"));
            areas->AddEffect(p);
        }
        // Settle: every item through the manager's lists and onto the floor.
        for (int i = 0; i < 60; ++i) Step();
        ok = int(walkers.size()) == kCharacters && items->GetNumActive() == kCharacters;
        if (!ok) std::fprintf(stderr, "walkers %zu, active %d\n", walkers.size(), items->GetNumActive());
    }
    // Keeps everyone walking; the walls turn them back.
    void Drive()
    {
        for (Walker* walker : walkers) {
            Sim::cPhysicsObject* body = walker->Body();
            if (body->mCollisionStatus == Sim::COLLISION_GROUND && std::fabs(body->mProjectionSpeed) < 1.0f) {
                body->TurnAround();
                body->SetProjectionSpeed(300.0f);
            }
        }
    }
    double Step()
    {
        Drive();
        const auto t0 = std::chrono::steady_clock::now();
        sim.Update(false);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
};

void BM_EncounterStep(benchmark::State& state)
{
    Environment environment;
    if (!environment.Ok()) {
        state.SkipWithError("the walkers' attributes or graph did not load");
        return;
    }
    Encounter encounter(environment.GraphHash());
    if (!encounter.ok) {
        state.SkipWithError("the encounter is incomplete");
        return;
    }
    double total = 0.0, best = 1e30;
    int64_t steps = 0;
    for (auto _ : state) {
        const double seconds = encounter.Step();
        state.SetIterationTime(seconds);
        total += seconds;
        best = std::min(best, seconds);
        ++steps;
    }
    const double mean = steps ? total / double(steps) : 0.0;
    state.counters["frame_fraction"] = mean / kFrame;
    state.counters["best_frame_fraction"] = best / kFrame;
    // The work is real: characters on the floor, inside areas, near enemies.
    unsigned inside = 0, nearEnemies = 0, grounded = 0;
    for (const auto& effect : encounter.sim.GetComponent<Sim::cAreaEffectManager>()->GetEffects())
        inside += unsigned(effect->GetCurrentlyIn().size());
    for (const Walker* walker : encounter.walkers) {
        nearEnemies += unsigned(walker->Combat()->mAura->GetCurrentlyHitting().size());
        grounded += walker->Body()->mCollisionStatus == Sim::COLLISION_GROUND;
    }
    state.counters["in_areas"] = inside;
    state.counters["near_enemies"] = nearEnemies;
    state.counters["grounded"] = grounded;
    std::printf("encounter step: %.4f of a 1/60 s frame (goal <= 0.1)\n", mean / kFrame);
    bench::JudgeGoal(state, mean / kFrame <= 0.1, "the encounter step takes more than a tenth of a frame");
}
BENCHMARK(BM_EncounterStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
