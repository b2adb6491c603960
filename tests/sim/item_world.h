#pragma once

// A simulation with the real item manager and items built from small
// attribute files: characters with fake physics, state graph and a combat
// interface that records shots.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "attribute_test_env.h"
#include "level/level_data.h"
#include "sim/attributes_manager.h"
#include "sim/game_item_manager.h"
#include "test_game_item.h"
#include "test_simulation.h"

namespace ItemWorldTest {

using Sim::cGameItem;
using Util::HashI;

// Combat that records shots and can run a handler when hit.
class HitCombat : public Sim::cItemCombat {
public:
    using cItemCombat::cItemCombat;
    uint32_t GetHashName() const override { return Sim::ComponentID::kCombatInterface; }
    void Serialize(Serializer& s) override { s.Serialize(mHealth, "mHealth"); }
    bool IsDead() const override { return mHealth <= 0.0f; }
    float GetHealthPercent() const override { return mHealth / 100.0f; }
    float GetTimeSinceDead() const override { return IsDead() ? mDeadFor : -1.0f; }
    bool DetectHit(Sim::cItemShot&) override { return mInLine; }
    void OnShot(const Sim::cItemShot&) override
    {
        ++mShotsTaken;
        if (mOnShot) mOnShot();
    }
    void OnShotOther(const Sim::cItemShot&, uint32_t guid) override { mHitOthers.push_back(guid); }

    float mHealth = 100.0f;
    float mDeadFor = 0.0f;
    bool mInLine = true;
    int mShotsTaken = 0;
    std::vector<uint32_t> mHitOthers;
    std::function<void()> mOnShot;
};

class Item : public SimTest::TestItem {
public:
    using TestItem::TestItem;
    HitCombat* Combat() const { return static_cast<HitCombat*>(mCombatInterface); }
    void UsePhysics(Sim::cItemPhysics* physics) { SetPhysicsObject(physics); }
    void UseGrapple(Sim::cItemGrapple* grapple) { mGrappleInterface = grapple; }
    void UseBrain(Sim::cItemBrain* brain) { mBrain = brain; }
    SimTest::FakeStateGraph* State() const { return static_cast<SimTest::FakeStateGraph*>(mStateGraph); }

protected:
    void CreateComponents() override
    {
        AddPhysics();
        AddStateGraph();
        mCombatInterface = AddComponent(std::make_unique<HitCombat>(this));
    }
};

class Simulation : public SimTest::TestSimulation {
public:
    Simulation() : TestSimulation([](SimTest::TestSimulation& s) { s.Add<Sim::cGameItemManager>(); })
    {
        SetLevelData(mLevel);
    }
    cGameItem* CreateGameSpecificGameItem() override { return new Item(this, cGameItem::kNone); }
    std::shared_ptr<Sim::LevelData> mLevel = std::make_shared<Sim::LevelData>();
};

inline std::vector<uint32_t> Guids(const Sim::cGameItemManager::ItemList& list)
{
    std::vector<uint32_t> out;
    for (const auto& item : list) out.push_back(item->GetGUID());
    return out;
}

struct Shot : Sim::cItemShot {
    Shot(uint32_t owner, Vect2 base, int hits, float angle = 0.0f, float range = 100.0f, bool flip = false)
    {
        mOwner = owner;
        mBasePos = base;
        mParams.mTotalHits = hits;
        mParams.mAngle = angle;
        mParams.mMaxRange = range;
        mFlip = flip;
    }
};

class ItemWorld : public attrtest::AttributesEnv {
protected:
    void SetUp() override
    {
        attrtest::AttributesEnv::SetUp();
        Write("attributes/hero.lua", "hero = { type = 'player', Combat = { CanPickUpTreasure = true } }");
        Write("attributes/grunt.lua", "grunt = { type = 'ai', Tags = { 'meat' } }");
        Write("attributes/ghost.lua", "ghost = { type = 'ai', Combat = { ConsumesHit = false } }");
        Write("attributes/rock.lua", "rock = { type = 'ai', Combat = { Invincible = true } }");
        Write("attributes/crate.lua", "crate = { type = 'prop' }");
        Write("attributes/thing.lua", "thing = { type = 'other' }");
        Write("attributes/beacon.lua", "beacon = { type = 'other', AlwaysActive = true }");
        Write("attributes/frog.lua",
              "frog = { type = 'ai', Tags = { 'nopounce' }, Combat = { CanBeGrappled = true } }");
        Write("attributes/toad.lua", "toad = { type = 'ai', Combat = { CanBeGrappled = true } }");
        Write("attributes/medkit.lua", "medkit = { type = 'powerup' }");
        Write("attributes/coin.lua", "coin = { type = 'prop', Combat = { IsTreasure = true, TreasureRadius = 10 } }");
        Write("attributes/chest.lua",
              "chest = { type = 'prop', Combat = { IsTreasure = true, ActivePickup = true, TreasureRadius = 10 } }");
        mAttributes = std::make_unique<Sim::cAttributesManager>();
        Sim::cAttributesManager::s_instance = mAttributes.get();
        for (const char* name :
             {"hero", "grunt", "frog", "toad", "ghost", "rock", "crate", "thing", "beacon", "medkit", "coin", "chest"})
            ASSERT_TRUE(
                mAttributes->LoadGameItemAttributes(name, (std::string("attributes/") + name + ".lua").c_str(), false));
        mSim = std::make_unique<Simulation>();
        mSim->Reset();
        mItems = mSim->GetGameItemManager();
        mItems->SetMessagePoster([this](const sMessage& m) { mMessages.push_back(m); });
    }
    void TearDown() override
    {
        mSim.reset();
        Sim::cAttributesManager::s_instance = nullptr;
        mAttributes.reset();
        attrtest::AttributesEnv::TearDown();
    }

    Item* Add(const char* name, Vect2 position = Vect2())
    {
        auto* item = static_cast<Item*>(mItems->AddGameItem(name));
        EXPECT_NE(item, nullptr) << name;
        if (item) item->Physics()->SetPosition(position);
        return item;
    }
    void Step(float dt = 1.0f / 60.0f)
    {
        mItems->DoPreUpdate();
        mItems->DoUpdate(dt);
        mItems->DoPostUpdate();
    }

    std::unique_ptr<Sim::cAttributesManager> mAttributes;
    std::unique_ptr<Simulation> mSim;
    Sim::cGameItemManager* mItems = nullptr;
    std::vector<sMessage> mMessages;
};

}  // namespace ItemWorldTest
