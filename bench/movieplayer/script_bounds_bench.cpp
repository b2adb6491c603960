// Script work that must stay in proportion to its size, each played through
// CreateMovie and the first frame of a movie from the tests' assembler, a
// large run against as many small ones in a row as make up its size:
// - 40,000 clips made by createEmptyMovieClip in one frame against ten runs
//   of 4,000 (name lookups that walked the children, or each clip's own
//   queued work walking what the others left queued, made it grow with the
//   square); goal at most 2;
// - escape and unescape of 16 MiB of text against sixteen runs of 1 MiB;
//   goal at most 2.
// The small and large sides alternate, each keeping its best of ten after
// an untimed first round, on heaps whose host keeps the blocks given back to
// it: every timed run works in memory that is already faulted in. On fresh
// memory the large runs measured this machine's page faults, whose cost
// varies tenfold from run to run, rather than the work, whose instruction
// count grows in proportion to the size.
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

std::vector<uint8_t> Assemble(const std::string& program)
{
    std::string error;
    std::vector<uint8_t> bytes = swfasm::ProgramMovie(program, 7, &error);
    if (!error.empty()) {
        std::fprintf(stderr, "program does not assemble: %s\n", error.c_str());
        std::exit(1);
    }
    return bytes;
}

// Seconds to load the movie and play its first frame, a movie of its own on
// a fresh heap of the host; the heap's teardown is not timed.
double TimedRun(const std::vector<uint8_t>& bytes, GSysAlloc* host)
{
    static int count = 0;
    bench::MovieMemory memory(host);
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
        loader->CreateMovie(name.c_str(), GMvLoader::LoadSynchronous);
    if (!def) std::exit(1);
    GMvMovieDef::MemoryParams params;
    params.Desc.Limit = 0;  // the runs measure time, not the limit
    GPtr<GMvMovie> root = def->CreateInstance(params, true);
    if (!root) std::exit(1);
    return bench::SecondsSince(start);
}

struct Sides {
    double Small = 1e30;  // `repeats` small runs in a row
    double Large = 1e30;
};

// The small program run `repeats` times in a row against the large one run
// once, so that both sides take about as long and a busy machine interrupts
// them alike; the two alternate, and each keeps its best of ten after an
// untimed first round.
Sides BestTimes(const std::string& smallProgram, int repeats, const std::string& largeProgram)
{
    constexpr int TimedRounds = 10;
    const std::vector<uint8_t> small = Assemble(smallProgram);
    const std::vector<uint8_t> large = Assemble(largeProgram);
    bench::KeptBlocksHost host;
    Sides best;
    for (int round = 0; round <= TimedRounds; ++round) {
        double smalls = 0;
        for (int i = 0; i < repeats; ++i) smalls += TimedRun(small, &host);
        const double one = TimedRun(large, &host);
        if (round == 0) continue;
        best.Small = std::min(best.Small, smalls);
        best.Large = std::min(best.Large, one);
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
        const Sides t = BestTimes(ClipProgram(4000), 10, ClipProgram(40000));
        const double ratio = t.Large / t.Small;
        state.counters["large_vs_10_small"] = ratio;
        std::printf("clips: 10 x 4,000 in %.3f s, 40,000 in %.3f s, ratio %.2f (goal %.1f)\n", t.Small, t.Large,
                    ratio, ClipGoal);
        bench::CheckGoal(state, "clips made by script", ratio, ClipGoal);
    }
}
BENCHMARK(BM_ClipsMadeByScript)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EscapeLongText(benchmark::State& state)
{
    for (auto _ : state) {
        const Sides t = BestTimes(EscapeProgram(16), 16, EscapeProgram(20));  // 1 MiB, 16 MiB
        const double ratio = t.Large / t.Small;
        state.counters["large_vs_16_small"] = ratio;
        std::printf("escape: 16 x 1 MiB in %.3f s, 16 MiB in %.3f s, ratio %.2f (goal %.1f)\n", t.Small, t.Large,
                    ratio, EscapeGoal);
        bench::CheckGoal(state, "escape of long text", ratio, EscapeGoal);
    }
}
BENCHMARK(BM_EscapeLongText)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
