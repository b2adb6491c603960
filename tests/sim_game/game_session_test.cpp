#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/binary_stream.h"
#include "foundation/hash.h"
#include "foundation/serializer.h"
#include "game_world.h"
#include "presentation/replay_packet.h"
#include "sim/game_item_manager.h"
#include "sim/sim_events.h"
#include "sim/unlock.h"
#include "sim/unlock_events.h"
#include "sim/unlock_handler.h"
#include "sim/unlock_test_support.h"
#include "sim_game/game_actions.h"
#include "sim_game/local_game.h"

namespace {

using GameWorld::GameTest;
using Util::HashI;

constexpr float kDt = 1.0f / 60.0f;

uint32_t StateCrc(Sim::cSimulation& sim)
{
    std::vector<char> bytes;
    Serializer writer(bytes, nullptr);
    sim.Serialize(writer);
    return Util::GenerateCRC32(bytes.data(), unsigned(bytes.size()));
}

sMessage KeyDown(int32_t code, uint32_t modifiers = 0)
{
    sMessage message(MSG_InputEvent);
    message.mInputEvent = InputEvent(IE_KeyDown, int(modifiers));
    message.mInputEvent.code = code;
    return message;
}

// A frame with the digital channels of `bits` set.
Input::tInputFrame Frame(std::initializer_list<int> channels)
{
    Input::tInputFrame frame;
    for (int channel : channels) frame.digital.Set(channel, true);
    return frame;
}

TEST_F(GameTest, NothingRunsBeforeTheGameScreenIsReady)
{
    Sim::LocalGame& game = Start();
    Replay::sDraskReplayPacket packet;
    packet.mSimSteps = 12345;
    for (int i = 0; i < 5; ++i) game.Update(kDt, &packet);
    EXPECT_EQ(game.GetPhase(), Sim::cGame::PHASE_WAITING);
    EXPECT_EQ(Sim().GetSimSteps(), 0u);
    EXPECT_EQ(packet.mSimSteps, 12345u);

    game.PostMessage(sMessage(MSG_InGameScreenReady));
    game.Update(kDt, &packet);
    EXPECT_EQ(game.GetPhase(), Sim::cGame::PHASE_RUNNING);
    EXPECT_EQ(Sim().GetSimSteps(), 1u);
    EXPECT_EQ(packet.mSimSteps, 1u);
}

TEST_F(GameTest, TheIntroPlaysOnlyOnAFreshStart)
{
    // An empty definition counts as none.
    const struct {
        const char* checkpoint;
        Vect2 position;
        bool withStep;
        bool plays;
    } cases[] = {
        {"", Vect2(0, 0), true, true},
        {"", Vect2(0, 0), false, false},
        {"A", Vect2(0, 0), true, false},
        {"", Vect2(3, 0), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.checkpoint) + (c.withStep ? " with steps" : " empty"));
        auto definition = CinematicDefinition::Create();
        if (c.withStep) {
            LuaObject lua;
            lua.NewState(nullptr);
            ASSERT_TRUE(lua.DoString("Cinematic = { Name = 'intro', Transitions = { { Type = 'Pause' } } }"));
            ASSERT_TRUE(definition->LoadLua(lua));
        }
        ASSERT_EQ(definition->IsEmpty(), !c.withStep);
        mHost.mIntro = definition;
        mHost.mMessages.clear();
        mParams.mSpawnCheckpoint = c.checkpoint;
        mParams.mSpawnPosition = c.position;
        Sim::LocalGame& game = Start();
        mHost.mMessages.clear();
        game.PostMessage(sMessage(MSG_InGameScreenReady));
        for (int i = 0; i < 3; ++i) game.Update(kDt, nullptr);
        int posted = 0;
        for (const sMessage& m : mHost.mMessages)
            if (m.mType == MSG_PlayCinematic) {
                ++posted;
                EXPECT_EQ(m.mArg1, intptr_t(definition->GetID()));
            }
        EXPECT_EQ(posted, c.plays ? 1 : 0);
        EXPECT_EQ(game.GetPhase(), c.plays ? Sim::cGame::PHASE_CINEMATIC : Sim::cGame::PHASE_RUNNING);
        EXPECT_EQ(Sim().GetSimSteps(), c.plays ? 0u : 3u);
        if (c.plays) {
            const int resets = mInput.mResets;
            game.PostMessage(sMessage(MSG_CinematicOver));
            game.Update(kDt, nullptr);
            EXPECT_EQ(game.GetPhase(), Sim::cGame::PHASE_RUNNING);
            EXPECT_EQ(mInput.mResets, resets + 1);
            EXPECT_EQ(Sim().GetSimSteps(), 1u);
        }
    }
}

