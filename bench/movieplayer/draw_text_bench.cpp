// Host labels drawn by the draw-text manager, in the same run: a frame of 50
// labels whose text did not change (their lines and glyph batches are kept)
// against the same frame with every label's text set again (each is laid
// out anew), in the installed sans face (goal: ratio at most 0.25). The program exits
// non-zero when it misses.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/movieplayer/glyph_bench_support.h"
#include "bench/support/goal.h"
#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/textfields/draw_text_manager.h"
#include "tests/movieplayer/loader_only_player.h"
#include "tests/movieplayer/renderer/null_renderer.h"

namespace {

struct DtBenchScene {
    static constexpr int Labels = 50;
    bench::MovieMemory Memory;
    std::unique_ptr<GMvPlayerLoader> Loader = GMvCreatePlayerLoader(LoaderOnlyPlayerConfig(nullptr, nullptr));
    GPtr<GMvFontProviderFT2> Provider = GPtr<GMvFontProviderFT2>::Adopt(new GMvFontProviderFT2(nullptr));
    GPtr<GlyphBenchRenderer> Renderer = GPtr<GlyphBenchRenderer>::Adopt(new GlyphBenchRenderer());
    GPtr<GMvRenderConfig> Config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer.GetPtr(), 0));
    GPtr<GMvDrawTextManager> Manager;
    std::vector<GPtr<GMvDrawText>> Texts;
    std::vector<std::string> Strings;
    GViewport Viewport;

    DtBenchScene()
    {
        Provider->MapFontToFile("Plainface", 0, GlyphBenchFontPath);
        Manager = GPtr<GMvDrawTextManager>::Adopt(new GMvDrawTextManager(Loader.get()));
        Manager->SetState(GMvRenderConfig::StateTypeNumber, Config.GetPtr());
        Manager->SetState(GMvState_FontProvider, Provider.GetPtr());
        auto params = std::make_unique<GMvDrawTextManager::TextParams>();
        params->FontName = "Plainface";
        params->FontSize = 16;
        for (int i = 0; i < Labels; ++i) {
            Strings.push_back("Score " + std::to_string(i * 137) + " of the round");
            const GRect<float> r(10, float(10 + 20 * i), 300, float(30 + 20 * i));
            Texts.push_back(Manager->CreateText(Strings.back().c_str(), r, params.get()));
        }
        Viewport.SurfaceWidth = Viewport.ViewWidth = 1280;
        Viewport.SurfaceHeight = Viewport.ViewHeight = 1080;
    }
    ~DtBenchScene()
    {
        Texts.clear();
        Manager = nullptr;
        Config = nullptr;
        Renderer = nullptr;
        Provider = nullptr;
        Loader.reset();
    }
    void Frame(bool setText)
    {
        Manager->BeginDisplay(Viewport);
        for (int i = 0; i < Labels; ++i) {
            if (setText) Texts[size_t(i)]->SetText(Strings[size_t(i)].c_str());
            Texts[size_t(i)]->Display();
        }
        Manager->EndDisplay();
    }
    bool Ready()
    {
        Renderer->Drawn = 0;
        Frame(false);
        return Renderer->Drawn >= 500;
    }
};

void BM_DrawTextUnchangedVsSetText(benchmark::State& state)
{
    DtBenchScene scene;
    if (!scene.Ready()) {
        state.SkipWithError("the labels were not drawn from their batches");
        bench::CheckGoal(state, "unchanged labels / labels with SetText", 1e9, 0.25);
        return;
    }
    double kept = 1e30, reset = 1e30;
    for (auto _ : state) {
        double t0 = bench::SteadySeconds();
        for (int rep = 0; rep < 10; ++rep) scene.Frame(false);
        kept = std::min(kept, bench::SteadySeconds() - t0);
        t0 = bench::SteadySeconds();
        for (int rep = 0; rep < 10; ++rep) scene.Frame(true);
        reset = std::min(reset, bench::SteadySeconds() - t0);
    }
    const double ratio = kept / reset;
    state.counters["ratio"] = ratio;
    bench::CheckGoal(state, "unchanged labels / labels with SetText", ratio, 0.25);
}
BENCHMARK(BM_DrawTextUnchangedVsSetText)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace
