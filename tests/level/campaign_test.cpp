#include "level/campaign.h"

#include <gtest/gtest.h>

#include <physfs.h>

#include <string>
#include <vector>

#include "foundation/hash.h"
#include "foundation/lua/lua_test_env.h"
#include "level/level_name.h"
#include "support/log_capture.h"

namespace {

using Sub = sCampaignDesc::sCampaignLevel::sCampaignSubLevel;

class Campaigns : public luatest::LuaEnv {
protected:
    bool LoadText(const std::string& text)
    {
        Write("campaigns.lua", text);
        LuaObjectManager::GetInstance()->ClearCache();  // the file changes under the same name
        return mList.LoadCampaignDefinitions();
    }
    cCampaignList mList;
};

const char* const kCampaigns = R"(
CampaignInfo = { Campaigns = {
  { name = "main", description = "The story", image = "main.png", startlevel = "lvl_a",
    tags = { "Default" },
    levels = {
      { level = "lvl_a", next = "lvl_b", tags = { "night" },
        sublevels = {
          { name = "A", RichPresenceContext = 1, image = "a.png", movie = "a.ogv" },
          { name = "B", startcp = "cp2", RichPresenceContext = 2.9 },
          { name = "C", startcp = "cp4", RichPresenceContext = -3.9 },
        },
        unlocks = {
          { difficulty = 1, unlock = 10 }, { difficulty = 2, unlock = 11 }, { difficulty = 1, unlock = 12 },
          { difficulty = "hard", unlock = 3 }, { difficulty = 0, unlock = 4 }, { difficulty = 5 },
          { difficulty = 6, unlock = "7" },
        },
      },
      { level = "lvl_b", next = "lvl_d", name = "whole", image = "b.png", movie = "b.ogv", RichPresenceContext = 0 },
      { level = "lvl_bad", sublevels = { { name = "s", RichPresenceContext = "soon" } } },
      { level = "lvl_notable", sublevels = { { name = "s", RichPresenceContext = 1 }, "oops" } },
      { level = "lvl_nocontext", name = "n" },
      { level = "../up", RichPresenceContext = 1 },
      { level = "lvl_e", next = "a/b", RichPresenceContext = 1 },
      { level = "lvl_d", RichPresenceContext = "7" },
    },
  },
  { name = "together", startlevel = "../../etc", tags = { "coop", "default" }, levels = {} },
  { name = "main", description = "a second campaign of the same name" },
} }
)";

