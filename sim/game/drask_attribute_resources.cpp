#include "sim/game/drask_attribute_resources.h"

#include "stategraph/state_graph_manager.h"

namespace Sim {

bool cDraskAttributeResources::LoadAnimDefs(const char*, const char*)
{
    return true;
}

void cDraskAttributeResources::UnloadAnimDefs(const char*) {}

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
