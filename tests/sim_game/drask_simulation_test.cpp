#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/hash.h"
#include "game_world.h"
#include "sim/game_item_manager.h"
#include "sim/sim_component.h"
#include "sim_game/drask_simulation.h"

namespace {

using GameWorld::GameTest;
using Util::HashI;

TEST(StartParams, AddRemoveAndFindPlayers)
{
    test_support::LogCapture log;
    sDraskSimStartParams params;
    EXPECT_EQ(params.mSeed, 666);
    EXPECT_EQ(params.mGameType, 0);
    params.AddPlayer("Drask", 1, 2, 0);
    params.AddPlayer("Second", 7, 3, 1);
    params.AddPlayer("Copy", 1, 9, 1);  // duplicate id: refused
    ASSERT_EQ(params.mPlayers.size(), 2u);
    EXPECT_TRUE(log.Contains("sDraskSimStartParams::AddPlayer -- playerID 1 already exists."));
    EXPECT_EQ(params.FindPlayerByID(1)->GetName(), "Drask");
    EXPECT_EQ(params.FindPlayerByID(1)->mControllerIndex, 2);
    EXPECT_EQ(params.FindPlayerByID(7)->mPlayerIndex, 1);
    EXPECT_EQ(params.FindPlayerByID(5), nullptr);

    params.RemovePlayer(5);
    EXPECT_EQ(params.mPlayers.size(), 2u);
    params.RemovePlayer(1);
    ASSERT_EQ(params.mPlayers.size(), 1u);
    EXPECT_EQ(params.mPlayers[0].mPlayerID, 7);
}

TEST(StartParams, NamesFillTheFieldWithoutOverrun)
{
    const struct {
        std::string name;
        std::string stored;
    } cases[] = {
        {"", ""},
        {"Drask", "Drask"},
        {std::string(31, 'a'), std::string(31, 'a')},
        {std::string(32, 'b'), std::string(32, 'b')},  // no terminator fits
        {std::string(40, 'c'), std::string(32, 'c')},
    };
    for (const auto& c : cases) {
        sDraskSimStartParams params;
        params.AddPlayer(c.name.c_str(), 1, 0, 0);
        EXPECT_EQ(params.mPlayers[0].GetName(), c.stored) << c.name.size();
        if (c.stored.size() < 32) {
            EXPECT_EQ(params.mPlayers[0].mName[c.stored.size()], '\0');
        }
    }
}

TEST_F(GameTest, TheComponentSetIsFixed)
{
    Start();
    const uint32_t expected[] = {
        Sim::ComponentID::kTriggerManager,     Sim::ComponentID::kStrategizer,
        Sim::ComponentID::kPathfinder,         Sim::ComponentID::kMovingPlatformManager,
        Sim::ComponentID::kGameItemManager,    Sim::ComponentID::kCombatManager,
        Sim::ComponentID::kFullScreenEffectManager, Sim::ComponentID::kSplatManager,
        Sim::ComponentID::kSimFXManager,       Sim::ComponentID::kGauntlet,
        Sim::ComponentID::kEnemyGenerator,     Sim::ComponentID::kDraskGameMode,
        Sim::ComponentID::kAreaEffectManager,
    };
    std::vector<uint32_t> reset;
    for (const Sim::cSimComponent* c : Sim().GetResetOrder()) reset.push_back(c->GetHashName());
    EXPECT_EQ(reset, std::vector<uint32_t>(std::begin(expected), std::end(expected)));
    // The pathfinder steps first; the rest keep the creation order.
    std::vector<uint32_t> update;
    for (const Sim::cSimComponent* c : Sim().GetUpdateOrder()) update.push_back(c->GetHashName());
    std::vector<uint32_t> expectedUpdate(std::begin(expected), std::end(expected));
    expectedUpdate.erase(expectedUpdate.begin() + 2);
    expectedUpdate.insert(expectedUpdate.begin(), Sim::ComponentID::kPathfinder);
    EXPECT_EQ(update, expectedUpdate);
    EXPECT_NE(Sim().GetGameItemManager(), nullptr);
}

TEST_F(GameTest, TheSeedComesFromTheStartParameters)
{
    for (int seed : {666, 1234, -1}) {
        mParams.mSeed = seed;
        Sim::cDraskSimulation sim(mParams, nullptr);
        EXPECT_EQ(sim.GetRng().GetSeed(), uint32_t(seed));
        EXPECT_EQ(sim.GetLevelData(), mLevels.mLevels["test"]);
        EXPECT_EQ(sim.GetComponentCount(), 0u) << "components come with the first reset";
    }
}

// Records the primary-character events.
struct PrimaryEvents {
    void OnEvent(const Sim::cSimEvent& e)
    {
        if (e.GetHashID() == HashI("OnPrimaryCharacter")) subjects.push_back(e.mSubjectGUID);
    }
    std::vector<uint32_t> subjects;
};

TEST_F(GameTest, CharactersAreFoundByGUIDAndNeverDangle)
{
    mParams.mPlayers.clear();
    Start();
    Sim::cDraskSimulation& sim = Sim();
    EXPECT_EQ(sim.GetPlayerCount(), 0u);
    PrimaryEvents events;
    sim.GetEventManager()->AddListener<PrimaryEvents, &PrimaryEvents::OnEvent>(&events);

    Sim::cGameItem* first = sim.GetGameItemManager()->AddGameItem("Drask");
    Sim::cGameItem* second = sim.GetGameItemManager()->AddGameItem("Drask2");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    sim.SetCharacterPlayerID(first, -1, true);  // no GUID change, no event
    EXPECT_EQ(sim.GetPlayerCount(), 0u);
    EXPECT_TRUE(events.subjects.empty());

    sim.SetCharacterPlayerID(first, 4, true);
    EXPECT_EQ(sim.GetPlayerCount(), 1u);
    sim.SetCharacterPlayerID(second, 9, false);
    EXPECT_EQ(sim.GetPlayerCount(), 2u);
    EXPECT_EQ(sim.GetCharacterByPlayerIndex(0), first);
    EXPECT_EQ(sim.GetCharacterByPlayerIndex(1), second);
    EXPECT_EQ(sim.GetCharacterByPlayerIndex(2), nullptr);
    EXPECT_EQ(sim.GetCharacterByPlayerID(4), first);
    EXPECT_EQ(sim.GetCharacterByPlayerID(9), second);
    EXPECT_EQ(sim.GetCharacterByPlayerID(5), nullptr);
    EXPECT_EQ(sim.GetCharacterByPlayerID(-1), nullptr);

    // A new primary replaces the old one and is announced.
    sim.SetCharacterPlayerID(second, 9, true);
    EXPECT_EQ(sim.GetCharacterByPlayerIndex(0), second);
    EXPECT_EQ(events.subjects, (std::vector<uint32_t>{first->GetGUID(), second->GetGUID()}));

    // The character leaves the game: no stale pointer comes back.
    const uint32_t gone = second->GetGUID();
    ASSERT_TRUE(sim.GetGameItemManager()->Retire(gone));
    sim.Update(false);
    ASSERT_EQ(sim.GetGameItemManager()->GetGameItemByGUID(gone), nullptr);
    EXPECT_EQ(sim.GetCharacterByPlayerIndex(0), nullptr);
    EXPECT_EQ(sim.GetCharacterByPlayerID(9), nullptr);
    sim.GetEventManager()->RemoveListener<PrimaryEvents, &PrimaryEvents::OnEvent>(&events);
}

TEST_F(GameTest, GameOverValues)
{
    mParams.AddPlayer("Other", 2, 1, 1);
    Start();
    Sim::cDraskSimulation& sim = Sim();
    cVariant value;
    ASSERT_TRUE(sim.GetValue(HashI("ismultiplayer"), value));
    EXPECT_TRUE(value.GetBool());
    ASSERT_TRUE(sim.GetValue(HashI("GameOver"), value));
    EXPECT_FALSE(value.GetBool());

    sim.SetSpawnCheckpointName("A");
    const struct {
        cVariant value;
        bool accepted;
        int32_t stored;
    } results[] = {
        {cVariant(uint32_t(2)), true, 2},
        {cVariant(2.5f), false, 0},  // not an integer: 0 and refused
        {cVariant(true), false, 0},
    };
    for (const auto& c : results) {
        sim.GetSimResult().mGameOverCheckpoint.clear();
        EXPECT_EQ(sim.SetValue(HashI("GameOverResult"), c.value), c.accepted);
        EXPECT_EQ(sim.GetSimResult().mGameOverResult, c.stored);
        EXPECT_EQ(sim.GetSimResult().mGameOverCheckpoint, "A");
    }

    for (int i = 0; i < 30; ++i) sim.Update(false);
    EXPECT_FALSE(sim.SetValue(HashI("GameOver"), cVariant(1.0f)));
    EXPECT_FALSE(sim.GetSimResult().mGameOver);
    EXPECT_EQ(sim.GetSimResult().mGameOverTime.mTick, sim.GetSimTime().mTick);
    EXPECT_TRUE(sim.SetValue(HashI("GameOver"), cVariant(true)));
    ASSERT_TRUE(sim.GetValue(HashI("GameOver"), value));
    EXPECT_TRUE(value.GetBool());
}

TEST_F(GameTest, OnePlayerIsNotMultiplayer)
{
    Start();
    cVariant value;
    ASSERT_TRUE(Sim().GetValue(HashI("ismultiplayer"), value));
    EXPECT_FALSE(value.GetBool());
}

TEST_F(GameTest, CharactersAnswerIsMultiplayerAsTheSimulationDoes)
{
    mParams.AddPlayer("Other", 2, 1, 1);
    Start();
    cVariant sim, first, second;
    ASSERT_TRUE(Sim().GetValue(HashI("ismultiplayer"), sim));
    EXPECT_TRUE(sim.GetBool());
    Sim::cGameItem* primary = Sim().GetCharacterByPlayerIndex(0);
    Sim::cGameItem* secondary = Sim().GetCharacterByPlayerIndex(1);
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(secondary, nullptr);
    ASSERT_TRUE(primary->GetValue(HashI("ismultiplayer"), first));
    ASSERT_TRUE(secondary->GetValue(HashI("ismultiplayer"), second));
    EXPECT_TRUE(first.GetBool());
    EXPECT_TRUE(second.GetBool());
}

TEST_F(GameTest, SerializeRoundTripsTheCharacterGUIDs)
{
    mParams.AddPlayer("Other", 2, 1, 1);
    Start();
    const uint32_t primary = Sim().GetPrimaryCharacterGUID();
    const uint32_t secondary = Sim().GetSecondaryCharacterGUID();
    ASSERT_NE(primary, Sim::cDraskSimulation::kNoGUID);
    ASSERT_NE(secondary, Sim::cDraskSimulation::kNoGUID);
    std::vector<char> bytes;
    Serializer writer(bytes, nullptr);
    Sim().Serialize(writer);
    // The two GUIDs close the stream.
    ASSERT_GE(bytes.size(), 8u);
    uint32_t tail[2];
    std::memcpy(tail, bytes.data() + bytes.size() - 8, 8);
    EXPECT_EQ(tail[0], primary);
    EXPECT_EQ(tail[1], secondary);
}

}  // namespace
