// The nearest-range search of the text model's format runs: a lookup among
// 10,000 runs against one among 10, in the same run (goal: at most 4 times
// the cost). The program exits non-zero when the goal is missed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/goal.h"
#include "movieplayer/textlayout/range_data_array.h"
#include "movieplayer/textlayout/text_format.h"

namespace {

using Clock = std::chrono::steady_clock;
using Runs = GRangeDataArray<GPtr<GMvTextFormat>>;

// Runs of two characters with a one-character gap after each, so that
// lookups land on runs, on their ends and in gaps.
void Fill(Runs& runs, int count)
{
    for (int i = 0; i < count; ++i) runs.Append(GRangeData<GPtr<GMvTextFormat>>(3 * i, 2, GPtr<GMvTextFormat>()));
}

// Runs of very uneven lengths (mostly 1 to 4 characters, now and then
// thousands), where the first guess is far off and the search gallops.
int32_t FillUneven(Runs& runs, int count)
{
    std::mt19937 rng(3);
    int32_t at = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t length = rng() % 20 == 0 ? 1000 + rng() % 4000 : 1 + rng() % 4;
        runs.Append(GRangeData<GPtr<GMvTextFormat>>(at, length, GPtr<GMvTextFormat>()));
        at += int32_t(length);
    }
    return at;
}

std::vector<int32_t> Queries(int count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<int32_t> q(4096);
    for (int32_t& p : q) p = int32_t(rng() % uint32_t(3 * count + 2));
    return q;
}

volatile int32_t Zero = 0;

// Each lookup waits for the one before (its position depends on the previous
// result through a mask that is zero at run time), as a layout walk uses what
// it found: the figure is the cost of one lookup. With chained set false the
// lookups are independent and overlap in the processor, which favours short
// searches; that figure is printed for information.
double NsPerLookup(const Runs& runs, const std::vector<int32_t>& queries, int rounds, bool chained)
{
    const int32_t mask = chained ? ~Zero : Zero;
    const int32_t zero = Zero;
    long sum = 0;
    int prev = 0;
    const auto t0 = Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (int32_t p : queries) {
            prev = runs.FindNearestRangeIndex(p + ((prev & mask) & zero));
            sum += prev;
        }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(sum);
    return ns / (double(rounds) * double(queries.size()));
}

void BM_NearestRangeManyVsFew(benchmark::State& state)
{
    bench::MovieMemory memory;
    {
        Runs few, many;
        Fill(few, 10);
        Fill(many, 10000);
        const std::vector<int32_t> qFew = Queries(10, 7), qMany = Queries(10000, 7);
        double fewNs = 0, manyNs = 0, fewFreeNs = 0, manyFreeNs = 0;
        for (auto _ : state) {
            fewNs += NsPerLookup(few, qFew, 20, true);
            manyNs += NsPerLookup(many, qMany, 20, true);
            fewFreeNs += NsPerLookup(few, qFew, 20, false);
            manyFreeNs += NsPerLookup(many, qMany, 20, false);
        }
        Runs unevenFew, unevenMany;
        const int32_t fewEnd = FillUneven(unevenFew, 10), manyEnd = FillUneven(unevenMany, 10000);
        std::mt19937 rng(9);
        std::vector<int32_t> uFew(4096), uMany(4096);
        for (int32_t& p : uFew) p = int32_t(rng() % uint32_t(fewEnd));
        for (int32_t& p : uMany) p = int32_t(rng() % uint32_t(manyEnd));
        const double unevenRatio = NsPerLookup(unevenMany, uMany, 200, true) / NsPerLookup(unevenFew, uFew, 200, true);
        const double n = double(state.iterations());
        const double ratio = fewNs > 0 ? manyNs / fewNs : 0;
        state.counters["few_ns"] = fewNs / n;
        state.counters["many_ns"] = manyNs / n;
        state.counters["ratio"] = ratio;
        state.counters["independent_ratio"] = fewFreeNs > 0 ? manyFreeNs / fewFreeNs : 0;
        std::printf(
            "FindNearestRangeIndex: 10,000 runs cost %.2f times 10 runs (goal: at most 4); "
            "independent lookups overlapped: %.2f times; uneven runs: %.2f times\n",
            ratio, fewFreeNs > 0 ? manyFreeNs / fewFreeNs : 0, unevenRatio);
        bench::CheckGoal(state, "FindNearestRangeIndex 10,000 runs / 10 runs", ratio, 4.0);
    }
}
BENCHMARK(BM_NearestRangeManyVsFew)->Iterations(50);

}  // namespace
