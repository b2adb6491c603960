#include "app/profile/profile_query.h"

#include <gtest/gtest.h>
#include <physfs.h>

#include <memory>

#include "app/load_tasks.h"
#include "app/profile/profile_manager.h"
#include "foundation/hash.h"
#include "sim/drask_game_item.h"
#include "sim/game_item_manager.h"
#include "sim_game/local_game.h"
#include "tests/app/app_driver.h"
#include "tests/app/profile/profile_test_helpers.h"

using namespace ProfileQuery;

namespace {

const Sim::eDifficulty kNormal = Sim::eDifficulty(1);
const Sim::eDifficulty kHard = Sim::eDifficulty(2);

void SetTime(ProfileSaveData& data, const char* level, const char* sublevel, int ms, int difficulty = 1)
{
    char name[128];
    std::snprintf(name, sizeof name, "complete_%d_%s_%s", difficulty, level, sublevel);
    data.SetCounter(Util::HashI(name), ms, ProfileSaveData::AGGREGATE_REPLACE);
}

}  // namespace

class CampaignQueries : public ::testing::Test {
protected:
    void SetUp() override
    {
        cDraskLevelDataManager::s_instance = &mCampaigns;
        mCampaigns.AddLevel("main", "A", "B", {"a1", "a2"});
        mCampaigns.AddLevel("main", "B", "", {"b1"});
        mCampaigns.AddLevel("bare", "Empty", "", {});
        mCampaigns.AddLevel("loop", "L", "L", {"l1"});
    }
    void TearDown() override { cDraskLevelDataManager::s_instance = nullptr; }

    profile_test::FakeCampaigns mCampaigns;
    input_test::LogCapture mLog;
};

TEST_F(CampaignQueries, PartlyPlayedCampaign)
{
    ProfileSaveData data;
    SetTime(data, "A", "a1", 1000);
    SetTime(data, "B", "b1", 250);
    std::string level = "x", sublevel = "y";
    EXPECT_TRUE(GetNextCampaignLevel(data, "main", kNormal, level, sublevel));
    EXPECT_EQ(level, "A");
    EXPECT_EQ(sublevel, "a2");
    EXPECT_EQ(GetUnlockedLevelCount(data, "main", kNormal), 2);
    uint32_t ms = 9;
    EXPECT_FALSE(GetCampaignCompletionTime(data, "main", kNormal, ms));
    EXPECT_EQ(ms, 1250u);
    EXPECT_FALSE(IsCampaignCompleted(data, "main", kNormal));

    // Another difficulty sees none of these times.
    EXPECT_EQ(GetUnlockedLevelCount(data, "main", kHard), 1);
    EXPECT_TRUE(GetNextCampaignLevel(data, "main", kHard, level, sublevel));
    EXPECT_EQ(sublevel, "a1");
}

TEST_F(CampaignQueries, CompletedCampaign)
{
    ProfileSaveData data;
    SetTime(data, "A", "a1", 1000);
    SetTime(data, "A", "a2", 2000);
    SetTime(data, "B", "b1", 250);
    std::string level = "x", sublevel = "y";
    EXPECT_FALSE(GetNextCampaignLevel(data, "main", kNormal, level, sublevel));
    EXPECT_EQ(level, "x");
    EXPECT_EQ(sublevel, "y");
    EXPECT_EQ(GetUnlockedLevelCount(data, "main", kNormal), 4);
    EXPECT_TRUE(IsCampaignCompleted(data, "main", kNormal));
    uint32_t ms = 0;
    EXPECT_TRUE(GetCampaignCompletionTime(data, "main", kNormal, ms));
    EXPECT_EQ(ms, 3250u);
}

