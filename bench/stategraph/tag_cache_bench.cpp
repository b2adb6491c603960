// Tag queries of 1,000 items on a 20-state graph: through each item's tag
// cache, and by rebuilding the state's tag list for every query as a cacheless
// runtime would, a new list per query. The target is a ratio of at least 5
// between the two.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "foundation/hash.h"
#include "stategraph/state_graph.h"
#include "stategraph/state_graph_manager.h"
#include "stategraph/state_graph_state.h"

namespace {

constexpr int kItems = 1000;
constexpr int kStates = 20;

struct World {
    World()
    {
        StateGraph::cStateGraphManager::s_instance = &manager;
        auto graph = std::make_unique<StateGraph::cStateGraph>("bench", "Bench");
        graph->mGraphTags.LoadFromString("character enemy");
        for (int s = 0; s < kStates; ++s) {
            const std::string name = "state" + std::to_string(s);
            auto* state = new StateGraph::cState(name.c_str(), "bench.lua", unsigned(s));
            for (int t = 0; t < 6; ++t) state->AddTag(("tag" + std::to_string((s * 7 + t) % 40)).c_str());
            auto* sub = new StateGraph::sSubState("anim", StateGraph::PLAY_MODE_LOOP, 1.0f);
            sub->AddTimeTag("attack", 0.1f, 0.6f);
            sub->AddTimeTag("recover", 0.6f, 0.9f);
            state->AddSubState(sub);
            graph->AddState(state);
        }
        manager.PublishStateGraph(std::move(graph));
        for (int i = 0; i < kItems; ++i) {
            auto item = std::make_unique<StateGraph::cStateGraphState>(nullptr);
            item->SetStateGraph(Util::HashI("bench"));
            item->GoToState(Util::HashI(("state" + std::to_string(i % kStates)).c_str()));
            item->AdvanceTime(0.01f * float(i % 50));
            items.push_back(std::move(item));
        }
        for (int t = 0; t < 8; ++t) queries.push_back(Util::HashI(("tag" + std::to_string(t * 5)).c_str()));
        queries.push_back(Util::HashI("attack"));
        queries.push_back(Util::HashI("enemy"));
    }
    ~World() { StateGraph::cStateGraphManager::s_instance = nullptr; }

    StateGraph::cStateGraphManager manager;
    std::vector<std::unique_ptr<StateGraph::cStateGraphState>> items;
    std::vector<uint32_t> queries;
};

World& TheWorld()
{
    static World world;
    return world;
}

void BM_HasTagThroughCache(benchmark::State& state)
{
    World& world = TheWorld();
    for (auto _ : state) {
        int carried = 0;
        for (const auto& item : world.items)
            for (uint32_t tag : world.queries) carried += item->HasTag(tag);
        benchmark::DoNotOptimize(carried);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(world.items.size() * world.queries.size()));
}
BENCHMARK(BM_HasTagThroughCache);

void BM_HasTagRebuildingTheList(benchmark::State& state)
{
    World& world = TheWorld();
    for (auto _ : state) {
        int carried = 0;
        for (const auto& item : world.items) {
            const StateGraph::cState* current = item->GetState();
            for (uint32_t tag : world.queries) {
                std::vector<unsigned> tags;
                current->UpdateTagCache(item->GetContext(), item->GetTimeInState(), item->GetSubStateIndex(), tags);
                carried += std::binary_search(tags.begin(), tags.end(), tag);
            }
        }
        benchmark::DoNotOptimize(carried);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(world.items.size() * world.queries.size()));
}
BENCHMARK(BM_HasTagRebuildingTheList);

}  // namespace
