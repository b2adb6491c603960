// The FreeType font against FreeType itself, in the same run:
// - GetGlyphShape of 200 DejaVu Sans glyphs against FT_Load_Glyph plus
//   FT_Outline_Decompose into a counting sink (goal: ratio at most 2);
// - a repeated GetAdvance against one FT_Load_Glyph (goal: at most 0.05).
// The program exits non-zero when a ratio misses its goal.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_OUTLINE_H

#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "bench_support.h"
#include "movieplayer/fonts/font_provider_ft2.h"

namespace {

const char* const FtBenchFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr unsigned FtBenchGlyphs = 200;

uint16_t FtBenchCode(unsigned i)
{
    return uint16_t(i < 95 ? 0x20 + i : 0xC0 + (i - 95));
}

int FtCountMove(const FT_Vector*, void* n)
{
    return ++*static_cast<int*>(n), 0;
}
int FtCountLine(const FT_Vector*, void* n)
{
    return ++*static_cast<int*>(n), 0;
}
int FtCountConic(const FT_Vector*, const FT_Vector*, void* n)
{
    return ++*static_cast<int*>(n), 0;
}
int FtCountCubic(const FT_Vector*, const FT_Vector*, const FT_Vector*, void* n)
{
    return ++*static_cast<int*>(n), 0;
}

struct FtBenchScene {
    bench::MovieMemory Memory;
    GMvFontProviderFT2* Provider = new GMvFontProviderFT2(nullptr);
    GMvFont* Font = nullptr;
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
    std::vector<unsigned> Indices;
    std::vector<FT_UInt> FtIndices;

    FtBenchScene()
    {
        Provider->MapFontToFile("DejaVu Sans", 0, FtBenchFont);
        Font = Provider->CreateFont("DejaVu Sans", 0);
        FT_Init_FreeType(&Library);
        FT_New_Face(Library, FtBenchFont, 0, &Face);
        if (Face) FT_Set_Pixel_Sizes(Face, 1024, 1024);
        for (unsigned i = 0; i < FtBenchGlyphs && Font && Face; ++i) {
            Indices.push_back(Font->GetGlyphIndex(FtBenchCode(i)));
            FtIndices.push_back(FT_Get_Char_Index(Face, FtBenchCode(i)));
        }
    }
    ~FtBenchScene()
    {
        if (Font) Font->Release();
        Provider->Release();
        if (Face) FT_Done_Face(Face);
        if (Library) FT_Done_FreeType(Library);
    }
    bool Ready() const { return Font && Face; }

    double ShapesSeconds()
    {
        const double t0 = bench::SteadySeconds();
        for (unsigned index : Indices) {
            GMvShapeBase* s = Font->GetGlyphShape(index, 0);
            if (s) s->Release();
        }
        return bench::SteadySeconds() - t0;
    }
    double FreeTypeSeconds(int* count)
    {
        const FT_Outline_Funcs funcs = {FtCountMove, FtCountLine, FtCountConic, FtCountCubic, 0, 0};
        const double t0 = bench::SteadySeconds();
        for (FT_UInt index : FtIndices) {
            if (FT_Load_Glyph(Face, index, FT_LOAD_DEFAULT) == 0)
                FT_Outline_Decompose(&Face->glyph->outline, &funcs, count);
        }
        return bench::SteadySeconds() - t0;
    }
};

void BM_FtGlyphShapes(benchmark::State& state)
{
    FtBenchScene scene;
    if (!scene.Ready()) {
        state.SkipWithError("DejaVu Sans did not open");
        bench::CheckGoal(state, "FT shapes / FreeType decompose", 1e9, 2.0);
        return;
    }
    double ours = 0, theirs = 0;
    int count = 0;
    for (auto _ : state) {
        ours += scene.ShapesSeconds();
        theirs += scene.FreeTypeSeconds(&count);
    }
    benchmark::DoNotOptimize(count);
    const double ratio = ours / theirs;
    state.counters["ratio"] = ratio;
    bench::CheckGoal(state, "FT shapes / FreeType decompose", ratio, 2.0);
}
BENCHMARK(BM_FtGlyphShapes)->Unit(benchmark::kMillisecond);

void BM_FtAdvance(benchmark::State& state)
{
    FtBenchScene scene;
    if (!scene.Ready()) {
        state.SkipWithError("DejaVu Sans did not open");
        bench::CheckGoal(state, "FT GetAdvance / FT_Load_Glyph", 1e9, 0.05);
        return;
    }
    double ours = 0, theirs = 0;
    float sum = 0;
    for (auto _ : state) {
        double t0 = bench::SteadySeconds();
        for (unsigned index : scene.Indices) sum += scene.Font->GetAdvance(index);
        ours += bench::SteadySeconds() - t0;
        t0 = bench::SteadySeconds();
        for (FT_UInt index : scene.FtIndices) FT_Load_Glyph(scene.Face, index, FT_LOAD_NO_HINTING);
        theirs += bench::SteadySeconds() - t0;
    }
    benchmark::DoNotOptimize(sum);
    const double ratio = ours / theirs;
    state.counters["ratio"] = ratio;
    bench::CheckGoal(state, "FT GetAdvance / FT_Load_Glyph", ratio, 0.05);
}
BENCHMARK(BM_FtAdvance);

}  // namespace
