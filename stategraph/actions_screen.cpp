#include "stategraph/actions_screen.h"

#include <string>
#include <utility>
#include <vector>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/rumble_event.h"
#include "sim/sim_event.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

// The context's item, else the subject of the context's event.
cGameItem* ItemOrSubject(const Context& context)
{
    if (context.mGameItem) return context.mGameItem;
    return context.mEvent ? context.mEvent->GetSubject() : nullptr;
}

}  // namespace

// Flash.

SimAction* cSetFlashAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cSetFlashAction();
    std::string flash;
    lua.GetString("flash", flash);
    action->mFlash = Util::HashI(flash.c_str());
    lua.GetBool("final", action->mFinal);
    return action;
}

void cSetFlashAction::Do(const Context& context) const
{
    if (cGameItem* item = ItemOrSubject(context)) item->SetFlash(mFlash, mFinal);
}

// Rumble.

std::atomic<int32_t> SetRumbleAction::sNextAutomaticID{1};

SimAction* SetRumbleAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new SetRumbleAction();
    if (!LuaHelper::GetValue(lua, "id", action->mRumbleID)) action->mRumbleID = sNextAutomaticID.fetch_add(1);
    lua.GetBool("context", action->mContext);
    RumbleParameters& parameters = action->mParameters;
    LuaHelper::GetValue(lua, "duration", parameters.mDuration);
    lua.GetBool("looping", parameters.mLooping);

    float magnitude = 0.0f;
    if (LuaHelper::GetValue(lua, "magnitude", magnitude)) {
        parameters.mEnvelope = RumbleParameters::Flat(magnitude);
    } else if (lua.PushTable("Envelope")) {
        if (lua.PushIterator()) {
            parameters.mEnvelope.mPoints.clear();
            do {
                if (lua.GetCurrentType() != LuaObject::TYPE_TABLE) {
                    db::Log(db::GAME_ID, "expected table while parsing Envelope");
                    continue;
                }
                double time = 0.0;
                float value = 0.0f;
                if (lua.GetNumber("time", time) && LuaHelper::GetValue(lua, "val", value))
                    parameters.mEnvelope.mPoints.push_back({float(time), value});
            } while (lua.IterNext());
            lua.PopIterator();
        }
        lua.PopTable();
    }
    return action;
}

void SetRumbleAction::Do(const Context& context) const
{
    cSimulation* sim = context.mSimulation;
    if (!sim || !sim->GetEventManager()) return;
    cSimEventManager& events = *sim->GetEventManager();

    if (mContext) {
        const cGameItem* player = ItemOrSubject(context);
        if (!player || !player->IsHumanControlled()) return;
        events.AddEvent(cRumbleEvent(sim, mParameters, mRumbleID, player->GetControllerID()));
        return;
    }

    const cGameItemManager* items = sim->GetGameItemManager();
    if (!items) return;
    // Listeners may spawn or retire items, so the players are gathered first.
    std::vector<int32_t> controllers;
    for (const auto& item : items->GetActiveList())
        if (item && item->IsHumanControlled()) controllers.push_back(item->GetControllerID());
    for (int32_t controller : controllers) events.AddEvent(cRumbleEvent(sim, mParameters, mRumbleID, controller));
}

}  // namespace Sim
