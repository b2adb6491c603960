// The sample level is won at its exit. From the "middle" checkpoint the
// player clears both arena waves (tests/fixtures/input/clear_waves.txt), then
// runs to the pit and jumps it (to_the_exit.txt): the ledge past it, the
// level's exit once the last wave is dead, ends the game with a win when the
// living hero stands on it. Before the waves are cleared the far side wins
// nothing. The same seeded play wins at the same step each time. Played as a
// player meets it: a full-speed jump from the pit's edge lands on the ledge,
// walking off the edge falls in and dies, the hero steers in the air, and
// the level's music cue starts again at every checkpoint and restart.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app_messages/messages.h"
#include "foundation/hash.h"
#include "foundation/serializer.h"
#include "combat/physics/physics_object.h"
#include "game_world.h"
#include "animation/animation_manager.h"
#include "sample_level.h"
#include "sim_game/drask_game_item_services.h"
#include "sim/game_item_manager.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "tools/probes/scripted_input.h"

namespace {

constexpr float kWinDt = 1.0f / 60.0f;
// Where the level's description puts the pit's edges, the exit ledge's
// floor and the end wall.
constexpr float kPitEdge = 5376.0f;
constexpr float kFarSide = 6144.0f;
constexpr float kLedgeFloor = 384.0f;
constexpr float kEndWall = 7168.0f;
constexpr float kRunStep = 640.0f / 60.0f;  // units a running step covers
constexpr float kHeroRadius = 48.0f;        // his position is his body's centre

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
        // The level's checkpoints post their music cues here.
        ASSERT_NO_FATAL_FAILURE(mSample.Install(mAttributes, mLevels, mParams, [this](const sMessage& message) {
            if (message.mType == MSG_StartMusicCue) mMusicCues.push_back(message.mText);
        }));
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

