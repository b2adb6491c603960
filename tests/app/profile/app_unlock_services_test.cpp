#include "app/profile/app_unlock_services.h"

#include <gtest/gtest.h>

#include "app/profile/profile_manager.h"
#include "app/profile/trophy_manager.h"
#include "tests/app/profile/profile_test_helpers.h"

namespace {

// The unlock rules reach the real profile manager, trophy manager and
// message queue through the application's services.
class AppUnlockServicesTest : public profile_test::StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        CreateProfileManager("anna");
        mApp->SetTrophyManager(&mTrophies);
    }
    void TearDown() override
    {
        mApp->SetTrophyManager(nullptr);
        DestroyProfileManager(nullptr);
        StoreFixture::TearDown();
    }
    std::vector<int32_t> Types()
    {
        std::vector<int32_t> types;
        for (const sMessage& m : TakeMessages())
            if (m.mType >= MSG_AchievementAwarded && m.mType <= MSG_UnlockConceptArt) types.push_back(m.mType);
        return types;
    }

    TrophyManager mTrophies;
};

TEST_F(AppUnlockServicesTest, AnUnlockIsAwardedAnnouncedAndSaved)
{
    UnlockItemData coat;
    coat.mID = 5;
    coat.mTrophy = "COAT";
    coat.mSwapSkin = 2;
    UnlockManager unlocks({coat}, &AppUnlockServices::Get());
    UnlockServices& services = unlocks.GetServices();
    const UnlockItemData& unlock = unlocks.GetUnlocks()[0];

    ProfileSaveData save;
    ASSERT_TRUE(ReadUserSaveData(services, 0, save));
    EXPECT_TRUE(save.IsEmpty());
    unlock.PerformUnlock(save, 1, 0, services);
    StoreUserSaveData(services, 0, save);
    EXPECT_EQ(ProfileManager::s_instance->mSaveDataDirtyUsers, (std::set<int>{0}));
    services.SaveAllSaveData(false);
    EXPECT_TRUE(ProfileManager::s_instance->mSaveDataDirtyUsers.empty());

    EXPECT_EQ(Types(), (std::vector<int32_t>{MSG_AchievementAwarded, MSG_UnlockCostume}));
    bool achieved = false;
    ASSERT_TRUE(Store::GetUserStats()->GetAchievement("COAT", &achieved));
    EXPECT_TRUE(achieved);
    ProfileSaveData stored;
    ASSERT_TRUE(ReadProfileSaveData(ReadRemote("anna.sav"), stored));
    EXPECT_TRUE(unlock.IsUnlocked(stored));

    // Awarding again what the user has posts the achievement only.
    unlocks.AwardAllUnlocks(0);
    EXPECT_EQ(Types(), (std::vector<int32_t>{MSG_AchievementAwarded}));
}

TEST_F(AppUnlockServicesTest, WithoutAProfileManagerThereIsNoSaveData)
{
    DestroyProfileManager(nullptr);
    UnlockServices& services = AppUnlockServices::Get();
    EXPECT_EQ(services.GetSaveDataBlob(0), nullptr);
    ProfileSaveData save;
    EXPECT_FALSE(ReadUserSaveData(services, 0, save));
    services.MarkSaveDataChanged(0);
    services.SaveAllSaveData(false);
    CreateProfileManager("anna");
}

}  // namespace