// The level shows only once the intro has framed it: until the screen's
// first view port (or the intro's end) the packets carry an empty one.
TEST_F(GameTest, TheLevelIsHeldBackUntilTheIntroFramesIt)
{
    const struct {
        const char* what;
        sMessage framing;
        Vect2 position, size;
    } cases[] = {
        {"framed", sMessage(MSG_ViewportChanged), Vect2(0.3f, 0.3f), Vect2(0.4f, 0.4f)},
        {"over unframed", sMessage(MSG_CinematicOver), Vect2(0, 0), Vect2(1, 1)},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        auto definition = CinematicDefinition::Create();
        LuaObject lua;
        lua.NewState(nullptr);
        ASSERT_TRUE(lua.DoString("Cinematic = { Name = 'intro', Transitions = { { Type = 'Wait' } } }"));
        ASSERT_TRUE(definition->LoadLua(lua));
        mHost.mIntro = definition;
        Sim::LocalGame& game = Start();
        game.PostMessage(sMessage(MSG_InGameScreenReady));
        Replay::sDraskReplayPacket packet;
        for (int i = 0; i < 3; ++i) {
            game.Update(kDt, &packet);
            EXPECT_EQ(packet.mViewportSize, Vect2(0, 0)) << "update " << i;
        }
        c.framing.mVector = c.position;
        c.framing.mVector2 = c.size;
        game.PostMessage(c.framing);
        game.Update(kDt, &packet);
        EXPECT_EQ(packet.mViewportPosition, c.position);
        EXPECT_EQ(packet.mViewportSize, c.size);
    }
}

TEST_F(GameTest, PausesNestAndAreClampedAtZero)
{
    Sim::LocalGame& game = StartRunning();
    const uint32_t steps = Sim().GetSimSteps();
    game.PauseSim(true);
    game.PauseSim(true);
    game.PauseSim(false);
    Replay::sDraskReplayPacket packet;
    packet.mSimSteps = 999;
    game.Update(kDt, &packet);
    EXPECT_EQ(Sim().GetSimSteps(), steps);
    EXPECT_EQ(packet.mSimSteps, steps) << "the packet is written while paused";
    game.PauseSim(false);
    game.PauseSim(false);  // unmatched: ignored
    EXPECT_EQ(game.GetPauseCount(), 0);
    EXPECT_TRUE(mGame->Contains("resume without a pause"));
    game.PauseSim(true);
    game.Update(kDt, nullptr);
    EXPECT_EQ(Sim().GetSimSteps(), steps) << "one pause after extra resumes still pauses";
    game.PauseSim(false);
    game.Update(kDt, nullptr);
    EXPECT_EQ(Sim().GetSimSteps(), steps + 1);
}

TEST_F(GameTest, TerminationFollowsTheResult)
{
    mHost.mSubLevelOf[2] = {"sub2", "A", "B", 4};
    const struct {
        int32_t result;
        bool restartLevel;
        bool delayed;  // ends on the first step more than 1.5 s after the game over
        bool recordsTime;
    } cases[] = {
        {3, false, false, false}, {1, false, false, true}, {0, false, true, false}, {2, false, true, false},
        {-1, true, true, false},  // a restart within the first 1.5 s: game-over time 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        Sim::LocalGame& game = StartRunning();
        for (int i = 0; i < 20; ++i) game.Update(kDt, nullptr);
        Sim().SetSpawnCheckpointName("B");
        mHost.mSubLevelSeconds = 12.3456;
        const int resets = mHost.mTimerResets;
        Sim::Context context(Sim());
        if (c.restartLevel)
            Sim::cRestartLevelAction().Do(context);
        else
            Sim::SetGameOverAction(c.result).Do(context);
        const double over = double(Sim().GetSimResult().mGameOverTime.GetSeconds());
        double before = double(Sim().GetSimTime().GetSeconds());
        int updates = 0;
        while (!game.ShouldTerminate() && updates < 200) {
            before = double(Sim().GetSimTime().GetSeconds());
            game.Update(kDt, nullptr);
            ++updates;
        }
        ASSERT_TRUE(game.ShouldTerminate());
        if (c.delayed) {
            EXPECT_GT(double(Sim().GetSimTime().GetSeconds()), over + 1.5);
            EXPECT_LE(before, over + 1.5);
            EXPECT_GT(updates, c.restartLevel ? 60 : 80);
        } else {
            EXPECT_EQ(updates, 1);
        }
        const auto& times = Sim().GetSimResult().mSubLevelTimes;
        EXPECT_EQ(times.count("sub2"), c.recordsTime ? 1u : 0u);
        if (c.recordsTime) {
            EXPECT_EQ(times.at("sub2"), 12345u);
            EXPECT_EQ(mHost.mTimerResets, resets + 1);
        }
        // Once set it stays set; the session keeps stepping.
        game.Update(kDt, nullptr);
        EXPECT_TRUE(game.ShouldTerminate());
    }
}

