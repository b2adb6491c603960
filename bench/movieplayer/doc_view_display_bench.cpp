// A text field's frame through its document view, in the same run: a steady
// frame (nothing changed: the kept highlight background and glyph batch are
// redrawn) against a frame after the selection moved (background and batch
// rebuilt), over 2,000 DejaVu Sans characters with a selection (goal: ratio
// at most 0.2). The program exits non-zero when it misses.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench/movieplayer/bench_support.h"
#include "bench/movieplayer/glyph_bench_support.h"
#include "bench/support/goal.h"
#include "movieplayer/binding/font_manager.h"
#include "movieplayer/display/display_context.h"
#include "movieplayer/fonts/font_cache_manager.h"
#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/textlayout/text_doc_view.h"
#include "tests/movieplayer/renderer/null_renderer.h"

namespace {

struct DvBenchScene : GlyphBenchDocScene {
    GlyphBenchRenderer* Renderer = new GlyphBenchRenderer();
    GMvRenderConfig* Config = new GMvRenderConfig(Renderer, 0);
    GMvFontCacheManager* Manager = new GMvFontCacheManager(true, false);
    GMvDisplayContext Ctx;
    bool Toggle = false;

    DvBenchScene()
    {
        View->SetViewRect(GRect<float>(0, 0, 20000, 24000));
        View->SetOptions(GMvTextDocView::Flags_Multiline | GMvTextDocView::Flags_AutoFit);
        GMvTextFormat tf(Heap);
        tf.SetFontList("Plainface");
        tf.SetFontSize(14.0f);
        tf.SetColor(0xFFFFFF);
        View->SetDefaultTextFormat(tf);
        std::wstring text;
        for (unsigned l = 0; l < 50; ++l) {
            for (unsigned i = 0; i < 39; ++i) text += wchar_t(L'A' + (l * 39 + i) % 58);
            text += L'\n';
        }
        View->SetText(text.c_str(), unsigned(text.size()));
        View->SetSelection(100, 300);
        Ctx.pRenderConfig = Config;
        Ctx.pFontCacheManager = Manager;
        Ctx.ViewportMatrix = GMatrix2D(0.05f, 0, 0, 0, 0.05f, 0);
    }
    ~DvBenchScene()
    {
        ReleaseView();
        Manager->Release();
        Config->Release();
        Renderer->Release();
    }
    void Frame()
    {
        const GMatrix2D m;
        const GRenderer::Cxform cx;
        View->PreDisplay(Ctx, m, cx, true);
        View->Display(Ctx, m, cx, false);
        View->PostDisplay(Ctx, m, cx, true);
    }
    void MoveSelection()
    {
        Toggle = !Toggle;
        View->SetSelection(Toggle ? 120 : 100, 300);
    }
    // The view's visible glyphs are drawn from the batch.
    bool Ready()
    {
        Renderer->Drawn = 0;
        Frame();
        return Renderer->Drawn >= 1500;
    }
};

void BM_DocViewSteadyFrameVsSelectionMoved(benchmark::State& state)
{
    DvBenchScene scene;
    if (!scene.Ready()) {
        state.SkipWithError("the view's text was not drawn from its batch");
        bench::CheckGoal(state, "view steady frame / frame after a selection change", 1e9, 0.2);
        return;
    }
    double kept = 1e30, rebuilt = 1e30;
    for (auto _ : state) {
        double t0 = bench::SteadySeconds();
        for (int rep = 0; rep < 20; ++rep) scene.Frame();
        kept = std::min(kept, bench::SteadySeconds() - t0);
        t0 = bench::SteadySeconds();
        for (int rep = 0; rep < 20; ++rep) {
            scene.MoveSelection();
            scene.Frame();
        }
        rebuilt = std::min(rebuilt, bench::SteadySeconds() - t0);
    }
    const bool ok = scene.Ready();
    if (!ok) state.SkipWithError("the batch stopped drawing the text");
    const double ratio = kept / rebuilt;
    state.counters["ratio"] = ratio;
    bench::CheckGoal(state, "view steady frame / frame after a selection change", ok ? ratio : 1e9, 0.2);
}
BENCHMARK(BM_DocViewSteadyFrameVsSelectionMoved)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace
