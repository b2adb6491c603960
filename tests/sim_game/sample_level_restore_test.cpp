// A snapshot of the sample level replays the game exactly. From either
// checkpoint, a fight of at least 3,000 steps is saved at a step k, played on
// with other input, restored and played on with the first input: from step
// k + 1 on, every step equals the uninterrupted game's (state CRC and every
// item's position, type and life, and whether the game has ended). The same
// holds for the saved bytes restored into a fresh session, and for saves
// taken after the game has ended: the won game of the level goes on as it
// did. Around every checkpoint reached and every defeat, saves just before
// and just after, and a while after, replay too: a lost game restarts where
// the uninterrupted one did, from either checkpoint, lost before or past the
// middle. The thinking thugs carry most of the state that must come
// back: their brains, locomotors, strategizers and path queries.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "animation/animation_manager.h"
#include "foundation/hash.h"
#include "foundation/serializer.h"
#include "game_world.h"
#include "sample_level.h"
#include "sim/game_item_manager.h"
#include "sim_game/drask_game_item_services.h"
#include "tools/probes/scripted_input.h"

namespace {

constexpr float kRestoreDt = 1.0f / 60.0f;
constexpr int kFightSteps = 3000;
constexpr unsigned kSlot = 3;

// What the player does between the save and the restore: quite unlike the
// fight scripts, so that a state the snapshot misses shows.
const char* const kOtherInput =
    "40 left\n1 left jump\n50 left\n1 none melee\n30 none\n1 right jump\n60 right\n1 none block\n"
    "20 none\n1 none melee\n30 left\n";

struct ItemState {
    uint32_t guid = 0;
    uint32_t type = 0;
    float x = 0.0f, y = 0.0f;
    float health = 0.0f;
    bool dead = false;
    uint32_t state = 0;  // the state graph's current state
    bool facingRight = false;
    bool operator==(const ItemState&) const = default;
};

struct StepState {
    uint32_t crc = 0;
    bool ended = false;  // the session decided that the game is over
    bool over = false;   // the simulation's game-over flag (a win or a defeat)
    std::string checkpoint;
    std::string restartAt;  // where the game over restarts the game
    std::vector<ItemState> items;
    bool operator==(const StepState&) const = default;
};

std::string Describe(const StepState& state)
{
    std::ostringstream out;
    out << "crc " << std::hex << state.crc << std::dec << (state.ended ? " ended" : "") << (state.over ? " over" : "")
        << " at checkpoint " << state.checkpoint << ", restarting at " << state.restartAt;
    for (const ItemState& item : state.items)
        out << "\n  item " << item.guid << " type " << std::hex << item.type << std::dec << " at (" << item.x << ", "
            << item.y << ") health " << item.health << (item.dead ? " dead" : "") << " state " << std::hex
            << item.state << std::dec << (item.facingRight ? " facing right" : " facing left");
    return out.str();
}

// A session whose snapshot slots can be filled with bytes saved by another.
class SlotGame : public Sim::LocalGame {
public:
    using LocalGame::LocalGame;
    void Fill(unsigned slot, const std::vector<char>& bytes)
    {
        const_cast<std::map<unsigned, std::vector<char>>&>(GetSavedSimStates())[slot] = bytes;
    }
};

class SampleRestore : public GameWorld::GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        ASSERT_TRUE(mOther.Parse(kOtherInput));
        Animation::cAnimationManager::s_instance = &mAnimations;
        ASSERT_NO_FATAL_FAILURE(mSample.Install(mAttributes, mLevels, mParams));
        mHost.mServices = nullptr;
    }
    void TearDown() override
    {
        mSession.reset();
        mLevels.mLevels.clear();
        mSample.Uninstall(mAttributes);
        Animation::cAnimationManager::s_instance = nullptr;
        GameTest::TearDown();
    }

    Sim::cSimulation& Simulation() { return *mSession->GetSimulation(); }

    void Begin(Input::cInputThreadInterface* input)
    {
        mGameHost.mScriptInput = input;
        mSession = std::make_unique<SlotGame>(mParams, &mGameHost);
        mSession->PostMessage(sMessage(MSG_InGameScreenReady));
    }
    void End()
    {
        mSession.reset();
        mGameHost.mScriptInput = nullptr;
    }

    StepState Capture()
    {
        StepState state;
        std::vector<char> bytes;
        Serializer writer(bytes, nullptr);
        Simulation().Serialize(writer);
        state.crc = Util::GenerateCRC32(bytes.data(), unsigned(bytes.size()));
        state.ended = mSession->ShouldTerminate();
        state.over = mSession->GetSimResult().mGameOver;
        state.checkpoint = Simulation().GetCurrentCheckpointName();
        state.restartAt = mSession->GetSimResult().mGameOverCheckpoint;
        const Sim::cGameItemManager* items = Simulation().GetGameItemManager();
        for (uint32_t guid = 0; guid < items->GetNextID(); ++guid) {
            Sim::cGameItem* item = items->GetGameItemByGUID(guid);
            if (!item) continue;
            ItemState s;
            s.guid = guid;
            s.type = item->GetCurrentAttributesHash();
            s.x = item->GetPosition().x;
            s.y = item->GetPosition().y;
            Sim::cItemCombat* combat = item->GetCombatInterface();
            s.health = combat ? combat->GetHealthPercent() : 0.0f;
            s.dead = item->IsDead();
            if (const Sim::cItemStateGraph* graph = item->GetStateGraph()) s.state = graph->GetCurrentStateHash();
            if (const Sim::cItemPhysics* physics = item->GetPhysicsObject()) s.facingRight = physics->mFacingRight;
            state.items.push_back(s);
        }
        return state;
    }

    // The uninterrupted fight, one state per step (index 0 is step 1).
    static int StepsOf(const toolinput::cInputScript& script)
    {
        return std::max(kFightSteps, int(script.GetTotalSteps()));
    }
    std::vector<StepState> PlayThrough(const toolinput::cInputScript& script)
    {
        toolinput::cScriptedInputThread input(script);
        Begin(&input);
        std::vector<StepState> states;
        for (int step = 1; step <= StepsOf(script); ++step) {
            mSession->Update(kRestoreDt, nullptr);
            states.push_back(Capture());
        }
        End();
        return states;
    }

    // Plays the fight to `saveAt` and saves. In the same session: plays on
    // with other input, then restores. In a fresh one: starts a new session
    // and restores the saved bytes there. Then plays the rest of the fight
    // and returns the first step that differs from `expected` (0: none).
    int PlayRestored(const toolinput::cInputScript& script, int saveAt, bool fresh,
                     const std::vector<StepState>& expected, std::string& what)
    {
        toolinput::cScriptedInputThread input(script);
        Begin(&input);
        for (int step = 1; step <= saveAt; ++step) mSession->Update(kRestoreDt, nullptr);
        mSession->SaveRestoreSim(int(kSlot), true);
        const std::vector<char> saved = mSession->GetSavedSimStates().at(kSlot);
        const uint64_t inputStep = input.GetStep();

        toolinput::cScriptedInputThread other(mOther);
        if (fresh) {
            End();
            Begin(&other);
            mSession->Fill(kSlot, saved);
        } else {
            mGameHost.mScriptInput = &other;
        }
        for (int i = 0; i < int(mOther.GetTotalSteps()); ++i) mSession->Update(kRestoreDt, nullptr);
        mSession->SaveRestoreSim(int(kSlot), false);
        mGameHost.mScriptInput = &input;
        input.SetStep(inputStep);

        int differs = 0;
        for (int step = saveAt + 1; step <= StepsOf(script) && !differs; ++step) {
            mSession->Update(kRestoreDt, nullptr);
            const StepState now = Capture();
            const StepState& want = expected[size_t(step - 1)];
            if (now == want) continue;
            differs = step;
            what = "restored:\n" + Describe(now) + "\nuninterrupted:\n" + Describe(want);
        }
        End();
        return differs;
    }

    toolinput::cInputScript mOther;
    Animation::cAnimationManager mAnimations;
    GameWorld::SampleLevel mSample;
    GameWorld::PlayHost mGameHost;
    std::unique_ptr<SlotGame> mSession;
};

