#pragma once

// Actions that write an item's or the simulation's named state: values,
// counters and inventory, timers and countdowns, and the two progress events.

#include <cstdint>
#include <string>

#include "foundation/maths.h"
#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;

// Writes one value of the context's value store.
template <class T>
class SetValStore : public SimAction {
public:
    ~SetValStore() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    // A missing "val" stores zero (false, (0, 0)).
    T mValue{};
    uint32_t mKey = 0;
};

// Negates a bool value; anything not reported as a bool becomes true.
class cSetBoolAction : public SimAction {
public:
    ~cSetBoolAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLuaToggle(LuaObject& lua, LevelResourceTracker* tracker);

    std::string mValueName;
    uint32_t mKey = 0;
};

class cCounterAction : public SimAction {
public:
    enum eAction : int32_t { ACTION_SET = 0, ACTION_INCREMENT = 1, ACTION_DECREMENT = 2, ACTION_ADD = 3 };

    ~cCounterAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mName = 0;
    uint32_t mValue = 0;
    eAction mAction = ACTION_DECREMENT;
    bool mInventory = false;
};

class cResetTimerAction : public SimAction {
public:
    ~cResetTimerAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mTimer = 0;
};

class cSetCountDownAction : public SimAction {
public:
    ~cSetCountDownAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mName = 0;
    float mMean = 0.0f;
    float mDeviation = 0.0f;
};

class cIncrementProfileCounterAction : public SimAction {
public:
    ~cIncrementProfileCounterAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    // 0 the context item, 1 its last attacker, 2 nobody.
    uint32_t mTarget = 2;
    uint32_t mCounter = 0;
};

class UnlockItemAction : public SimAction {
public:
    ~UnlockItemAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mItemKey = 0;
};

}  // namespace Sim