TEST_F(GameTest, SubLevelEndsRecordTheirTimes)
{
    mHost.mSubLevelEndingAt[2] = {"first", "start", "B", 5};
    Sim::LocalGame& game = StartRunning();
    for (double seconds : {61.0019, 12.5}) {
        mHost.mSubLevelSeconds = seconds;
        Sim::cCheckPointEvent event(&Sim(), "B");
        Sim().GetEventManager()->AddEvent(event);
        EXPECT_EQ(game.GetSimResult().mSubLevelTimes.at("first"), uint32_t(seconds * 1000.0));
        EXPECT_EQ(game.GetSimResult().mGameOverCheckpoint, "B");
    }
    EXPECT_EQ(mHost.mTimerResets, 2);
    EXPECT_EQ(mHost.mSaveUpdates, 2);
    EXPECT_EQ(mHost.mPresence, (std::vector<std::pair<int, int32_t>>{{0, 5}, {0, 5}}));
    EXPECT_TRUE(mGame->Contains("cGame::OnSimEvent -- 12500 ms to sublevel 'first'"));
    // A checkpoint that ends no sub-level records nothing.
    Sim::cCheckPointEvent other(&Sim(), "A");
    Sim().GetEventManager()->AddEvent(other);
    EXPECT_EQ(game.GetSimResult().mGameOverCheckpoint, "A");
    EXPECT_EQ(mHost.mTimerResets, 2);
}

TEST_F(GameTest, RichPresenceFollowsTheApplicationsPlayers)
{
    mHost.mSubLevelOf[0] = {"first", "", "A", 8};
    mHost.mSubLevelOf[2] = {"second", "A", "", 9};
    mHost.mAppParams.AddPlayer("X", 4, 3, 0);
    mHost.mAppParams.AddPlayer("Y", 5, 6, 1);
    Sim::LocalGame& game = Start();
    const struct {
        const char* checkpoint;
        std::vector<std::pair<int, int32_t>> presence;
    } cases[] = {
        {"", {{3, 8}, {6, 8}}},  // no name: the initial checkpoint's sub-level
        {"B", {{3, 9}, {6, 9}}},
        {"A", {}},  // index 1 belongs to no sub-level here
    };
    for (const auto& c : cases) {
        mHost.mPresence.clear();
        game.SetRichPresence(c.checkpoint);
        EXPECT_EQ(mHost.mPresence, c.presence) << c.checkpoint;
    }
}

TEST_F(GameTest, StartParametersSeedTheResult)
{
    mParams.mSpawnCheckpoint = "A";
    mParams.mSubLevelTimes = {{"old", 77}};
    Sim::LocalGame& game = Start();
    EXPECT_EQ(game.GetSimResult().mGameOverCheckpoint, "A");
    EXPECT_EQ(game.GetSimResult().mSubLevelTimes, (std::map<std::string, uint32_t>{{"A", 0}, {"old", 77}}));
    EXPECT_EQ(Sim().GetSpawnCheckpointName(), "A");
}

