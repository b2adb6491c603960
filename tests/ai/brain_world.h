#pragma once

// A game world for the brain tests: the real item manager, pathfinder and
// strategizer over a small level, and items built through the game's item
// class and a services object that makes real brains next to recording
// physics, state-graph, combat and grapple stand-ins.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai/brain.h"
#include "ai/pathfinder.h"
#include "ai/strategizer.h"
#include "ai/path_world.h"
#include "level/level_data.h"
#include "level/map_collision.h"
#include "level/platforms.h"
#include "sim/attribute_test_env.h"
#include "sim/attributes_manager.h"
#include "sim/drask_game_item.h"
#include "sim/game_item_manager.h"
#include "sim/test_game_item.h"
#include "support/grapple_stub.h"

namespace braintest {

using Sim::cGameItem;
using Util::HashI;

// Physics that stands where the test puts it and reports the platform the
// test names (all bits set for none).
class Physics : public SimTest::FakePhysics {
public:
    Physics(cGameItem* owner, const Sim::MapCollision* map) : FakePhysics(owner), mMap(map) {}
    void Serialize(Serializer& s) override
    {
        FakePhysics::Serialize(s);
        s.Serialize(mPlatform, "mPlatform");
    }
    int32_t GetEffectivePlatformID() const override { return mPlatform; }
    const Sim::cCollisionSegment* GetCurrentCollisionSegment() const override
    {
        if (!mMap || mPlatform < 0 || size_t(mPlatform) >= mMap->mPlatforms.size()) return nullptr;
        return mMap->mPlatforms[size_t(mPlatform)]->GetSegmentAtX(mPosition.x);
    }

    int32_t mPlatform = -1;
    const Sim::MapCollision* mMap;
};

class Combat : public SimTest::FakeCombat {
public:
    using FakeCombat::FakeCombat;
    bool IsBlocking() const override { return mBlocking; }
    bool mBlocking = false;
};

class Grapple : public SimTest::GrappleStub {
public:
    using GrappleStub::GrappleStub;
    bool IsGrappled() const override { return mGrappled; }
    bool IsGrappling() const override { return mGrappling; }
    bool HasMeatShield(const Vect2&) const override { return mMeatShield; }

    bool mGrappled = false;
    bool mGrappling = false;
    bool mMeatShield = false;
};

class Services : public Sim::cGameItemServices {
public:
    std::unique_ptr<Sim::cItemBrain> CreateBrain(cGameItem& item) override
    {
        if (mMakeBrain) return mMakeBrain(item);
        return std::make_unique<AI::cBrain>(&item);
    }
    std::unique_ptr<Sim::cItemStateGraph> CreateStateGraphState(cGameItem& item) override
    {
        return std::make_unique<SimTest::FakeStateGraph>(&item);
    }
    std::unique_ptr<Sim::cItemGrapple> CreateGrappleInterface(cGameItem& item) override
    {
        return std::make_unique<Grapple>(&item);
    }
    std::unique_ptr<Sim::cItemCombat> CreateCombatInterface(cGameItem& item) override
    {
        return std::make_unique<Combat>(&item);
    }
    std::unique_ptr<Sim::cItemPhysics> CreatePhysicsObject(cGameItem& item) override
    {
        return std::make_unique<Physics>(&item, mMap);
    }

    const Sim::MapCollision* mMap = nullptr;
    std::function<std::unique_ptr<Sim::cItemBrain>(cGameItem&)> mMakeBrain;
};

class World : public Sim::cSimulation {
public:
    explicit World(const std::vector<pathtest::Seg>& segs)
        : cSimulation(nullptr), mMap(pathtest::BuildCollision(segs)), mData(std::make_shared<Sim::LevelData>())
    {
        mData->mMapCollision = mMap.get();
        mData->mWidth = 80;
        mData->mHeight = 40;
        SetLevelData(mData);
        mServices.mMap = mMap.get();
        SetGameItemServices(&mServices);
        Reset();
    }
    ~World() override { PurgeComponents(); }

    GameCamera* CreateDefaultCamera(const CameraParameters&) const override { return nullptr; }
    cGameItem* CreateGameSpecificGameItem() override { return new Sim::cDraskGameItem(this, cGameItem::kNone); }
    void CreateComponents() override
    {
        PurgeComponents();
        AddComponent<Sim::cGameItemManager>();
        AddComponent<AI::cPathfinder>();
        AddComponent<AI::cStrategizer>();
    }
    void SetCharacterPlayerID(cGameItem*, int, bool) override {}
    cGameItem* GetCharacterByPlayerID(int id) const override
    {
        return id >= 0 && size_t(id) < mPlayers.size() ? mPlayers[size_t(id)] : nullptr;
    }
    cGameItem* GetCharacterByPlayerIndex(unsigned index) const override
    {
        return index < mPlayers.size() ? mPlayers[index] : nullptr;
    }
    unsigned GetPlayerCount() const override { return unsigned(mPlayers.size()); }

    AI::cStrategizer* Strategizer() const { return GetComponent<AI::cStrategizer>(); }
    const Sim::MapCollision& Map() const { return *mMap; }

