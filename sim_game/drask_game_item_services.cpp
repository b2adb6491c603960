#include "sim_game/drask_game_item_services.h"

#include "ai/brain.h"
#include "combat/combat_interface.h"
#include "combat/encounters/missile_brain.h"
#include "combat/grapple_interface.h"
#include "combat/physics/physics_object.h"
#include "stategraph/state_graph_state.h"

namespace Sim {

std::unique_ptr<cItemBrain> cDraskGameItemServices::CreateBrain(cGameItem& item)
{
    return std::make_unique<AI::cBrain>(&item);
}

std::unique_ptr<cItemStateGraph> cDraskGameItemServices::CreateStateGraphState(cGameItem& item)
{
    return std::make_unique<StateGraph::cStateGraphState>(&item);
}

std::unique_ptr<cItemGrapple> cDraskGameItemServices::CreateGrappleInterface(cGameItem& item)
{
    return std::make_unique<cGrappleInterface>(&item);
}

std::unique_ptr<cItemCombat> cDraskGameItemServices::CreateCombatInterface(cGameItem& item)
{
    return std::make_unique<cCombatInterface>(&item, mGodMode);
}

std::unique_ptr<cItemPhysics> cDraskGameItemServices::CreatePhysicsObject(cGameItem& item)
{
    return std::make_unique<cPhysicsObject>(&item);
}

std::unique_ptr<cGameItemComponent> cDraskGameItemServices::CreateMissileBrain(cGameItem& item)
{
    return std::make_unique<cMissileBrain>(&item);
}

const Animation::cAnimation* cDraskGameItemServices::GetAnimation(const Animation::cWorkingSet& set,
                                                                 uint32_t animHash) const
{
    return animHash == 0 ? nullptr : set.GetAnimation(animHash);
}

}  // namespace Sim
