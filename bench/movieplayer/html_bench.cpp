// The HTML reader over generated markup: 512 KiB against 256 KiB (goal: at
// most 2.4 times the cost, so reading stays linear), and 512 KiB against a
// SetText of the same characters (goal: at most 6 times). The program exits
// non-zero when a goal is missed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/textlayout/sgml_parser.h"
#include "movieplayer/textlayout/styled_text.h"

namespace {

double NowNs()
{
    return bench::SteadySeconds() * 1e9;
}

// The canonical form of ordinary styled text: paragraphs of 60 to 300
// characters of prose in one FONT each (two sizes, four colours), with a few
// bold, italic, link (three targets) and reference pieces, line breaks now and
// then, and some bulleted items.
std::string Markup(size_t bytes)
{
    static const char* const words[] = {"alpha",     "beta", "gamma", "delta", "epsilon", "\xC3\xA9t\xC3\xA9",
                                        "long-word", "a",    "of",    "the"};
    std::mt19937 rng(11);
    std::string out;
    while (out.size() < bytes) {
        const bool item = rng() % 5 == 0;
        out += item ? "<TEXTFORMAT LEADING=\"2\"><LI ALIGN=\"LEFT\">" : "<TEXTFORMAT><P ALIGN=\"LEFT\">";
        char font[96];
        std::snprintf(font, sizeof(font), "<FONT FACE=\"Quillon\" SIZE=\"%u\" COLOR=\"#%06X\" KERNING=\"0\">",
                      10 + unsigned(rng() % 2) * 2, unsigned(0x102030 * (rng() % 4)));
        out += font;
        const size_t length = 60 + rng() % 240;
        const size_t start = out.size();
        while (out.size() - start < length) {
            const char* w = words[rng() % 10];
            switch (rng() % 24) {
                case 0:
                    out += std::string("<B>") + w + "</B> ";
                    break;
                case 1:
                    out += std::string("<I>") + w + " " + w + "</I> ";
                    break;
                case 2:
                    out += std::string("<A HREF=\"http://x/") + words[rng() % 3] + "\">" + w + "</A> ";
                    break;
                case 3:
                    out += "&amp; ";
                    break;
                case 4:
                    out += std::string(w) + "<BR>";
                    break;
                default:
                    out += std::string(w) + " ";
                    break;
            }
        }
        out += item ? "</FONT></LI></TEXTFORMAT>" : "</FONT></P></TEXTFORMAT>";
    }
    return out;
}

// The best of several timings of fn, in nanoseconds.
template <class F>
double BestNs(int rounds, F&& fn)
{
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const double t0 = NowNs();
        fn();
        best = std::min(best, NowNs() - t0);
    }
    return best;
}

double ParseNs(const std::string& html, int rounds)
{
    return BestNs(rounds, [&html]() {
        GMemoryHeap* heap = GMemory::pGlobalHeap;
        GMvTextAllocator* alloc = new (heap) GMvTextAllocator(heap);
        GMvStyledText* t = new (heap) GMvStyledText(alloc);
        t->ParseHtml(html.c_str(), unsigned(html.size()));
        benchmark::DoNotOptimize(t->GetLength());
        t->Release();
        alloc->Release();
    });
}

double SetTextNs(const std::string& text, int rounds)
{
    return BestNs(rounds, [&text]() {
        GMemoryHeap* heap = GMemory::pGlobalHeap;
        GMvTextAllocator* alloc = new (heap) GMvTextAllocator(heap);
        GMvStyledText* t = new (heap) GMvStyledText(alloc);
        t->SetText(text.c_str(), unsigned(text.size()));
        benchmark::DoNotOptimize(t->GetLength());
        t->Release();
        alloc->Release();
    });
}

// The tokenizer alone over the decoded markup, every item fetched: printed
// for information, to tell its share from the text model's.
double TokenizeNs(const std::string& html, int rounds)
{
    std::vector<wchar_t> wide;
    const char* cur = html.data();
    const char* end = cur + html.size();
    while (cur < end) wide.push_back(wchar_t(GUTF8Util::DecodeNextCharBounded(&cur, end)));
    return BestNs(rounds, [&wide]() {
        GMvSGMLParser p(wide.data(), unsigned(wide.size()));
        const wchar_t* s;
        unsigned n, sum = 0;
        for (;;) {
            const GMvSGMLParser::TokenKind k = p.GetNext();
            if (k == GMvSGMLParser::Tok_Stop || k == GMvSGMLParser::Tok_EndOfInput) break;
            if (k == GMvSGMLParser::Tok_StartTag) {
                p.ParseStartElement(&s, &n);
                while (p.GetNextAttribute(&s, &n))
                    if (p.GetNextAttributeValue(&s, &n)) sum += n;
            } else if (k == GMvSGMLParser::Tok_Content) {
                p.ParseContent(&s, &n);
                sum += n;
            } else if (k == GMvSGMLParser::Tok_EndTag) {
                p.ParseEndElement(&s, &n);
            }
        }
        benchmark::DoNotOptimize(sum);
    });
}

void BM_ParseHtmlScalesAndCosts(benchmark::State& state)
{
    bench::MovieMemory memory;
    const std::string half = Markup(256 * 1024);
    const std::string full = Markup(512 * 1024);
    double halfNs = 0, fullNs = 0, plainNs = 0, tokenNs = 0;
    for (auto _ : state) {
        tokenNs += TokenizeNs(full, 5);
        halfNs += ParseNs(half, 5);
        fullNs += ParseNs(full, 5);
        plainNs += SetTextNs(full, 5);
    }
    const double scale = fullNs / halfNs, cost = fullNs / plainNs;
    state.counters["parse_512k_ms"] = fullNs / 1e6 / double(state.iterations());
    state.counters["scale"] = scale;
    state.counters["vs_settext"] = cost;
    std::printf(
        "ParseHtml: 512 KiB costs %.2f times 256 KiB (goal: at most 2.4) and %.2f times a SetText of the "
        "same characters (goal: at most 6); the tokenizer alone costs %.2f times the SetText\n",
        scale, cost, tokenNs / plainNs);
    bench::CheckGoal(state, "ParseHtml 512 KiB / 256 KiB", scale, 2.4);
    bench::CheckGoal(state, "ParseHtml / SetText of the same characters", cost, 6.0);
}
BENCHMARK(BM_ParseHtmlScalesAndCosts)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