TEST_F(CampaignQueries, MissingCampaignsAndLevels)
{
    ProfileSaveData data;
    std::string level = "x", sublevel = "y";
    uint32_t ms = 77;
    EXPECT_FALSE(GetFirstCampaignLevel(data, "none", kNormal, level, sublevel));
    EXPECT_FALSE(GetNextCampaignLevel(data, "none", kNormal, level, sublevel));
    EXPECT_FALSE(GetCampaignCompletionTime(data, "none", kNormal, ms));
    EXPECT_EQ(ms, 77u);
    EXPECT_FALSE(IsCampaignCompleted(data, "none", kNormal));
    EXPECT_EQ(GetUnlockedLevelCount(data, "none", kNormal), 1);
    EXPECT_EQ(level, "x");

    EXPECT_TRUE(GetFirstCampaignLevel(data, "main", kNormal, level, sublevel));
    EXPECT_EQ(level, "A");
    EXPECT_EQ(sublevel, "a1");
    // A start level without sublevels still names the level.
    EXPECT_FALSE(GetFirstCampaignLevel(data, "bare", kNormal, level, sublevel));
    EXPECT_EQ(level, "Empty");
    EXPECT_EQ(sublevel, "a1");
}

TEST_F(CampaignQueries, LoopingNextEndsTheWalk)
{
    ProfileSaveData data;
    SetTime(data, "L", "l1", 10);
    std::string level, sublevel;
    EXPECT_FALSE(GetNextCampaignLevel(data, "loop", kNormal, level, sublevel));
    EXPECT_EQ(GetUnlockedLevelCount(data, "loop", kNormal), 2);
    uint32_t ms = 0;
    EXPECT_TRUE(GetCampaignCompletionTime(data, "loop", kNormal, ms));
    EXPECT_EQ(ms, 10u);
}

TEST_F(CampaignQueries, LevelTimesKeepTheBestAndClamp)
{
    ProfileSaveData data;
    int ms = -1;
    EXPECT_FALSE(GetLevelCompletionTime(data, "A", "a1", kNormal, ms));
    EXPECT_EQ(ms, -1);
    EXPECT_TRUE(UpdateLevelCompletionTime(data, "A", "a1", kNormal, 5000));
    EXPECT_FALSE(UpdateLevelCompletionTime(data, "A", "a1", kNormal, 7000));
    EXPECT_TRUE(GetLevelCompletionTime(data, "A", "a1", kNormal, ms));
    EXPECT_EQ(ms, 5000);
    EXPECT_TRUE(UpdateLevelCompletionTime(data, "A", "a1", kNormal, 4000));
    EXPECT_TRUE(GetLevelCompletionTime(data, "a", "A1", kNormal, ms));  // names fold case
    EXPECT_EQ(ms, 4000);
    EXPECT_NE(mLog.Lines().back().find("ProfileQuery::UpdateLevelCompletionTime -- update level time for A/a1 to "
                                       "4000 ms"),
              std::string::npos);

    EXPECT_TRUE(UpdateLevelCompletionTime(data, "B", "b1", kNormal, 0xFFFFFFFFu));
    EXPECT_TRUE(GetLevelCompletionTime(data, "B", "b1", kNormal, ms));
    EXPECT_EQ(ms, 2147483647);

    // Names past the 127 characters of the buffer share a counter.
    const std::string longLevel(140, 'q');
    UpdateLevelCompletionTime(data, (longLevel + "1").c_str(), "s", kNormal, 33);
    EXPECT_TRUE(GetLevelCompletionTime(data, (longLevel + "2").c_str(), "t", kNormal, ms));
    EXPECT_EQ(ms, 33);
}

TEST(ProfileQueryCounters, KillsAndEquipment)
{
    ProfileSaveData data;
    EXPECT_EQ(GetEnemyKills(data, "Grunt"), 0);
    data.SetCounter(Util::HashI("grunt_kills"), 12, ProfileSaveData::AGGREGATE_REPLACE);
    data.SetCounter(Util::HashI("Boss_kills"), -3, ProfileSaveData::AGGREGATE_REPLACE);
    EXPECT_EQ(GetEnemyKills(data, "Grunt"), 12);
    EXPECT_EQ(GetEnemyKills(data, "Boss"), 0);

    uint32_t gun = 1, melee = 2, outfit = 3;
    GetEquippedWeapons(data, gun, melee);
    EXPECT_EQ(gun, 1u);
    EXPECT_FALSE(GetEquippedOutfit(data, outfit));
    EXPECT_EQ(outfit, 3u);
    data.SetCounter(Util::HashI("SAVEDATA_GUNWEAPON"), int(Util::HashI("Pistol")), ProfileSaveData::AGGREGATE_REPLACE);
    GetEquippedWeapons(data, gun, melee);
    EXPECT_EQ(gun, Util::HashI("Pistol"));
    EXPECT_EQ(melee, 2u);

    SaveEquippedWeapons(data, 0xF0000001u, 0x22u);
    EXPECT_TRUE(SaveEquippedOutfit(data, 4));
    GetEquippedWeapons(data, gun, melee);
    EXPECT_EQ(gun, 0xF0000001u);
    EXPECT_EQ(melee, 0x22u);
    EXPECT_TRUE(GetEquippedOutfit(data, outfit));
    EXPECT_EQ(outfit, 4u);
}

