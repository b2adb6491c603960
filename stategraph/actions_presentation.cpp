#include "stategraph/actions_presentation.h"

#include "foundation/file_util.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "presentation/cinematic.h"
#include "sim/game_item.h"
#include "sim/sim_event.h"
#include "sim/simulation.h"
#include "sim/time_warper.h"
#include "stategraph/presentation_events.h"

namespace Sim {

namespace {

void Deliver(cSimulation* sim, const cSimEvent& event)
{
    if (sim && sim->GetEventManager()) sim->GetEventManager()->AddEvent(event);
}

}  // namespace

// Cinematics.

PlayCinematicAction::PlayCinematicAction() : mDefinition(CinematicDefinition::Create()) {}

PlayCinematicAction::~PlayCinematicAction() = default;

void PlayCinematicAction::LoadCinematic(const std::string& name)
{
    if (!Util::IsUsableDataName(name, "cinematic")) return;
    const std::string path = "movies/" + name;
    // A data state: the file may describe a cinematic but cannot reach the host.
    LuaObject lua;
    lua.NewState(nullptr);
    if (lua.DoFile(path.c_str())) mDefinition->LoadLua(lua);
}

SimAction* PlayCinematicAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new PlayCinematicAction();
    std::string name;
    lua.GetString("Cinematic", name);
    action->LoadCinematic(name);
    return action;
}

void PlayCinematicAction::Do(const Context& context) const
{
    Deliver(context.mSimulation, cCinematicEvent(context.mSimulation, mDefinition));
}

SimAction* StopCinematicAction::ParseLua(LuaObject&, LevelResourceTracker*)
{
    return new StopCinematicAction();
}

void StopCinematicAction::Do(const Context& context) const
{
    Deliver(context.mSimulation, cCinematicEvent(context.mSimulation, nullptr));
}

// Help boxes.

SimAction* ShowHelpBoxAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new ShowHelpBoxAction();
    LuaHelper::GetValue(lua, "duration", action->mDuration);
    lua.GetString("text", action->mText);
    return action;
}

void ShowHelpBoxAction::Do(const Context& context) const
{
    Deliver(context.mSimulation, cShowHelpBoxEvent(context.mSimulation, mDuration, mText.c_str()));
}

// Kill statistics.

SimAction* cShowKillStats::ParseLua(LuaObject&, LevelResourceTracker*)
{
    return new cShowKillStats();
}

void cShowKillStats::Do(const Context& context) const
{
    cGameItem* item = context.mGameItem;
    if (!item || item->GetControllerID() == CONTROLLER_NONE) return;
    cSimulation* sim = item->GetSimulation();
    cShowKillStatsEvent event(sim, item->GetGUID(), item->GetPlayerID());
    Deliver(context.mSimulation ? context.mSimulation : sim, event);
}

// Looping layers.

SimAction* LoopLayerAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new LoopLayerAction();
    LuaHelper::GetValue(lua, "depth", action->mDepth);
    lua.GetVector2("velocity", action->mVelocity.x, action->mVelocity.y);
    LuaHelper::GetValue(lua, "duration", action->mDuration);
    return action;
}

void LoopLayerAction::Do(const Context& context) const
{
    Deliver(context.mSimulation, cLoopLayerEvent(context.mSimulation, mDepth, mVelocity, mDuration));
}

SimAction* SetEventTranslatorAction::ParseLua(LuaObject&, LevelResourceTracker*)
{
    return new SetEventTranslatorAction();
}

// Simulation speed and time warps.

SimAction* cAdjustSimSpeedAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cAdjustSimSpeedAction();
    LuaHelper::GetValue(lua, "targetspeed", action->mTargetSpeed);
    LuaHelper::GetValue(lua, "timetotake", action->mTimeToTake);
    return action;
}

void cAdjustSimSpeedAction::Do(const Context& context) const
{
    if (context.mSimulation) context.mSimulation->ChangeSimSpeed(mTargetSpeed, mTimeToTake);
}

SimAction* cSetTimeWarperAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cSetTimeWarperAction();
    LuaHelper::GetValue(lua, "time", action->mTime);
    LuaHelper::GetValue(lua, "level", action->mLevel);
    int32_t kind = 0;
    LuaHelper::GetValue(lua, "action", kind);
    action->mAction = kind >= ACTION_CANCEL && kind <= ACTION_RAMP ? eAction(kind) : ACTION_NOTHING;
    return action;
}

void cSetTimeWarperAction::Do(const Context& context) const
{
    if (!context.mGameItem) return;
    cTimeWarper& warper = context.mGameItem->GetTimeWarper();
    switch (mAction) {
        case ACTION_CANCEL: warper.CancelTimeWarp(); break;
        case ACTION_SET: warper.SetTimeWarpLevel(mLevel); break;
        case ACTION_RAMP: warper.RampToTimeWarpLevel(mLevel, mTime); break;
        case ACTION_NOTHING: break;
    }
}

}  // namespace Sim
