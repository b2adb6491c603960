// The HUD model: the buffer follows the simulation's players, the output
// hears only changes (and everything again when it is new), and the events
// of the simulation post kill statistics and keep the boss camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "sim/sim_event.h"
#include "sim/test_game_item.h"
#include "sim/test_simulation.h"
#include "stategraph/camera_events.h"
#include "stategraph/presentation_events.h"
#include "support/log_capture.h"
#include "hud_test_simulation.h"
#include "ui/hud_manager.h"

namespace {

using HudCalls = std::vector<std::string>;

class HudRecorder : public UI::HUDOutput {
public:
    void SetPlayerVisible(int slot, bool visible) override
    {
        Calls.push_back("visible " + std::to_string(slot) + (visible ? " yes" : " no"));
    }
    void SetPlayerHealth(int slot, float health) override
    {
        char b[64];
        std::snprintf(b, sizeof b, "health %d %g", slot, double(health));
        Calls.push_back(b);
    }
    void ShowKillStats(int playerID) override { Calls.push_back("killstats " + std::to_string(playerID)); }
    void ResetBossSlots() override { Calls.push_back("bossreset"); }
    // The overlays have tests of their own, through the HUD movie.
    void ShowCheckpointReached(bool shown) override { Overlays.push_back(shown ? "checkpoint yes" : "checkpoint no"); }
    void ShowDefeat(bool shown) override { Overlays.push_back(shown ? "defeat yes" : "defeat no"); }
    void SetTutorialPrompt(const std::string& help) override { Overlays.push_back("tutorial '" + help + "'"); }
    HudCalls Take() { return std::exchange(Calls, {}); }
    HudCalls Calls;
    HudCalls Overlays;
};

using HudSimulation = hudtest::PlayersSimulation;

class HudManagerTest : public ::testing::Test {
protected:
    HudManagerTest() : first(&sim, 1), second(&sim, 2), noCombat(&sim, 3)
    {
        firstCombat = first.AddCombat();
        secondCombat = second.AddCombat();
        sim.mPlayers = {&first, &second};
    }
    void Step() { hud.UpdateHUD(Sim::cSimulation::kSimPeriod); }

    HudSimulation sim;
    SimTest::TestItem first, second, noCombat;
    SimTest::FakeCombat* firstCombat = nullptr;
    SimTest::FakeCombat* secondCombat = nullptr;
    HUDManager hud{&sim};
    HudRecorder out;
};

TEST_F(HudManagerTest, OutputHearsEverythingOnceThenOnlyChanges)
{
    hud.SetOutput(&out);
    Step();
    EXPECT_EQ(out.Take(), (HudCalls{"health 0 1", "visible 0 yes", "health 1 1", "visible 1 yes", "health 2 0",
                                    "visible 2 no", "health 3 0", "visible 3 no"}));
    Step();
    EXPECT_TRUE(out.Take().empty());

    // Each step: what changes in the simulation, and what the output hears.
    const struct {
        const char* what;
        std::function<void()> change;
        HudCalls heard;
    } steps[] = {
        {"one hit", [&] { secondCombat->mHealth = 40.0f; }, {"health 1 0.4"}},
        {"same again", [] {}, {}},
        {"both hit", [&] { firstCombat->mHealth = 50.0f, secondCombat->mHealth = 10.0f; },
         {"health 0 0.5", "health 1 0.1"}},
        {"over full shows full", [&] { firstCombat->mHealth = 150.0f; }, {"health 0 1"}},
        {"below zero shows zero", [&] { firstCombat->mHealth = -5.0f; }, {"health 0 0"}},
        {"NaN shows zero, once", [&] { firstCombat->mMaxHealth = 0.0f, firstCombat->mHealth = 0.0f; }, {}},
        {"a player leaves", [&] { sim.mPlayers.resize(1); }, {"health 1 0", "visible 1 no"}},
        {"a player without combat", [&] { sim.mPlayers.push_back(&noCombat); }, {"visible 1 yes"}},
        {"five players: four slots", [&] { sim.mPlayers = {&first, &second, &noCombat, &second, &first}; },
         {"health 1 0.1", "visible 2 yes", "health 3 0.1", "visible 3 yes"}},
        {"none", [&] { sim.mPlayers.clear(); },
         {"visible 0 no", "health 1 0", "visible 1 no", "visible 2 no", "health 3 0", "visible 3 no"}},
    };
    for (const auto& s : steps) {
        s.change();
        Step();
        EXPECT_EQ(out.Take(), s.heard) << s.what;
        Step();
        EXPECT_TRUE(out.Take().empty()) << s.what << " (repeated)";
    }
}

TEST_F(HudManagerTest, BufferIsKeptWithoutOutputAndANewOutputHearsAll)
{
    secondCombat->mHealth = 25.0f;
    Step();
    EXPECT_TRUE(hud.GetBuffer().mPlayers[1].mPresent);
    EXPECT_EQ(hud.GetBuffer().mPlayers[1].mHealth, 0.25f);
    EXPECT_FALSE(hud.GetBuffer().mPlayers[2].mPresent);
    hud.SetOutput(&out);
    Step();
    EXPECT_EQ(out.Take().size(), 8u);
    HudRecorder other;
    hud.SetOutput(&other);
    Step();
    EXPECT_EQ(other.Take().size(), 8u);
    EXPECT_TRUE(out.Take().empty());
    hud.SetOutput(&other);  // the same output again: nothing new to send
    Step();
    EXPECT_TRUE(other.Take().empty());
}

TEST_F(HudManagerTest, EventsPostKillStatsAndKeepTheBossCamera)
{
    hud.SetOutput(&out);
    Step();
    out.Take();
    Sim::cSimEventManager& events = *sim.GetEventManager();

    Sim::cShowKillStatsEvent stats(&sim, 1, 1);
    events.AddEvent(stats);
    stats.mPlayerID = 0;
    events.AddEvent(stats);
    EXPECT_TRUE(out.Take().empty());  // posted: heard on the next update
    Step();
    EXPECT_EQ(out.Take(), (HudCalls{"killstats 1", "killstats 0"}));
    Step();
    EXPECT_TRUE(out.Take().empty());

    Sim::cBossCameraEvent boss(&sim);
    boss.mCameraID = 7;
    events.AddEvent(boss);
    EXPECT_TRUE(hud.HasBossCamera());
    EXPECT_EQ(hud.GetBossCameraID(), 7u);
    for (uint32_t guid : hud.GetBuffer().mBossGUIDs) EXPECT_EQ(guid, UI::sHUDBuffer::kNoBoss);
    Step();
    EXPECT_EQ(out.Take(), HudCalls{"bossreset"});

    // Only the pop of that camera forgets it.
    const struct {
        uint32_t popped;
        bool kept;
    } pops[] = {{3, true}, {0, true}, {7, false}, {7, false}};
    for (const auto& p : pops) {
        Sim::cPopCameraEvent pop(&sim);
        pop.mCameraID = p.popped;
        events.AddEvent(pop);
        EXPECT_EQ(hud.HasBossCamera(), p.kept) << p.popped;
        EXPECT_EQ(hud.GetBossCameraID(), p.kept ? 7u : 0u) << p.popped;
    }
    // Other kinds are not the HUD's.
    Sim::cShakeCameraEvent shake(&sim);
    events.AddEvent(shake);
    Step();
    EXPECT_TRUE(out.Take().empty());
}

TEST_F(HudManagerTest, KillStatsPostsAreBoundedAndDroppedWithoutOutput)
{
    test_support::LogCapture log;
    Sim::cShowKillStatsEvent stats(&sim, 1, 0);
    for (size_t i = 0; i < HUDManager::kMaxPendingKillStats + 3; ++i) sim.GetEventManager()->AddEvent(stats);
    EXPECT_EQ(log.Count("kill statistics for player 0 dropped"), 3);
    hud.SetOutput(&out);
    Step();
    HudCalls calls = out.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "killstats 0"), long(HUDManager::kMaxPendingKillStats));
    // Posts made while nobody shows the HUD are not kept for later.
    hud.SetOutput(nullptr);
    sim.GetEventManager()->AddEvent(stats);
    Step();
    hud.SetOutput(&out);
    Step();
    calls = out.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "killstats 0"), 0);
}

TEST(HudManagerLife, ListensUntilDetachedOrDestroyed)
{
    HudSimulation sim;
    Sim::cSimEventManager& events = *sim.GetEventManager();
    const size_t before = events.GetListenerCount();
    {
        HUDManager hud(&sim);
        EXPECT_EQ(events.GetListenerCount(), before + 1);
    }
    EXPECT_EQ(events.GetListenerCount(), before);

    HUDManager hud(&sim);
    hud.Detach();
    EXPECT_EQ(events.GetListenerCount(), before);
    Sim::cBossCameraEvent boss(&sim);
    boss.mCameraID = 2;
    events.AddEvent(boss);
    EXPECT_FALSE(hud.HasBossCamera());
    // Detached, the HUD no longer reads the simulation: it shows nobody.
    HudRecorder out;
    hud.SetOutput(&out);
    hud.UpdateHUD(Sim::cSimulation::kSimPeriod);
    EXPECT_EQ(out.Take().size(), 8u);
    for (const UI::sHUDPlayer& p : hud.GetBuffer().mPlayers) EXPECT_FALSE(p.mPresent);
    hud.Detach();  // twice is harmless

    HUDManager none(nullptr);
    none.SetOutput(&out);
    none.UpdateHUD(Sim::cSimulation::kSimPeriod);
    EXPECT_EQ(out.Take(), (HudCalls{"health 0 0", "visible 0 no", "health 1 0", "visible 1 no", "health 2 0",
                                    "visible 2 no", "health 3 0", "visible 3 no"}));
}

}  // namespace
