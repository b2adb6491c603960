// Steps 300 game items through the item manager while every character asks
// its query cache the usual questions several times a step; the time per
// iteration is the time of one step. Goal: the step takes at most a tenth of
// a 1/60 s frame ("frame_fraction", judged on the best batch of steps so a
// busy machine's pauses do not count).

#include <benchmark/benchmark.h>

#include <physfs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
#include "sim/game_item_query_cache.h"
#include "sim/simulation.h"

namespace {

constexpr int kPlayers = 2;
constexpr int kCharacters = 250;
constexpr int kProps = 48;
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kGoalFraction = 0.10;
constexpr int kBatch = 20;

using Physics = Bench::WalkingPhysics<4000>;

class Combat : public Sim::cItemCombat {
public:
    using cItemCombat::cItemCombat;
    uint32_t GetHashName() const override { return Sim::ComponentID::kCombatInterface; }
    void Serialize(Serializer&) override {}
    bool IsDead() const override { return false; }
    float GetHealthPercent() const override { return 1.0f; }
};

// Asks what combat, physics and the brain would ask in a step.
class Asker : public Sim::cGameItemComponent {
public:
    explicit Asker(Sim::cGameItem* owner) : cGameItemComponent(owner) {}
    uint32_t GetHashName() const override { return Util::HashI("benchasker"); }
    void Serialize(Serializer&) override {}
    int GetUpdateOrder() const override { return 10; }
    void Update(float) override
    {
        auto* cache = static_cast<const Sim::cGameItemQueryCache*>(mOwner->GetQueryCache());
        using C = Sim::cGameItemQueryCache;
        for (int i = 0; i < 3; ++i)
            for (C::eGameItemCacheTypes kind : {C::CLOSEST_ENEMY, C::CLOSEST_FACING_ENEMY, C::CLOSEST_HUMAN_PLAYER})
                benchmark::DoNotOptimize(cache->GetCachedCharacter(kind));
        cVariant value;
        cache->GetValue(Util::HashI("FACINGALLENEMIES"), value);
        benchmark::DoNotOptimize(value);
    }
};

class Item : public Sim::cGameItem {
public:
    using cGameItem::cGameItem;

protected:
    void CreateComponents() override
    {
        SetPhysicsObject(AddComponent(std::make_unique<Physics>(this)));
        mCombatInterface = AddComponent(std::make_unique<Combat>(this));
        if (!IsCharacter()) return;
        mQueryCache = AddComponent(std::make_unique<Sim::cGameItemQueryCache>(this));
        AddComponent(std::make_unique<Asker>(this));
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
    unsigned GetPlayerCount() const override { return kPlayers; }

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
        std::ofstream(mDir + "/attributes/hero.lua") << "hero = { type = 'player' }";
        std::ofstream(mDir + "/attributes/grunt.lua") << "grunt = { type = 'ai' }";
        std::ofstream(mDir + "/attributes/crate.lua") << "crate = { type = 'prop' }";
        PHYSFS_init(nullptr);
        PHYSFS_mount(mDir.c_str(), nullptr, 1);
        db::LogSystem::s_instance = new db::LogSystem();
        LuaLibManager::Initialize();
        RegisterLuaAttribFunctions();
        LuaObjectManager::s_instance = new LuaObjectManager();
        Sim::cAttributesManager::s_instance = &mManager;
        for (const char* name : {"hero", "grunt", "crate"})
            mOk = mManager.LoadGameItemAttributes(name, (std::string("attributes/") + name + ".lua").c_str(), false) &&
                  (mOk || name == std::string("hero"));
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

void BM_Step300ItemsWithQueries(benchmark::State& state)
{
    AttributeFiles files;
    Simulation sim;
    sim.Reset();
    Sim::cGameItemManager* items = sim.GetGameItemManager();
    cDeterministicRand& rng = sim.GetRng();
    auto place = [&](const char* name, int team, Sim::eControllerID controller) {
        Sim::cGameItem* item = items->AddGameItem(name);
        if (!item) return item;
        item->mTeam = team;
        item->SetControllerID(controller);
        auto* physics = item->GetPhysicsObject();
        physics->SetPosition(Vect2(rng.GetSingle(-4000.0f, 4000.0f), rng.GetSingle(-200.0f, 200.0f)));
        physics->mProjectionSpeed = rng.GetSingle(-200.0f, 200.0f);
        physics->mFacingRight = physics->mProjectionSpeed > 0.0f;
        return item;
    };
    // The players in the middle, so every character is within activation range.
    for (int i = 0; i < kPlayers; ++i)
        if (Sim::cGameItem* hero = place("hero", 1, Sim::eControllerID(i)))
            hero->GetPhysicsObject()->SetPosition(Vect2(float(i) * 50.0f, 0.0f));
    for (int i = 0; i < kCharacters; ++i) place("grunt", 1 + i % 2, Sim::CONTROLLER_AI);
    for (int i = 0; i < kProps; ++i) place("crate", 4, Sim::CONTROLLER_NONE);
    sim.mPrimary = items->GetGameItemByGUID(0);
    if (!files.Ok() || items->GetNextID() != uint32_t(kPlayers + kCharacters + kProps) || !sim.mPrimary) {
        state.SkipWithError("items missing");
        return;
    }
    sim.Update(false);
    using Clock = std::chrono::steady_clock;
    double best = 1e9;
    int inBatch = 0;
    Clock::time_point batchStart = Clock::now();
    for (auto _ : state) {
        sim.Update(false);
        benchmark::DoNotOptimize(items->GetNumActive());
        if (++inBatch == kBatch) {
            const Clock::time_point now = Clock::now();
            best = std::min(best, std::chrono::duration<double>(now - batchStart).count() / kBatch);
            batchStart = now;
            inBatch = 0;
        }
    }
    // A short run (the first, which sizes the rest) has no whole batch.
    if (inBatch > 0 && best > 1e8) best = std::chrono::duration<double>(Clock::now() - batchStart).count() / inBatch;
    state.counters["active"] = double(items->GetNumActive());
    const double fraction = best / kFrameSeconds;
    state.counters["frame_fraction"] = fraction;
    std::printf("step of %d items with queries: %.3f of a frame (goal %.2f)\n", kPlayers + kCharacters + kProps,
                fraction, kGoalFraction);
    bench::JudgeGoal(state, fraction <= kGoalFraction,
                     "step is " + std::to_string(fraction) + " of a frame (goal 0.10)");
}
BENCHMARK(BM_Step300ItemsWithQueries)->Iterations(400)->Unit(benchmark::kMicrosecond);

}  // namespace
