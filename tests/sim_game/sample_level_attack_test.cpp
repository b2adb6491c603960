// The sample level played headless with the game's item components, the
// animations of the shipped figure and the player's controller played from
// tests/fixtures/input/attack_thug.txt: the player's sword swing spawns a
// region, the thug swings back when near, both show their hit states (heard
// and felt), and the player kills the thug. Two runs end in one state CRC.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "animation/animation_manager.h"
#include "combat/combat_manager.h"
#include "foundation/hash.h"
#include "foundation/serializer.h"
#include "game_world.h"
#include "level/level_data_manager.h"
#include "sim/game_item_manager.h"
#include "sim_game/drask_action_factory.h"
#include "sim_game/drask_attribute_resources.h"
#include "sim_game/drask_game_item_services.h"
#include "sim_triggers/level_script_services.h"
#include "stategraph/state_graph_manager.h"
#include "stategraph/state_graph_state.h"
#include "stategraph/transition.h"
#include "tools/probes/scripted_input.h"

namespace {

using Util::HashI;

const std::string kSampleLevelAttackSource = DRASK_FIXTURES_DIR "/../..";
constexpr float kSampleLevelAttackDt = 1.0f / 60.0f;
constexpr int kSteps = 1800;

class QuietScriptServices : public Sim::LevelScriptServices {
public:
    void LoadVBs(const std::string&) override {}
    void ClearCaches() override {}
    void QueueAnimation(const std::string&, const std::string&) override {}
};

class SampleAttack : public GameWorld::GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        ASSERT_TRUE(mScript.LoadFile(DRASK_FIXTURES_DIR "/input/attack_thug.txt"));
        Animation::cAnimationManager::s_instance = &mAnimations;
        mPreviousGraphs = StateGraph::cStateGraphManager::s_instance;
        StateGraph::cStateGraphManager::s_instance = &mGraphs;
        mPreviousTransitions = StateGraph::cTransitionFactory::mTheFactory;
        StateGraph::cTransitionFactory::mTheFactory = &mTransitions;
        Sim::SimActionFactory::mTheFactory = &mFactory;
        // Attribute records that load their state graphs and animations, as the game's do.
        mAttributes = std::make_unique<Sim::cAttributesManager>(&mResourcesOfGame);
        Sim::cAttributesManager::s_instance = mAttributes.get();
        ASSERT_TRUE(mAttributes->LoadGameItemAttributes("Drask", "attributes/characters/drask.lua", false));

        static QuietScriptServices scripts;
        cDraskLevelDataManager loader(&scripts);
        loader.SetArchiveRoot(kSampleLevelAttackSource + "/data-pc/levels/");
        ASSERT_TRUE(loader.LoadLevel("sample", "", false));
        mLevels.mLevels["sample"] = loader.GetLevel("sample");
        mParams.mLevelName = "sample";
        mHost.mServices = nullptr;
    }
    void TearDown() override
    {
        mGameSession.reset();
        mLevels.mLevels.clear();
        mAttributes.reset();
        Sim::cAttributesManager::s_instance = nullptr;
        Sim::SimActionFactory::mTheFactory = nullptr;
        StateGraph::cTransitionFactory::mTheFactory = mPreviousTransitions;
        StateGraph::cStateGraphManager::s_instance = mPreviousGraphs;
        Animation::cAnimationManager::s_instance = nullptr;
        GameTest::TearDown();
    }

    struct Run {
        int deathStep = -1;
        uint32_t crc = 0;
        bool playerAttacked = false, regionSpawned = false, thugAttacked = false;
        bool thugHurt = false, thugHitThePlayer = false, thugFlashed = false, playerFlashed = false;
        bool thugThrownBack = false, thugDeadAtEnd = false;
        int hitSounds = 0, shakes = 0;
    };
    // Counts the camera shakes the hit states raise.
    struct ShakeCounter {
        int mCount = 0;
        void OnEvent(const Sim::cSimEvent& event) { mCount += event.GetHashID() == HashI("OnCameraShake"); }
    };

    static uint32_t StateOf(const Sim::cGameItem* item)
    {
        const auto* state = item ? dynamic_cast<const StateGraph::cStateGraphState*>(item->GetStateGraph()) : nullptr;
        return state ? state->GetCurrentStateHash() : 0;
    }
    Sim::cGameItem* Thug()
    {
        const Sim::cGameItemManager* items = Sim().GetGameItemManager();
        for (uint32_t guid = 0; guid < items->GetNextID(); ++guid)
            if (Sim::cGameItem* item = items->GetGameItemByGUID(guid))
                if (item->GetCurrentAttributesHash() == HashI("thug")) return item;
        return nullptr;
    }

    Run Play()
    {
        Run run;
        toolinput::cScriptedInputThread input(mScript);
        mGameHost.mScriptInput = &input;
        mGameHost.mMessages.clear();
        mGameSession = std::make_unique<Sim::LocalGame>(mParams, &mGameHost);
        ShakeCounter shakes;
        Sim().GetEventManager()->AddListener<ShakeCounter, &ShakeCounter::OnEvent>(&shakes);
        mGameSession->PostMessage(sMessage(MSG_InGameScreenReady));
        for (int step = 1; step <= kSteps; ++step) {
            mGameSession->Update(kSampleLevelAttackDt, nullptr);
            const Sim::cGameItem* player = Sim().GetCharacterByPlayerIndex(0);
            const Sim::cGameItem* thug = Thug();
            if (!player || !thug) continue;
            run.playerAttacked |= StateOf(player) == HashI("attack");
            run.thugAttacked |= StateOf(thug) == HashI("attack");
            run.thugHurt |= StateOf(thug) == HashI("hit");
            // A hit flashes the character hit, at the step of the hit.
            for (const Sim::cGameItem* hurt : {player, thug})
                if (StateOf(hurt) == HashI("hit") && hurt->GetGameItemInfo().mLastFlashIDSlot0 == HashI("hit"))
                    (hurt == thug ? run.thugFlashed : run.playerFlashed) = true;
            // The hit state applies the sword's knockback: away from the player and up.
            if (StateOf(thug) == HashI("hit")) {
                const Vect2 v = thug->GetPhysicsObject()->mAirVelocity;
                run.thugThrownBack |= v.y > 0.0f && v.x * (thug->GetPosition().x - player->GetPosition().x) > 0.0f;
            }
            run.thugHitThePlayer |= StateOf(player) == HashI("hit");
            if (const auto* combat = Sim().GetComponent<Sim::cCombatManager>())
                run.regionSpawned |= !combat->GetActionRegions().empty();
            if (run.deathStep < 0 && thug->GetCombatInterface()->IsDead()) run.deathStep = step;
            run.thugDeadAtEnd = StateOf(thug) == HashI("dead");
        }
        std::vector<char> bytes;
        Serializer writer(bytes, nullptr);
        Sim().Serialize(writer);
        run.crc = Util::GenerateCRC32(bytes.data(), unsigned(bytes.size()));
        Sim().GetEventManager()->RemoveListener<ShakeCounter, &ShakeCounter::OnEvent>(&shakes);
        run.shakes = shakes.mCount;
        for (const sMessage& m : mGameHost.mMessages)
            run.hitSounds += m.mType == MSG_PlaySound && m.mText == "Drask/Character/hit";
        mGameSession.reset();
        mGameHost.mScriptInput = nullptr;
        return run;
    }

    toolinput::cInputScript mScript;
    Animation::cAnimationManager mAnimations;
    StateGraph::cStateGraphManager mGraphs;
    StateGraph::cStateGraphManager* mPreviousGraphs = nullptr;
    StateGraph::cTransitionFactory mTransitions;
    StateGraph::cTransitionFactory* mPreviousTransitions = nullptr;
    Sim::cDraskActionFactory mFactory{"Drask/Character/", "Drask/Music/"};
    Sim::cDraskAttributeResources mResourcesOfGame;
    GameWorld::PlayHost mGameHost;
};

