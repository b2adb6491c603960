#include "sim/game/drask_game_item_services.h"

#include "combat/physics/physics_object.h"

namespace Sim {

std::unique_ptr<cItemPhysics> cDraskGameItemServices::CreatePhysicsObject(cGameItem& item)
{
    return std::make_unique<cPhysicsObject>(&item);
}

}  // namespace Sim
