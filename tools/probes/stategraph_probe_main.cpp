// Builds a one-state graph in code whose substate runs A at 0.0 s and B at
// 0.5 s, advances an item three times by 0.25 s and prints what each pass ran.

#include <cstdio>
#include <memory>
#include <string>

#include "foundation/hash.h"
#include "stategraph/action_factory.h"
#include "stategraph/state_graph.h"
#include "stategraph/state_graph_manager.h"
#include "stategraph/state_graph_state.h"

namespace {

std::string gRan;

class PrintAction : public Sim::SimAction {
public:
    explicit PrintAction(std::string label) : mLabel(std::move(label)) {}
    void Do(const Sim::Context&) const override { gRan += mLabel; }

private:
    std::string mLabel;
};

}  // namespace

int main()
{
    StateGraph::cStateGraphManager manager;
    StateGraph::cStateGraphManager::s_instance = &manager;

    auto graph = std::make_unique<StateGraph::cStateGraph>("probe", "Probe");
    auto* state = new StateGraph::cState("idle", "probe.lua", 1);
    auto* sub = new StateGraph::sSubState("idle", StateGraph::PLAY_MODE_LOOP, 10.0f);
    sub->AddAtTimeAction(0.0f, new PrintAction("A"));
    sub->AddAtTimeAction(0.5f, new PrintAction("B"));
    state->AddSubState(sub);
    graph->AddState(state);
    manager.PublishStateGraph(std::move(graph));

    StateGraph::cStateGraphState item(nullptr);
    item.SetStateGraph(Util::HashI("probe"));
    item.GoToState(Util::HashI("idle"));
    for (int pass = 1; pass <= 3; ++pass) {
        gRan.clear();
        item.AdvanceTime(0.25f);
        std::printf("pass %d: %s\n", pass, gRan.c_str());
    }
    StateGraph::cStateGraphManager::s_instance = nullptr;
    return 0;
}