TEST_F(GameTest, RestartCheckpointsDependOnTheDifficulty)
{
    // Checkpoint B (index 2) lies in a sub-level that starts at A.
    mHost.mSubLevelOf[2] = {"second", "A", "", 0};
    mHost.mSubLevelOf[1] = {"first", "", "A", 0};
    const struct {
        int difficulty;
        const char* reached;
        const char* restart;
    } cases[] = {
        {3, "B", "A"}, {2, "B", "B"}, {3, "A", "start"},  // a sub-level without a start name: index 0
        {3, "nosuch", "start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.difficulty) + " " + c.reached);
        mParams.mDifficulty = c.difficulty;
        Sim::LocalGame& game = Start();
        Sim().SetCurrentCheckpointName(c.reached);
        const Sim::Checkpoint* restart = game.FindRestartCheckpoint();
        ASSERT_NE(restart, nullptr);
        EXPECT_STREQ(restart->GetName(), c.restart);
    }
}

TEST_F(GameTest, InputReachesTheCharactersFromTheirControllers)
{
    mParams.mPlayers.clear();
    mParams.AddPlayer("One", 1, 2, 0);
    mParams.AddPlayer("Two", 2, 3, 1);
    mInput.mFrames[2] = Frame({1});
    mInput.mFrames[3] = Frame({4});
    Sim::LocalGame& game = StartRunning();
    EXPECT_EQ(mInput.mReads, (std::vector<unsigned>{2, 3}));
    // The characters' controller ids are the players' controller indices.
    EXPECT_TRUE(Sim().GetInputFrame(Sim::CONTROLLER_2).digital.Get(1));
    EXPECT_TRUE(Sim().GetInputFrame(Sim::CONTROLLER_3).digital.Get(4));
    EXPECT_FALSE(Sim().GetInputFrame(Sim::CONTROLLER_3).digital.Get(1));

    // Super speed: two steps per update, both with the frames read once.
    mHost.mSuperSpeed = true;
    mInput.mReads.clear();
    const uint32_t steps = Sim().GetSimSteps();
    game.Update(kDt, nullptr);
    EXPECT_EQ(Sim().GetSimSteps(), steps + 2);
    EXPECT_EQ(mInput.mReads.size(), 2u);
}

TEST_F(GameTest, ControllersBeyondTheSlotsGetNoInput)
{
    mParams.mPlayers.clear();
    mParams.AddPlayer("One", 1, 9, 0);  // the AI slot id
    Sim::LocalGame& game = StartRunning();
    (void)game;
    EXPECT_TRUE(mInput.mReads.empty());
}

TEST_F(GameTest, SnapshotsRestoreTheSavedState)
{
    mInput.mFrames[0] = Frame({2});
    Sim::LocalGame& game = StartRunning();
    for (int i = 0; i < 20; ++i) game.Update(kDt, nullptr);
    game.PostMessage(KeyDown(Sim::LocalGame::kKeyFirstSlot, InputEvent::MOD_CONTROL));
    game.ProcessMessages();
    const uint32_t saved = StateCrc(Sim());
    ASSERT_EQ(game.GetSavedSimStates().count(0), 1u);
    EXPECT_TRUE(mGame->Contains("Saved sim to slot 0"));

    for (int i = 0; i < 30; ++i) game.Update(kDt, nullptr);
    EXPECT_NE(StateCrc(Sim()), saved);
    game.PostMessage(KeyDown(Sim::LocalGame::kKeyFirstSlot, InputEvent::MOD_SHIFT));
    game.ProcessMessages();
    EXPECT_EQ(StateCrc(Sim()), saved);
    // Restoring again works: the snapshot stays.
    for (int i = 0; i < 5; ++i) game.Update(kDt, nullptr);
    game.SaveRestoreSim(0, false);
    EXPECT_EQ(StateCrc(Sim()), saved);

    game.PostMessage(KeyDown(Sim::LocalGame::kKeyFirstSlot + 1, InputEvent::MOD_SHIFT));
    game.ProcessMessages();
    EXPECT_TRUE(mGame->Contains("No sim state saved in slot 1"));
    EXPECT_EQ(StateCrc(Sim()), saved);
}

// What exact replay needs besides the items' own state: a countdown that
// expired after the save is running again, the result and the sticks read back.
TEST_F(GameTest, SnapshotsHoldCountdownsTheResultAndTheSticks)
{
    Input::tInputFrame frame = Frame({2});
    frame.sticks.mData[0] = static_cast<unsigned char>((2 << 6) | 16);
    mInput.mFrames[0] = frame;
    Sim::LocalGame& game = StartRunning();
    for (int i = 0; i < 10; ++i) game.Update(kDt, nullptr);
    Sim::cGameItem* hero = Sim().GetCharacterByPlayerIndex(0);
    ASSERT_NE(hero, nullptr);
    const uint32_t guid = hero->GetGUID();
    const uint32_t fuse = Util::HashI("fuse");
    hero->GetGameItemInfo().StartCountDown(fuse, 0.25f, 0.0f);
    Sim().GetSimResult().mSubLevelTimes["first"] = 1234;
    auto sticks = [this] {
        std::vector<int> bytes;
        for (int slot = 0; slot < Sim::cSimulation::kInputSlotCount; ++slot)
            for (unsigned char b : Sim().GetInputFrame(Sim::eControllerID(slot)).sticks.mData) bytes.push_back(b);
        return bytes;
    };
    const std::vector<int> savedSticks = sticks();
    ASSERT_NE(std::count(savedSticks.begin(), savedSticks.end(), 0), long(savedSticks.size())) << "no stick was read";
    game.SaveRestoreSim(0, true);
    const uint32_t saved = StateCrc(Sim());

    mInput.mFrames[0] = Frame({2});
    for (int i = 0; i < 30; ++i) game.Update(kDt, nullptr);
    ASSERT_TRUE(Sim().GetGameItemManager()->GetGameItemByGUID(guid)->GetGameItemInfo().IsCountDownExpired(fuse));
    Sim().GetSimResult().mSubLevelTimes.clear();
    ASSERT_NE(sticks(), savedSticks);

    game.SaveRestoreSim(0, false);
    EXPECT_EQ(StateCrc(Sim()), saved);
    Sim::cGameItem* restored = Sim().GetGameItemManager()->GetGameItemByGUID(guid);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetGameItemInfo().GetCountDowns().count(fuse), 1u);
    EXPECT_FALSE(restored->GetGameItemInfo().IsCountDownExpired(fuse)) << "the countdown runs again";
    EXPECT_EQ(Sim().GetSimResult().mSubLevelTimes, (std::map<std::string, uint32_t>{{"first", 1234}}));
    EXPECT_EQ(sticks(), savedSticks);
}

