#include <gtest/gtest.h>

#include "level/campaign.h"
#include "trigger_world.h"

namespace TriggerTest {
namespace {

// Sublevels A, B (from cp2) and C (from cp4) of one level.
std::vector<sCampaignDesc> ThreeSublevels()
{
    sCampaignDesc campaign;
    campaign.mName = "m";
    campaign.mLevels.emplace_back();
    sCampaignDesc::sCampaignLevel& level = campaign.mLevels.back();
    level.mLevel = "three";
    const char* starts[] = {"", "cp2", "cp4"};
    const char* names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        level.mSubLevels.emplace_back();
        level.mSubLevels.back().mName = names[i];
        level.mSubLevels.back().mStartCheckpoint = starts[i];
        level.mSubLevels.back().mEndCheckpoint = i < 2 ? starts[i + 1] : "";
    }
    return {campaign};
}

// The level's own checkpoint container answers the sublevel mapping, whether
// or not its initial checkpoint has a name.
TEST(CampaignCheckpoints, SublevelsOfALoadedLevel)
{
    const auto campaigns = ThreeSublevels();
    for (const char* initial : {"Name = 'start'", ""}) {
        const std::string table = std::string("{ Initial = {") + initial +
                                  "}, Checkpoints = { { Name = 'cp1' }, { Name = 'cp2' }, { Name = 'cp3' },"
                                  " { Name = 'cp4' }, { Name = 'cp5' } } }";
        bool ok = false;
        auto checkpoints = Load(table, nullptr, &ok);
        ASSERT_TRUE(ok) << table;
        const char* from[] = {"A", "A", "B", "B", "C", "C"};
        const char* ending[] = {"", "", "A", "", "B", ""};
        for (unsigned i = 0; i < 6; ++i) {
            sCampaignDesc::sCampaignLevel::sCampaignSubLevel sub;
            ASSERT_TRUE(CampaignHelper::GetSubLevelFromCheckpoint(campaigns, "m", "three", *checkpoints, i, sub))
                << initial << " " << i;
            EXPECT_EQ(sub.mName, from[i]) << initial << " " << i;
            const bool ends =
                CampaignHelper::GetSubLevelEndingAtCheckpoint(campaigns, "m", "three", *checkpoints, i, sub);
            EXPECT_EQ(ends ? sub.mName : "", ending[i]) << initial << " " << i;
        }
        sCampaignDesc::sCampaignLevel::sCampaignSubLevel sub;
        EXPECT_FALSE(CampaignHelper::GetSubLevelFromCheckpoint(campaigns, "m", "three", *checkpoints, 6, sub));
        EXPECT_FALSE(CampaignHelper::GetSubLevelEndingAtCheckpoint(campaigns, "m", "three", *checkpoints, 6, sub));
    }
}

}  // namespace
}  // namespace TriggerTest
