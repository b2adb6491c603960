#pragma once

// Actions that write an item's or the simulation's banks: variables, the
// string bank's redirection of generic event names, and symbol visibility.

#include <cstdint>

#include "foundation/maths.h"
#include "stategraph/actions_event.h"
#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;

// Writes a number into the item's variable bank, or the simulation's without an item.
class cSetVarBankAction : public SimAction {
public:
    cSetVarBankAction() = default;
    cSetVarBankAction(const char* name, float value);
    ~cSetVarBankAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    uint32_t mHash = 0;
    float mValue = 0.0f;
};

// Raises a generic event whose name the item's string bank may redirect.
class SBankIndirectionGenEventAction : public cGenEventAction {
public:
    SBankIndirectionGenEventAction() = default;
    SBankIndirectionGenEventAction(const char* name, const char* bone, const Vect2& offset, float rotation, bool flip);
    ~SBankIndirectionGenEventAction() override = default;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

protected:
    uint32_t ItemEventName(const cGameItem& item) const override;
};

// Hides (mode 0) or shows (mode 1) one symbol of the item's animation.
class cSymbolOverrideAction : public SimAction {
public:
    enum eMode : int32_t { kHide = 0, kShow = 1, kNothing = 2 };

    ~cSymbolOverrideAction() override = default;
    void Do(const Context& context) const override;
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    int32_t mMode = kNothing;
    uint32_t mSymbol = 0;
};

}  // namespace Sim