// A game whose snapshot slot can be spoiled by the test.
class SpoilableGame : public Sim::LocalGame {
public:
    using LocalGame::LocalGame;
    std::vector<char>& Slot(unsigned slot) { return const_cast<std::vector<char>&>(GetSavedSimStates().at(slot)); }
};

TEST_F(GameTest, ACorruptSnapshotLeavesTheGameUnchanged)
{
    auto game = std::make_unique<SpoilableGame>(mParams, &mHost);
    game->PostMessage(sMessage(MSG_InGameScreenReady));
    for (int i = 0; i < 10; ++i) game->Update(kDt, nullptr);
    game->SaveRestoreSim(4, true);
    const std::vector<char> good = game->Slot(4);
    for (int i = 0; i < 10; ++i) game->Update(kDt, nullptr);
    const uint32_t now = StateCrc(*game->GetSimulation());
    const struct {
        const char* what;
        size_t keep;
        bool extra;
    } cases[] = {
        {"truncated to half", good.size() / 2, false},
        {"truncated by one byte", good.size() - 1, false},
        {"empty", 0, false},
        {"a trailing byte", good.size(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char>& slot = game->Slot(4);
        slot.assign(good.begin(), good.begin() + long(c.keep));
        if (c.extra) slot.push_back(7);
        game->SaveRestoreSim(4, false);
        EXPECT_EQ(StateCrc(*game->GetSimulation()), now);
        EXPECT_TRUE(mGame->Contains("does not read"));
    }
    game.reset();
}

TEST_F(GameTest, SnapshotsAndReloadAreOffForGameTypesOneAndTwo)
{
    for (int type : {1, 2}) {
        mParams.mGameType = type;
        Sim::LocalGame& game = StartRunning();
        mHost.mMessages.clear();
        game.PostMessage(KeyDown(Sim::LocalGame::kKeyFirstSlot, InputEvent::MOD_CONTROL));
        game.PostMessage(KeyDown(Sim::LocalGame::kKeyReload));
        game.ProcessMessages();
        EXPECT_TRUE(game.GetSavedSimStates().empty());
        EXPECT_TRUE(mHost.mMessages.empty());
        // The warp keys still work.
        game.PostMessage(KeyDown(Sim::LocalGame::kKeyFirstSlot + 2));
        game.ProcessMessages();
        EXPECT_EQ(Sim().GetSpawnCheckpointName(), "A");
    }
}

TEST_F(GameTest, WarpKeysAssignTheNextSpawn)
{
    const struct {
        int key;
        const char* spawn;
        bool atCharacter;
    } cases[] = {
        {123, "start", true},  // the current checkpoint, at the character
        {124, "start", false},
        {125, "A", false},
        {126, "B", false},
    };
    Sim::LocalGame& game = StartRunning();
    PhysicsOf(Sim().GetPrimaryCharacter())->SetPosition(Vect2(55, 66));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Sim().SetSpawnCheckpointName("zzz");
        game.PostMessage(KeyDown(c.key));
        game.ProcessMessages();
        EXPECT_EQ(Sim().GetSpawnCheckpointName(), c.spawn);
        EXPECT_EQ(Sim().GetSpawnPosition(), c.atCharacter ? Vect2(55, 66) : Vect2(0, 0));
    }
    EXPECT_TRUE(mGame->Contains("checkpoint assigned to 'A', override position (0.00, 0.00)"));
    game.PostMessage(KeyDown(132));
    game.ProcessMessages();
    EXPECT_TRUE(mGame->Contains("no checkpoint at index 8 to warp to."));
    EXPECT_EQ(Sim().GetSpawnCheckpointName(), "B");
}

TEST_F(GameTest, TheReloadKeyStartsANewGameAtTheAssignedSpawn)
{
    mHost.mAppParams = mParams;
    mHost.mAppParams.mSubLevelTimes = {{"x", 1}};
    Sim::LocalGame& game = StartRunning();
    Sim().SetSpawnCheckpointName("A");
    Sim().SetSpawnPosition(Vect2(9, 8));
    mHost.mMessages.clear();
    game.PostMessage(KeyDown(Sim::LocalGame::kKeyReload));
    game.ProcessMessages();
    EXPECT_EQ(mHost.MessageTypes(), std::vector<int32_t>{MSG_StartGame});
    EXPECT_EQ(mHost.mLuaCacheClears, 1);
    EXPECT_EQ(mHost.mAppParams.mSpawnCheckpoint, "A");
    EXPECT_EQ(mHost.mAppParams.mSpawnPosition, Vect2(9, 8));
    EXPECT_TRUE(mHost.mAppParams.mSubLevelTimes.empty());
}

TEST_F(GameTest, DeveloperToolsNeedTheDeveloperSwitch)
{
    for (bool developer : {false, true}) {
        SCOPED_TRACE(developer);
        mHost.mDeveloper = developer;
        mHost.mCheatInputs = 0;
        Sim::LocalGame& game = StartRunning();
        mHost.mMessages.clear();
        Sim::cGameItem* drask = Sim().GetPrimaryCharacter();
        ASSERT_NE(drask, nullptr);
        sMessage kill(MSG_DebugKillItem);
        kill.mArg1 = intptr_t(drask->GetGUID());
        game.PostMessage(kill);
        game.PostMessage(KeyDown(Sim::LocalGame::kKeyReload));
        game.PostMessage(KeyDown(Sim::LocalGame::kKeyFirstSlot + 2));
        game.ProcessMessages();
        EXPECT_EQ(drask->IsDead(), developer);
        EXPECT_EQ(mHost.MessageTypes(), developer ? std::vector<int32_t>{MSG_StartGame} : std::vector<int32_t>{});
        EXPECT_EQ(Sim().GetSpawnCheckpointName(), developer ? "A" : "start");
        EXPECT_EQ(mHost.mCheatInputs, developer ? 2 : 0);
    }
    // Without a cheat matcher a raw input is reported.
    mHost.mHasCheats = false;
    Sim::LocalGame& game = StartRunning();
    game.PostMessage(KeyDown(50));
    game.ProcessMessages();
    EXPECT_TRUE(mGame->Contains("huh?"));
}

// The game answers the unlock rules' questions from its start parameters.
TEST_F(GameTest, TheSimulationNamesItsStartingUsers)
{
    mParams.mPlayers.clear();
    mParams.AddPlayer("Drask", 1, 3, 0);
    mParams.AddPlayer("Drask2", 2, 1, 1);
    mParams.mDifficulty = 2;
    Start();
    const Sim::cUnlockGameInfo& info = Sim();
    EXPECT_EQ(info.GetStartingUsers(), (std::vector<int>{3, 1}));
    const struct {
        int player;
        int user;
    } cases[] = {{1, 3}, {2, 1}, {0, -1}, {3, -1}, {-1, -1}};
    for (const auto& c : cases) EXPECT_EQ(info.GetUserOfPlayer(c.player), c.user) << c.player;
    EXPECT_EQ(info.GetDifficulty(), 2);
}

class UnlockingGameTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        UnlockItemData cheat;
        cheat.mID = 333;
        mUnlocks = std::make_unique<UnlockManager>(std::vector<UnlockItemData>{cheat}, &mRecords);
        UnlockManager::s_instance = mUnlocks.get();
        mRecords.Put(0, ProfileSaveData());
    }
    void TearDown() override
    {
        GameTest::TearDown();
        UnlockManager::s_instance = nullptr;
        mUnlocks.reset();
    }
    bool Unlocked(int user, int id)
    {
        int value = 0;
        const uint32_t key = HashI(("unlock" + std::to_string(id)).c_str());
        return mRecords.Saved(user).GetCounter(key, value) && value > 0;
    }

    UnlockTest::RecordingServices mRecords;
    std::unique_ptr<UnlockManager> mUnlocks;
};

