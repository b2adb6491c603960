#include "stategraph/actions_control.h"

#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "sim/character_control_values.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/moving_platform_component.h"
#include "sim/sim_context.h"

namespace Sim {

// Controller.

void SetControllerAction::Do(const Context& context) const
{
    if (!context.mGameItem) {
        db::Log(db::GAME_ID, "SetControllerAction::Do - no character in the current context");
        return;
    }
    context.mGameItem->SetControllerID(mControllerID);
}

SimAction* SetControllerAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new SetControllerAction();
    int32_t id = 0;
    if (LuaHelper::GetValue(lua, "controllerid", id)) action->mControllerID = eControllerID(id);
    return action;
}

// Control on and off.

void DisableControlAction::Do(const Context& context) const
{
    if (mContextOnly) {
        if (context.mGameItem) context.mGameItem->SetDisableControl(mDisable);
        return;
    }
    cGameItemManager* items = context.mSimulation ? context.mSimulation->GetGameItemManager() : nullptr;
    if (!items) return;
    for (const auto& item : items->GetActiveList()) item->SetDisableControl(mDisable);
}

SimAction* DisableControlAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new DisableControlAction();
    lua.GetBool("disable", action->mDisable);
    lua.GetBool("context", action->mContextOnly);
    return action;
}

// Buffered presses.

void cClearControlBufferAction::Do(const Context& context) const
{
    if (!context.mGameItem) return;
    auto* controls =
        dynamic_cast<cCharacterControlValues*>(context.mGameItem->GetComponent(cCharacterControlValues::mComponentID));
    if (controls) controls->ResetPressed();
}

SimAction* cClearControlBufferAction::ParseLua(LuaObject&, LevelResourceTracker*)
{
    return new cClearControlBufferAction();
}

// Moving platforms.

void cSetMovingPlatformStatusAction::Do(const Context& context) const
{
    auto* platforms = context.mSimulation ? context.mSimulation->GetComponent<cMovingPlatformComponent>() : nullptr;
    if (!platforms) return;
    cMovingPlatformManager& manager = platforms->GetManager();
    switch (mAction) {
        case ACTION_TURN_ON:
            manager.TurnOnPlatforms(mTag);
            break;
        case ACTION_TURN_OFF:
            manager.TurnOffPlatforms(mTag);
            break;
        case ACTION_TOGGLE:
            manager.TogglePlatforms(mTag);
            break;
        case ACTION_NONE:
            break;
    }
}

SimAction* cSetMovingPlatformStatusAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cSetMovingPlatformStatusAction();
    lua.GetStringHash("tag", action->mTag);
    int32_t kind = 0;
    LuaHelper::GetValue(lua, "action", kind);
    action->mAction = (kind >= ACTION_TURN_ON && kind <= ACTION_TOGGLE) ? eAction(kind) : ACTION_NONE;
    return action;
}

}  // namespace Sim