    Sim::cGameItem* Player() { return mSession->GetSimulation()->GetCharacterByPlayerIndex(0); }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i) mSession->Update(kWinDt, nullptr);
    }
    // The text of the last music cue the session asked for; "-" for none.
    std::string LastMusicCue() const { return mMusicCues.empty() ? "-" : mMusicCues.back(); }
    std::vector<std::string> mMusicCues;
    // Puts the player down, standing still, at `x` just over the floor `y`.
    void PutPlayer(float x, float y)
    {
        Sim::cItemPhysics* body = Player()->GetPhysicsObject();
        body->Teleport(Vect2(x, y + 144.0f), false);
        body->SetVelocity(Vect2(0.0f, 0.0f));
        body->SetInAir();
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

// The player runs from wherever the fight left him to just short of the
// pit's edge and jumps at full speed, holding Right: he lands on the ledge,
// and the win comes with him standing there alive. Nothing hurts him
// afterwards, whatever he does until the session ends.
// The prompts the level's tutorial actions show, by their text keys.
struct PromptRecorder {
    std::vector<std::string> mShown;
    void OnEvent(const Sim::cSimEvent& event)
    {
        if (const auto* tutorial = dynamic_cast<const Sim::TutorialEvent*>(&event))
            if (tutorial->GetPrompt().mShow) mShown.push_back(tutorial->GetPrompt().mHelpText);
    }
};

TEST_F(SampleWin, AFullSpeedJumpFromThePitsEdgeWinsStandingOnTheLedge)
{
    toolinput::cInputScript waves;
    ASSERT_TRUE(waves.Parse(ReadText(DRASK_FIXTURES_DIR "/input/clear_waves.txt")));
    toolinput::cScriptedInputThread fight(waves);
    mGameHost.mScriptInput = &fight;
    mSession = std::make_unique<Sim::LocalGame>(mParams, &mGameHost);
    PromptRecorder prompts;
    mSession->GetSimulation()->GetEventManager()->AddListener<PromptRecorder, &PromptRecorder::OnEvent>(&prompts);
    mSession->PostMessage(sMessage(MSG_InGameScreenReady));
    Steps(int(waves.GetTotalSteps()));
    ASSERT_NE(Player(), nullptr);
    ASSERT_FALSE(Player()->IsDead()) << "the fight went wrong";

    const float from = Player()->GetPosition().x;
    ASSERT_LT(from, kPitEdge - 64.0f);

    // Jump a step's run short of the edge, run on a little after landing,
    // then back into the pit: a winner may do anything.
    const int run = int((kPitEdge - 24.0f - from) / kRunStep);
    toolinput::cInputScript jump;
    ASSERT_TRUE(jump.Parse(std::to_string(run) + " right\n1 right jump\n120 right\n200 left\n"));
    toolinput::cScriptedInputThread input(jump);
    mGameHost.mScriptInput = &input;
    int wonAt = -1;
    for (int step = 1; step <= int(jump.GetTotalSteps()) && !mSession->ShouldTerminate(); ++step) {
        Steps(1);
        Sim::cGameItem* player = Player();
        ASSERT_NE(player, nullptr);
        ASSERT_FALSE(player->IsDead()) << "step " << step << " at " << player->GetPosition().x << ", "
                                       << player->GetPosition().y << (wonAt > 0 ? ", after the win" : "");
        if (wonAt < 0 && mSession->GetSimResult().mGameOver) {
            wonAt = step;
            EXPECT_EQ(mSession->GetSimResult().mGameOverResult, 1);
            EXPECT_EQ(player->GetPhysicsObject()->mCollisionStatus, Sim::COLLISION_GROUND) << "standing";
            EXPECT_GT(player->GetPosition().x, kFarSide);
            EXPECT_LT(player->GetPosition().x, kEndWall);
            EXPECT_NEAR(player->GetPosition().y, kLedgeFloor + kHeroRadius, 1.0f);
        }
    }
    EXPECT_GT(wonAt, run) << "won after the jump";
    // The arena showed the grab prompt as it started and said when it was cleared.
    EXPECT_EQ(prompts.mShown, (std::vector<std::string>{"IDS_TUT_GRAB", "IDS_ARENA_CLEARED"}));
    mSession->GetSimulation()->GetEventManager()->RemoveListener<PromptRecorder, &PromptRecorder::OnEvent>(&prompts);
    EXPECT_TRUE(mSession->ShouldTerminate()) << "the won game ends";
}

// A walker who runs off the arena's edge takes the small hop of a step off a
// ledge, which falls short of the far side: he dies in the pit.
TEST_F(SampleWin, WalkingOffThePitsEdgeKills)
{
    mSession = std::make_unique<Sim::LocalGame>(mParams, &mGameHost);
    mSession->PostMessage(sMessage(MSG_InGameScreenReady));
    Steps(30);
    ASSERT_NE(Player(), nullptr);
    PutPlayer(kPitEdge - 320.0f, kLedgeFloor);
    Steps(30);
    ASSERT_EQ(Player()->GetPhysicsObject()->mCollisionStatus, Sim::COLLISION_GROUND);
    toolinput::cInputScript walk;
    ASSERT_TRUE(walk.Parse("150 right\n"));
    toolinput::cScriptedInputThread input(walk);
    mGameHost.mScriptInput = &input;
    bool hopped = false;
    for (int step = 0; step < 150 && !Player()->IsDead(); ++step) {
        Steps(1);
        hopped = hopped || Player()->GetPhysicsObject()->mCollisionStatus == Sim::COLLISION_AIR;
        ASSERT_LT(Player()->GetPosition().x, kFarSide) << "the hop cleared the pit";
    }
    EXPECT_TRUE(hopped);
    EXPECT_TRUE(Player()->IsDead());
    EXPECT_GT(Player()->GetPosition().x, kPitEdge);
    EXPECT_LT(Player()->GetPosition().y, kLedgeFloor);

    // The game is lost (the HUD notes it), and the picture fades to black
    // over the last second before the restart, not at once.
    cVariant lost;
    for (int step = 0; step < 300 && !mSession->GetSimResult().mGameOver; ++step) {
        EXPECT_EQ(mSession->DefeatFade(), 0.0f);
        Steps(1);
    }
    ASSERT_TRUE(mSession->GetSimulation()->GetValue(Util::HashI("GameLost"), lost));
    EXPECT_TRUE(lost.GetBool());
    EXPECT_EQ(mSession->DefeatFade(), 0.0f);
    float last = 0.0f;
    int fading = 0;
    while (!mSession->ShouldTerminate() && fading < 600) {
        Steps(1);
        EXPECT_GE(mSession->DefeatFade(), last);
        fading += mSession->DefeatFade() > 0.0f && mSession->DefeatFade() < 1.0f;
        last = mSession->DefeatFade();
    }
    EXPECT_TRUE(mSession->ShouldTerminate());
    EXPECT_EQ(last, 1.0f) << "black when the restart comes";
    EXPECT_NEAR(fading, int(Sim::cGame::kDefeatFadeSeconds * 60), 3) << "steps of the fade";
}

// A jump straight up drifts nowhere until Right is held; then the rising
// jump and the fall both carry the hero right at his air control speed.
TEST_F(SampleWin, TheJumpAndTheFallSteerWithRightHeld)
{
    mParams.mSpawnCheckpoint = "start";
    toolinput::cInputScript script;
    ASSERT_TRUE(script.Parse("170 none\n1 none jump\n5 none\n80 right\n"));
    toolinput::cScriptedInputThread input(script);
    mGameHost.mScriptInput = &input;
    mSession = std::make_unique<Sim::LocalGame>(mParams, &mGameHost);
    mSession->PostMessage(sMessage(MSG_InGameScreenReady));
    Steps(171);
    ASSERT_NE(Player(), nullptr);
    const float x0 = Player()->GetPosition().x;
    Steps(5);
    EXPECT_NEAR(Player()->GetPosition().x, x0, 0.5f) << "no drift without a direction held";
    int risingSteered = 0, fallingSteered = 0;
    for (int step = 0; step < 80; ++step) {
        const float before = Player()->GetPosition().x;
        Steps(1);
        const Sim::cItemStateGraph* state = Player()->GetStateGraph();
        if (Player()->GetPhysicsObject()->mCollisionStatus != Sim::COLLISION_AIR) break;
        const float moved = Player()->GetPosition().x - before;
        if (moved < kRunStep * 0.9f) continue;
        risingSteered += state->HasTag(Util::HashI("rising")) || !state->HasTag(Util::HashI("falling"));
        fallingSteered += state->HasTag(Util::HashI("falling"));
    }
    EXPECT_GT(risingSteered, 0) << "the jump steers";
    EXPECT_GT(fallingSteered, 0) << "the fall steers";
    EXPECT_GT(Player()->GetPosition().x, x0 + 200.0f);
}

// The level's one music cue starts at the start, at the middle checkpoint
// when it is reached, and at every restart from either.
TEST_F(SampleWin, TheMusicCueStartsAtEveryCheckpointAndRestart)
{
    for (const char* checkpoint : {"start", "middle"})
        for (bool restart : {false, true}) {
            SCOPED_TRACE(testing::Message() << checkpoint << (restart ? ", restarted" : ""));
            mMusicCues.clear();
            mParams.mSpawnCheckpoint = checkpoint;
            mParams.mIsRestart = restart;
            mSession = std::make_unique<Sim::LocalGame>(mParams, &mGameHost);
            mSession->PostMessage(sMessage(MSG_InGameScreenReady));
            Steps(30);
            EXPECT_EQ(LastMusicCue(), "level");
            if (std::string(checkpoint) == "start") {
                mMusicCues.clear();
                PutPlayer(2048.0f, 256.0f);
                Steps(10);
                ASSERT_EQ(mSession->GetSimulation()->GetCurrentCheckpointName(), "middle");
                EXPECT_EQ(LastMusicCue(), "level") << "the music goes on past the middle checkpoint";
            }
            mSession.reset();
        }
}

// From the start, whether the player walks straight on or stops after the
// walk prompt, the attack prompt shows after the walk prompt and before the
// first thug comes within a punch of him; the jump prompt follows at the step.
TEST_F(SampleWin, TheAttackPromptShowsBeforeTheFirstThugComesNear)
{
    const struct {
        const char* what;
        const char* input;
    } cases[] = {
        {"walking on to the step", "30 none\n110 right\n600 none\n"},
        {"stopping once walked a little", "30 none\n32 right\n900 none\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        toolinput::cInputScript script;
        ASSERT_TRUE(script.Parse(c.input));
        toolinput::cScriptedInputThread input(script);
        mGameHost.mScriptInput = &input;
        mParams.mSpawnCheckpoint = "start";
        mSession = std::make_unique<Sim::LocalGame>(mParams, &mGameHost);
        PromptRecorder prompts;
        Sim::cSimEventManager* events = mSession->GetSimulation()->GetEventManager();
        events->AddListener<PromptRecorder, &PromptRecorder::OnEvent>(&prompts);
        mSession->PostMessage(sMessage(MSG_InGameScreenReady));
        const Sim::cGameItemManager* items = mSession->GetSimulation()->GetGameItemManager();
        int near = -1;
        size_t promptsBefore = 0;
        for (int step = 1; step <= int(script.GetTotalSteps()) && near < 0; ++step) {
            promptsBefore = prompts.mShown.size();  // those shown before the step it comes near in
            Steps(1);
            const Sim::cGameItem* player = Player();
            ASSERT_NE(player, nullptr);
            for (uint32_t guid = 0; guid < items->GetNextID() && near < 0; ++guid) {
                const Sim::cGameItem* item = items->GetGameItemByGUID(guid);
                if (!item || item->GetCurrentAttributesHash() != Util::HashI("thug")) continue;
                const Vect2 d = item->GetPosition() - player->GetPosition();
                if (std::fabs(d.x) < 192.0f && std::fabs(d.y) < 96.0f) near = step;
            }
        }
        events->RemoveListener<PromptRecorder, &PromptRecorder::OnEvent>(&prompts);
        ASSERT_GT(near, 0) << "the thug never came";
        const std::vector<std::string> shown(prompts.mShown.begin(), prompts.mShown.begin() + long(promptsBefore));
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown[0], "IDS_TUT_MOVE");
        EXPECT_EQ(shown[1], "IDS_TUT_ATTACK") << "by step " << near;
        mSession.reset();
        mGameHost.mScriptInput = nullptr;
    }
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
    body->Teleport(Vect2(kFarSide + 300.0f, 528.0f), false);
    body->SetVelocity(Vect2(0.0f, 0.0f));
    body->SetInAir();
    for (int step = 0; step < 240; ++step) mSession->Update(kWinDt, nullptr);
    EXPECT_GE(player->GetPosition().x, kFarSide);
    EXPECT_FALSE(mSession->GetSimResult().mGameOver) << "result " << mSession->GetSimResult().mGameOverResult << " at " << player->GetPosition().x << ", " << player->GetPosition().y;
    EXPECT_FALSE(mSession->ShouldTerminate());
}

}  // namespace
