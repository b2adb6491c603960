#pragma once

// Placeholder of the action list until actions are built: it reads no actions
// and runs none. The presentation's handlers hold their lists through it.

#include <memory>

#include "presentation/presentation_data.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;
class cSimEvent;

class ActionContainer {
public:
    // Reads the actions of the current table.
    bool LoadLua(LuaObject&, LevelResourceTracker*, bool) { return true; }
    void Do(const cSimEvent&) const {}
};

// A presentation handler's action list.
class cPresentationActionList : public cPresentationActions {
public:
    bool LoadLua(LuaObject& lua) override { return mActions.LoadLua(lua, nullptr, false); }
    void Do(const sPresentationEvent& event) const override
    {
        if (event.mEvent) mActions.Do(*event.mEvent);
    }

private:
    ActionContainer mActions;
};

class cPresentationActionListFactory : public cPresentationActionFactory {
public:
    std::unique_ptr<cPresentationActions> CreateActions() const override
    {
        return std::make_unique<cPresentationActionList>();
    }
};

}  // namespace Sim
