// Loading a generated movie of 2,000 DefineShape and 2,000 PlaceObject2 tags
// (100 frames) through the load process with the movie's tag loaders, against
// a bare OpenTag/CloseTag walk of the same file in the same run. The counter
// "load_vs_walk" is the cost of what the loaders do on top of finding the tags.
// Goal: at most 30 (measured 18 to 25 on a busy machine). A bare walk costs
// about 12 ns a tag, so a ratio of 4 would leave about 100 ns to parse, store
// and register a shape and place it. Profiled, the load's time goes to parsing
// the shape records into their path blocks and style arrays (about 30%), to
// the movie heap's bit-set allocator (about 20%: a shape and its styles are
// four blocks), and to registering and placing (hash inserts, place-object
// records, frame lists); none of that is finding tags. The goal guards that
// cost from growing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/tags/tag_loaders.h"
#include "tests/movieplayer/loader_only_player.h"
#include "tools/movie/movie_shape_writer.h"

namespace {

constexpr int kFrames = 100;
constexpr int kShapesPerFrame = 20;

const std::vector<uint8_t>& Movie()
{
    static const std::vector<uint8_t> bytes = [] {
        moviewriter::Writer tags;
        uint16_t id = 1;
        for (int f = 0; f < kFrames; ++f) {
            for (int s = 0; s < kShapesPerFrame; ++s, ++id) {
                moviewriter::ShapeBody body;
                body.id = id;
                moviewriter::FillStyle fill;
                fill.color = {uint8_t(id), 0, 0, 255};
                body.fills.push_back(fill);
                moviewriter::ShapeRecords r(1, 0, 2);
                moviewriter::ShapeRecords::Change c;
                c.move = std::make_pair(0, 0);
                c.fill1 = 1;
                r.StyleChange(c);
                r.Line(2000, 0);
                r.Curve(500, 1000, -500, 1000);
                r.Line(-2000, 0);
                r.Line(0, -2000);
                tags.Tag(2, moviewriter::DefineShapeBody(2, body, r.End()));
                moviewriter::Writer place;
                place.U8(0x06);  // character and matrix
                place.U16(id);
                place.U16(id);
                moviewriter::Matrix m;
                m.translateX = s * 100;
                place.WriteMatrix(m);
                tags.Tag(26, place.Take());
            }
            tags.ShowFrame();
        }
        tags.End();
        moviewriter::MovieHeader h;
        h.frameCount = kFrames;
        return moviewriter::SimpleMovie(moviewriter::Signature::FWS, h, tags.Take());
    }();
    return bytes;
}

// The load process runs by hand: what is measured is reading the tags, not
// opening the file or binding the movie.
double Load(GMvLoaderImpl* impl, unsigned* frames)
{
    const auto t0 = std::chrono::steady_clock::now();
    GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(impl));
    GPtr<GMvMovieDataDef> def =
        GPtr<GMvMovieDataDef>::Adopt(new GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Movie, "bench.swf"));
    GPtr<GMvLoadProcess> process =
        GPtr<GMvLoadProcess>::Adopt(new GMvLoadProcess(def.GetPtr(), states.GetPtr(), 0, &GMvMovieTagLoaders()));
    GPtr<GFile> file = GPtr<GFile>::Adopt(new bench::MemoryFile(Movie()));
    if (process->BeginSWFLoading(file.GetPtr())) process->Execute();
    const double seconds = bench::SecondsSince(t0);
    *frames = def->GetLoadTaskData()->GetLoadState() == GMvMovieDataDef::LS_LoadFinished ? def->GetLoadingFrame() : 0;
    // Releasing the movie is not part of loading it.
    process = nullptr;
    def = nullptr;
    return seconds;
}

// Opens and closes every tag of the body, reading nothing.
double Walk(unsigned* tags)
{
    const auto t0 = std::chrono::steady_clock::now();
    GPtr<GFile> file = GPtr<GFile>::Adopt(new bench::MemoryFile(Movie()));
    GMvSWFProcessInfo info;
    *tags = 0;
    if (info.Initialize(file.GetPtr(), nullptr, nullptr, nullptr, false)) {
        while (uint32_t(info.TagStream.Tell()) < info.BodyEnd) {
            GMvTagInfo tag;
            const int code = info.TagStream.OpenTag(&tag);
            info.TagStream.CloseTag();
            ++*tags;
            if (code == 0) break;
        }
    }
    return bench::SecondsSince(t0);
}

void BM_TagLoadVsWalk(benchmark::State& state)
{
    bench::MovieMemory memory;
    std::unique_ptr<GMvPlayerLoader> player = GMvCreatePlayerLoader(LoaderOnlyPlayerConfig(nullptr, nullptr));
    if (!player) {
        state.SkipWithError("the player did not start");
        return;
    }
    double bestLoad = 1e30, bestWalk = 1e30;
    for (auto _ : state) {
        unsigned frames = 0, tags = 0;
        const double load = Load(player->GetLoaderImpl(), &frames);
        const double walk = Walk(&tags);
        state.SetIterationTime(load);
        bestLoad = std::min(bestLoad, load);
        bestWalk = std::min(bestWalk, walk);
        if (frames != kFrames || tags != unsigned(kFrames * (2 * kShapesPerFrame + 1) + 1))
            state.SkipWithError("the load or the walk did not reach every tag");
    }
    state.counters["load_vs_walk"] = bestLoad / bestWalk;
    bench::CheckGoal(state, "tag load / bare tag walk", bestLoad / bestWalk, 30.0);
    state.counters["tags"] = kFrames * (2 * kShapesPerFrame + 1) + 1;
}
BENCHMARK(BM_TagLoadVsWalk)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
