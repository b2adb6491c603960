// Reading a generated 300-state graph file: running the chunk alone (load and
// call), and running it plus building the graph from its table. The target is
// a ratio of at most 3 between the two.

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "foundation/lua/lua_compat.h"
#include "foundation/lua/lua_object.h"
#include "stategraph/state_graph.h"
#include "stategraph/state_graph_manager.h"
#include "stategraph/transition.h"

namespace {

std::string MakeGraph(int states)
{
    std::string text = "StateGraph = { name = 'bench', Tags = { 'a', 'b' }, States = {\n";
    for (int i = 0; i < states; ++i) {
        const std::string n = std::to_string(i);
        const std::string next = std::to_string((i + 1) % states);
        text += " { name = 's" + n + "', source_file = 'bench.lua', source_file_line = " + n +
                ", tags = 'busy attack s" + n + "', substates = { { anim = 'a" + n +
                "', playmode = 'loop', duration = 0.5, time_tags = { { tag = 't', starttime = 0, endtime = 0.25 } } },"
                " { anim = 'b" + n + "', duration = 1 } },"
                " end_transitions = { { dest = 's" + next + "', source_file = 'bench.lua', source_file_line = " +
                std::to_string(states + i) + " } },"
                " events = { { event = 'hit', consumes = false, transitions = { { dest = 's0' } } } } },\n";
    }
    return text + "} }\n";
}

const std::string& Text()
{
    static const std::string text = MakeGraph(300);
    return text;
}

bool Run(LuaObject& lua)
{
    lua.NewState(nullptr);
    lua_State* state = lua.GetState();
    if (LuaCompat::LoadBuffer(state, Text().data(), Text().size(), "bench.lua") != 0) return false;
    return lua_pcall(state, 0, 0, 0) == 0;
}

void BM_RunChunkOnly(benchmark::State& state)
{
    for (auto _ : state) {
        LuaObject lua;
        benchmark::DoNotOptimize(Run(lua));
    }
}
BENCHMARK(BM_RunChunkOnly)->Unit(benchmark::kMillisecond);

void BM_RunChunkAndParse(benchmark::State& state)
{
    StateGraph::cTransitionFactory transitions;
    StateGraph::cTransitionFactory::mTheFactory = &transitions;
    StateGraph::cStateGraphManager manager;
    for (auto _ : state) {
        LuaObject lua;
        Run(lua);
        std::unique_ptr<StateGraph::cStateGraph> graph(manager.ParseStateGraphLua(lua, "StateGraph"));
        if (!graph || graph->mStates.size() != 300) state.SkipWithError("the graph did not parse");
        benchmark::DoNotOptimize(graph.get());
    }
    StateGraph::cTransitionFactory::mTheFactory = nullptr;
}
BENCHMARK(BM_RunChunkAndParse)->Unit(benchmark::kMillisecond);

}  // namespace
