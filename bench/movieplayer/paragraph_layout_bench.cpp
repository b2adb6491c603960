// A full formatting pass of the document view over one word-wrapped
// paragraph of 2,000 characters in DejaVu Sans, against a greedy layout of
// the same text written on FreeType alone (character to glyph, advance,
// break at the last space that fits, glyph positions kept), in the same run
// (goal: ratio at most 3). The program exits non-zero when it misses.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "bench/movieplayer/bench_support.h"
#include "bench/movieplayer/glyph_bench_support.h"
#include "bench/support/goal.h"
#include "movieplayer/binding/font_manager.h"
#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/textlayout/text_doc_view.h"

namespace {

constexpr unsigned PlBenchChars = 2000;
constexpr float PlBenchPixels = 12.0f;
constexpr float PlBenchWidth = 400.0f;

// Words of 1 to 11 letters, upper and lower case, a few with punctuation.
std::wstring PlBenchText()
{
    std::wstring text;
    unsigned seed = 7;
    while (text.size() < PlBenchChars) {
        seed = seed * 1103515245u + 12345u;
        const unsigned letters = 1 + (seed >> 16) % 11;
        for (unsigned i = 0; i < letters; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += wchar_t((i == 0 && (seed >> 20) % 5 == 0 ? L'A' : L'a') + (seed >> 16) % 26);
        }
        if ((seed >> 24) % 9 == 0) text += L',';
        text += L' ';
    }
    text.resize(PlBenchChars);
    return text;
}

struct PlGlyph {
    FT_UInt Index;
    int32_t X;
};

// The baseline: FreeType's character map and advances, lines broken after
// the last space that still fits.
struct PlFreeTypeLayout {
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
    std::vector<PlGlyph> Glyphs;
    std::vector<unsigned> LineStarts;

    PlFreeTypeLayout()
    {
        FT_Init_FreeType(&Library);
        if (Library && FT_New_Face(Library, GlyphBenchFontPath, 0, &Face) != 0) Face = nullptr;
        if (Face) FT_Set_Pixel_Sizes(Face, 0, unsigned(PlBenchPixels));
    }
    ~PlFreeTypeLayout()
    {
        if (Face) FT_Done_Face(Face);
        if (Library) FT_Done_FreeType(Library);
    }
    void Layout(const std::wstring& text)
    {
        Glyphs.clear();
        LineStarts.assign(1, 0);
        const int32_t width = int32_t(PlBenchWidth * 65536.0f);
        int32_t x = 0;
        unsigned lastBreak = 0;
        for (unsigned i = 0; i < text.size(); ++i) {
            const FT_UInt index = FT_Get_Char_Index(Face, FT_ULong(text[i]));
            FT_Fixed advance = 0;
            FT_Get_Advance(Face, index, FT_LOAD_NO_HINTING, &advance);
            if (text[i] != L' ' && x + advance > width && lastBreak > LineStarts.back()) {
                // Move the glyphs after the break to the start of a new line.
                const int32_t shift = lastBreak < Glyphs.size() ? Glyphs[lastBreak].X : x;
                for (unsigned k = lastBreak; k < Glyphs.size(); ++k) Glyphs[k].X -= shift;
                x -= shift;
                LineStarts.push_back(lastBreak);
            }
            Glyphs.push_back({index, x});
            x += int32_t(advance);
            if (text[i] == L' ') lastBreak = i + 1;
        }
    }
};

struct PlBenchScene : GlyphBenchDocScene {
    bool Toggle = false;

    explicit PlBenchScene(const std::wstring& text)
    {
        View->SetViewRect(ViewRect());
        View->SetOptions(GMvTextDocView::Flags_WordWrap | GMvTextDocView::Flags_Multiline);
        GMvTextFormat tf(Heap);
        tf.SetFontList("Plainface");
        tf.SetFontSize(PlBenchPixels);
        View->SetDefaultTextFormat(tf);
        View->SetText(text.c_str(), unsigned(text.size()));
        View->ForceReformat();
    }
    // Width in twips; a one-twip change makes every line be laid out again.
    GRect<float> ViewRect() const { return GRect<float>(0, 0, PlBenchWidth * 20.0f + (Toggle ? 1.0f : 0.0f), 20000); }
    void Reformat()
    {
        Toggle = !Toggle;
        View->SetViewRect(ViewRect());
        View->ForceReformat();
    }
};

void BM_ParagraphLayoutVsFreeType(benchmark::State& state)
{
    const std::wstring text = PlBenchText();
    PlFreeTypeLayout ft;
    PlBenchScene scene(text);
    if (!ft.Face || scene.View->GetLinesCount() < 10) {
        state.SkipWithError("DejaVu Sans did not open or the paragraph was not wrapped");
        bench::CheckGoal(state, "wrapped paragraph format pass / FreeType greedy layout", 1e9, 3.0);
        return;
    }
    double ours = 1e30, theirs = 1e30;
    unsigned formats = 0;
    for (auto _ : state) {
        double t0 = bench::SteadySeconds();
        for (int rep = 0; rep < 10; ++rep) {
            scene.Reformat();
            ++formats;
        }
        ours = std::min(ours, bench::SteadySeconds() - t0);
        t0 = bench::SteadySeconds();
        for (int rep = 0; rep < 10; ++rep) ft.Layout(text);
        theirs = std::min(theirs, bench::SteadySeconds() - t0);
        benchmark::DoNotOptimize(ft.Glyphs.data());
    }
    const unsigned lines = scene.View->GetLinesCount();
    state.counters["lines"] = lines;
    state.counters["ft_lines"] = double(ft.LineStarts.size());
    state.counters["ours_us"] = ours / 10 * 1e6;
    state.counters["freetype_us"] = theirs / 10 * 1e6;
    const double ratio = ours / theirs;
    state.counters["ratio"] = ratio;
    bench::CheckGoal(state, "wrapped paragraph format pass / FreeType greedy layout", ratio, 3.0);
}
BENCHMARK(BM_ParagraphLayoutVsFreeType)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
