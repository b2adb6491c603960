#pragma once

// Placeholder of a game item's combat interface until combat is built: only
// health and death.

#include "sim/game_item_services.h"
#include "sim/sim_component.h"

namespace Sim {

class cCombatInterface : public cItemCombat {
public:
    static constexpr uint32_t mComponentID = ComponentID::kCombatInterface;

    explicit cCombatInterface(cGameItem* owner) : cItemCombat(owner) {}

    uint32_t GetHashName() const override { return mComponentID; }
    void Serialize(Serializer&) override {}
    bool IsDead() const override { return mHealth <= 0.0f; }
    // Current health divided by maximum health.
    float GetHealthPercent() const override { return mMaxHealth > 0.0f ? mHealth / mMaxHealth : 0.0f; }
    void SetHealth(float health) { mHealth = health; }

    float mHealth = 100.0f;
    float mMaxHealth = 100.0f;
};

}  // namespace Sim
