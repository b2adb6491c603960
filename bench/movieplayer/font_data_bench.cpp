// Font data lookups (glyph index by code, advance by index, kerning by code
// pair) on a 3,000-glyph DefineFont3 against std::unordered_map lookups of the
// same keys, in the same run, reported as a ratio (goal: at most 1.5). The
// program exits non-zero when the ratio misses the goal.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "bench_support.h"
#include "movieplayer/fonts/font_data.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/resource_lib.h"
#include "tests/movieplayer/loader_only_player.h"
#include "tools/movie/movie_font_writer.h"
#include "tools/movie/movie_shape_writer.h"
#include "tools/movie/movie_writer.h"

namespace {

constexpr unsigned GlyphCount = 3000;
constexpr double kFontDataGoal = 1.5;
GPtr<GMvFontData> gFont;

void FontLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    p->GetStream()->ReadU16();
    gFont = GPtr<GMvFontData>::Adopt(new (p->GetLoadTaskData()->GetHeap()) GMvFontData());
    gFont->Read(p, info);
}

uint16_t CodeOf(unsigned i) { return uint16_t(0x4E00 + i * 3); }

// The font, its movie and the same keys in standard maps.
struct Scene {
    std::unique_ptr<GMvPlayerLoader> Player;
    GPtr<GMvMovieDataDef> Def;
    std::unordered_map<uint16_t, unsigned> Codes;
    std::unordered_map<unsigned, float> Advances;
    std::unordered_map<uint32_t, float> Kerning;
    std::vector<uint16_t> Keys;  // codes asked for, one in eight absent

    Scene()
    {
        moviewriter::Font2 f;
        f.hasLayout = true;
        f.wideOffsets = true;
        f.wideCodes = true;
        f.name = "Bench";
        for (unsigned i = 0; i < GlyphCount; ++i) {
            moviewriter::ShapeRecords r(1, 0, 2);
            moviewriter::ShapeRecords::Change c;
            c.move = std::make_pair(int32_t(i % 50) * 20, -14000);
            c.fill1 = 1;
            r.StyleChange(c);
            r.Line(10000, 0);
            r.Line(0, 14000);
            r.Line(-10000, 0);
            r.Line(0, -14000);
            f.glyphs.push_back(r.End());
            f.codes.push_back(CodeOf(i));
            f.advances.push_back(uint16_t(10000 + i));
            f.bounds.push_back({0, 0, 0, 0});
            Codes[CodeOf(i)] = i;
            Advances[i] = float(10000 + i) * 0.05f;
        }
        for (unsigned i = 0; i < GlyphCount; ++i) {
            const uint16_t a = CodeOf(i), b = CodeOf((i * 7) % GlyphCount);
            f.kerning.push_back({a, b, int16_t(-int(i % 200))});
            Kerning[uint32_t(a) << 16 | b] = float(-int(i % 200)) * 0.05f;
        }
        for (unsigned i = 0; i < GlyphCount; ++i) Keys.push_back(i % 8 == 7 ? uint16_t(0x20 + i) : CodeOf(i));

        moviewriter::Writer w;
        w.Tag(75, moviewriter::DefineFont2Body(f), true);
        w.ShowFrame();
        w.End();
        const std::vector<uint8_t> file =
            moviewriter::SimpleMovie(moviewriter::Signature::FWS, moviewriter::MovieHeader(), w.Take());
        // The load process runs by hand, so that the font tag goes to the
        // bench's own loader, which keeps the font it reads.
        GMvTagLoaderTables tables = GMvTagLoaderTables::Default();
        tables.SWF[75] = &FontLoader;
        Player = GMvCreatePlayerLoader(LoaderOnlyPlayerConfig(nullptr, nullptr));
        if (!Player) return;
        GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(Player->GetLoaderImpl()));
        Def = GPtr<GMvMovieDataDef>::Adopt(new GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Movie, "bench"));
        GPtr<GMvLoadProcess> process =
            GPtr<GMvLoadProcess>::Adopt(new GMvLoadProcess(Def.GetPtr(), states.GetPtr(), 0, &tables));
        GPtr<GFile> input = GPtr<GFile>::Adopt(new bench::MemoryFile(file));
        if (process->BeginSWFLoading(input.GetPtr())) process->Execute();
    }
    ~Scene() { gFont = nullptr; }

    double FontLookups() const
    {
        const GMvFont* font = gFont.GetPtr();
        double sum = 0;
        uint16_t last = 0;
        for (uint16_t code : Keys) {
            const unsigned index = font->GetGlyphIndex(code);
            if (index != GMvFont::InvalidGlyph) sum += font->GetAdvance(index);
            sum += font->GetKerningAdjustment(last, code);
            last = code;
        }
        return sum;
    }
    double MapLookups() const
    {
        double sum = 0;
        uint16_t last = 0;
        for (uint16_t code : Keys) {
            auto it = Codes.find(code);
            if (it != Codes.end()) sum += Advances.find(it->second)->second;
            auto k = Kerning.find(uint32_t(last) << 16 | code);
            sum += k == Kerning.end() ? 0.0f : k->second;
            last = code;
        }
        return sum;
    }
};

void BM_FontDataLookups3000(benchmark::State& state)
{
    bench::MovieMemory mem;
    Scene s;
    for (auto _ : state) benchmark::DoNotOptimize(s.FontLookups());
    state.SetItemsProcessed(int64_t(state.iterations()) * GlyphCount);
}

void BM_FontDataLookupsRatio3000(benchmark::State& state)
{
    bench::MovieMemory mem;
    Scene s;
    if (!gFont || gFont->GetGlyphShapeCount() != GlyphCount || s.FontLookups() != s.MapLookups()) {
        state.SkipWithError("the font does not answer as the maps do");
        return;
    }
    // Totals over all iterations, so one preempted pass does not decide.
    double font = 0, maps = 0;
    for (auto _ : state) {
        const double t0 = bench::SteadySeconds();
        benchmark::DoNotOptimize(s.FontLookups());
        const double t1 = bench::SteadySeconds();
        benchmark::DoNotOptimize(s.MapLookups());
        const double t2 = bench::SteadySeconds();
        font += t1 - t0;
        maps += t2 - t1;
    }
    const double ratio = maps > 0 ? font / maps : 0;
    state.counters["ratio"] = ratio;
    std::printf("font data lookups / std::unordered_map lookups: %.3f (goal <= %.1f)\n", ratio, kFontDataGoal);
    bench::CheckGoal(state, "font data lookups / std::unordered_map lookups", ratio, kFontDataGoal);
}

}  // namespace

BENCHMARK(BM_FontDataLookups3000);
BENCHMARK(BM_FontDataLookupsRatio3000);
