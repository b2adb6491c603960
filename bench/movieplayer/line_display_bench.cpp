// Text line buffer drawing, in the same run: redisplaying a buffer of 2,000
// DejaVu Sans glyphs whose batch package is still valid against the same
// display with the batch forced to rebuild (goal: ratio at most 0.2). The
// program exits non-zero when it misses.
#include <benchmark/benchmark.h>

#include "bench/movieplayer/bench_support.h"
#include "bench/movieplayer/glyph_bench_support.h"
#include "bench/support/goal.h"
#include "movieplayer/binding/font_manager.h"
#include "movieplayer/display/display_context.h"
#include "movieplayer/fonts/batch_package.h"
#include "movieplayer/fonts/font_cache_manager.h"
#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/textlayout/text_line_buffer.h"
#include "tests/movieplayer/renderer/null_renderer.h"

namespace {

constexpr unsigned LdBenchLines = 50, LdBenchPerLine = 40;

struct LdBenchScene : GlyphBenchLineScene<> {
    GMvDisplayContext Ctx;

    LdBenchScene()
    {
        Manager = new GMvFontCacheManager(true, false);
        if (!Font || !Manager->GetImpl()) return;
        Ctx.pRenderConfig = Config;
        Ctx.pFontCacheManager = Manager;
        Ctx.ViewportMatrix = GMatrix2D(0.05f, 0, 0, 0, 0.05f, 0);
        Buffer = new GMvTextLineBuffer();
        Buffer->SetVisibleRect(GRect<float>(0, 0, 20000, 20400));
        for (unsigned l = 0; l < LdBenchLines; ++l) {
            const bool added = AddGlyphLine(l, LdBenchPerLine, int32_t(l) * 400, 400, 300, 240, 14, [&](unsigned i) {
                return Font->GetGlyphIndex(uint16_t(0x41 + (l * LdBenchPerLine + i) % 58));
            });
            if (!added) return;
        }
    }
    void Display() { Buffer->Display(Ctx, GMatrix2D(), GRenderer::Cxform(), false, Param); }
    // Every glyph of the buffer drawn from the batch.
    bool Ready()
    {
        if (!Buffer || Buffer->GetSize() != LdBenchLines) return false;
        Renderer->Drawn = 0;
        Display();
        return Renderer->Drawn == LdBenchLines * LdBenchPerLine;
    }
};

void BM_LineBufferRedisplayVsRebuild(benchmark::State& state)
{
    LdBenchScene scene;
    if (!scene.Ready()) {
        state.SkipWithError("the buffer of 2,000 glyphs was not drawn from its batch");
        bench::CheckGoal(state, "line buffer redisplay / rebuild", 1e9, 0.2);
        return;
    }
    double kept = 1e30, rebuilt = 1e30;
    for (auto _ : state) {
        double t0 = bench::SteadySeconds();
        for (int rep = 0; rep < 20; ++rep) scene.Display();
        kept = std::min(kept, bench::SteadySeconds() - t0);
        t0 = bench::SteadySeconds();
        for (int rep = 0; rep < 20; ++rep) {
            scene.Buffer->InvalidateCache();
            scene.Display();
        }
        rebuilt = std::min(rebuilt, bench::SteadySeconds() - t0);
    }
    const bool ok = scene.Ready();
    if (!ok) state.SkipWithError("the batch stopped drawing every glyph");
    const double ratio = kept / rebuilt;
    state.counters["ratio"] = ratio;
    bench::CheckGoal(state, "line buffer redisplay / rebuild", ok ? ratio : 1e9, 0.2);
}
BENCHMARK(BM_LineBufferRedisplayVsRebuild)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace
