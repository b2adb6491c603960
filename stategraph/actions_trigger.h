#pragma once

// Actions that register and remove the simulation's triggers. The triggers
// read their condition, region and actions from the action that made them.

#include <string>

#include "foundation/value_store.h"
#include "sim/condition.h"
#include "sim/sim_region.h"
#include "stategraph/action_container.h"
#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;

class SpawnTriggerAction : public SimAction {
public:
    ~SpawnTriggerAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    Condition mCondition;
    ActionContainer mActions;
    std::string mTriggerName;
    std::string mTriggerText;
    std::string mTriggerPath;
    int mTriggerCount = 0;
    // The event hash the trigger waits for; 0 tries it every step.
    int mTriggerEvent = 0;
    TagSet mTags;
};

class SpawnRegionTriggerAction : public SimAction {
public:
    ~SpawnRegionTriggerAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    SimRegion mRegion;
    ActionContainer mEnterActions;
    ActionContainer mExitActions;
    std::string mTriggerName;
    std::string mTriggerText;
    std::string mTriggerPath;
    int mTriggerCount = 0;
    bool mIntersectAll = false;
    TagSet mTags;
};

class DespawnTriggerAction : public SimAction {
public:
    ~DespawnTriggerAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mTag = 0;
};

}  // namespace Sim
