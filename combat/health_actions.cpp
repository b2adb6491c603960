#include "combat/health_actions.h"

#include <string>

#include "combat/combat_interface.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/sim_event.h"

namespace Sim {

namespace {

cCombatInterface* CombatOf(const Context& context)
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
    cCombatInterface* combat = CombatOf(context);
    if (!combat) return;  // props may have none
    const float change = mAsPercent ? mAmount * combat->GetMaxHealth() : mAmount;
    combat->AddHealthEffect(change, mTime);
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
    cCombatInterface* combat = CombatOf(context);
    if (!combat) return;
    if (mAction == ACTION_ON) {
        combat->mAura->mParams = mParams;
        combat->mAura->Activate(true);
    } else if (mAction == ACTION_OFF) {
        combat->mAura->Activate(false);
    }
}

}  // namespace Sim