// A completed cheat sequence reaches the game's unlock handler as an unlock
// event; without the developer switch it never gets that far.
TEST_F(UnlockingGameTest, CompletedCheatsUnlockThroughTheHandler)
{
    for (bool developer : {false, true}) {
        SCOPED_TRACE(developer);
        mHost.mDeveloper = developer;
        mHost.mCheatUnlocks = {77, 333};  // 77 is no unlock: ignored
        Sim::LocalGame& game = StartRunning();
        ASSERT_NE(game.GetUnlockHandler(), nullptr);
        game.PostMessage(KeyDown(50));
        game.ProcessMessages();
        EXPECT_EQ(Unlocked(0, 333), developer);
        EXPECT_FALSE(Unlocked(0, 77));
    }
}

// The handler leaves the simulation's listeners before the simulation goes:
// events raised by a later game reach only that game's handler.
TEST_F(UnlockingGameTest, EachGameHasItsOwnHandler)
{
    StartRunning();
    Start();  // the first game, its handler and its simulation are gone
    Sim().GetEventManager()->AddEvent(Sim::cUnlockItemEvent(&Sim(), 0, Vect2(0.0f, 0.0f), 333));
    EXPECT_TRUE(Unlocked(0, 333));
    EXPECT_EQ(mRecords.mSaves, 1);
}

