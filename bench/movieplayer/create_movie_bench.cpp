// CreateMovie of a movie already loaded against its first load, in the same
// run: a generated GMV movie of 500 frames (four 256-byte tags each) served
// from memory. The counter "loaded_vs_first" is the cost of finding the shared
// definition by key relative to reading and binding the file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/clock.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/player_setup.h"
#include "tools/movie/movie_writer.h"

namespace {

constexpr int kFrames = 500;

const std::vector<uint8_t>& Movie()
{
    static const std::vector<uint8_t> bytes = [] {
        moviewriter::Writer tags;
        for (int f = 0; f < kFrames; ++f) {
            for (int t = 0; t < 4; ++t) tags.Tag(12, std::vector<uint8_t>(256, uint8_t(f + t)));
            tags.ShowFrame();
        }
        tags.End();
        moviewriter::MovieHeader h;
        h.frameCount = kFrames;
        return moviewriter::SimpleMovie(moviewriter::Signature::GMV, h, tags.Take());
    }();
    return bytes;
}

class MemoryOpener : public GMvFileOpenerBase {
public:
    GFile* OpenFile(const char*, int, int) override { return new bench::MemoryFile(Movie()); }
    int64_t GetFileModifyTime(const char*) override { return 0; }
    GFile* OpenFileEx(const char* url, GMvLog* log, int flags, int mode) override
    {
        return GMvFileOpenerBase::OpenFileEx(url, log, flags, mode);
    }
};

void BM_CreateMovieLoadedVsFirst(benchmark::State& state)
{
    bench::MovieMemory memory;
    double bestFirst = 1e30, bestLoaded = 1e30;
    for (auto _ : state) {
        GMvPlayerConfig config;
        config.Opener = GPtr<GMvFileOpenerBase>::Adopt(new MemoryOpener);
        config.Fonts = false;
        config.SystemFonts = false;
        config.Sound = GMvPlayerConfig::SoundKind::None;
        std::unique_ptr<GMvPlayerLoader> loader = GMvCreatePlayerLoader(config);
        if (!loader) {
            state.SkipWithError("the player did not start");
            break;
        }

        auto t0 = std::chrono::steady_clock::now();
        GPtr<GMvMovieDefImpl> first = loader->CreateMovie("ui/bench.gmv", GMvLoader::LoadSynchronous);
        const double firstTime = bench::SecondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        GPtr<GMvMovieDefImpl> loaded = loader->CreateMovie("ui/bench.gmv", GMvLoader::LoadSynchronous);
        const double loadedTime = bench::SecondsSince(t0);
        state.SetIterationTime(loadedTime);
        bestFirst = std::min(bestFirst, firstTime);
        bestLoaded = std::min(bestLoaded, loadedTime);
        if (!first || first.GetPtr() != loaded.GetPtr() || first->GetLoadingFrame() != unsigned(kFrames))
            state.SkipWithError("the second CreateMovie did not share a fully bound definition");
    }
    state.counters["first_us"] = bestFirst * 1e6;
    state.counters["loaded_us"] = bestLoaded * 1e6;
    state.counters["loaded_vs_first"] = bestLoaded / bestFirst;
}
BENCHMARK(BM_CreateMovieLoadedVsFirst)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
