// Script work that must stay in proportion to its size, each played through
// CreateMovie and the first frame of a movie from the tests' assembler, a
// large run against a small one in the same run (best of three each):
// - 40,000 clips made by createEmptyMovieClip in one frame against 4,000:
//   the ratio of the times over 10 (name lookups that walked the children,
//   or each clip's own queued work walking what the others left queued,
//   made it grow with the square); goal at most 2;
// - escape and unescape of 16 MiB of text against 1 MiB: the ratio of the
//   times over 16; goal at most 2. The 16 MiB run is printed in seconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/player_setup.h"
#include "tests/support/swf_asm.h"

namespace {

constexpr double ClipGoal = 2.0;
constexpr double EscapeGoal = 2.0;

class NamedMovies : public GMvFileOpenerBase {
public:
    GFile* OpenFile(const char* url, int, int) override
    {
        const auto it = Files.find(url);
        return it == Files.end() ? nullptr : new bench::MemoryFile(it->second);
    }
    int64_t GetFileModifyTime(const char*) override { return 0; }
    GFile* OpenFileEx(const char* url, GMvLog* log, int flags, int mode) override
    {
        return GMvFileOpenerBase::OpenFileEx(url, log, flags, mode);
    }
    std::map<std::string, std::vector<uint8_t>> Files;
};

// Seconds to load the program's movie and play its first frame; the best of
// three, each a movie of its own.
double BestRun(const std::string& program)
{
    std::string error;
    const std::vector<uint8_t> bytes = swfasm::ProgramMovie(program, 7, &error);
    if (!error.empty()) {
        std::fprintf(stderr, "program does not assemble: %s\n", error.c_str());
        std::exit(1);
    }
    static int count = 0;
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        bench::MovieMemory memory;
        GPtr<NamedMovies> opener = GPtr<NamedMovies>::Adopt(new NamedMovies);
        GMvPlayerConfig config;
        config.Opener = opener.GetPtr();
        config.Classes = &GMvPlayerClassTable();
        config.Fonts = false;
        config.SystemFonts = false;
        config.Sound = GMvPlayerConfig::SoundKind::None;
        std::unique_ptr<GMvPlayerLoader> loader = GMvCreatePlayerLoader(config);
        if (!loader) std::exit(1);
        const std::string name = "bounds" + std::to_string(++count) + ".swf";
        opener->Files[name] = bytes;
        const auto start = std::chrono::steady_clock::now();
        GPtr<GMvMovieDefImpl> def =
            GPtr<GMvMovieDefImpl>::Adopt(loader->CreateMovie(name.c_str(), GMvLoader::LoadSynchronous));
        if (!def) std::exit(1);
        GMvMovieDef::MemoryParams params;
        params.Desc.Limit = 0;  // the runs measure time, not the limit
        GPtr<GMvMovie> root = GPtr<GMvMovie>::Adopt(def->CreateInstance(params, true));
        if (!root) std::exit(1);
        best = std::min(best, bench::SecondsSince(start));
    }
    return best;
}

std::string ClipProgram(int count)
{
    return "push 0; storeregister 1; pop\n"
           "next: push r1, 'm', r1; add2; push 2, '_root'; getvariable; push 'createEmptyMovieClip'; callmethod; pop\n"
           "push r1, 1; add2; storeregister 1; push " +
           std::to_string(count) + "; less2; if next";
}

// Doubles a text of 16 bytes (spaces, percent signs and UTF-8 to escape)
// 2^doublings times, then escapes and unescapes it.
std::string EscapeProgram(int doublings)
{
    return "push 'a b%~\xC3\xA9" "123456789'; storeregister 2; pop\n"
           "push " + std::to_string(doublings) + "; storeregister 1; pop\n"
           "grow: push r2, r2; add2; storeregister 2; pop\n"
           "push r1, 1; subtract; storeregister 1; push 0; greater; if grow\n"
           "push r2, 1, 'escape'; callfunction; push 1, 'unescape'; callfunction; pop";
}

void BM_ClipsMadeByScript(benchmark::State& state)
{
    for (auto _ : state) {
        const double small = BestRun(ClipProgram(4000));
        const double large = BestRun(ClipProgram(40000));
        const double ratio = large / (10 * small);
        state.counters["large_vs_10_small"] = ratio;
        std::printf("clips: 4,000 in %.3f s, 40,000 in %.3f s, ratio %.2f (goal %.1f)\n", small, large, ratio,
                    ClipGoal);
        bench::CheckGoal(state, "clips made by script", ratio, ClipGoal);
    }
}
BENCHMARK(BM_ClipsMadeByScript)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EscapeLongText(benchmark::State& state)
{
    for (auto _ : state) {
        const double small = BestRun(EscapeProgram(16));  // 1 MiB
        const double large = BestRun(EscapeProgram(20));  // 16 MiB
        const double ratio = large / (16 * small);
        state.counters["large_vs_16_small"] = ratio;
        std::printf("escape: 1 MiB in %.3f s, 16 MiB in %.3f s, ratio %.2f (goal %.1f)\n", small, large, ratio,
                    EscapeGoal);
        bench::CheckGoal(state, "escape of long text", ratio, EscapeGoal);
    }
}
BENCHMARK(BM_EscapeLongText)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
