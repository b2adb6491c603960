// Builds a state-graph table from arbitrary bytes (keys the reader knows, and
// values of every kind, nested to a bounded depth) and parses it. Whatever
// the table holds, the parse ends with a graph and nothing is read out of
// bounds.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/lua/lua_object.h"
#include "stategraph/action_factory.h"
#include "stategraph/state_graph.h"
#include "stategraph/state_graph_manager.h"
#include "stategraph/transition.h"

namespace {

const char* const kKeys[] = {
    "name",        "Tags",          "States",          "DefaultEvents",     "CommonActions", "source_file",
    "source_file_line", "tags",     "substates",       "transitions",       "end_transitions",
    "start_transitions", "on_enter", "on_new_enter",   "on_default_event_transition", "on_exit", "events",
    "condition_tags", "time_tags",  "at_time",         "anim",              "playmode",      "duration",
    "condition",   "tag",           "starttime",       "endtime",           "attime",        "Type",
    "event",       "consumes",      "actions",         "eventsource",       "dest",          "type",
    "rand",        "randomweight",  "failactions",     "ignoreexitactions",
};
constexpr unsigned kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);
constexpr int kMaxDepth = 8;
constexpr unsigned kMaxEntries = 6;

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    uint8_t Next() { return mAt < mSize ? mData[mAt++] : 0; }
    bool Empty() const { return mAt >= mSize; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
};

void Value(Bytes& in, int depth, std::string& out);

void Table(Bytes& in, int depth, std::string& out)
{
    out += "{";
    const unsigned entries = in.Next() % (kMaxEntries + 1);
    for (unsigned i = 0; i < entries && !in.Empty(); ++i) {
        const uint8_t how = in.Next();
        if (how & 1) out += std::string("[\"") + kKeys[(how >> 1) % kKeyCount] + "\"]=";
        Value(in, depth + 1, out);
        out += ",";
    }
    out += "}";
}

void Value(Bytes& in, int depth, std::string& out)
{
    const uint8_t kind = in.Next();
    switch (kind % 7) {
    case 0: out += std::to_string(int(int8_t(in.Next()))); break;
    case 1: out += std::to_string(double(in.Next()) / 7.0); break;
    case 2: out += std::string("\"") + kKeys[in.Next() % kKeyCount] + " loop\\tx\""; break;
    case 3: out += in.Next() & 1 ? "true" : "false"; break;
    case 4: out += "\"record\""; break;
    default:
        if (depth < kMaxDepth) {
            Table(in, depth, out);
        } else {
            out += "0";
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static StateGraph::cTransitionFactory transitions;
    static Sim::SimActionFactory actions;
    StateGraph::cTransitionFactory::mTheFactory = &transitions;
    Sim::SimActionFactory::mTheFactory = &actions;

    Bytes in(data, size);
    std::string text = "StateGraph=";
    Table(in, 0, text);
    LuaObject lua;
    lua.NewState(nullptr);
    if (!lua.DoString(text.c_str())) abort();  // the generator only writes valid Lua
    StateGraph::cStateGraphManager manager;
    std::unique_ptr<StateGraph::cStateGraph> graph(manager.ParseStateGraphLua(lua, "StateGraph"));
    if (!graph) abort();
    return 0;
}