// The unlock list looks for its file through the virtual file system.
struct PhysFSForTest {
    PhysFSForTest() { mOwned = !PHYSFS_isInit() && PHYSFS_init(nullptr) != 0; }
    ~PhysFSForTest()
    {
        if (mOwned) PHYSFS_deinit();
    }
    bool mOwned = false;
};

TEST(ProfileQueryCounters, UnlocksFromTheGameList)
{
    PhysFSForTest physfs;
    UnlockItemData art;
    art.mID = 7;
    art.mArtFilename = "concept.png";
    UnlockItemData skin;
    skin.mID = 8;
    skin.mSwapSkin = 2;
    UnlockItemData skinAgain;
    skinAgain.mID = 9;
    skinAgain.mSwapSkin = 2;
    UnlockManager unlocks({art, skin, skinAgain});
    UnlockManager::s_instance = &unlocks;

    ProfileSaveData data;
    EXPECT_FALSE(HasUnlockedConceptArt(data));
    EXPECT_FALSE(HasUnlockedOutfit(data, 2));
    skinAgain.PerformUnlock(data, 1, 0, unlocks.GetServices());
    // The first unlock that gives the outfit decides.
    EXPECT_FALSE(HasUnlockedOutfit(data, 2));
    skin.PerformUnlock(data, 1, 0, unlocks.GetServices());
    EXPECT_TRUE(HasUnlockedOutfit(data, 2));
    EXPECT_FALSE(HasUnlockedOutfit(data, 5));
    art.PerformUnlock(data, 1, 0, unlocks.GetServices());
    EXPECT_TRUE(HasUnlockedConceptArt(data));
    UnlockManager::s_instance = nullptr;
}

// Characters to put into a finished game, by player id.
struct FakeSimulation {
    std::map<int, std::unique_ptr<Sim::cDraskGameItem>> mCharacters;
};

// A finished game with hand-set results; the characters join its simulation.
class FinishedGame : public Sim::LocalGame {
public:
    FinishedGame(const sDraskSimStartParams& params, FakeSimulation* simulation) : LocalGame(params)
    {
        bool primary = true;
        for (auto& [id, item] : simulation->mCharacters) {
            Sim::cGameItem* adopted = GetSimulation()->GetGameItemManager()->AdoptGameItem(std::move(item));
            GetSimulation()->SetCharacterPlayerID(adopted, id, primary);
            primary = false;
        }
        simulation->mCharacters.clear();
    }
    Sim::sSimResult& Result() { return GetSimulation()->GetSimResult(); }
};