    Services mServices;
    std::vector<cGameItem*> mPlayers;

private:
    std::unique_ptr<Sim::MapCollision> mMap;
    std::shared_ptr<Sim::LevelData> mData;
};

inline Physics* PhysicsOf(const cGameItem* item)
{
    return static_cast<Physics*>(item->GetPhysicsObject());
}
inline SimTest::FakeStateGraph* StateOf(const cGameItem* item)
{
    return static_cast<SimTest::FakeStateGraph*>(item->GetStateGraph());
}
inline Combat* CombatOf(const cGameItem* item)
{
    return static_cast<Combat*>(item->GetCombatInterface());
}
inline Grapple* GrappleOf(const cGameItem* item)
{
    return static_cast<Grapple*>(item->GetGrappleInterface());
}
inline AI::cBrain* BrainOf(const cGameItem* item)
{
    return AI::cBrain::Of(item);
}

// Attribute files of the enemies and the hero. The melee enemy wants to
// stand 200 from its target and waits exactly 100 behind a screener.
inline const char* const kAttributeFiles[][2] = {
    {"hero", "hero = { type = 'player', Combat = { CanBeGrappled = true } }"},
    {"grunt",
     "grunt = { type = 'ai', AI = { role = 0 }, Physics = { Radius = 20 },"
     " Combat = { DefaultAttackRange = 200, DefaultScreenedRange = 100, ScreenedRangeNoise = 0,"
     " DefaultMeleePriority = 1, CanBeGrappled = true } }"},
    {"shooter",
     "shooter = { type = 'ai', AI = { role = 1 }, Physics = { Radius = 20 },"
     " Combat = { DefaultAttackRange = 400, DefaultScreenedRange = 50, ScreenedRangeNoise = 0 } }"},
    {"guard", "guard = { type = 'ai', AI = { role = 2 } }"},
    {"drone", "drone = { type = 'ai', AI = { role = 3 } }"},
    {"blank", "blank = { type = 'ai' }"},
    {"odd", "odd = { type = 'ai', AI = { role = 7 } }"},
    {"wordy", "wordy = { type = 'ai', AI = { role = 'melee' } }"},
    {"crate", "crate = { type = 'prop', AI = { role = 0 } }"},
};

// The level: a long floor (platform 0) from 0 to 4000 with a ledge
// (platform 1) above its middle, and a wall that blocks sight at x 3000.
inline std::vector<pathtest::Seg> DefaultLevel()
{
    using pathtest::Floor;
    return {Floor(0, 4000, 0), Floor(1200, 1800, 400), pathtest::Wall(3000, 0, 600)};
}

class BrainTest : public attrtest::AttributesEnv {
protected:
    void SetUp() override
    {
        attrtest::AttributesEnv::SetUp();
        mAttributes = std::make_unique<Sim::cAttributesManager>();
        Sim::cAttributesManager::s_instance = mAttributes.get();
        for (const auto& [name, text] : kAttributeFiles) {
            const std::string path = std::string("attributes/") + name + ".lua";
            Write(path.c_str(), text);
            ASSERT_TRUE(mAttributes->LoadGameItemAttributes(name, path.c_str(), false)) << name;
        }
        mWorld = std::make_unique<World>(Level());
        mItems = mWorld->GetGameItemManager();
    }
    void TearDown() override
    {
        mWorld.reset();
        Sim::cAttributesManager::s_instance = nullptr;
        mAttributes.reset();
        attrtest::AttributesEnv::TearDown();
    }
    virtual std::vector<pathtest::Seg> Level() const { return DefaultLevel(); }

    // The platform under a point of the level.
    int32_t PlatformAt(float x, float y) const
    {
        const Sim::MapCollision& map = mWorld->Map();
        for (size_t i = 0; i < map.mPlatforms.size(); ++i) {
            const Sim::cPlatform& p = *map.mPlatforms[i];
            float py = 0.0f;
            if (x >= p.GetLeftPos().x && x <= p.GetRightPos().x && p.GetYPosForX(x, py) && std::fabs(py - y) < 1.0f)
                return int32_t(i);
        }
        return -1;
    }

    // Puts the item at the point, standing on the platform there (none in the air).
    void Place(cGameItem* item, float x, float y = 0.0f, bool facingRight = true)
    {
        Physics* physics = PhysicsOf(item);
        const Sim::cCollisionSegment* before = physics->GetCurrentCollisionSegment();
        physics->SetPosition(Vect2(x, y));
        physics->mFacingRight = facingRight;
        physics->mPlatform = PlatformAt(x, y);
        physics->mCollisionStatus = physics->mPlatform >= 0 ? 1 : 2;
        const Sim::cCollisionSegment* after = physics->GetCurrentCollisionSegment();
        mItems->UpdateCharacterSeg(item->GetGUID(), before ? int(before->mID) : -1, after ? int(after->mID) : -1);
        mItems->DoPreUpdate();  // keeps the platform lists in x order
    }

    cGameItem* Add(const char* name, float x, float y = 0.0f, bool facingRight = true)
    {
        cGameItem* item = mItems->AddGameItem(name);
        EXPECT_NE(item, nullptr) << name;
        if (!item) return nullptr;
        Place(item, x, y, facingRight);
        return item;
    }
    cGameItem* AddPlayer(float x, float y = 0.0f, bool facingRight = true)
    {
        cGameItem* hero = Add("hero", x, y, facingRight);
        if (!hero) return nullptr;
        hero->SetControllerID(Sim::eControllerID(Sim::CONTROLLER_0 + mWorld->mPlayers.size()));
        hero->mTeam = 0;
        mWorld->mPlayers.push_back(hero);
        return hero;
    }
    cGameItem* AddEnemy(const char* name, float x, float y = 0.0f, bool facingRight = true)
    {
        cGameItem* enemy = Add(name, x, y, facingRight);
        if (enemy) enemy->SetControllerID(Sim::CONTROLLER_AI);
        return enemy;
    }

    void Step(int steps = 1)
    {
        for (int i = 0; i < steps; ++i) mWorld->Update(false);
    }

    std::unique_ptr<Sim::cAttributesManager> mAttributes;
    std::unique_ptr<World> mWorld;
    Sim::cGameItemManager* mItems = nullptr;
};

}  // namespace braintest
