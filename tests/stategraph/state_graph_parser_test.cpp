#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "stategraph/state_graph.h"
#include "stategraph/state_graph_manager.h"
#include "stategraph/transition.h"
#include "support/log_capture.h"
#include "support/test_actions.h"

namespace {

using namespace StateGraph;
using Util::HashI;

class Parser : public ::testing::Test {
protected:
    void SetUp() override
    {
        mPreviousTransitions = cTransitionFactory::mTheFactory;
        cTransitionFactory::mTheFactory = &mTransitions;
    }
    void TearDown() override { cTransitionFactory::mTheFactory = mPreviousTransitions; }

    // Runs `text` in a fresh state and parses its table "StateGraph".
    std::unique_ptr<cStateGraph> Parse(const std::string& text)
    {
        LuaObject lua;
        lua.NewState(nullptr);
        EXPECT_TRUE(lua.DoString(text.c_str()));
        return std::unique_ptr<cStateGraph>(mManager.ParseStateGraphLua(lua, "StateGraph"));
    }
    static const cState& State(const cStateGraph& g, const char* name)
    {
        const cState* s = g.GetState(HashI(name));
        EXPECT_NE(s, nullptr) << name;
        static const cState kNone("", "", 0);
        return s ? *s : kNone;
    }
    static const cEventHandler* Event(const cState& s, int source, const char* name)
    {
        const auto it = s.mEvents.find({Sim::eEventSource(source), HashI(name)});
        return it == s.mEvents.end() ? nullptr : it->second.get();
    }

