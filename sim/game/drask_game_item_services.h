#pragma once

// The components the game builds for its items from the layers above the
// simulation. For now those are the state graph state, the physics object
// and the missile brain; every other kind keeps the simulation's default.

#include <memory>

#include "sim/game_item_services.h"

namespace Sim {

class cDraskGameItemServices : public cGameItemServices {
public:
    std::unique_ptr<cItemStateGraph> CreateStateGraphState(cGameItem& item) override;
    std::unique_ptr<cItemPhysics> CreatePhysicsObject(cGameItem& item) override;
    std::unique_ptr<cGameItemComponent> CreateMissileBrain(cGameItem& item) override;
};

}  // namespace Sim
