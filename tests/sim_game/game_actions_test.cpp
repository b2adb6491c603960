#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "game_world.h"
#include "combat/movement_actions.h"
#include "sim_game/drask_action_factory.h"
#include "sim_game/game_actions.h"
#include "sim/game_item_manager.h"
#include "sim/sim_context.h"
#include "stategraph/actions_sound.h"

namespace {

using GameWorld::GameTest;
using Util::HashI;

// Builds the action of `type` from a Lua table text through the game's factory.
std::unique_ptr<Sim::SimAction> GameActionsParse(const char* type, const std::string& table)
{
    LuaObject lua;
    lua.NewState(nullptr);
    const std::string text = std::string("action = { Type = '") + type + "', " + table.substr(1);
    EXPECT_TRUE(lua.DoString(text.c_str())) << text;
    EXPECT_TRUE(lua.PushTable("action"));
    Sim::cDraskActionFactory factory;
    std::unique_ptr<Sim::SimAction> action(factory.CreateFromLua(lua, nullptr));
    lua.PopTable();
    return action;
}

TEST(GameActions, TheFactoryKnowsTheThreeTypes)
{
    Sim::cDraskActionFactory factory;
    // The generic registry's 99 names plus the game's three.
    EXPECT_EQ(factory.GetRegisteredCount(), 102u);
    for (const char* type : {"setgameover", "restartlevel", "TUTORIAL"}) EXPECT_TRUE(factory.HasCreator(HashI(type))) << type;
    EXPECT_FALSE(factory.IsRegistered(HashI("nosuchaction")));
    EXPECT_EQ(GameActionsParse("restartlevel", "{}")->mResourceID, -1);
}

TEST(GameActions, TheFactoryBuildsTheMovementActions)
{
    for (const char* type : {"targetedjump", "jumpdown", "landonenemy", "setspeed", "teleport", "pin", "setpath",
                             "setonground", "setbounds", "reparent", "changepositioning", "depthaction"}) {
        auto action = GameActionsParse(type, "{}");
        EXPECT_NE(action, nullptr) << type;
    }
    auto teleport = GameActionsParse("teleport", "{ target = {3, 4} }");
    ASSERT_NE(dynamic_cast<Sim::cTeleportAction*>(teleport.get()), nullptr);
    EXPECT_EQ(static_cast<Sim::cTeleportAction*>(teleport.get())->mTarget, Vect2(3, 4));
}

TEST(GameActions, SetGameOverReadsTheResultTowardZero)
{
    const struct {
        const char* table;
        int32_t result;
    } cases[] = {
        {"{ result = 2.7 }", 2},        {"{ result = -0.5 }", 0},  {"{ result = -3.9 }", -3},
        {"{ result = '3' }", 3},        {"{}", 0},                 {"{ result = 1e12 }", 2147483647},
        {"{ result = -1e12 }", -2147483647 - 1}, {"{ result = 0/0 }", 0},
    };
    for (const auto& c : cases) {
        auto action = GameActionsParse("setgameover", c.table);
        ASSERT_NE(action, nullptr) << c.table;
        EXPECT_EQ(static_cast<Sim::SetGameOverAction*>(action.get())->GetResult(), c.result) << c.table;
    }
}

TEST(GameActions, TutorialReadsOnlyRealBooleans)
{
    const struct {
        const char* table;
        bool show;
        bool track;
        int32_t index;
        const char* clip;
        const char* text;
    } cases[] = {
        {"{ show = true, track = true, index = 4.9, movieclip = 'jump', helptext = 'Press A' }", true, true, 4, "jump",
         "Press A"},
        {"{ show = 1, track = 'yes' }", false, false, 0, "", ""},
        {"{}", false, false, 0, "", ""},
        {"{ show = false, index = -2.5 }", false, false, -2, "", ""},
    };
    for (const auto& c : cases) {
        auto action = GameActionsParse("tutorial", c.table);
        ASSERT_NE(action, nullptr);
        const Sim::sTutorialPrompt& p = static_cast<Sim::TutorialAction*>(action.get())->GetPrompt();
        EXPECT_EQ(p.mShow, c.show) << c.table;
        EXPECT_EQ(p.mTrack, c.track) << c.table;
        EXPECT_EQ(p.mIndex, c.index) << c.table;
        EXPECT_EQ(p.mMovieClip, c.clip) << c.table;
        EXPECT_EQ(p.mHelpText, c.text) << c.table;
    }
}

TEST_F(GameTest, TheFirstGameOverWins)
{
    Start();
    for (int i = 0; i < 12; ++i) Sim().Update(false);
    Sim().SetSpawnCheckpointName("A");
    Sim::Context context(Sim());
    Sim::SetGameOverAction(2).Do(context);
    const Sim::sSimResult& result = Sim().GetSimResult();
    EXPECT_TRUE(result.mGameOver);
    EXPECT_EQ(result.mGameOverResult, 2);
    EXPECT_EQ(result.mGameOverCheckpoint, "A");
    EXPECT_EQ(result.mGameOverTime.mTick, Sim().GetSimTime().mTick);
    const Sim::sSimTime when = result.mGameOverTime;

    Sim().Update(false);
    Sim().SetSpawnCheckpointName("B");
    Sim::SetGameOverAction(3).Do(context);
    Sim::cRestartLevelAction().Do(context);
    EXPECT_EQ(result.mGameOverResult, 2);
    EXPECT_EQ(result.mGameOverCheckpoint, "A");
    EXPECT_EQ(result.mGameOverTime.mTick, when.mTick);
    EXPECT_TRUE(mGame->Contains("SetGameOverAction::Do -- game is already over due to result 2, skipping action."));
}

TEST_F(GameTest, RestartLevelOnlySetsTheFlag)
{
    Start();
    for (int i = 0; i < 5; ++i) Sim().Update(false);
    Sim::Context context(Sim());
    Sim::cRestartLevelAction().Do(context);
    const Sim::sSimResult& result = Sim().GetSimResult();
    EXPECT_TRUE(result.mGameOver);
    EXPECT_EQ(result.mGameOverResult, -1);
    EXPECT_EQ(result.mGameOverTime.mTick, 0u);
}

struct TutorialLog {
    void OnEvent(const Sim::cSimEvent& e)
    {
        if (e.GetHashID() != HashI("OnTutorialEvent")) return;
        const auto& tutorial = static_cast<const Sim::TutorialEvent&>(e);
        subjects.push_back(e.mSubjectGUID);
        texts.push_back(tutorial.GetPrompt().mHelpText);
    }
    std::vector<uint32_t> subjects;
    std::vector<std::string> texts;
};

TEST_F(GameTest, TutorialPromptsGoToTheListenersOnlyWithAnItemThatHasPhysics)
{
    Start();
    TutorialLog log;
    Sim().GetEventManager()->AddListener<TutorialLog, &TutorialLog::OnEvent>(&log);
    auto action = GameActionsParse("tutorial", "{ show = true, helptext = 'Jump!' }");
    Sim::Context simOnly(Sim());
    action->Do(simOnly);
    EXPECT_TRUE(log.subjects.empty());

    Sim::cGameItem* drask = Sim().GetPrimaryCharacter();
    ASSERT_NE(drask, nullptr);
    Sim::Context withItem(*drask);
    action->Do(withItem);
    EXPECT_EQ(log.subjects, std::vector<uint32_t>{drask->GetGUID()});
    EXPECT_EQ(log.texts, std::vector<std::string>{"Jump!"});
    Sim().GetEventManager()->RemoveListener<TutorialLog, &TutorialLog::OnEvent>(&log);
}

}  // namespace

