// The platform manager's first-hit query walks every platform; the bounding
// radius test keeps most of them from per-segment tests. Steps a level's worth
// of platforms and casts a character-sized circle among them.

#include <benchmark/benchmark.h>

#include <vector>

#include "level/moving_platform_manager.h"
#include "tests/level/collision_test_util.h"

using namespace Sim;

namespace {

void Fill(cMovingPlatformManager& m, int count)
{
    collision_test::Rng rng(7);
    std::vector<cMovingPlatform> templates(static_cast<size_t>(count));
    for (cMovingPlatform& p : templates) {
        if (rng.Chance(50))
            p.GenerateBar(unsigned(rng.Int(1, 4)), unsigned(rng.Int(1, 2)));
        else
            p.GenerateOneWay(unsigned(rng.Int(1, 6)));
        cMovingPlatformPath path;
        path.mPlayMode = rng.Int(0, 2);
        path.AddPathSeg(cMovingPlatformPathSegment::CreateLinearPath(Vect2(rng.Grid(-300, 300), rng.Grid(-200, 200)),
                                                                     float(rng.Int(1, 4))));
        path.AddPathSeg(cMovingPlatformPathSegment::CreatePause(1.0f));
        p.SetPath(path);
        p.mBasePosition = Vect2(rng.Grid(0, 40000), rng.Grid(0, 4000));
        p.mStartEnabled = true;
    }
    m.OnResetPre(templates);
}

void BM_PlatformFirstCollision(benchmark::State& state)
{
    cMovingPlatformManager m(nullptr);
    Fill(m, int(state.range(0)));
    m.DoUpdate(1.0f / 60.0f);
    collision_test::Rng rng(11);
    std::vector<Vect2> starts;
    for (int i = 0; i < 1024; ++i) starts.emplace_back(rng.Grid(0, 40000), rng.Grid(0, 4000));
    size_t i = 0;
    for (auto _ : state) {
        const Vect2 from = starts[i++ & 1023];
        const cCollisionSegment* seg = nullptr;
        CollisionPoint cp;
        benchmark::DoNotOptimize(m.GetFirstCollision(from, from + Vect2(12, -40), 32.0f, seg, cp));
    }
}
BENCHMARK(BM_PlatformFirstCollision)->Arg(16)->Arg(128)->Arg(1024);

void BM_PlatformStep(benchmark::State& state)
{
    cMovingPlatformManager m(nullptr);
    Fill(m, int(state.range(0)));
    for (auto _ : state) m.DoUpdate(1.0f / 60.0f);
}
BENCHMARK(BM_PlatformStep)->Arg(128);

}  // namespace
