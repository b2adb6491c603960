#pragma once

// Placeholders of the combat subsystem's simulation components until combat
// is built: each has its id and no behaviour, so the game simulation can hold
// its full component set in its fixed order.

#include "sim/sim_component.h"

namespace Sim {

template <uint32_t Id>
class cCombatComponentPlaceholder : public cSimComponent {
public:
    static constexpr uint32_t mComponentID = Id;

    explicit cCombatComponentPlaceholder(cSimulation* simulation) : cSimComponent(simulation) {}
    uint32_t GetHashName() const override { return mComponentID; }
    void Serialize(Serializer&) override {}
};

class cCombatManager : public cCombatComponentPlaceholder<ComponentID::kCombatManager> {
    using cCombatComponentPlaceholder::cCombatComponentPlaceholder;
};
class cGauntlet : public cCombatComponentPlaceholder<ComponentID::kGauntlet> {
    using cCombatComponentPlaceholder::cCombatComponentPlaceholder;
};
class cEnemyGenerator : public cCombatComponentPlaceholder<ComponentID::kEnemyGenerator> {
    using cCombatComponentPlaceholder::cCombatComponentPlaceholder;
};
class cAreaEffectManager : public cCombatComponentPlaceholder<ComponentID::kAreaEffectManager> {
    using cCombatComponentPlaceholder::cCombatComponentPlaceholder;
};

}  // namespace Sim
