// The health, item and aura actions read from Lua and run on items with and
// without a combat interface.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "combat/combat_world.h"
#include "combat/health_actions.h"
#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "sim/sim_events.h"
#include "support/log_capture.h"

namespace {

using combattest::CombatItem;
using Util::HashI;

// Runs `action = <table>` and parses it with the reader.
std::unique_ptr<Sim::SimAction> HealthActionsParse(const std::string& table,
                                                   Sim::SimAction* (*reader)(LuaObject&, Sim::LevelResourceTracker*))
{
    LuaObject lua;
    lua.NewState(nullptr);
    const std::string text = "action = " + table;
    EXPECT_TRUE(lua.DoString(text.c_str())) << text;
    EXPECT_TRUE(lua.PushTable("action"));
    std::unique_ptr<Sim::SimAction> action(reader(lua, nullptr));
    EXPECT_EQ(lua.GetDepth(), 1);
    return action;
}

class HealthActions : public combattest::CombatWorld {
protected:
    void SetUp() override
    {
        CombatWorld::SetUp();
        Define("hero", "player", "MaxHealth = 200");
    }
    // Power-up actions hold their attributes; items made from them must go first.
    Sim::SimAction* Keep(std::unique_ptr<Sim::SimAction> action)
    {
        mKept.push_back(std::move(action));
        return mKept.back().get();
    }
    std::vector<std::unique_ptr<Sim::SimAction>> mKept;
};

TEST_F(HealthActions, HealthDeltaAsksForAnEffect)
{
    struct Case {
        const char* table;
        float delta, time;
    };
    const Case cases[] = {
        {"{ amount = -0.25, aspercent = true, time = 2 }", -50.0f, 2.0f},
        {"{ amount = -0.25, time = 2 }", -0.25f, 2.0f},
        {"{ amount = 10, aspercent = 1 }", 10.0f, 0.0f},  // not a boolean: not a percentage
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        CombatItem* item = Add("hero");
        auto action = HealthActionsParse(c.table, &Sim::cHealthAction::ParseLua);
        action->Do(Sim::Context(*item));
        ASSERT_EQ(item->Combat()->mHealthEffects.size(), 1u);
        EXPECT_FLOAT_EQ(item->Combat()->mHealthEffects[0].mDeltaLeft, c.delta);
        EXPECT_FLOAT_EQ(item->Combat()->mHealthEffects[0].mTimeLeft, c.time);
    }
    // No item, or an item without a combat interface: nothing happens.
    auto action = HealthActionsParse("{ amount = 5 }", &Sim::cHealthAction::ParseLua);
    action->Do(Sim::Context(*mSim));
    SimTest::TestItem bare(mSim.get(), 999);
    action->Do(Sim::Context(bare));
}

TEST_F(HealthActions, AuraActionOnOffAndNothing)
{
    CombatItem* item = Add("hero");
    Sim::cAura* aura = item->Combat()->mAura.get();
    auto on = HealthActionsParse(
        "{ radius = 80, offset = { 10, 5 }, hitsenemies = true, healthrate = -10,"
        " enterevent = 'enter', exitevent = 'leave' }",
        &Sim::cAuraAction::ParseLua);
    on->Do(Sim::Context(*item));
    EXPECT_TRUE(aura->IsActive());
    EXPECT_FLOAT_EQ(aura->mParams.mRadius, 80.0f);
    EXPECT_EQ(aura->mParams.mOffset.x, 10.0f);
    EXPECT_EQ(aura->mParams.mOffset.y, 5.0f);
    EXPECT_TRUE(aura->mParams.mHitsEnemies);
    EXPECT_FALSE(aura->mParams.mHitsAllies);
    EXPECT_FLOAT_EQ(aura->mParams.mHealthChangeRate, -10.0f);
    EXPECT_EQ(aura->mParams.mEntryEvent, HashI("enter"));
    EXPECT_EQ(aura->mParams.mExitEvent, HashI("leave"));

    auto nothing = HealthActionsParse("{ action = 5, radius = 1 }", &Sim::cAuraAction::ParseLua);
    nothing->Do(Sim::Context(*item));
    EXPECT_TRUE(aura->IsActive());
    EXPECT_FLOAT_EQ(aura->mParams.mRadius, 80.0f);

    auto off = HealthActionsParse("{ action = 1, radius = 1 }", &Sim::cAuraAction::ParseLua);
    off->Do(Sim::Context(*item));
    EXPECT_FALSE(aura->IsActive());
    EXPECT_FLOAT_EQ(aura->mParams.mRadius, 80.0f) << "switching off keeps the parameters";
}

TEST_F(HealthActions, GiveItemLogsWhatItCannotDo)
{
    test_support::LogCapture log(db::GAME_ID);
    auto none = HealthActionsParse("{ }", &Sim::cGiveItemAction::ParseLua);
    none->Do(Sim::Context(*mSim));
    auto sword = HealthActionsParse("{ item = 'sword' }", &Sim::cGiveItemAction::ParseLua);
    EXPECT_EQ(static_cast<Sim::cGiveItemAction*>(sword.get())->mItem, HashI("sword"));
    sword->Do(Sim::Context(*mSim));
    // With only an event, the event's subject receives it (no line).
    CombatItem* item = Add("hero");
    Sim::cSpawnEvent event(mSim.get(), item->GetGUID(), Vect2());
    sword->Do(Sim::Context(event));
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_NE(log.Lines()[0].find("no item to give!\n"), std::string::npos);
    EXPECT_NE(log.Lines()[1].find("no game item to give and item to!\n"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(HealthActions, GivePowerupMakesAnOwnedPowerupInItsStartState)
{
    Write("attributes/powerups/shield.lua", "shield = { type = 'powerup', Combat = { MaxHealth = 5 } }");
    CombatItem* hero = Add("hero");
    hero->mTeam = 3;
    Sim::SimAction* give = Keep(HealthActionsParse("{ powerup = 'shield' }", &Sim::cPowerupAction::ParseLua));
    auto* action = static_cast<Sim::cPowerupAction*>(give);
    EXPECT_EQ(action->mAttributePath, "attributes/powerups/shield.lua");
    EXPECT_EQ(action->mStartState, HashI("idle"));
    give->Do(Sim::Context(*hero));
    ASSERT_EQ(hero->GetPowerups().size(), 1u);
    auto* powerup = static_cast<CombatItem*>(mItems->GetGameItemByGUID(*hero->GetPowerups().begin()));
    ASSERT_NE(powerup, nullptr);
    EXPECT_TRUE(powerup->IsPowerup());
    EXPECT_EQ(powerup->mOwnerGUID, hero->GetGUID());
    EXPECT_EQ(powerup->mGrandOwnerGUID, hero->GetGUID());
    EXPECT_EQ(powerup->mTeam, 3);
    EXPECT_TRUE(powerup->mActivated);
    EXPECT_EQ(powerup->State()->mState, HashI("idle"));
    EXPECT_EQ(powerup->State()->mEvents, std::vector<uint32_t>{HashI("OnSpawn")});

    // A power-up gets no power-up; an empty start state still means "idle".
    give->Do(Sim::Context(*powerup));
    EXPECT_TRUE(powerup->GetPowerups().empty());
    auto empty = HealthActionsParse("{ powerup = 'shield', startstate = '' }", &Sim::cPowerupAction::ParseLua);
    EXPECT_EQ(static_cast<Sim::cPowerupAction*>(empty.get())->mStartState, HashI("idle"));
    Sim::SimAction* custom =
        Keep(HealthActionsParse("{ powerup = 'shield', startstate = 'glow' }", &Sim::cPowerupAction::ParseLua));
    custom->Do(Sim::Context(*hero));
    ASSERT_EQ(hero->GetPowerups().size(), 2u);
}

TEST_F(HealthActions, GivePowerupRefusesNamesThatLeaveItsFolder)
{
    const std::string tooLong(120, 'p');
    const char* names[] = {"../characters/drask", "sub/shield", "sub\\\\shield", tooLong.c_str()};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        test_support::LogCapture log(db::GAME_ID);
        auto give = HealthActionsParse(std::string("{ powerup = '") + name + "' }", &Sim::cPowerupAction::ParseLua);
        EXPECT_TRUE(static_cast<Sim::cPowerupAction*>(give.get())->mAttributePath.empty());
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_NE(log.Lines()[0].find("Refused power-up name"), std::string::npos);
        CombatItem* hero = Add("hero");
        give->Do(Sim::Context(*hero));
        EXPECT_TRUE(hero->GetPowerups().empty());
    }
    // An unknown name is asked for and gives nothing.
    auto unknown = HealthActionsParse("{ powerup = 'nothing' }", &Sim::cPowerupAction::ParseLua);
    CombatItem* hero = Add("hero");
    unknown->Do(Sim::Context(*hero));
    EXPECT_TRUE(hero->GetPowerups().empty());
}

}  // namespace
