// Glyph outlines from a compacted font against the same DefineFont3 read as
// plain font data, in the same run: every glyph's shape asked for and turned
// into the compound shape the glyph caches build from it (the plain font hands
// out its stored shape; the compacted one decodes a new one each time). Goal:
// the compacted font at most 2 times the plain one. Also reports the compacted
// bytes per byte of the DefineFont3 tag. The program exits non-zero when the
// ratio misses the goal.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "bench_support.h"
#include "movieplayer/fonts/font_compacted.h"
#include "movieplayer/fonts/font_data.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/shape/shape.h"
#include "movieplayer/vector/compound_shape.h"
#include "tests/movieplayer/loader_only_player.h"
#include "tools/movie/movie_font_writer.h"
#include "tools/movie/movie_shape_writer.h"
#include "tools/movie/movie_writer.h"

namespace {

constexpr double CompactedGoal = 2.0;

GPtr<GMvFontData> gPlain;
GPtr<GMvFontDataCompactedSwf> gCompacted;

void PlainLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    p->GetStream()->ReadU16();
    const int start = p->GetStream()->Tell();
    GMemoryHeap* heap = p->GetLoadTaskData()->GetHeap();
    gPlain = GPtr<GMvFontData>::Adopt(new (heap) GMvFontData());
    gPlain->Read(p, info);
    p->GetStream()->SetPosition(start);
    gCompacted = GPtr<GMvFontDataCompactedSwf>::Adopt(new (heap) GMvFontDataCompactedSwf());
    gCompacted->Read(p, info);
}

// The Latin glyphs of a DejaVu face as a DefineFont3 (1024 units to the em,
// twenty times finer, y down).
bool DejaVuFont3(moviewriter::Font2* f)
{
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return false;
    if (FT_New_Face(lib, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face) != 0) {
        FT_Done_FreeType(lib);
        return false;
    }
    const double k = 1024.0 * 20.0 / double(face->units_per_EM);
    f->name = "Bench";
    f->hasLayout = f->wideCodes = f->wideOffsets = true;
    for (unsigned code = 0x21; code < 0x250; ++code) {
        const FT_UInt index = FT_Get_Char_Index(face, code);
        if (!index || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0) continue;
        const FT_Outline& o = face->glyph->outline;
        if (o.n_contours <= 0) continue;
        moviewriter::ShapeRecords r(1, 0, 75);
        int px = 0, py = 0;
        auto P = [&](int i) {
            return std::make_pair(int(std::lround(o.points[i].x * k)), int(std::lround(-o.points[i].y * k)));
        };
        int first = 0;
        for (int ci = 0; ci < o.n_contours; ++ci) {
            const int last = o.contours[ci], n = last - first + 1;
            auto on = [&](int j) { return (o.tags[first + (j % n)] & 1) != 0; };
            auto pt = [&](int j) { return P(first + (j % n)); };
            auto mid = [](std::pair<int, int> a, std::pair<int, int> b) {
                return std::make_pair((a.first + b.first) / 2, (a.second + b.second) / 2);
            };
            int s = 0;
            while (s < n && !on(s)) ++s;
            const std::pair<int, int> start = s < n ? pt(s) : mid(pt(0), pt(1));
            if (s == n) s = 0;
            moviewriter::ShapeRecords::Change c;
            c.move = start;
            if (ci == 0) c.fill1 = 1;
            r.StyleChange(c);
            px = start.first, py = start.second;
            auto curve = [&](std::pair<int, int> cp, std::pair<int, int> a) {
                r.Curve(cp.first - px, cp.second - py, a.first - cp.first, a.second - cp.second);
                px = a.first, py = a.second;
            };
            std::pair<int, int> ctl;
            bool pending = false;
            for (int j = 1; j <= n; ++j) {
                const std::pair<int, int> p = j == n ? start : pt(s + j);
                if (j == n || on(s + j)) {
                    if (pending) {
                        curve(ctl, p);
                    } else if (p.first != px || p.second != py) {
                        r.Line(p.first - px, p.second - py);
                        px = p.first, py = p.second;
                    }
                    pending = false;
                } else {
                    if (pending) curve(ctl, mid(ctl, p));
                    ctl = p;
                    pending = true;
                }
            }
            if (pending) curve(ctl, start);
            first = last + 1;
        }
        f->glyphs.push_back(r.End());
        f->codes.push_back(uint16_t(code));
        f->advances.push_back(uint16_t(std::lround(face->glyph->advance.x * k)));
        f->bounds.push_back({0, 0, 0, 0});
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return !f->glyphs.empty();
}

struct CompactedScene {
    std::unique_ptr<GMvPlayerLoader> Player;
    GPtr<GMvMovieDataDef> Def;
    size_t TagBytes = 0;
    unsigned Glyphs = 0;
    GCompoundShape Compound;

    CompactedScene()
    {
        moviewriter::Font2 f;
        if (!DejaVuFont3(&f)) return;
        Glyphs = unsigned(f.glyphs.size());
        const std::vector<uint8_t> body = moviewriter::DefineFont2Body(f);
        TagBytes = body.size();
        moviewriter::Writer w;
        w.Tag(75, body, true);
        w.ShowFrame();
        w.End();
        const std::vector<uint8_t> file =
            moviewriter::SimpleMovie(moviewriter::Signature::FWS, moviewriter::MovieHeader(), w.Take());
        // The load process runs by hand, so that the font tag goes to the
        // bench's own loader, which reads it both ways.
        GMvTagLoaderTables tables = GMvTagLoaderTables::Default();
        tables.SWF[75] = &PlainLoader;
        Player = GMvCreatePlayerLoader(LoaderOnlyPlayerConfig(nullptr, nullptr));
        if (!Player) return;
        GPtr<GMvFontCompactionSettings> settings =
            GPtr<GMvFontCompactionSettings>::Adopt(new GMvFontCompactionSettings(256, true));
        Player->SetState(GMvState_FontCompaction, settings.GetPtr());
        GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(Player->GetLoaderImpl()));
        Def = GPtr<GMvMovieDataDef>::Adopt(new GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Movie, "bench"));
        GPtr<GMvLoadProcess> process =
            GPtr<GMvLoadProcess>::Adopt(new GMvLoadProcess(Def.GetPtr(), states.GetPtr(), 0, &tables));
        GPtr<GFile> input = GPtr<GFile>::Adopt(new bench::MemoryFile(file));
        if (process->BeginSWFLoading(input.GetPtr())) process->Execute();
    }
    ~CompactedScene()
    {
        gPlain = nullptr;
        gCompacted = nullptr;
    }
    bool Valid() const
    {
        return gPlain && gCompacted && Glyphs > 0 && gCompacted->GetCompactedFont().GetGlyphCount() == Glyphs;
    }

    // Every glyph's shape, flattened as the caches do.
    double Outlines(GMvFont* font)
    {
        double points = 0;
        for (unsigned i = 0; i < Glyphs; ++i) {
            GMvShapeBase* shape = font->GetGlyphShape(i, 24);
            if (!shape) continue;
            shape->MakeCompoundShape(&Compound, 8.0f);
            points += Compound.GetNumVertices();
            shape->Release();
        }
        return points;
    }
};

