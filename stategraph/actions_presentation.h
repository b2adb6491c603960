#pragma once

// Actions that reach what the player sees and the pace of the game:
// cinematics, help boxes, kill statistics, looping layers, the speed of the
// simulation and of one item's clock. The first five only raise events for
// the presentation and the HUD.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/maths.h"
#include "stategraph/sim_action.h"

class LuaObject;
class CinematicDefinition;

namespace Sim {

class LevelResourceTracker;

// "playcinematic": the definition is read once, when the action is parsed.
class PlayCinematicAction : public SimAction {
public:
    // An empty shared definition, findable by its id.
    PlayCinematicAction();
    ~PlayCinematicAction() override;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    // Fills the definition from "movies/<name>" in a data-only Lua state;
    // a refused name or a failed load leaves it empty.
    void LoadCinematic(const std::string& name);

    std::shared_ptr<CinematicDefinition> mDefinition;
};

// "stopcinematic".
class StopCinematicAction : public SimAction {
public:
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
};

// "helpbox".
class ShowHelpBoxAction : public SimAction {
public:
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    float mDuration = 0.0f;
    std::string mText;
};

// "showkillstats": for the context item's player.
class cShowKillStats : public SimAction {
public:
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
};

// "LoopLayer": a looping layer's new scroll velocity.
class LoopLayerAction : public SimAction {
public:
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    int32_t mDepth = 0;
    Vect2 mVelocity;
    float mDuration = 0.0f;
};

// "settranslatorevent": kept so that data naming it loads; it does nothing.
class SetEventTranslatorAction : public SimAction {
public:
    void Do(const Context&) const override {}
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
};

// "adjustsimspeed".
class cAdjustSimSpeedAction : public SimAction {
public:
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    float mTargetSpeed = 1.0f;
    float mTimeToTake = 0.0f;
};

// "settimewarper": sets, ramps or cancels the context item's time warp.
class cSetTimeWarperAction : public SimAction {
public:
    enum eAction : int32_t { ACTION_CANCEL = 0, ACTION_SET = 1, ACTION_RAMP = 2, ACTION_NOTHING = 3 };

    cSetTimeWarperAction() = default;
    cSetTimeWarperAction(eAction action, float level, float time) : mTime(time), mLevel(level), mAction(action) {}
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    float mTime = 0.0f;
    float mLevel = 1.0f;
    eAction mAction = ACTION_CANCEL;
};

}  // namespace Sim
