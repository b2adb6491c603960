#pragma once

// The combat subsystem's simulation components, so the game simulation can
// hold its full component set in its fixed order. Those not built yet are
// placeholders that carry their id and no behaviour.

#include "combat/combat_manager.h"
#include "combat/encounters/area_effect.h"
#include "combat/encounters/enemy_generator.h"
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

class cGauntlet : public cCombatComponentPlaceholder<ComponentID::kGauntlet> {
    using cCombatComponentPlaceholder::cCombatComponentPlaceholder;
};

}  // namespace Sim
