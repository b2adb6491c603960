#pragma once

namespace Sim {

// The HUD a game session drives. The session sits below the UI that builds
// the HUD, so it holds it through this: rebuilt once per unpaused step, and
// cut from the simulation before the session deletes the simulation.
class cHUDUpdater {
public:
    virtual ~cHUDUpdater() = default;
    virtual void UpdateHUD(float dt) = 0;
    // Afterwards the HUD never reads the simulation again.
    virtual void Detach() = 0;
};

}  // namespace Sim
