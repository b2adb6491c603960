// Expanding a minute of 44.1 kHz stereo 4-bit ADPCM, as a long sound of a
// menu does when its movie loads. The loader decodes with one loop per code
// size; measured against one loop that reads the code size at run time,
// over the same data in the same run, reported as a ratio (aim: 0.8 or less).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "movieplayer/audio/adpcm.h"

namespace {

constexpr unsigned Rate = 44100;
constexpr unsigned Count = 60 * Rate;  // samples per channel
constexpr int CodeBits = 4;

// Any bit string is valid ADPCM: headers and codes from a fixed generator.
std::vector<uint8_t> MakeBits()
{
    std::vector<uint8_t> bits(size_t((GMv_AdpcmBitCount(CodeBits, Count, true) + 7) / 8));
    uint32_t x = 0x12345678u;
    for (uint8_t& b : bits) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = uint8_t(x >> 24);
    }
    return bits;
}

// The comparison: the same rule in a single loop for every code size, its
// width, masks and index table taken at run time.
void DecodeAnyWidth(uint8_t* out, GMvAdpcmBitReader& reader, int n, unsigned count, bool stereo)
{
    GMvAdpcmBitReader bits = reader;  // in registers, as the loader's loops keep theirs
    const int* const tables[] = {GMv_IndexUpdateTable2bits, GMv_IndexUpdateTable3bits, GMv_IndexUpdateTable4bits,
                                 GMv_IndexUpdateTable5bits};
    const int* table = tables[n - 2];
    const unsigned signBit = 1u << (n - 1), magnitudeMask = signBit - 1;
    const unsigned channels = stereo ? 2 : 1;
    int sample[2] = {}, index[2] = {};
    while (count > 0) {
        const unsigned block = std::min(count, unsigned(GMv_AdpcmBlockSamples));
        count -= block;
        for (unsigned c = 0; c < channels; ++c) {
            sample[c] = bits.ReadSigned(16);
            index[c] = int(bits.Read(6));
        }
        for (unsigned k = 0; k < block; ++k) {
            for (unsigned c = 0; c < channels; ++c) {
                if (k > 0) {
                    const unsigned code = bits.Read(unsigned(n));
                    const unsigned m = code & magnitudeMask;
                    const int delta = int((2 * m + 1) * unsigned(GMv_SoundStepSize[index[c]])) >> (n - 1);
                    sample[c] = std::clamp((code & signBit) ? sample[c] - delta : sample[c] + delta, -32768, 32767);
                    index[c] = std::clamp(index[c] + table[m], 0, 88);
                }
                const int16_t v = int16_t(sample[c]);
                std::memcpy(out, &v, 2);
                out += 2;
            }
        }
    }
    reader = bits;
}

void BM_AdpcmExpandPerWidthVsAnyWidth(benchmark::State& state)
{
    const std::vector<uint8_t> bits = MakeBits();
    std::vector<uint8_t> mine(size_t(Count) * 4), theirs(size_t(Count) * 4);
    double mineTime = 0, theirTime = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        GMvAdpcmBitReader a(bits.data(), bits.size());
        GMv_AdpcmDecode(mine.data(), a, CodeBits, Count, true);
        benchmark::ClobberMemory();
        const double t = bench::SecondsSince(t0);
        state.SetIterationTime(t);
        mineTime += t;

        t0 = std::chrono::steady_clock::now();
        GMvAdpcmBitReader b(bits.data(), bits.size());
        DecodeAnyWidth(theirs.data(), b, CodeBits, Count, true);
        benchmark::ClobberMemory();
        theirTime += bench::SecondsSince(t0);
    }
    if (mine != theirs) state.SkipWithError("the two decoders disagree");
    state.counters["vs_any_width"] = mineTime / theirTime;
    bench::CheckGoal(state, "ADPCM per-width loops / one any-width loop", mineTime / theirTime, 0.8);
    state.SetItemsProcessed(int64_t(state.iterations()) * Count);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mine.size()));
}
BENCHMARK(BM_AdpcmExpandPerWidthVsAnyWidth)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
