// Reads a state-graph table (left behind by a file run in a fresh Lua state)
// into a graph. Lenient: a bad entry is logged or skipped and reading goes on.

#include <cstring>
#include <string>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "sim/condition.h"
#include "stategraph/action_factory.h"
#include "stategraph/state_graph.h"
#include "stategraph/state_graph_manager.h"
#include "stategraph/transition.h"

namespace StateGraph {

namespace {

bool ReadFloat(LuaObject& lua, const char* name, float& out)
{
    double value;
    if (!LuaHelper::ReadNumber(lua, name, value)) return false;
    out = float(value);
    return true;
}

uint32_t ReadHash(LuaObject& lua, const char* name)
{
    std::string text;
    return lua.GetString(name, text) ? Util::HashI(text.c_str()) : 0u;
}

unsigned ReadUnsigned(LuaObject& lua, const char* name)
{
    unsigned value = 0;
    LuaHelper::GetValue(lua, name, value);
    return value;
}

std::unique_ptr<Sim::Condition> ReadCondition(LuaObject& lua)
{
    if (!lua.PushTable("condition")) return nullptr;
    std::unique_ptr<Sim::Condition> condition = Sim::Condition::ConditionFromLua(lua);
    lua.PopTable();
    return condition;
}

// Reads the action list `name` of the table at the cursor into `out`.
void ReadActionList(LuaObject& lua, const char* name, Sim::ActionContainer& out, cStateGraph* graph)
{
    if (!lua.PushTable(name)) return;
    out.LoadLua(lua, &graph->mResources, false);
    lua.PopTable();
}

// Calls `entry` for every table entry of the list `name`; logs the others.
// The log text is always an argument: names come from data.
template <typename Entry>
void ForEachTable(LuaObject& lua, const char* name, const char* what, const std::string& owner, Entry entry)
{
    if (!lua.PushTable(name)) return;
    if (lua.PushIterator()) {
        do {
            if (lua.GetCurrentType() != LuaObject::TYPE_TABLE) {
                db::Log(db::GAME_ID, "expected table while parsing %s %s", what, owner.c_str());
                continue;
            }
            entry();
        } while (lua.IterNext());
        lua.PopIterator();
    }
    lua.PopTable();
}

Sim::eEventSource ReadEventSource(LuaObject& lua)
{
    int source = 0;
    LuaHelper::GetValue(lua, "eventsource", source);
    return source == 1 ? Sim::EVENT_SOURCE_POWERUP : Sim::EVENT_SOURCE_SELF;
}

}  // namespace

cStateGraph* cStateGraphManager::ParseStateGraphLua(LuaObject& lua, const char* tableName)
{
    if (!tableName || !lua.PushTable(tableName)) return nullptr;
    std::string name;
    lua.GetString("name", name);
    auto* graph = new cStateGraph(name.c_str(), tableName);
    graph->mGraphTags.LoadLua("Tags", lua);

    ForEachTable(lua, "States", "states in stategraph", name, [&] { graph->AddState(ParseStateLua(lua, graph)); });
    ForEachTable(lua, "DefaultEvents", "defaultevents in stategraph", name, [&] {
        cEventHandler* handler = ParseEventLua(lua, graph);
        graph->AddEvent(ReadEventSource(lua), handler);
    });
    ForEachTable(lua, "CommonActions", "commonactions in stategraph", name, [&] {
        std::string actionsName;
        if (!lua.GetString("name", actionsName) || !lua.PushTable("actions")) return;
        auto* actions = new Sim::ActionContainer();
        const bool ok = actions->LoadLua(lua, &graph->mResources, false);
        lua.PopTable();
        if (ok) {
            graph->AddCommonActions(Util::HashI(actionsName.c_str()), actions);
        } else {
            delete actions;
        }
    });
    lua.PopTable();
    return graph;
}

cState* cStateGraphManager::ParseStateLua(LuaObject& lua, cStateGraph* graph)
{
    std::string name, sourceFile, tags;
    lua.GetString("name", name);
    lua.GetString("source_file", sourceFile);
    auto* state = new cState(name.c_str(), sourceFile.c_str(), ReadUnsigned(lua, "source_file_line"));

    if (lua.GetString("tags", tags)) {
        static const char* const kBlanks = " \t\n";
        size_t at = tags.find_first_not_of(kBlanks);
        while (at != std::string::npos) {
            const size_t end = tags.find_first_of(kBlanks, at);
            state->AddTag(tags.substr(at, end == std::string::npos ? std::string::npos : end - at).c_str());
            at = end == std::string::npos ? end : tags.find_first_not_of(kBlanks, end);
        }
    }

    if (lua.PushTable("substates")) {
        lua.PopTable();
        ForEachTable(lua, "substates", "substates of state", name,
                     [&] { state->AddSubState(ParseSubStateLua(name.c_str(), lua, graph)); });
        // The runtime always plays substate 0, so an empty list gets one empty substate.
        if (state->GetSubStateCount() == 0) {
            db::Log(db::GAME_ID, "empty substates list in state %s; using one empty substate", name.c_str());
            state->AddSubState(new sSubState("", PLAY_MODE_ONCE, 1.0f));
        }
        // The state's own timed lists apply to every substate, each with its own
        // actions. They arrive after AddSubState has set the state's condition-tag
        // flag, so state-level condition tags count only in a state where some
        // substate has condition tags of its own; graphs are written for that.
        for (const std::unique_ptr<sSubState>& subState : state->mSubStates)
            ParseCommonSubstateChildTables(subState.get(), name.c_str(), lua, graph);
    } else {
        state->AddSubState(ParseSubStateLua(name.c_str(), lua, graph));
    }

    ForEachTable(lua, "transitions", "transition in state", name, [&] {
        if (cTransition* t = ParseTransitionLua(lua, graph)) state->AddInstantTransition(t);
    });
    ForEachTable(lua, "end_transitions", "end_transition in state", name, [&] {
        if (cTransition* t = ParseTransitionLua(lua, graph)) state->AddEndTransition(t);
    });
    ForEachTable(lua, "start_transitions", "start transition in state", name, [&] {
        if (cTransition* t = ParseTransitionLua(lua, graph)) state->AddStartTransition(t);
    });

    ReadActionList(lua, "on_enter", state->mEnterActions, graph);
    ReadActionList(lua, "on_new_enter", state->mNewEnterActions, graph);
    ReadActionList(lua, "on_default_event_transition", state->mDefaultEventTransitionActions, graph);
    ReadActionList(lua, "on_exit", state->mExitActions, graph);

    ForEachTable(lua, "events", "events in state", name, [&] {
        cEventHandler* handler = ParseEventLua(lua, graph);
        state->AddEvent(ReadEventSource(lua), handler);
    });
    return state;
}

sSubState* cStateGraphManager::ParseSubStateLua(const char* stateName, LuaObject& lua, cStateGraph* graph)
{
    std::string anim, playMode;
    lua.GetString("anim", anim);
    lua.GetString("playmode", playMode);
    const ePlayMode mode = strcasecmp(playMode.c_str(), "loop") == 0 ? PLAY_MODE_LOOP : PLAY_MODE_ONCE;
    float duration = 1.0f;
    ReadFloat(lua, "duration", duration);
    auto* subState = new sSubState(anim.c_str(), mode, duration, ReadCondition(lua));
    ParseCommonSubstateChildTables(subState, stateName, lua, graph);
    return subState;
}

void cStateGraphManager::ParseCommonSubstateChildTables(sSubState* subState, const char* stateName, LuaObject& lua,
                                                        cStateGraph* graph)
{
    const std::string owner = stateName ? stateName : "";
    ForEachTable(lua, "condition_tags", "condition_tags in state", owner, [&] {
        std::string tag;
        if (!lua.GetString("tag", tag)) return;
        float start = 0.0f, end = -1.0f;
        ReadFloat(lua, "starttime", start);
        ReadFloat(lua, "endtime", end);
        subState->AddConditionTag(tag.c_str(), ReadCondition(lua), start, end);
    });
    ForEachTable(lua, "time_tags", "time tags in state", owner, [&] {
        std::string tag;
        float start, end;
        if (!lua.GetString("tag", tag) || !ReadFloat(lua, "starttime", start) || !ReadFloat(lua, "endtime", end))
            return;
        subState->AddTimeTag(tag.c_str(), start, end);
    });
    ForEachTable(lua, "at_time", "at_time Actions in state", owner, [&] {
        float time = 0.0f;
        ReadFloat(lua, "attime", time);
        Sim::SimActionFactory* factory = Sim::SimActionFactory::mTheFactory;
        if (Sim::SimAction* action = factory ? factory->CreateFromLua(lua, graph ? &graph->mResources : nullptr) : nullptr)
            subState->AddAtTimeAction(time, action);
    });
}

cEventHandler* cStateGraphManager::ParseEventLua(LuaObject& lua, cStateGraph* graph)
{
    std::string event;
    lua.GetString("event", event);
    auto* handler = new cEventHandler(event.c_str());
    bool consumes = true;
    lua.GetBool("consumes", consumes);
    handler->mConsumes = consumes;
    ReadActionList(lua, "actions", handler->mActions, graph);
    ForEachTable(lua, "transitions", "event transitions for event", event, [&] {
        if (cTransition* t = ParseTransitionLua(lua, graph)) handler->AddTransition(t);
    });
    return handler;
}

cTransition* cStateGraphManager::ParseTransitionLua(LuaObject& lua, cStateGraph* graph)
{
    const uint32_t fileHash = ReadHash(lua, "source_file");
    const uint32_t line = ReadUnsigned(lua, "source_file_line");
    // Only a real source position identifies a transition; tables without one
    // (hand-written graphs) each get their own object.
    if (fileHash != 0) {
        if (cTransition* shared = graph->GetTransition(fileHash, line)) return shared;
    }
    cTransitionFactory* factory = cTransitionFactory::mTheFactory;
    cTransition* transition = factory ? factory->ParseFromLua(lua, &graph->mResources) : nullptr;
    if (!transition) return nullptr;
    transition->SetDebugInfo(fileHash, line);
    graph->AddTransition(transition);
    return transition;
}

}  // namespace StateGraph
