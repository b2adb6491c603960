// Property lookups of the kind the full-screen effects make every step (view
// centre and item positions), through the 512-unit cell index and by asking
// every region in order; and reading a level-sized set from its stored form.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "foundation/binary_stream.h"
#include "level/property_region.h"

using namespace PropertyRegion;

namespace {

constexpr uint32_t kHash = 7;

// A long level of 500 regions: constants, lerps and small groups along a
// 100,000-unit run, a few storeys high.
SparsePropertyRegion MakeSet()
{
    std::mt19937 rng(99);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    SparsePropertyRegion set;
    for (int i = 0; i < 500; ++i) {
        const int l = in(0, 100000), b = in(0, 6000), r = l + in(200, 3000), t = b + in(200, 2000);
        if (i % 3 == 0) {
            auto lerp = std::make_shared<LerpRegion>(l, b, r, t);
            lerp->SetProperty(kHash, 0.0f, 1.0f, 2.0f, 3.0f);
            set.AddRegion(lerp);
        } else if (i % 3 == 1) {
            auto constant = std::make_shared<ConstantRegion>(l, b, r, t);
            constant->mProperties.Set(kHash, float(i));
            set.AddRegion(constant);
        } else {
            auto group = std::make_shared<LerpGroupRegion>();
            for (int m = 0; m < 3; ++m) {
                auto member = std::make_shared<ConstantRegion>(l + m * 100, b, r, t);
                member->mProperties.Set(kHash + uint32_t(m), 1.0f);
                group->AddMember(member);
            }
            set.AddRegion(group);
        }
    }
    return set;
}

std::vector<std::pair<float, float>> MakePoints()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(0.0f, 103000.0f), y(0.0f, 8000.0f);
    std::vector<std::pair<float, float>> points(1024);
    for (auto& p : points) p = {x(rng), y(rng)};
    return points;
}

void BM_IndexedLookup(benchmark::State& state)
{
    const SparsePropertyRegion set = MakeSet();
    const auto points = MakePoints();
    size_t i = 0;
    for (auto _ : state) {
        const auto& p = points[i++ & 1023];
        float v = 0.0f;
        benchmark::DoNotOptimize(set.GetProperty(p.first, p.second, kHash, v));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_IndexedLookup);

void BM_ScanEveryRegion(benchmark::State& state)
{
    const SparsePropertyRegion set = MakeSet();
    const auto points = MakePoints();
    size_t i = 0;
    for (auto _ : state) {
        const auto& p = points[i++ & 1023];
        float v = 0.0f;
        for (const RegionPtr& region : set.mRegions)
            if (Region::GetProperty(region, p.first, p.second, kHash, v)) break;
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_ScanEveryRegion);

void BM_ReadSet(benchmark::State& state)
{
    BinaryWriter out;
    MakeSet().SerializeOut(out);
    const std::vector<char> bytes(out.GetData(), out.GetData() + out.GetDataSize());
    for (auto _ : state) {
        BinaryReaderChecked in(bytes);
        SparsePropertyRegion set;
        benchmark::DoNotOptimize(set.SerializeIn(in));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadSet);

}  // namespace
