// Two scenes of 200 walking characters with the real combat interface, the
// same in all but one thing: in one, 100 of them carry an active aura (radius
// 200, healing, entry and exit events). Both are stepped through the item
// manager in the same run; BM_StepAurasVsNone reports "auras_vs_none", how
// many times dearer a step of the aura scene is.

#include <benchmark/benchmark.h>

#include <physfs.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "combat/combat_interface.h"
#include "combat/encounters/aura.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_lib.h"
#include "foundation/lua/lua_object.h"
#include "sim/attributes_manager.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/simulation.h"
#include "bench/sim/bench_physics.h"

namespace {

constexpr int kItems = 200;
constexpr int kAuras = 100;
constexpr float kDt = 1.0f / 60.0f;

// Walks back and forth along x, so that characters keep entering and
// leaving the auras.
using Physics = Bench::WalkingPhysics<2000>;

// Takes the auras' entry and exit events.
class EventCounter : public Sim::cItemStateGraph {
public:
    using cItemStateGraph::cItemStateGraph;
    uint32_t GetHashName() const override { return Sim::ComponentID::kStateGraphState; }
    void Serialize(Serializer&) override {}
    bool HasTag(unsigned) const override { return false; }
    void GoToState(unsigned) override {}
    void ProcessEvent(unsigned) override { ++mEvents; }
    void SetStateGraph(unsigned) override {}
    float GetTimeInState() const override { return 0.0f; }
    bool GetAnimation(uint32_t& anim, int32_t& mode, bool& isOverride) const override
    {
        anim = 0;
        mode = 0;
        isOverride = false;
        return false;
    }
    bool GetNamedPosition(unsigned, Vect2&) const override { return false; }
    unsigned mEvents = 0;
};

class Item : public Sim::cGameItem {
public:
    using cGameItem::cGameItem;
    Sim::cCombatInterface* Combat() const { return static_cast<Sim::cCombatInterface*>(mCombatInterface); }

protected:
    void CreateComponents() override
    {
        mStateGraph = AddComponent(std::make_unique<EventCounter>(this));
        mCombatInterface = AddComponent(std::make_unique<Sim::cCombatInterface>(this));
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
    Sim::cGameItem* GetCharacterByPlayerID(int) const override { return mPrimary; }
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned index) const override { return index ? nullptr : mPrimary; }
    unsigned GetPlayerCount() const override { return 1; }