class UpdateAfterGame : public profile_test::StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        cDraskLevelDataManager::s_instance = &mCampaigns;
        mCampaigns.AddLevel("main", "A", "B", {"a1", "a2"}).mUnlocks = {{1, 40}};
        mCampaigns.AddLevel("main", "B", "", {"b1"});
        UnlockItemData unlock;
        unlock.mID = 40;
        unlock.mWeapon = "Rifle";
        mUnlocks = std::make_unique<UnlockManager>(std::vector<UnlockItemData>{unlock});
        UnlockManager::s_instance = mUnlocks.get();
        mParams.mCampaign = "main";
        mParams.mLevelName = "A";
        mParams.mDifficulty = 1;
        mParams.mPlayers.resize(1);
        mParams.mPlayers[0].mPlayerID = 5;
        mParams.mPlayers[0].mControllerIndex = 0;
        auto hero = std::make_unique<Sim::cDraskGameItem>(nullptr, 100);
        hero->GetGameItemInfo().mSelectedGun = Util::HashI("Pistol");
        hero->GetGameItemInfo().mSelectedMelee = Util::HashI("Knife");
        hero->SetSwapSkinIndex(3);  // beyond any list: stored, nothing loaded
        mSimulation.mCharacters.emplace(5, std::move(hero));
    }
    void TearDown() override
    {
        DestroyProfileManager(nullptr);
        cDraskLevelDataManager::s_instance = nullptr;
        UnlockManager::s_instance = nullptr;
        StoreFixture::TearDown();
    }
    ProfileSaveData Stored()
    {
        ProfileSaveData data;
        EXPECT_TRUE(ReadProfileSaveData(ReadRemote("anna.sav"), data));
        return data;
    }

    profile_test::FakeCampaigns mCampaigns;
    PhysFSForTest mPhysFS;
    std::unique_ptr<UnlockManager> mUnlocks;
    sDraskSimStartParams mParams;
    FakeSimulation mSimulation;
};

TEST_F(UpdateAfterGame, CompletedGameRecordsTimesUnlockAndEquipment)
{
    CreateProfileManager("anna");
    FinishedGame game(mParams, &mSimulation);
    game.Result().mGameOverResult = Sim::eGameOverResult(1);
    game.Result().mSubLevelTimes = {{"a1", 5000}, {"a2", 0xFFFFFFF0u}, {"zz", 1}};
    UpdateSaveData(&game);

    ProfileSaveData data = Stored();
    int ms = 0;
    EXPECT_TRUE(GetLevelCompletionTime(data, "A", "a1", kNormal, ms));
    EXPECT_EQ(ms, 5000);
    EXPECT_TRUE(GetLevelCompletionTime(data, "A", "a2", kNormal, ms));
    EXPECT_EQ(ms, 2147483647);
    EXPECT_TRUE(mUnlocks->GetUnlocks()[0].IsUnlocked(data));
    EXPECT_TRUE(data.IsWeaponUnlocked(1, Util::HashI("Rifle")));
    uint32_t gun = 0, melee = 0, outfit = 0;
    GetEquippedWeapons(data, gun, melee);
    EXPECT_TRUE(GetEquippedOutfit(data, outfit));
    EXPECT_EQ(gun, Util::HashI("Pistol"));
    EXPECT_EQ(melee, Util::HashI("Knife"));
    EXPECT_EQ(outfit, 3u);
    EXPECT_EQ(GetUnlockedLevelCount(data, "main", kNormal), 3);
    EXPECT_TRUE(ProfileManager::s_instance->mSaveDataDirtyUsers.empty());

    // A slower run keeps the best time.
    game.Result().mSubLevelTimes = {{"a1", 9000}};
    UpdateSaveData(&game);
    EXPECT_TRUE(GetLevelCompletionTime(Stored(), "A", "a1", kNormal, ms));
    EXPECT_EQ(ms, 5000);
}

// Signing in (or dropping the pending sign-in) never takes the unlock
// definitions away from the game.
TEST_F(UpdateAfterGame, SigningInKeepsTheUnlockDefinitions)
{
    // An application that takes the definitions over at the end of its boot.
    LoadTaskManager loads;
    cApp app(cClock::System(), {.mLoadTaskManager = &loads, .mMakeBootJob = [this] {
                                    return std::make_shared<app_test::TestBootJob>(
                                        false, std::make_unique<UnlockManager>(mUnlocks->GetUnlocks()));
                                }});
    ASSERT_TRUE(ThreadManager::Initialize());
    app_test::Boot(app);
    ThreadManager::Finalize();
    UnlockManager* published = app.GetUnlockManager();
    ASSERT_NE(published, nullptr);
    ASSERT_EQ(UnlockManager::s_instance, published);

    app.SetSignInCMD(new MenuCommand());
    app.ResetSignInCMD();
    app.SetSignInCMD(new MenuCommand());
    app.SetSelectStorageDeviceCMD(new MenuCommand());
    app.ResetSelectStorageDeviceCMD();
    EXPECT_EQ(UnlockManager::s_instance, published);

    CreateProfileManager("anna");
    FinishedGame game(mParams, &mSimulation);
    game.Result().mGameOverResult = Sim::eGameOverResult(3);
    UpdateSaveData(&game);
    EXPECT_TRUE(published->GetUnlocks()[0].IsUnlocked(Stored()));
    EXPECT_TRUE(Stored().IsWeaponUnlocked(1, Util::HashI("Rifle")));
}

