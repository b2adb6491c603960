#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/hash.h"
#include "sim/condition_test_support.h"
#include "stategraph/state_graph.h"
#include "stategraph/state_graph_state.h"
#include "support/sim_harness.h"

namespace {

using namespace StateGraph;
using test_support::AddSimple;
using test_support::AddState;
using test_support::AddSubState;
using test_support::SimHarness;
using Util::HashI;

constexpr const char* kTrue = "{ type = 18, val = true }";
constexpr const char* kFalse = "{ type = 18, val = false }";

std::unique_ptr<Sim::Condition> Cond(const char* table)
{
    return CondTest::ConditionFromLua(table);
}

class Model : public SimHarness {};

// One pass of time through a substate, run directly on the state.
TEST_F(Model, AtTimeActionsFireOncePerWindow)
{
    auto graph = std::make_unique<cStateGraph>("g", "G");
    cState* state = AddState(*graph, "idle");
    sSubState* sub = AddSubState(*state, 2.0f);
    sub->AddAtTimeAction(0.0f, Rec("A"));
    sub->AddAtTimeAction(0.5f, Rec("B"));
    Publish(std::move(graph));
    auto* item = Item(HashI("g"));
    cStateGraphState* c = item->Graph();
    float t = 0.0f;
    std::vector<std::vector<std::string>> perPass;
    for (int pass = 0; pass < 3; ++pass) {
        mActions.ClearLog();
        float dt = 0.25f;
        sDestinationInfo info;
        EXPECT_FALSE(state->DoActionsAndTransitions(c, c->GetContext(), 0, t, dt, info));
        perPass.push_back(Labels());
    }
    EXPECT_EQ(perPass, (std::vector<std::vector<std::string>>{{"A"}, {"B"}, {}}));
    EXPECT_FLOAT_EQ(t, 0.75f);
}

TEST_F(Model, EqualTimesRunLaterAdditionsFirst)
{
    auto graph = std::make_unique<cStateGraph>("g", "G");
    cState* state = AddState(*graph, "idle");
    sSubState* sub = AddSubState(*state, 2.0f);
    for (const char* label : {"first", "second", "third"}) sub->AddAtTimeAction(0.1f, Rec(label));
    sub->AddAtTimeAction(0.05f, Rec("early"));
    Publish(std::move(graph));
    cStateGraphState* c = Item(HashI("g"))->Graph();
    float t = 0.0f, dt = 0.2f;
    sDestinationInfo info;
    state->DoActionsAndTransitions(c, c->GetContext(), 0, t, dt, info);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"early", "third", "second", "first"}));
}

TEST_F(Model, TimeTagCoversItsClosedInterval)
{
    cStateGraph graph("g", "G");
    cState* state = AddState(graph, "idle");
    state->AddTag("zeta");
    graph.mGraphTags.LoadFromString("global");
    sSubState* sub = AddSubState(*state, 2.0f);
    sub->AddTimeTag("hit", 0.2f, 0.4f);
    const uint32_t hit = HashI("hit");
    struct Case {
        float time;
        bool carried;
    };
    for (const Case c : {Case{0.19f, false}, {0.2f, true}, {0.3f, true}, {0.4f, true}, {0.41f, false}}) {
        std::vector<unsigned> tags;
        state->UpdateTagCache(Sim::Context(), c.time, 0, tags);
        EXPECT_EQ(std::count(tags.begin(), tags.end(), hit), c.carried ? 1 : 0) << c.time;
        EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end()));
        EXPECT_EQ(std::count(tags.begin(), tags.end(), HashI("global")), 1);
        EXPECT_EQ(state->HasTag(Sim::Context(), hit, c.time, 0), c.carried);
    }
    // A graph tag is carried by a state that lists none.
    cState* bare = AddState(graph, "bare");
    std::vector<unsigned> tags;
    bare->UpdateTagCache(Sim::Context(), 0.0f, 0, tags);
    EXPECT_EQ(tags, std::vector<unsigned>{HashI("global")});
}

TEST_F(Model, PickSubStateTakesTheFirstThatHoldsElseZero)
{
    cState state("s", "f", 1);
    state.AddSubState(new sSubState("a", PLAY_MODE_ONCE, 1.0f, Cond(kFalse)));
    state.AddSubState(new sSubState("b", PLAY_MODE_ONCE, 1.0f, Cond(kTrue)));
    state.AddSubState(new sSubState("c", PLAY_MODE_ONCE, 1.0f));
    EXPECT_EQ(state.PickSubState(Sim::Context(*mSim)), 1u);
    cState none("n", "f", 1);
    none.AddSubState(new sSubState("a", PLAY_MODE_ONCE, 1.0f, Cond(kFalse)));
    EXPECT_EQ(none.PickSubState(Sim::Context(*mSim)), 0u);
    cState empty("e", "f", 1);
    EXPECT_EQ(empty.PickSubState(Sim::Context(*mSim)), 0u);
    // No substates: one empty substate of a second.
    EXPECT_FLOAT_EQ(empty.GetDuration(0), 1.0f);
    EXPECT_EQ(empty.GetAnimHash(0), 0u);
    EXPECT_FLOAT_EQ(state.GetDuration(7), 1.0f);
}

