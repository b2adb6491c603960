#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "foundation/hash.h"
#include "game_world.h"
#include "sim/game_item.h"
#include "sim/game_item_info.h"
#include "sim/game_item_manager.h"
#include "sim_game/drask_game_mode.h"

namespace {

using GameWorld::GameTest;
using GameWorld::SaveBlob;
using Util::HashI;

// Records events by name hash, with their subjects.
struct EventLog {
    void OnEvent(const Sim::cSimEvent& e) { events.push_back({e.GetHashID(), e.mSubjectGUID}); }
    int Count(const char* name) const
    {
        int n = 0;
        for (const auto& [hash, subject] : events) n += hash == HashI(name);
        return n;
    }
    std::vector<std::pair<uint32_t, uint32_t>> events;
};

TEST_F(GameTest, OnePlayerSpawnsAtTheSpawnCheckpointEquippedFromSaveData)
{
    mHost.mBlobs[0] = SaveBlob({"shotgun", "axe", "notaweapon"}, 1, {1}, "shotgun", "axe");
    Start();
    Sim::cDraskSimulation& sim = Sim();
    ASSERT_EQ(sim.GetPlayerCount(), 1u);
    Sim::cGameItem* drask = sim.GetPrimaryCharacter();
    ASSERT_NE(drask, nullptr);
    EXPECT_EQ(drask->GetPlayerID(), 1);
    EXPECT_EQ(drask->GetControllerID(), Sim::CONTROLLER_0);
    EXPECT_EQ(PhysicsOf(drask)->mPosition, Vect2(10, 20));
    EXPECT_FALSE(PhysicsOf(drask)->mFacingRight);
    EXPECT_EQ(drask->mTeam, 0);
    EXPECT_EQ(drask->GetGameItemInfo().GetInventory(HashI("grenades")), 3u);
    const auto* state = static_cast<SimTest::FakeStateGraph*>(drask->GetStateGraph());
    EXPECT_EQ(state->mState, HashI("Crouch"));
    EXPECT_EQ(state->mEvents.back(), HashI("OnSpawn"));

    const Sim::sGameItemInfo& info = drask->GetGameItemInfo();
    EXPECT_TRUE(info.HasItem(HashI("shotgun")));
    EXPECT_TRUE(info.HasItem(HashI("axe")));
    EXPECT_FALSE(info.HasItem(HashI("notaweapon")));
    EXPECT_EQ(info.mSelectedGun, HashI("shotgun"));
    EXPECT_EQ(info.mSelectedMelee, HashI("axe"));
    EXPECT_EQ(drask->GetSwapSkinIndex(), 1u);
    EXPECT_EQ(sim.GetCurrentCheckpointName(), "start");
    // A fresh start stops the music.
    EXPECT_EQ(mHost.MessageTypes(), (std::vector<int32_t>{MSG_StopMusic}));
}

TEST_F(GameTest, OutfitsNeedTheUnlockAndAMissingProfileLeavesTheOutfit)
{
    // A new item has no swap skin chosen.
    constexpr uint32_t kUntouched = 0xFFFFFFFFu;
    const struct {
        const char* what;
        bool hasProfile;
        std::vector<char> blob;
        uint32_t skin;
    } cases[] = {
        {"equipped and unlocked", true, SaveBlob({}, 1, {1}), 1},
        {"equipped, not unlocked", true, SaveBlob({}, 1, {}), 0},
        {"nothing equipped", true, SaveBlob({}, -1, {1}), 0},
        {"no blob", true, {}, 0},
        {"truncated blob", true, std::vector<char>{1, 2, 3}, kUntouched},
        {"no profile", false, {}, kUntouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mHost.mBlobs.clear();
        if (c.hasProfile) mHost.mBlobs[0] = c.blob;
        Start();
        Sim::cGameItem* drask = Sim().GetPrimaryCharacter();
        ASSERT_NE(drask, nullptr);
        EXPECT_EQ(drask->GetSwapSkinIndex(), c.skin);
        // A blob that does not read gives no weapons beyond the defaults.
        if (std::string(c.what) == "truncated blob") {
            EXPECT_TRUE(mGame->Contains("does not read"));
        }
    }
}

TEST_F(GameTest, TwoPlayersShareWeaponsAndAreTethered)
{
    mParams.mPlayers.clear();
    mParams.AddPlayer("One", 11, 0, 0);
    mParams.AddPlayer("Two", 12, 1, 1);
    mHost.mBlobs[0] = SaveBlob({"shotgun"}, 1, {1}, nullptr, nullptr);
    mHost.mBlobs[1] = SaveBlob({"axe"}, 1, {}, "shotgun", "axe");
    Start();
    Sim::cDraskSimulation& sim = Sim();
    ASSERT_EQ(sim.GetPlayerCount(), 2u);
    Sim::cGameItem* one = sim.GetPrimaryCharacter();
    Sim::cGameItem* two = sim.GetSecondaryCharacter();
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(one->GetCurrentAttributesHash(), HashI("Drask_mp"));
    EXPECT_EQ(two->GetCurrentAttributesHash(), HashI("Drask2"));
    EXPECT_EQ(sim.GetCharacterByPlayerID(12), two);
    EXPECT_EQ(two->GetControllerID(), Sim::CONTROLLER_1);
    for (Sim::cGameItem* item : {one, two}) {
        EXPECT_TRUE(item->GetGameItemInfo().HasItem(HashI("shotgun")));
        EXPECT_TRUE(item->GetGameItemInfo().HasItem(HashI("axe")));
        // Outfit 1 is unlocked only in the first player's data, which counts for both.
        EXPECT_EQ(item->GetSwapSkinIndex(), 1u);
    }
    EXPECT_EQ(two->GetGameItemInfo().mSelectedGun, HashI("shotgun"));
    EXPECT_EQ(two->GetGameItemInfo().mSelectedMelee, HashI("axe"));
    // Both at their own spawn point of the start checkpoint.
    EXPECT_EQ(PhysicsOf(one)->mPosition, Vect2(10, 20));
    EXPECT_EQ(PhysicsOf(two)->mPosition, Vect2(30, 40));
    EXPECT_EQ(PhysicsOf(one)->mTethered, two->GetPhysicsObject());
    EXPECT_EQ(mHost.mMainProfiles, std::vector<int>{0});
}

TEST_F(GameTest, SpawnPositionsFollowTheCheckpointOrTheOverride)
{
    const struct {
        const char* checkpoint;
        Vect2 override;
        Vect2 first;
        Vect2 second;
    } cases[] = {
        {"", Vect2(0, 0), Vect2(10, 20), Vect2(30, 40)},
        {"A", Vect2(0, 0), Vect2(100, 5), Vect2(100, 5)},  // one spawn point for both
        {"nosuch", Vect2(0, 0), Vect2(10, 20), Vect2(30, 40)},  // falls back to the initial checkpoint
        {"A", Vect2(500, 7), Vect2(500, 7), Vect2(500, 7)},
    };
    mParams.mPlayers.clear();
    mParams.AddPlayer("One", 1, 0, 0);
    mParams.AddPlayer("Two", 2, 1, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.checkpoint) + " " + std::to_string(c.override.x));
        mParams.mSpawnCheckpoint = c.checkpoint;
        mParams.mSpawnPosition = c.override;
        Start();
        EXPECT_EQ(PhysicsOf(Sim().GetPrimaryCharacter())->mPosition, c.first);
        EXPECT_EQ(PhysicsOf(Sim().GetSecondaryCharacter())->mPosition, c.second);
    }
}

