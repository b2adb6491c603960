#pragma once

// Actions that decide who drives an item: the controller it reads, control
// switched off and on for scripted moments, forgotten button presses; and the
// switch of the level's tagged moving platforms.

#include <cstdint>

#include "sim/simulation.h"
#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;

class SetControllerAction : public SimAction {
public:
    ~SetControllerAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    eControllerID mControllerID = CONTROLLER_NONE;
};

class DisableControlAction : public SimAction {
public:
    ~DisableControlAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    bool mDisable = true;
    bool mContextOnly = false;  // false: every active item, players included
};

class cClearControlBufferAction : public SimAction {
public:
    ~cClearControlBufferAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
};

class cSetMovingPlatformStatusAction : public SimAction {
public:
    enum eAction : int32_t { ACTION_TURN_ON = 0, ACTION_TURN_OFF = 1, ACTION_TOGGLE = 2, ACTION_NONE = 3 };

    ~cSetMovingPlatformStatusAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mTag = 0;
    eAction mAction = ACTION_TURN_ON;
};

}  // namespace Sim
