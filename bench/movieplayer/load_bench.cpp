// Loading a generated movie of 2 MiB in 5,000 tags (1,000 frames of four
// 520-byte tags and a ShowFrame) from memory through the load process, with
// the uncompressed and the compressed file measured in the same run: the
// counter "cmv_vs_fws" is the cost of inflating on top of reading.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/resource_lib.h"
#include "tools/movie_writer.h"

namespace {

constexpr int kFrames = 1000;
constexpr int kTagsPerFrame = 4;
constexpr size_t kTagBody = 520;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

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

// One whole load; the frame count read back guards against a broken load.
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
    return Seconds(t0);
}

void BM_LoadMovie(benchmark::State& state)
{
    bench::MovieMemory memory;
    const Files& files = Get();
    GPtr<GMvResourceLib> lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib(false));
    GPtr<GMvLoaderImpl> impl = GPtr<GMvLoaderImpl>::Adopt(new GMvLoaderImpl(lib.GetPtr(), false));
    GPtr<GMvZlibSupport> zlib = GPtr<GMvZlibSupport>::Adopt(new GMvZlibSupport);
    impl->SetState(0, zlib.GetPtr());
    double bestPlain = 1e30, bestPacked = 1e30;
    for (auto _ : state) {
        unsigned a = 0, b = 0;
        const double plain = Load(files.plain, impl.GetPtr(), &a);
        const double packed = Load(files.packed, impl.GetPtr(), &b);
        state.SetIterationTime(plain);
        bestPlain = std::min(bestPlain, plain);
        bestPacked = std::min(bestPacked, packed);
        if (a != kFrames || b != kFrames) state.SkipWithError("a load did not finish with every frame");
    }
    state.counters["cmv_vs_fws"] = bestPacked / bestPlain;
    state.counters["tags"] = kFrames * (kTagsPerFrame + 1) + 1;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(files.plain.size()));
}
BENCHMARK(BM_LoadMovie)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
