// The UI sound table read through the game's Lua data loading: the screen
// manager's preload reads "uisounds.lua" from the virtual file system, the
// shipped file among the game's data, and a missing one leaves no sounds.
#include "foundation/lua/lua_test_env.h"
#include "ui/screen_manager.h"
#include "ui/ui_sounds.h"

namespace {

class UIExternalFiles : public luatest::LuaEnv {
protected:
    void SetUp() override
    {
        luatest::LuaEnv::SetUp();
        db::LogSystem::s_instance->CreateLog(db::GAME_ID, new luatest::LineRecorder(&mGameLines), false);
    }
    std::vector<std::string> mGameLines;
};

TEST_F(UIExternalFiles, PreloadReadsTheSoundTableFromTheFileSystem)
{
    Write("uisounds.lua", "uisounds = { { name = 'ui_select', event = 'test/select' } }");
    UI::cScreenManager screens;
    screens.Preload();
    EXPECT_EQ(screens.GetUISounds().FindEvent("ui_select"), "test/select");
    EXPECT_EQ(screens.GetUISounds().GetCount(), 1u);
}

TEST_F(UIExternalFiles, TheShippedTableLoadsFromTheGamesData)
{
    ASSERT_NE(PHYSFS_mount(DRASK_FIXTURES_DIR "/../../data", nullptr, 1), 0);
    UI::UISounds sounds;
    ASSERT_TRUE(sounds.Load());
    EXPECT_EQ(sounds.FindEvent("ui_select"), "drask/UI/select");
    EXPECT_EQ(sounds.FindEvent("ui_back"), "drask/UI/back");
    EXPECT_TRUE(mGameLines.empty());
}

TEST_F(UIExternalFiles, AMissingOrBrokenFileLeavesNoSounds)
{
    Write("broken.lua", "uisounds = { { name = 'ui_select', event = 'x' }");
    for (const char* name : {"missing.lua", "broken.lua"}) {
        UI::UISounds sounds;
        mGameLines.clear();
        EXPECT_FALSE(sounds.Load(name)) << name;
        EXPECT_EQ(sounds.GetCount(), 0u) << name;
        EXPECT_EQ(mGameLines.size(), 1u) << name;
    }
}

}  // namespace
