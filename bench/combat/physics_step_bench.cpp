// 100 characters walking and jumping over a generated level of 2,000
// collision segments: one simulation step of their physics objects against
// the same number of bare swept-circle queries (one per character, from where
// it is along its velocity). BM_StepVsSweeps reports how many times dearer the
// step is and fails above 4.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/goal.h"
#include "combat/physics/physics_object.h"
#include "foundation/geometry/segment2d.h"
#include "level/level_data.h"
#include "level/map_collision.h"
#include "sim/game_item.h"
#include "sim/simulation.h"

// Its own namespace: a unity unit joins this file with other benchmarks.
namespace physics_step_bench {
namespace {

constexpr int kSegments = 2000;
constexpr int kCharacters = 100;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kRadius = 32.0f;

class BenchSimulation : public Sim::cSimulation {
public:
    BenchSimulation() : cSimulation(nullptr) {}
    GameCamera* CreateDefaultCamera(const CameraParameters&) const override { return nullptr; }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return nullptr; }
    void CreateComponents() override {}
    void SetCharacterPlayerID(Sim::cGameItem*, int, bool) override {}
    Sim::cGameItem* GetCharacterByPlayerID(int) const override { return nullptr; }
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned) const override { return nullptr; }
    unsigned GetPlayerCount() const override { return 0; }
    void UseLevel(std::shared_ptr<Sim::LevelData> level) { SetLevelData(std::move(level)); }
};

class Walker : public Sim::cGameItem {
public:
    Walker(Sim::cSimulation* sim, uint32_t guid, const Sim::sPhysicsObjectAttributes* attributes)
        : cGameItem(sim, guid), mTuning(attributes)
    {
        Walker::CreateComponents();
    }
    const Sim::sPhysicsObjectAttributes* GetPhysicsAttributes() const override { return mTuning; }
    Sim::cPhysicsObject* Body() const { return static_cast<Sim::cPhysicsObject*>(GetPhysicsObject()); }

protected:
    void CreateComponents() override { SetPhysicsObject(AddComponent(std::make_unique<Sim::cPhysicsObject>(this))); }

private:
    const Sim::sPhysicsObjectAttributes* mTuning;
};

// Rolling ground in one joined run of floors and slopes, with a wall step up
// every so often that walkers run into and must jump.
std::unique_ptr<Sim::MapCollision> GenerateLevel(float& width)
{
    std::mt19937 rng(51);
    auto map = std::make_unique<Sim::MapCollision>();
    // Walls at both ends turn the walkers back.
    map->AddSegment(Segment2d(Vect2(0, 4000), Vect2(0, 0)), false, TagSet());
    float x = 0, y = 0;
    int count = 1;
    while (count < kSegments - 1) {
        if (count % 25 == 24) {
            const float step = float(32 + rng() % 64);
            map->AddSegment(Segment2d(Vect2(x, y), Vect2(x, y + step)), false, TagSet());
            y += step;
        } else {
            const float length = float(96 + rng() % 256);
            const float rise = rng() % 3 == 0 ? float(int(rng() % 97) - 48) : 0.0f;
            map->AddSegment(Segment2d(Vect2(x, y), Vect2(x + length, y + rise)), false, TagSet());
            x += length;
            y += rise;
        }
        ++count;
    }
    map->AddSegment(Segment2d(Vect2(x, y), Vect2(x, y + 4000)), false, TagSet());
    map->FinalizeCollision();
    width = x;
    return map;
}

struct World {
    std::unique_ptr<Sim::MapCollision> map;
    std::shared_ptr<Sim::LevelData> level = std::make_shared<Sim::LevelData>();
    BenchSimulation sim;
    Sim::sPhysicsObjectAttributes tuning;
    std::vector<std::unique_ptr<Walker>> walkers;
    std::vector<int> clocks;
    int frame = 0;

    World()
    {
        float width = 0;
        map = GenerateLevel(width);
        level->mMapCollision = map.get();
        sim.UseLevel(level);
        sim.SetBounds(Vect2(-1000, -100000), Vect2(width + 1000, 100000));
        tuning.mRadius = kRadius;
        for (int i = 0; i < kCharacters; ++i) {
            walkers.push_back(std::make_unique<Walker>(&sim, uint32_t(i + 1), &tuning));
            Sim::cPhysicsObject& body = *walkers.back()->Body();
            const float x = width * (float(i) + 0.5f) / float(kCharacters);
            body.SetPosition(Vect2(x, 2000));
            body.mFacingRight = i % 2 == 0;
            body.SetOnGround(body.mPosition);
            clocks.push_back(i * 7);
        }
        // Settle into a mix of walking, jumping and falling.
        for (int i = 0; i < 120; ++i) Step();
    }

    // Walk at 400 the way each faces, turn back when stopped, jump now and then.
    void Drive()
    {
        for (size_t i = 0; i < walkers.size(); ++i) {
            Sim::cPhysicsObject& body = *walkers[i]->Body();
            if (body.mCollisionStatus != Sim::COLLISION_GROUND) continue;
            if (++clocks[i] % 120 == 0) {
                body.SetJumpVelocity(Vect2(0, 700), false);
            } else if (std::fabs(body.mProjectionSpeed) < 1.0f) {
                if (clocks[i] % 3 == 0) body.TurnAround();
                body.SetProjectionSpeed(400.0f);
            }
        }
    }
    void Step()
    {
        Drive();
        for (auto& w : walkers) w->Body()->PreUpdate();
        for (auto& w : walkers) w->Body()->Update(kDt);
        ++frame;
    }
    void Sweeps()
    {
        for (auto& w : walkers) {
            const Sim::cPhysicsObject& body = *w->Body();
            const Sim::cCollisionSegment* segment = nullptr;
            CollisionPoint point;
            const Vect2 move = body.mCollisionStatus == Sim::COLLISION_AIR ? body.mAirVelocity * kDt
                                                                            : Vect2(body.mProjectionSpeed * kDt, 0);
            benchmark::DoNotOptimize(
                sim.GetFirstCollision(body.mPosition, body.mPosition + move, kRadius, segment, point));
        }
    }
};

World& Get()
{
    static World world;
    return world;
}

void BM_PhysicsStep(benchmark::State& state)
{
    World& w = Get();
    for (auto _ : state) w.Step();
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
    // The share of characters in flight at the end: the mix is walking and jumping.
    int airborne = 0;
    for (const auto& walker : w.walkers) airborne += walker->Body()->mCollisionStatus == Sim::COLLISION_AIR;
    state.counters["airborne"] = double(airborne) / kCharacters;
}
BENCHMARK(BM_PhysicsStep);

void BM_BareSweeps(benchmark::State& state)
{
    World& w = Get();
    for (auto _ : state) w.Sweeps();
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
}
BENCHMARK(BM_BareSweeps);

void BM_StepVsSweeps(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    World& w = Get();
    constexpr int kRounds = 200;
    // Totals over all iterations, so one preempted pass does not decide.
    double sweeps = 0, steps = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kRounds; ++i) w.Sweeps();
        const auto t1 = Clock::now();
        for (int i = 0; i < kRounds; ++i) w.Step();
        const auto t2 = Clock::now();
        sweeps += std::chrono::duration<double>(t1 - t0).count();
        steps += std::chrono::duration<double>(t2 - t1).count();
    }
    const double ratio = steps / sweeps;
    state.counters["step_per_sweep"] = ratio;
    bench::JudgeGoal(state, ratio <= 4.0, "the physics step costs more than 4 bare sweeps per character");
}
BENCHMARK(BM_StepVsSweeps)->Iterations(3);

}  // namespace

}  // namespace physics_step_bench