TEST_F(SampleAttack, ThePlayerKillsTheThugTheSameWayTwice)
{
    const Run first = Play();
    EXPECT_TRUE(first.playerAttacked) << "the melee button entered the attack state";
    EXPECT_TRUE(first.regionSpawned) << "the swing put a region into the world";
    EXPECT_TRUE(first.thugAttacked) << "the thug swung when the player was near";
    EXPECT_TRUE(first.thugHurt) << "the thug showed its hit state";
    EXPECT_TRUE(first.thugThrownBack) << "the hit threw the thug back";
    EXPECT_TRUE(first.thugHitThePlayer) << "the player showed its hit state";
    EXPECT_TRUE(first.thugFlashed) << "the thug flashed when hit";
    EXPECT_TRUE(first.playerFlashed) << "the player flashed when hit";
    ASSERT_GT(first.deathStep, 0) << "the thug died within " << kSteps << " steps";
    EXPECT_TRUE(first.thugDeadAtEnd) << "the killing hit left the thug in its dead state";
    // Each entry into a hit state plays the hit sound and shakes the camera.
    EXPECT_GE(first.hitSounds, 2) << "both characters' hits were heard";
    EXPECT_EQ(first.shakes, first.hitSounds);

    const Run second = Play();
    EXPECT_EQ(second.deathStep, first.deathStep);
    EXPECT_EQ(second.crc, first.crc);
    EXPECT_EQ(second.hitSounds, first.hitSounds);
}

TEST_F(SampleAttack, ThePlayerJumpsAtTheJumpStatesAirSpeed)
{
    ASSERT_TRUE(mScript.LoadFile(DRASK_FIXTURES_DIR "/input/jump.txt"));
    toolinput::cScriptedInputThread input(mScript);
    mGameHost.mScriptInput = &input;
    mGameSession = std::make_unique<Sim::LocalGame>(mParams, &mGameHost);
    mGameSession->PostMessage(sMessage(MSG_InGameScreenReady));
    float standing = 0.0f, peak = -1.0e9f, launch = 0.0f;
    int jumpStep = -1, landStep = -1;
    for (int step = 1; step <= int(mScript.GetTotalSteps()); ++step) {
        mGameSession->Update(kSampleLevelAttackDt, nullptr);
        const Sim::cGameItem* player = Sim().GetCharacterByPlayerIndex(0);
        ASSERT_NE(player, nullptr);
        const Sim::cItemPhysics* body = player->GetPhysicsObject();
        if (jumpStep < 0) {
            standing = body->mPosition.y;
            if (StateOf(player) == HashI("jump")) {
                jumpStep = step;
                launch = body->mAirVelocity.y;
            }
        } else {
            peak = std::max(peak, body->mPosition.y);
            if (landStep < 0 && body->mCollisionStatus == 1 && step > jumpStep + 1) landStep = step;
        }
    }
    mGameSession.reset();
    mGameHost.mScriptInput = nullptr;
    ASSERT_GT(jumpStep, 0) << "the jump button entered the jump state";
    // Up at 900 less one step of gravity; the 60 Hz flight peaks a little below 900^2 / 2g = 430.
    EXPECT_NEAR(launch, 900.0f - 941.76f / 60.0f, 1.0f);
    EXPECT_GT(peak - standing, 400.0f);
    EXPECT_LT(peak - standing, 431.0f);
    EXPECT_GT(landStep, 0) << "the player came down again";
}

}  // namespace
