// Loading a generated movie of 2 MiB in 5,000 tags (1,000 frames of four
// 520-byte tags and a ShowFrame) from memory through the load process, with
// the uncompressed and the compressed file measured in the same run: the
// counter "cmv_vs_fws" is the cost of inflating on top of reading, and
// "cmv_vs_budget" the compressed load against 1.5 x the uncompressed load plus
// inflating the body alone. Its tags are skipped unread, so the compressed
// load is almost all inflation and sits near 1 here; the goal (at most 1)
// holds here too, and compressed_load_bench judges it with tags read by their
// loaders.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "movieplayer/kernel/gzlib_file.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/resource_lib.h"
#include "tests/movieplayer/loader_only_player.h"
#include "tools/movie/movie_writer.h"

// Its own namespace: a unity unit joins this file with other benchmarks.
namespace load_bench {
namespace {

constexpr int kFrames = 1000;
constexpr int kTagsPerFrame = 4;
constexpr size_t kTagBody = 520;

struct Files {
    std::vector<uint8_t> plain, packed;
};

const Files& Get()
{
    static const Files files = [] {
        moviewriter::Writer tags;
        uint32_t seed = 7;
        for (int f = 0; f < kFrames; ++f) {
            for (int t = 0; t < kTagsPerFrame; ++t) {
                std::vector<uint8_t> body(kTagBody);
                // Half random, half repeated: compressible like real movies.
                for (size_t i = 0; i < body.size(); ++i) {
                    seed = seed * 1664525u + 1013904223u;
                    body[i] = i % 2 ? uint8_t(seed >> 24) : uint8_t(i);
                }
                tags.Tag(t % 2 ? 12 : 26, body);
            }
            tags.ShowFrame();
        }
        tags.End();
        std::vector<uint8_t> t = tags.Take();
        moviewriter::MovieHeader h;
        h.frameCount = kFrames;
        Files out;
        out.plain = moviewriter::SimpleMovie(moviewriter::Signature::FWS, h, t);
        out.packed = moviewriter::SimpleMovie(moviewriter::Signature::CMV, h, t);
        return out;
    }();
    return files;
}

// One whole load, the load process run by hand so that only reading (and
// inflating) is measured; the frame count read back guards against a broken
// load.
double Load(const std::vector<uint8_t>& bytes, GMvLoaderImpl* impl, unsigned* frames)
{
    const auto t0 = std::chrono::steady_clock::now();
    GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(impl));
    GPtr<GMvMovieDataDef> def = GPtr<GMvMovieDataDef>::Adopt(
        new GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Movie, "bench.gmv"));
    GPtr<GMvLoadProcess> process = GPtr<GMvLoadProcess>::Adopt(new GMvLoadProcess(def.GetPtr(), states.GetPtr(), 0));
    GPtr<GFile> file = GPtr<GFile>::Adopt(new bench::MemoryFile(bytes));
    if (process->BeginSWFLoading(file.GetPtr())) process->Execute();
    *frames = def->GetLoadTaskData()->GetLoadState() == GMvMovieDataDef::LS_LoadFinished ? def->GetLoadingFrame() : 0;
    process = nullptr;
    def = nullptr;
    return bench::SecondsSince(t0);
}

// Inflating the compressed body to its end in large reads, nothing else.
double Inflate(const std::vector<uint8_t>& packed, size_t* bytes)
{
    GPtr<GFile> file = GPtr<GFile>::Adopt(new bench::MemoryFile(packed));
    const auto t0 = std::chrono::steady_clock::now();
    file->Seek(8, GFile::Seek_Set);
    GPtr<GFile> z = GPtr<GFile>::Adopt(new GZLibFile(file.GetPtr(), int64_t(packed.size()) << 4));
    std::vector<uint8_t> buffer(16384);
    *bytes = 0;
    for (int32_t n; (n = z->Read(buffer.data(), int32_t(buffer.size()))) > 0;) *bytes += size_t(n);
    return bench::SecondsSince(t0);
}

void BM_LoadMovie(benchmark::State& state)
{
    bench::MovieMemory memory;
    const Files& files = Get();
    std::unique_ptr<GMvPlayerLoader> player = GMvCreatePlayerLoader(LoaderOnlyPlayerConfig(nullptr, nullptr));
    if (!player) {
        state.SkipWithError("the player did not start");
        return;
    }
    GMvLoaderImpl* impl = player->GetLoaderImpl();
    double bestPlain = 1e30, bestPacked = 1e30, bestInflate = 1e30;
    for (auto _ : state) {
        unsigned a = 0, b = 0;
        size_t inflated = 0;
        const double plain = Load(files.plain, impl, &a);
        const double packed = Load(files.packed, impl, &b);
        const double inflate = Inflate(files.packed, &inflated);
        state.SetIterationTime(plain);
        bestPlain = std::min(bestPlain, plain);
        bestPacked = std::min(bestPacked, packed);
        bestInflate = std::min(bestInflate, inflate);
        const size_t declared = size_t(files.packed[4]) | size_t(files.packed[5]) << 8 |
                                size_t(files.packed[6]) << 16 | size_t(files.packed[7]) << 24;
        if (a != kFrames || b != kFrames || inflated + 8 != declared)
            state.SkipWithError("a load did not finish with every frame");
    }
    state.counters["cmv_vs_fws"] = bestPacked / bestPlain;
    state.counters["inflate_ms"] = bestInflate * 1e3;
    const double budget = bestPacked / (1.5 * bestPlain + bestInflate);
    state.counters["cmv_vs_budget"] = budget;
    bench::CheckGoal(state, "compressed load / (1.5 x uncompressed load + inflation)", budget, 1.0);
    state.counters["tags"] = kFrames * (kTagsPerFrame + 1) + 1;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(files.plain.size()));
}
BENCHMARK(BM_LoadMovie)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace load_bench
