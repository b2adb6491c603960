#pragma once

#include <cstdint>
#include <string>

#include "stategraph/sim_action.h"
#include "sim_game/drask_simulation.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"

namespace Sim {

// Ends the game with a result; the first game over of a game wins.
class SetGameOverAction : public SimAction {
public:
    SetGameOverAction() = default;
    explicit SetGameOverAction(eGameOverResult result) : mResult(result) {}
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;
    eGameOverResult GetResult() const { return mResult; }

private:
    eGameOverResult mResult = 0;
};

// Ends the game so that the front end restarts it at the restart checkpoint.
class cRestartLevelAction : public SimAction {
public:
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;
};

class TutorialAction : public SimAction {
public:
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);
    void Do(const Context& context) const override;
    const sTutorialPrompt& GetPrompt() const { return mPrompt; }

private:
    sTutorialPrompt mPrompt;
};

}  // namespace Sim