    Sim::cGameItem* mPrimary = nullptr;
};

// Attribute files in a temporary folder mounted as the file system root.
class AttributeFiles {
public:
    AttributeFiles()
    {
        char pattern[] = "/tmp/drask-bench-XXXXXX";
        if (!mkdtemp(pattern)) return;
        mDir = pattern;
        std::filesystem::create_directories(mDir + "/attributes");
        std::ofstream(mDir + "/attributes/hero.lua")
            << "hero = { type = 'player', Physics = { Radius = 16 }, Combat = { MaxHealth = 100 } }";
        std::ofstream(mDir + "/attributes/grunt.lua")
            << "grunt = { type = 'ai', Physics = { Radius = 16 }, Combat = { MaxHealth = 100 } }";
        PHYSFS_init(nullptr);
        PHYSFS_mount(mDir.c_str(), nullptr, 1);
        db::LogSystem::s_instance = new db::LogSystem();
        LuaLibManager::Initialize();
        RegisterLuaAttribFunctions();
        LuaObjectManager::s_instance = new LuaObjectManager();
        Sim::cAttributesManager::s_instance = &mManager;
        mOk = mManager.LoadGameItemAttributes("hero", "attributes/hero.lua", false) &&
              mManager.LoadGameItemAttributes("grunt", "attributes/grunt.lua", false);
    }
    ~AttributeFiles()
    {
        Sim::cAttributesManager::s_instance = nullptr;
        delete LuaObjectManager::s_instance;
        LuaObjectManager::s_instance = nullptr;
        LuaLibManager::Finalize();
        delete db::LogSystem::s_instance;
        db::LogSystem::s_instance = nullptr;
        PHYSFS_deinit();
        if (!mDir.empty()) std::filesystem::remove_all(mDir);
    }
    bool Ok() const { return mOk; }

private:
    std::string mDir;
    Sim::cAttributesManager mManager;
    bool mOk = false;
};

// The scene: a hero in the middle and walkers of two teams, every one placed
// and moving as the simulation's seeded random numbers say, so that both
// scenes are the same. With auras, every other walker carries one.
struct Scene {
    explicit Scene(bool withAuras)
    {
        sim.Reset();
        items = sim.GetGameItemManager();
        cDeterministicRand& rng = sim.GetRng();
        for (int i = 0; i < kItems; ++i) {
            auto* item = static_cast<Item*>(items->AddGameItem(i == 0 ? "hero" : "grunt"));
            if (!item) return;
            item->mTeam = 1 + i % 2;
            item->SetControllerID(i == 0 ? Sim::eControllerID(0) : Sim::CONTROLLER_AI);
            auto* physics = item->GetPhysicsObject();
            physics->SetPosition(Vect2(rng.GetSingle(-2000.0f, 2000.0f), rng.GetSingle(-100.0f, 100.0f)));
            physics->mProjectionSpeed = rng.GetSingle(-200.0f, 200.0f);
            physics->mFacingRight = physics->mProjectionSpeed > 0.0f;
            if (i == 0) {
                physics->SetPosition(Vect2());
                physics->mProjectionSpeed = 0.0f;
                sim.mPrimary = item;
            }
            Sim::cAura* aura = item->Combat()->mAura.get();
            aura->mParams.mRadius = 200.0f;
            aura->mParams.mOffset = Vect2(40.0f, 0.0f);
            aura->mParams.mHitsAllies = true;
            aura->mParams.mHitsEnemies = true;
            aura->mParams.mHealthChangeRate = 5.0f;
            aura->mParams.mEntryEvent = Util::HashI("enter");
            aura->mParams.mExitEvent = Util::HashI("leave");
            if (withAuras && i % 2 == 1) {
                aura->Activate(true);
                ++auras;
            }
        }
        ok = sim.mPrimary && items->GetNextID() == uint32_t(kItems);
        sim.Update(false);
    }
    double Step()
    {
        const auto t0 = std::chrono::steady_clock::now();
        sim.Update(false);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }

    Simulation sim;
    Sim::cGameItemManager* items = nullptr;
    int auras = 0;
    bool ok = false;
};

void BM_StepAurasVsNone(benchmark::State& state)
{
    AttributeFiles files;
    Scene plain(false), withAuras(true);
    if (!files.Ok() || !plain.ok || !withAuras.ok || withAuras.auras != kAuras) {
        state.SkipWithError("scene incomplete");
        return;
    }
    double bestPlain = 1e30, bestAuras = 1e30;
    for (auto _ : state) {
        const double a = withAuras.Step();
        const double p = plain.Step();
        state.SetIterationTime(a);
        bestAuras = std::min(bestAuras, a);
        bestPlain = std::min(bestPlain, p);
    }
    if (plain.items->GetNumActive() != withAuras.items->GetNumActive())
        state.SkipWithError("the scenes differ in active items");
    state.counters["auras_vs_none"] = bestAuras / bestPlain;
    state.counters["step_none_us"] = bestPlain * 1e6;
    state.counters["active"] = double(withAuras.items->GetNumActive());
    // How many characters the auras hold at the end: the work is real.
    unsigned inside = 0, events = 0;
    for (const auto& item : withAuras.items->GetActiveList()) {
        const auto* walker = static_cast<const Item*>(item.get());
        inside += unsigned(walker->Combat()->mAura->GetCurrentlyHitting().size());
        events += static_cast<const EventCounter*>(walker->GetStateGraph())->mEvents;
    }
    state.counters["inside"] = inside;
    state.counters["events"] = events;
}
BENCHMARK(BM_StepAurasVsNone)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
