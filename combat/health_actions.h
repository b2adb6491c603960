#pragma once

// Actions that change what an item has: its health over time, its inventory
// and the aura its combat interface carries.

#include <cstdint>
#include <string>

#include "combat/encounters/aura.h"
#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;

// "healthdelta": heals or hurts the item, spread over a time.
class cHealthAction : public SimAction {
public:
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    bool mAsPercent = false;  // the amount is a fraction of the maximum health
    float mAmount = 0.0f;
    float mTime = 0.0f;
};

// "givepowerup": makes a power-up item and attaches it to the item. Holds
// the power-up's attributes loaded for as long as the action exists.
class cPowerupAction : public SimAction {
public:
    // The longest attribute path accepted, as the stored format's buffer held.
    static constexpr size_t kMaxPathLength = 127;

    cPowerupAction() = default;
    cPowerupAction(const cPowerupAction&) = delete;
    cPowerupAction& operator=(const cPowerupAction&) = delete;
    ~cPowerupAction() override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    std::string mPowerupName;
    std::string mAttributePath;  // empty when the name was refused or absent
    uint32_t mPowerupHash = 0;
    uint32_t mStartState = 0;
};

// "giveitem": puts an inventory item into the item, or the event's subject.
class cGiveItemAction : public SimAction {
public:
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    uint32_t mItem = 0;
};

// "auraaction": switches the aura of the item's combat interface.
class cAuraAction : public SimAction {
public:
    enum eAction : int32_t { ACTION_ON = 0, ACTION_OFF = 1, ACTION_NONE = 2 };

    cAuraAction(eAction action, const sAuraParams& params) : mAction(action), mParams(params) {}
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    eAction mAction;
    sAuraParams mParams;
};

}  // namespace Sim
