#pragma once

// The actions that make, switch and remove area effects from data.

#include <cstdint>

#include "combat/encounters/area_effect.h"
#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;

// "addareaeffect": every run adds another active effect made from the table.
class cAddAreaEffectAction : public SimAction {
public:
    ~cAddAreaEffectAction() override = default;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    sAreaEffectParams mParams;
};

// "toggleareaeffect": switches on, off or kills the effects carrying a tag.
class cToggleAreaEffectAction : public SimAction {
public:
    // A missing or unknown "action" gives a kind that does nothing.
    enum eKind : int32_t { KIND_ON = 0, KIND_OFF = 1, KIND_KILL = 2, KIND_NONE = 3 };

    ~cToggleAreaEffectAction() override = default;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    eKind mKind = KIND_NONE;
    uint32_t mTag = 0;
};

}  // namespace Sim
