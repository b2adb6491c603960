// Typing 2,000 characters one at a time through the editor kit at the end of
// a 300-paragraph field against the same typing in a one-paragraph field, in
// the same run (goal: at most 3 times the cost). Each character is laid out
// as a frame would before the next arrives. Exits non-zero past the goal.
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
#include "movieplayer/textlayout/text_editor_kit.h"

namespace {

using TypingClock = std::chrono::steady_clock;


// Seconds to type count characters at the end of a field of paragraphs lines.
double TypeAtEnd(GMemoryHeap* heap, GMvFontManager* fm, int paragraphs, int count)
{
    GPtr<GMvTextAllocator> alloc = GPtr<GMvTextAllocator>::Adopt(new GMvTextAllocator(heap));
    GPtr<GMvTextDocView> view = GPtr<GMvTextDocView>::Adopt(new GMvTextDocView(alloc.GetPtr(), fm, nullptr));
    view->SetViewRect(GRect<float>(0, 0, 8000, 4000));
    view->SetOptions(GMvTextDocView::Flags_WordWrap | GMvTextDocView::Flags_Multiline);
    GMvTextFormat tf(heap);
    tf.SetFontList("TypingFace");
    tf.SetFontSize(12.0f);
    view->SetDefaultTextFormat(tf);
    std::wstring text;
    for (int p = 0; p < paragraphs; ++p) {
        if (p) text += L'\n';
        text += L"lorem ipsum dolor sit amet";
    }
    view->SetText(text.c_str(), unsigned(text.size()));
    GMvTextEditorKit* kit = GMvTextEditorKit::CreateFor(*view);
    kit->SetSelectable(true);
    view->ForceReformat();
    kit->SetCursorPos(view->GetLength(), true);
    const auto t0 = TypingClock::now();
    for (int i = 0; i < count; ++i) {
        kit->OnChar(i % 6 == 5 ? L' ' : wchar_t(L'a' + i % 26));
        view->ForceReformat();
    }
    const double seconds = std::chrono::duration<double>(TypingClock::now() - t0).count();
    benchmark::DoNotOptimize(view->GetLinesCount());
    view->Close();
    return seconds;
}

double TypingMedian(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_TypingAtTheEndOfALongField(benchmark::State& state)
{
    bench::MovieMemory memory;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("movie", GMemoryHeap::HeapDesc());
    {
        GPtr<GMvResourceLib> lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib());
        GPtr<TextBenchProvider> provider = GPtr<TextBenchProvider>::Adopt(new TextBenchProvider("TypingFace"));
        GPtr<GMvFontManagerStates> states = GPtr<GMvFontManagerStates>::Adopt(new GMvFontManagerStates(nullptr));
        states->CheckStateChange(nullptr, nullptr, provider.GetPtr(), nullptr);
        GPtr<GMvFontManager> fm = GPtr<GMvFontManager>::Adopt(new GMvFontManager(lib->GetWeakLib(), states.GetPtr()));
        std::vector<double> one, many;
        for (auto _ : state) {
            one.push_back(TypeAtEnd(heap, fm.GetPtr(), 1, 2000));
            many.push_back(TypeAtEnd(heap, fm.GetPtr(), 300, 2000));
        }
        const double ratio = TypingMedian(many) / TypingMedian(one);
        state.counters["one_ms"] = TypingMedian(one) * 1e3;
        state.counters["many_ms"] = TypingMedian(many) * 1e3;
        state.counters["ratio"] = ratio;
        std::printf("typing 2,000 chars, 300 paragraphs / 1 paragraph: %.3f (goal at most 3)\n", ratio);
        bench::CheckGoal(state, "typing at the end, 300 / 1 paragraphs", ratio, 3.0);
    }
    heap->Release();
}

}  // namespace

BENCHMARK(BM_TypingAtTheEndOfALongField)->Iterations(5)->Unit(benchmark::kMillisecond);
