#pragma once

// A headless world for physics tests and benchmarks: a simulation with the
// real item manager, a level built in code, and items whose physics object
// is the real one, with a fake state graph (tags set by the test, events
// recorded), a recording combat interface, the simulation's query cache
// and an optional fake grapple.
// Item types come from small attribute files written by the test.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/grapple_stub.h"
#include "combat/physics/physics_object.h"
#include "foundation/hash.h"
#include "level/level_data.h"
#include "level/map_collision.h"
#include "sim/attribute_test_env.h"
#include "sim/attributes_manager.h"
#include "sim/game_item_manager.h"
#include "sim/game_item_query_cache.h"
#include "sim/sim_event.h"
#include "sim/test_game_item.h"
#include "sim/test_simulation.h"
#include "support/level_builder.h"

namespace test_support {

// Combat that records the kill calls the physics makes.
class KillRecordingCombat : public SimTest::FakeCombat {
public:
    using FakeCombat::FakeCombat;
    bool IsDead() const override { return mDead; }
    void KillOutright() override
    {
        mHealth = 0.0f;
        mDead = true;
        ++mKillOutright;
    }
    void OnKill(uint32_t victim) override { mKilled.push_back(victim); }
    void OnKilled(uint32_t killer) override { mKilledBy.push_back(killer); }

    bool mDead = false;
    int mKillOutright = 0;
    std::vector<uint32_t> mKilled;
    std::vector<uint32_t> mKilledBy;
};

class FakeGrapple : public SimTest::GrappleStub {
public:
    using GrappleStub::GrappleStub;
    uint32_t GetHashName() const override { return Sim::ComponentID::kGrappleInterface; }
    void Serialize(Serializer&) override {}
    bool IsGrappled() const override { return mGrappled; }
    bool IsGrappling() const override { return mGrapplee != 0xFFFFFFFFu; }
    uint32_t GetGrapplerGUID() const override { return 0xFFFFFFFFu; }
    uint32_t GetGrappleeGUID(unsigned slot) const override { return slot == 0 ? mGrapplee : 0xFFFFFFFFu; }
    void FillOutReplayPacket(Replay::sGameItemReplayPacket&) const override {}

    bool mGrappled = false;
    uint32_t mGrapplee = 0xFFFFFFFFu;
};

class PhysicsItem : public SimTest::TestItem {
public:
    using TestItem::TestItem;

    Sim::cPhysicsObject* Body() const { return static_cast<Sim::cPhysicsObject*>(GetPhysicsObject()); }
    SimTest::FakeStateGraph* State() const { return static_cast<SimTest::FakeStateGraph*>(mStateGraph); }
    KillRecordingCombat* Combat() const { return static_cast<KillRecordingCombat*>(mCombatInterface); }
    FakeGrapple* AddGrapple()
    {
        auto* grapple = AddComponent(std::make_unique<FakeGrapple>(this));
        mGrappleInterface = grapple;
        return grapple;
    }
    void SetTag(const char* tag, bool on = true)
    {
        if (on)
            State()->mTags.insert(Util::HashI(tag));
        else
            State()->mTags.erase(Util::HashI(tag));
    }
    // Events the physics sent to the state graph, by hash.
    int CountEvents(const char* name) const
    {
        int n = 0;
        for (uint32_t e : State()->mEvents) n += e == Util::HashI(name);
        return n;
    }

protected:
    void CreateComponents() override
    {
        mStateGraph = AddComponent(std::make_unique<SimTest::FakeStateGraph>(this));
        mCombatInterface = AddComponent(std::make_unique<KillRecordingCombat>(this));
        mQueryCache = AddComponent(std::make_unique<Sim::cGameItemQueryCache>(this));
        SetPhysicsObject(AddComponent(std::make_unique<Sim::cPhysicsObject>(this)));
    }
};

class PhysicsSimulation : public SimTest::TestSimulation {
public:
    PhysicsSimulation() : TestSimulation([](SimTest::TestSimulation& s) { s.Add<Sim::cGameItemManager>(); })
    {
        SetLevelData(mLevel);
    }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return new PhysicsItem(this, Sim::cGameItem::kNone); }
    void SetCollision(const Sim::MapCollision* map) { mLevel->mMapCollision = map; }
    void SetShouldTether(bool on) { mShouldTether = on; }
    void AdvanceTime(float seconds) { mSimTime += seconds; }

