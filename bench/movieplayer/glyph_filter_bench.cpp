// The raster glyph cache's pixel filters and slot queue, each against a
// baseline in the same run, reported as ratios of the fastest passes:
// - stack blur of 256 x 256 at radius 30 over radius 2 (goal: at most 1.5:
//   the cost per pixel does not grow with the radius);
// - recursive blur at radius 12 over radius 1 (goal: at most 1.3);
// - AllocateGlyph and FindGlyph of a screen of glyphs over inserting and
//   finding the same keys in a std::unordered_map (goal: at most 3).
// A missed goal marks the benchmark as failed and the program exits with 1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unordered_map>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "movieplayer/fonts/glyph_filters.h"
#include "movieplayer/fonts/glyph_queue.h"

namespace {

struct Best {
    double mine = 1e30, theirs = 1e30;
    void Add(double a, double b)
    {
        mine = std::min(mine, a);
        theirs = std::min(theirs, b);
    }
};

// Judged on the fastest passes of the reported run.
void Report(benchmark::State& state, const Best& best, const char* counter, double goal, const char* what)
{
    const double ratio = best.mine / best.theirs;
    state.counters[counter] = ratio;
    bench::JudgeGoal(state, ratio <= goal, what);
}

GPtr<GImage> RandomImage(unsigned w, unsigned h)
{
    GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_A_8, w, h));
    std::mt19937 rng(5);
    for (unsigned i = 0; i < w * h; ++i) image->pData[i] = uint8_t(rng());
    return image;
}

// Times a wide blur against a narrow one over the same 256x256 image; the
// wide one is the benchmark's time, the ratio is judged.
template <class Blur>
void CompareBlurs(benchmark::State& state, Blur blur, float wide, float narrow, const char* name, double goal,
                  const char* missed)
{
    bench::MovieMemory memory;
    GMvGlyphFilters filters;
    GPtr<GImage> image = RandomImage(256, 256);
    blur(filters, *image, wide);
    Best best;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        blur(filters, *image, wide);
        const double wideTime = bench::SecondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        blur(filters, *image, narrow);
        const double narrowTime = bench::SecondsSince(t0);
        benchmark::DoNotOptimize(image->pData[0]);
        state.SetIterationTime(wideTime);
        best.Add(wideTime, narrowTime);
    }
    Report(state, best, name, goal, missed);
}

void BM_StackBlurRadius30VsRadius2(benchmark::State& state)
{
    const auto blur = [](GMvGlyphFilters& f, GImage& image, float r) {
        f.stackBlur(image, 0, 0, 256, 256, unsigned(r), unsigned(r));
    };
    CompareBlurs(state, blur, 30, 2, "r30_vs_r2", 1.5, "radius 30 costs more than 1.5 times radius 2");
}
BENCHMARK(BM_StackBlurRadius30VsRadius2)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RecursiveBlurRadius12VsRadius1(benchmark::State& state)
{
    const auto blur = [](GMvGlyphFilters& f, GImage& image, float r) {
        f.recursiveBlur(image, 0, 0, 256, 256, r, r);
    };
    CompareBlurs(state, blur, 12, 1, "r12_vs_r1", 1.3, "radius 12 costs more than 1.3 times radius 1");
}
BENCHMARK(BM_RecursiveBlurRadius12VsRadius1)->UseManualTime()->Unit(benchmark::kMicrosecond);

struct ParamHash {
    size_t operator()(const GMvGlyphParam& p) const { return p.ComputeHash(); }
};

// A screen of text: glyphs of a few fonts and sizes, as a cache fills them.
struct GlyphSet {
    std::vector<GMvGlyphParam> keys;
    std::vector<std::pair<unsigned, unsigned>> sizes;
    char fonts[4] = {};
    GlyphSet()
    {
        std::mt19937 rng(21);
        for (unsigned i = 0; i < 1000; ++i) {
            GMvGlyphParam p;
            p.pFont = reinterpret_cast<const GMvFontResource*>(&fonts[i % 4]);
            p.GlyphIndex = uint16_t(i);
            p.FontSize = uint8_t(12 + i % 4 * 6);
            keys.push_back(p);
            const unsigned size = p.FontSize;
            sizes.push_back({4 + rng() % size, size / 2 + rng() % size});
        }
    }
};

void BM_AllocateAndFindVsUnorderedMap(benchmark::State& state)
{
    bench::MovieMemory memory;
    const GlyphSet set;
    GMvGlyphSlotQueue queue;
    std::unordered_map<GMvGlyphParam, GMvGlyphNode*, ParamHash> map;
    std::vector<GMvGlyphNode> nodes(set.keys.size());
    Best best;
    unsigned misses = 0;
    // One untimed fill first: the first pass of a run pays for cold pages on both sides.
    auto fillQueue = [&] {
        queue.Init(0, 1, 1024, 1024, 48);
        for (size_t i = 0; i < set.keys.size(); ++i)
            if (!queue.AllocateGlyph(set.keys[i], set.sizes[i].first, set.sizes[i].second)) ++misses;
        for (const GMvGlyphParam& k : set.keys) benchmark::DoNotOptimize(queue.FindGlyph(k));
    };
    auto fillMap = [&] {
        map.clear();
        for (size_t i = 0; i < set.keys.size(); ++i) map.emplace(set.keys[i], &nodes[i]);
        for (const GMvGlyphParam& k : set.keys) benchmark::DoNotOptimize(map.find(k));
    };
    fillQueue();
    fillMap();
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        fillQueue();
        const double mine = bench::SecondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        fillMap();
        const double theirs = bench::SecondsSince(t0);
        state.SetIterationTime(mine);
        best.Add(mine, theirs);
    }
    if (misses) state.SkipWithError("a glyph found no room");
    Report(state, best, "vs_unordered_map", 3.0, "the queue costs more than 3 times a std::unordered_map");
}
BENCHMARK(BM_AllocateAndFindVsUnorderedMap)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
