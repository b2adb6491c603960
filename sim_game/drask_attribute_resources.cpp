#include "sim_game/drask_attribute_resources.h"

#include "animation/animation_manager.h"
#include "stategraph/state_graph_manager.h"

namespace Sim {

bool cDraskAttributeResources::LoadAnimDefs(const char* bank, const char* file)
{
    // Headless runs (tools, the simulation's tests) have no manager and draw nothing.
    Animation::cAnimationManager* animations = Animation::cAnimationManager::s_instance;
    return !animations || animations->LoadAnimDefs(bank, file, false, nullptr, eAllocationType(0));
}

void cDraskAttributeResources::UnloadAnimDefs(const char* file)
{
    // At shutdown the manager may have gone first; its files went with it.
    if (Animation::cAnimationManager* animations = Animation::cAnimationManager::s_instance)
        animations->UnloadAnimDefs(file);
}

bool cDraskAttributeResources::LoadStateGraph(const char* file, const char* table)
{
    StateGraph::cStateGraphManager* graphs = StateGraph::cStateGraphManager::GetInstance();
    return graphs && graphs->LoadStateGraph(file, table);
}

void cDraskAttributeResources::UnloadStateGraph(const char* file)
{
    // At shutdown the manager may have gone first; its graphs went with it.
    if (StateGraph::cStateGraphManager* graphs = StateGraph::cStateGraphManager::GetInstance())
        graphs->UnloadStateGraph(file);
}

}  // namespace Sim
