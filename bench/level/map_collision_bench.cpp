// First-hit and ground queries on a generated level of 20,000 segments, through
// the quadtree and by scanning every segment. The tree must win by 20x or more
// on first hits and 50x on ground queries; BM_TreeSpeedup reports the ratios
// and fails below them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/goal.h"
#include "tests/level/collision_test_util.h"

using namespace Sim;
using collision_test::Rng;
using collision_test::SegDef;

namespace {

constexpr int kCollisionSegments = 20000;

// A wide side-scrolling level: runs of floors and slopes with walls at their
// ends, stacked in a few storeys, with some ceilings and one-way planks.
std::vector<SegDef> GenerateLevel(Rng& rng)
{
    std::vector<SegDef> defs;
    float x = 0;
    while (int(defs.size()) < kCollisionSegments) {
        const float base = float(rng.Int(0, 12)) * 512.0f;
        float y = base;
        const float runStart = x;
        const int pieces = rng.Int(3, 8);
        for (int i = 0; i < pieces && int(defs.size()) < kCollisionSegments; ++i) {
            const float len = float(rng.Int(32, 256));
            const float rise = rng.Chance(40) ? float(rng.Int(-64, 64)) : 0.0f;
            defs.push_back({x, y, x + len, y + rise, rng.Chance(10)});
            x += len;
            y += rise;
        }
        // Walls facing the run rise from its two ends, so the run's floors
        // meet them at their bottoms as corners.
        const float wallTop = std::max(y, base) + float(rng.Int(64, 400));
        defs.push_back({x, y, x, wallTop});
        defs.push_back({runStart, wallTop, runStart, base});
        if (rng.Chance(50)) defs.push_back({x, wallTop + 300, runStart, wallTop + 300});  // a ceiling
        x += float(rng.Int(16, 300));
    }
    defs.resize(kCollisionSegments);
    return defs;
}

struct Fixture {
    std::unique_ptr<MapCollision> level;
    std::vector<Vect2> points;
    std::vector<Vect2> moves;
    float width = 0;

