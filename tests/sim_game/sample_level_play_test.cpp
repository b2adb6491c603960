// The sample level played headless with the game's own item components: the
// real state graphs of the shipped data drive the real physics objects.
// The opening view shows the player whole; holding right walks the player
// right; the thug that the level's start actions spawn lands and patrols,
// turning round at the wall it runs into.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "combat/physics/physics_object.h"
#include "game_world.h"
#include "sample_level.h"
#include "sim/game_item_manager.h"
#include "sim_game/drask_game_item_services.h"
#include "sim_presentation/camera_manager.h"
#include "support/active_index_check.h"

namespace {

constexpr float kSampleLevelPlayDt = 1.0f / 60.0f;

class SamplePlay : public GameWorld::GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(mSample.Install(mAttributes, mLevels, mParams));
        mHost.mServices = nullptr;
        mGameHost.mInput = &mInput;
    }
    void TearDown() override
    {
        mGameSession.reset();
        mLevels.mLevels.clear();
        mSample.Uninstall(mAttributes);
        GameTest::TearDown();
    }

    // The game with the game's item components.
    Sim::LocalGame& Play()
    {
        mGameSession = std::make_unique<Sim::LocalGame>(mParams, &mGameHost);
        mGameSession->PostMessage(sMessage(MSG_InGameScreenReady));
        mGameSession->Update(kSampleLevelPlayDt, nullptr);
        EXPECT_EQ(mGameSession->GetPhase(), Sim::cGame::PHASE_RUNNING);
        return *mGameSession;
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i) mGameSession->Update(kSampleLevelPlayDt, nullptr);
    }
    // The first stick of controller 0 held toward +x (1), -x (-1) or let go (0).
    void HoldStick(int direction)
    {
        Input::tInputFrame frame;
        frame.sticks.SetFromAnalog(Input::STICK_0, float(direction), 0.0f);
        mInput.mFrames[0] = frame;
    }
    Sim::cPhysicsObject* Body(Sim::cGameItem* item)
    {
        return item ? dynamic_cast<Sim::cPhysicsObject*>(item->GetPhysicsObject()) : nullptr;
    }
    Sim::cGameItem* Thug()
    {
        const Sim::cGameItemManager* items = Sim().GetGameItemManager();
        for (uint32_t guid = 0; guid < items->GetNextID(); ++guid)
            if (Sim::cGameItem* item = items->GetGameItemByGUID(guid))
                if (item->GetCurrentAttributesHash() == Util::HashI("thug")) return item;
        return nullptr;
    }

    // Hands out the game's item components, and the test's input.
    class PlayHost : public GameWorld::Host {
    public:
        Sim::cGameItemServices* GetGameItemServices() const override { return &mGameServices; }
        mutable Sim::cDraskGameItemServices mGameServices;
    };

    GameWorld::SampleLevel mSample;
    PlayHost mGameHost;
};

// The game's camera frames the hero whole from the first step: his body and a
// cell of the ground under his feet (where the drawn feet stand) lie inside
// the view, which the camera keeps inside the level.
TEST_F(SamplePlay, TheOpeningViewShowsTheHeroWithTheGroundUnderHisFeet)
{
    Play();
    Sim::cGameItem* player = Sim().GetCharacterByPlayerIndex(0);
    Sim::cPhysicsObject* body = Body(player);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(mGameSession->GetCameraManager(), nullptr);
    const Sim::sPhysicsObjectAttributes& shape = body->GetPhysicsAttributes();
    constexpr float kGroundShown = 64.0f;
    for (int step = 1; step <= 60; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        Steps(1);
        const CameraView& view = mGameSession->GetCameraManager()->GetCameraView();
        const Vect2 at = body->mPosition;
        const float feet = at.y - shape.mRadius;
        ASSERT_GT(view.m_size.x, 0.0f);
        EXPECT_LE(view.m_position.x, at.x - shape.mRadius);
        EXPECT_GE(view.m_position.x + view.m_size.x, at.x + shape.mRadius);
        EXPECT_LE(view.m_position.y, feet - kGroundShown) << "feet at " << feet;
        EXPECT_GE(view.m_position.y + view.m_size.y, feet + shape.mCollisionHeight);
    }
    EXPECT_EQ(body->mCollisionStatus, Sim::COLLISION_GROUND) << "standing by now";
}

TEST_F(SamplePlay, HoldingRightWalksThePlayerRight)
{
    Play();
    Sim::cGameItem* player = Sim().GetCharacterByPlayerIndex(0);
    Sim::cPhysicsObject* body = Body(player);
    ASSERT_NE(body, nullptr);
    Steps(90);
    ASSERT_EQ(body->mCollisionStatus, Sim::COLLISION_GROUND) << "landed at the start";
    const float start = body->mPosition.x;
    Steps(30);
    EXPECT_NEAR(body->mPosition.x, start, 0.01f) << "standing still without input";

    HoldStick(1);
    Steps(60);
    const float walked = body->mPosition.x - start;
    EXPECT_GT(walked, 500.0f) << "about one second at the run speed of 640";
    EXPECT_LT(walked, 700.0f);
    EXPECT_TRUE(body->mFacingRight);
    cVariant speed;
    ASSERT_TRUE(player->GetValue(Util::HashI("groundspeed"), speed));
    EXPECT_EQ(speed.GetNumber(), 640.0f) << "the walk state set it";

    // Letting go stops; holding left turns round and walks back.
    HoldStick(0);
    Steps(60);
    const float stopped = body->mPosition.x;
    Steps(10);
    EXPECT_NEAR(body->mPosition.x, stopped, 0.01f);
    HoldStick(-1);
    Steps(60);
    EXPECT_FALSE(body->mFacingRight);
    EXPECT_LT(body->mPosition.x, stopped - 300.0f);
}

