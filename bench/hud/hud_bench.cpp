// The HUD model's update when nothing changed against one that changes every
// player's health, both driving the real HUD movie (data/ui/hud.gmv) through
// its output, in the same run. Sending only changes should make a quiet
// update cost at most 0.2 of a busy one; exits non-zero past that.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/movieplayer/bench_support.h"
#include "bench/support/goal.h"
#include "movieplayer/binding/movie_def.h"
#include "movieplayer/loader/file_opener.h"
#include "movieplayer/loader/state_bag.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/player_setup.h"
#include "sim/game_item.h"
#include "sim/game_item_services.h"
#include "sim/simulation.h"
#include "ui/hud_manager.h"
#include "ui/hud_movie_output.h"

namespace {

class HudBenchFile : public bench::MemoryFile {
public:
    using MemoryFile::MemoryFile;
    const char* GetFilePath() override { return "ui/hud.gmv"; }
};

// The HUD's file, read from the source tree.
class HudBenchOpener : public GMvFileOpenerBase {
public:
    GFile* OpenFile(const char* url, int, int) override
    {
        if (std::string(url ? url : "") != "ui/hud.gmv") return nullptr;
        std::ifstream in(std::string(DRASK_SOURCE_DIR) + "/data/ui/hud.gmv", std::ios::binary);
        Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return Bytes.empty() ? nullptr : new HudBenchFile(Bytes);
    }
    // The files read the opener's copy, which outlives the load.
    std::vector<uint8_t> Bytes;
    int64_t GetFileModifyTime(const char*) override { return 0; }
    GFile* OpenFileEx(const char* url, GMvLog* log, int flags, int mode) override
    {
        return GMvFileOpenerBase::OpenFileEx(url, log, flags, mode);
    }
};

class HudBenchCombat : public Sim::cItemCombat {
public:
    using cItemCombat::cItemCombat;
    uint32_t GetHashName() const override { return 0; }
    void Serialize(Serializer&) override {}
    bool IsDead() const override { return false; }
    float GetHealthPercent() const override { return mHealth; }
    float mHealth = 1.0f;
};

class HudBenchItem : public Sim::cGameItem {
public:
    using cGameItem::cGameItem;
    HudBenchCombat* AddCombat()
    {
        auto* combat = static_cast<HudBenchCombat*>(AddComponent(std::make_unique<HudBenchCombat>(this)));
        mCombatInterface = combat;
        return combat;
    }

protected:
    void CreateComponents() override {}
};

class HudBenchSimulation : public Sim::cSimulation {
public:
    HudBenchSimulation() : cSimulation(nullptr) {}
    GameCamera* CreateDefaultCamera(const CameraParameters&) const override { return nullptr; }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return nullptr; }
    void CreateComponents() override {}
    void SetCharacterPlayerID(Sim::cGameItem*, int, bool) override {}
    Sim::cGameItem* GetCharacterByPlayerID(int) const override { return nullptr; }
    Sim::cGameItem* GetCharacterByPlayerIndex(unsigned index) const override
    {
        return index < mPlayers.size() ? mPlayers[index] : nullptr;
    }
    unsigned GetPlayerCount() const override { return unsigned(mPlayers.size()); }
    std::vector<Sim::cGameItem*> mPlayers;
};

constexpr double kQuietGoal = 0.2;

void BM_HudQuietUpdateVsBusyUpdate(benchmark::State& state)
{
    bench::MovieMemory memory;
    std::unique_ptr<GMvPlayerLoader> loader;
    GPtr<GMvMovieRoot> root;
    {
        // The game's set-up: "UIFont" is DejaVu Sans, with the text factories
        // and host classes; silent, and images kept as data without a renderer.
        GMvPlayerConfig config;
        config.Opener = GPtr<GMvFileOpenerBase>::Adopt(new HudBenchOpener);
        config.Sound = GMvPlayerConfig::SoundKind::None;
        config.KeepImageData = true;
        loader = GMvCreatePlayerLoader(config);
        auto movie = loader ? loader->CreateMovie("ui/hud.gmv", 1) : GPtr<GMvMovieDefImpl>();
        if (!movie) {
            state.SkipWithError("data/ui/hud.gmv did not load");
            return;
        }
        GMvMovieDef::MemoryParams params;
        root = GStaticPtrCast<GMvMovieRoot>(movie->CreateInstance(params, true));
    }
    {
        HudBenchSimulation sim;
        std::vector<std::unique_ptr<HudBenchItem>> items;
        std::vector<HudBenchCombat*> combats;
        for (uint32_t i = 0; i < uint32_t(UI::sHUDBuffer::kMaxPlayers); ++i) {
            items.push_back(std::make_unique<HudBenchItem>(&sim, i + 1));
            combats.push_back(items.back()->AddCombat());
            sim.mPlayers.push_back(items.back().get());
        }
        HUDManager hud(&sim);
        UI::HUDMovieOutput output(root.GetPtr());
        hud.SetOutput(&output);
        hud.UpdateHUD(Sim::cSimulation::kSimPeriod);
        constexpr int kUpdates = 200;
        double quiet = 0, busy = 0;
        int flip = 0;
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kUpdates; ++i) hud.UpdateHUD(Sim::cSimulation::kSimPeriod);
            const double q = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            start = std::chrono::steady_clock::now();
            for (int i = 0; i < kUpdates; ++i) {
                flip ^= 1;
                for (size_t p = 0; p < combats.size(); ++p) combats[p]->mHealth = flip ? 0.25f + 0.1f * p : 0.9f;
                hud.UpdateHUD(Sim::cSimulation::kSimPeriod);
            }
            const double b = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime(q);
            quiet += q;
            busy += b;
        }
        const double ratio = busy > 0 ? quiet / busy : 1.0;
        state.counters["quiet_vs_busy"] = ratio;
        std::printf("HUD update with nothing changed / every value changed: %.4f (goal <= %.1f)\n", ratio,
                    kQuietGoal);
        bench::CheckGoal(state, "HUD update with nothing changed / every value changed", ratio, kQuietGoal);
        hud.SetOutput(nullptr);
    }
    root = nullptr;
}
// A fixed count: the quiet time alone would ask for far more busy updates than needed.
BENCHMARK(BM_HudQuietUpdateVsBusyUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