TEST_F(UpdateAfterGame, AbandonedGameGrantsNoUnlock)
{
    CreateProfileManager("anna");
    FinishedGame game(mParams, &mSimulation);
    game.Result().mGameOverResult = Sim::eGameOverResult(2);
    game.Result().mSubLevelTimes = {{"a1", 5000}};
    UpdateSaveData(&game);
    ProfileSaveData data = Stored();
    EXPECT_FALSE(mUnlocks->GetUnlocks()[0].IsUnlocked(data));
    int ms = 0;
    EXPECT_TRUE(GetLevelCompletionTime(data, "A", "a1", kNormal, ms));
}

TEST_F(UpdateAfterGame, MissingLevelStillSavesEquipment)
{
    CreateProfileManager("anna");
    mParams.mLevelName = "Nowhere";
    FinishedGame game(mParams, &mSimulation);
    game.Result().mGameOverResult = Sim::eGameOverResult(3);
    game.Result().mSubLevelTimes = {{"a1", 5000}};
    UpdateSaveData(&game);
    bool logged = false;
    for (const std::string& line : mLog.Lines())
        logged |= line.find("cSimThread::UpdateSaveData -- could not find campaign level data 'main/Nowhere'") !=
                  std::string::npos;
    EXPECT_TRUE(logged);
    ProfileSaveData data = Stored();
    EXPECT_EQ(data.GetCounters().size(), 3u);
    EXPECT_TRUE(data.GetWeaponUnlocks().empty());
}

TEST_F(UpdateAfterGame, TwoPlayersUpdateMainAndGuest)
{
    ProfileManagerInterface* profiles = CreateProfileManager("anna");
    profiles->SetMainProfile(0);
    mParams.mPlayers.resize(2);
    mParams.mPlayers[1].mPlayerID = 6;
    mParams.mPlayers[1].mControllerIndex = 1;
    FinishedGame game(mParams, &mSimulation);
    game.Result().mGameOverResult = Sim::eGameOverResult(1);
    game.Result().mSubLevelTimes = {{"a1", 5000}};
    UpdateSaveData(&game);
    ProfileSaveData guest;
    ASSERT_TRUE(ReadProfileSaveData(profiles->GetUserProfile(1)->mSaveData, guest));
    int ms = 0;
    EXPECT_TRUE(GetLevelCompletionTime(guest, "A", "a1", kNormal, ms));
    uint32_t outfit = 0;
    EXPECT_FALSE(GetEquippedOutfit(guest, outfit));  // player 6 has no character
    EXPECT_TRUE(GetEquippedOutfit(Stored(), outfit));
}

TEST_F(UpdateAfterGame, UnreadableSaveIsLeftAlone)
{
    ProfileSaveData earlier;
    earlier.SetCounter(1, 1, ProfileSaveData::AGGREGATE_REPLACE);
    std::vector<char> damaged = WriteProfileBlob(earlier);
    damaged.pop_back();
    WriteRemote("anna.sav", damaged);
    ProfileManagerInterface* profiles = CreateProfileManager("anna");
    FinishedGame game(mParams, &mSimulation);
    game.Result().mGameOverResult = Sim::eGameOverResult(1);
    game.Result().mSubLevelTimes = {{"a1", 5000}};
    UpdateSaveData(&game);
    EXPECT_EQ(profiles->GetUserProfile(0)->mSaveData, damaged);
    EXPECT_EQ(ReadRemote("anna.sav"), damaged);
}
