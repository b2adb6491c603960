#pragma once

// Actions that talk to state graphs and to the simulation's events: generic
// events, state-graph events to other items, forced state changes, tag
// watches, override animations, script log lines and breakpoints.

#include <cstdint>
#include <string>

#include "foundation/maths.h"
#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;
class cGameItem;

class cGenEventAction : public SimAction {
public:
    ~cGenEventAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mName = 0;
    uint32_t mBone = 0;
    Vect2 mOffset;
    float mRotation = 0.0f;
    bool mFlip = false;

protected:
    // The name the event takes when an item raises it.
    virtual uint32_t ItemEventName(const cGameItem&) const { return mName; }
    // Fills an action of this kind, or of one that renames the event.
    static SimAction* ReadFields(LuaObject& lua, cGenEventAction* action);
};

class cSendEventAction : public SimAction {
public:
    enum eTargetType : int32_t { TARGET_POUNCE_TARGET = 0, TARGET_PLATFORM_ENEMIES = 1, TARGET_COLLECTOR = 2 };

    ~cSendEventAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    eTargetType mTargetType = TARGET_PLATFORM_ENEMIES;
    uint32_t mEvent = 0;
    float mDeferredTime = 0.0f;
    float mDeferredTimeNoise = 0.0f;
    float mRange = 0.0f;
    bool mCheckFacing = true;
    bool mSameTeam = false;
    bool mOtherTeam = true;
};

class cSendStateGraphEventAction : public SimAction {
public:
    ~cSendStateGraphEventAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mEvent = 0;
};

class cGoToStateAction : public SimAction {
public:
    ~cGoToStateAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mState = 0;
    uint32_t mSourceLine = 0;
    uint32_t mSourceFile = 0;
};

class cAddTagWatchAction : public SimAction {
public:
    ~cAddTagWatchAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mTag = 0;
    uint32_t mEvent = 0;
};

class cPlayOverrideAnimAction : public SimAction {
public:
    ~cPlayOverrideAnimAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mAnimation = 0;
};

// Does nothing when run; the name marks the spot in the data.
class cBreakpointAction : public SimAction {
public:
    ~cBreakpointAction() override = default;
    void Do(const Context&) const override {}
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    std::string mName;
};

class LogAction : public SimAction {
public:
    ~LogAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    std::string mText;
};

}  // namespace Sim
