// Text fields on a running movie, each against a baseline in the same run:
// - the link test under the mouse on a field of 500 lines against one of 5
//   lines (goal: ratio at most 3: the test looks at the visible lines only);
// - advancing a movie that holds 200 unbound, unfocused fields against the
//   same movie without them (goal: ratio at most 1.2: such fields stay out of
//   the advance list).
// The program exits non-zero when it misses a goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/goal.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/player_setup.h"
#include "movieplayer/textfields/edit_text_character.h"
#include "tests/movieplayer/textfields/field_movie_tags.h"
#include "tools/movie/movie_edit_text_writer.h"
#include "tools/movie/movie_writer.h"

namespace {

// fields text fields of the given text, each placed at its own depth.
std::vector<uint8_t> FieldBenchMovie(unsigned fields, const std::string& text, bool html)
{
    moviewriter::Writer w;
    w.Tag(48, fieldmovie::BlankFontTag("benchface", " 0123456789" + fieldmovie::Letters()));
    moviewriter::EditText e;
    e.id = 1;
    e.xMax = 8000;
    e.yMax = 2000;
    e.readOnly = true;
    e.multiline = true;
    e.html = html;
    e.hasFont = true;
    e.fontId = 2;
    e.fontHeight = 240;
    e.useOutlines = true;
    e.hasText = true;
    e.text = text;
    moviewriter::DefineEditText(w, e);
    for (unsigned i = 0; i < fields; ++i) fieldmovie::PlaceCharacter(w, 1, uint16_t(i + 1));
    w.ShowFrame();
    w.End();
    return moviewriter::SimpleMovie(moviewriter::Signature::FWS, moviewriter::MovieHeader(), w.Take());
}

class FieldBenchOpener : public GMvFileOpenerBase {
public:
    explicit FieldBenchOpener(const std::vector<uint8_t>& bytes) : Bytes(bytes) {}
    GFile* OpenFile(const char*, int, int) override { return new bench::MemoryFile(Bytes); }
    int64_t GetFileModifyTime(const char*) override { return 0; }
    GFile* OpenFileEx(const char* url, GMvLog* log, int flags, int mode) override
    {
        return GMvFileOpenerBase::OpenFileEx(url, log, flags, mode);
    }

private:
    const std::vector<uint8_t>& Bytes;
};

// One movie loaded and started with the field factory installed.
struct FieldBenchMovieRun {
    std::vector<uint8_t> Bytes;
    std::unique_ptr<GMvPlayerLoader> Loader;
    GPtr<GMvMovieDefImpl> Def;
    GPtr<GMvMovieRoot> Root;

    explicit FieldBenchMovieRun(std::vector<uint8_t> bytes) : Bytes(std::move(bytes))
    {
        // The player's set-up with its text factories; the fields measured
        // use their movie's own font.
        GMvPlayerConfig config;
        config.Opener = GPtr<GMvFileOpenerBase>::Adopt(new FieldBenchOpener(Bytes));
        config.Classes = &GMvPlayerClassTable();
        config.Fonts = config.Images = config.RenderCaches = config.TextStates = false;
        config.Sound = GMvPlayerConfig::SoundKind::None;
        Loader = GMvCreatePlayerLoader(config);
        if (!Loader) return;
        Def = Loader->CreateMovie("ui/fields.swf", 1);
        if (!Def) return;
        GMvMovieDef::MemoryParams params;
        Root = GStaticPtrCast<GMvMovieRoot>(Def->CreateInstance(params, true));
    }
    ~FieldBenchMovieRun()
    {
        Root = nullptr;
        Def = nullptr;
        Loader.reset();
    }
    GMvEditTextCharacter* Field() const
    {
        GMvSprite* level = Root ? Root->GetLevelMovie(0) : nullptr;
        return level ? dynamic_cast<GMvEditTextCharacter*>(level->GetCharacterAtDepth(1)) : nullptr;
    }
};

std::string FieldBenchLines(unsigned lines)
{
    std::string text = "plain line<br><a href=\"asfunction:go\">the link</a><br>";
    for (unsigned i = 2; i < lines; ++i) text += "line " + std::to_string(i) + "<br>";
    return text;
}

// Best time of many calls, in seconds per call.
template <class F>
double FieldBenchBest(F&& f, int calls)
{
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i) f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / calls);
    }
    return best;
}