TEST_F(Campaigns, FileReadsIntoRecords)
{
    test_support::LogCapture log;
    ASSERT_TRUE(LoadText(kCampaigns));
    const std::vector<sCampaignDesc>& all = mList.GetCampaigns();
    ASSERT_EQ(all.size(), 3u);

    const sCampaignDesc& main = all[0];
    EXPECT_EQ(main.mName, "main");
    EXPECT_EQ(main.mDescription, "The story");
    EXPECT_EQ(main.mImage, "main.png");
    EXPECT_EQ(main.mStartLevel, "lvl_a");
    EXPECT_EQ(main.mTags.m_tags, std::vector<unsigned>{Util::Hash("default")});

    // Malformed sublevels and names that are no level names drop their level.
    std::vector<std::string> names;
    for (const auto& level : main.mLevels) names.push_back(level.mLevel);
    EXPECT_EQ(names, (std::vector<std::string>{"lvl_a", "lvl_b", "lvl_d"}));
    EXPECT_TRUE(log.Contains("ERROR: Expected RichPresenceContext field in the sublevel table for \"s\""));
    EXPECT_TRUE(log.Contains("ERROR: Expected RichPresenceContext field in the sublevel table for \"n\""));
    EXPECT_TRUE(log.Contains("ERROR: Expected table in sublevels table for level but found something else"));
    EXPECT_TRUE(log.Contains("\"../up\" is not a valid level name"));
    EXPECT_TRUE(log.Contains("\"a/b\" is not a valid level name"));

    const auto& a = main.mLevels[0];
    EXPECT_EQ(a.mNext, "lvl_b");
    EXPECT_EQ(a.mTags.m_tags, std::vector<unsigned>{Util::Hash("night")});
    const struct {
        const char *name, *start, *end, *image, *movie;
        int context;
    } subs[] = {
        {"A", "", "cp2", "a.png", "a.ogv", 1},
        {"B", "cp2", "cp4", "", "", 2},
        {"C", "cp4", "", "", "", -3},
    };
    ASSERT_EQ(a.mSubLevels.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const Sub& s = a.mSubLevels[i];
        EXPECT_EQ(s.mName, subs[i].name);
        EXPECT_EQ(s.mStartCheckpoint, subs[i].start) << i;
        EXPECT_EQ(s.mEndCheckpoint, subs[i].end) << i;
        EXPECT_EQ(s.mImage, subs[i].image);
        EXPECT_EQ(s.mMovie, subs[i].movie);
        EXPECT_EQ(s.mRichPresenceContext, subs[i].context) << i;
    }
    // Non-numeric entries are skipped; a later difficulty replaces an earlier one.
    EXPECT_EQ(a.mUnlocks, (std::map<int, int>{{0, 4}, {1, 12}, {2, 11}, {6, 7}}));

    // Without "sublevels" the level is its one sublevel; 0 is a context.
    const auto& b = main.mLevels[1];
    ASSERT_EQ(b.mSubLevels.size(), 1u);
    EXPECT_EQ(b.mSubLevels[0].mName, "whole");
    EXPECT_EQ(b.mSubLevels[0].mImage, "b.png");
    EXPECT_EQ(b.mSubLevels[0].mMovie, "b.ogv");
    EXPECT_EQ(b.mSubLevels[0].mRichPresenceContext, 0);
    EXPECT_TRUE(b.mSubLevels[0].mStartCheckpoint.empty());
    EXPECT_TRUE(b.mSubLevels[0].mEndCheckpoint.empty());
    EXPECT_TRUE(b.mUnlocks.empty());
    EXPECT_EQ(main.mLevels[2].mSubLevels[0].mRichPresenceContext, 7);  // a numeric string

    // An invalid start level is logged and left empty; the campaign stays.
    EXPECT_EQ(all[1].mName, "together");
    EXPECT_TRUE(all[1].mStartLevel.empty());
    EXPECT_TRUE(log.Contains("\"../../etc\", which is not a valid level name"));

    // Lookups are exact and take the first match.
    sCampaignDesc found;
    ASSERT_TRUE(mList.GetCampaign("main", found));
    EXPECT_EQ(found.mDescription, "The story");
    found.mName = "untouched";
    EXPECT_FALSE(mList.GetCampaign("Main", found));
    EXPECT_EQ(found.mName, "untouched");
    sCampaignDesc::sCampaignLevel level;
    ASSERT_TRUE(main.GetCampaignLevel("lvl_b", level));
    EXPECT_EQ(level.mNext, "lvl_d");
    level.mNext = "untouched";
    EXPECT_FALSE(main.GetCampaignLevel("LVL_B", level));
    EXPECT_EQ(level.mNext, "untouched");
}

TEST_F(Campaigns, MissingPartsGiveAnEmptyList)
{
    const struct {
        const char* text;  // null: no file at all
        bool loads;
    } cases[] = {
        {nullptr, false},
        {"this is not lua", false},
        {"Other = {}", true},
        {"CampaignInfo = {}", true},
        {"CampaignInfo = { Campaigns = {} }", true},
    };
    for (const auto& c : cases) {
        if (c.text) {
            EXPECT_EQ(LoadText(kCampaigns), true);  // a full list first, to see it replaced
            EXPECT_EQ(LoadText(c.text), c.loads) << c.text;
        } else {
            EXPECT_FALSE(mList.LoadCampaignDefinitions("nosuchfile.lua"));
        }
        EXPECT_TRUE(mList.GetCampaigns().empty()) << (c.text ? c.text : "no file");
    }
}

