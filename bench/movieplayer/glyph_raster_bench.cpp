// The raster glyph cache against FreeType and the standard library, in the
// same run, judged on the fastest passes:
// - producing 500 distinct DejaVu Sans glyph images (100 glyphs at 12, 18,
//   24, 32 and 40 pixels: rasterise, stage, place, upload through a renderer
//   whose textures take the data and drop it) against FT_Load_Glyph plus
//   FT_Render_Glyph of the same glyphs (goal: ratio at most 3). The outlines
//   come ready, as the vector glyph cache hands them over;
// - looking the 500 images up again (hits) against finding the same keys in
//   a std::unordered_map (goal: ratio at most 2).
// The program exits non-zero when a ratio misses its goal.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "bench/movieplayer/bench_support.h"
#include "bench/movieplayer/glyph_bench_support.h"
#include "bench/support/goal.h"
#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/fonts/glyph_raster_cache.h"
#include "movieplayer/shape/shape.h"
#include "tests/movieplayer/renderer/null_renderer.h"

namespace {

const unsigned GrBenchSizes[] = {12, 18, 24, 32, 40};
constexpr unsigned GrBenchGlyphs = 100;

class GrTexture : public GlyphBenchTexture {
public:
    using GlyphBenchTexture::GlyphBenchTexture;
    void Update(int, int count, const UpdateRect* rects, const GImageBase* image) override
    {
        // Touch what an upload would read.
        for (int i = 0; i < count; ++i) Sum += image->pData[rects[i].Src.Top * image->Pitch + rects[i].Src.Left];
    }
    unsigned Sum = 0;
};

class GrRenderer : public NullRendererBase {
public:
    GTexture* CreateTexture() override { return new GrTexture(this); }
};

struct GrScene {
    bench::MovieMemory Memory;
    GMvFontProviderFT2* Provider = new GMvFontProviderFT2(nullptr);
    GMvFont* Font = nullptr;
    GMvFontResource* Resource = nullptr;
    GrRenderer* Renderer = new GrRenderer();
    GMvGlyphRasterCache* Cache = new GMvGlyphRasterCache();
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
    std::vector<GMvShapeBase*> Outlines;
    std::vector<unsigned> Indices;
    std::vector<FT_UInt> FtIndices;
    std::vector<GMvGlyphParam> Keys;

    GrScene()
    {
        Provider->MapFontToFile("Plainface", 0, GlyphBenchFontPath);
        Font = Provider->CreateFont("Plainface", 0);
        FT_Init_FreeType(&Library);
        FT_New_Face(Library, GlyphBenchFontPath, 0, &Face);
        if (!Font || !Face) return;
        Resource = new GMvFontResource(Font, static_cast<GMvResourceBinding*>(nullptr));
        for (unsigned i = 0; i < GrBenchGlyphs; ++i) {
            const uint16_t code = uint16_t(i < 94 ? 0x21 + i : 0xC0 + (i - 94));
            Indices.push_back(Font->GetGlyphIndex(code));
            FtIndices.push_back(FT_Get_Char_Index(Face, code));
            Outlines.push_back(Font->GetGlyphShape(Indices.back(), 0));
        }
        for (unsigned size : GrBenchSizes)
            for (unsigned i = 0; i < GrBenchGlyphs; ++i) {
                GMvGlyphParam key;
                key.pFont = Resource;
                key.GlyphIndex = uint16_t(Indices[i]);
                key.FontSize = uint8_t(size);
                key.Flags = GMvGlyphParam::FlagExactSize;
                Keys.push_back(key);
            }
        // Room for every image: four 1024-pixel textures.
        Cache->Init(1024, 1024, 4, 48, 2, 256, 512);
    }
    ~GrScene()
    {
        delete Cache;
        for (GMvShapeBase* s : Outlines)
            if (s) s->Release();
        if (Resource) Resource->Release();
        if (Font) Font->Release();
        Provider->Release();
        Renderer->Release();
        if (Face) FT_Done_Face(Face);
        if (Library) FT_Done_FreeType(Library);
    }
    bool Ready() const { return Resource && Face; }

