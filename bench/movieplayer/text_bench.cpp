#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/movieplayer/bench_support.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/gsystem.h"
#include "movieplayer/kernel/num_format.h"

namespace {

using Clock = std::chrono::steady_clock;

double NsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

using bench::GameDesc;
using MallocHost = bench::GameLikeHost;

// A copy inside one heap shares the block; a standard string copies its bytes.
void BM_StringCopyVsStd(benchmark::State& state)
{
    MallocHost host;
    GSystem::Init(GameDesc(), &host);
    {
        constexpr int kOps = 1000;
        const GString text("a movie resource name longer than the small-string buffer");
        const std::string reference(text.ToCStr());
        double ours = 0, theirs = 0;
        for (auto _ : state) {
            auto t0 = Clock::now();
            for (int i = 0; i < kOps; ++i) {
                GString copy(text);
                benchmark::DoNotOptimize(copy.ToCStr());
            }
            ours += NsSince(t0);
            t0 = Clock::now();
            for (int i = 0; i < kOps; ++i) {
                std::string copy(reference);
                benchmark::DoNotOptimize(copy.data());
            }
            theirs += NsSince(t0);
        }
        const double n = double(state.iterations()) * kOps;
        state.counters["GString_ns"] = ours / n;
        state.counters["std_ns"] = theirs / n;
        state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    }
    GSystem::Destroy();
}
BENCHMARK(BM_StringCopyVsStd);

// "{0} {1:02}" into a 512-byte array against snprintf of the same text.
void BM_MessageFormatVsSnprintf(benchmark::State& state)
{
    MallocHost host;
    GSystem::Init(GameDesc(), &host);
    {
        constexpr int kOps = 1000;
        char buf[512];
        double ours = 0, theirs = 0;
        for (auto _ : state) {
            auto t0 = Clock::now();
            for (int i = 0; i < kOps; ++i) {
                G_Format(GMsgFormat::Sink(buf, sizeof buf), "{0} {1:02}", "level", i & 63);
                benchmark::DoNotOptimize(buf);
            }
            ours += NsSince(t0);
            t0 = Clock::now();
            for (int i = 0; i < kOps; ++i) {
                snprintf(buf, sizeof buf, "%s %02d", "level", i & 63);
                benchmark::DoNotOptimize(buf);
            }
            theirs += NsSince(t0);
        }
        const double n = double(state.iterations()) * kOps;
        state.counters["GMsgFormat_ns"] = ours / n;
        state.counters["snprintf_ns"] = theirs / n;
        state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    }
    GSystem::Destroy();
}
BENCHMARK(BM_MessageFormatVsSnprintf);

}  // namespace