TEST_F(Campaigns, DefaultCampaignsByTag)
{
    const struct {
        const char* tags[3];  // one tag string per campaign, "" for none
        int sp, mp;           // index of the expected campaign, -1 for none
    } cases[] = {
        {{"'default'", "'default', 'coop'", ""}, 0, 1},
        {{"'coop'", "'coop', 'default'", "'default'"}, 2, 1},
        {{"", "'coop'", "'other'"}, -1, -1},
        {{"'default', 'extra'", "'default'", ""}, 0, -1},
        {{"'DEFAULT', 'Coop'", "", ""}, -1, 0},
    };
    for (const auto& c : cases) {
        std::string text = "CampaignInfo = { Campaigns = {";
        for (int i = 0; i < 3; ++i)
            text += "{ name = 'c" + std::to_string(i) + "', tags = {" + c.tags[i] + "} },";
        ASSERT_TRUE(LoadText(text + "} }"));
        const sCampaignDesc* sp = mList.FindDefaultSPCampaign();
        const sCampaignDesc* mp = mList.FindDefaultMPCampaign();
        EXPECT_EQ(sp ? int(sp - mList.GetCampaigns().data()) : -1, c.sp) << text;
        EXPECT_EQ(mp ? int(mp - mList.GetCampaigns().data()) : -1, c.mp) << text;
    }
}

// The checkpoint container's answers: index 0 is the initial checkpoint.
struct FakeCheckpoint {
    std::string name;
    const char* GetName() const { return name.c_str(); }
};
struct FakeCheckpoints {
    std::vector<FakeCheckpoint> all;
    unsigned FindCheckpointIndex(const char* name) const
    {
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].name == name) return unsigned(i);
        return unsigned(all.size());
    }
    const FakeCheckpoint* GetCheckpointAtIndex(unsigned index) const
    {
        return index < all.size() ? &all[index] : nullptr;
    }
    unsigned GetCount() const { return unsigned(all.size()); }
};

TEST_F(Campaigns, SubLevelsFromCheckpoints)
{
    ASSERT_TRUE(LoadText(R"(CampaignInfo = { Campaigns = {
      { name = "m", levels = {
        { level = "three", sublevels = {
            { name = "A", RichPresenceContext = 1 },
            { name = "B", startcp = "cp2", RichPresenceContext = 2 },
            { name = "C", startcp = "CP4", RichPresenceContext = 3 } } },
        { level = "one", name = "whole", RichPresenceContext = 4 } } },
      { name = "m", levels = { { level = "other", name = "x", RichPresenceContext = 5 } } } } })"));
    const FakeCheckpoints cps{{{"start"}, {"cp1"}, {"cp2"}, {"cp3"}, {"CP4"}, {"cp5"}}};
    const auto& all = mList.GetCampaigns();

    const struct {
        unsigned index;
        const char* from;    // GetSubLevelFromCheckpoint, "" for false
        const char* ending;  // GetSubLevelEndingAtCheckpoint, "" for false
    } cases[] = {
        {0, "A", ""}, {1, "A", ""}, {2, "B", "A"}, {3, "B", ""}, {4, "C", "B"}, {5, "C", ""}, {6, "", ""}, {99, "", ""},
    };
    for (const auto& c : cases) {
        Sub sub;
        const bool from = CampaignHelper::GetSubLevelFromCheckpoint(all, "m", "three", cps, c.index, sub);
        EXPECT_EQ(from ? sub.mName : "", c.from) << c.index;
        sub = Sub();
        const bool ending = CampaignHelper::GetSubLevelEndingAtCheckpoint(all, "m", "three", cps, c.index, sub);
        EXPECT_EQ(ending ? sub.mName : "", c.ending) << c.index;
    }
    // A level without sublevels is one sublevel over all its checkpoints.
    Sub sub;
    for (unsigned i = 0; i < cps.GetCount(); ++i) {
        ASSERT_TRUE(CampaignHelper::GetSubLevelFromCheckpoint(all, "m", "one", cps, i, sub)) << i;
        EXPECT_EQ(sub.mName, "whole");
    }
    EXPECT_FALSE(CampaignHelper::GetSubLevelFromCheckpoint(all, "m", "one", cps, cps.GetCount(), sub));

    // The end checkpoint is compared without regard to case. With "cp2"
    // renamed, sublevel A runs on to the end, and still ends at "CP2".
    FakeCheckpoints upper = cps;
    upper.all[2].name = "CP2";
    ASSERT_TRUE(CampaignHelper::GetSubLevelEndingAtCheckpoint(all, "m", "three", upper, 2, sub));
    EXPECT_EQ(sub.mName, "A");
    ASSERT_EQ(CampaignHelper::SameCheckpointName("cp2", "CP2"), true);
    EXPECT_FALSE(CampaignHelper::SameCheckpointName("cp2", "cp"));
    EXPECT_FALSE(CampaignHelper::SameCheckpointName("cp", "cp2"));
    EXPECT_FALSE(CampaignHelper::SameCheckpointName("cp", nullptr));

    // Unknown campaigns and levels, and levels of a later campaign of the same name.
    EXPECT_FALSE(CampaignHelper::GetSubLevelFromCheckpoint(all, "M", "three", cps, 0, sub));
    EXPECT_FALSE(CampaignHelper::GetSubLevelFromCheckpoint(all, "m", "nope", cps, 0, sub));
    EXPECT_FALSE(CampaignHelper::GetSubLevelFromCheckpoint(all, "m", "other", cps, 0, sub));
}

