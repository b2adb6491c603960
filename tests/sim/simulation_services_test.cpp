// The simulation's use of the log and of the Lua file cache.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_simulation.h"
#include "tests/foundation/lua/lua_test_env.h"

namespace {

using testing::ElementsAre;

class SimulationServicesTest : public luatest::LuaEnv {
protected:
    void SetUp() override
    {
        luatest::LuaEnv::SetUp();
        db::LogSystem::s_instance->CreateLog(db::GAME_ID, new luatest::LineRecorder(&mGameLines), false);
    }

    std::vector<std::string> mGameLines;
};

TEST_F(SimulationServicesTest, ResetClearsTheLuaFileCache)
{
    Write("levels/test/test.lua", "Answer = 1");
    LuaObject lua;
    ASSERT_TRUE(lua.LoadFile("levels/test/test.lua", DefaultLibTypes));
    ASSERT_EQ(LuaObjectManager::s_instance->CachedFileCount(), 1u);

    SimTest::TestSimulation sim;
    sim.Reset();
    EXPECT_EQ(LuaObjectManager::s_instance->CachedFileCount(), 0u);
}

TEST_F(SimulationServicesTest, RefusedValuesAndDebugSwitchesAreLogged)
{
    SimTest::TestSimulation sim;
    sim.Reset();
    EXPECT_FALSE(sim.SetValue(Util::HashI("nobody"), cVariant(1.0f)));
    sim.ToggleLevelDebug();
    EXPECT_TRUE(sim.IsLevelDebug());
    EXPECT_THAT(mGameLines,
                ElementsAre("Invalid setvalue: PRODUCTION", "cSimulation::ToggleLevelDebug() -- level debug is 1"));
}

}  // namespace
