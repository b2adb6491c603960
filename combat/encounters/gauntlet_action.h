#pragma once

// "gauntletaction": starts the simulation's gauntlet with the parameters of
// the action's table, or stops it. A start holds the bullet prop's
// attributes loaded for as long as the action exists.

#include <cstdint>
#include <memory>
#include <string>

#include "combat/encounters/gauntlet.h"
#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;

class cGauntletAction : public SimAction {
public:
    enum eKind : int32_t { kNone = -1, kStart = 0, kStop = 1 };

    cGauntletAction() = default;
    cGauntletAction(const cGauntletAction&) = delete;
    cGauntletAction& operator=(const cGauntletAction&) = delete;
    ~cGauntletAction() override;

    // Reads "action" first; only a start reads the parameters and "bullet".
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;

    // Any value but start or stop does nothing.
    int32_t mKind = kNone;
    std::unique_ptr<sGauntletParams> mParams;  // null but for a start
    std::string mBulletPath;                   // non-empty while the bullet's reference is held
};

}  // namespace Sim
