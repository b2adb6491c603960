#include "combat/encounters/gauntlet_action.h"

#include "foundation/file_util.h"
#include "foundation/lua/lua_object.h"
#include "sim/attributes_manager.h"
#include "sim/simulation.h"

namespace Sim {

cGauntletAction::~cGauntletAction()
{
    if (!mBulletPath.empty())
        if (cAttributesManager* attributes = cAttributesManager::s_instance)
            attributes->UnloadGameItemAttributes(mBulletPath.c_str());
}

SimAction* cGauntletAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cGauntletAction();
    int32_t kind = kNone;
    if (LuaHelper::GetValue(lua, "action", kind)) action->mKind = kind;
    if (action->mKind != kStart) return action;

    action->mParams = std::make_unique<sGauntletParams>();
    action->mParams->LoadLua(lua);

    std::string bullet;
    if (!lua.GetString("bullet", bullet)) return action;
    // The name is refused, never cut, when it could reach outside the props folder.
    if (!Util::IsUsableDataName(bullet, "bullet")) return action;
    const std::string path = "attributes/props/" + bullet + ".lua";
    // Only a load that took a reference leaves one to give back.
    if (cAttributesManager* attributes = cAttributesManager::s_instance)
        if (attributes->LoadGameItemAttributes(bullet.c_str(), path.c_str(), false)) action->mBulletPath = path;
    return action;
}

void cGauntletAction::Do(const Context& context) const
{
    if (!context.mSimulation) return;
    cGauntlet* gauntlet = context.mSimulation->GetComponent<cGauntlet>();
    if (!gauntlet) return;
    if (mKind == kStart && mParams) {
        gauntlet->mParams = *mParams;
        gauntlet->TurnOn();
    } else if (mKind == kStop) {
        gauntlet->TurnOff();
    }
}

}  // namespace Sim
