#include <gtest/gtest.h>

#include "../support/log_capture.h"
#include "foundation/lua/lua_object.h"
#include "level/level_data.h"
#include "sim_triggers/checkpoint.h"
#include "sim_triggers/level_script_services.h"

namespace {

// A level script run from text, its tables read as a level load reads them.
bool LoadScript(Sim::LevelData& level, const char* script)
{
    LuaObject lua;
    lua.NewState(nullptr);
    EXPECT_TRUE(lua.DoString(script));
    return level.LoadLuaActions(lua);
}

TEST(LevelScriptServices, ScriptTablesBecomeStartActionsAndCheckpoints)
{
    test_support::LogCapture log;
    Sim::LevelScriptServices services;
    std::vector<int> posted;
    services.SetMessagePoster([&](const sMessage& m) { posted.push_back(m.mType); });
    Sim::LevelData level(&services);
    ASSERT_TRUE(LoadScript(level,
                           "Actions = {}\n"
                           "Checkpoints = { Initial = { Name = 'start' }, Checkpoints = { { Name = 'cp1' } } }\n"));
    EXPECT_TRUE(level.mStartActions);
    ASSERT_TRUE(level.mCheckpoints);
    EXPECT_EQ(level.mCheckpoints->GetCount(), 2u);
    EXPECT_EQ(level.mCheckpoints->FindCheckpointIndex("cp1"), 1u);
    // Checkpoints are numbered by the level's tracker.
    EXPECT_NE(level.GetResourceTracker().FindLevelResource(1), nullptr);
    EXPECT_NE(services.GetPresentationActions(), nullptr);
}

TEST(LevelScriptServices, ScriptWithoutTablesLeavesTheLevelWithout)
{
    test_support::LogCapture log;
    Sim::LevelScriptServices services;
    Sim::LevelData level(&services);
    ASSERT_TRUE(LoadScript(level, "x = 1\n"));
    EXPECT_FALSE(level.mStartActions);
    EXPECT_FALSE(level.mCheckpoints);
}

}  // namespace
