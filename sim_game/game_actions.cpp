#include "sim_game/game_actions.h"

#include <cmath>
#include <limits>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "sim/game_item.h"
#include "sim/sim_context.h"

namespace Sim {

namespace {

// Toward zero; NaN gives 0 and values beyond the range saturate.
int32_t TruncateToInt(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

cDraskSimulation* GameSimulation(const Context& context)
{
    return dynamic_cast<cDraskSimulation*>(context.mSimulation);
}

}  // namespace

SimAction* SetGameOverAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new SetGameOverAction();
    double result = 0.0;
    if (lua.GetNumber("result", result)) action->mResult = TruncateToInt(result);
    return action;
}

void SetGameOverAction::Do(const Context& context) const
{
    cDraskSimulation* sim = GameSimulation(context);
    if (!sim) return;
    sSimResult& result = sim->GetSimResult();
    if (result.mGameOver) {
        db::Log(db::GAME_ID, "SetGameOverAction::Do -- game is already over due to result %d, skipping action.",
                int(result.mGameOverResult));
        return;
    }
    result.mGameOver = true;
    result.mGameOverTime = sim->GetSimTime();
    result.mGameOverResult = mResult;
    result.mGameOverCheckpoint = sim->GetSpawnCheckpointName();
}

SimAction* cRestartLevelAction::ParseLua(LuaObject&, LevelResourceTracker*)
{
    return new cRestartLevelAction();
}

void cRestartLevelAction::Do(const Context& context) const
{
    // Result, time and checkpoint stay: the session ends the game 1.5 s after
    // the recorded game-over time and the front end restarts it.
    if (cDraskSimulation* sim = GameSimulation(context)) sim->GetSimResult().mGameOver = true;
}

SimAction* TutorialAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new TutorialAction();
    sTutorialPrompt& prompt = action->mPrompt;
    // Only real booleans count; a number leaves the default.
    lua.GetBool("show", prompt.mShow);
    lua.GetBool("track", prompt.mTrack);
    double index = 0.0;
    if (lua.GetNumber("index", index)) prompt.mIndex = TruncateToInt(index);
    lua.GetString("movieclip", prompt.mMovieClip);
    lua.GetString("helptext", prompt.mHelpText);
    return action;
}

void TutorialAction::Do(const Context& context) const
{
    cGameItem* item = context.mGameItem;
    if (!item || !item->GetPhysicsObject()) return;
    cSimulation* sim = item->GetSimulation();
    if (!sim || !sim->GetEventManager()) return;
    TutorialEvent event(sim, item->GetGUID(), mPrompt);
    sim->GetEventManager()->AddEvent(event);
}

}  // namespace Sim
