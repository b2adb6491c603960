#include "combat/encounters/area_effect_actions.h"

#include "foundation/lua/lua_object.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

cAreaEffectManager* ManagerOf(const Context& context)
{
    return context.mSimulation ? context.mSimulation->GetComponent<cAreaEffectManager>() : nullptr;
}

}  // namespace

SimAction* cAddAreaEffectAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cAddAreaEffectAction();
    action->mParams.LoadLua(lua);
    return action;
}

void cAddAreaEffectAction::Do(const Context& context) const
{
    if (cAreaEffectManager* manager = ManagerOf(context)) manager->AddEffect(mParams);
}

SimAction* cToggleAreaEffectAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cToggleAreaEffectAction();
    int32_t kind = KIND_NONE;
    if (LuaHelper::GetValue(lua, "action", kind) && kind >= KIND_ON && kind <= KIND_KILL) action->mKind = eKind(kind);
    LuaHelper::GetHashI(lua, "tag", action->mTag);
    return action;
}

void cToggleAreaEffectAction::Do(const Context& context) const
{
    cAreaEffectManager* manager = ManagerOf(context);
    if (!manager) return;
    switch (mKind) {
        case KIND_ON:
            manager->ToggleAreaEffectsByTag(mTag, true);
            break;
        case KIND_OFF:
            manager->ToggleAreaEffectsByTag(mTag, false);
            break;
        case KIND_KILL:
            manager->KillAreaEffectsbyTag(mTag);
            break;
        case KIND_NONE:
            break;
    }
}

}  // namespace Sim
