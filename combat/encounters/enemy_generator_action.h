#pragma once

// "enemygeneratoraction": hands its encounter to the simulation's enemy
// generator, which stops any running one first; without parameters it only
// stops the generator.

#include <memory>

#include "combat/encounters/enemy_generator.h"
#include "stategraph/sim_action.h"

class LuaObject;

namespace Sim {

class LevelResourceTracker;

class cEnemyGeneratorAction : public SimAction {
public:
    ~cEnemyGeneratorAction() override;
    void Do(const Context& context) const override;

    // Null when the "params" table fails to load.
    static SimAction* ParseLua(LuaObject& lua, LevelResourceTracker* tracker);

    std::unique_ptr<sEnemyGeneratorParams> mParams;  // null: stop
};

}  // namespace Sim
