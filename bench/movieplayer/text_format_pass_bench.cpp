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
#include "bench/movieplayer/text_bench_font.h"
#include "bench/support/goal.h"
#include "movieplayer/binding/font_manager.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/textlayout/text_doc_view.h"

namespace {

using PassClock = std::chrono::steady_clock;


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
        GPtr<TextBenchProvider> provider = GPtr<TextBenchProvider>::Adopt(new TextBenchProvider("PassFace"));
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
        bench::CheckGoal(state, "partial pass / full pass", ratio, 0.05);
    }
    heap->Release();
}

}  // namespace

BENCHMARK(BM_PartialPassAfterOneEdit)->Iterations(30)->Unit(benchmark::kMillisecond);
