// The document view's partial formatting pass: after a one-character edit
// in the first of 1,000 paragraphs, the next pass against a full pass of the
// same text, in the same run (goal: at most 1/20 of the cost). The program
// exits non-zero when the goal is missed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "movieplayer/binding/font_manager.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/textlayout/text_doc_view.h"

namespace {

using PassClock = std::chrono::steady_clock;

// Every code from 0x20 has a glyph; advances vary a little by code.
class PassBenchFont : public GMvFont {
public:
    GMvTextureGlyphData* GetTextureGlyphData() const override { return nullptr; }
    unsigned GetGlyphIndex(uint16_t code) const override { return code < 0x20 ? InvalidGlyph : code; }
    bool IsHintedVectorGlyph(unsigned, unsigned) const override { return false; }
    bool IsHintedRasterGlyph(unsigned, unsigned) const override { return false; }
    GMvShapeBase* GetGlyphShape(unsigned, unsigned) override { return nullptr; }
    GMvGlyphRaster* GetGlyphRaster(unsigned, unsigned) override { return nullptr; }
    float GetAdvance(unsigned g) const override { return g == InvalidGlyph ? 512.0f : 400.0f + float(g % 7) * 40.0f; }
    float GetKerningAdjustment(unsigned, unsigned) const override { return 0; }
    float GetGlyphWidth(unsigned g) const override { return GetAdvance(g); }
    float GetGlyphHeight(unsigned) const override { return 700; }
    GRect<float>& GetGlyphBounds(unsigned g, GRect<float>* b) const override
    {
        *b = GRect<float>(0, -700, GetAdvance(g), 0);
        return *b;
    }
    const char* GetName() const override { return "PassFace"; }
};

class PassBenchProvider : public GMvFontProvider {
public:
    GMvFont* CreateFont(const char*, unsigned) override { return new PassBenchFont; }
};

std::wstring PassBenchText()
{
    std::wstring text;
    for (int p = 0; p < 1000; ++p) {
        for (int w = 0; w < 14; ++w) text += w % 3 ? L"lorem " : L"ipsum ";
        text += L"dolor\n";
    }
    return text;
}

double MedianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_PartialPassAfterOneEdit(benchmark::State& state)
{
    bench::MovieMemory memory;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("movie", GMemoryHeap::HeapDesc());
    {
        GPtr<GMvResourceLib> lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib());
        GPtr<PassBenchProvider> provider = GPtr<PassBenchProvider>::Adopt(new PassBenchProvider);
        GPtr<GMvFontManagerStates> states = GPtr<GMvFontManagerStates>::Adopt(new GMvFontManagerStates(nullptr));
        states->CheckStateChange(nullptr, nullptr, provider.GetPtr(), nullptr);
        GPtr<GMvFontManager> fm =
            GPtr<GMvFontManager>::Adopt(new GMvFontManager(lib->GetWeakLib(), states.GetPtr()));
        GPtr<GMvTextAllocator> alloc = GPtr<GMvTextAllocator>::Adopt(new GMvTextAllocator(heap));
        GPtr<GMvTextDocView> view =
            GPtr<GMvTextDocView>::Adopt(new GMvTextDocView(alloc.GetPtr(), fm.GetPtr(), nullptr));
        view->SetViewRect(GRect<float>(0, 0, 8000, 8000));
        view->SetOptions(GMvTextDocView::Flags_WordWrap | GMvTextDocView::Flags_Multiline |
                         GMvTextDocView::Flags_AutoFit);
        GMvTextFormat tf(heap);
        tf.SetFontList("PassFace");
        tf.SetFontSize(12.0f);
        view->SetDefaultTextFormat(tf);
        const std::wstring text = PassBenchText();
        view->SetText(text.c_str(), unsigned(text.size()));
        view->ForceReformat();

        std::vector<double> full, partial;
        bool toggle = false;
        for (auto _ : state) {
            // A full pass: an option change lays out every paragraph again.
            view->SetFontScaleFactor(toggle ? 1.0f : 1.01f);
            toggle = !toggle;
            auto t0 = PassClock::now();
            view->ForceReformat();
            full.push_back(std::chrono::duration<double>(PassClock::now() - t0).count());

            // One character typed into the first paragraph, then the pass.
            GMvTextDocView::InsertCharCommand c{1, L'x'};
            view->EditCommand(GMvTextDocView::Cmd_InsertChar, &c);
            t0 = PassClock::now();
            view->ForceReformat();
            partial.push_back(std::chrono::duration<double>(PassClock::now() - t0).count());
            benchmark::DoNotOptimize(view->GetLinesCount());
        }
        const double ratio = MedianOf(partial) / MedianOf(full);
        state.counters["full_ms"] = MedianOf(full) * 1e3;
        state.counters["partial_ms"] = MedianOf(partial) * 1e3;
        state.counters["ratio"] = ratio;
        std::printf("partial pass / full pass over 1,000 paragraphs: %.4f (goal at most 0.05)\n", ratio);
        bench::CheckGoal("partial pass / full pass", ratio, 0.05);
    }
    heap->Release();
}

}  // namespace

BENCHMARK(BM_PartialPassAfterOneEdit)->Iterations(30)->Unit(benchmark::kMillisecond);