void BM_CompactedGlyphShapes(benchmark::State& state)
{
    bench::MovieMemory mem;
    CompactedScene s;
    if (!s.Valid()) {
        state.SkipWithError("the DejaVu font did not load both ways");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(s.Outlines(gCompacted.GetPtr()));
    state.SetItemsProcessed(int64_t(state.iterations()) * s.Glyphs);
}

void BM_CompactedGlyphShapesRatio(benchmark::State& state)
{
    bench::MovieMemory mem;
    CompactedScene s;
    if (!s.Valid()) {
        state.SkipWithError("the DejaVu font did not load both ways");
        bench::CheckGoal(state, "compacted / plain glyph shapes", 1e9, CompactedGoal);
        return;
    }
    // Totals over all iterations, so one preempted pass does not decide.
    double compacted = 0, plain = 0;
    for (auto _ : state) {
        const double t0 = bench::SteadySeconds();
        benchmark::DoNotOptimize(s.Outlines(gCompacted.GetPtr()));
        const double t1 = bench::SteadySeconds();
        benchmark::DoNotOptimize(s.Outlines(gPlain.GetPtr()));
        const double t2 = bench::SteadySeconds();
        compacted += t1 - t0;
        plain += t2 - t1;
    }
    const double ratio = plain > 0 ? compacted / plain : 0;
    const double bytes = double(gCompacted->GetBytes().size()) / double(s.TagBytes);
    state.counters["ratio"] = ratio;
    state.counters["bytes_per_tag_byte"] = bytes;
    std::printf("compacted / plain glyph shapes (%u glyphs): %.3f (goal <= %.1f); compacted bytes per DefineFont3 "
                "byte: %.3f\n",
                s.Glyphs, ratio, CompactedGoal, bytes);
    bench::CheckGoal(state, "compacted / plain glyph shapes", ratio, CompactedGoal);
}

}  // namespace

BENCHMARK(BM_CompactedGlyphShapes);
BENCHMARK(BM_CompactedGlyphShapesRatio);
