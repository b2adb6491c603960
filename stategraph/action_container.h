#pragma once

#include <memory>
#include <vector>

#include "presentation/presentation_data.h"
#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;

// An owned, ordered list of actions with its Lua reader.
class ActionContainer {
public:
    ActionContainer() = default;
    ActionContainer(const ActionContainer&) = delete;
    ActionContainer& operator=(const ActionContainer&) = delete;
    ~ActionContainer();

    // Reads the action list at the cursor through the factory in use. Without
    // `append` the list is emptied first. False when a creator refused an
    // entry; the actions made before it stay and the rest are not read.
    bool LoadLua(LuaObject& lua, LevelResourceTracker* tracker, bool append);
    // Runs every action in order, each reported to the simulation's trace.
    void Do(const Context& context) const;
    // Takes ownership; null is ignored.
    void AddAction(SimAction* action);
    void Clear();
    SimAction* GetAction(unsigned index) const { return mActions[index]; }
    unsigned GetActionCount() const { return unsigned(mActions.size()); }
    size_t size() const { return mActions.size(); }

private:
    std::vector<SimAction*> mActions;
};

// A presentation handler's action list, run with the event as context.
class cPresentationActionList : public cPresentationActions {
public:
    bool LoadLua(LuaObject& lua) override { return mActions.LoadLua(lua, nullptr, false); }
    void Do(const sPresentationEvent& event) const override;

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