void BM_UrlUnderMouse500LinesVs5(benchmark::State& state)
{
    bench::MovieMemory memory;
    FieldBenchMovieRun small(FieldBenchMovie(1, FieldBenchLines(5), true));
    FieldBenchMovieRun large(FieldBenchMovie(1, FieldBenchLines(500), true));
    GMvEditTextCharacter* fs = small.Field();
    GMvEditTextCharacter* fl = large.Field();
    if (!fs || !fl) {
        state.SkipWithError("the fields were not placed");
        return;
    }
    // Mouse 0 rests at the root's origin: move each field so that the
    // origin falls on the link's first glyph (second line).
    for (GMvEditTextCharacter* f : {fs, fl}) {
        f->GetDocument()->Format();
        f->Matrix = GMatrix2D(1, 0, -80.0f, 0, 1, -340.0f);
    }
    if (!fs->IsUrlUnderMouseCursor(0) || !fl->IsUrlUnderMouseCursor(0)) {
        state.SkipWithError("no link under the mouse");
        return;
    }
    // The best round of each side over all iterations, not the last iteration's.
    double ts = 1e30, tl = 1e30;
    for (auto _ : state) {
        bool hit = true;
        ts = std::min(ts, FieldBenchBest([&] { hit &= fs->IsUrlUnderMouseCursor(0); }, 2000));
        tl = std::min(tl, FieldBenchBest([&] { hit &= fl->IsUrlUnderMouseCursor(0); }, 2000));
        benchmark::DoNotOptimize(hit);
    }
    const double ratio = tl / ts;
    state.counters["5_lines_ns"] = ts * 1e9;
    state.counters["500_lines_ns"] = tl * 1e9;
    state.counters["ratio"] = ratio;
    std::printf("IsUrlUnderMouseCursor 500 lines vs 5: %.3f (goal <= 3)\n", ratio);
    bench::CheckGoal(state, "url under mouse, 500 lines vs 5", ratio, 3.0);
}
BENCHMARK(BM_UrlUnderMouse500LinesVs5)->Iterations(3)->Unit(benchmark::kMicrosecond);

void BM_Advance200FieldsVsNone(benchmark::State& state)
{
    bench::MovieMemory memory;
    FieldBenchMovieRun with(FieldBenchMovie(200, "Hello", false));
    FieldBenchMovieRun without(FieldBenchMovie(0, "Hello", false));
    if (!with.Field() || !without.Root) {
        state.SkipWithError("the movies did not start");
        return;
    }
    // The best round of each side over all iterations, not the last iteration's.
    double tw = 1e30, tn = 1e30;
    for (auto _ : state) {
        tw = std::min(tw, FieldBenchBest([&] { with.Root->Advance(1.0f / 24.0f); }, 200));
        tn = std::min(tn, FieldBenchBest([&] { without.Root->Advance(1.0f / 24.0f); }, 200));
    }
    const double ratio = tw / tn;
    state.counters["without_us"] = tn * 1e6;
    state.counters["with_200_us"] = tw * 1e6;
    state.counters["ratio"] = ratio;
    std::printf("Advance with 200 unbound fields vs none: %.3f (goal <= 1.2)\n", ratio);
    bench::CheckGoal(state, "advance, 200 unbound fields vs none", ratio, 1.2);
}
BENCHMARK(BM_Advance200FieldsVsNone)->Iterations(3)->Unit(benchmark::kMicrosecond);

}  // namespace
