#pragma once

// A headless world for combat tests: the real item manager and physics
// object, the real combat interface, and a state graph that records the
// events it gets into one log shared with the simulation's events, so that
// tests can check the order of everything a hit causes on both items.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "combat/combat_interface.h"
#include "combat/physics/physics_object.h"
#include "foundation/hash.h"
#include "sim/attribute_test_env.h"
#include "sim/attributes_manager.h"
#include "sim/game_item_manager.h"
#include "sim/game_item_query_cache.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/test_game_item.h"
#include "sim/test_simulation.h"

namespace combattest {

// The name of a state graph event the tests use.
inline std::string EventName(unsigned hash)
{
    for (const char* name : {"ONKILL", "ONKILLED", "ONHITOTHER", "ONSHOTOTHER", "hurt", "enter", "leave"})
        if (Util::HashI(name) == hash) return name;
    return "?";
}

// "<guid> <EVENTNAME>" for state graph events; the log is shared.
class LoggingStateGraph : public SimTest::FakeStateGraph {
public:
    LoggingStateGraph(Sim::cGameItem* owner, std::vector<std::string>* log) : FakeStateGraph(owner), mLog(log) {}
    void ProcessEvent(unsigned event) override
    {
        FakeStateGraph::ProcessEvent(event);
        if (mLog) mLog->push_back(std::to_string(mOwner->GetGUID()) + " " + EventName(event));
        if (mOnEvent) mOnEvent(event);
    }
    std::vector<std::string>* mLog;
    std::function<void(unsigned)> mOnEvent;  // a handler's side effects
};

class CombatItem : public SimTest::TestItem {
public:
    CombatItem(Sim::cSimulation* sim, std::vector<std::string>* log, const bool* godMode)
        : TestItem(sim, kNone), mLog(log), mGodMode(godMode)
    {
    }
    Sim::cPhysicsObject* Body() const { return static_cast<Sim::cPhysicsObject*>(GetPhysicsObject()); }
    LoggingStateGraph* State() const { return static_cast<LoggingStateGraph*>(mStateGraph); }
    Sim::cCombatInterface* Combat() const { return static_cast<Sim::cCombatInterface*>(mCombatInterface); }
    void SetTag(const char* tag) { State()->mTags.insert(Util::HashI(tag)); }

protected:
    void CreateComponents() override
    {
        mStateGraph = AddComponent(std::make_unique<LoggingStateGraph>(this, mLog));
        mCombatInterface = AddComponent(std::make_unique<Sim::cCombatInterface>(this, mGodMode));
        mQueryCache = AddComponent(std::make_unique<Sim::cGameItemQueryCache>(this));
        SetPhysicsObject(AddComponent(std::make_unique<Sim::cPhysicsObject>(this)));
    }

private:
    std::vector<std::string>* mLog;
    const bool* mGodMode;
};

class CombatSimulation : public SimTest::TestSimulation {
public:
    CombatSimulation(std::vector<std::string>* log, const bool* godMode)
        : TestSimulation([](SimTest::TestSimulation& s) { s.Add<Sim::cGameItemManager>(); }),
          mLog(log),
          mGodMode(godMode)
    {
    }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return new CombatItem(this, mLog, mGodMode); }
    void AdvanceTime(float seconds) { mSimTime += seconds; }

private:
    std::vector<std::string>* mLog;
    const bool* mGodMode;
};

class CombatWorld : public attrtest::AttributesEnv {
protected:
    static constexpr float kDt = 1.0f / 60.0f;

    void SetUp() override
    {
        attrtest::AttributesEnv::SetUp();
        mAttributes = std::make_unique<Sim::cAttributesManager>();
        Sim::cAttributesManager::s_instance = mAttributes.get();
        mSim = std::make_unique<CombatSimulation>(&mLog, &mGodMode);
        mSim->Reset();
        mSim->SetBounds(Vect2(-100000, -100000), Vect2(100000, 100000));
        mItems = mSim->GetGameItemManager();
        mSim->GetEventManager()->AddListener<CombatWorld, &CombatWorld::OnEvent>(this);
    }
    void TearDown() override
    {
        mSim->GetEventManager()->RemoveListener<CombatWorld, &CombatWorld::OnEvent>(this);
        mSim.reset();
        Sim::cAttributesManager::s_instance = nullptr;
        mAttributes.reset();
        attrtest::AttributesEnv::TearDown();
    }
    // An item type: its kind and the inside of its "Combat" table.
    void Define(const std::string& name, const std::string& kind, const std::string& combat,
                const std::string& extra = "")
    {
        const std::string path = "attributes/" + name + ".lua";
        Write(path.c_str(), (name + " = { type = '" + kind + "', Physics = { Radius = 16 }, Combat = { " + combat +
                             " }" + (extra.empty() ? "" : ", " + extra) + " }")
                                .c_str());
        ASSERT_TRUE(mAttributes->LoadGameItemAttributes(name.c_str(), path.c_str(), false)) << name;
    }
    CombatItem* Add(const char* name, Vect2 position = Vect2(), bool facingRight = true)
    {
        auto* item = static_cast<CombatItem*>(mItems->AddGameItem(name));
        EXPECT_NE(item, nullptr) << name;
        if (!item) return nullptr;
        item->Body()->SetPosition(position);
        item->Body()->mFacingRight = facingRight;
        item->Body()->mCollisionStatus = Sim::COLLISION_GROUND;
        item->mActivated = true;
        mBodies.push_back(item);
        return item;
    }
    // One step of the combat interfaces alone, then the clock.
    void Step(float dt = kDt)
    {
        for (CombatItem* item : mBodies) item->Combat()->Update(dt);
        mSim->AdvanceTime(dt);
    }
    void OnEvent(const Sim::cSimEvent& event)
    {
        const std::string who = std::to_string(event.mSubjectGUID);
        if (auto* e = dynamic_cast<const Sim::cDamageEvent*>(&event))
            mLog.push_back(who + " damage " + Num(e->mDamage) + " health " + Num(e->mHealth));
        else if (auto* e = dynamic_cast<const Sim::cHealEvent*>(&event))
            mLog.push_back(who + " heal " + Num(e->mAmount));
        else if (auto* e = dynamic_cast<const Sim::cCharacterKilledEvent*>(&event))
            mLog.push_back(who + " killed by " +
                           (e->mKillerGUID == 0xFFFFFFFFu ? "none" : std::to_string(e->mKillerGUID)));
        else if (auto* e = dynamic_cast<const Sim::cDeathEvent*>(&event))
            mLog.push_back(who + " death " + std::to_string(int(e->mReason)));
        else if (auto* e = dynamic_cast<const Sim::cComboCountChangedEvent*>(&event))
            mLog.push_back(who + " combo " + std::to_string(e->mOldCount) + ">" + std::to_string(e->mNewCount));
    }
    static std::string Num(float v)
    {
        char buf[32];
        std::snprintf(buf, sizeof(buf), "%g", double(v));
        return buf;
    }
    static std::string G(const Sim::cGameItem* item) { return std::to_string(item->GetGUID()); }
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(mLog);
        return out;
    }

    bool mGodMode = false;
    std::vector<std::string> mLog;
    std::unique_ptr<Sim::cAttributesManager> mAttributes;
    std::unique_ptr<CombatSimulation> mSim;
    Sim::cGameItemManager* mItems = nullptr;
    std::vector<CombatItem*> mBodies;
};

}  // namespace combattest
