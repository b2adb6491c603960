// The game's text renderer, in the same run: a frame of 100 labels in three
// styles through its cached draw-text objects against the same labels, in
// the same call order, each drawn by a new draw-text object (goal: ratio at
// most 0.5). The program exits non-zero when it misses.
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
#include "ui/ui_text_renderer.h"

namespace {

struct UiBenchScene {
    static constexpr int Labels = 100;
    bench::MovieMemory Memory;
    std::unique_ptr<GMvPlayerLoader> Loader = GMvCreatePlayerLoader(LoaderOnlyPlayerConfig(nullptr, nullptr));
    GPtr<GMvFontProviderFT2> Provider = GPtr<GMvFontProviderFT2>::Adopt(new GMvFontProviderFT2(nullptr));
    GPtr<GlyphBenchRenderer> Renderer = GPtr<GlyphBenchRenderer>::Adopt(new GlyphBenchRenderer());
    GPtr<GMvRenderConfig> Config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer.GetPtr(), 0));
    std::unique_ptr<UI::UITextRenderer> Cached;
    GPtr<GMvDrawTextManager> Manager;  // the baseline's
    std::vector<std::string> Strings[2];
    const Colour White{1, 1, 1, 1};
    const Colour Shade{0, 0, 0, 0.5f};

    UiBenchScene()
    {
        UI::UITextRenderer::MapFonts(*Provider);
        Cached = std::make_unique<UI::UITextRenderer>(Loader.get(), Config.GetPtr(), Provider.GetPtr());
        Manager = GPtr<GMvDrawTextManager>::Adopt(new GMvDrawTextManager(Loader.get()));
        Manager->SetState(GMvRenderConfig::StateTypeNumber, Config.GetPtr());
        Manager->SetState(GMvState_FontProvider, Provider.GetPtr());
        for (int i = 0; i < Labels; ++i) {
            Strings[0].push_back("FX:" + std::to_string(1000 + i * 37));
            Strings[1].push_back("FX:" + std::to_string(2000 + i * 41));
        }
    }
    ~UiBenchScene()
    {
        Cached.reset();
        Manager = nullptr;
        Config = nullptr;
        Renderer = nullptr;
        Provider = nullptr;
        Loader.reset();
    }
    static TextRenderer::Style StyleOf(int i) { return TextRenderer::Style{i % 2, 2, i % 3 == 0 ? 10.0f : 12.0f}; }
    static Vect2 PositionOf(int i) { return Vect2{float(20 + (i % 10) * 120), float(40 + (i / 10) * 60)}; }

    void CachedFrame(int frame)
    {
        Cached->Begin();
        for (int i = 0; i < Labels; ++i)
            Cached->RenderText(StyleOf(i), PositionOf(i), Strings[frame & 1][size_t(i)].c_str(), White, Shade, true);
        Cached->End();
    }
    // The same calls with a new object per label.
    void NewObjectFrame(int frame)
    {
        GViewport viewport;
        viewport.SurfaceWidth = viewport.ViewWidth = viewport.ClipWidth = 1280;
        viewport.SurfaceHeight = viewport.ViewHeight = viewport.ClipHeight = 720;
        Manager->BeginDisplay(viewport);
        for (int i = 0; i < Labels; ++i) {
            const TextRenderer::Style style = StyleOf(i);
            const char* text = Strings[frame & 1][size_t(i)].c_str();
            GMvDrawTextManager::TextParams params;
            params.FontName = UI::UITextRenderer::FontName(std::get<1>(style));
            params.FontSize = std::get<2>(style);
            params.FontStyle = unsigned(std::get<0>(style));
            params.TextColor = GColor(0xFFFFFFFFu);
            const GMvDrawTextManager::Extent extent = Manager->GetTextExtent(text, 0, &params);
            GPtr<GMvDrawText> label = Manager->CreateText();
            const Vect2 p = PositionOf(i);
            label->SetText(text);
            label->SetFont(params.FontName.ToCStr());
            label->SetFontStyle(GMvDrawText::FontStyle(params.FontStyle));
            label->SetFontSize(params.FontSize);
            label->SetRect(GRect<float>(p.x, 720 - p.y - extent.second, p.x + extent.first, 720 - p.y));
            label->SetColor(GColor(0xFFFFFFFFu));
            label->SetBackgroundColor(GColor(0x7F000000u));
            label->Display();
        }
        Manager->EndDisplay();
    }
    bool Ready()
    {
        Renderer->Drawn = 0;
        CachedFrame(0);
        const unsigned cached = Renderer->Drawn;
        Renderer->Drawn = 0;
        NewObjectFrame(0);
        return cached >= 500 && Renderer->Drawn == cached;
    }
};

void BM_UiTextCachedVsNewObjects(benchmark::State& state)
{
    UiBenchScene scene;
    if (!scene.Ready()) {
        state.SkipWithError("the two frames did not draw the same glyphs");
        bench::CheckGoal(state, "100 labels: cached objects / a new object per label", 1e9, 0.5);
        return;
    }
    double cached = 1e30, fresh = 1e30;
    int frame = 0;
    for (auto _ : state) {
        double t0 = bench::SteadySeconds();
        for (int rep = 0; rep < 4; ++rep) scene.CachedFrame(++frame);
        cached = std::min(cached, bench::SteadySeconds() - t0);
        t0 = bench::SteadySeconds();
        for (int rep = 0; rep < 4; ++rep) scene.NewObjectFrame(++frame);
        fresh = std::min(fresh, bench::SteadySeconds() - t0);
    }
    const double ratio = cached / fresh;
    state.counters["ratio"] = ratio;
    std::printf("100 labels: cached objects / a new object per label = %.3f (goal at most 0.5)\n", ratio);
    bench::CheckGoal(state, "100 labels: cached objects / a new object per label", ratio, 0.5);
}
BENCHMARK(BM_UiTextCachedVsNewObjects)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace
