// The application's answer to a game that ends, played headless on the shipped
// sample level: a player dropped into the pit dies, the session ends, and the
// answer is a restart at the session's restart checkpoint, from which a new
// session starts with a live player.
#include <gtest/gtest.h>

#include "app/game_end.h"
#include "app_messages/messages.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/game_item_services.h"
#include "sim_game/drask_simulation.h"
#include "sim_game/local_game.h"
#include "tools/probes/probe_process.h"
#include "tools/probes/sample_game_probe.h"

namespace {

constexpr float kGameEndDt = 1.0f / 60.0f;
const std::string kRoot = DRASK_FIXTURES_DIR "/../..";

Sim::cGameItem* Player(const Sim::cGame& game)
{
    const Sim::cGameItemManager* items = game.GetSimulation()->GetGameItemManager();
    return items && !items->GetHumanList().empty() ? items->GetHumanList().front() : nullptr;
}

TEST(GameEnd, ADeathInThePitRestartsAtTheRestartCheckpoint)
{
    // The file system, log and Lua set up as a headless probe has them.
    const int result = Probe::RunInProbeProcess(nullptr, [] { return Probe::WithGameServices(kRoot, [] {
        return Probe::WithSampleLevel(kRoot, [] {
            sDraskSimStartParams params;
            params.mLevelName = "sample";
            params.AddPlayer("Drask", 1, 0, 0);
            Probe::HeadlessHost<> host(nullptr);
            {
                Sim::LocalGame game(params, &host);
                game.PostMessage(sMessage(MSG_InGameScreenReady));
                for (int step = 0; step < 30; ++step) game.Update(kGameEndDt, nullptr);
                EXPECT_EQ(DecideGameEnd(game, cDraskLevelDataManager::s_instance, params), eGameEndStep::None);
                Sim::cGameItem* player = Player(game);
                if (!player || !player->GetPhysicsObject()) return 1;
                // Over the pit, falling in.
                player->GetPhysicsObject()->Teleport(Vect2(5632.0f, 288.0f), false);
                int ended = -1;
                for (int step = 0; step < 600 && ended < 0; ++step) {
                    game.Update(kGameEndDt, nullptr);
                    if (game.ShouldTerminate()) ended = step;
                }
                EXPECT_GE(ended, 0) << "the session never ended";
                EXPECT_TRUE(game.GetSimResult().mGameOver);
                EXPECT_LE(game.GetSimResult().mGameOverResult, 0);
                params.mSpawnCheckpoint = "somewhere";
                EXPECT_EQ(DecideGameEnd(game, cDraskLevelDataManager::s_instance, params), eGameEndStep::Restart);
                // No checkpoint was reached: the level's initial one.
                EXPECT_EQ(params.mSpawnCheckpoint, "start");
            }
            // What the application does on the restart message.
            params.mIsRestart = true;
            Sim::LocalGame again(params, &host);
            again.PostMessage(sMessage(MSG_InGameScreenReady));
            for (int step = 0; step < 60; ++step) again.Update(kGameEndDt, nullptr);
            const Sim::cGameItem* player = Player(again);
            if (!player) return 1;
            EXPECT_FALSE(player->IsDead());
            EXPECT_NEAR(player->GetPosition().x, 128.0f, 64.0f);
            EXPECT_FALSE(again.ShouldTerminate());
            return 0;
        });
    }); });
    EXPECT_EQ(result, 0);
}

}  // namespace
