// The sample level as shipped, run headless with the game's physics object:
// the player appears at the start checkpoint and comes to rest on the floor.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "combat/physics/physics_object.h"
#include "game_world.h"
#include "level/level_data_manager.h"
#include "sim/game_item_manager.h"
#include "sim_game/drask_action_factory.h"
#include "sim_game/drask_game_item_services.h"
#include "sim_triggers/level_script_services.h"

namespace {

const std::string kSampleLevelLandingSource = DRASK_FIXTURES_DIR "/../..";

class SampleLevelLandingQuietScriptServices : public Sim::LevelScriptServices {
public:
    void LoadVBs(const std::string&) override {}
    void ClearCaches() override {}
    void QueueAnimation(const std::string&, const std::string&) override {}
};

// The fake state graph and combat of the game tests, with the game's own physics.
class RealPhysicsServices : public GameWorld::Services {
public:
    std::unique_ptr<Sim::cItemPhysics> CreatePhysicsObject(Sim::cGameItem& item) override
    {
        return mGame.CreatePhysicsObject(item);
    }
    Sim::cDraskGameItemServices mGame;
};

class SampleLevelLanding : public GameWorld::GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        // The level's start actions are read with the game's action types.
        Sim::SimActionFactory::mTheFactory = &mFactory;
        // The level calls its services when it is destroyed, after the fixture's members.
        static SampleLevelLandingQuietScriptServices scripts;
        cDraskLevelDataManager loader(&scripts);
        loader.SetArchiveRoot(kSampleLevelLandingSource + "/data-pc/levels/");
        ASSERT_TRUE(loader.LoadLevel("sample", "", false));
        mLevels.mLevels["sample"] = loader.GetLevel("sample");
        ASSERT_TRUE(mLevels.mLevels["sample"]);
        mParams.mLevelName = "sample";
        mHost.mServices = &mRealServices;
    }

    void TearDown() override
    {
        GameTest::TearDown();
        Sim::SimActionFactory::mTheFactory = nullptr;
    }

    RealPhysicsServices mRealServices;
    Sim::cDraskActionFactory mFactory;
};

TEST_F(SampleLevelLanding, ThePlayerLandsOnTheFloor)
{
    Sim::LocalGame& game = StartRunning();
    Sim::cGameItem* player = Sim().GetCharacterByPlayerIndex(0);
    ASSERT_NE(player, nullptr);
    auto* body = dynamic_cast<Sim::cPhysicsObject*>(player->GetPhysicsObject());
    ASSERT_NE(body, nullptr) << "the game builds the real physics object";
    EXPECT_EQ(body->GetPhysicsAttributes().mRadius, 48.0f) << "from the player's Physics table";

    for (int i = 0; i < 120 && body->mCollisionStatus != Sim::COLLISION_GROUND; ++i) game.Update(1.0f / 60.0f, nullptr);
    EXPECT_STREQ(body->GetCollisionStateString(), "Ground");
    // The start checkpoint stands over the first floor run, at y = 128.
    EXPECT_NEAR(body->mPosition.x, 128.0f, 0.01f);
    EXPECT_NEAR(body->mPosition.y, 128.0f + 48.0f, 0.01f);
    const Sim::cCollisionSegment* floor = body->GetCurrentCollisionSegment();
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(floor->mSegment.mStart, Vect2(0, 128));
    EXPECT_EQ(floor->mSegment.mEnd, Vect2(1536, 128));

    for (int i = 0; i < 60; ++i) game.Update(1.0f / 60.0f, nullptr);
    EXPECT_EQ(body->mCollisionStatus, Sim::COLLISION_GROUND) << "and stays";
    EXPECT_NEAR(body->mPosition.y, 128.0f + 48.0f, 0.01f);
}

TEST_F(SampleLevelLanding, TheThugOfTheStartActionsLandsOnTheUpperFloor)
{
    Sim::LocalGame& game = StartRunning();
    const Sim::cGameItemManager* items = Sim().GetGameItemManager();
    std::vector<Sim::cGameItem*> thugs;
    for (uint32_t guid = 0; guid < items->GetNextID(); ++guid)
        if (Sim::cGameItem* item = items->GetGameItemByGUID(guid))
            if (item->GetCurrentAttributesHash() == Util::HashI("thug")) thugs.push_back(item);
    ASSERT_EQ(thugs.size(), 1u) << "one thug from the level's actions";
    Sim::cGameItem* thug = thugs[0];
    EXPECT_EQ(thug->mTeam, 2);
    EXPECT_EQ(thug->GetControllerID(), Sim::CONTROLLER_AI);
    EXPECT_TRUE(thug->IsFacingRight());
    auto* body = dynamic_cast<Sim::cPhysicsObject*>(thug->GetPhysicsObject());
    ASSERT_NE(body, nullptr);
    for (int i = 0; i < 120; ++i) game.Update(1.0f / 60.0f, nullptr);
    EXPECT_STREQ(body->GetCollisionStateString(), "Ground");
    EXPECT_NEAR(body->mPosition.y, 256.0f + 48.0f, 0.01f) << "on the floor from (1536, 256) to (3072, 256)";
}

TEST_F(SampleLevelLanding, TheShippedCharactersCarryPhysicsTables)
{
    ASSERT_TRUE(mAttributes->LoadGameItemAttributes("thug", "attributes/characters/thug.lua", false));
    struct Case {
        const char* name;
        float radius, hang, poleRadius;
        bool canPoleGrab;
    };
    const Case cases[] = {{"Drask", 48, 64, 48, true}, {"thug", 48, 64, 0, false}};
    for (const Case& c : cases) {
        const Sim::sGameItemAttributes* attributes = mAttributes->GetAttributes(Util::HashI(c.name));
        ASSERT_NE(attributes, nullptr) << c.name;
        const Sim::sPhysicsObjectAttributes& physics = attributes->mPhysicsAttributes;
        EXPECT_EQ(physics.mRadius, c.radius) << c.name;
        EXPECT_EQ(physics.mLedgeHangDist, c.hang) << c.name;
        EXPECT_EQ(physics.mPoleGrabRadius, c.poleRadius) << c.name;
        EXPECT_EQ(physics.mCanPoleGrab, c.canPoleGrab) << c.name;
        EXPECT_EQ(physics.mCollisionHeight, 96.0f) << c.name;
        EXPECT_EQ(physics.mBounceSpeedThresh, 1152.0f) << c.name;
    }
}

}  // namespace
