// Area effects in a running game: the game's factory builds both actions,
// the game simulation's manager answers the player's "areas" tag query and
// acts on the player within the game's step, and a snapshot of it brings
// back an area that was killed.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "combat/encounters/area_effect.h"
#include "combat/encounters/area_effect_actions.h"
#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "foundation/serializer.h"
#include "game_world.h"
#include "sim/sim_context.h"
#include "sim_game/drask_action_factory.h"

namespace {

using GameWorld::GameTest;
using Util::HashI;

std::unique_ptr<Sim::SimAction> AreaEffectGameParse(const std::string& table)
{
    LuaObject lua;
    lua.NewState(nullptr);
    const std::string text = "action = " + table;
    EXPECT_TRUE(lua.DoString(text.c_str())) << text;
    EXPECT_TRUE(lua.PushTable("action"));
    Sim::cDraskActionFactory factory;
    std::unique_ptr<Sim::SimAction> action(factory.CreateFromLua(lua, nullptr));
    lua.PopTable();
    return action;
}

TEST_F(GameTest, AreaEffectsActOnThePlayerInTheGamesStep)
{
    Sim::LocalGame& game = StartRunning();
    Sim::cGameItem* drask = Sim().GetPrimaryCharacter();
    ASSERT_NE(drask, nullptr);
    auto* areas = Sim().GetComponent<Sim::cAreaEffectManager>();
    ASSERT_NE(areas, nullptr);
    EXPECT_EQ(Sim().GetAreaEffects(), areas);

    auto add = AreaEffectGameParse(
        "{ Type = 'addareaeffect', Tags = { 'pit' }, lower = { -1000, -1000 }, upper = { 1000, 1000 },"
        " fatal = true, enterevent = 'enter', killevent = 'fell', applytoplayer = true }");
    auto kill = AreaEffectGameParse("{ Type = 'toggleareaeffect', action = 2, tag = 'pit' }");
    ASSERT_NE(dynamic_cast<Sim::cAddAreaEffectAction*>(add.get()), nullptr);
    ASSERT_NE(dynamic_cast<Sim::cToggleAreaEffectAction*>(kill.get()), nullptr);

    add->Do(Sim::Context(*drask));
    bool inPit = false;
    EXPECT_TRUE(drask->CheckForTag(HashI("areas"), HashI("pit"), inPit));
    EXPECT_TRUE(inPit);
    const auto& events = static_cast<SimTest::FakeStateGraph*>(drask->GetStateGraph())->mEvents;
    EXPECT_EQ(events.back(), HashI("enter"));

    // The area is already holding the player: the step kills without a second enter event.
    const size_t before = events.size();
    std::vector<char> snapshot;
    {
        Serializer save(snapshot, nullptr);
        areas->Serialize(save);
    }
    game.Update(1.0f / 60.0f, nullptr);
    EXPECT_TRUE(drask->GetCombatInterface()->GetHealthPercent() <= 0.0f);
    const std::vector<uint32_t> after(events.begin() + ptrdiff_t(before), events.end());
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back(), HashI("fell"));
    EXPECT_EQ(std::count(after.begin(), after.end(), HashI("enter")), 0);

    kill->Do(Sim::Context(Sim()));
    EXPECT_TRUE(areas->GetEffects().empty());
    EXPECT_TRUE(drask->CheckForTag(HashI("areas"), HashI("pit"), inPit));
    EXPECT_FALSE(inPit);

    // The snapshot taken before brings the area back, holding the player.
    BinaryReaderChecked in(snapshot);
    Serializer load(in);
    areas->Serialize(load);
    ASSERT_FALSE(load.Failed());
    ASSERT_EQ(areas->GetEffects().size(), 1u);
    EXPECT_EQ(areas->GetEffects()[0]->GetCurrentlyIn().count(drask->GetGUID()), 1u);
}

}  // namespace
