// CreateMovie of a large generated movie (2,000 frames, each a DefineShape of
// three fills and 120 edges) through the movie's own tag loaders, from
// memory: the
// compressed file against the uncompressed one and against inflating its body
// alone, in the same run. Every reader asks the stream for the bytes left in
// its tag; were that to ask the inflating file for its length, the compressed
// load would grow with shapes times file size.
// Goal: compressed load <= 1.5 x uncompressed load + inflation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/kernel/gzlib_file.h"
#include "movieplayer/player_setup.h"
#include "tools/movie/movie_shape_writer.h"

namespace {

constexpr int kShapes = 2000;
constexpr int kEdges = 120;

struct Files {
    std::vector<uint8_t> plain, packed;
    size_t bodyBytes = 0;
};

const Files& Get()
{
    static const Files files = [] {
        moviewriter::Writer tags;
        uint32_t seed = 11;
        for (uint16_t id = 1; id <= kShapes; ++id) {
            moviewriter::ShapeBody body;
            body.id = id;
            for (int f = 0; f < 3; ++f) {
                moviewriter::FillStyle fill;
                fill.color = {uint8_t(id), uint8_t(f * 40), 0, 255};
                body.fills.push_back(fill);
            }
            moviewriter::ShapeRecords r(2, 0, 2);
            moviewriter::ShapeRecords::Change c;
            c.move = std::make_pair(0, 0);
            c.fill1 = 1;
            r.StyleChange(c);
            int x = 0, y = 0;
            for (int e = 0; e < kEdges; ++e) {
                seed = seed * 1664525u + 1013904223u;
                const int dx = int(seed >> 22) - 512, dy = int((seed >> 12) & 1023) - 512;
                if (e % 3 == 2)
                    r.Curve(dx / 2, dy / 2, dy / 2, -dx / 2);
                else
                    r.Line(dx, dy);
                x += dx;
                y += dy;
            }
            r.Line(-x, -y);
            tags.Tag(2, moviewriter::DefineShapeBody(2, body, r.End()));
            tags.ShowFrame();
        }
        tags.End();
        std::vector<uint8_t> t = tags.Take();
        moviewriter::MovieHeader h;
        h.frameCount = kShapes;
        Files out;
        out.bodyBytes = t.size();
        out.plain = moviewriter::SimpleMovie(moviewriter::Signature::GMV, h, t);
        out.packed = moviewriter::SimpleMovie(moviewriter::Signature::CMV, h, t);
        return out;
    }();
    return files;
}

class Opener : public GMvFileOpenerBase {
public:
    GFile* OpenFile(const char* url, int, int) override
    {
        const Files& f = Get();
        return new bench::MemoryFile(url[0] == 'p' ? f.packed : f.plain);
    }
    int64_t GetFileModifyTime(const char*) override { return 0; }
    GFile* OpenFileEx(const char* url, GMvLog* log, int flags, int mode) override
    {
        return GMvFileOpenerBase::OpenFileEx(url, log, flags, mode);
    }
};

// One CreateMovie with the game's flags in a loader of its own (nothing
// shared between runs); the frames bound guard against a broken load.
double Load(const char* url, unsigned* frames)
{
    GMvPlayerConfig config;
    config.Opener = GPtr<GMvFileOpenerBase>::Adopt(new Opener);
    config.Fonts = false;
    config.SystemFonts = false;
    config.Sound = GMvPlayerConfig::SoundKind::None;
    std::unique_ptr<GMvPlayerLoader> loader = GMvCreatePlayerLoader(config);
    if (!loader) {
        *frames = 0;
        return 0;
    }
    const auto t0 = std::chrono::steady_clock::now();
    GPtr<GMvMovieDefImpl> movie = loader->CreateMovie(
        url, GMvLoader::LoadWaitFirstFrame | GMvLoader::LoadDeferTextures | GMvLoader::LoadImagesAtBind |
                 GMvLoader::LoadRequireGMV);
    const double seconds = bench::SecondsSince(t0);
    *frames = movie && (movie->GetBindState() & 0x20F) == 0x202 ? movie->GetLoadingFrame() : 0;
    return seconds;
}

// Inflating the compressed body to its end, reading nothing else.
double Inflate(size_t* bytes)
{
    const Files& f = Get();
    GPtr<GFile> file = GPtr<GFile>::Adopt(new bench::MemoryFile(f.packed));
    const auto t0 = std::chrono::steady_clock::now();
    file->Seek(8, GFile::Seek_Set);
    GPtr<GFile> z = GPtr<GFile>::Adopt(new GZLibFile(file.GetPtr(), int64_t(f.packed.size()) << 4));
    std::vector<uint8_t> buffer(16384);
    *bytes = 0;
    for (int32_t n; (n = z->Read(buffer.data(), int32_t(buffer.size()))) > 0;) *bytes += size_t(n);
    return bench::SecondsSince(t0);
}

void BM_CompressedLoadVsUncompressed(benchmark::State& state)
{
    bench::MovieMemory memory;
    const Files& files = Get();
    double bestPlain = 1e30, bestPacked = 1e30, bestInflate = 1e30;
    for (auto _ : state) {
        unsigned a = 0, b = 0;
        size_t inflated = 0;
        const double plain = Load("plain.gmv", &a);
        const double packed = Load("packed.gmv", &b);
        const double inflate = Inflate(&inflated);
        state.SetIterationTime(packed);
        bestPlain = std::min(bestPlain, plain);
        bestPacked = std::min(bestPacked, packed);
        bestInflate = std::min(bestInflate, inflate);
        if (a != kShapes || b != kShapes || inflated + 8 != files.plain.size())
            state.SkipWithError("a load did not bind every frame");
    }
    const double ratio = bestPacked / (1.5 * bestPlain + bestInflate);
    state.counters["plain_ms"] = bestPlain * 1e3;
    state.counters["packed_ms"] = bestPacked * 1e3;
    state.counters["inflate_ms"] = bestInflate * 1e3;
    state.counters["body_kib"] = double(files.bodyBytes) / 1024.0;
    state.counters["packed_vs_budget"] = ratio;
    bench::CheckGoal(state, "compressed load / (1.5 x uncompressed load + inflation)", ratio, 1.0);
}
BENCHMARK(BM_CompressedLoadVsUncompressed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