    std::shared_ptr<Sim::LevelData> mLevel = std::make_shared<Sim::LevelData>();
};

// Every simulation event's hash, in order.
class SimEventLog {
public:
    explicit SimEventLog(Sim::cSimEventManager* events) : mEvents(events)
    {
        mEvents->AddListener<SimEventLog, &SimEventLog::OnEvent>(this);
    }
    ~SimEventLog() { mEvents->RemoveListener<SimEventLog, &SimEventLog::OnEvent>(this); }
    SimEventLog(const SimEventLog&) = delete;
    SimEventLog& operator=(const SimEventLog&) = delete;
    void OnEvent(const Sim::cSimEvent& event)
    {
        mHashes.push_back(event.GetHashID());
        mPositions.push_back(event.mPosition);
    }
    int Count(uint32_t hash) const
    {
        int n = 0;
        for (uint32_t h : mHashes) n += h == hash;
        return n;
    }

    std::vector<uint32_t> mHashes;
    std::vector<Vect2> mPositions;

private:
    Sim::cSimEventManager* mEvents;
};

class PhysicsWorld : public attrtest::AttributesEnv {
protected:
    static constexpr float kDt = 1.0f / 60.0f;
    // The default bounds, far beyond any test level.
    static constexpr float kFar = 100000.0f;

    void SetUp() override
    {
        attrtest::AttributesEnv::SetUp();
        mAttributes = std::make_unique<Sim::cAttributesManager>();
        Sim::cAttributesManager::s_instance = mAttributes.get();
        mSim = std::make_unique<PhysicsSimulation>();
        mSim->Reset();
        mSim->SetBounds(Vect2(-kFar, -kFar), Vect2(kFar, kFar));
        mItems = mSim->GetGameItemManager();
    }
    void TearDown() override
    {
        mSim.reset();
        Sim::cAttributesManager::s_instance = nullptr;
        mAttributes.reset();
        mMap.reset();
        attrtest::AttributesEnv::TearDown();
    }

    // An item type: its kind ("ai", "prop", ...) and the inside of its
    // "Physics" table, e.g. "Radius = 32".
    void Define(const std::string& name, const std::string& kind, const std::string& physics,
                const std::string& extra = "")
    {
        const std::string path = "attributes/" + name + ".lua";
        Write(path.c_str(), (name + " = { type = '" + kind + "', Physics = { " + physics + " }" +
                             (extra.empty() ? "" : ", " + extra) + " }")
                                .c_str());
        ASSERT_TRUE(mAttributes->LoadGameItemAttributes(name.c_str(), path.c_str(), false)) << name;
    }
    void UseLevel(std::unique_ptr<Sim::MapCollision> map)
    {
        mMap = std::move(map);
        mSim->SetCollision(mMap.get());
    }
    PhysicsItem* Add(const char* name, Vect2 position, bool facingRight = true)
    {
        auto* item = static_cast<PhysicsItem*>(mItems->AddGameItem(name));
        EXPECT_NE(item, nullptr) << name;
        if (!item) return nullptr;
        item->Body()->SetPosition(position);
        item->Body()->mHighestPoint = position.y;
        item->Body()->mFacingRight = facingRight;
        item->mActivated = true;
        mBodies.push_back(item);
        return item;
    }
    // One simulation step of every item added, in the order added.
    void Step(float dt = kDt)
    {
        for (PhysicsItem* item : mBodies) item->PreUpdate();
        for (PhysicsItem* item : mBodies) item->DoUpdate(dt);
        mSim->AdvanceTime(dt);
    }
    void Steps(int n, float dt = kDt)
    {
        for (int i = 0; i < n; ++i) Step(dt);
    }

    std::unique_ptr<Sim::cAttributesManager> mAttributes;
    std::unique_ptr<PhysicsSimulation> mSim;
    std::unique_ptr<Sim::MapCollision> mMap;
    Sim::cGameItemManager* mItems = nullptr;
    std::vector<PhysicsItem*> mBodies;
};

}  // namespace test_support
