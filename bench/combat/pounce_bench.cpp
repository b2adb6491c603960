// The pounce search of "targetedjump" over 100 enemies ahead of the pouncer
// on a level of nearly a thousand segments, against the 100 bare line-of-sight
// sweeps that the search makes among its filters. BM_PounceVsSightLines
// reports how many times dearer the whole search is (filters, sweeps, the
// sort and the jump solver) and fails above 2.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench/sim/bench_physics.h"
#include "bench/support/goal.h"
#include "combat/movement_actions.h"
#include "foundation/geometry/segment2d.h"
#include "foundation/hash.h"
#include "level/level_data.h"
#include "level/map_collision.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/game_item_manager.h"
#include "sim/simulation.h"

// Its own namespace: a unity unit joins this file with other benchmarks.
namespace pounce_bench {
namespace {

constexpr int kEnemies = 100;
constexpr float kSightHeight = Sim::cTargetedJumpAction::kSightHeight;

class Simulation : public Sim::cSimulation {
public:
    Simulation() : cSimulation(nullptr) {}
    ~Simulation() override { PurgeComponents(); }
    GameCamera* CreateDefaultCamera(const CameraParameters&) const override { return nullptr; }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return nullptr; }
    void CreateComponents() override
    {
        PurgeComponents();
        AddComponent<Sim::cGameItemManager>();
    }
    void SetCharacterPlayerID(Sim::cGameItem*, int, bool) override {}
    Sim::cGameItem* GetCharacterByPlayerID(int) const override { return nullptr; }
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned) const override { return nullptr; }
    unsigned GetPlayerCount() const override { return 0; }
    void UseLevel(std::shared_ptr<Sim::LevelData> level) { SetLevelData(std::move(level)); }
};

class Item : public Sim::cGameItem {
public:
    Item(Sim::cSimulation* sim, uint32_t guid, const Sim::sGameItemAttributes* attributes) : cGameItem(sim, guid)
    {
        mAttributes = attributes;
        mCurrentAttributesHash = attributes->mNameHash;
        Item::CreateComponents();
    }
    Sim::cItemPhysics* Body() const { return GetPhysicsObject(); }

protected:
    void CreateComponents() override { SetPhysicsObject(AddComponent(std::make_unique<Bench::StillPhysics>(this))); }
};

struct World {
    Simulation sim;
    std::shared_ptr<Sim::LevelData> level = std::make_shared<Sim::LevelData>();
    std::unique_ptr<Sim::MapCollision> map = std::make_unique<Sim::MapCollision>();
    Sim::sGameItemAttributes hero{"hero"};
    Sim::sGameItemAttributes grunt{"grunt"};
    Sim::cGameItem* pouncer = nullptr;
    std::vector<Vect2> enemies;
    Sim::cTargetedJumpAction jump;

    World()
    {
        // A long floor with low steps, one-way ledges just below the sight
        // lines and platforms just above them, so that every sweep passes
        // among segments it must test without meeting one.
        std::mt19937 rng(117);
        std::uniform_real_distribution<float> along(-500.0f, 12000.0f);
        map->AddSegment(Segment2d(Vect2(-1000, 0), Vect2(13000, 0)), false, TagSet());
        for (int i = 0; i < 150; ++i) {
            const float x = along(rng);
            map->AddSegment(Segment2d(Vect2(x + 120, 0), Vect2(x + 120, 60)), false, TagSet());
            map->AddSegment(Segment2d(Vect2(x, 170), Vect2(x + 80, 170)), true, TagSet());
            const float y = 230.0f;
            const float u = along(rng);
            map->AddSegment(Segment2d(Vect2(u, y), Vect2(u + 120, y)), false, TagSet());
            map->AddSegment(Segment2d(Vect2(u + 120, y), Vect2(u + 120, y + 40)), false, TagSet());
            map->AddSegment(Segment2d(Vect2(u + 120, y + 40), Vect2(u, y + 40)), false, TagSet());
            map->AddSegment(Segment2d(Vect2(u, y + 40), Vect2(u, y)), false, TagSet());
        }
        map->FinalizeCollision();
        level->mMapCollision = map.get();
        sim.UseLevel(level);
        sim.Reset();
        sim.SetBounds(Vect2(-2000, -2000), Vect2(14000, 2000));

        hero.mNameHash = Util::HashI("hero");
        hero.mType = Sim::GAMEITEM_PLAYER;
        grunt.mNameHash = Util::HashI("grunt");
        grunt.mType = Sim::GAMEITEM_AI;
        Sim::cGameItemManager* items = sim.GetGameItemManager();
        pouncer = Add(items, 0, hero, Vect2(0, 0), 0);
        std::uniform_real_distribution<float> ahead(300.0f, 11000.0f);
        for (int i = 0; i < kEnemies; ++i) {
            enemies.push_back(Vect2(ahead(rng), 0.0f));
            Add(items, uint32_t(i + 1), grunt, enemies.back(), 1);
        }
        if (!pouncer) std::abort();
    }
    ~World() { level->mMapCollision = nullptr; }

    Sim::cGameItem* Add(Sim::cGameItemManager* items, uint32_t guid, const Sim::sGameItemAttributes& attributes,
                        Vect2 position, int team)
    {
        auto item = std::make_unique<Item>(&sim, guid, &attributes);
        item->Body()->SetPosition(position);
        item->Body()->mCollisionStatus = 1;
        item->mTeam = team;
        item->mActivated = true;
        return items->AdoptGameItem(std::move(item));
    }

    bool Pounce()
    {
        unsigned target = 0;
        Vect2 velocity;
        return jump.CalculatePounce(pouncer, target, velocity);
    }
    // The sight lines alone, as the search casts them.
    int SightLines()
    {
        int hits = 0;
        const Vect2 from(0.0f, kSightHeight);
        for (const Vect2& e : enemies) {
            const Sim::cCollisionSegment* segment = nullptr;
            CollisionPoint point;
            hits += map->GetFirstCollision(from, Vect2(e.x, e.y + kSightHeight), 0.0f, segment, point);
        }
        return hits;
    }
};

World& Get()
{
    static World world;
    return world;
}

void BM_PounceSearch(benchmark::State& state)
{
    World& w = Get();
    for (auto _ : state) benchmark::DoNotOptimize(w.Pounce());
}
BENCHMARK(BM_PounceSearch);

void BM_SightLines(benchmark::State& state)
{
    World& w = Get();
    for (auto _ : state) benchmark::DoNotOptimize(w.SightLines());
}
BENCHMARK(BM_SightLines);

void BM_PounceVsSightLines(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    World& w = Get();
    constexpr int kRounds = 200;
    // Totals over all iterations, so one preempted pass does not decide.
    double sight = 0, search = 0;
    bool found = false;
    int blocked = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kRounds; ++i) blocked = w.SightLines();
        const auto t1 = Clock::now();
        for (int i = 0; i < kRounds; ++i) found = w.Pounce();
        const auto t2 = Clock::now();
        sight += std::chrono::duration<double>(t1 - t0).count();
        search += std::chrono::duration<double>(t2 - t1).count();
    }
    const double ratio = search / sight;
    state.counters["search_per_sight_lines"] = ratio;
    state.counters["sight_lines_blocked"] = blocked;
    if (!found)
        state.SkipWithError("the search found no enemy to pounce on");
    else
        bench::JudgeGoal(state, ratio <= 2.0, "the pounce search costs more than twice its sight lines");
}
BENCHMARK(BM_PounceVsSightLines)->Iterations(5);

}  // namespace

}  // namespace pounce_bench
