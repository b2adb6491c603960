#pragma once

// Game items for tests: fake components behind the item's interfaces, and an
// item whose components are added by hand.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/hash.h"
#include "presentation/replay_packet.h"
#include "sim/game_item.h"
#include "sim/sim_component.h"

namespace SimTest {

class FakePhysics : public Sim::cItemPhysics {
public:
    using cItemPhysics::cItemPhysics;
    uint32_t GetHashName() const override { return Sim::ComponentID::kPhysicsObject; }
    void Serialize(Serializer& s) override
    {
        Vect2 position = mPosition;
        s.Serialize(position, "mPosition");
        if (s.IsReading()) SetPosition(position);
        s.Serialize(mFacingRight, "mFacingRight");
    }
    void Teleport(const Vect2& position, bool) override { SetPosition(position); }
    void SetVelocity(const Vect2& velocity) override
    {
        mVelocity = velocity;
        ++mSetVelocityCalls;
    }
    void TurnAround() override { mFacingRight = !mFacingRight; }

    Vect2 mVelocity;
    int mSetVelocityCalls = 0;
};

class FakeStateGraph : public Sim::cItemStateGraph {
public:
    using cItemStateGraph::cItemStateGraph;
    uint32_t GetHashName() const override { return Sim::ComponentID::kStateGraphState; }
    void Serialize(Serializer& s) override { s.Serialize(mState, "mState"); }
    bool HasTag(unsigned tag) const override { return mTags.count(tag) != 0; }
    void GoToState(unsigned state) override { mState = state; }
    void ProcessEvent(unsigned event) override { mEvents.push_back(event); }
    void SetStateGraph(unsigned file) override { mFile = file; }
    float GetTimeInState() const override { return mTimeInState; }
    uint32_t GetCurrentStateHash() const override { return mState; }
    bool GetAnimation(uint32_t& anim, int32_t& mode, bool& isOverride) const override
    {
        anim = mAnim;
        mode = mPlayMode;
        isOverride = mOverride;
        return mAnim != 0;
    }
    bool GetNamedPosition(unsigned name, Vect2& out) const override
    {
        const auto it = mNamedPositions.find(name);
        if (it == mNamedPositions.end()) return false;
        out = it->second;
        return true;
    }

    std::set<uint32_t> mTags;
    std::map<uint32_t, Vect2> mNamedPositions;
    std::vector<uint32_t> mEvents;
    uint32_t mState = 0;
    uint32_t mFile = 0;
    uint32_t mAnim = 0;
    int32_t mPlayMode = 0;
    bool mOverride = false;
    float mTimeInState = 0.0f;
};

class FakeCombat : public Sim::cItemCombat {
public:
    using cItemCombat::cItemCombat;
    uint32_t GetHashName() const override { return Sim::ComponentID::kCombatInterface; }
    void Serialize(Serializer& s) override { s.Serialize(mHealth, "mHealth"); }
    bool IsDead() const override { return mHealth <= 0.0f; }
    float GetHealthPercent() const override { return mHealth / mMaxHealth; }

    float mHealth = 100.0f;
    float mMaxHealth = 100.0f;
};

// An item that builds no components itself; tests add them.
class TestItem : public Sim::cGameItem {
public:
    using cGameItem::AddComponent;
    using cGameItem::cGameItem;

    FakePhysics* AddPhysics(Vect2 position = Vect2(), bool facingRight = true)
    {
        auto* physics = AddComponent(std::make_unique<FakePhysics>(this));
        physics->SetPosition(position);
        physics->mFacingRight = facingRight;
        SetPhysicsObject(physics);
        return physics;
    }
    FakeStateGraph* AddStateGraph()
    {
        auto* state = AddComponent(std::make_unique<FakeStateGraph>(this));
        mStateGraph = state;
        return state;
    }
    FakeCombat* AddCombat()
    {
        auto* combat = AddComponent(std::make_unique<FakeCombat>(this));
        mCombatInterface = combat;
        return combat;
    }
    FakePhysics* Physics() const { return static_cast<FakePhysics*>(GetPhysicsObject()); }

protected:
    void CreateComponents() override {}
};

}  // namespace SimTest
