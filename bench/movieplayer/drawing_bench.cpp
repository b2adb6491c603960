// Script drawing through a clip against the path packer fed directly, in the
// same run: 10,000 lineTo edges and one bounds query through the sprite's
// drawing operations, and the same edges (whole twips) packed into a shape
// whose bounds are then computed. The ratio is printed and the goal is at
// most 1.5.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "bench_support.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/shape/drawing_context.h"
#include "movieplayer/shape/shape.h"
#include "movieplayer/vector/path_data.h"

namespace {

constexpr double DrawingGoal = 1.5;
constexpr int DrawingEdges = 10000;

class DrawingBenchLevel : public GMvSprite {
public:
    explicit DrawingBenchLevel(GMvMovieRoot* root) : GMvSprite(nullptr, nullptr, root, nullptr, 0x40000) {}
};

// A zigzag in pixels, with fractions the twips truncate.
std::vector<std::pair<float, float>> DrawingPoints()
{
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < DrawingEdges; ++i)
        points.push_back({float(i % 500) * 1.37f, float((i * 7919) % 400) * 0.91f});
    return points;
}

double DrawingRatio = 0;
float DrawingSink = 0;

double TimeSprite(GMemoryHeap* heap, const std::vector<std::pair<float, float>>& points)
{
    GASScriptClassTable classes;
    auto root = GPtr<GMvMovieRoot>::Adopt(new (heap) GMvMovieRoot(heap, &classes));
    auto level = GPtr<DrawingBenchLevel>::Adopt(new (heap) DrawingBenchLevel(root.GetPtr()));
    const auto start = std::chrono::steady_clock::now();
    level->SetLineStyle(1.0f, 0xFF000000u, false, 0, 0, 0, 3.0f);
    level->MoveTo(0, 0);
    for (const auto& p : points) level->LineTo(p.first, p.second);
    const GRect<float> r = level->GetBounds(GMatrix2D());
    const double seconds = bench::SecondsSince(start);
    DrawingSink += r.Right;
    level = nullptr;
    root = nullptr;
    return seconds;
}

double TimePacker(const std::vector<std::pair<float, float>>& points)
{
    const auto start = std::chrono::steady_clock::now();
    auto* shape = new GMvShapeWithStyles();
    shape->GetLineStyleArray().PushBack(GMvLineStyle());
    GMvPathPacker packer;
    packer.Line = 1;
    packer.SetMoveTo(0, 0);
    for (const auto& p : points) packer.LineToAbs(int32_t(p.first * 20.0f), int32_t(p.second * 20.0f));
    packer.Pack(shape->GetAllocator(), shape->GetPathsInfo());
    GRect<float> r;
    shape->ComputeBound(&r);
    const double seconds = bench::SecondsSince(start);
    DrawingSink += r.Right;
    shape->Release();
    return seconds;
}

void BM_DrawingThroughSpriteVsPacker(benchmark::State& state)
{
    bench::MovieMemory memory;
    GMemoryHeap::HeapDesc desc;
    desc.Flags = GMemoryHeap::HeapFlag_NoLocks | GMemoryHeap::HeapFlag_TinyBlocks;
    desc.Granularity = 0x10000;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("MovieView \"drawing_bench\"", desc);
    const std::vector<std::pair<float, float>> points = DrawingPoints();
    double sprite = 1e9, packer = 1e9;
    for (auto _ : state) {
        // The best of nine of each, to keep noise out of the ratio.
        for (int i = 0; i < 9; ++i) {
            packer = std::min(packer, TimePacker(points));
            sprite = std::min(sprite, TimeSprite(heap, points));
        }
    }
    heap->Release();
    DrawingRatio = sprite / packer;
    state.counters["sprite_ms"] = sprite * 1e3;
    state.counters["packer_ms"] = packer * 1e3;
    state.counters["ratio"] = DrawingRatio;
    bench::CheckGoal(state, "lineTo + bounds through a clip / path packer", DrawingRatio, DrawingGoal);
}
BENCHMARK(BM_DrawingThroughSpriteVsPacker)->Iterations(1)->Unit(benchmark::kMillisecond);

struct DrawingVerdict {
    ~DrawingVerdict()
    {
        if (DrawingRatio == 0) return;
        std::printf("drawing: %d lineTo and a bounds query through a clip / the path packer %.2f (goal <= %.1f)%s\n",
                    DrawingEdges, DrawingRatio, DrawingGoal, DrawingSink == 0 ? " (empty)" : "");
    }
} DrawingVerdictPrinter;

}  // namespace
