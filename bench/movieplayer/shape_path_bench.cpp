// Walking the edges of a 5,000-edge shape (50 paths of 100 lines and curves)
// kept as the records of a shape tag against walking the same shape packed.
// "ratio" is the records walk time over the packed walk time, measured in the
// same loop; the target is at most 2.0.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/support/goal.h"
#include "bench_support.h"
#include "movieplayer/loader/stream.h"
#include "movieplayer/shape/shape.h"
#include "tools/movie/movie_shape_writer.h"

// Its own namespace: a unity unit joins this file with other benchmarks.
namespace shape_path_bench {
namespace {

class BytesReader : public GMvStyleReader {
public:
    explicit BytesReader(const std::vector<uint8_t>& b)
        : Stream(b.data(), unsigned(b.size()), GMemory::pGlobalHeap, nullptr, nullptr)
    {
    }
    GMvStream* GetStream() override { return &Stream; }
    GMemoryHeap* GetDataHeap() override { return GMemory::pGlobalHeap; }
    uint32_t NextGradientId() override { return 0; }
    bool AreGradientImagesExported() override { return false; }
    bool GetResourceHandle(GMvResourceHandle*, uint32_t) override { return false; }
    GMvResourceHandle AddDataResource(uint32_t, const GMvResourceData&) override { return GMvResourceHandle(0); }
    void AddRepeatingBitmap(const GMvResourceHandle&) override {}
    GMvStream Stream;
};

struct Scene {
    GMvPathAllocator Alloc;
    std::unique_ptr<GMvConstShapeNoStyles> Swf = std::make_unique<GMvConstShapeNoStyles>();
    std::unique_ptr<GMvShapeNoStyles> Packed = std::make_unique<GMvShapeNoStyles>();

    Scene()
    {
        moviewriter::ShapeRecords records(2, 1, 22);
        GMvPathPacker packer;
        uint32_t seed = 12345;
        auto next = [&seed](int range) {
            seed = seed * 1103515245u + 12345u;
            return int32_t((seed >> 8) % uint32_t(2 * range + 1)) - range;
        };
        for (int p = 0; p < 50; ++p) {
            const int32_t x = next(4000), y = next(4000);
            moviewriter::ShapeRecords::Change c;
            c.move = std::make_pair(x, y);
            c.fill0 = 1 + uint32_t(p & 1);
            c.line = 1;
            records.StyleChange(c);
            packer.Fill0 = 1 + unsigned(p & 1), packer.Fill1 = 0, packer.Line = 1;
            packer.SetMoveTo(x, y);
            for (int e = 0; e < 100; ++e) {
                if (e % 3 == 0) {
                    const int32_t cx = next(300), cy = next(300), ax = next(300), ay = next(300);
                    records.Curve(cx, cy, ax, ay);
                    packer.AddCurve(cx, cy, ax, ay);
                } else {
                    const int32_t dx = next(500), dy = next(500);
                    records.Line(dx, dy);
                    packer.AddLineTo(dx, dy);
                }
            }
            packer.Pack(Packed->GetAllocator(), Packed->GetPathsInfo());
        }
        const std::vector<uint8_t> bytes = records.End();
        BytesReader reader(bytes);
        Swf->Read(&reader, 22, unsigned(bytes.size()), false, &Alloc);
    }
    ~Scene()
    {
        Swf.reset();
        Packed.reset();
        Alloc.Clear();
    }

    float WalkSwf() const
    {
        float sum = 0;
        GMvSwfPathData::PathsIterator it(Swf.get());
        GMvPathData::EdgesIterator::Edge e{};
        for (;;) {
            if (it.GetRecord() == GMvSwfPathData::Rec_StyleChange) it.ReadNextEdge();
            if (it.IsFinished()) break;
            GMvSwfPathData::EdgesIterator edges(it);
            while (!edges.IsFinished()) {
                edges.GetEdge(&e, false);
                sum += e.Ax + e.Ay;
            }
        }
        return sum;
    }
    float WalkPacked() const
    {
        float sum = 0;
        GMvPathData::PathsIterator it(Packed->GetPathsInfoConst(), false);
        GMvPathData::EdgesIterator::Edge e{};
        while (!it.IsFinished()) {
            GMvPathData::EdgesIterator edges(it);
            while (!edges.IsFinished()) {
                edges.GetEdge(&e, false);
                sum += e.Ax + e.Ay;
            }
            it.AdvanceBy(edges);
        }
        return sum;
    }
};

void BM_WalkSwfPaths5000(benchmark::State& state)
{
    bench::MovieMemory mem;
    Scene s;
    for (auto _ : state) benchmark::DoNotOptimize(s.WalkSwf());
    state.SetItemsProcessed(int64_t(state.iterations()) * 5000);
}

void BM_WalkPackedPaths5000(benchmark::State& state)
{
    bench::MovieMemory mem;
    Scene s;
    for (auto _ : state) benchmark::DoNotOptimize(s.WalkPacked());
    state.SetItemsProcessed(int64_t(state.iterations()) * 5000);
}

void BM_WalkPathsRatio5000(benchmark::State& state)
{
    bench::MovieMemory mem;
    Scene s;
    if (s.WalkSwf() != s.WalkPacked()) state.SkipWithError("the two forms differ");
    double swf = 0, packed = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(s.WalkSwf());
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(s.WalkPacked());
        const auto t2 = std::chrono::steady_clock::now();
        swf += std::chrono::duration<double>(t1 - t0).count();
        packed += std::chrono::duration<double>(t2 - t1).count();
    }
    const double ratio = packed > 0 ? swf / packed : 1e9;
    state.counters["ratio"] = ratio;
    bench::CheckGoal(state, "shape records walk / packed paths walk", ratio, 2.0);
}

}  // namespace

BENCHMARK(BM_WalkSwfPaths5000);
BENCHMARK(BM_WalkPackedPaths5000);
BENCHMARK(BM_WalkPathsRatio5000);

}  // namespace shape_path_bench