// The state's own handler, the graph's default events and the sources.
TEST_F(Model, EventPrecedence)
{
    struct Case {
        const char* name;
        bool stateHandler;
        bool consumes;
        bool stateTransitionHolds;
        const char* defaultDest;  // null: no default handler
        Sim::eEventSource handlerSource;
        Sim::eEventSource sentSource;
        bool result;
        uint32_t destination;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"not consumed, state transition fails: default takes it",
         true,
         false,
         false,
         "D",
         Sim::EVENT_SOURCE_SELF,
         Sim::EVENT_SOURCE_SELF,
         true,
         HashI("D"),
         {"state", "state fail", "default", "default ok", "deta"}},
        {"consumed: default never runs",
         true,
         true,
         false,
         "D",
         Sim::EVENT_SOURCE_SELF,
         Sim::EVENT_SOURCE_SELF,
         false,
         0,
         {"state", "state fail"}},
        {"not consumed, state transition holds: default actions only",
         true,
         false,
         true,
         "D",
         Sim::EVENT_SOURCE_SELF,
         Sim::EVENT_SOURCE_SELF,
         true,
         HashI("S"),
         {"state", "state ok", "default"}},
        {"default without destination: true, no default-event actions",
         false,
         true,
         false,
         "",
         Sim::EVENT_SOURCE_SELF,
         Sim::EVENT_SOURCE_SELF,
         true,
         0,
         {"default", "default ok"}},
        {"powerup handler ignores the item's own event",
         true,
         true,
         true,
         nullptr,
         Sim::EVENT_SOURCE_POWERUP,
         Sim::EVENT_SOURCE_SELF,
         false,
         0,
         {}},
        {"powerup handler takes a forwarded event",
         true,
         true,
         true,
         nullptr,
         Sim::EVENT_SOURCE_POWERUP,
         Sim::EVENT_SOURCE_POWERUP,
         true,
         HashI("S"),
         {"state", "state ok"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mActions.ClearLog();
        cStateGraph graph("g", "G");
        cState* state = AddState(graph, "idle");
        state->mDefaultEventTransitionActions.AddAction(Rec("deta"));
        if (c.stateHandler) {
            auto* handler = new cEventHandler("poke");
            handler->mConsumes = c.consumes;
            handler->mActions.AddAction(Rec("state"));
            cSimpleTransition* t = AddSimple(graph, "S");
            t->SetCondition(Cond(c.stateTransitionHolds ? kTrue : kFalse));
            t->GetSuccessActions()->AddAction(Rec("state ok"));
            t->GetFailureActions()->AddAction(Rec("state fail"));
            handler->AddTransition(t);
            state->AddEvent(c.handlerSource, handler);
        }
        if (c.defaultDest) {
            auto* handler = new cEventHandler("POKE");
            handler->mActions.AddAction(Rec("default"));
            cSimpleTransition* t = AddSimple(graph, c.defaultDest);
            t->GetSuccessActions()->AddAction(Rec("default ok"));
            handler->AddTransition(t);
            graph.AddEvent(Sim::EVENT_SOURCE_SELF, handler);
        }
        sDestinationInfo info;
        const Sim::Context context(*mSim);
        EXPECT_EQ(state->ProcessEvent(nullptr, c.sentSource, HashI("poke"), context, &graph, info), c.result);
        EXPECT_EQ(info.mDestinationHash, c.destination);
        EXPECT_EQ(Labels(), c.labels);
    }
}

TEST_F(Model, GraphOwnsTransitionsSortedBySourcePosition)
{
    cStateGraph graph("g", "G");
    const uint32_t positions[][2] = {{5, 9}, {2, 30}, {5, 1}, {0xFFFFFFFFu, 0}, {2, 4}};
    for (const auto& p : positions) {
        auto* t = new cSimpleTransition("x", false);
        t->SetDebugInfo(p[0], p[1]);
        graph.AddTransition(t);
    }
    for (size_t i = 1; i < graph.mTransitions.size(); ++i) {
        const auto& a = graph.mTransitions[i - 1];
        const auto& b = graph.mTransitions[i];
        EXPECT_LT(std::make_pair(a->GetSourceFileHash(), a->GetSourceLine()),
                  std::make_pair(b->GetSourceFileHash(), b->GetSourceLine()));
    }
    for (const auto& p : positions) {
        const cTransition* t = graph.GetTransition(p[0], p[1]);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetSourceLine(), p[1]);
    }
    EXPECT_EQ(graph.GetTransition(5, 2), nullptr);
    EXPECT_EQ(graph.GetTransition(3, 0), nullptr);
}

}  // namespace
