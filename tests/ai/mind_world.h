#pragma once

// A small game for the enemy-mind tests: a level built from segments, the
// real item manager, pathfinder and strategizer, and characters whose
// physics, state graph, combat and grapple are recording stand-ins behind
// the item's interfaces. Enemies get the real brain from their "AI" role.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ai/brain.h"
#include "ai/pathfinder.h"
#include "ai/strategizer.h"
#include "ai/thinker.h"
#include "level/level_data.h"
#include "level/map_collision.h"
#include "level/platforms.h"
#include "path_world.h"
#include "sim/attribute_test_env.h"
#include "sim/attributes_manager.h"
#include "sim/game_item_manager.h"
#include "sim/test_game_item.h"
#include "sim/test_simulation.h"
#include "support/grapple_stub.h"

namespace mindtest {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int32_t kPlayerTeam = 0;
constexpr int32_t kEnemyTeam = 1;

// Physics that stands on a segment of the real level; the platform can be
// forced for cases a level cannot show.
class AIPhysics : public SimTest::FakePhysics {
public:
    using FakePhysics::FakePhysics;
    const Sim::cCollisionSegment* GetCurrentCollisionSegment() const override { return mSegment; }
    const Sim::cCollisionSegment* GetPreviousCollisionSegment() const override { return mPrevious; }
    int32_t GetEffectivePlatformID() const override
    {
        if (mForcePlatform) return mPlatform;
        if (mSegment) return int32_t(mSegment->mPlatformID);
        if (mPrevious) return int32_t(mPrevious->mPlatformID);
        return -1;
    }
    bool IsFacingEdge() const override { return mFacingEdge; }

    const Sim::cCollisionSegment* mSegment = nullptr;
    const Sim::cCollisionSegment* mPrevious = nullptr;
    bool mForcePlatform = false;
    int32_t mPlatform = -1;
    bool mFacingEdge = false;
};

class Combat : public Sim::cItemCombat {
public:
    using cItemCombat::cItemCombat;
    uint32_t GetHashName() const override { return Sim::ComponentID::kCombatInterface; }
    void Serialize(Serializer& s) override { s.Serialize(mDead, "mDead"); }
    bool IsDead() const override { return mDead; }
    float GetHealthPercent() const override { return mDead ? 0.0f : 1.0f; }
    float GetTimeSinceLastTimeAttacked() const override { return mSinceAttacked; }

    bool mDead = false;
    float mSinceAttacked = 1.0e12f;
};

class Grapple : public SimTest::GrappleStub {
public:
    using GrappleStub::GrappleStub;
    bool IsGrappled() const override { return mGrappled; }
    bool IsGrappling() const override { return mGrappling; }
    bool HasMeatShield(const Vect2& attacker) const override
    {
        mShieldAsked.push_back(attacker);
        return mShield;
    }

    bool mGrappled = false;
    bool mGrappling = false;
    bool mShield = false;
    mutable std::vector<Vect2> mShieldAsked;
};

class Item : public SimTest::TestItem {
public:
    using TestItem::TestItem;
    AIPhysics* Body() const { return static_cast<AIPhysics*>(GetPhysicsObject()); }
    SimTest::FakeStateGraph* State() const { return static_cast<SimTest::FakeStateGraph*>(mStateGraph); }
    Combat* Fight() const { return static_cast<Combat*>(mCombatInterface); }
    Grapple* Hold() const { return static_cast<Grapple*>(mGrappleInterface); }
    AI::cBrain* Brain() const { return static_cast<AI::cBrain*>(mBrain); }

protected:
    void CreateComponents() override
    {
        SetPhysicsObject(AddComponent(std::make_unique<AIPhysics>(this)));
        mStateGraph = AddComponent(std::make_unique<SimTest::FakeStateGraph>(this));
        mCombatInterface = AddComponent(std::make_unique<Combat>(this));
        mGrappleInterface = AddComponent(std::make_unique<Grapple>(this));
        const Sim::sGameItemAttributes* attributes = GetAttributes();
        if (attributes && attributes->mAIRole >= 0 && attributes->mAIRole < 3) {
            mBrain = AddComponent(std::make_unique<AI::cBrain>(this));
            mBrain->CreateThinkers();
        }
    }
};

class Simulation : public SimTest::TestSimulation {
public:
    explicit Simulation(const std::vector<pathtest::Seg>& segs, int widthCells = 80, int heightCells = 40)
        : TestSimulation([](SimTest::TestSimulation& s) {
              s.Add<Sim::cGameItemManager>();
              s.Add<AI::cPathfinder>();
              s.Add<AI::cStrategizer>();
          }),
          mMap(pathtest::BuildCollision(segs)),
          mData(std::make_shared<Sim::LevelData>())
    {
        mData->mMapCollision = mMap.get();
        mData->mWidth = widthCells;
        mData->mHeight = heightCells;
        SetLevelData(mData);
    }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return new Item(this, Sim::cGameItem::kNone); }