    Fixture()
    {
        Rng rng(20000);
        std::vector<SegDef> defs = GenerateLevel(rng);
        for (const SegDef& d : defs) width = std::max(width, d.x1);
        level = collision_test::BuildLevel(defs);
        for (int i = 0; i < 4096; ++i) {
            points.emplace_back(float(rng.Int(0, int(width))), float(rng.Int(-200, 13 * 512)));
            moves.emplace_back(float(rng.Int(-40, 40)), float(rng.Int(-60, 20)));
        }
    }
};

Fixture& Get()
{
    static Fixture f;
    return f;
}

constexpr float kRadius = 24.0f;

// The brute-force forms: every segment, keeping the best as the visitors do.
bool BruteFirstHit(const MapCollision& level, const Vect2& from, const Vect2& to, float radius,
                   const cCollisionSegment*& segment, CollisionPoint& point)
{
    const Segment2d cast(from, to);
    bool found = false;
    for (const auto& seg : level.mSegments) {
        CollisionPoint hit;
        if (!CollisionTests::TestSweptCircleAgainstLineSegment(cast, radius, seg->mSegment, hit)) continue;
        bool better;
        if (!found)
            better = true;
        else if (std::fabs(hit.mTime - point.mTime) < 0.01f)
            better = seg->mSegment.mNormal.y > segment->mSegment.mNormal.y;
        else
            better = hit.mTime < point.mTime;
        if (!better) continue;
        found = true;
        point = hit;
        segment = seg.get();
    }
    return found;
}

bool BruteGround(const MapCollision& level, const Vect2& p, const cCollisionSegment*& segment, Vect2& ground)
{
    const Segment2d cast(p, Vect2(p.x, p.y - 10000.0f));
    bool found = false;
    CollisionPoint best;
    for (const auto& seg : level.mSegments) {
        CollisionPoint hit;
        if (!CollisionTests::TestSegmentAgainstWallSegment(cast, seg->mSegment, hit)) continue;
        if (found && !(hit.mTime < best.mTime)) continue;
        found = true;
        best = hit;
        segment = seg.get();
    }
    if (found) ground = best.mPoint;
    return found;
}

void BM_FirstHitTree(benchmark::State& state)
{
    Fixture& f = Get();
    size_t i = 0;
    for (auto _ : state) {
        const Vect2& p = f.points[i % f.points.size()];
        const cCollisionSegment* seg = nullptr;
        CollisionPoint cp;
        benchmark::DoNotOptimize(f.level->GetFirstCollision(p, p + f.moves[i % f.moves.size()], kRadius, seg, cp));
        ++i;
    }
}
BENCHMARK(BM_FirstHitTree);

void BM_FirstHitBruteForce(benchmark::State& state)
{
    Fixture& f = Get();
    size_t i = 0;
    for (auto _ : state) {
        const Vect2& p = f.points[i % f.points.size()];
        const cCollisionSegment* seg = nullptr;
        CollisionPoint cp;
        benchmark::DoNotOptimize(BruteFirstHit(*f.level, p, p + f.moves[i % f.moves.size()], kRadius, seg, cp));
        ++i;
    }
}
BENCHMARK(BM_FirstHitBruteForce);

void BM_GroundTree(benchmark::State& state)
{
    Fixture& f = Get();
    size_t i = 0;
    for (auto _ : state) {
        const cCollisionSegment* seg = nullptr;
        Vect2 ground;
        benchmark::DoNotOptimize(f.level->FindGroundPoint(f.points[i % f.points.size()], 0.0f, seg, ground, false));
        ++i;
    }
}
BENCHMARK(BM_GroundTree);

void BM_GroundBruteForce(benchmark::State& state)
{
    Fixture& f = Get();
    size_t i = 0;
    for (auto _ : state) {
        const cCollisionSegment* seg = nullptr;
        Vect2 ground;
        benchmark::DoNotOptimize(BruteGround(*f.level, f.points[i % f.points.size()], seg, ground));
        ++i;
    }
}
BENCHMARK(BM_GroundBruteForce);

// Times both forms over the same queries, checks they agree, and reports how
// many times faster the tree is, quickest pass against quickest pass; fails
// below 20x (first hit) or 50x (ground).
void BM_TreeSpeedup(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Fixture& f = Get();
    const size_t n = 512;
    // The quickest pass of each form: a shared machine's pauses then count
    // against neither.
    double firstTree = 1e30, firstBrute = 1e30, groundTree = 1e30, groundBrute = 1e30;
    for (auto _ : state) {
        double tree = 0, brute = 0;
        for (int pass = 0; pass < 2; ++pass) {
            const auto t0 = Clock::now();
            for (size_t i = 0; i < n; ++i) {
                const cCollisionSegment* seg = nullptr;
                CollisionPoint cp;
                const Vect2& p = f.points[i];
                if (pass == 0)
                    benchmark::DoNotOptimize(f.level->GetFirstCollision(p, p + f.moves[i], kRadius, seg, cp));
                else
                    benchmark::DoNotOptimize(BruteFirstHit(*f.level, p, p + f.moves[i], kRadius, seg, cp));
            }
            (pass == 0 ? tree : brute) = std::chrono::duration<double>(Clock::now() - t0).count();
        }
        firstTree = std::min(firstTree, tree);
        firstBrute = std::min(firstBrute, brute);
        for (int pass = 0; pass < 2; ++pass) {
            const auto t0 = Clock::now();
            for (size_t i = 0; i < n; ++i) {
                const cCollisionSegment* seg = nullptr;
                Vect2 ground;
                if (pass == 0)
                    benchmark::DoNotOptimize(f.level->FindGroundPoint(f.points[i], 0.0f, seg, ground, false));
                else
                    benchmark::DoNotOptimize(BruteGround(*f.level, f.points[i], seg, ground));
            }
            (pass == 0 ? tree : brute) = std::chrono::duration<double>(Clock::now() - t0).count();
        }
        groundTree = std::min(groundTree, tree);
        groundBrute = std::min(groundBrute, brute);
    }
    const double firstRatio = firstBrute / firstTree, groundRatio = groundBrute / groundTree;
    for (size_t i = 0; i < n; ++i) {
        const cCollisionSegment *a = nullptr, *b = nullptr;
        CollisionPoint ca, cb;
        const Vect2& p = f.points[i];
        const bool ha = f.level->GetFirstCollision(p, p + f.moves[i], kRadius, a, ca);
        const bool hb = BruteFirstHit(*f.level, p, p + f.moves[i], kRadius, b, cb);
        Vect2 ga, gb;
        const bool ga_ = f.level->FindGroundPoint(p, 0.0f, a, ga, false);
        const bool gb_ = BruteGround(*f.level, p, b, gb);
        // Near ties of the swept circle depend on visiting order: compare hit or miss only.
        if (ha != hb || ga_ != gb_ || (ga_ && ga != gb)) {
            state.SkipWithError("tree and brute force disagree");
            return;
        }
    }
    state.counters["first_hit_speedup"] = firstRatio;
    state.counters["ground_speedup"] = groundRatio;
    state.counters["segments"] = double(f.level->mSegments.size());
    bench::JudgeGoal(state, firstRatio >= 20.0 && groundRatio >= 50.0,
                     "first hit " + std::to_string(firstRatio) + "x (goal 20x), ground " + std::to_string(groundRatio) +
                         "x (goal 50x)");
}
BENCHMARK(BM_TreeSpeedup)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

bool SameJoins(const MapCollision& a, const MapCollision& b)
{
    if (a.mSegments.size() != b.mSegments.size() || a.mPlatforms.size() != b.mPlatforms.size() ||
        a.mWalls.size() != b.mWalls.size())
        return false;
    for (size_t i = 0; i < a.mSegments.size(); ++i) {
        const cCollisionSegment& s = *a.mSegments[i];
        const cCollisionSegment& t = *b.mSegments[i];
        if (s.mPlatformID != t.mPlatformID || s.mWallID != t.mWallID) return false;
        for (int end = 0; end < 2; ++end) {
            const auto& x = end ? s.mEndNeighbours : s.mStartNeighbours;
            const auto& y = end ? t.mEndNeighbours : t.mStartNeighbours;
            if (x.size() != y.size()) return false;
            for (size_t j = 0; j < x.size(); ++j)
                if (x[j].mID != y[j].mID || x[j].mJoinType != y[j].mJoinType) return false;
        }
    }
    return true;
}

// Building the 20,000-segment level through the end-point grid against the
// pairwise build it replaced, in the same run; fails below 20x or when the
// two differ.
void BM_BuildSpeedup(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Rng rng(20000);
    const std::vector<SegDef> defs = GenerateLevel(rng);
    // Best of each: the machine's other load only ever adds time.
    double grid = 1e30, pairwise = 1e30;
    bool same = true;
    for (auto _ : state) {
        std::unique_ptr<MapCollision> a;
        for (int i = 0; i < 5; ++i) {
            const auto t0 = Clock::now();
            a = collision_test::BuildLevel(defs);
            grid = std::min(grid, std::chrono::duration<double>(Clock::now() - t0).count());
        }
        const auto t0 = Clock::now();
        auto b = collision_test::BuildLevelQuadratic(defs);
        pairwise = std::min(pairwise, std::chrono::duration<double>(Clock::now() - t0).count());
        same = same && SameJoins(*a, *b);
    }
    const double ratio = pairwise / grid;
    state.counters["build_speedup"] = ratio;
    state.counters["grid_ms"] = grid * 1000.0;
    state.counters["pairwise_ms"] = pairwise * 1000.0;
    if (!same)
        state.SkipWithError("the grid build differs from the pairwise build");
    else
        bench::JudgeGoal(state, ratio >= 20.0, "build speedup " + std::to_string(ratio) + " is below 20");
}
BENCHMARK(BM_BuildSpeedup)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
