#pragma once

// The components the game builds for its items from the layers above the
// simulation: the enemies' brains, the state graph state, the grapple
// interface, the combat interface, the physics object and the missile brain;
// every other kind keeps the simulation's default.

#include <memory>

#include "sim/game_item_services.h"

namespace Sim {

class cDraskGameItemServices : public cGameItemServices {
public:
    std::unique_ptr<cItemBrain> CreateBrain(cGameItem& item) override;
    std::unique_ptr<cItemStateGraph> CreateStateGraphState(cGameItem& item) override;
    std::unique_ptr<cItemGrapple> CreateGrappleInterface(cGameItem& item) override;
    std::unique_ptr<cItemCombat> CreateCombatInterface(cGameItem& item) override;
    std::unique_ptr<cItemPhysics> CreatePhysicsObject(cGameItem& item) override;
    std::unique_ptr<cGameItemComponent> CreateMissileBrain(cGameItem& item) override;
    // Through the working set's banks in the process's animation manager.
    const Animation::cAnimation* GetAnimation(const Animation::cWorkingSet& set, uint32_t animHash) const override;

    // The developer's god-mode switch that combat interfaces made from now
    // on consult; null (the default) leaves god mode off.
    void SetGodModeToggle(const bool* toggle) { mGodMode = toggle; }

private:
    const bool* mGodMode = nullptr;
};

}  // namespace Sim
