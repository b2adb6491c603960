#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "app/app_game_host.h"
#include "foundation/lua/lua_object.h"
#include "level/campaign.h"
#include "level/level_data.h"
#include "level/level_data_manager.h"
#include "presentation/cinematic.h"
#include "sim_triggers/checkpoint.h"

namespace {

// The cache as the lookups see it: levels and campaigns set by the test.
class Levels : public cDraskLevelDataManager {
public:
    std::shared_ptr<Sim::LevelData> GetLevel(const char* name) override
    {
        const auto it = mLevels.find(name ? name : "");
        return it == mLevels.end() ? nullptr : it->second;
    }
    bool GetCampaign(const char* name, sCampaignDesc& out) override
    {
        for (const sCampaignDesc& c : mCampaigns)
            if (c.mName == name) {
                out = c;
                return true;
            }
        return false;
    }
    std::map<std::string, std::shared_ptr<Sim::LevelData>> mLevels;
    std::vector<sCampaignDesc> mCampaigns;
};

// Checkpoints: the initial one (index 0), then cp1 to cp5 (indices 1 to 5).
std::shared_ptr<Sim::LevelData> MakeLevel()
{
    auto level = std::make_shared<Sim::LevelData>();
    level->mName = "docks";
    LuaObject lua;
    lua.NewState(nullptr);
    std::string text = "level = { Initial = { Name = 'start', SpawnLocation0 = {0, 0} }, Checkpoints = {";
    for (int i = 1; i <= 5; ++i)
        text += "{ Name = 'cp" + std::to_string(i) + "', SpawnLocation0 = {0, 0}, Region = { Type = 3, Position = {" +
                std::to_string(i * 1000) + ", 0}, Radius = 1 } },";
    text += "} }";
    EXPECT_TRUE(lua.DoString(text.c_str()));
    auto container = std::make_shared<Sim::CheckpointContainer>();
    EXPECT_TRUE(lua.PushTable("level"));
    EXPECT_TRUE(container->LoadLua(lua, &level->GetResourceTracker()));
    lua.PopTable();
    level->mCheckpoints = container;
    return level;
}

sCampaignDesc::sCampaignLevel::sCampaignSubLevel Sub(const char* name, const char* start, const char* end, int rp)
{
    sCampaignDesc::sCampaignLevel::sCampaignSubLevel sub;
    sub.mName = name;
    sub.mStartCheckpoint = start;
    sub.mEndCheckpoint = end;
    sub.mRichPresenceContext = rp;
    return sub;
}

class GameHostLookupsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mLevels.mLevels["docks"] = MakeLevel();
        sCampaignDesc campaign;
        campaign.mName = "main";
        sCampaignDesc::sCampaignLevel docks;
        docks.mLevel = "docks";
        docks.mSubLevels = {Sub("A", "", "cp2", 7), Sub("B", "cp2", "cp4", 8), Sub("C", "cp4", "", 9)};
        campaign.mLevels.push_back(docks);
        mLevels.mCampaigns.push_back(campaign);
        mParams.mCampaign = "main";
        mParams.mLevelName = "docks";
    }

    Levels mLevels;
    sDraskSimStartParams mParams;
};

TEST_F(GameHostLookupsTest, CheckpointsMapToTheirSubLevels)
{
    const char* expected[] = {"A", "A", "B", "B", "C", "C"};
    for (unsigned index = 0; index < 6; ++index) {
        Sim::sSubLevelInfo sub;
        ASSERT_TRUE(GameHostLookups::GetSubLevelFromCheckpoint(mLevels, mParams, index, sub)) << index;
        EXPECT_EQ(sub.mName, expected[index]) << index;
    }
    Sim::sSubLevelInfo sub;
    ASSERT_TRUE(GameHostLookups::GetSubLevelFromCheckpoint(mLevels, mParams, 2, sub));
    EXPECT_EQ(sub.mStartCheckpoint, "cp2");
    EXPECT_EQ(sub.mEndCheckpoint, "cp4");
    EXPECT_EQ(sub.mRichPresenceContext, 8);
    EXPECT_FALSE(GameHostLookups::GetSubLevelFromCheckpoint(mLevels, mParams, 6, sub));
}

TEST_F(GameHostLookupsTest, SubLevelsEndAtTheNextOnesStart)
{
    const struct {
        unsigned index;
        const char* ended;  // null: none ends there
    } cases[] = {{0, nullptr}, {1, nullptr}, {2, "A"}, {3, nullptr}, {4, "B"}, {5, nullptr}, {6, nullptr}};
    for (const auto& c : cases) {
        Sim::sSubLevelInfo sub;
        const bool found = GameHostLookups::GetSubLevelEndingAtCheckpoint(mLevels, mParams, c.index, sub);
        EXPECT_EQ(found, c.ended != nullptr) << c.index;
        if (found && c.ended) {
            EXPECT_EQ(sub.mName, c.ended) << c.index;
        }
    }
}

TEST_F(GameHostLookupsTest, UnknownCampaignsAndLevelsHaveNoSubLevels)
{
    const struct {
        const char* campaign;
        const char* level;
    } cases[] = {{"other", "docks"}, {"main", "harbour"}, {"", "docks"}};
    for (const auto& c : cases) {
        sDraskSimStartParams params = mParams;
        params.mCampaign = c.campaign;
        params.mLevelName = c.level;
        Sim::sSubLevelInfo sub;
        EXPECT_FALSE(GameHostLookups::GetSubLevelFromCheckpoint(mLevels, params, 0, sub)) << c.campaign << c.level;
        EXPECT_FALSE(GameHostLookups::GetSubLevelEndingAtCheckpoint(mLevels, params, 2, sub)) << c.campaign;
    }
}

TEST(GameHostIntroTest, TheIntroIsTheLevelSettingsCinematic)
{
    Sim::LevelData level;
    const auto intro = GameHostLookups::GetIntroCinematic(level);
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro.get(), level.GetSettings().mCinematic.get());
    EXPECT_TRUE(intro->IsEmpty());
}

}  // namespace
