#pragma once

// Placeholder of a game item's combat interface until combat is built: only
// the health that the full-screen effects report.

namespace Sim {

class cCombatInterface {
public:
    // Current health divided by maximum health.
    float GetHealthPercent() const { return mMaxHealth > 0.0f ? mHealth / mMaxHealth : 0.0f; }

    float mHealth = 100.0f;
    float mMaxHealth = 100.0f;
};

}  // namespace Sim
