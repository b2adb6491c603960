#pragma once

// The level load services of the running game: the level script's start
// actions and checkpoints become the simulation's types, presentation
// handlers get action lists, and the graphics device serves the rest.

#include <functional>

#include "app_messages/messages.h"
#include "level/level_data.h"
#include "stategraph/action_container.h"

namespace Sim {

class LevelScriptServices : public LevelLoadServices {
public:
    using MessagePoster = std::function<void(const sMessage&)>;

    // Checkpoints of levels loaded later post their messages through `poster`.
    void SetMessagePoster(MessagePoster poster) { mPostMessage = std::move(poster); }

    bool LoadActions(LuaObject& lua, LevelData& level) override;
    bool LoadCheckpoints(LuaObject& lua, LevelData& level) override;
    const cPresentationActionFactory* GetPresentationActions() const override { return &mPresentationActions; }

private:
    cPresentationActionListFactory mPresentationActions;
    MessagePoster mPostMessage;
};

}  // namespace Sim