namespace {

TEST(GameActions, SoundNamesCarryTheApplicationsPrefixesAndSplatsAreBuilt)
{
    Sim::cDraskActionFactory factory("Drask/Character/", "Drask/Music/");
    struct Case {
        const char* table;
        const char* name;
    };
    const Case cases[] = {
        {"{ Type = 'playsound', action = 'playsound', sound = 'hit' }", "Drask/Character/hit"},
        {"{ Type = 'playsound', action = 'stoplooping', sound = 'hum' }", "Drask/Character/hum"},
        {"{ Type = 'playsound', action = 'playmusic', sound = 'theme' }", "Drask/Music/theme"},
        {"{ Type = 'playsound', action = 'startcue', sound = 'boss' }", "boss"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        LuaObject lua;
        lua.NewState(nullptr);
        ASSERT_TRUE(lua.DoString((std::string("action = ") + c.table).c_str()));
        ASSERT_TRUE(lua.PushTable("action"));
        std::unique_ptr<Sim::SimAction> action(factory.CreateFromLua(lua, nullptr));
        lua.PopTable();
        const auto* sound = dynamic_cast<const Sim::cSpawnSoundAction*>(action.get());
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->mName, c.name);
    }
    EXPECT_TRUE(factory.HasCreator(HashI("spawnsplat")));
}

TEST_F(GameTest, MessagesOfTheGamesItemsReachTheHost)
{
    Start();
    mHost.mMessages.clear();
    sMessage message(MSG_PlaySound);
    message.mText = "Drask/Character/hit";
    Sim().GetGameItemManager()->PostMessage(message);
    ASSERT_EQ(mHost.mMessages.size(), 1u);
    EXPECT_EQ(mHost.mMessages[0].mType, MSG_PlaySound);
    EXPECT_EQ(mHost.mMessages[0].mText, "Drask/Character/hit");
}

}  // namespace
