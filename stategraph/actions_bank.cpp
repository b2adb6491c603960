#include "stategraph/actions_bank.h"

#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "sim/game_item.h"
#include "sim/game_item_info.h"
#include "sim/sim_events.h"
#include "sim/simulation.h"

namespace Sim {

// "setvar"

cSetVarBankAction::cSetVarBankAction(const char* name, float value)
    : mHash(Util::HashI(name ? name : "")), mValue(value)
{
}

void cSetVarBankAction::Do(const Context& context) const
{
    if (context.mGameItem)
        context.mGameItem->GetGameItemInfo().mVarBank.mValues[mHash] = mValue;
    else if (context.mSimulation)
        context.mSimulation->GetVarBank().mValues[mHash] = mValue;
}

SimAction* cSetVarBankAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cSetVarBankAction();
    lua.GetStringHash("hash", action->mHash);
    LuaHelper::GetValue(lua, "value", action->mValue);
    return action;
}

// "SBankIndirectionGenEvent"

SBankIndirectionGenEventAction::SBankIndirectionGenEventAction(const char* name, const char* bone, const Vect2& offset,
                                                               float rotation, bool flip)
    : mName(Util::HashI(name ? name : "")),
      mBone(Util::HashI(bone ? bone : "")),
      mOffset(offset),
      mRotation(rotation),
      mFlip(flip)
{
}

void SBankIndirectionGenEventAction::Do(const Context& context) const
{
    if (cGameItem* item = context.mGameItem) {
        cSimulation* sim = item->GetSimulation();
        if (!sim || !sim->GetEventManager()) return;
        const uint32_t mapped = item->GetGameItemInfo().mStringBank.GetValue(mName);
        const cItemPhysics* physics = item->GetPhysicsObject();
        const Vect2 position = physics ? physics->mPosition : Vect2(0.0f, 0.0f);
        cGenericEvent event(sim, item->GetGUID(), position, mapped != 0 ? mapped : mName, mOffset, mRotation, mFlip,
                            mBone);
        sim->GetEventManager()->AddEvent(event);
    } else if (cSimulation* sim = context.mSimulation) {
        if (!sim->GetEventManager()) return;
        cGenericEvent event(sim, 0, Vect2(0.0f, 0.0f), mName, mOffset, mRotation, mFlip, mBone);
        sim->GetEventManager()->AddEvent(event);
    }
}

SimAction* SBankIndirectionGenEventAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new SBankIndirectionGenEventAction();
    lua.GetStringHash("name", action->mName);
    lua.GetStringHash("bone", action->mBone);
    lua.GetVector2("offset", action->mOffset.x, action->mOffset.y);
    LuaHelper::GetValue(lua, "rotation", action->mRotation);
    lua.GetBool("flip", action->mFlip);
    return action;
}

// "symboloverrideaction"

void cSymbolOverrideAction::Do(const Context& context) const
{
    if (!context.mGameItem || (mMode != kHide && mMode != kShow)) return;
    context.mGameItem->GetGameItemInfo().SetSymbolVisibility(mSymbol, mMode == kShow);
}

SimAction* cSymbolOverrideAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cSymbolOverrideAction();
    unsigned int symbol = 0;
    if (lua.GetStringHash("symbol", symbol)) action->mSymbol = symbol;
    int32_t mode = kNothing;
    if (LuaHelper::GetValue(lua, "action", mode) && (mode == kHide || mode == kShow)) action->mMode = mode;
    return action;
}

}  // namespace Sim