TEST_F(GameTest, ScriptedRunsGiveTheSameStateTwice)
{
    mParams.mPlayers.clear();
    mParams.AddPlayer("One", 1, 0, 0);
    mParams.AddPlayer("Two", 2, 1, 1);
    uint32_t crcs[2] = {};
    for (uint32_t& crc : crcs) {
        Sim::LocalGame& game = StartRunning();
        for (int step = 0; step < 600; ++step) {
            mInput.mFrames[0] = Frame({step % 7, (step / 5) % 11});
            mInput.mFrames[1] = Frame({(step * 3) % 13});
            Replay::sDraskReplayPacket packet;
            game.Update(kDt, &packet);
        }
        EXPECT_EQ(Sim().GetSimSteps(), 601u);
        crc = StateCrc(Sim());
    }
    EXPECT_EQ(crcs[0], crcs[1]);
}

TEST(LobbyOptions, KeepsLevelAndDifficultyOnly)
{
    Sim::LobbyOptions out;
    out.mCampaign = "main";
    out.mLevel = "level_two";
    out.mCheckpoint = "A";
    out.mDifficulty = -3;
    std::vector<char> bytes;
    BinaryWriter writer(bytes);
    out.Serialize(writer);
    // 7-bit length, the text, then four little-endian bytes.
    ASSERT_EQ(bytes.size(), 1u + 9u + 4u);
    EXPECT_EQ(bytes[0], 9);
    EXPECT_EQ(static_cast<unsigned char>(bytes[10]), 0xFDu);
    EXPECT_EQ(static_cast<unsigned char>(bytes[13]), 0xFFu);

    Sim::LobbyOptions in;
    in.mCampaign = "kept";
    in.mCheckpoint = "kept too";
    BinaryReaderChecked reader(bytes);
    ASSERT_TRUE(in.Deserialize(reader));
    EXPECT_EQ(in.mLevel, "level_two");
    EXPECT_EQ(in.mDifficulty, -3);
    EXPECT_EQ(in.mCampaign, "kept");
    EXPECT_EQ(in.mCheckpoint, "kept too");

    for (size_t keep : {size_t(0), size_t(5), bytes.size() - 1}) {
        std::vector<char> shortened(bytes.begin(), bytes.begin() + long(keep));
        Sim::LobbyOptions spoiled;
        spoiled.mLevel = "unchanged";
        BinaryReaderChecked shortReader(shortened);
        EXPECT_FALSE(spoiled.Deserialize(shortReader)) << keep;
        EXPECT_EQ(spoiled.mLevel, "unchanged");
        EXPECT_EQ(spoiled.mDifficulty, 0);
    }
}

