// The sample data's first campaign level, as the game loads it: from its two
// archives under data-pc/levels, with the game's presentation script and the
// level script's checkpoints built by the simulation's types.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <physfs.h>

#include "../support/log_capture.h"
#include "foundation/hash.h"
#include "foundation/lua/lua_lib.h"
#include "foundation/lua/lua_object.h"
#include "level/level_data_manager.h"
#include "level/map_collision.h"
#include "sim/attributes_manager.h"
#include "sim_triggers/checkpoint.h"
#include "sim_triggers/level_script_services.h"
#include "stategraph/action_factory.h"

namespace {

const std::string kSource = DRASK_FIXTURES_DIR "/../..";

class QuietScriptServices : public Sim::LevelScriptServices {
public:
    void LoadVBs(const std::string& path) override { mVBPath = path; }
    void ClearCaches() override {}
    void QueueAnimation(const std::string&, const std::string&) override {}
    std::string mVBPath;
};

// The level's encounter and tutorial actions are built above this library; stand-ins
// that do nothing let the level's script load with the base's types.
class EncounterStandIns : public Sim::SimActionFactory {
public:
    EncounterStandIns()
    {
        for (const char* type : {"addareaeffect", "enemygeneratoraction", "tutorial"})
            Register(type, [this, type](LuaObject&, Sim::LevelResourceTracker*) -> Sim::SimAction* {
                mMade.push_back(type);
                return new Nothing;
            });
    }
    std::vector<std::string> mMade;

private:
    struct Nothing : Sim::SimAction {
        void Do(const Sim::Context&) const override {}
    };
};

TEST(SampleLevel, FirstCampaignLevelLoadsFromItsArchives)
{
    test_support::LogCapture log;
    ASSERT_NE(PHYSFS_init(nullptr), 0);
    ASSERT_NE(PHYSFS_mount((kSource + "/data").c_str(), nullptr, 1), 0);
    LuaLibManager::Initialize();
    LuaObjectManager::s_instance = new LuaObjectManager();
    {
        // The level's start actions spawn a character, so its attributes load with the level.
        Sim::cAttributesManager attributes;
        Sim::cAttributesManager::s_instance = &attributes;
        EncounterStandIns factory;
        Sim::SimActionFactory::mTheFactory = &factory;
        QuietScriptServices services;
        cDraskLevelDataManager manager(&services);
        manager.SetArchiveRoot(kSource + "/data-pc/levels/");
        ASSERT_TRUE(manager.LoadLevel("sample", "", false));
        std::shared_ptr<Sim::LevelData> level = manager.GetLevel("sample");
        ASSERT_TRUE(level);
        EXPECT_EQ(level->GetWidth(), 112);
        EXPECT_EQ(level->GetHeight(), 24);
        EXPECT_EQ(level->GetMapCollision()->mSegments.size() >= 7, true);
        EXPECT_EQ(level->mMovingPlatforms.size(), 1u);
        EXPECT_EQ(level->mLayers.size(), 4u);  // sky, hills, the play plane and the ledge's slab
        EXPECT_EQ(level->GetTutorials().size(), 4u);
        ASSERT_TRUE(level->mCheckpoints);
        EXPECT_EQ(level->mCheckpoints->GetCount(), 2u);
        EXPECT_EQ(level->mCheckpoints->FindCheckpointIndex("middle"), 1u);
        EXPECT_TRUE(level->mStartActions);
        EXPECT_EQ(services.mVBPath, "levels/sample/vertex_buffers");
        EXPECT_NE(attributes.GetAttributes(Util::HashI("thug")), nullptr) << "held by the level's spawn action";
        // The move, jump, attack and grab prompts, the pit's area effect, and
        // the waves the arena's region trigger starts.
        EXPECT_EQ(factory.mMade, (std::vector<std::string>{"tutorial", "tutorial", "tutorial", "tutorial",
                                                           "addareaeffect", "enemygeneratoraction"}));
        Sim::SimActionFactory::mTheFactory = nullptr;
        Sim::cAttributesManager::s_instance = nullptr;
    }
    delete LuaObjectManager::s_instance;
    LuaObjectManager::s_instance = nullptr;
    LuaLibManager::Finalize();
    PHYSFS_deinit();
}

}  // namespace
