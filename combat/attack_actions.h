#pragma once

// How a character attacks from its data: a hit volume for a while, a shot
// that resolves within the step, a hit on every matching item at once, an
// announcement of an attack, and edits of the tag lists that open or close an
// item to hits.

#include <cstdint>
#include <string>

#include "combat/action_region.h"
#include "combat/shot.h"
#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;

// "spawnAR": hands the combat manager a region owned by the item.
class cSpawnActionRegionAction : public SimAction {
public:
    explicit cSpawnActionRegionAction(const sActionRegionParameters& params) : mParams(params) {}
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    // The region's record as the action's table describes it.
    static void ReadParameters(LuaObject& lua, sActionRegionParameters& params);
    void Do(const Context& context) const override;

    sActionRegionParameters mParams;
};

// "spawnShot": fires a shot from the item.
class cSpawnShotAction : public SimAction {
public:
    explicit cSpawnShotAction(const sShotParams& params) : mParams(params) {}
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    static void ReadParameters(LuaObject& lua, sShotParams& params);
    void Do(const Context& context) const override;

    sShotParams mParams;
};

// "globalattack": acts on every selected active item, wherever it is.
class cGlobalAttackAction : public SimAction {
public:
    enum eTarget : int32_t { TARGET_OTHERTEAM = 0, TARGET_EVERYONE = 1, TARGET_PLAYERS = 2, TARGET_NOBODY = 3 };
    enum eAttackType : int32_t { ATTACK_KNOCKOFFWALLS = 0, ATTACK_NONE = 1 };

    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    eTarget mTarget = TARGET_NOBODY;
    eAttackType mAttackType = ATTACK_NONE;
    std::string mEventName;
    uint32_t mEvent = 0;
};

// "signalattack": tells the simulation's listeners that the item attacks its target.
class cSignalAttackAction : public SimAction {
public:
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    bool mShot = false;
};

// "vulnerabilityaction": edits the combat interface's vulnerability or invulnerability list.
class cVulnerabilityListAction : public SimAction {
public:
    enum eAction : int32_t { ACTION_NONE = 0, ACTION_CLEAR = 1, ACTION_ADD = 2, ACTION_REMOVE = 3 };

    cVulnerabilityListAction(eAction action, const char* tag, bool invulnerable);
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    uint32_t mTag = 0;
    eAction mAction = ACTION_NONE;
    bool mInvulnerable = false;
};

}  // namespace Sim
