// "gauntletaction" through the game's action factory, run on the game's own
// simulation: it starts the gauntlet component that the game creates, whose
// bullets then come at the player as the game steps, and stops it again.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "combat/encounters/gauntlet.h"
#include "combat/encounters/gauntlet_action.h"
#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "game_world.h"
#include "sim/game_item_manager.h"
#include "sim_game/drask_action_factory.h"
#include "sim_game/drask_simulation.h"

namespace {

using GameWorld::GameTest;
using Util::HashI;

class GauntletInGame : public GameTest {
protected:
    std::unique_ptr<Sim::SimAction> Create(const std::string& fields)
    {
        LuaObject lua;
        lua.NewState(nullptr);
        const std::string text = "action = { Type = 'gauntletaction', " + fields + " }";
        EXPECT_TRUE(lua.DoString(text.c_str())) << text;
        EXPECT_TRUE(lua.PushTable("action"));
        Sim::cDraskActionFactory factory;
        std::unique_ptr<Sim::SimAction> action(factory.CreateFromLua(lua, nullptr));
        lua.PopTable();
        EXPECT_NE(dynamic_cast<Sim::cGauntletAction*>(action.get()), nullptr) << text;
        return action;
    }
    std::vector<Sim::cGameItem*> Bullets()
    {
        std::vector<Sim::cGameItem*> out;
        Sim().GetGameItemManager()->GetCharactersBySpawnTag(HashI("test_barrage"), out);
        return out;
    }
};

TEST_F(GauntletInGame, StartsAndStopsTheGamesGauntlet)
{
    Write("attributes/props/test_round.lua", "test_round = { type = 'prop' }");
    auto start = Create(
        "action = 0, bullet = 'test_round', countid = 'test_barrage', maxalive = 2, "
        "spawnperiod = 0.25, spawnperiodnoise = 0");
    auto stop = Create("action = 1");
    Sim::LocalGame& game = StartRunning();
    Sim::cGauntlet* gauntlet = Sim().GetComponent<Sim::cGauntlet>();
    ASSERT_NE(gauntlet, nullptr);
    ASSERT_NE(Sim().GetCharacterByPlayerIndex(0), nullptr);

    start->Do(Sim::Context(Sim()));
    EXPECT_TRUE(gauntlet->mActive);
    for (int i = 0; i < 60; ++i) game.Update(1.0f / 60.0f, nullptr);
    // Two launched at once at most, a quarter of a second apart.
    const std::vector<Sim::cGameItem*> bullets = Bullets();
    EXPECT_EQ(gauntlet->mNumSpawned, 2u);
    ASSERT_EQ(bullets.size(), 2u);
    for (const Sim::cGameItem* bullet : bullets) {
        EXPECT_EQ(bullet->mTeam, 3);
        EXPECT_EQ(bullet->GetCurrentAttributesHash(), HashI("test_round"));
    }

    stop->Do(Sim::Context(Sim()));
    EXPECT_FALSE(gauntlet->mActive);
    for (const Sim::cGameItem* bullet : bullets) Sim().GetGameItemManager()->Retire(bullet->GetGUID());
    for (int i = 0; i < 60; ++i) game.Update(1.0f / 60.0f, nullptr);
    EXPECT_TRUE(Bullets().empty());
    EXPECT_EQ(gauntlet->mNumSpawned, 2u);
    // The game's items go before the actions give their bullet type back.
    mGameSession.reset();
}

}  // namespace
