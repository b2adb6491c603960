// Cold glyphs through the whole text path, against FreeType in the same run:
// lines of 100 distinct DejaVu Sans glyphs at 12, 18, 24, 32 and 40 pixels
// drawn once through a font cache that has seen none of them (outline,
// rasterise, pack, upload, draw: 500 glyph images), against FT_Load_Glyph
// plus FT_Render_Glyph of the same glyphs (goal: ratio at most 4). The
// renderer's upload is timed on its own and left out of the ratio: it is
// the driver's work, printed beside it. The program exits non-zero when the
// goal is missed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "bench/movieplayer/bench_support.h"
#include "bench/movieplayer/glyph_bench_support.h"
#include "bench/support/goal.h"
#include "movieplayer/binding/font_manager.h"
#include "movieplayer/display/display_context.h"
#include "movieplayer/fonts/font_cache_manager.h"
#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/textlayout/text_line_buffer.h"
#include "tests/movieplayer/renderer/null_renderer.h"

namespace {

const unsigned CgBenchSizes[] = {12, 18, 24, 32, 40};
constexpr unsigned CgBenchGlyphs = 100;

uint16_t CgBenchCode(unsigned i)
{
    return uint16_t(i < 94 ? 0x21 + i : 0xC0 + (i - 94));
}

// Copies what an upload reads, as a driver would, and times it.
class CgTexture : public GlyphBenchTexture {
public:
    CgTexture(GRenderer* r, double* seconds) : GlyphBenchTexture(r), pSeconds(seconds) {}
    void Update(int, int count, const UpdateRect* rects, const GImageBase* image) override
    {
        const double t0 = bench::SteadySeconds();
        for (int i = 0; i < count; ++i) {
            const GRect<int>& s = rects[i].Src;
            const unsigned w = unsigned(s.Right - s.Left);
            if (Copy.size() < w) Copy.resize(w);
            for (int y = s.Top; y < s.Bottom; ++y)
                std::copy_n(image->pData + size_t(y) * image->Pitch + size_t(s.Left), w, Copy.data());
        }
        *pSeconds += bench::SteadySeconds() - t0;
    }
    std::vector<uint8_t> Copy;
    double* pSeconds;
};

class CgRenderer : public GlyphBenchRenderer {
public:
    GTexture* CreateTexture() override { return new CgTexture(this, &UploadSeconds); }
    double UploadSeconds = 0;
};

struct CgScene : GlyphBenchLineScene<CgRenderer> {
    std::vector<unsigned> Indices;
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
    std::vector<FT_UInt> FtIndices;

    CgScene()
    {
        FT_Init_FreeType(&Library);
        if (Library && FT_New_Face(Library, GlyphBenchFontPath, 0, &Face) != 0) Face = nullptr;
        if (!Font || !Face) return;
        for (unsigned i = 0; i < CgBenchGlyphs; ++i) {
            Indices.push_back(Font->GetGlyphIndex(CgBenchCode(i)));
            FtIndices.push_back(FT_Get_Char_Index(Face, CgBenchCode(i)));
        }
        Buffer = new GMvTextLineBuffer();
        Buffer->SetVisibleRect(GRect<float>(0, 0, 200000, 20000));
        int32_t y = 0;
        unsigned l = 0;
        for (unsigned size : CgBenchSizes) {
            const int32_t height = int32_t(size) * 24;
            const bool added = AddGlyphLine(l, CgBenchGlyphs, y, unsigned(height), unsigned(size) * 20, int(size) * 20,
                                            float(size), [&](unsigned i) { return Indices[i]; });
            if (!added) return;
            y += height;
            ++l;
        }
    }
    ~CgScene()
    {
        if (Face) FT_Done_Face(Face);
        if (Library) FT_Done_FreeType(Library);
    }
    bool Ready() const { return Buffer && Buffer->GetSize() == std::size(CgBenchSizes); }

    // One draw of every line through a new font cache: seconds in all, the
    // upload's share in *upload.
    double DrawCold(double* upload)
    {
        GMvFontCacheManager* manager = new GMvFontCacheManager(true, false);
        GMvDisplayContext ctx;
        ctx.pRenderConfig = Config;
        ctx.pFontCacheManager = manager;
        ctx.ViewportMatrix = GMatrix2D(0.05f, 0, 0, 0, 0.05f, 0);
        Buffer->ResetCache();
        Renderer->Drawn = 0;
        Renderer->UploadSeconds = 0;
        const double t0 = bench::SteadySeconds();
        Buffer->Display(ctx, GMatrix2D(), GRenderer::Cxform(), false, Param);
        const double seconds = bench::SteadySeconds() - t0;
        *upload = Renderer->UploadSeconds;
        Buffer->ResetCache();
        manager->Release();
        return seconds;
    }
    double FreeType()
    {
        unsigned pixels = 0;
        const double t0 = bench::SteadySeconds();
        for (unsigned size : CgBenchSizes) {
            FT_Set_Pixel_Sizes(Face, 0, size);
            for (FT_UInt index : FtIndices)
                if (FT_Load_Glyph(Face, index, FT_LOAD_NO_HINTING) == 0 &&
                    FT_Render_Glyph(Face->glyph, FT_RENDER_MODE_NORMAL) == 0)
                    pixels += Face->glyph->bitmap.width;
        }
        benchmark::DoNotOptimize(pixels);
        return bench::SteadySeconds() - t0;
    }
};

void BM_ColdGlyphVsFreeTypeRender(benchmark::State& state)
{
    CgScene scene;
    if (!scene.Ready()) {
        state.SkipWithError("DejaVu Sans did not open");
        bench::CheckGoal(state, "cold glyph (outline, raster, pack, draw) / FreeType render", 1e9, 4.0);
        return;
    }
    double ours = 1e30, upload = 0, theirs = 1e30;
    unsigned drawn = 0;
    for (auto _ : state) {
        double up = 0;
        const double all = scene.DrawCold(&up);
        drawn = scene.Renderer->Drawn;
        if (all - up < ours) {
            ours = all - up;
            upload = up;
        }
        theirs = std::min(theirs, scene.FreeType());
    }
    // The tallest glyphs at 40 pixels pass the cache's slot height and are
    // drawn as shapes; the rest must come from the raster cache.
    const unsigned images = CgBenchGlyphs * unsigned(std::size(CgBenchSizes)) * 9 / 10;
    if (drawn < images) state.SkipWithError("not every glyph was drawn from the raster cache");
    const double ratio = ours / theirs;
    state.counters["drawn"] = drawn;
    state.counters["ours_us"] = ours * 1e6;
    state.counters["upload_us"] = upload * 1e6;
    state.counters["freetype_us"] = theirs * 1e6;
    state.counters["ratio"] = ratio;
    bench::CheckGoal(state, "cold glyph (outline, raster, pack, draw) / FreeType render", drawn >= images ? ratio : 1e9,
                     4.0);
}
BENCHMARK(BM_ColdGlyphVsFreeTypeRender)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
