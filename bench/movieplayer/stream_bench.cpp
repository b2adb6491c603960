// The movie stream against an unchecked inline reader over the same 1 MiB,
// measured in the same run and reported as ratios: bit fields of mixed widths,
// and a walk over tags that reads the start of each body as bit fields, as
// loaders do, and skips the rest. The stream reads from
// memory (argument 0) or through a file (argument 1); it should stay within
// three times the unchecked reader.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "movieplayer/loader/stream.h"

namespace {

constexpr size_t DataSize = 1 << 20;
constexpr double Target = 3.0;

// The baseline: the same bit loop straight over memory, with no buffer
// management and no bounds checks.
struct InlineBits {
    const uint8_t* p;
    uint32_t current = 0;
    int unused = 0;

    inline uint32_t ReadUInt(int n)
    {
        uint32_t v = 0;
        while (n > 0) {
            if (unused == 0) {
                current = *p++;
                unused = 8;
            }
            if (unused <= n) {
                v = (v << unused) | (current & ((1u << unused) - 1));
                n -= unused;
                unused = 0;
            } else {
                v = (v << n) | ((current >> (unused - n)) & ((1u << n) - 1));
                unused -= n;
                n = 0;
            }
        }
        return v;
    }
    inline uint16_t ReadU16()
    {
        unused = 0;
        const uint16_t v = uint16_t(p[0] | (p[1] << 8));
        p += 2;
        return v;
    }
    inline uint32_t ReadU32()
    {
        unused = 0;
        const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        return v;
    }
};

struct Workload {
    std::vector<uint8_t> bits;
    std::vector<int> widths;  // fields that fill the bytes exactly once
    std::vector<uint8_t> tags;
    size_t tagCount = 0;
};

const Workload& Get()
{
    static const Workload w = [] {
        Workload w;
        std::mt19937 rng(17);
        w.bits.resize(DataSize);
        for (auto& b : w.bits) b = uint8_t(rng());
        uint64_t total = 0;
        for (;;) {
            const int n = 1 + int(rng() % 20);
            if (total + uint64_t(n) > uint64_t(DataSize) * 8) break;
            w.widths.push_back(n);
            total += uint64_t(n);
        }
        // Tags of 0 to 80 bytes: short headers, and long ones from 63 on.
        while (w.tags.size() < DataSize - 100) {
            const uint32_t code = 1 + rng() % 90;
            const uint32_t length = rng() % 81;
            if (length >= 63) {
                const uint16_t h = uint16_t(code << 6 | 63);
                w.tags.insert(w.tags.end(), {uint8_t(h), uint8_t(h >> 8), uint8_t(length), 0, 0, 0});
            } else {
                const uint16_t h = uint16_t(code << 6 | length);
                w.tags.insert(w.tags.end(), {uint8_t(h), uint8_t(h >> 8)});
            }
            for (uint32_t i = 0; i < length; ++i) w.tags.push_back(uint8_t(rng()));
            ++w.tagCount;
        }
        w.tags.push_back(0);
        w.tags.push_back(0);
        return w;
    }();
    return w;
}

struct StreamOver {
    bench::MemoryFile* file = nullptr;
    GMvStream* stream;
    StreamOver(const std::vector<uint8_t>& bytes, bool fromFile)
    {
        if (fromFile) {
            file = new bench::MemoryFile(bytes);
            stream = new GMvStream(file, nullptr, nullptr, nullptr);
        } else {
            stream = new GMvStream(bytes.data(), unsigned(bytes.size()), nullptr, nullptr, nullptr);
        }
    }
    ~StreamOver()
    {
        delete stream;
        if (file) file->Release();
    }
};

// Compared by each side's fastest pass, which a busy machine disturbs least.
struct Best {
    double mine = 1e30, theirs = 1e30;
    void Add(double a, double b)
    {
        mine = std::min(mine, a);
        theirs = std::min(theirs, b);
    }
};

void Report(benchmark::State& state, const Best& best, const char* what)
{
    const double ratio = best.mine / best.theirs;
    state.counters["vs_inline"] = ratio;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(DataSize));
    bench::JudgeGoal(state, ratio <= Target, what);
}

void BM_BitFields(benchmark::State& state)
{
    bench::MovieMemory memory;
    const Workload& w = Get();
    Best best;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        StreamOver s(w.bits, state.range(0) != 0);
        uint32_t a = 0;
        for (int n : w.widths) a += s.stream->ReadUInt(n);
        benchmark::DoNotOptimize(a);
        const double t = bench::SecondsSince(t0);
        state.SetIterationTime(t);

        t0 = std::chrono::steady_clock::now();
        InlineBits r{w.bits.data()};
        uint32_t b = 0;
        for (int n : w.widths) b += r.ReadUInt(n);
        benchmark::DoNotOptimize(b);
        best.Add(t, bench::SecondsSince(t0));
        if (a != b) state.SkipWithError("the readers disagree");
    }
    Report(state, best, "bit fields take more than three times the inline reader");
}
BENCHMARK(BM_BitFields)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TagWalk(benchmark::State& state)
{
    bench::MovieMemory memory;
    const Workload& w = Get();
    Best best;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        StreamOver s(w.tags, state.range(0) != 0);
        size_t count = 0;
        uint32_t codes = 0;
        GMvTagInfo info;
        while (int code = s.stream->OpenTag(&info)) {
            codes += uint32_t(code);
            ++count;
            // A loader reads the first part of the body; closing skips the rest.
            for (int i = info.TagLength / 4; i > 0; --i) codes += s.stream->ReadUInt(7);
            s.stream->CloseTag();
        }
        benchmark::DoNotOptimize(codes);
        const double t = bench::SecondsSince(t0);
        state.SetIterationTime(t);

        t0 = std::chrono::steady_clock::now();
        InlineBits r{w.tags.data()};
        size_t count2 = 0;
        uint32_t codes2 = 0;
        for (;;) {
            const uint16_t h = r.ReadU16();
            uint32_t length = h & 0x3F;
            if (length == 0x3F) length = r.ReadU32();
            if ((h >> 6) == 0) break;
            codes2 += h >> 6;
            ++count2;
            const uint8_t* end = r.p + length;
            for (int i = int(length) / 4; i > 0; --i) codes2 += r.ReadUInt(7);
            r.p = end;
            r.unused = 0;
        }
        benchmark::DoNotOptimize(codes2);
        best.Add(t, bench::SecondsSince(t0));
        if (count != w.tagCount || count2 != count || codes != codes2) state.SkipWithError("the walks disagree");
    }
    Report(state, best, "the tag walk takes more than three times the inline walk");
}
BENCHMARK(BM_TagWalk)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
