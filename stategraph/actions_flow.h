#pragma once

// Actions that run other actions: for other items, on a condition, by
// weighted chance, spread over simulation steps, or from the item's graph.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/condition.h"
#include "stategraph/action_container.h"
#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;

// Runs its actions once per selected item, with that item as game item and value store.
class SelectContextAction : public SimAction {
public:
    ~SelectContextAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    int mSelector = 0;
    std::string mValueName;
    int mSlot = 0;
    uint32_t mSpawnTag = 0;
    ActionContainer mActions;
};

class IfThenElseAction : public SimAction {
public:
    ~IfThenElseAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    Condition mCondition;
    ActionContainer mThenActions;
    ActionContainer mElseActions;
};

class RandomAction : public SimAction {
public:
    ~RandomAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    // The chosen index for a unit draw `u`, by the rule Do uses.
    size_t Choose(double u) const;

    ActionContainer mActions;
    std::vector<float> mWeights;  // one per action
};

// A chain of action lists; each node fires `mTicks` steps apart, `mTriggerCount`
// times, then hands over to the next. Runs live in timed triggers.
class cTimedSequenceAction : public SimAction {
public:
    struct TimedActions {
        TimedActions() = default;
        TimedActions(const TimedActions&) = delete;
        TimedActions& operator=(const TimedActions&) = delete;

        ActionContainer mActions;
        int32_t mTicks = 0;
        int mTriggerCount = 1;
        std::unique_ptr<TimedActions> mNext;
    };

    cTimedSequenceAction() = default;
    ~cTimedSequenceAction() override;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    // Runs node `index`'s actions.
    virtual void ActivateSequence(const Context& context, unsigned index) const;
    // Starts node `index`'s trigger.
    virtual void ExecuteSequence(const Context& context, unsigned index) const;
    const TimedActions* GetTimedActions(unsigned index) const;

    std::unique_ptr<TimedActions> mHead;
};

class cDoCommonActions : public SimAction {
public:
    ~cDoCommonActions() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mName = 0;
};

}  // namespace Sim
