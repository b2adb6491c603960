#include "combat/health_actions.h"

#include <string>

#include "combat/combat_interface.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "sim/attributes_manager.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/game_item_manager.h"
#include "sim/sim_event.h"

namespace Sim {

namespace {

cCombatInterface* HealthActionsCombatOf(const Context& context)
{
    return context.mGameItem ? dynamic_cast<cCombatInterface*>(context.mGameItem->GetCombatInterface()) : nullptr;
}

uint32_t NameHash(LuaObject& lua, const char* key)
{
    std::string text;
    return lua.GetString(key, text) ? Util::HashI(text.c_str()) : 0;
}

}  // namespace

SimAction* cHealthAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cHealthAction();
    LuaHelper::GetValue(lua, "aspercent", action->mAsPercent);
    LuaHelper::GetValue(lua, "amount", action->mAmount);
    LuaHelper::GetValue(lua, "time", action->mTime);
    return action;
}

void cHealthAction::Do(const Context& context) const
{
    cCombatInterface* combat = HealthActionsCombatOf(context);
    if (!combat) return;  // props may have none
    const float change = mAsPercent ? mAmount * combat->GetMaxHealth() : mAmount;
    combat->AddHealthEffect(change, mTime);
}

cPowerupAction::~cPowerupAction()
{
    if (!mAttributePath.empty())
        if (cAttributesManager* attributes = cAttributesManager::s_instance)
            attributes->UnloadGameItemAttributes(mAttributePath.c_str());
}

SimAction* cPowerupAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cPowerupAction();
    action->mStartState = Util::HashI("idle");
    std::string startState;
    if (lua.GetString("startstate", startState) && !startState.empty())
        action->mStartState = Util::HashI(startState.c_str());
    if (!lua.GetString("powerup", action->mPowerupName)) return action;
    action->mPowerupHash = Util::HashI(action->mPowerupName.c_str());

    // One name inside one folder: refused, never cut, when it could reach elsewhere.
    const std::string& name = action->mPowerupName;
    const std::string path = "attributes/powerups/" + name + ".lua";
    const char* reason = nullptr;
    if (name.find('\0') != std::string::npos)
        reason = "it holds a NUL character";
    else if (name.find("..") != std::string::npos)
        reason = "it holds \"..\"";
    else if (name.find_first_of("/\\") != std::string::npos)
        reason = "it holds a separator";
    else if (path.size() > kMaxPathLength)
        reason = "the path is too long";
    if (reason) {
        db::Log(db::GAME_ID, "Refused power-up name '%s': %s", name.c_str(), reason);
        return action;
    }
    if (cAttributesManager* attributes = cAttributesManager::s_instance) {
        // Asked even for an unknown name; a failed load leaves nothing to release.
        if (attributes->LoadGameItemAttributes(name.c_str(), path.c_str(), false)) action->mAttributePath = path;
    }
    return action;
}

void cPowerupAction::Do(const Context& context) const
{
    cGameItem* actor = context.mGameItem;
    if (!actor || actor->IsPowerup() || mAttributePath.empty()) return;  // power-ups get none
    const cAttributesManager* attributes = cAttributesManager::s_instance;
    const sGameItemAttributes* powerupAttributes = attributes ? attributes->GetAttributes(mPowerupHash) : nullptr;
    if (!powerupAttributes || powerupAttributes->mType != 3) return;
    cSimulation* sim = actor->GetSimulation();
    cGameItemManager* items = sim ? sim->GetGameItemManager() : nullptr;
    cGameItem* powerup = items ? items->AddGameItem(mPowerupName.c_str()) : nullptr;
    if (!powerup) return;
    actor->AddPowerup(powerup);
    powerup->mActivated = true;
    powerup->mGrandOwnerGUID = actor->GetGUID();
    powerup->OnActivate();
    powerup->mTeam = actor->mTeam;
    powerup->GoToState(mStartState != 0 ? mStartState : Util::HashI("idle"));
    if (cItemStateGraph* state = powerup->GetStateGraph()) state->ProcessEvent(Util::HashI("OnSpawn"));
}

SimAction* cGiveItemAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cGiveItemAction();
    unsigned hash = 0;
    if (lua.GetStringHash("item", hash)) action->mItem = hash;
    return action;
}

void cGiveItemAction::Do(const Context& context) const
{
    if (mItem == 0) {
        db::Log(db::GAME_ID, "no item to give!");
        return;
    }
    cGameItem* receiver = context.mGameItem;
    if (!receiver && context.mEvent) receiver = context.mEvent->GetSubject();
    if (!receiver) {
        db::Log(db::GAME_ID, "no game item to give and item to!");
        return;
    }
    receiver->GetGameItemInfo().GiveItem(mItem);
}

SimAction* cAuraAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    int32_t operation = ACTION_ON;
    LuaHelper::GetValue(lua, "action", operation);
    const eAction action = operation == ACTION_ON ? ACTION_ON : operation == ACTION_OFF ? ACTION_OFF : ACTION_NONE;
    sAuraParams params;
    LuaHelper::GetValue(lua, "radius", params.mRadius);
    LuaHelper::GetValue(lua, "offset", params.mOffset);
    LuaHelper::GetValue(lua, "hitsallies", params.mHitsAllies);
    LuaHelper::GetValue(lua, "hitsenemies", params.mHitsEnemies);
    LuaHelper::GetValue(lua, "hitsself", params.mHitsSelf);
    LuaHelper::GetValue(lua, "healthrate", params.mHealthChangeRate);
    params.mEntryEvent = NameHash(lua, "enterevent");
    params.mExitEvent = NameHash(lua, "exitevent");
    return new cAuraAction(action, params);
}

void cAuraAction::Do(const Context& context) const
{
    cCombatInterface* combat = HealthActionsCombatOf(context);
    if (!combat) return;
    if (mAction == ACTION_ON) {
        combat->mAura->mParams = mParams;
        combat->mAura->Activate(true);
    } else if (mAction == ACTION_OFF) {
        combat->mAura->Activate(false);
    }
}

}  // namespace Sim
