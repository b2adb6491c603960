// The sample level's checkpoints. The middle one spans the level's height at
// its place, so a player crossing it high in the air reaches it too; and what
// lies behind it comes with the start checkpoint, so a game started at the
// middle does not bring the first thug in behind the player.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "animation/animation_manager.h"
#include "combat/physics/physics_object.h"
#include "foundation/hash.h"
#include "game_world.h"
#include "sample_level.h"
#include "sim/game_item_manager.h"
#include "sim_game/drask_game_item_services.h"

namespace {

constexpr float kCheckpointDt = 1.0f / 60.0f;
// Where the level's description puts the middle checkpoint.
constexpr float kMiddleX = 2048.0f;

class SampleCheckpoints : public GameWorld::GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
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
    void Begin(const char* checkpoint, bool restart)
    {
        mParams.mSpawnCheckpoint = checkpoint;
        mParams.mIsRestart = restart;
        mSession = std::make_unique<Sim::LocalGame>(mParams, &mGameHost);
        mSession->PostMessage(sMessage(MSG_InGameScreenReady));
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i) mSession->Update(kCheckpointDt, nullptr);
    }
    int Thugs()
    {
        int thugs = 0;
        const Sim::cGameItemManager* items = mSession->GetSimulation()->GetGameItemManager();
        for (uint32_t guid = 0; guid < items->GetNextID(); ++guid)
            if (const Sim::cGameItem* item = items->GetGameItemByGUID(guid))
                thugs += item->GetCurrentAttributesHash() == Util::HashI("thug");
        return thugs;
    }

    Animation::cAnimationManager mAnimations;
    GameWorld::SampleLevel mSample;
    GameWorld::PlayHost mGameHost;
    std::unique_ptr<Sim::LocalGame> mSession;
};

TEST_F(SampleCheckpoints, TheFirstThugComesOnlyWithTheStart)
{
    const struct {
        const char* checkpoint;
        bool restart;
        int thugs;
    } cases[] = {
        {"start", false, 1},
        {"start", true, 1},
        {"middle", true, 0},
        {"middle", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.checkpoint << (c.restart ? ", restarted" : ""));
        Begin(c.checkpoint, c.restart);
        Steps(120);
        EXPECT_EQ(mSession->GetSimulation()->GetCurrentCheckpointName(), c.checkpoint);
        EXPECT_EQ(Thugs(), c.thugs);
        mSession.reset();
    }
}

TEST_F(SampleCheckpoints, AJumpHighOverTheMiddleCheckpointReachesIt)
{
    Begin("start", false);
    Steps(10);
    Sim::cGameItem* player = mSession->GetSimulation()->GetCharacterByPlayerIndex(0);
    ASSERT_NE(player, nullptr);
    Sim::cItemPhysics* body = player->GetPhysicsObject();
    body->Teleport(Vect2(kMiddleX - 200.0f, 1228.0f), false);
    body->SetVelocity(Vect2(900.0f, 0.0f));
    body->SetInAir();
    float heightReached = -1.0f;
    for (int step = 0; step < 120 && heightReached < 0.0f; ++step) {
        Steps(1);
        if (mSession->GetSimulation()->GetCurrentCheckpointName() == "middle") heightReached = player->GetPosition().y;
    }
    EXPECT_GT(heightReached, 828.0f) << "reached high over the floor (256), in the air";
}

}  // namespace