TEST_F(Campaigns, SampleDataNamesValidLevels)
{
    // The shipped campaign list, read the way the game reads it.
    const std::string data = std::string(DRASK_FIXTURES_DIR) + "/../../data";
    ASSERT_NE(PHYSFS_mount(data.c_str(), "sample", 1), 0);
    test_support::LogCapture log;
    ASSERT_TRUE(mList.LoadCampaignDefinitions("sample/campaigns.lua"));
    ASSERT_FALSE(mList.GetCampaigns().empty());
    const sCampaignDesc* sp = mList.FindDefaultSPCampaign();
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp, &mList.GetCampaigns().front());
    EXPECT_EQ(sp->mStartLevel, "sample");
    ASSERT_FALSE(sp->mLevels.empty());
    EXPECT_EQ(sp->mLevels.front().mLevel, "sample");
    for (const sCampaignDesc& campaign : mList.GetCampaigns())
        for (const auto& level : campaign.mLevels) {
            EXPECT_TRUE(Sim::IsValidLevelName(level.mLevel)) << level.mLevel;
            EXPECT_FALSE(level.mSubLevels.empty()) << level.mLevel;
        }
    EXPECT_EQ(log.Count(), 0u) << log.Lines().front();
}

TEST(LevelName, OnlyPlainNamesPass)
{
    const std::string longest(Sim::kMaxLevelNameLength, 'a');
    const struct {
        std::string name;
        bool ok;
    } cases[] = {
        {"sample", true},
        {"campaign_1b_train", true},
        {"Level-2", true},
        {longest, true},
        {longest + "a", false},
        {"", false},
        {"..", false},
        {"a..b", false},
        {".hidden", false},
        {"../../etc", false},
        {"semi;colon", false},
        {"a/b", false},
        {"a\\b", false},
        {"/abs", false},
        {"c:level", false},
        {"lvl.slev", false},
        {"has space", false},
        {"tab\tname", false},
        {std::string("nul\0name", 8), false},
        {"caf\xc3\xa9", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sim::IsValidLevelName(c.name), c.ok) << c.name;
        if (c.name.find('\0') == std::string::npos) {
            EXPECT_EQ(Sim::IsValidLevelName(c.name.c_str()), c.ok) << c.name;
        }
    }
    EXPECT_FALSE(Sim::IsValidLevelName(static_cast<const char*>(nullptr)));
}

}  // namespace