    void SetTime(float seconds)
    {
        mSimTime = Sim::sSimTime();
        mSimTime += seconds;
    }
    void Advance(float seconds) { mSimTime += seconds; }

    const Sim::MapCollision& Map() const { return *mMap; }

private:
    std::unique_ptr<Sim::MapCollision> mMap;
    std::shared_ptr<Sim::LevelData> mData;
};

// Enemies jump as the locomotor does (about 360 units up) and fall up to 600.
inline const std::string kJumper =
    "Pathfinder = { canjump = true, jumpspeed = 1344, jumpangle = 1.0471976, aircontrolvelocity = 300, "
    "fallheight = 600 }";

// Attribute files of the cast: a player, melee enemies and a shooter.
class MindWorld : public attrtest::AttributesEnv {
protected:
    void SetUp() override
    {
        attrtest::AttributesEnv::SetUp();
        Write("attributes/hero.lua", "hero = { type = 'player', Combat = { CanBeGrappled = true } }");
        Write("attributes/melee.lua",
              "melee = { type = 'ai', AI = { role = 0 }, "
              "Combat = { DefaultMeleePriority = 1, DefaultAttackRange = 200 }, " + kJumper + " }");
        Write("attributes/shooter.lua",
              "shooter = { type = 'ai', AI = { role = 1 }, Combat = { DefaultAttackRange = 400 }, " + kJumper + " }");
        Write("attributes/guard.lua", "guard = { type = 'ai', AI = { role = 2 } }");
        mAttributes = std::make_unique<Sim::cAttributesManager>();
        Sim::cAttributesManager::s_instance = mAttributes.get();
        for (const char* name : {"hero", "melee", "shooter", "guard"})
            ASSERT_TRUE(
                mAttributes->LoadGameItemAttributes(name, (std::string("attributes/") + name + ".lua").c_str(), false));
    }
    void TearDown() override
    {
        mSim.reset();
        Sim::cAttributesManager::s_instance = nullptr;
        mAttributes.reset();
        attrtest::AttributesEnv::TearDown();
    }

    // Builds the level and its components; strategy.lua is read now.
    void Build(const std::vector<pathtest::Seg>& segs)
    {
        mSim = std::make_unique<Simulation>(segs);
        mSim->Reset();
        mItems = mSim->GetGameItemManager();
        mStrategizer = mSim->GetComponent<AI::cStrategizer>();
        ASSERT_NE(mStrategizer, nullptr);
    }

    const Sim::cPlatform& Platform(unsigned id) const { return *mSim->Map().mPlatforms.at(id); }

    // An item standing on the platform at x; a player is registered as a
    // target, an enemy with the strategizer.
    Item* Add(const char* name, unsigned platform, float x, bool facingRight = true)
    {
        auto* item = static_cast<Item*>(mItems->AddGameItem(name));
        EXPECT_NE(item, nullptr) << name;
        if (!item) return nullptr;
        Stand(item, platform, x, facingRight);
        if (std::string(name) == "hero") {
            item->mTeam = kPlayerTeam;
            item->SetControllerID(Sim::CONTROLLER_0);
            mStrategizer->AddTargetToStrategizer(item->GetGUID());
        } else if (item->GetBrain()) {
            item->mTeam = kEnemyTeam;
            mStrategizer->AddAIToStrategizer(item->GetGUID());
        }
        return item;
    }

    // Puts the item on the platform at x and refreshes the platform lists.
    void Stand(Item* item, unsigned platform, float x, bool facingRight = true)
    {
        const Sim::cPlatform& p = Platform(platform);
        const Sim::cCollisionSegment* segment = p.GetSegmentAtX(x);
        ASSERT_NE(segment, nullptr) << "x " << x << " is off platform " << platform;
        float y = 0.0f;
        ASSERT_TRUE(p.GetYPosForX(x, y));
        AIPhysics* body = item->Body();
        const int old = body->mSegment ? int(body->mSegment->mID) : -1;
        body->SetPosition(Vect2(x, y));
        body->mFacingRight = facingRight;
        body->mSegment = segment;
        body->mCollisionStatus = 1;
        mItems->UpdateCharacterSeg(item->GetGUID(), old, int(segment->mID));
        mItems->DoPreUpdate();  // sorts the platform lists by x
    }
    // Puts the item in the air at the point; its last segment stays.
    void Fly(Item* item, Vect2 point)
    {
        AIPhysics* body = item->Body();
        if (body->mSegment) {
            mItems->UpdateCharacterSeg(item->GetGUID(), int(body->mSegment->mID), -1);
            body->mPrevious = body->mSegment;
        }
        body->mSegment = nullptr;
        body->SetPosition(point);
        body->mCollisionStatus = 2;
    }

    std::unique_ptr<Sim::cAttributesManager> mAttributes;
    std::unique_ptr<Simulation> mSim;
    Sim::cGameItemManager* mItems = nullptr;
    AI::cStrategizer* mStrategizer = nullptr;
};

}  // namespace mindtest
