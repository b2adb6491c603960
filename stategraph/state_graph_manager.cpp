#include "stategraph/state_graph_manager.h"

#include "stategraph/state_graph.h"

namespace StateGraph {

std::atomic<uint32_t> cStateGraphManager::sGeneration{1};

cStateGraphManager::cStateGraphManager() = default;

cStateGraphManager::~cStateGraphManager()
{
    sGeneration.fetch_add(1, std::memory_order_acq_rel);
}

const cStateGraph* cStateGraphManager::GetStateGraph(uint32_t graphHash) const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    const auto it = mGraphs.find(graphHash);
    return it == mGraphs.end() ? nullptr : it->second.get();
}

const cStateGraph* cStateGraphManager::PublishStateGraph(std::unique_ptr<cStateGraph> graph)
{
    if (!graph) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    std::unique_ptr<cStateGraph>& slot = mGraphs[graph->mGraphHash];
    if (slot) sGeneration.fetch_add(1, std::memory_order_acq_rel);
    slot = std::move(graph);
    return slot.get();
}

bool cStateGraphManager::UnloadStateGraph(uint32_t graphHash)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    const auto it = mGraphs.find(graphHash);
    if (it == mGraphs.end()) return false;
    sGeneration.fetch_add(1, std::memory_order_acq_rel);
    mGraphs.erase(it);
    return true;
}

}  // namespace StateGraph
