#pragma once

// Placeholder of the strategizer until the AI's group tactics are built: a
// component that takes targets and does nothing with them.

#include "sim/game_item_services.h"
#include "sim/sim_component.h"

namespace AI {

class cStrategizer : public Sim::cSimComponent, public Sim::cStrategizerTargets {
public:
    static constexpr uint32_t mComponentID = Sim::ComponentID::kStrategizer;

    explicit cStrategizer(Sim::cSimulation* simulation) : cSimComponent(simulation) {}
    uint32_t GetHashName() const override { return mComponentID; }
    void Serialize(Serializer&) override {}
    void AddTargetToStrategizer(uint32_t) override {}
    void AddAIToStrategizer(uint32_t) {}
    void GoonTarget(uint32_t, uint32_t) {}
    void RelinquishGoonTarget(uint32_t, uint32_t) {}
    int GetNumGoonsTargettingTarget(uint32_t) const { return 0; }
    Sim::cGameItem* RequestNewTarget(Sim::cGameItem*) { return nullptr; }
    bool AICanAttackCharacter(Sim::cGameItem*, Sim::cGameItem*, bool) { return false; }
    bool AICanShootCharacter(Sim::cGameItem*, Sim::cGameItem*) { return false; }
};

}  // namespace AI