    // Returns the seconds; produced counts the images made.
    double Produce(unsigned* produced)
    {
        Cache->Clear();
        const double t0 = bench::SteadySeconds();
        for (unsigned k = 0; k < Keys.size(); ++k) {
            const GMvShapeBase* outline = Outlines[k % GrBenchGlyphs];
            if (Cache->GetGlyph(Renderer, Keys[k], false, outline, Keys[k].FontSize * 16u, nullptr)) ++*produced;
        }
        Cache->UpdateTextures(Renderer);
        return bench::SteadySeconds() - t0;
    }
    double FreeType(unsigned* pixels)
    {
        const double t0 = bench::SteadySeconds();
        for (unsigned size : GrBenchSizes) {
            FT_Set_Pixel_Sizes(Face, 0, size);
            for (FT_UInt index : FtIndices)
                if (FT_Load_Glyph(Face, index, FT_LOAD_NO_HINTING) == 0 &&
                    FT_Render_Glyph(Face->glyph, FT_RENDER_MODE_NORMAL) == 0)
                    *pixels += Face->glyph->bitmap.width;
        }
        return bench::SteadySeconds() - t0;
    }
};

void BM_GlyphRasterProduce(benchmark::State& state)
{
    GrScene scene;
    if (!scene.Ready()) {
        state.SkipWithError("DejaVu Sans did not open");
        bench::CheckGoal(state, "raster glyph images / FreeType render", 1e9, 3.0);
        return;
    }
    double ours = 1e30, theirs = 1e30;
    unsigned produced = 0, pixels = 0;
    for (auto _ : state) {
        produced = 0;
        ours = std::min(ours, scene.Produce(&produced));
        theirs = std::min(theirs, scene.FreeType(&pixels));
    }
    benchmark::DoNotOptimize(pixels);
    if (produced != scene.Keys.size()) state.SkipWithError("not every glyph image was made");
    const double ratio = ours / theirs;
    state.counters["images"] = produced;
    state.counters["ratio"] = ratio;
    bench::CheckGoal(state, "raster glyph images / FreeType render", produced == scene.Keys.size() ? ratio : 1e9, 3.0);
}
BENCHMARK(BM_GlyphRasterProduce)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_GlyphRasterHits(benchmark::State& state)
{
    GrScene scene;
    if (!scene.Ready()) {
        state.SkipWithError("DejaVu Sans did not open");
        bench::CheckGoal(state, "raster glyph hits / unordered_map find", 1e9, 2.0);
        return;
    }
    unsigned produced = 0;
    scene.Produce(&produced);
    std::unordered_map<GMvGlyphParam, GMvGlyphNode*, GMvGlyphParam::HashFunctor> map;
    for (const GMvGlyphParam& key : scene.Keys) map.emplace(key, nullptr);
    double ours = 1e30, theirs = 1e30;
    size_t found = 0;
    for (auto _ : state) {
        double t0 = bench::SteadySeconds();
        for (int rep = 0; rep < 20; ++rep)
            for (const GMvGlyphParam& key : scene.Keys)
                found += scene.Cache->GetGlyph(scene.Renderer, key, false, nullptr, 0, nullptr) != nullptr;
        ours = std::min(ours, bench::SteadySeconds() - t0);
        t0 = bench::SteadySeconds();
        for (int rep = 0; rep < 20; ++rep)
            for (const GMvGlyphParam& key : scene.Keys) found += map.find(key) != map.end();
        theirs = std::min(theirs, bench::SteadySeconds() - t0);
    }
    benchmark::DoNotOptimize(found);
    const double ratio = ours / theirs;
    state.counters["ratio"] = ratio;
    bench::CheckGoal(state, "raster glyph hits / unordered_map find", ratio, 2.0);
}
BENCHMARK(BM_GlyphRasterHits)->MinTime(1.0);

}  // namespace
