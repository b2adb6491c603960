#pragma once

// A headless world for the movement actions: the physics test world's items
// (real physics object, fake state graph, query cache) with the real combat
// interface, and optionally a brain that names a target and asks for a jump,
// and a grapple interface that records the grapples asked of it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "combat/combat_interface.h"
#include "combat/grapple_interface.h"
#include "foundation/lua/lua_object.h"
#include "stategraph/sim_action.h"
#include "support/fake_brain.h"
#include "support/grapple_stub.h"
#include "support/physics_world.h"

namespace movertest {

constexpr uint32_t kNone = 0xFFFFFFFFu;

using SimTest::FakeBrain;

struct sGrappleCall {
    unsigned mSlot;
    uint32_t mTarget, mGrapple, mValue;
    bool mFlag;
};

class RecordingGrapple : public SimTest::GrappleStub {
public:
    using GrappleStub::GrappleStub;
    bool IsGrappled() const override { return mGrappled; }
    bool IsGrappling() const override { return mGrapplee != kNone; }
    uint32_t GetGrappleeGUID(unsigned slot) const override { return slot == 0 ? mGrapplee : kNone; }
    bool StartGrapple(unsigned slot, uint32_t target, uint32_t grapple, uint32_t value, bool flag) override
    {
        mCalls.push_back({slot, target, grapple, value, flag});
        mGrapplee = target;
        return true;
    }

    bool mGrappled = false;
    uint32_t mGrapplee = kNone;
    std::vector<sGrappleCall> mCalls;
};

class MoverItem : public test_support::PhysicsItem {
public:
    using PhysicsItem::PhysicsItem;

    Sim::cCombatInterface* RealCombat() const { return static_cast<Sim::cCombatInterface*>(mCombatInterface); }
    FakeBrain* AddBrain()
    {
        auto* brain = AddComponent(std::make_unique<FakeBrain>(this));
        mBrain = brain;
        return brain;
    }
    RecordingGrapple* AddRecordingGrapple()
    {
        auto* grapple = AddComponent(std::make_unique<RecordingGrapple>(this));
        mGrappleInterface = grapple;
        return grapple;
    }
    Sim::cGrappleInterface* AddRealGrapple()
    {
        auto* grapple = AddComponent(std::make_unique<Sim::cGrappleInterface>(this));
        mGrappleInterface = grapple;
        return grapple;
    }
    FakeBrain* Brain() const { return static_cast<FakeBrain*>(mBrain); }

protected:
    void CreateComponents() override
    {
        mStateGraph = AddComponent(std::make_unique<SimTest::FakeStateGraph>(this));
        mCombatInterface = AddComponent(std::make_unique<Sim::cCombatInterface>(this));
        mQueryCache = AddComponent(std::make_unique<Sim::cGameItemQueryCache>(this));
        SetPhysicsObject(AddComponent(std::make_unique<Sim::cPhysicsObject>(this)));
    }
};

class MoverSimulation : public test_support::PhysicsSimulation {
public:
    Sim::cGameItem* CreateGameSpecificGameItem() override { return new MoverItem(this, Sim::cGameItem::kNone); }
};

// Runs `action = <table>` and parses it with the reader.
inline std::unique_ptr<Sim::SimAction> Parse(const std::string& table,
                                             Sim::SimAction* (*reader)(LuaObject&, Sim::LevelResourceTracker*))
{
    LuaObject lua;
    lua.NewState(nullptr);
    const std::string text = "action = " + table;
    EXPECT_TRUE(lua.DoString(text.c_str())) << text;
    EXPECT_TRUE(lua.PushTable("action"));
    std::unique_ptr<Sim::SimAction> action(reader(lua, nullptr));
    EXPECT_EQ(lua.GetDepth(), 1);
    return action;
}

template <class T>
std::unique_ptr<T> ParseAs(const std::string& table)
{
    std::unique_ptr<Sim::SimAction> action = Parse(table, &T::ParseLua);
    auto* typed = dynamic_cast<T*>(action.get());
    EXPECT_NE(typed, nullptr) << table;
    if (!typed) return nullptr;
    action.release();
    return std::unique_ptr<T>(typed);
}

class MoverWorld : public test_support::PhysicsWorld {
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        Fresh();
    }
    // A new simulation without items or level; the item types stay defined.
    void Fresh()
    {
        mBodies.clear();
        mSim.reset();
        mSim = std::make_unique<MoverSimulation>();
        mSim->Reset();
        mSim->SetBounds(Vect2(-kFar, -kFar), Vect2(kFar, kFar));
        mItems = mSim->GetGameItemManager();
        mMap.reset();
    }
    // An item on the active list, as the searches over active items see it.
    MoverItem* AddMover(const char* name, Vect2 position, int team, bool facingRight = true)
    {
        auto owned = std::make_unique<MoverItem>(mSim.get(), mItems->GetNextID());
        if (!owned->SetAttributes(Util::HashI(name))) {
            ADD_FAILURE() << name;
            return nullptr;
        }
        owned->Reset();
        owned->mActivated = true;
        auto* item = static_cast<MoverItem*>(mItems->AdoptGameItem(std::move(owned)));
        if (!item) return nullptr;
        item->mTeam = team;
        item->Body()->SetPosition(position);
        item->Body()->mHighestPoint = position.y;
        item->Body()->mFacingRight = facingRight;
        mBodies.push_back(item);
        return item;
    }
    // An item standing on the ground below the point.
    MoverItem* AddStanding(const char* name, Vect2 position, int team, bool facingRight = true)
    {
        MoverItem* item = AddMover(name, position, team, facingRight);
        if (item) {
            EXPECT_TRUE(item->Body()->SetOnGround(position)) << name;
        }
        return item;
    }
    MoverItem* AddFlying(const char* name, Vect2 position, int team, bool facingRight = true)
    {
        MoverItem* item = AddMover(name, position, team, facingRight);
        if (item) item->Body()->SetInAir();
        return item;
    }
    void Run(const Sim::SimAction& action, Sim::cGameItem* item) { action.Do(Sim::Context(*item)); }
};

}  // namespace movertest
