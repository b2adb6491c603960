#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "foundation/hash.h"
#include "foundation/lua/lua_test_env.h"
#include "sim/unlock.h"
#include "support/log_capture.h"
#include "unlock_test_support.h"

namespace {

using UnlockTest::RecordingServices;

// Hashes of the save counters, computed apart from the program
// (h = h * 65599 + lower-case byte, 32 bits).
constexpr uint32_t kUnlock7 = 0x6E087AB3u;
constexpr uint32_t kShotgun = 0xF311C7A6u;
constexpr uint32_t kUnlockTotalKills = 0xF72D5031u;

TEST(UnlockItemDataTest, SaveCounterIsUnlockFollowedByTheDecimalId)
{
    const struct {
        int id;
        uint32_t hash;
    } cases[] = {
        {7, kUnlock7}, {-3, 0x8EBF2FCAu}, {0, 0x6E087AACu}, {INT_MAX, 0x4CA034D0u}, {INT_MIN, 0x50E73C76u},
    };
    for (const auto& c : cases) {
        UnlockItemData unlock;
        unlock.mID = c.id;
        EXPECT_EQ(unlock.GetSaveCounterID(), c.hash) << c.id;
    }
}

TEST(UnlockItemDataTest, UnlockedExactlyWhenTheSaveCounterIsAboveZero)
{
    UnlockItemData unlock;
    unlock.mID = 7;
    const struct {
        bool present;
        int value;
        bool unlocked;
    } cases[] = {{false, 0, false}, {true, 0, false}, {true, -1, false}, {true, 1, true}, {true, 5, true}};
    for (const auto& c : cases) {
        ProfileSaveData save;
        if (c.present) save.SetCounter(kUnlock7, c.value, ProfileSaveData::AGGREGATE_REPLACE);
        EXPECT_EQ(unlock.IsUnlocked(save), c.unlocked) << c.present << " " << c.value;
    }
}

TEST(UnlockItemDataTest, SatisfiedByTheRequirementCounterReachingItsMinimum)
{
    const struct {
        uint32_t counter;  // 0: the unlock has no requirement counter
        int minimum;
        bool present;
        int value;
        bool satisfied;
    } cases[] = {
        {kUnlockTotalKills, 100, true, 100, true},
        {kUnlockTotalKills, 100, true, 99, false},
        {kUnlockTotalKills, 100, true, 101, true},
        {kUnlockTotalKills, 100, false, 0, false},
        {kUnlockTotalKills, 0, false, 0, false},
        // Signed: a negative value stays below a positive minimum.
        {kUnlockTotalKills, 1, true, -5, false},
        {kUnlockTotalKills, -10, true, -5, true},
        // Without a counter never, whatever the minimum and the save hold.
        {0, 0, true, 100, false},
        {0, -1, false, 0, false},
    };
    for (const auto& c : cases) {
        UnlockItemData unlock;
        unlock.mRequirementCounter = c.counter;
        unlock.mRequirementMinimum = c.minimum;
        ProfileSaveData save;
        if (c.present) save.SetCounter(c.counter, c.value, ProfileSaveData::AGGREGATE_REPLACE);
        EXPECT_EQ(unlock.IsSatisfied(save), c.satisfied) << c.counter << " " << c.minimum << " " << c.value;
    }
}

TEST(UnlockItemDataTest, OneEarnedDependentIsEnough)
{
    std::vector<UnlockItemData> all(3);
    all[0].mID = 4;
    all[1].mID = 9;
    all[2].mID = 5;
    ProfileSaveData onlyNine;
    onlyNine.SetCounter(all[1].GetSaveCounterID(), 1, ProfileSaveData::AGGREGATE_REPLACE);
    ProfileSaveData fiveAtZero;
    fiveAtZero.SetCounter(all[2].GetSaveCounterID(), 0, ProfileSaveData::AGGREGATE_REPLACE);
    const ProfileSaveData none;

    const struct {
        std::vector<int32_t> dependents;
        const ProfileSaveData* save;
        bool satisfied;
    } cases[] = {
        {{}, &none, true},          {{4, 9}, &onlyNine, true}, {{9, 4}, &onlyNine, true},
        {{4, 9}, &none, false},     {{42}, &onlyNine, false},   // no unlock has the id
        {{42, 9}, &onlyNine, true}, {{5}, &fiveAtZero, false},  // counter present but not above 0
    };
    for (const auto& c : cases) {
        UnlockItemData unlock;
        unlock.mDependents = c.dependents;
        EXPECT_EQ(unlock.IsDependentsSatisfied(all, *c.save), c.satisfied) << testing::PrintToString(c.dependents);
    }
}

TEST(UnlockItemDataTest, PerformingAwardsMarksAndAnnouncesInOrder)
{
    RecordingServices services;
    UnlockItemData unlock;
    unlock.mID = 7;
    unlock.mTrophy = "Sharpshooter";
    unlock.mGamerPic = 0;
    unlock.mSwapSkin = 2;
    unlock.mWeapon = "shotgun";
    unlock.mArtFilename = "art/sketch.png";
    ProfileSaveData save;

    unlock.PerformUnlock(save, 1, 3, services);

    EXPECT_EQ(services.mCalls, (std::vector<std::string>{"trophy Sharpshooter", "picture 13", "message 41",
                                                         "message 42", "message 43"}));
    ASSERT_EQ(services.mTrophies.size(), 1u);
    EXPECT_EQ(services.mTrophies[0].mUser, 3);
    EXPECT_EQ(services.mTrophies[0].mUnlock, &unlock);
    EXPECT_EQ(services.mPictures[0], std::make_pair(3, 13));
    for (const sMessage& message : services.mMessages) {
        EXPECT_EQ(message.mArg1, 3);
        EXPECT_EQ(message.mObject, &unlock);
    }
    int value = 0;
    ASSERT_TRUE(save.GetCounter(kUnlock7, value));
    EXPECT_EQ(value, 1);
    ASSERT_EQ(save.GetWeaponUnlocks().size(), 1u);
    EXPECT_EQ(save.GetWeaponUnlocks().begin()->mWeaponHash, kShotgun);
    EXPECT_EQ(save.GetWeaponUnlocks().begin()->mDifficulty, 1);

    // Again, at another difficulty: the notices come again (callers guard),
    // the counter is set, not added to, and the weapon keeps its first difficulty.
    unlock.PerformUnlock(save, 2, 3, services);
    EXPECT_EQ(services.mMessages.size(), 6u);
    ASSERT_TRUE(save.GetCounter(kUnlock7, value));
    EXPECT_EQ(value, 1);
    ASSERT_EQ(save.GetWeaponUnlocks().size(), 1u);
    EXPECT_EQ(save.GetWeaponUnlocks().begin()->mDifficulty, 1);
}

TEST(UnlockItemDataTest, PerformingAnUnlockWithoutRewardsOnlySetsTheCounter)
{
    RecordingServices services;
    UnlockItemData unlock;
    unlock.mID = 7;
    ProfileSaveData save;
    save.SetCounter(kUnlock7, 5, ProfileSaveData::AGGREGATE_REPLACE);
    unlock.PerformUnlock(save, 0, 0, services);
    EXPECT_TRUE(services.mCalls.empty());
    int value = 0;
    ASSERT_TRUE(save.GetCounter(kUnlock7, value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(save.GetWeaponUnlocks().empty());
}

// ---------------------------------------------------------------------------

class UnlockFileTest : public luatest::LuaEnv {
protected:
    std::vector<UnlockItemData> LoadText(const std::string& text, bool* loaded = nullptr)
    {
        Write("unlocks.lua", text);
        UnlockManager manager;
        if (loaded) *loaded = manager.IsLoaded();
        return manager.GetUnlocks();
    }
};

TEST_F(UnlockFileTest, ReadsEveryKeyInFileOrder)
{
    const auto unlocks = LoadText(R"(
unlocks = {
    { id = 3, name = "Red Coat", desc = "A coat", image = "img/coat.png", swf = "ui/coat.gmv",
      requirements = { counter = "TotalKills", minval = 100, dependent = { 9, "4", 2.9, "x", {} } },
      reward = { trophy = "Coat", weapon = "Shotgun", outfit = 2, gamerpic = 4, art = "art/coat.png" } },
    { id = "-8", reward = { outfit = 4294967301, gamerpic = "0" } },
    { id = 12.75, requirements = { minval = "7" } },
    { },
}
)");
    ASSERT_EQ(unlocks.size(), 4u);
    const UnlockItemData& a = unlocks[0];
    EXPECT_EQ(a.GetID(), 3);
    EXPECT_STREQ(a.GetName(), "Red Coat");
    EXPECT_STREQ(a.GetDesc(), "A coat");
    EXPECT_STREQ(a.GetImagePath(), "img/coat.png");
    EXPECT_EQ(a.GetSWFPath(), "ui/coat.gmv");
    EXPECT_EQ(a.mRequirementCounter, kUnlockTotalKills);  // hashed without case
    EXPECT_EQ(a.mRequirementMinimum, 100);
    EXPECT_EQ(a.mDependents, (std::vector<int32_t>{9, 4, 2}));
    EXPECT_STREQ(a.GetTrophy(), "Coat");
    EXPECT_STREQ(a.GetWeapon(), "Shotgun");
    EXPECT_EQ(a.GetSwapSkin(), 2u);
    EXPECT_EQ(a.GetGamerPic(), 4);
    EXPECT_STREQ(a.GetArtFilename(), "art/coat.png");

    const UnlockItemData& b = unlocks[1];
    EXPECT_EQ(b.GetID(), -8);
    EXPECT_EQ(b.GetSwapSkin(), 5u);  // low 32 bits of 2^32 + 5
    EXPECT_EQ(b.GetGamerPic(), 0);
    EXPECT_EQ(b.mRequirementCounter, 0u);
    EXPECT_TRUE(b.mDependents.empty());

    EXPECT_EQ(unlocks[2].GetID(), 12);
    EXPECT_EQ(unlocks[2].mRequirementMinimum, 7);

    // Absent keys keep their defaults.
    const UnlockItemData& d = unlocks[3];
    EXPECT_EQ(d.GetID(), -1);
    EXPECT_STREQ(d.GetName(), "");
    EXPECT_STREQ(d.GetWeapon(), "");
    EXPECT_EQ(d.GetSwapSkin(), 0u);
    EXPECT_EQ(d.GetGamerPic(), -1);
    EXPECT_EQ(d.mRequirementMinimum, 0);
}

TEST_F(UnlockFileTest, KeysOfTheWrongTypeKeepTheirDefaults)
{
    const auto unlocks = LoadText(R"(
unlocks = {
    { id = "seven", name = {}, requirements = "none", reward = 5 },
    { id = 1, requirements = { counter = {}, minval = "many", dependent = 3 },
      reward = { trophy = true, outfit = "two", gamerpic = {} } },
}
)");
    ASSERT_EQ(unlocks.size(), 2u);
    EXPECT_EQ(unlocks[0].GetID(), -1);
    EXPECT_STREQ(unlocks[0].GetName(), "");
    EXPECT_EQ(unlocks[1].GetID(), 1);
    EXPECT_EQ(unlocks[1].mRequirementCounter, 0u);
    EXPECT_EQ(unlocks[1].mRequirementMinimum, 0);
    EXPECT_TRUE(unlocks[1].mDependents.empty());
    EXPECT_STREQ(unlocks[1].GetTrophy(), "");
    EXPECT_EQ(unlocks[1].GetSwapSkin(), 0u);
    EXPECT_EQ(unlocks[1].GetGamerPic(), -1);
}

TEST_F(UnlockFileTest, LongCounterNamesAreCutAtSixtyThreeCharacters)
{
    const std::string longName(80, 'k');
    const auto unlocks = LoadText("unlocks = { { id = 1, requirements = { counter = '" + longName + "' } } }");
    ASSERT_EQ(unlocks.size(), 1u);
    EXPECT_EQ(unlocks[0].mRequirementCounter, Util::HashI(std::string(63, 'k').c_str()));
}

TEST_F(UnlockFileTest, DuplicateIdsStayAndLookupsFindTheFirst)
{
    Write("unlocks.lua", "unlocks = { { id = 5, name = 'first' }, { id = 6 }, { id = 5, name = 'second' } }");
    UnlockManager manager;
    ASSERT_EQ(manager.GetUnlocks().size(), 3u);
    ASSERT_NE(manager.FindUnlockable(5), nullptr);
    EXPECT_STREQ(manager.FindUnlockable(5)->GetName(), "first");
    EXPECT_EQ(manager.FindUnlockable(5), &manager.GetUnlocks()[0]);
    EXPECT_EQ(manager.FindUnlockable(7), nullptr);
}

TEST_F(UnlockFileTest, EntriesThatAreNotTablesAreSkippedWithALogLine)
{
    test_support::LogCapture log;
    const auto unlocks = LoadText("unlocks = { 5, { id = 1 }, 'two', { id = 2 } }");
    ASSERT_EQ(unlocks.size(), 2u);
    EXPECT_EQ(unlocks[0].GetID(), 1);
    EXPECT_EQ(unlocks[1].GetID(), 2);
    EXPECT_EQ(log.Count("is not a table"), 2);
}

TEST_F(UnlockFileTest, ABadFileGivesAnEmptyList)
{
    const struct {
        const char* text;  // null: no file
        const char* why;
    } cases[] = {
        {nullptr, "missing"},
        {"unlocks = { { id = 1 }", "broken Lua"},
        {"other = { { id = 1 } }", "no table unlocks"},
        {"unlocks = 4", "unlocks is not a table"},
        {"error('refused')", "raises an error"},
    };
    for (const auto& c : cases) {
        test_support::LogCapture log;
        if (c.text)
            Write("unlocks.lua", c.text);
        else
            std::remove((mDir + "/unlocks.lua").c_str());
        LuaObjectManager::s_instance->ClearCache();
        UnlockManager manager;
        EXPECT_TRUE(manager.GetUnlocks().empty()) << c.why;
        EXPECT_FALSE(manager.IsLoaded()) << c.why;
        EXPECT_EQ(manager.FindUnlockable(1), nullptr) << c.why;
        EXPECT_TRUE(log.Contains("there are no unlocks")) << c.why;
    }
}

TEST_F(UnlockFileTest, TheSampleDataFileLoads)
{
    ASSERT_NE(PHYSFS_mount(DRASK_FIXTURES_DIR "/../../data", nullptr, 1), 0);
    UnlockManager manager;
    EXPECT_TRUE(manager.IsLoaded());
    ASSERT_EQ(manager.GetUnlocks().size(), 4u);
    for (const UnlockItemData& unlock : manager.GetUnlocks())
        EXPECT_EQ(manager.FindUnlockable(unlock.GetID()), &unlock) << "ids are unique";
    EXPECT_EQ(manager.FindUnlockable(3)->mDependents, (std::vector<int32_t>{2}));
    EXPECT_EQ(manager.FindUnlockable(2)->mRequirementCounter, 0xF4DC60C5u);  // "maxcombocount"
}

// ---------------------------------------------------------------------------

class AwardAllTest : public testing::Test {
protected:
    AwardAllTest()
    {
        mList.resize(4);
        mList[0].mID = 1;
        mList[0].mTrophy = "First";
        mList[0].mGamerPic = 2;
        mList[0].mSwapSkin = 3;
        mList[1].mID = 2;  // unlocked, rewards nothing to award again
        mList[1].mWeapon = "rifle";
        mList[2].mID = 3;  // not unlocked
        mList[2].mTrophy = "Third";
        mList[3].mID = 4;
        mList[3].mGamerPic = 0;
    }
    std::vector<UnlockItemData> mList;
    RecordingServices mServices;
};

TEST_F(AwardAllTest, AwardsAgainWhatTheUserHasAndChangesNothing)
{
    UnlockManager manager(mList, &mServices);
    ProfileSaveData save;
    for (int index : {0, 1, 3})
        save.SetCounter(manager.GetUnlocks()[index].GetSaveCounterID(), 1, ProfileSaveData::AGGREGATE_REPLACE);
    mServices.Put(2, save);
    const std::vector<char> before = mServices.mBlobs[2];

    manager.AwardAllUnlocks(2);

    EXPECT_EQ(mServices.mCalls, (std::vector<std::string>{"trophy First", "picture 15", "picture 13"}));
    ASSERT_EQ(mServices.mTrophies.size(), 1u);
    EXPECT_EQ(mServices.mTrophies[0].mUser, 2);
    EXPECT_EQ(mServices.mTrophies[0].mUnlock, &manager.GetUnlocks()[0]);
    EXPECT_EQ(mServices.mBlobs[2], before);
    EXPECT_TRUE(mServices.mChanged.empty());
    EXPECT_EQ(mServices.mSaves, 0);
}

TEST_F(AwardAllTest, NoProfileEmptyOrUnreadableSaveDataAwardsNothing)
{
    UnlockManager manager(mList, &mServices);
    mServices.mNoProfile.insert(0);
    manager.AwardAllUnlocks(0);
    manager.AwardAllUnlocks(1);  // a profile without a blob

    ProfileSaveData save;
    save.SetCounter(manager.GetUnlocks()[0].GetSaveCounterID(), 1, ProfileSaveData::AGGREGATE_REPLACE);
    mServices.Put(2, save);
    mServices.mBlobs[2].resize(mServices.mBlobs[2].size() - 1);
    test_support::LogCapture log;
    manager.AwardAllUnlocks(2);

    EXPECT_TRUE(mServices.mCalls.empty());
    EXPECT_TRUE(log.Contains("save data of user 2 does not read"));
}

TEST_F(AwardAllTest, AManagerWithoutServicesAwardsNothing)
{
    UnlockManager manager(mList);
    manager.AwardAllUnlocks(0);
    ProfileSaveData save;
    manager.GetUnlocks()[0].PerformUnlock(save, 0, 0, manager.GetServices());
    EXPECT_TRUE(manager.GetUnlocks()[0].IsUnlocked(save));
}

}  // namespace
