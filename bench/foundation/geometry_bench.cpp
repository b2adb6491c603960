#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "foundation/geometry/collision_tests.h"

namespace {

struct SweptCase {
    Segment2d move;
    float radius;
    Segment2d segment;
};

// A fixed mix of hits, end-point contacts and misses, like a quadtree query's.
std::vector<SweptCase> MakeSweptCases()
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-4, 4), r(0.2f, 1.5f);
    std::vector<SweptCase> cases;
    for (int i = 0; i < 1024; ++i)
        cases.push_back({Segment2d(Vect2(u(rng), u(rng)), Vect2(u(rng), u(rng))), r(rng),
                         Segment2d(Vect2(u(rng), u(rng)), Vect2(u(rng), u(rng)))});
    return cases;
}

void BM_SweptCircleAgainstSegment(benchmark::State& state)
{
    std::vector<SweptCase> cases = MakeSweptCases();
    size_t i = 0;
    for (auto _ : state) {
        SweptCase const& c = cases[i++ & 1023];
        CollisionPoint cp;
        bool hit = CollisionTests::TestSweptCircleAgainstLineSegment(c.move, c.radius, c.segment, cp);
        benchmark::DoNotOptimize(hit);
        benchmark::DoNotOptimize(cp);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SweptCircleAgainstSegment);

struct RayCase {
    Vect2 origin, direction, boxMin, boxMax;
    float maxT;
};

void BM_RayAgainstBox(benchmark::State& state)
{
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> u(-4, 4), half(0.1f, 2), t(0, 5);
    std::vector<RayCase> cases;
    for (int i = 0; i < 1024; ++i) {
        Vect2 centre(u(rng), u(rng)), extent(half(rng), half(rng));
        cases.push_back({Vect2(u(rng), u(rng)), Vect2(u(rng), u(rng)), centre - extent, centre + extent, t(rng)});
    }
    size_t i = 0;
    for (auto _ : state) {
        RayCase const& c = cases[i++ & 1023];
        Vect2 entry, exit;
        bool hit = CollisionTests::RayAABIntersect2D(c.origin, c.direction, c.maxT, c.boxMin, c.boxMax, entry, exit);
        benchmark::DoNotOptimize(hit);
        benchmark::DoNotOptimize(entry);
        benchmark::DoNotOptimize(exit);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayAgainstBox);

}  // namespace
