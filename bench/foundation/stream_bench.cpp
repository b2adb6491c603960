#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/goal.h"
#include "foundation/binary_stream.h"

namespace {

// One record of mixed fields, as level and save data mix them.
constexpr int kRecordBytes = 1 + 2 + 4 + 4 + 8 + 2 + 1 + 6;

const std::vector<char>& MixedStream()
{
    static const std::vector<char> bytes = [] {
        BinaryWriter w(1 << 20);
        for (int i = 0; w.GetDataSize() + kRecordBytes <= (1u << 20); ++i) {
            w.Write(uint8_t(i));
            w.Write(int16_t(-i));
            w.Write(uint32_t(i * 2654435761u));
            w.Write(float(i) * 0.5f);
            w.Write(double(i) * 0.25);
            w.Write7BitEncodedInt(i & 0x3FFF);
            w.Write(std::string("name_", 5));
        }
        return std::vector<char>(w.GetData(), w.GetData() + w.GetDataSize());
    }();
    return bytes;
}

// `perField` reads the fixed-size head one field at a time, as most of the
// game's readers do; otherwise in one checked run.
template <class Reader, bool perField = false>
uint64_t ReadMixedOnce(const std::vector<char>& bytes)
{
    {
        Reader r(bytes);
        uint64_t sum = 0;
        char name[16];
        while (r.BytesLeft() >= size_t(kRecordBytes)) {
            // The fixed-size head of the record in one checked read, as the
            // real readers take such runs.
            uint8_t a;
            int16_t b;
            uint32_t c;
            float d;
            double e;
            if constexpr (perField) {
                r.Read(a);
                r.Read(b);
                r.Read(c);
                r.Read(d);
                r.Read(e);
            } else {
                r.ReadFields(a, b, c, d, e);
            }
            sum += a + uint16_t(b) + c + uint64_t(d) + uint64_t(e);
            sum += uint32_t(r.Read7BitEncodedInt());
            r.ReadString(name, sizeof(name));
            benchmark::DoNotOptimize(name);
            sum += uint8_t(name[0]);
        }
        return r.mFailed ? ~sum : sum;
    }
}

template <class Reader>
void ReadMixed(benchmark::State& state)
{
    const std::vector<char>& bytes = MixedStream();
    for (auto _ : state) benchmark::DoNotOptimize(ReadMixedOnce<Reader>(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The same fields copied inline with no bounds checks and no virtual calls:
// the floor against which the readers' cost is measured.
uint64_t ReadMixedUncheckedOnce(const std::vector<char>& bytes)
{
    {
        const char* p = bytes.data();
        const char* end = p + bytes.size();
        uint64_t sum = 0;
        auto take = [&p](auto& v) {
            std::memcpy(&v, p, sizeof(v));
            p += sizeof(v);
        };
        while (size_t(end - p) >= size_t(kRecordBytes)) {
            uint8_t a;
            int16_t b;
            uint32_t c;
            float d;
            double e;
            take(a);
            take(b);
            take(c);
            take(d);
            take(e);
            uint32_t packed = 0;
            for (int shift = 0;; shift += 7) {
                uint8_t g = uint8_t(*p++);
                packed |= uint32_t(g & 0x7F) << shift;
                if (!(g & 0x80)) break;
            }
            // The name is copied out, as a reader's caller needs it.
            uint8_t length = uint8_t(*p++);
            char name[16];
            const size_t copy = length < sizeof(name) - 1 ? length : sizeof(name) - 1;
            std::memcpy(name, p, copy);
            name[copy] = 0;
            benchmark::DoNotOptimize(name);
            sum += a + uint16_t(b) + c + uint64_t(d) + uint64_t(e) + packed + uint8_t(name[0]);
            p += length;
        }
        return sum;
    }
}

void ReadMixedUncheckedInline(benchmark::State& state)
{
    const std::vector<char>& bytes = MixedStream();
    for (auto _ : state) benchmark::DoNotOptimize(ReadMixedUncheckedOnce(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// The checked reader against the unchecked inline floor, best of many
// alternating passes; both must read the same values. Goal: within 1.5x,
// whether the record's fixed-size head is read as one run or field by field.
template <bool perField>
void CheckedVsUnchecked(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const std::vector<char>& bytes = MixedStream();
    double checkedBest = 1e30, uncheckedBest = 1e30;
    bool same = true;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const uint64_t a = ReadMixedOnce<BinaryReaderChecked, perField>(bytes);
        checkedBest = std::min(checkedBest, std::chrono::duration<double>(Clock::now() - t0).count());
        t0 = Clock::now();
        const uint64_t b = ReadMixedUncheckedOnce(bytes);
        uncheckedBest = std::min(uncheckedBest, std::chrono::duration<double>(Clock::now() - t0).count());
        same = same && a == b;
    }
    const double ratio = checkedBest / uncheckedBest;
    state.counters["checked_vs_unchecked"] = ratio;
    if (!same)
        state.SkipWithError("the checked reader read other values");
    else
        bench::JudgeGoal(state, ratio <= 1.5,
                         "checked reader " + std::to_string(ratio) + "x the unchecked one, goal 1.5x");
}

}  // namespace

BENCHMARK(ReadMixed<BinaryReaderChecked>)->Name("ReadMixed1MB/Checked")->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadMixed<BinaryReaderNormal>)->Name("ReadMixed1MB/Normal")->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadMixedUncheckedInline)->Name("ReadMixed1MB/UncheckedInline")->Unit(benchmark::kMicrosecond);
BENCHMARK(CheckedVsUnchecked<false>)
    ->Name("ReadMixed1MB/CheckedVsUnchecked")
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(CheckedVsUnchecked<true>)
    ->Name("ReadMixed1MB/CheckedPerFieldVsUnchecked")
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);
