// The sample level's arena, played headless with the game's item components.
// A fatal pit kills whatever falls into it. From the "middle" checkpoint, with
// the player's controller played from tests/fixtures/input/clear_waves.txt,
// the player kills the patrolling thug, runs down the slope and jumps onto
// the arena, which starts two waves of thugs in a locked arena: the player
// fights the first wave, and the second, whose far thug walks into the pit.
// Two runs, and a run saved and later restored on the way, end in one state.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "animation/animation_manager.h"
#include "combat/combat_managers.h"
#include "combat/physics/physics_object.h"
#include "foundation/hash.h"
#include "foundation/serializer.h"
#include "foundation/string_builder.h"
#include "game_world.h"
#include "sample_level.h"
#include "sim/game_item_manager.h"
#include "sim_game/drask_game_item_services.h"
#include "stategraph/state_graph_state.h"
#include "tools/probes/scripted_input.h"

namespace {

using Util::HashI;

constexpr float kSampleLevelWavesDt = 1.0f / 60.0f;
// Where the level's description puts the pit and the arena.
constexpr float kPitLeft = 5376.0f, kPitRight = 6144.0f, kPitTop = 320.0f;
const Vect2 kArenaMin(4096.0f, 0.0f), kArenaMax(7168.0f, 1536.0f);
const Vect2 kLevelMax(112.0f * 64.0f, 24.0f * 64.0f);
// The waves' spawn tags, as the level's actions give them to their thugs.
const uint32_t kWaveTags[] = {Util::Hash("wave1"), Util::Hash("wave2")};

uint32_t StateOf(const Sim::cGameItem* item)
{
    const auto* state = item ? dynamic_cast<const StateGraph::cStateGraphState*>(item->GetStateGraph()) : nullptr;
    return state ? state->GetCurrentStateHash() : 0;
}

bool InPit(const Vect2& p)
{
    return kPitLeft <= p.x && p.x <= kPitRight && p.y <= kPitTop;
}

class SampleWaves : public GameWorld::GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        ASSERT_TRUE(mScript.LoadFile(DRASK_FIXTURES_DIR "/input/clear_waves.txt"));
        Animation::cAnimationManager::s_instance = &mAnimations;
        ASSERT_NO_FATAL_FAILURE(mSample.Install(mAttributes, mLevels, mParams));
        mParams.mSpawnCheckpoint = "middle";
        mHost.mServices = nullptr;
    }
    void TearDown() override
    {
        mGameSession.reset();
        mLevels.mLevels.clear();
        mSample.Uninstall(mAttributes);
        Animation::cAnimationManager::s_instance = nullptr;
        GameTest::TearDown();
    }

    void Begin(Input::cInputThreadInterface* input)
    {
        mGameHost.mScriptInput = input;
        mGameSession = std::make_unique<Sim::LocalGame>(mParams, &mGameHost);
        mGameSession->PostMessage(sMessage(MSG_InGameScreenReady));
    }
    void End()
    {
        mGameSession.reset();
        mGameHost.mScriptInput = nullptr;
    }

    std::vector<Sim::cGameItem*> Thugs()
    {
        std::vector<Sim::cGameItem*> thugs;
        const Sim::cGameItemManager* items = Sim().GetGameItemManager();
        for (uint32_t guid = 0; guid < items->GetNextID(); ++guid)
            if (Sim::cGameItem* item = items->GetGameItemByGUID(guid))
                if (item->GetCurrentAttributesHash() == HashI("thug")) thugs.push_back(item);
        return thugs;
    }
    // The generator's debug text, which is empty while it is idle.
    std::string GeneratorText()
    {
        cStringBuilder text(256);
        if (const Sim::cEnemyGenerator* generator = Sim().GetComponent<Sim::cEnemyGenerator>())
            generator->GetDebugString(text);
        return text.c_str();
    }
    std::vector<char> Snapshot()
    {
        std::vector<char> bytes;
        Serializer writer(bytes, nullptr);
        Sim().Serialize(writer);
        return bytes;
    }
    uint32_t StateCRC()
    {
        const std::vector<char> bytes = Snapshot();
        return Util::GenerateCRC32(bytes.data(), unsigned(bytes.size()));
    }

    struct Run {
        int startStep = -1, clearStep = -1;
        bool boundsLockedDuringWaves = true, boundsResetAtClear = false, quietWhenIdle = false;
        int waveThugs[2] = {0, 0}, waveThugsDead[2] = {0, 0};
        struct Wave {
            uint32_t spawnTag;
            int32_t number;
            size_t spawns;
            bool operator==(const Wave&) const = default;
        };
        std::vector<Wave> waves;  // as the level's data gave them
        int thugsInPit = 0;
        bool playerAlive = false;
        uint32_t crc = 0;
        bool restoredSameBytes = false;
    };
    // Plays the whole script. With saveAt, saves the simulation at that step,
    // plays on to restoreAt, restores the saved state there and plays the rest
    // of the script again from the saved step.
    Run Play(int saveAt = -1, int restoreAt = -1)
    {
        Run run;
        toolinput::cScriptedInputThread input(mScript);
        Begin(&input);
        const int steps = int(mScript.GetTotalSteps());
        uint64_t savedInputStep = 0;
        for (int step = 1; step <= steps; ++step) {
            mGameSession->Update(kSampleLevelWavesDt, nullptr);
            if (step == saveAt) {
                mGameSession->SaveRestoreSim(1, true);
                savedInputStep = input.GetStep();
            }
            if (step == restoreAt) {
                mGameSession->SaveRestoreSim(1, false);
                const auto saved = mGameSession->GetSavedSimStates().find(1);
                run.restoredSameBytes = saved != mGameSession->GetSavedSimStates().end() && saved->second == Snapshot();
                input.SetStep(savedInputStep);
                step = saveAt;
                restoreAt = -1;
                continue;
            }
            const Sim::cEnemyGenerator* generator = Sim().GetComponent<Sim::cEnemyGenerator>();
            const bool running = generator && generator->GetParams();
            Vect2 min, max;
            Sim().GetBounds(min, max);
            if (running && run.startStep < 0) {
                run.startStep = step;
                for (const auto& wave : generator->GetParams()->mWaves)
                    run.waves.push_back({wave->mSpawnTag, wave->mWaveNum, wave->mSpawnActions.size()});
            }
            if (running) run.boundsLockedDuringWaves &= min == kArenaMin && max == kArenaMax;
            if (!running && run.startStep >= 0 && run.clearStep < 0) {
                run.clearStep = step;
                run.boundsResetAtClear = min == Vect2(0.0f, 0.0f) && max == kLevelMax;
                run.quietWhenIdle = GeneratorText().empty();
            }
        }
        for (Sim::cGameItem* thug : Thugs()) {
            for (int wave = 0; wave < 2; ++wave) {
                if (!thug->GetGameItemInfo().mSpawnTags.Contains(kWaveTags[wave])) continue;
                ++run.waveThugs[wave];
                run.waveThugsDead[wave] += thug->IsDead() && StateOf(thug) == HashI("dead");
            }
            run.thugsInPit += InPit(thug->GetPosition()) && thug->IsDead() &&
                              thug->GetGameItemInfo().mSpawnTags.Contains(kWaveTags[1]);
        }
        const Sim::cGameItem* player = Sim().GetCharacterByPlayerIndex(0);
        run.playerAlive = player && !player->IsDead();
        run.crc = StateCRC();
        End();
        return run;
    }

    toolinput::cInputScript mScript;
    Animation::cAnimationManager mAnimations;
    GameWorld::SampleLevel mSample;
    GameWorld::PlayHost mGameHost;
};

TEST_F(SampleWaves, TheFatalPitKillsWhatFallsIntoIt)
{
    struct Case {
        const char* who;
        bool player;
    };
    // From the start, where the patrolling thug comes with the level's first checkpoint.
    mParams.mSpawnCheckpoint = "start";
    for (const Case& c : {Case{"the patrolling thug", false}, Case{"the player", true}}) {
        SCOPED_TRACE(c.who);
        Begin(nullptr);
        for (int i = 0; i < 60; ++i) mGameSession->Update(kSampleLevelWavesDt, nullptr);
        Sim::cGameItem* item = c.player ? Sim().GetCharacterByPlayerIndex(0) : Thugs().at(0);
        ASSERT_NE(item, nullptr);
        ASSERT_FALSE(item->IsDead());
        Sim::cItemPhysics* body = item->GetPhysicsObject();
        body->Teleport(Vect2(5632.0f, 700.0f), false);
        body->SetVelocity(Vect2(0.0f, 0.0f));
        body->SetInAir();
        int step = 0;
        while (!item->IsDead() && step < 180) {
            mGameSession->Update(kSampleLevelWavesDt, nullptr);
            ++step;
        }
        EXPECT_TRUE(item->IsDead()) << "within 3 s of falling";
        EXPECT_TRUE(InPit(item->GetPosition())) << item->GetPosition().x << ", " << item->GetPosition().y;
        EXPECT_EQ(item->GetCombatInterface()->GetHealthPercent(), 0.0f);
        // The pit's kill event came after the death the health change reported.
        const auto* graph = dynamic_cast<const StateGraph::cStateGraphState*>(item->GetStateGraph());
        ASSERT_NE(graph, nullptr);
        std::vector<uint32_t> events;
        for (const auto& record : graph->GetRecentEvents()) events.push_back(record.mEvent);
        const auto killed = std::find(events.begin(), events.end(), HashI("ONKILLED"));
        EXPECT_NE(killed, events.end());
        EXPECT_NE(std::find(killed, events.end(), HashI("die")), events.end());
        for (int i = 0; i < 30; ++i) mGameSession->Update(kSampleLevelWavesDt, nullptr);
        EXPECT_EQ(StateOf(item), HashI("dead")) << "its state graph took the death";
        EXPECT_TRUE(item->IsDead());
        End();
    }
}

TEST_F(SampleWaves, ThePlayerClearsBothWavesTheSameWayEachTime)
{
    const Run first = Play();
    ASSERT_GT(first.startStep, 0) << "landing on the arena started the waves";
    ASSERT_GT(first.clearStep, first.startStep) << "the generator went idle after the last wave";
    // Each wave counts its thugs by the hash the data wrote for the tag its spawns give.
    const std::vector<Run::Wave> waves = {{kWaveTags[0], 1, 2}, {kWaveTags[1], 2, 2}};
    EXPECT_EQ(first.waves, waves);
    EXPECT_TRUE(first.boundsLockedDuringWaves) << "the arena was locked while the waves ran";
    EXPECT_TRUE(first.boundsResetAtClear) << "and unlocked at the end";
    EXPECT_TRUE(first.quietWhenIdle) << "an idle generator has no debug text";
    for (int wave = 0; wave < 2; ++wave) {
        EXPECT_EQ(first.waveThugs[wave], 2) << "wave " << wave + 1 << " brought its two thugs";
        EXPECT_EQ(first.waveThugsDead[wave], 2) << "wave " << wave + 1 << " ended with its thugs dead";
    }
    // Steered by their brains, the thugs find their way to the player: the far
    // one of the second wave jumps the pit instead of walking into it.
    EXPECT_EQ(first.thugsInPit, 0) << "no thug fell into the pit";
    EXPECT_TRUE(first.playerAlive);

    const Run second = Play();
    EXPECT_EQ(second.startStep, first.startStep);
    EXPECT_EQ(second.clearStep, first.clearStep);
    EXPECT_EQ(second.crc, first.crc);

    // Saved in the middle of the first wave, played on for a while, then
    // restored and played again from there: the same end.
    const Run restored = Play(900, 1000);
    EXPECT_TRUE(restored.restoredSameBytes) << "the restored state serialises to the saved bytes";
    EXPECT_EQ(restored.clearStep, first.clearStep);
    EXPECT_EQ(restored.crc, first.crc);
}

}  // namespace
