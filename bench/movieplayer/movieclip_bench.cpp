// attachMovie and removeMovieClip through the MovieClip natives against the
// sprite's AddDisplayObject and RemoveDisplayObject called directly, in the
// same run: 1,000 clips attached at rising depths, then removed. The ratio
// is printed and the goal is at most 1.5.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "bench_support.h"
#include "movieplayer/loader/character_def.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/as_global_context.h"
#include "movieplayer/script/character/movieclip_object.h"
#include "movieplayer/script/character/sprite.h"

namespace {

constexpr double MovieClipGoal = 1.5;
constexpr int MovieClipCount = 1000;

// A root whose only export is one empty clip definition.
class MovieClipBenchRoot : public GMvMovieRoot {
public:
    MovieClipBenchRoot(GMemoryHeap* heap, const GASScriptClassTable* classes) : GMvMovieRoot(heap, classes)
    {
        Def.InitEmptyClipDef();
    }
    ExportLookup GetExportedCreateInfo(GMvMovieDefImpl*, const char* name, CreateInfo* out, uint32_t* id) override
    {
        if (std::string(name) != "clip") return Export_NotFound;
        out->pCharDef = &Def;
        out->pMovieDef = nullptr;
        *id = 7;
        return Export_Found;
    }
    GMvSpriteDef Def;
};

class MovieClipBenchLevel : public GMvSprite {
public:
    explicit MovieClipBenchLevel(GMvMovieRoot* root) : GMvSprite(nullptr, nullptr, root, nullptr, 0x40000) {}
    GASEnvironment* GetASEnvironment() override { return pEnv; }
    GASEnvironment* pEnv = nullptr;
};

GASValue MovieClipCall(GASEnvironment* env, const GASFunctionRef& fn, GASObjectInterface* self,
                       const GASValue* args, int n)
{
    for (int i = n - 1; i >= 0; --i) env->Push(args[i]);
    GASValue result;
    fn.Invoke(GASFnCall(&result, self, env, n, env->GetTopIndex()));
    env->Drop(unsigned(n));
    return result;
}

double TimeNatives(GASEnvironment* env, MovieClipBenchLevel* level, const std::vector<GASString>& names)
{
    GASObject* proto = env->GetGC()->GetPrototype(GASGlobalContext::Class_MovieClip);
    GASValue attachValue, removeValue;
    if (!proto || !proto->GetMemberRaw(env->GetSC(), env->CreateString("attachMovie"), &attachValue) ||
        !proto->GetMemberRaw(env->GetSC(), env->CreateString("removeMovieClip"), &removeValue))
        std::exit(1);
    const GASFunctionRef attach = attachValue.ToFunction(env), remove = removeValue.ToFunction(env);
    const GASValue exportName(env->CreateString("clip"));
    std::vector<GASValue> clips(static_cast<size_t>(MovieClipCount));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < MovieClipCount; ++i) {
        const GASValue args[3] = {exportName, GASValue(names[size_t(i)]), GASValue(i)};
        clips[size_t(i)] = MovieClipCall(env, attach, level, args, 3);
    }
    for (int i = 0; i < MovieClipCount; ++i) {
        GMvASCharacter* clip = clips[size_t(i)].ToASCharacter(env);
        if (!clip) std::exit(1);
        MovieClipCall(env, remove, clip, nullptr, 0);
    }
    // The results held the clips: let them go inside the timing, as the
    // direct calls do.
    clips.clear();
    const double seconds = bench::SecondsSince(start);
    if (level->GetDisplayList().GetCount() != 0) {
        std::fprintf(stderr, "movieclip bench: %u clips left\n", level->GetDisplayList().GetCount());
        std::exit(1);
    }
    return seconds;
}

