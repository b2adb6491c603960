// The host reading '_root.menu.item.label' into a host value with one
// GetVariable against the same read done member by member (level 0's
// member lookups and one conversion), in the same run. The ratio is printed
// and the goal is at most 3.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "bench_support.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/globals/player_class_table.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/player_setup.h"
#include "movieplayer/script/as_global_context.h"
#include "tools/movie/movie_writer.h"

namespace {

constexpr double HostReadGoal = 3.0;
constexpr int HostReads = 20000;

// Level 0 holds the clip "menu", which holds the clip "item".
std::vector<uint8_t> HostBenchMovie()
{
    moviewriter::Writer item;
    item.ShowFrame();
    item.End();
    moviewriter::Writer menu;
    moviewriter::Place inner;
    inner.depth = 1;
    inner.hasId = true;
    inner.id = 1;
    inner.hasName = true;
    inner.name = "item";
    menu.PlaceObject2(inner);
    menu.ShowFrame();
    menu.End();
    moviewriter::Writer w;
    w.DefineSprite(1, 1, item.Take());
    w.DefineSprite(2, 1, menu.Take());
    moviewriter::Place outer = inner;
    outer.id = 2;
    outer.name = "menu";
    w.PlaceObject2(outer);
    w.ShowFrame();
    w.End();
    moviewriter::MovieHeader h;
    return moviewriter::SimpleMovie(moviewriter::Signature::FWS, h, w.Take());
}

class HostBenchOpener : public GMvFileOpenerBase {
public:
    GFile* OpenFile(const char*, int, int) override { return new bench::MemoryFile(Bytes); }
    int64_t GetFileModifyTime(const char*) override { return 0; }
    GFile* OpenFileEx(const char* url, GMvLog* log, int flags, int mode) override
    {
        return GMvFileOpenerBase::OpenFileEx(url, log, flags, mode);
    }
    std::vector<uint8_t> Bytes = HostBenchMovie();
};

double TimeGetVariable(GMvMovieRoot* root)
{
    GMvValue out;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < HostReads; ++i)
        if (!root->GetVariable(&out, "_root.menu.item.label")) std::exit(1);
    const double seconds = bench::SecondsSince(start);
    if (!out.GetString() || std::string(out.GetString()) != "Start") std::exit(1);
    return seconds;
}

// The same read as a host would write it by hand: the path's members one
// by one, then the conversion.
double TimeMembers(GMvMovieRoot* root)
{
    GASEnvironment* env = root->GetLevel0Environment();
    GMvSprite* level0 = root->GetLevelMovie(0);
    const GASString menuName = env->CreateString("menu"), itemName = env->CreateString("item"),
                    labelName = env->CreateString("label");
    GMvValue out;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < HostReads; ++i) {
        GASValue menu, item, label;
        if (!level0->GetMember(env, menuName, &menu)) std::exit(1);
        GMvASCharacter* m = menu.ToASCharacter(env);
        if (!m || !m->GetMember(env, itemName, &item)) std::exit(1);
        GMvASCharacter* it = item.ToASCharacter(env);
        if (!it || !it->GetMember(env, labelName, &label)) std::exit(1);
        root->ASValue2GMvValue(env, label, &out);
    }
    const double seconds = bench::SecondsSince(start);
    if (!out.GetString() || std::string(out.GetString()) != "Start") std::exit(1);
    return seconds;
}

double HostReadRatio = 0;

void BM_GetVariableVsMemberReads(benchmark::State& state)
{
    bench::MovieMemory memory;
    // The player's set-up with the loader alone: the reads measured need
    // no text, fonts, images or sound.
    GMvPlayerConfig config;
    config.Opener = GPtr<GMvFileOpenerBase>::Adopt(new HostBenchOpener);
    config.Classes = &GMvPlayerClassTable();
    config.TextFields = config.Fonts = config.Images = config.RenderCaches = config.TextStates = false;
    config.Sound = GMvPlayerConfig::SoundKind::None;
    std::unique_ptr<GMvPlayerLoader> loader = GMvCreatePlayerLoader(config);
    if (!loader) std::exit(1);
    GPtr<GMvMovieDefImpl> def = loader->CreateMovie("ui/host_bench.gmv", 1);
    if (!def) std::exit(1);
    GMvMovieDef::MemoryParams params;
    GPtr<GMvMovieRoot> root = GStaticPtrCast<GMvMovieRoot>(def->CreateInstance(params, true));
    if (!root || !root->SetVariable("_root.menu.item.label", GMvValue("Start"), GMvMovie::SetVar_Normal)) std::exit(1);
    double path = 1e9, members = 1e9;
    for (auto _ : state) {
        // The best of seven of each keeps noise out of the ratio.
        for (int i = 0; i < 7; ++i) {
            members = std::min(members, TimeMembers(root.GetPtr()));
            path = std::min(path, TimeGetVariable(root.GetPtr()));
        }
    }
    root = nullptr;
    def = nullptr;
    loader.reset();
    HostReadRatio = path / members;
    state.counters["getvariable_ms"] = path * 1e3;
    state.counters["members_ms"] = members * 1e3;
    state.counters["ratio"] = HostReadRatio;
    bench::CheckGoal(state, "GetVariable of a 4-part path / member reads", HostReadRatio, HostReadGoal);
}
BENCHMARK(BM_GetVariableVsMemberReads)->Iterations(1)->Unit(benchmark::kMillisecond);

struct HostReadVerdict {
    ~HostReadVerdict()
    {
        if (HostReadRatio == 0) return;
        std::printf("host: %d GetVariable('_root.menu.item.label') / member-by-member reads %.2f (goal <= %.1f)\n",
                    HostReads, HostReadRatio, HostReadGoal);
    }
} HostReadVerdictPrinter;

}  // namespace
