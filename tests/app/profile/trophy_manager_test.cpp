#include "app/profile/trophy_manager.h"

#include <gtest/gtest.h>

#include "app/app_interface.h"
#include "tests/app/profile/profile_test_helpers.h"

class Achievements : public profile_test::StoreFixture {};

TEST_F(Achievements, AwardSetsStoresAndPostsMessage40EveryTime)
{
    TrophyManager trophies;
    const int item = 0;
    trophies.AwardTrophy(1, "FIRST_BLOOD", &item);
    trophies.AwardTrophy(1, "FIRST_BLOOD", &item);
    std::vector<sMessage> posted = TakeMessages();
    ASSERT_EQ(posted.size(), 2u);
    for (const sMessage& m : posted) {
        EXPECT_EQ(m.mType, MSG_AchievementAwarded);
        EXPECT_EQ(m.mArg1, 1);
        EXPECT_EQ(m.mObject, &item);
        EXPECT_FALSE(m.mFlag);
        EXPECT_EQ(m.mArg2, 0);
    }
    EXPECT_NE(mLog.Lines().front().find("TrophyManager::AwardTrophy -- userID 1 got an achievement 'FIRST_BLOOD'!"),
              std::string::npos);
    bool achieved = false;
    ASSERT_TRUE(Store::GetUserStats()->GetAchievement("FIRST_BLOOD", &achieved));
    EXPECT_TRUE(achieved);
    // The statistics were stored: a fresh client reads them back.
    Store::Shutdown();
    Store::Init(mRoot);
    achieved = false;
    ASSERT_TRUE(Store::GetUserStats()->GetAchievement("FIRST_BLOOD", &achieved));
    EXPECT_TRUE(achieved);

    EXPECT_TRUE(trophies.ResetData());
    ASSERT_TRUE(Store::GetUserStats()->GetAchievement("FIRST_BLOOD", &achieved));
    EXPECT_FALSE(achieved);
}

TEST_F(Achievements, WithoutTheStoreOnlyLogs)
{
    Store::Shutdown();
    TrophyManager trophies;
    trophies.AwardTrophy(0, "ANY", nullptr);
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(mLog.Lines().size(), 1u);
    EXPECT_FALSE(trophies.ResetData());
}

TEST_F(Achievements, ThroughTheApplicationHelper)
{
    // The helper reaches the manager that the application owns.
    TrophyManager trophies;
    mApp->SetTrophyManager(&trophies);
    EXPECT_TRUE(AppHelper::AwardTrophy(2, "HELPER", nullptr));
    mApp->SetTrophyManager(nullptr);
    std::vector<sMessage> posted = TakeMessages();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].mArg1, 2);
}

TEST_F(Achievements, ListenerAndCallbacksLastAsLongAsTheManager)
{
    const size_t before = mApp->GetMessageQueue().CountListeners();
    {
        TrophyManager trophies;
        EXPECT_EQ(mApp->GetMessageQueue().CountListeners(), before + 1);
        EXPECT_TRUE(trophies.Ready());
        std::vector<const void*> queued = {&trophies};
        trophies.GetQueuedTrophyList(0, queued);
        EXPECT_EQ(queued.size(), 1u);
        Store::GetUserStats()->RequestCurrentStats();
        Store::RunCallbacks();
    }
    EXPECT_EQ(mApp->GetMessageQueue().CountListeners(), before);
    // No callback of the deleted manager runs.
    Store::GetUserStats()->StoreStats();
    Store::RunCallbacks();
}