// What a game does with the HUD its host made, in order. The session deletes
// its simulation between detaching the HUD and deleting it.
class RecordingHud : public Sim::cHUDUpdater {
public:
    struct Record {
        const Sim::cGame* game = nullptr;  // set once the game exists
        std::vector<std::string> calls;
        bool SimulationAlive() const { return game && game->GetSimulation() != nullptr; }
    };
    explicit RecordingHud(Record& record) : mRecord(record) {}
    ~RecordingHud() override
    {
        mRecord.calls.push_back(mRecord.SimulationAlive() ? "delete with the simulation" : "delete");
    }
    void UpdateHUD(float dt) override
    {
        mRecord.calls.push_back(dt == Sim::cSimulation::kSimPeriod ? "update" : "update by " + std::to_string(dt));
    }
    void Detach() override
    {
        mRecord.calls.push_back(mRecord.SimulationAlive() ? "detach" : "detach without the simulation");
    }

private:
    Record& mRecord;
};

TEST_F(GameTest, TheHostsHudIsMadeOnceUpdatedPerRunningStepAndOutlivesTheSimulation)
{
    RecordingHud::Record record;
    std::vector<const Sim::cSimulation*> madeFor;
    mHost.mMakeHUD = [&](const Sim::cSimulation& simulation) {
        madeFor.push_back(&simulation);
        return std::make_unique<RecordingHud>(record);
    };
    Sim::LocalGame& game = Start();
    record.game = &game;
    ASSERT_EQ(madeFor.size(), 1u);
    EXPECT_EQ(madeFor[0], &Sim());
    EXPECT_NE(game.GetHUD(), nullptr);

    // Each row: what happens before the steps, the steps, and the updates they make.
    const struct {
        const char* what;
        std::function<void()> before;
        int steps;
        size_t updates;
    } rows[] = {
        {"waiting for the screen", [] {}, 3, 0},
        {"screen ready", [&] { game.PostMessage(sMessage(MSG_InGameScreenReady)); }, 2, 2},
        {"paused twice",
         [&] {
             game.PauseSim(true);
             game.PauseSim(true);
         },
         2, 0},
        {"resumed once: still paused", [&] { game.PauseSim(false); }, 1, 0},
        {"resumed", [&] { game.PauseSim(false); }, 3, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        record.calls.clear();
        row.before();
        for (int i = 0; i < row.steps; ++i) game.Update(kDt, nullptr);
        EXPECT_EQ(record.calls, std::vector<std::string>(row.updates, "update"));
    }

    record.calls.clear();
    mGameSession.reset();
    EXPECT_EQ(record.calls, (std::vector<std::string>{"detach", "delete"}));
    EXPECT_EQ(madeFor.size(), 1u);
}

TEST_F(GameTest, WithoutAHudFromTheHostTheGameRunsAsBefore)
{
    Sim::LocalGame& game = StartRunning();
    EXPECT_EQ(game.GetHUD(), nullptr);
    game.Update(kDt, nullptr);
    EXPECT_EQ(Sim().GetSimSteps(), 2u);
}

}  // namespace