TEST_F(GameTest, RestartsRaiseTheRestartEventInsteadOfStoppingTheMusic)
{
    const struct {
        const char* level;
        const char* checkpoint;
        bool restart;
        bool restartEvent;
    } cases[] = {
        {"test", "", false, false},
        {"test", "A", true, true},
        {"campaign_1b_train", "Engine Car", false, true},
        {"campaign_1b_train", "A", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.level) + "/" + c.checkpoint);
        mLevels.mLevels[c.level] = GameWorld::MakeLevel(c.level);
        mParams.mLevelName = c.level;
        mParams.mSpawnCheckpoint = c.checkpoint;
        mParams.mIsRestart = c.restart;
        mHost.mMessages.clear();
        Start();
        EventLog log;
        Sim().GetEventManager()->AddListener<EventLog, &EventLog::OnEvent>(&log);
        Sim().Reset();
        EXPECT_EQ(log.Count("OnRestart"), c.restartEvent ? 1 : 0);
        EXPECT_EQ(log.Count("OnSpawn"), 1);
        const std::vector<int32_t> types = mHost.MessageTypes();
        const int stops = int(std::count(types.begin(), types.end(), int32_t(MSG_StopMusic)));
        EXPECT_EQ(stops, c.restart ? 0 : 2);  // once per reset
        Sim().GetEventManager()->RemoveListener<EventLog, &EventLog::OnEvent>(&log);
    }
}

TEST_F(GameTest, NoOrTooManyPlayersCreateNoCharacter)
{
    for (int players : {0, 3}) {
        mParams.mPlayers.clear();
        for (int i = 0; i < players; ++i) mParams.AddPlayer("P", i + 1, i, i);
        Start();
        EXPECT_EQ(Sim().GetPlayerCount(), 0u) << players;
    }
}

TEST_F(GameTest, AnIrreparableDeathEndsTheGameOnce)
{
    Start();
    EventLog log;
    Sim().GetEventManager()->AddListener<EventLog, &EventLog::OnEvent>(&log);
    Sim::cGameItem* drask = Sim().GetPrimaryCharacter();
    ASSERT_NE(drask, nullptr);
    for (int i = 0; i < 10; ++i) Sim().Update(false);
    EXPECT_FALSE(Sim().GetSimResult().mGameOver);
    Sim().SetSpawnCheckpointName("A");
    EXPECT_EQ(log.Count("OnAllHumansDead"), 0);

    // Health 0 and a finished death, as the state graph's "dead" state gives it.
    drask->GetCombatInterface()->SetValue(HashI("isdead"), cVariant(true));
    Sim().Update(false);
    const Sim::sSimResult& result = Sim().GetSimResult();
    EXPECT_TRUE(result.mGameOver);
    EXPECT_EQ(result.mGameOverResult, -1);
    EXPECT_EQ(result.mGameOverCheckpoint, "A");
    ASSERT_EQ(log.Count("OnAllHumansDead"), 1);
    for (const auto& [hash, subject] : log.events)
        if (hash == HashI("OnAllHumansDead")) {
            EXPECT_EQ(subject, drask->GetGUID());
        }
    for (int i = 0; i < 10; ++i) Sim().Update(false);
    EXPECT_EQ(log.Count("OnAllHumansDead"), 1);
    Sim().GetEventManager()->RemoveListener<EventLog, &EventLog::OnEvent>(&log);
}

}  // namespace
