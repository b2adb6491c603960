// One AI step of 64 enemies (pathfinder step, every brain with its thinkers
// and locomotor, strategizer step) once their paths are warm, against 128
// collision rays of 1000 units in the same world. BM_AIStep reports the
// ratio and fails above 3.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "tests/ai/mind_scenario.h"

using namespace mindscene;

namespace {

constexpr int kCopies = 4;          // the level four times side by side
constexpr int kBandsPerCopy = 4;    // four enemies a band: 64 in all
constexpr int kWarmSteps = 240;     // paths found and jumps computed
constexpr int kRays = 128;
constexpr float kRayLength = 1000.0f;
constexpr double kBound = 3.0;

struct Fixture {
    Files files;
    std::unique_ptr<Fight> fight;
    std::vector<std::pair<Vect2, Vect2>> rays;
};

Fixture& Get()
{
    static Fixture f;
    if (f.fight) return f;
    f.fight = std::make_unique<Fight>(kCopies, kBandsPerCopy);
    for (int step = 0; step < kWarmSteps; ++step) f.fight->Step(step);
    // Rays spread over the level from 100 below the floors to 600 above,
    // in every direction, as lines of sight and landing tests go.
    const float width = 3200.0f * kCopies;
    for (int i = 0; i < kRays; ++i) {
        const Vect2 from(width * (float(i) + 0.5f) / kRays, -100.0f + 700.0f * float((i * 37) % kRays) / kRays);
        const float angle = 6.2831853f * float((i * 53) % kRays) / kRays;
        f.rays.emplace_back(from, from + Vect2(std::cos(angle), std::sin(angle)) * kRayLength);
    }
    return f;
}

void BM_AIStep(benchmark::State& state)
{
    Fixture& f = Get();
    if (!f.files.Ok() || !f.fight->Ok() || f.fight->mEnemies.size() != size_t(kCopies * kBandsPerCopy * 4)) {
        state.SkipWithError("the fight was not set up");
        return;
    }
    World& world = f.fight->mWorld;
    AI::cPathfinder* pathfinder = world.GetComponent<AI::cPathfinder>();
    AI::cStrategizer* strategizer = world.GetComponent<AI::cStrategizer>();
    const Sim::MapCollision& map = world.Map();
    // Totals over all iterations, so one preempted pass does not decide.
    double ai = 0, rays = 0;
    int hits = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        pathfinder->Update(Sim::kSimPeriod);
        for (cGameItem* enemy : f.fight->mEnemies) {
            AI::cBrain* brain = AI::cBrain::Of(enemy);
            brain->ClearFrameCaches();
            brain->Update(Sim::kSimPeriod);
        }
        strategizer->Update(Sim::kSimPeriod);
        ai += bench::SecondsSince(t0);

        t0 = std::chrono::steady_clock::now();
        for (const auto& [from, to] : f.rays) {
            const Sim::cCollisionSegment* segment = nullptr;
            CollisionPoint point;
            hits += map.GetFirstCollision(from, to, 0.0f, segment, point);
        }
        rays += bench::SecondsSince(t0);
    }
    benchmark::DoNotOptimize(hits);
    const double ratio = ai / rays;
    state.counters["ai_over_rays"] = ratio;
    state.counters["enemies"] = double(f.fight->mEnemies.size());
    state.counters["ray_hits"] = double(hits) / double(state.iterations());
    bench::JudgeGoal(state, ratio <= kBound,
                     "an AI step costs " + std::to_string(ratio) + " times the 128 rays, above 3");
}

}  // namespace

BENCHMARK(BM_AIStep)->Unit(benchmark::kMicrosecond)->Iterations(2000);
