// Script number text against the C library in the same run: printing 10^6
// random doubles with GASNumberUtil::ToString against snprintf("%.14g"), and
// parsing their texts with StringToNumber against strtod. Each ratio is
// reported; the goal is at most 1.5.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "movieplayer/script/as_number_util.h"

namespace {

constexpr double kNumberTextGoal = 1.5;
constexpr int Count = 1000000;

// Script-like numbers: fractions, coordinates, large and small magnitudes.
std::vector<double> MakeDoubles()
{
    std::mt19937_64 rng(1020);
    std::vector<double> v;
    v.reserve(Count);
    for (int i = 0; i < Count; ++i) {
        switch (rng() % 3) {
        case 0: v.push_back(double(int64_t(rng() % 2000001) - 1000000) / 20.0 + 0.01); break;
        case 1: v.push_back(std::ldexp(double(rng() >> 11), int(rng() % 200) - 150)); break;
        default: v.push_back(double(rng() % 100000) / 7.0); break;
        }
    }
    return v;
}

double ToStringRatio(const std::vector<double>& values, double* checksum)
{
    char buffer[64];
    size_t sum = 0;
    auto start = std::chrono::steady_clock::now();
    for (double d : values) sum += std::strlen(GASNumberUtil::ToString(d, buffer, sizeof(buffer), 10));
    const double ours = bench::SecondsSince(start);
    start = std::chrono::steady_clock::now();
    for (double d : values) sum += size_t(std::snprintf(buffer, sizeof(buffer), "%.14g", d));
    const double base = bench::SecondsSince(start);
    *checksum += double(sum);
    return ours / base;
}

double ParseRatio(const std::vector<std::string>& texts, double* checksum)
{
    double sum = 0;
    auto start = std::chrono::steady_clock::now();
    for (const std::string& t : texts) {
        double d;
        if (StringToNumber(&d, t.c_str())) sum += d;
    }
    const double ours = bench::SecondsSince(start);
    start = std::chrono::steady_clock::now();
    for (const std::string& t : texts) {
        char* end;
        const double d = std::strtod(t.c_str(), &end);
        if (*end == 0) sum += d;
    }
    const double base = bench::SecondsSince(start);
    *checksum += sum;
    return ours / base;
}

void BM_NumberTextVsCLibrary(benchmark::State& state)
{
    const std::vector<double> values = MakeDoubles();
    std::vector<std::string> texts;
    texts.reserve(values.size());
    char buffer[64];
    for (double d : values) {
        std::snprintf(buffer, sizeof(buffer), "%.14g", d);
        texts.emplace_back(buffer);
    }
    double checksum = 0;
    double toString = 0, parse = 0;
    for (auto _ : state) {
        // The best of three runs of each pair, to keep noise out of the ratio.
        toString = 1e9;
        parse = 1e9;
        for (int i = 0; i < 3; ++i) {
            toString = std::min(toString, ToStringRatio(values, &checksum));
            parse = std::min(parse, ParseRatio(texts, &checksum));
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.counters["tostring_ratio"] = toString;
    state.counters["parse_ratio"] = parse;
    std::printf("number text: ToString/snprintf %.2f, StringToNumber/strtod %.2f (goal <= %.1f)\n", toString, parse,
                kNumberTextGoal);
    bench::CheckGoal(state, "number ToString / snprintf", toString, kNumberTextGoal);
    bench::CheckGoal(state, "StringToNumber / strtod", parse, kNumberTextGoal);
}
BENCHMARK(BM_NumberTextVsCLibrary)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
