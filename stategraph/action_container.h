#pragma once

// Placeholder of the action list until actions are built: it reads no actions
// and runs none. The presentation's handlers hold their lists through it.

#include <functional>
#include <memory>
#include <vector>

#include "presentation/presentation_data.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;
class cSimEvent;
struct Context;

class ActionContainer {
public:
    // Reads the actions of the current table.
    bool LoadLua(LuaObject&, LevelResourceTracker*, bool) { return true; }
    void Do(const cSimEvent&) const {}
    // Runs the list on behalf of the context, in order.
    void Do(Context& context) const
    {
        for (const auto& action : mPlaceholderActions) action(context);
    }
    size_t size() const { return mPlaceholderActions.size(); }

    // Placeholder only: stand-ins for loaded actions, so the owners of
    // action lists can be exercised before actions exist.
    std::vector<std::function<void(Context&)>> mPlaceholderActions;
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
