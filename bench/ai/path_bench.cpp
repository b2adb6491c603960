// The pathfinder on a generated level of 500 platforms. BM_GraphBuild checks
// that rebuilding the navigation graph takes no longer than building the
// level's collision; BM_WarmPath that a path query with its jumps already
// computed costs less than the brute-force walk over the same successor
// rules, which visits every state they reach from the start. Each reports
// its ratio and fails outside its bound.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "tests/ai/path_world_gen.h"

using namespace AI;
using namespace pathtest;

// Its own namespace: a unity unit joins this file with other benchmarks.
namespace path_bench {
namespace {

constexpr int kPlatforms = 500;
constexpr int kWidth = 32000;

struct Fixture {
    std::vector<Seg> segs;
    std::unique_ptr<PathWorld> world;
    sPathingCaps caps;
    std::vector<std::pair<Vect2, Vect2>> queries;
};

Fixture& Get()
{
    static Fixture f = [] {
        Fixture f;
        Rng rng(2026);
        f.segs = RandomPlatforms(rng, kPlatforms, kWidth);
        f.world = std::make_unique<PathWorld>(f.segs, kWidth / 64, 30);
        f.caps = Jumper(700);
        f.caps.mCanJumpDownThroughOneWayPlatform = true;
        f.caps.mCanWallClimb = true;
        cPathfinder& pf = f.world->Pathfinder();
        // Queries that succeed, from one platform to another 2000 to 6000 units away.
        const auto& platforms = f.world->Map().mPlatforms;
        for (size_t i = 0; i < platforms.size() && f.queries.size() < 16; ++i) {
            for (size_t j = 0; j < platforms.size() && f.queries.size() < 16; j += 7) {
                const Vect2 a = platforms[i]->GetMidPoint() + Vect2(0, 20);
                const Vect2 b = platforms[j]->GetMidPoint() + Vect2(0, 20);
                const float dx = b.x - a.x;
                if (dx < 2000 || dx > 6000) continue;
                pf.Update(1.0f / 60.0f);
                cPath path;
                if (pf.CalculatePath(a, b, f.caps, path) && path.GetTransitions().size() > 3)
                    f.queries.emplace_back(a, b);
            }
        }
        return f;
    }();
    return f;
}

void BM_GraphBuild(benchmark::State& state)
{
    Fixture& f = Get();
    cPathfinder& pf = f.world->Pathfinder();
    // Totals over all iterations, so one preempted pass does not decide.
    double finalize = 0, graph = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto map = BuildCollision(f.segs);
        benchmark::DoNotOptimize(map.get());
        finalize += bench::SecondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        pf.OnResetPre();
        graph += bench::SecondsSince(t0);
    }
    const double ratio = graph / finalize;
    state.counters["graph_over_collision"] = ratio;
    state.counters["nodes"] = double(pf.GetNavNodeCount());
    bench::JudgeGoal(state, ratio <= 1.0,
                     "the graph build takes " + std::to_string(ratio) + "x the collision build, goal 1x");
}

void BM_WarmPath(benchmark::State& state)
{
    Fixture& f = Get();
    cPathfinder& pf = f.world->Pathfinder();
    if (f.queries.empty()) {
        state.SkipWithError("no query found a path");
        return;
    }
    // Totals over every iteration: one pass of the queries takes about a
    // millisecond, too short for a single pass to be judged alone.
    double searchTotal = 0, walkTotal = 0;
    size_t brute = 0, early = 0;
    for (const auto& [a, b] : f.queries) {
        const Sim::cCollisionSegment *sa = nullptr, *sb = nullptr;
        CollisionPoint ground;
        f.world->FindGroundPoint(a, 0, sa, ground);
        f.world->FindGroundPoint(b, 0, sb, ground);
        size_t n = 0;
        BruteForceReachable(pf, f.caps, a, sa->mPlatformID, b, sb->mPlatformID, true, &n);
        brute += n;
        BruteForceReachable(pf, f.caps, a, sa->mPlatformID, b, sb->mPlatformID, false, &n);
        early += n;
    }
    state.counters["brute_states"] = double(brute);
    state.counters["early_states"] = double(early);
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (const auto& [a, b] : f.queries) {
            pf.Update(1.0f / 60.0f);
            cPath path;
            benchmark::DoNotOptimize(pf.CalculatePath(a, b, f.caps, path));
        }
        const double search = bench::SecondsSince(t0);
        searchTotal += search;
        t0 = std::chrono::steady_clock::now();
        for (const auto& [a, b] : f.queries) {
            const Sim::cCollisionSegment *sa = nullptr, *sb = nullptr;
            CollisionPoint ground;
            f.world->FindGroundPoint(a, 0, sa, ground);
            f.world->FindGroundPoint(b, 0, sb, ground);
            benchmark::DoNotOptimize(BruteForceReachable(pf, f.caps, a, sa->mPlatformID, b, sb->mPlatformID, true));
        }
        walkTotal += bench::SecondsSince(t0);
        // For the record: the walk that stops at the first sight of the goal
        // answers only whether a path exists, not which is cheapest.
        t0 = std::chrono::steady_clock::now();
        for (const auto& [a, b] : f.queries) {
            const Sim::cCollisionSegment *sa = nullptr, *sb = nullptr;
            CollisionPoint ground;
            f.world->FindGroundPoint(a, 0, sa, ground);
            f.world->FindGroundPoint(b, 0, sb, ground);
            benchmark::DoNotOptimize(BruteForceReachable(pf, f.caps, a, sa->mPlatformID, b, sb->mPlatformID));
        }
        state.counters["search_over_first_sight"] = search / bench::SecondsSince(t0);
    }
    const double ratio = searchTotal / walkTotal;
    state.counters["search_over_brute_force"] = ratio;
    state.counters["queries"] = double(f.queries.size());
    bench::JudgeGoal(state, ratio < 1.0, "the search costs no less than the brute-force walk");
}

}  // namespace

BENCHMARK(BM_GraphBuild)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_WarmPath)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace path_bench
