#include "stategraph/actions_value.h"

#include <strings.h>
#include <cstdlib>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "foundation/value_store.h"
#include "sim/game_item.h"
#include "sim/game_item_info.h"
#include "sim/game_item_manager.h"
#include "sim/game_item_services.h"
#include "sim/sim_context.h"
#include "sim/sim_event.h"
#include "sim/simulation.h"
#include "sim/unlock_events.h"

namespace Sim {

namespace {

cVariant MakeVariant(uint32_t value)
{
    return cVariant(value);
}
cVariant MakeVariant(float value)
{
    return cVariant(value);
}
cVariant MakeVariant(bool value)
{
    return cVariant(value);
}
cVariant MakeVariant(const Vect2& value)
{
    return cVariant(value);
}

}  // namespace

// Values.

template <class T>
void SetValStore<T>::Do(const Context& context) const
{
    if (!context.mValStore) return;
    if (!context.mValStore->SetValue(mKey, MakeVariant(mValue)))
        db::Log(db::GAME_ID, "SetSimulationValue - no such hash value '%x' : %s", mKey, Util::LookUpHash(mKey));
}

template <class T>
SimAction* SetValStore<T>::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new SetValStore<T>();
    lua.GetStringHash("var", action->mKey);
    LuaHelper::GetValue(lua, "val", action->mValue);
    return action;
}

template class SetValStore<uint32_t>;
template class SetValStore<float>;
template class SetValStore<bool>;
template class SetValStore<Vect2>;

void cSetBoolAction::Do(const Context& context) const
{
    if (!context.mValStore) return;
    cVariant current;
    context.mValStore->GetValue(mKey, current);
    const bool value = current.GetType() == cVariant::TYPE_BOOL ? !current.GetBool() : true;
    context.mValStore->SetValue(mKey, cVariant(value));
}

SimAction* cSetBoolAction::ParseLuaToggle(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cSetBoolAction();
    lua.GetString("var", action->mValueName);
    action->mKey = Util::HashI(action->mValueName.c_str());
    return action;
}

// Counters.

void cCounterAction::Do(const Context& context) const
{
    if (context.mGameItem) {
        sGameItemInfo& info = context.mGameItem->GetGameItemInfo();
        switch (mAction) {
            case ACTION_SET:
                mInventory ? info.SetInventory(mName, mValue) : info.SetCounter(mName, mValue);
                break;
            case ACTION_INCREMENT:
                mInventory ? info.IncInventory(mName) : info.IncCounter(mName);
                break;
            case ACTION_DECREMENT:
                mInventory ? info.DecInventory(mName) : info.DecCounter(mName);
                break;
            case ACTION_ADD:
                if (mInventory)
                    info.AddInventory(mName, mValue);
                else
                    info.SetCounter(mName, info.GetCounter(mName) + mValue);
                break;
        }
        return;
    }
    cSimulation* sim = context.mSimulation;
    if (!sim) return;
    // The simulation-wide counters have no inventory and no add.
    switch (mAction) {
        case ACTION_SET:
            sim->SetCounter(mName, mValue);
            break;
        case ACTION_INCREMENT:
            sim->IncCounter(mName);
            break;
        case ACTION_DECREMENT:
            sim->DecCounter(mName);
            break;
        case ACTION_ADD:
            break;
    }
}

SimAction* cCounterAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cCounterAction();
    lua.GetStringHash("name", action->mName);
    LuaHelper::GetValue(lua, "value", action->mValue);
    std::string kind;
    lua.GetString("action", kind);
    if (strcasecmp(kind.c_str(), "set") == 0)
        action->mAction = ACTION_SET;
    else if (strcasecmp(kind.c_str(), "inc") == 0)
        action->mAction = ACTION_INCREMENT;
    else if (strcasecmp(kind.c_str(), "add") == 0)
        action->mAction = ACTION_ADD;
    else
        action->mAction = ACTION_DECREMENT;
    lua.GetBool("inventory", action->mInventory);
    return action;
}

// Timers.

void cResetTimerAction::Do(const Context& context) const
{
    if (context.mGameItem) context.mGameItem->GetGameItemInfo().ResetTimer(mTimer);
}

SimAction* cResetTimerAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cResetTimerAction();
    lua.GetStringHash("timer", action->mTimer);
    return action;
}

void cSetCountDownAction::Do(const Context& context) const
{
    if (context.mGameItem) context.mGameItem->GetGameItemInfo().StartCountDown(mName, mMean, mDeviation);
}

SimAction* cSetCountDownAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cSetCountDownAction();
    lua.GetStringHash("name", action->mName);
    LuaHelper::GetValue(lua, "mean", action->mMean);
    LuaHelper::GetValue(lua, "stddev", action->mDeviation);
    return action;
}

// Progress events.

void cIncrementProfileCounterAction::Do(const Context& context) const
{
    cGameItem* item = context.mGameItem;
    if (!item) return;
    uint32_t guid;
    if (mTarget == 0) {
        guid = item->GetGUID();
    } else if (mTarget == 1) {
        const cItemCombat* combat = item->GetCombatInterface();
        if (!combat) return;
        guid = combat->mLastAttackerHitGUID;
    } else {
        return;
    }
    cSimulation* sim = context.mSimulation ? context.mSimulation : item->GetSimulation();
    if (guid == 0xFFFFFFFFu || !sim || !sim->GetGameItemManager()) return;
    const cGameItem* player = sim->GetGameItemManager()->GetGameItemByGUID(guid);
    if (!player || player->GetPlayerID() == -1) return;
    cIncrementProfileCounterEvent event(sim, guid, Vect2(0.0f, 0.0f), mCounter, player->GetPlayerID());
    if (sim->GetEventManager()) sim->GetEventManager()->AddEvent(event);
}

SimAction* cIncrementProfileCounterAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cIncrementProfileCounterAction();
    lua.GetStringHash("counter", action->mCounter);
    int target = 2;
    if (LuaHelper::GetValue(lua, "target", target) && (target == 0 || target == 1)) action->mTarget = uint32_t(target);
    return action;
}

void UnlockItemAction::Do(const Context& context) const
{
    cSimulation* sim = context.mSimulation;
    if (!sim && context.mGameItem) sim = context.mGameItem->GetSimulation();
    if (!sim || !sim->GetEventManager()) return;
    cUnlockItemEvent event(sim, 0, Vect2(0.0f, 0.0f), mItemKey);
    sim->GetEventManager()->AddEvent(event);
}

SimAction* UnlockItemAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new UnlockItemAction();
    std::string text;
    if (lua.GetString("itemKey", text)) {
        // C notation, as strtoull reads it; only the low 32 bits are a key.
        action->mItemKey = uint32_t(std::strtoull(text.c_str(), nullptr, 0));
    }
    return action;
}

}  // namespace Sim