TEST_F(SampleRestore, RestoredFightsReplayTheUninterruptedGame)
{
    constexpr int kAfterTheEnd = 1 << 16;  // a save point counted from the step the game ended
    struct Fight {
        const char* checkpoint;
        std::vector<const char*> scripts;  // played one after the other
        std::vector<int> saveAt;
        int events = 0;  // checkpoints reached and game overs: saved just before and after each
        const char* restartAt = "";  // where the last game over restarts the game
    };
    // From "start" the patrolling thug walks up and is fought from about step
    // 1100; from "middle" the waves of thugs run from about step 900. At step
    // 1800 a thug of the second wave is in the air, jumping along its path.
    // The won game is saved just before it ends, on the step after, and
    // later on.
    const Fight fights[] = {
        {"start", {"attack_thug.txt"}, {700, 1250, 1400}},
        {"middle", {"clear_waves.txt"}, {400, 1000, 1800}},
        {"middle", {"clear_waves.txt", "to_the_exit.txt"}, {kAfterTheEnd - 30, kAfterTheEnd + 1, kAfterTheEnd + 90}},
        // Lost past the middle checkpoint, from either: the lost game
        // restarts at the middle.
        {"start", {"lose_in_the_pit.txt"}, {}, 2, "middle"},
        {"middle", {"lose_in_arena.txt"}, {}, 1, "middle"},
        {"middle", {"clear_waves.txt", "into_the_pit.txt"}, {}, 1, "middle"},
        // Lost before it: the lost game restarts at the start.
        {"start", {"stand_still.txt"}, {}, 1, "start"},
    };
    for (const Fight& fight : fights) {
        SCOPED_TRACE(fight.checkpoint);
        mParams.mSpawnCheckpoint = fight.checkpoint;
        std::string text;
        for (const char* file : fight.scripts) {
            std::ifstream in(std::string(DRASK_FIXTURES_DIR "/input/") + file, std::ios::binary);
            ASSERT_TRUE(in) << file;
            text.append(std::istreambuf_iterator<char>(in), {});
        }
        toolinput::cInputScript script;
        ASSERT_TRUE(script.Parse(text));
        const std::vector<StepState> expected = PlayThrough(script);
        int ended = 0;
        while (ended < int(expected.size()) && !expected[size_t(ended)].ended) ++ended;
        ++ended;  // steps count from 1
        std::vector<int> saves = fight.saveAt;
        if (fight.events > 0) {
            int events = 0;
            for (size_t i = 1; i < expected.size(); ++i) {
                const StepState& was = expected[i - 1];
                const StepState& now = expected[i];
                if (was.checkpoint == now.checkpoint && was.over == now.over) continue;
                ++events;
                // Steps count from 1: the change came at step i + 1. A while
                // after, a thug runs off a ledge along its path.
                for (int after : {0, 2, 30, 150})
                    if (i + size_t(after) < expected.size()) saves.push_back(int(i) + after);
            }
            EXPECT_EQ(events, fight.events) << "checkpoints reached and game overs";
            EXPECT_EQ(expected.back().restartAt, fight.restartAt);
        }
        for (int saveAt : saves) {
            if (saveAt > kAfterTheEnd / 2) {
                ASSERT_LE(ended, int(expected.size())) << "the game never ended";
                saveAt += ended - kAfterTheEnd;
            }
            for (bool fresh : {false, true}) {
                SCOPED_TRACE(testing::Message() << "saved at step " << saveAt << (fresh ? ", fresh session" : ""));
                std::string what;
                EXPECT_EQ(PlayRestored(script, saveAt, fresh, expected, what), 0) << what;
            }
        }
    }
}

}  // namespace