    test_support::LogCapture mLog;
    test_support::RecordingActionFactory mActions;
    cTransitionFactory mTransitions;
    cTransitionFactory* mPreviousTransitions = nullptr;
    cStateGraphManager mManager;
};

// One state per case, named "s"; the check reads the parsed graph and the log.
TEST_F(Parser, EdgeCasesOfTheStateTable)
{
    struct Case {
        const char* name;
        const char* states;  // the body of States = { ... }
        std::function<void(const cStateGraph&, const test_support::LogCapture&)> check;
    };
    const std::vector<Case> cases = {
        {"no substates list: the state is its own substate, LOOP in capitals",
         "{ name = 's', anim = 'run', playmode = 'LOOP' }",
         [](const cStateGraph& g, const auto&) {
             const cState& s = State(g, "s");
             ASSERT_EQ(s.GetSubStateCount(), 1u);
             EXPECT_EQ(s.GetAnimHash(0), HashI("run"));
             EXPECT_EQ(s.GetAnimPlayMode(0), PLAY_MODE_LOOP);
         }},
        {"play mode other than loop is once",
         "{ name = 's', playmode = 'loops' }",
         [](const cStateGraph& g, const auto&) { EXPECT_EQ(State(g, "s").GetAnimPlayMode(0), PLAY_MODE_ONCE); }},
        {"duration 0 stays 0", "{ name = 's', duration = 0 }",
         [](const cStateGraph& g, const auto&) { EXPECT_EQ(State(g, "s").GetDuration(0), 0.0f); }},
        {"duration missing is 1", "{ name = 's' }",
         [](const cStateGraph& g, const auto&) { EXPECT_EQ(State(g, "s").GetDuration(0), 1.0f); }},
        {"duration not a number is 1", "{ name = 's', duration = 'long' }",
         [](const cStateGraph& g, const auto&) { EXPECT_EQ(State(g, "s").GetDuration(0), 1.0f); }},
        {"duration as numeric text", "{ name = 's', duration = '2.5' }",
         [](const cStateGraph& g, const auto&) { EXPECT_EQ(State(g, "s").GetDuration(0), 2.5f); }},
        {"tags split on blanks, tabs and newlines",
         "{ name = 's', tags = ' attack\\tbusy\\n\\nnocombo ' }",
         [](const cStateGraph& g, const auto&) {
             std::vector<unsigned> expected = {HashI("attack"), HashI("busy"), HashI("nocombo")};
             std::sort(expected.begin(), expected.end());
             EXPECT_EQ(State(g, "s").mTags, expected);
         }},
        {"state-level time tag reaches every substate, beside their own",
         "{ name = 's', time_tags = { { tag = 'all', starttime = 0, endtime = 1 } },"
         "  substates = { { anim = 'a', time_tags = { { tag = 'own', starttime = 0.5, endtime = 1 } } },"
         "                { anim = 'b' } } }",
         [](const cStateGraph& g, const auto&) {
             const cState& s = State(g, "s");
             ASSERT_EQ(s.GetSubStateCount(), 2u);
             ASSERT_EQ(s.mSubStates[0]->mTimeTags.size(), 2u);
             // Kept in time order: the state's tag starts first.
             EXPECT_EQ(s.mSubStates[0]->mTimeTags[0].mTag, HashI("all"));
             EXPECT_EQ(s.mSubStates[0]->mTimeTags[1].mTag, HashI("own"));
             EXPECT_EQ(s.mSubStates[0]->mTimeTags[1].mStart, 0.5f);
             ASSERT_EQ(s.mSubStates[1]->mTimeTags.size(), 1u);
             EXPECT_EQ(s.mSubStates[1]->mTimeTags[0].mTag, HashI("all"));
         }},
        {"state-level at_time gives each substate its own action object",
         "{ name = 's', at_time = { { Type = 'record', label = 'x', attime = 0.25 } },"
         "  substates = { { anim = 'a' }, { anim = 'b' } } }",
         [](const cStateGraph& g, const auto&) {
             const cState& s = State(g, "s");
             ASSERT_EQ(s.mSubStates[0]->mAtTimeActions.size(), 1u);
             ASSERT_EQ(s.mSubStates[1]->mAtTimeActions.size(), 1u);
             EXPECT_EQ(s.mSubStates[0]->mAtTimeActions[0].first, 0.25f);
             EXPECT_NE(s.mSubStates[0]->mAtTimeActions[0].second, s.mSubStates[1]->mAtTimeActions[0].second);
         }},
        {"time tag without endtime is ignored; condition tag end defaults to -1",
         "{ name = 's', time_tags = { { tag = 'x', starttime = 0 } },"
         "  condition_tags = { { tag = 'c', starttime = 0.5 }, { starttime = 1 } } }",
         [](const cStateGraph& g, const auto&) {
             const cState& s = State(g, "s");
             EXPECT_TRUE(s.mSubStates[0]->mTimeTags.empty());
             ASSERT_EQ(s.mSubStates[0]->mConditionTags.size(), 1u);
             EXPECT_EQ(s.mSubStates[0]->mConditionTags[0].mStart, 0.5f);
             EXPECT_EQ(s.mSubStates[0]->mConditionTags[0].mEnd, -1.0f);
             EXPECT_EQ(s.mSubStates[0]->mConditionTags[0].mCondition, nullptr);
             EXPECT_TRUE(s.HasConditionTags());
         }},
        {"state-level condition tags over a substates list reach every substate but count only beside a "
         "substate's own",
         "{ name = 's', condition_tags = { { tag = 'c' } }, substates = { { anim = 'a' }, { anim = 'b' } } },"
         "{ name = 'own', condition_tags = { { tag = 'c' } },"
         "  substates = { { anim = 'a' }, { anim = 'b', condition_tags = { { tag = 'd' } } } } }",
         [](const cStateGraph& g, const auto&) {
             const cState& s = State(g, "s");
             ASSERT_EQ(s.GetSubStateCount(), 2u);
             EXPECT_EQ(s.mSubStates[0]->mConditionTags.size(), 1u);
             EXPECT_EQ(s.mSubStates[1]->mConditionTags.size(), 1u);
             EXPECT_FALSE(s.HasConditionTags());
             const cState& own = State(g, "own");
             EXPECT_TRUE(own.HasConditionTags());
             ASSERT_EQ(own.mSubStates[1]->mConditionTags.size(), 2u);
             EXPECT_EQ(own.mSubStates[1]->mConditionTags[0].mTag, HashI("d")) << "a substate's own come first";
             EXPECT_EQ(own.mSubStates[0]->mConditionTags.size(), 1u);
         }},
        {"refused at-time action is dropped silently",
         "{ name = 's', at_time = { { Type = 'record', refuse = true }, { Type = 'nosuchtype' } } }",
         [](const cStateGraph& g, const auto&) { EXPECT_TRUE(State(g, "s").mSubStates[0]->mAtTimeActions.empty()); }},
        {"empty substates list becomes one empty substate, logged",
         "{ name = 's', substates = { } }",
         [](const cStateGraph& g, const auto& log) {
             const cState& s = State(g, "s");
             ASSERT_EQ(s.GetSubStateCount(), 1u);
             EXPECT_EQ(s.GetAnimHash(0), 0u);
             EXPECT_EQ(s.GetDuration(0), 1.0f);
             EXPECT_EQ(log.Count("empty substates list in state s"), 1);
         }},
        {"substate entry of the wrong kind is logged and skipped",
         "{ name = 's', substates = { 'junk', { anim = 'a' } } }",
         [](const cStateGraph& g, const auto& log) {
             EXPECT_EQ(State(g, "s").GetSubStateCount(), 1u);
             EXPECT_EQ(log.Count("expected table while parsing substates of state s"), 1);
         }},
        {"eventsource 2 and -1 file under 0, 1 under 1",
         "{ name = 's', events = { { event = 'a', eventsource = 2 }, { event = 'b', eventsource = -1 },"
         "                         { event = 'c', eventsource = 1 }, { event = 'd', eventsource = '1' } } }",
         [](const cStateGraph& g, const auto&) {
             const cState& s = State(g, "s");
             EXPECT_NE(Event(s, 0, "a"), nullptr);
             EXPECT_NE(Event(s, 0, "b"), nullptr);
             EXPECT_NE(Event(s, 1, "c"), nullptr);
             EXPECT_NE(Event(s, 1, "d"), nullptr);
             EXPECT_EQ(s.mEvents.size(), 4u);
         }},
        {"consumes as a string stays true; boolean false clears it",
         "{ name = 's', events = { { event = 'a', consumes = 'false' }, { event = 'b', consumes = false },"
         "                         { event = 'c' } } }",
         [](const cStateGraph& g, const auto&) {
             const cState& s = State(g, "s");
             EXPECT_TRUE(Event(s, 0, "a")->mConsumes);
             EXPECT_FALSE(Event(s, 0, "b")->mConsumes);
             EXPECT_TRUE(Event(s, 0, "c")->mConsumes);
         }},
        {"same event in other case replaces the earlier handler",
         "{ name = 's', events = { { event = 'Hit', actions = { { Type = 'record', label = '1' } } },"
         "                         { event = 'HIT' } } }",
         [](const cStateGraph& g, const auto&) {
             const cState& s = State(g, "s");
             ASSERT_EQ(s.mEvents.size(), 1u);
             EXPECT_EQ(Event(s, 0, "hit")->mActions.size(), 0u);
             EXPECT_EQ(Event(s, 0, "hit")->mEventName, "HIT");
         }},
        {"event transitions: a junk entry logged with the event's name",
         "{ name = 's', events = { { event = 'go', transitions = { 'junk', { dest = 'x' } } } } }",
         [](const cStateGraph& g, const auto& log) {
             EXPECT_EQ(Event(State(g, "s"), 0, "go")->mTransitions.size(), 1u);
             EXPECT_EQ(log.Count("expected table while parsing event transitions for event go"), 1);
         }},
        {"transition lists each log their own text",
         "{ name = 's', transitions = { 1 }, end_transitions = { 2 }, start_transitions = { 3 }, events = { 4 } }",
         [](const cStateGraph&, const auto& log) {
             EXPECT_EQ(log.Count("expected table while parsing transition in state s"), 1);
             EXPECT_EQ(log.Count("expected table while parsing end_transition in state s"), 1);
             EXPECT_EQ(log.Count("expected table while parsing start transition in state s"), 1);
             EXPECT_EQ(log.Count("expected table while parsing events in state s"), 1);
         }},
        {"timed lists each log their own text",
         "{ name = 's', condition_tags = { 1 }, time_tags = { 2 }, at_time = { 3 } }",
         [](const cStateGraph&, const auto& log) {
             EXPECT_EQ(log.Count("expected table while parsing condition_tags in state s"), 1);
             EXPECT_EQ(log.Count("expected table while parsing time tags in state s"), 1);
             EXPECT_EQ(log.Count("expected table while parsing at_time Actions in state s"), 1);
         }},
        {"the four action lists",
         "{ name = 's', on_enter = { { Type = 'record', label = 'e' } },"
         "  on_new_enter = { { Type = 'record' }, { Type = 'record' } }, on_exit = { { Type = 'record' } },"
         "  on_default_event_transition = { { Type = 'record' }, { Type = 'record', refuse = true },"
         "                                  { Type = 'record' } } }",
         [](const cStateGraph& g, const auto&) {
             const cState& s = State(g, "s");
             EXPECT_EQ(s.mEnterActions.size(), 1u);
             EXPECT_EQ(s.mNewEnterActions.size(), 2u);
             EXPECT_EQ(s.mExitActions.size(), 1u);
             EXPECT_EQ(s.mDefaultEventTransitionActions.size(), 1u);  // read up to the refusal
         }},
        {"source position of the state", "{ name = 's', source_file = 'Drask.lua', source_file_line = 12.7 }",
         [](const cStateGraph& g, const auto&) {
             EXPECT_EQ(State(g, "s").mSourceFileHash, HashI("drask.lua"));
             EXPECT_EQ(State(g, "s").mSourceLine, 12u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::LogCapture log;
        std::unique_ptr<cStateGraph> graph =
            Parse(std::string("StateGraph = { name = 'g', States = { ") + c.states + " } }");
        ASSERT_NE(graph, nullptr);
        c.check(*graph, log);
    }
}

TEST_F(Parser, GraphLevelKeys)
{
    std::unique_ptr<cStateGraph> graph =
        Parse("StateGraph = { name = 'hero', Tags = { 'a', 'b' }, States = { 'junk', { name = 'idle' }, 7 },"
              "  DefaultEvents = { { event = 'x', eventsource = 1 }, false },"
              "  CommonActions = { { name = 'shared', actions = { { Type = 'record' } } },"
              "                    { name = 'bad', actions = { { Type = 'record', refuse = true } } },"
              "                    { actions = { } }, { name = 'noactions', actions = 3 }, 'junk' } }");
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->mName, "hero");
    EXPECT_EQ(graph->mTableName, "StateGraph");
    EXPECT_EQ(graph->mStates.size(), 1u);
    EXPECT_EQ(mLog.Count("expected table while parsing states in stategraph hero"), 2);
    EXPECT_EQ(mLog.Count("expected table while parsing defaultevents in stategraph hero"), 1);
    EXPECT_EQ(mLog.Count("expected table while parsing commonactions in stategraph hero"), 1);
    EXPECT_EQ(graph->mDefaultEvents.count({Sim::EVENT_SOURCE_POWERUP, HashI("x")}), 1u);
    EXPECT_EQ(graph->mCommonActions.size(), 1u);
    EXPECT_EQ(graph->mCommonActions.count(HashI("shared")), 1u);
}

TEST_F(Parser, MissingTableGivesNoGraphAndNoLogLine)
{
    EXPECT_EQ(Parse("Other = { }"), nullptr);
    EXPECT_EQ(Parse("StateGraph = 'text'"), nullptr);
    EXPECT_EQ(mLog.Count(), 0u);
}

TEST_F(Parser, TransitionsShareOnlyByRealSourcePosition)
{
    std::unique_ptr<cStateGraph> graph =
        Parse("StateGraph = { name = 'g', States = {"
              " { name = 'a', transitions = { { dest = 'b', source_file = 'f.lua', source_file_line = 3 } },"
              "   end_transitions = { { dest = 'other', source_file = 'F.LUA', source_file_line = 3 } } },"
              " { name = 'b', transitions = { { dest = 'a' } }, end_transitions = { { dest = 'c' } } } } }");
    ASSERT_NE(graph, nullptr);
    const cState& a = State(*graph, "a");
    const cState& b = State(*graph, "b");
    ASSERT_EQ(a.mInstantTransitions.size(), 1u);
    ASSERT_EQ(a.mEndTransitions.size(), 1u);
    // Same position: one object; the second table's destination is never read.
    EXPECT_EQ(a.mInstantTransitions[0], a.mEndTransitions[0]);
    EXPECT_EQ(static_cast<cSimpleTransition*>(a.mEndTransitions[0])->GetDestinationHash(), HashI("b"));
    // Without a position every table gets its own object.
    ASSERT_EQ(b.mInstantTransitions.size(), 1u);
    ASSERT_EQ(b.mEndTransitions.size(), 1u);
    EXPECT_NE(b.mInstantTransitions[0], b.mEndTransitions[0]);
    EXPECT_EQ(static_cast<cSimpleTransition*>(b.mEndTransitions[0])->GetDestinationHash(), HashI("c"));
    EXPECT_EQ(graph->mTransitions.size(), 3u);
}

}  // namespace
