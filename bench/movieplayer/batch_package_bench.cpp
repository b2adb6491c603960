// Text batch packages, in the same run: verifying a package of 200 DejaVu
// Sans glyphs (every glyph still cached) against rebuilding the same package
// from the warm caches, as a line buffer does when verification fails
// (goal: ratio at most 0.1). The program exits non-zero when it misses.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/movieplayer/glyph_bench_support.h"
#include "bench/support/goal.h"
#include "movieplayer/display/display_context.h"
#include "movieplayer/fonts/font_cache_manager.h"
#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/renderer/render_config.h"
#include "tests/movieplayer/renderer/null_renderer.h"

namespace {

constexpr unsigned BpBenchLines = 5, BpBenchPerLine = 40;

class BpBenchRenderer : public NullRendererBase {
public:
    GTexture* CreateTexture() override { return new GlyphBenchTexture(this); }
};

class BpBenchLinesSource : public GMvTextLineSource {
public:
    unsigned GetFirstLineIndex() const override { return 0; }
    bool IsLineIndexValid(unsigned i) const override { return i < Glyphs.size(); }
    bool WalksInvisibleLines() const override { return false; }
    float GetVerticalOffset() const override { return 0; }
    bool IsLineVisible(unsigned, float) const override { return true; }
    bool GetLine(unsigned i, Line* line) override
    {
        line->OffsetX = 0, line->OffsetY = int32_t(i) * 400, line->Baseline = 300;
        line->pGlyphs = Glyphs[i].data();
        line->NumGlyphs = unsigned(Glyphs[i].size());
        return true;
    }
    void GetRun(unsigned, unsigned, Run* run) override { *run = TheRun; }
    std::vector<std::vector<GMvLineGlyph>> Glyphs;
    Run TheRun;
};

struct BpBenchScene {
    bench::MovieMemory Memory;
    GMvFontProviderFT2* Provider = new GMvFontProviderFT2(nullptr);
    GMvFont* Font = nullptr;
    GMvFontResource* Resource = nullptr;
    BpBenchRenderer* Renderer = new BpBenchRenderer();
    GMvRenderConfig* Config = nullptr;
    GMvFontCacheManager* Manager = new GMvFontCacheManager(true, false);
    GMvDisplayContext Ctx;
    GMvLineBufferGeometry Geom;
    GMvTextFieldParam Param;
    BpBenchLinesSource Lines;
    GMvBatchPackage* Package = nullptr;

    BpBenchScene()
    {
        Provider->MapFontToFile("Plainface", 0, GlyphBenchFontPath);
        Font = Provider->CreateFont("Plainface", 0);
        if (!Font || !Manager->GetImpl()) return;
        Resource = new GMvFontResource(Font, static_cast<GMvResourceBinding*>(nullptr));
        Config = new GMvRenderConfig(Renderer, 0);
        Ctx.pRenderConfig = Config;
        Ctx.pFontCacheManager = Manager;
        Ctx.ViewportMatrix = GMatrix2D(0.05f, 0, 0, 0, 0.05f, 0);
        Geom.VisibleRect = GRect<float>(0, 0, 20000, 20000);
        Lines.TheRun.pFont = Resource;
        Lines.TheRun.Color = GColor(0xFFFFFFFFu);
        for (unsigned l = 0; l < BpBenchLines; ++l) {
            std::vector<GMvLineGlyph> line;
            for (unsigned i = 0; i < BpBenchPerLine; ++i) {
                const uint16_t code = uint16_t(0x41 + (l * BpBenchPerLine + i) % 58);
                line.push_back(GMvLineGlyph{uint16_t(Font->GetGlyphIndex(code)), 240, 14,
                                            GMvLineGlyph::Flag_RasterGlyph});
            }
            Lines.Glyphs.push_back(line);
        }
        Package = Rebuild();
    }
    ~BpBenchScene()
    {
        if (Package) Manager->GetImpl()->ReleaseBatchPackage(Package);
        Manager->Release();
        if (Config) Config->Release();
        if (Resource) Resource->Release();
        if (Font) Font->Release();
        Provider->Release();
        Renderer->Release();
    }
    GMvBatchPackage* Rebuild()
    {
        return Manager->GetImpl()->CreateBatchPackage(nullptr, Package, Lines, Ctx, GPoint<float>(0, 0), &Geom,
                                                      Param, BpBenchLines * BpBenchPerLine);
    }
    bool Ready() const
    {
        return Package && Package->pData && !Package->pData->Incomplete &&
               Package->pData->GlyphVerifiers.size() == BpBenchLines * BpBenchPerLine;
    }
};

void BM_BatchPackageVerifyVsRebuild(benchmark::State& state)
{
    BpBenchScene scene;
    if (!scene.Ready()) {
        state.SkipWithError("the package of 200 glyphs was not built");
        bench::CheckGoal(state, "batch package verify / rebuild", 1e9, 0.1);
        return;
    }
    GMvFontCacheManagerImpl* engine = scene.Manager->GetImpl();
    double verify = 1e30, rebuild = 1e30;
    size_t valid = 0;
    for (auto _ : state) {
        double t0 = bench::SteadySeconds();
        for (int rep = 0; rep < 50; ++rep) valid += engine->VerifyBatchPackage(scene.Package, scene.Ctx, 1.0f);
        verify = std::min(verify, bench::SteadySeconds() - t0);
        t0 = bench::SteadySeconds();
        for (int rep = 0; rep < 50; ++rep) scene.Package = scene.Rebuild();
        rebuild = std::min(rebuild, bench::SteadySeconds() - t0);
    }
    benchmark::DoNotOptimize(valid);
    const bool ok = scene.Ready() && engine->VerifyBatchPackage(scene.Package, scene.Ctx, 1.0f);
    if (!ok) state.SkipWithError("the package stopped verifying");
    const double ratio = verify / rebuild;
    state.counters["ratio"] = ratio;
    bench::CheckGoal(state, "batch package verify / rebuild", ok ? ratio : 1e9, 0.1);
}
BENCHMARK(BM_BatchPackageVerifyVsRebuild)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace
