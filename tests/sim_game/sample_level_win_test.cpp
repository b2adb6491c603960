// The sample level is won at its exit. From the "middle" checkpoint the
// player clears both arena waves (tests/fixtures/input/clear_waves.txt), then
// runs to the pit and jumps it (to_the_exit.txt): the far side, the level's exit once the last
// wave is dead, ends the game with a win. Before the waves are cleared the
// far side wins nothing. The same seeded play wins at the same step each time.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "foundation/hash.h"
#include "foundation/serializer.h"
#include "combat/physics/physics_object.h"
#include "game_world.h"
#include "animation/animation_manager.h"
#include "sample_level.h"
#include "sim_game/drask_game_item_services.h"
#include "sim/game_item_manager.h"
#include "tools/probes/scripted_input.h"

namespace {

constexpr float kWinDt = 1.0f / 60.0f;
// Where the level's description puts the pit's far side.
constexpr float kFarSide = 5888.0f;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SampleWin : public GameWorld::GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        Animation::cAnimationManager::s_instance = &mAnimations;
        ASSERT_NO_FATAL_FAILURE(mSample.Install(mAttributes, mLevels, mParams));
        mParams.mSpawnCheckpoint = "middle";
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

    struct Run {
        int endStep = -1;  // the step the session decided to end on
        int32_t result = 0;
        float playerX = 0.0f;
        bool playerAlive = false;
        uint32_t crc = 0;
    };
    Run Play(const std::string& script)
    {
        toolinput::cInputScript input;
        EXPECT_TRUE(input.Parse(script));
        toolinput::cScriptedInputThread thread(input);
        mGameHost.mScriptInput = &thread;
        mSession = std::make_unique<Sim::LocalGame>(mParams, &mGameHost);
        mSession->PostMessage(sMessage(MSG_InGameScreenReady));
        Run run;
        for (int step = 1; step <= int(input.GetTotalSteps()) && run.endStep < 0; ++step) {
            mSession->Update(kWinDt, nullptr);
            if (mSession->ShouldTerminate()) run.endStep = step;
        }
        Sim::cSimulation& sim = *mSession->GetSimulation();
        run.result = mSession->GetSimResult().mGameOverResult;
        if (const Sim::cGameItem* player = sim.GetCharacterByPlayerIndex(0)) {
            run.playerX = player->GetPosition().x;
            run.playerAlive = !player->IsDead();
        }
        std::vector<char> bytes;
        Serializer writer(bytes, nullptr);
        sim.Serialize(writer);
        run.crc = Util::GenerateCRC32(bytes.data(), unsigned(bytes.size()));
        mSession.reset();
        mGameHost.mScriptInput = nullptr;
        return run;
    }

    Animation::cAnimationManager mAnimations;
    GameWorld::SampleLevel mSample;
    GameWorld::PlayHost mGameHost;
    std::unique_ptr<Sim::LocalGame> mSession;
};

TEST_F(SampleWin, ClearingTheWavesThenReachingTheExitWins)
{
    const std::string script =
        ReadText(DRASK_FIXTURES_DIR "/input/clear_waves.txt") + ReadText(DRASK_FIXTURES_DIR "/input/to_the_exit.txt");
    const Run first = Play(script);
    ASSERT_GT(first.endStep, 0) << "the game did not end; the player stood at x " << first.playerX;
    EXPECT_EQ(first.result, 1) << "a win";
    EXPECT_TRUE(first.playerAlive);
    EXPECT_GE(first.playerX, kFarSide) << "won on the far side of the pit";

    const Run second = Play(script);
    EXPECT_EQ(second.endStep, first.endStep);
    EXPECT_EQ(second.crc, first.crc);
}

TEST_F(SampleWin, TheFarSideWinsNothingBeforeTheWavesAreCleared)
{
    mGameHost.mScriptInput = nullptr;
    mSession = std::make_unique<Sim::LocalGame>(mParams, &mGameHost);
    mSession->PostMessage(sMessage(MSG_InGameScreenReady));
    for (int step = 0; step < 30; ++step) mSession->Update(kWinDt, nullptr);
    Sim::cGameItem* player = mSession->GetSimulation()->GetCharacterByPlayerIndex(0);
    ASSERT_NE(player, nullptr);
    Sim::cItemPhysics* body = player->GetPhysicsObject();
    body->Teleport(Vect2(kFarSide + 100.0f, 528.0f), false);
    body->SetVelocity(Vect2(0.0f, 0.0f));
    body->SetInAir();
    for (int step = 0; step < 240; ++step) mSession->Update(kWinDt, nullptr);
    EXPECT_GE(player->GetPosition().x, kFarSide);
    EXPECT_FALSE(mSession->GetSimResult().mGameOver) << "result " << mSession->GetSimResult().mGameOverResult << " at " << player->GetPosition().x << ", " << player->GetPosition().y;
    EXPECT_FALSE(mSession->ShouldTerminate());
}

}  // namespace
