// A sprite seeking from frame 0 to frame 99 of a 100-frame clip that churns
// 50 depths (every frame moves each object; every tenth frame removes and
// re-adds a fifth of them), against a twin sprite that plays frames 1 to 99
// one by one, in the same run. The seek applies one snapshot of the skipped
// frames instead of running every place tag. Goal: seek / play at most 0.5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/clock.h"
#include "bench/support/goal.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/script/as_string_manager.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/tags/tag_loaders.h"
#include "tests/movieplayer/loader_only_player.h"
#include "tools/movie/movie_writer.h"

namespace {

constexpr int kSeekFrames = 100;
constexpr int kSeekDepths = 50;

const std::vector<uint8_t>& SeekMovie()
{
    static const std::vector<uint8_t> bytes = [] {
        moviewriter::Writer nested;
        for (int f = 0; f < kSeekFrames; ++f) {
            for (int d = 1; d <= kSeekDepths; ++d) {
                moviewriter::Place p;
                p.depth = uint16_t(d);
                p.hasMatrix = true;
                p.matrix.translateX = f * 20 + d;
                const bool churn = f > 0 && f % 10 == 0 && d % 5 == 0;
                if (churn) nested.RemoveObject2(uint16_t(d));
                if (f == 0 || churn) {
                    p.hasId = true;
                    p.id = uint16_t(2 + d % 4);
                } else {
                    p.move = true;
                }
                nested.PlaceObject2(p);
            }
            nested.ShowFrame();
        }
        nested.End();
        moviewriter::Writer tags;
        tags.DefineSprite(1, kSeekFrames, nested.Take());
        tags.ShowFrame();
        tags.End();
        moviewriter::MovieHeader h;
        h.frameCount = 1;
        return moviewriter::SimpleMovie(moviewriter::Signature::FWS, h, tags.Take());
    }();
    return bytes;
}

// Names come from a string manager; nothing else is asked of the root.
class SeekCharacterRoot : public GMvCharacterRoot {
public:
    explicit SeekCharacterRoot(GASStringManager* strings) : pStrings(strings) {}
    GMvMovieRoot* GetMovieRoot() override { return nullptr; }
    GASStringManager* GetStringManager() override { return pStrings; }
    GASString CreateNewInstanceName() override { return pStrings->CreateString("instance"); }
    GMvASCharacter* FindTarget(const GASString&) override { return nullptr; }
    void SetDirtyFlag() override {}
    void AddToPlayList(GMvASCharacter*) override {}
    void RemoveFromPlayList(GMvASCharacter*) override {}
    void AddTopmostLevelCharacter(GMvASCharacter*) override {}
    void RemoveTopmostLevelCharacter(GMvASCharacter*) override {}
    void OnCharacterUnloading(GMvASCharacter*) override {}
    // Play lists are not measured here.
    void ModifyOptimizedPlayList(GMvASCharacter*) {}
    const GMvDragState* GetDragState() const override { return nullptr; }
    GPoint<float> GetMousePosition() const override { return {0, 0}; }

private:
    GASStringManager* pStrings;
};

// Every id from 2 is a plain shape; queued actions are dropped.
class SeekSpriteRoot : public GMvSpriteRoot {
public:
    CreateInfo GetSpriteCreateInfo(GMvMovieDefImpl*, uint32_t id) override
    {
        CreateInfo info;
        if (id >= 2) info.pCharDef = &Shape;
        return info;
    }
    void QueueActionBuffer(GMvASCharacter*, GASActionBuffer*, int) override {}
    void QueueEvent(GMvASCharacter*, const GMvEventId&, int) override {}
    unsigned StartActionSession(unsigned* prev) override
    {
        *prev = 1;
        return 2;
    }
    void RestoreActionSession(unsigned) override {}
    void DoActionsForSession(unsigned) override {}
    void ModifyOptimizedPlayList(GMvASCharacter*) override {}
    void AddToUnloadQueue(GMvASCharacter*) override {}
    bool IsNoInvisibleAdvance() const override { return false; }
    bool IsDragCharacter(const GMvASCharacter*) const override { return false; }
    GMvLog* GetSpriteLog() const override { return nullptr; }

    GMvCharacterDef Shape;
};

void BM_SeekVsPlay(benchmark::State& state)
{
    bench::MovieMemory memory;
    std::unique_ptr<GMvPlayerLoader> player = GMvCreatePlayerLoader(LoaderOnlyPlayerConfig(nullptr, nullptr));
    if (!player) {
        state.SkipWithError("the player did not start");
        return;
    }
    // Loaded by hand, unbound: the sprites are staged over bare roots, not
    // as a movie's.
    GPtr<GMvLoadStates> states = GPtr<GMvLoadStates>::Adopt(new GMvLoadStates(player->GetLoaderImpl()));
    GPtr<GMvMovieDataDef> data =
        GPtr<GMvMovieDataDef>::Adopt(new GMvMovieDataDef(GMvResourceKey(), GMvMovieDataDef::MT_Movie, "seek.swf"));
    GPtr<GMvLoadProcess> process =
        GPtr<GMvLoadProcess>::Adopt(new GMvLoadProcess(data.GetPtr(), states.GetPtr(), 0, &GMvMovieTagLoaders()));
    GPtr<GFile> file = GPtr<GFile>::Adopt(new bench::MemoryFile(SeekMovie()));
    if (process->BeginSWFLoading(file.GetPtr())) process->Execute();
    GMvResourceHandle handle;
    GMvSpriteDef* def = nullptr;
    if (data->GetLoadTaskData()->GetResourceHandle(&handle, 1))
        def = dynamic_cast<GMvSpriteDef*>(handle.GetResourcePtr());
    if (!def || def->GetLoadingFrame() != kSeekFrames) {
        state.SkipWithError("the clip did not load");
        return;
    }
    auto strings = std::make_unique<GASStringManager>(GMemory::pGlobalHeap);
    SeekCharacterRoot charRoot(strings.get());
    SeekSpriteRoot spriteRoot;
    const auto stage = [&] {
        auto s = GPtr<GMvSprite>::Adopt(new GMvSprite(def, nullptr, &charRoot, nullptr, 1));
        s->SetSpriteRoot(&spriteRoot);
        s->OnEventLoad();
        return s;
    };

    double bestSeek = 1e30, bestPlay = 1e30;
    for (auto _ : state) {
        GPtr<GMvSprite> seek = stage();
        GPtr<GMvSprite> play = stage();
        auto t0 = std::chrono::steady_clock::now();
        seek->GotoFrame(kSeekFrames - 1);
        const double seekTime = bench::SecondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        for (int f = 1; f < kSeekFrames; ++f) play->AdvanceFrame(true, 0);
        const double playTime = bench::SecondsSince(t0);
        state.SetIterationTime(seekTime);
        bestSeek = std::min(bestSeek, seekTime);
        bestPlay = std::min(bestPlay, playTime);
        if (seek->GetCurrentFrame() != unsigned(kSeekFrames - 1) ||
            play->GetCurrentFrame() != unsigned(kSeekFrames - 1) ||
            seek->GetDisplayList().GetCount() != unsigned(kSeekDepths) ||
            play->GetDisplayList().GetCount() != unsigned(kSeekDepths))
            state.SkipWithError("seek and play disagree");
    }
    state.counters["seek_vs_play"] = bestSeek / bestPlay;
    bench::CheckGoal(state, "seek to frame 99 / playing frames 1-99", bestSeek / bestPlay, 0.5);
}
BENCHMARK(BM_SeekVsPlay)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