double TimeDirect(MovieClipBenchRoot* root, MovieClipBenchLevel* level, const std::vector<GASString>& names)
{
    GMvSpriteRoot::CreateInfo info;
    info.pCharDef = &root->Def;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < MovieClipCount; ++i) {
        GMvCharPosInfo pos(7, i + 16384, true, GRenderer::Cxform(), true, GMatrix2D(), 0, 0, false,
                           GRenderer::Blend_None);
        GMvCharacter* ch = level->AddDisplayObject(pos, names[size_t(i)], nullptr, nullptr, 0xFFFFFFFFu,
                                                   GMvSprite::AddFlag_Replace, &info, nullptr);
        if (!ch) std::exit(1);
        ch->SetAcceptAnimMoves(false);
    }
    for (int i = 0; i < MovieClipCount; ++i) level->RemoveDisplayObject(i + 16384, 7);
    const double seconds = bench::SecondsSince(start);
    if (level->GetDisplayList().GetCount() != 0) std::exit(1);
    return seconds;
}

double MovieClipRatio = 0;

// A fresh root and level for each timing, so that neither side pays for
// what the other left behind; set-up and teardown are outside the timing.
double TimeOnce(GMemoryHeap* heap, bool natives)
{
    GASScriptClassTable classes;
    classes.MovieClipBuilder = &GASMovieClipCtorFunction::Register;
    auto root = GPtr<MovieClipBenchRoot>::Adopt(new (heap) MovieClipBenchRoot(heap, &classes));
    auto level = GPtr<MovieClipBenchLevel>::Adopt(new (heap) MovieClipBenchLevel(root.GetPtr()));
    auto env = std::make_unique<GASEnvironment>(root->GetGlobalContext(), root.GetPtr(), level.GetPtr(), nullptr);
    level->pEnv = env.get();
    if (!root->SetLevelMovie(0, level.GetPtr())) std::exit(1);
    std::vector<GASString> names;
    for (int i = 0; i < MovieClipCount; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "c%d", i);
        names.push_back(env->CreateString(name));
    }
    const double seconds = natives ? TimeNatives(env.get(), level.GetPtr(), names)
                                   : TimeDirect(root.GetPtr(), level.GetPtr(), names);
    root->GetActionQueue().Clear();
    level->GetDisplayList().Clear();
    level->pEnv = nullptr;
    names.clear();
    env.reset();
    level = nullptr;
    root = nullptr;
    return seconds;
}

void BM_AttachRemoveNativesVsDirect(benchmark::State& state)
{
    bench::MovieMemory memory;
    GMemoryHeap::HeapDesc desc;
    desc.Flags = GMemoryHeap::HeapFlag_NoLocks | GMemoryHeap::HeapFlag_TinyBlocks;
    desc.Granularity = 0x10000;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("MovieView \"movieclip_bench\"", desc);
    double natives = 1e9, direct = 1e9;
    for (auto _ : state) {
        // The best of seven of each, to keep noise out of the ratio.
        for (int i = 0; i < 7; ++i) {
            direct = std::min(direct, TimeOnce(heap, false));
            natives = std::min(natives, TimeOnce(heap, true));
        }
    }
    heap->Release();
    MovieClipRatio = natives / direct;
    state.counters["natives_ms"] = natives * 1e3;
    state.counters["direct_ms"] = direct * 1e3;
    state.counters["ratio"] = MovieClipRatio;
    bench::CheckGoal(state, "attachMovie + removeMovieClip / AddDisplayObject + RemoveDisplayObject", MovieClipRatio,
                     MovieClipGoal);
}
BENCHMARK(BM_AttachRemoveNativesVsDirect)->Iterations(1)->Unit(benchmark::kMillisecond);

struct MovieClipVerdict {
    ~MovieClipVerdict()
    {
        if (MovieClipRatio == 0) return;
        std::printf("movieclip: %d attachMovie + removeMovieClip through the natives / direct display-list calls "
                    "%.2f (goal <= %.1f)\n",
                    MovieClipCount, MovieClipRatio, MovieClipGoal);
    }
} MovieClipVerdictPrinter;

}  // namespace
