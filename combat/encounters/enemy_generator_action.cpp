#include "combat/encounters/enemy_generator_action.h"

#include "foundation/lua/lua_object.h"
#include "sim/sim_context.h"
#include "sim/simulation.h"

namespace Sim {

cEnemyGeneratorAction::~cEnemyGeneratorAction() = default;

void cEnemyGeneratorAction::Do(const Context& context) const
{
    if (!context.mSimulation) return;
    if (cEnemyGenerator* generator = context.mSimulation->GetComponent<cEnemyGenerator>())
        generator->SetParams(mParams.get());
}

SimAction* cEnemyGeneratorAction::ParseLua(LuaObject& lua, LevelResourceTracker* tracker)
{
    auto action = std::make_unique<cEnemyGeneratorAction>();
    if (lua.PushTable("params")) {
        action->mParams = std::make_unique<sEnemyGeneratorParams>();
        const bool loaded = action->mParams->LoadLua(lua, tracker);
        // Back on the action's table whatever the outcome.
        lua.PopTable();
        if (!loaded) return nullptr;
    }
    return action.release();
}

}  // namespace Sim
