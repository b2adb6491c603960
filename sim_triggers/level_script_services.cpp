#include "sim_triggers/level_script_services.h"

#include <memory>

#include "sim/sim_context.h"
#include "sim_triggers/checkpoint.h"

namespace Sim {

bool LevelScriptServices::LoadActions(LuaObject& lua, LevelData& level)
{
    auto actions = std::make_shared<ActionContainer>();
    if (!actions->LoadLua(lua, &level.mResources, false)) return false;
    level.mStartActions = [actions](cSimulation& simulation) {
        Context context(simulation);
        actions->Do(context);
    };
    return true;
}

bool LevelScriptServices::LoadCheckpoints(LuaObject& lua, LevelData& level)
{
    auto checkpoints = std::make_shared<CheckpointContainer>();
    if (!checkpoints->LoadLua(lua, &level.mResources)) return false;
    if (mPostMessage) checkpoints->SetMessagePoster(mPostMessage);
    level.mCheckpoints = checkpoints;
    return true;
}

}  // namespace Sim
