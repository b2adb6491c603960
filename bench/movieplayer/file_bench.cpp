// Files against their plain baselines, measured in the same run and reported as
// ratios: the inflating file against zlib's one-shot uncompress of the same
// bytes, and small reads through the buffered file against the stdio file alone.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/clock.h"
#include "movieplayer/kernel/gfile.h"
#include "movieplayer/kernel/gsystem.h"
#include "movieplayer/kernel/gzlib_file.h"

namespace {

using MemorySystem = bench::MovieMemory;

// Movie-like content: repetitive records with some noise.
std::vector<uint8_t> Content(size_t n)
{
    std::vector<uint8_t> v(n);
    std::mt19937 rng(3);
    for (size_t i = 0; i < n; ++i) v[i] = (i % 64) < 48 ? uint8_t(i / 64) : uint8_t(rng() & 0x0F);
    return v;
}

using bench::MemoryFile;

void BM_InflatingFileVsUncompress(benchmark::State& state)
{
    MemorySystem memory;
    const std::vector<uint8_t> plain = Content(8 << 20);
    uLongf packedSize = compressBound(plain.size());
    std::vector<uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, plain.data(), plain.size(), 6);
    packed.resize(packedSize);
    std::vector<uint8_t> out(plain.size());
    double mine = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        MemoryFile* source = new MemoryFile(packed);
        GZLibFile* z = new GZLibFile(source);
        size_t at = 0;
        int32_t n;
        while ((n = z->Read(out.data() + at, 65536)) > 0) at += size_t(n);
        z->Release();
        source->Release();
        const double t = bench::SecondsSince(t0);
        state.SetIterationTime(t);
        mine += t;
        if (at != plain.size()) state.SkipWithError("short inflation");

        t0 = std::chrono::steady_clock::now();
        uLongf outSize = out.size();
        uncompress(out.data(), &outSize, packed.data(), packed.size());
        theirs += bench::SecondsSince(t0);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["vs_uncompress"] = mine / theirs;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
}
BENCHMARK(BM_InflatingFileVsUncompress)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BufferedSmallReadsVsStdio(benchmark::State& state)
{
    MemorySystem memory;
    char path[] = "/tmp/file_benchXXXXXX";
    const int fd = mkstemp(path);
    const std::vector<uint8_t> bytes = Content(4 << 20);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        state.SkipWithError("cannot write the temporary file");
        return;
    }
    close(fd);
    uint8_t b[16];
    auto readAll = [&](GFile* f) {
        int64_t total = 0;
        int32_t n;
        while ((n = f->Read(b, 16)) > 0) total += n;
        return total;
    };
    double mine = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        GSysFile* buffered = new GSysFile(GString(path), GFile::Open_Read | GFile::Open_Buffered);
        const int64_t a = readAll(buffered);
        buffered->Release();
        const double t = bench::SecondsSince(t0);
        state.SetIterationTime(t);
        mine += t;

        t0 = std::chrono::steady_clock::now();
        GFILEFile* plain = new GFILEFile(path, GFile::Open_Read);
        const int64_t c = readAll(plain);
        plain->Release();
        theirs += bench::SecondsSince(t0);
        if (a != int64_t(bytes.size()) || c != a) state.SkipWithError("short read");
    }
    unlink(path);
    state.counters["vs_stdio"] = mine / theirs;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_BufferedSmallReadsVsStdio)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
