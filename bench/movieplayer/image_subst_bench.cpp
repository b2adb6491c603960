// Formatting 5,000 characters with 20 image substitution patterns against
// formatting the same text without a substitution table, in the same run
// (goal: at most 1.5 times the cost). The table is asked at every character,
// so its misses must stay cheap. The program exits non-zero when the goal is
// missed.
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
#include "movieplayer/textlayout/image_substitutor.h"
#include "movieplayer/textlayout/text_doc_view.h"

namespace {

using SubstClock = std::chrono::steady_clock;

// Words with an emoticon-like pattern now and then: 5,000 characters.
std::wstring SubstBenchText()
{
    std::wstring text;
    const wchar_t* const words[] = {L"lorem ", L"ipsum ", L"dolor ", L":-) ", L"sit ", L"amet ", L"<3 ", L"consec "};
    for (unsigned i = 0; text.size() < 5000; ++i) text += words[i % 8];
    text.resize(5000);
    return text;
}

// How often the patterns occur in the text, and how many image glyphs the
// view's lines hold: the two must agree, or the measured table found nothing.
unsigned SubstOccurrences(const std::wstring& text, const wchar_t* pattern)
{
    unsigned n = 0;
    for (size_t at = text.find(pattern); at != std::wstring::npos; at = text.find(pattern, at + 1)) ++n;
    return n;
}

unsigned SubstImageGlyphs(GMvTextDocView* view)
{
    unsigned n = 0;
    const GMvTextLineBuffer& lines = view->GetLineBuffer();
    for (unsigned i = 0; i < view->GetLinesCount(); ++i) {
        const GMvTextLineBuffer::Line* line = lines.GetLine(i);
        if (!line) continue;
        for (GMvTextLineBuffer::GlyphIterator it = line->Begin(); !it.IsFinished(); ++it)
            n += it.GetGlyph().HasFlag(GMvTextLineBuffer::GlyphEntry::Flag_Image) ? 1 : 0;
    }
    return n;
}

double SubstMedian(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

GPtr<GMvTextDocView> SubstBenchView(GMemoryHeap* heap, GMvTextAllocator* alloc, GMvFontManager* fm,
                                    const std::wstring& text)
{
    GPtr<GMvTextDocView> view = GPtr<GMvTextDocView>::Adopt(new GMvTextDocView(alloc, fm, nullptr));
    view->SetViewRect(GRect<float>(0, 0, 8000, 8000));
    view->SetOptions(GMvTextDocView::Flags_WordWrap | GMvTextDocView::Flags_Multiline);
    GMvTextFormat tf(heap);
    tf.SetFontList("SubstFace");
    tf.SetFontSize(12.0f);
    view->SetDefaultTextFormat(tf);
    view->SetText(text.c_str(), unsigned(text.size()));
    return view;
}

void BM_FormatWithTwentyPatterns(benchmark::State& state)
{
    bench::MovieMemory memory;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("movie", GMemoryHeap::HeapDesc());
    {
        GPtr<GMvResourceLib> lib = GPtr<GMvResourceLib>::Adopt(new GMvResourceLib());
        GPtr<TextBenchProvider> provider = GPtr<TextBenchProvider>::Adopt(new TextBenchProvider("SubstFace"));
        GPtr<GMvFontManagerStates> states = GPtr<GMvFontManagerStates>::Adopt(new GMvFontManagerStates(nullptr));
        states->CheckStateChange(nullptr, nullptr, provider.GetPtr(), nullptr);
        GPtr<GMvFontManager> fm =
            GPtr<GMvFontManager>::Adopt(new GMvFontManager(lib->GetWeakLib(), states.GetPtr()));
        GPtr<GMvTextAllocator> alloc = GPtr<GMvTextAllocator>::Adopt(new GMvTextAllocator(heap));
        const std::wstring text = SubstBenchText();
        GPtr<GMvTextDocView> plain = SubstBenchView(heap, alloc.GetPtr(), fm.GetPtr(), text);
        GPtr<GMvTextDocView> subst = SubstBenchView(heap, alloc.GetPtr(), fm.GetPtr(), text);

        // Twenty patterns, two of which occur in the text.
        const wchar_t* const patterns[] = {L":-)", L"<3",  L":-(", L";-)", L":-D", L":-P", L":-O",
                                           L"8-)", L":'(", L">:(", L":-|", L":-/", L"o_O", L"^_^",
                                           L"-_-", L":-*", L"B-)", L"x-(", L":-$", L"(y)"};
        GMvTextImageSubstitutor* table = subst->CreateImageSubstitutor();
        for (const wchar_t* p : patterns) {
            GPtr<GMvTextImageDesc> image = GPtr<GMvTextImageDesc>::Adopt(new GMvTextImageDesc);
            image->ScreenWidth = 240;
            image->ScreenHeight = 240;
            GMvTextImageSubstitutor::Element e;
            e.Set(p, unsigned(std::wcslen(p)), image.GetPtr());
            table->AddImageDesc(e);
        }
        if (table->GetSize() != 20) std::fprintf(stderr, "only %u patterns in the table\n", table->GetSize());

        std::vector<double> without, with;
        bool toggle = false;
        for (auto _ : state) {
            // A changed scale lays out every line again.
            const float scale = toggle ? 1.0f : 1.01f;
            toggle = !toggle;
            plain->SetFontScaleFactor(scale);
            subst->SetFontScaleFactor(scale);
            auto t0 = SubstClock::now();
            plain->ForceReformat();
            without.push_back(std::chrono::duration<double>(SubstClock::now() - t0).count());
            t0 = SubstClock::now();
            subst->ForceReformat();
            with.push_back(std::chrono::duration<double>(SubstClock::now() - t0).count());
            benchmark::DoNotOptimize(plain->GetLinesCount() + subst->GetLinesCount());
        }
        const unsigned expected = SubstOccurrences(text, L":-)") + SubstOccurrences(text, L"<3");
        const unsigned drawn = SubstImageGlyphs(subst.GetPtr());
        if (drawn != expected || SubstImageGlyphs(plain.GetPtr()) != 0) {
            std::fprintf(stderr, "%u image glyphs laid out, %u expected\n", drawn, expected);
            state.SkipWithError("the substitution table did not lay out its images");
        }
        const double ratio = SubstMedian(with) / SubstMedian(without);
        state.counters["without_ms"] = SubstMedian(without) * 1e3;
        state.counters["with_ms"] = SubstMedian(with) * 1e3;
        state.counters["ratio"] = ratio;
        std::printf("format with 20 patterns / without a table, 5,000 characters: %.3f (goal at most 1.5)\n", ratio);
        bench::CheckGoal(state, "format with 20 substitution patterns / without", ratio, 1.5);
    }
    heap->Release();
}

}  // namespace

BENCHMARK(BM_FormatWithTwentyPatterns)->Iterations(40)->Unit(benchmark::kMillisecond);