// Its brain steers it: once landed it turns toward the player, who stands at
// the start, walks left along the upper floor and comes down the step.
TEST_F(SamplePlay, TheThugLandsAndComesForThePlayer)
{
    Play();
    Sim::cGameItem* thug = Thug();
    Sim::cPhysicsObject* body = Body(thug);
    ASSERT_NE(body, nullptr);
    Steps(60);
    ASSERT_EQ(body->mCollisionStatus, Sim::COLLISION_GROUND);
    const float landedX = body->mPosition.x;
    Steps(120);
    EXPECT_FALSE(body->mFacingRight) << "turned toward the player";
    EXPECT_LT(body->mPosition.x, landedX - 100.0f) << "walking left at 160";

    int steps = 0;
    while (body->mPosition.x > 1536.0f - 48.0f && steps < 1200) {
        Steps(1);
        ++steps;
    }
    EXPECT_LT(body->mPosition.x, 1536.0f - 48.0f) << "came down the step within 20 s";
    Steps(60);
    EXPECT_EQ(body->mCollisionStatus, Sim::COLLISION_GROUND);
    EXPECT_NEAR(body->mPosition.y, 128.0f + 48.0f, 1.0f) << "on the lower floor";
}

}  // namespace

namespace {

TEST_F(SamplePlay, TheThugDiesThroughItsHealth)
{
    Play();
    Sim::cGameItem* thug = Thug();
    ASSERT_NE(thug, nullptr);
    Steps(10);
    Sim::cItemCombat* combat = thug->GetCombatInterface();
    ASSERT_NE(combat, nullptr) << "the game's items carry a combat interface";
    cVariant health;
    ASSERT_TRUE(combat->GetValue(Util::HashI("healthpercent"), health));
    EXPECT_FLOAT_EQ(health.GetNumber(), 1.0f);
    EXPECT_FALSE(thug->IsDead());

    // Health 0 sends ONKILLED; the "dead" state it leads to finishes the death.
    ASSERT_TRUE(thug->SetValue(Util::HashI("healthpercent"), cVariant(0.0f)));
    Steps(1);
    EXPECT_TRUE(thug->GetStateGraph()->HasTag(Util::HashI("dead")));
    EXPECT_TRUE(thug->IsDead());
}

}  // namespace

namespace {

// A crowd dropped around the player falls, lands, walks and swings, each
// thug's probes asking the index of positions while the others move with
// the real physics. After every step, and after a teleport between two
// queries, the index holds every active item where it stands now.
TEST_F(SamplePlay, TheIndexOfPositionsFollowsACrowdThroughItsSteps)
{
    Play();
    Sim::cGameItemManager* items = Sim().GetGameItemManager();
    const Vect2 player = Sim().GetCharacterByPlayerIndex(0)->GetPosition();
    std::vector<uint32_t> crowd;
    for (int i = 0; i < 30; ++i) {
        Sim::cGameItem* thug = items->AddGameItem("thug");
        ASSERT_NE(thug, nullptr);
        ASSERT_NE(thug->GetPhysicsObject(), nullptr);
        thug->GetPhysicsObject()->Teleport(Vect2(player.x + 64.0f + float(i % 10) * 16.0f, player.y + 40.0f), false);
        thug->GoToState(Util::HashI("idle"));
        thug->GetStateGraph()->ProcessEvent(Util::HashI("OnSpawn"));
        crowd.push_back(thug->GetGUID());
    }
    int landed = 0;
    for (int step = 1; step <= 240; ++step) {
        Steps(1);
        test_support::ExpectActiveIndexCurrent(*items, "after step " + std::to_string(step));
        if (step % 20 != 0) continue;
        // Across the crowd and back, with queries between.
        if (Sim::cGameItem* thug = items->GetGameItemByGUID(crowd[size_t(step / 20) % crowd.size()])) {
            const Vect2 was = thug->GetPosition();
            thug->GetPhysicsObject()->Teleport(Vect2(was.x - 400.0f, was.y + 200.0f), false);
            test_support::ExpectActiveIndexCurrent(*items, "teleported at step " + std::to_string(step));
            thug->GetPhysicsObject()->Teleport(was, false);
            test_support::ExpectActiveIndexCurrent(*items, "back at step " + std::to_string(step));
        }
    }
    for (uint32_t guid : crowd)
        if (Sim::cGameItem* thug = items->GetGameItemByGUID(guid))
            if (Body(thug) && Body(thug)->mCollisionStatus == Sim::COLLISION_GROUND) ++landed;
    EXPECT_GT(landed, 20) << "the crowd came down and moves on the ground";
}

}  // namespace
