#include "stategraph/actions_bank.h"

#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "sim/game_item.h"
#include "sim/game_item_info.h"
#include "sim/simulation.h"

namespace Sim {

// "setvar"

cSetVarBankAction::cSetVarBankAction(const char* name, float value) : mHash(Util::HashI(name)), mValue(value) {}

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
{
    mName = Util::HashI(name);
    mBone = Util::HashI(bone);
    mOffset = offset;
    mRotation = rotation;
    mFlip = flip;
}

uint32_t SBankIndirectionGenEventAction::ItemEventName(const cGameItem& item) const
{
    const uint32_t mapped = item.GetGameItemInfo().mStringBank.GetValue(mName);
    return mapped != 0 ? mapped : mName;
}

SimAction* SBankIndirectionGenEventAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    return ReadFields(lua, new SBankIndirectionGenEventAction());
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
