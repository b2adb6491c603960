#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/hash.h"
#include "sim/sim_events.h"
#include "stategraph/state_graph.h"
#include "stategraph/state_graph_manager.h"
#include "support/log_capture.h"
#include "trigger_world.h"

namespace TriggerTest {
namespace {

// Trigger-making actions read from Lua and run against the trigger manager.
class TriggerActions : public TriggerWorld {
protected:
    // The action of `action = <table>`, owned by the level like a script's.
    template <class T>
    T* Make(const std::string& table)
    {
        LuaObject lua;
        lua.NewState(nullptr);
        const std::string text = "action = " + table;
        EXPECT_TRUE(lua.DoString(text.c_str())) << text;
        EXPECT_TRUE(lua.PushTable("action"));
        Sim::SimAction* action = Sim::SimActionFactory::mTheFactory->CreateFromLua(lua, &mLevel->GetResourceTracker());
        lua.PopTable();
        T* typed = dynamic_cast<T*>(action);
        EXPECT_NE(typed, nullptr) << table;
        mResources.emplace_back(action);
        return typed;
    }
    void Run(const Sim::SimAction* action) { action->Do(Context(*mSim)); }
    void Step(int n = 1)
    {
        for (int i = 0; i < n; ++i) mSim->Update(false);
    }
    void SetGate(uint32_t value) { mSim->SetCounter(Util::HashI("gate"), value); }
    std::vector<std::string> Labels() const { return mFactory.Labels(); }

    test_support::LogCapture mLog{db::GAME_ID};
    test_support::RecordingActionFactory mFactory;
};

TEST_F(TriggerActions, SpawnTriggerCounts)
{
    struct Case {
        const char* name;
        const char* count;       // the TriggerCount key, or empty
        std::vector<bool> gate;  // the condition at each step
        int fires;
        bool alive;  // still listed at the end
    };
    const Case cases[] = {
        {"no count, false at first try: dropped", "", {false, true, true}, 0, false},
        {"no count, true at first try: unlimited", "", {true, false, true, true}, 3, true},
        {"count 1 fires once when the condition holds", "TriggerCount = 1,", {false, false, true, true}, 1, false},
        {"count -1 fires whenever it holds", "TriggerCount = -1,", {true, false, true, true, false}, 3, true},
        {"count 2", "TriggerCount = 2,", {true, true, true, true}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mTriggers->ClearTriggers();
        mFactory.ClearLog();
        const std::string table = std::string("{ Type = 'spawntrigger', ") + c.count + " Condition = " + kGateIsOpen +
                                  ", Actions = { { Type = 'record', label = 'fired' } } }";
        auto* action = Make<Sim::SpawnTriggerAction>(table);
        SetGate(c.gate[0]);
        Run(action);
        ASSERT_EQ(mTriggers->GetTriggerCount(), 1u);
        for (bool open : c.gate) {
            SetGate(open);
            Step();
        }
        EXPECT_EQ(int(Labels().size()), c.fires);
        EXPECT_EQ(mTriggers->GetTriggerCount(), c.alive ? 1u : 0u);
    }
}

TEST_F(TriggerActions, SpawnTriggerKeysReachTheTrigger)
{
    const uint32_t event = Util::HashI("doorbell");
    const std::string table =
        "{ Type = 'spawntrigger', TriggerName = '100%s%n', TriggerText = '<b>', TriggerPath = "
        "'A|B', TriggerEvent = " +
        std::to_string(event) +
        ", TriggerCount = -1, Tags = { 'door', 'bell' },"
        " Actions = { { Type = 'record', label = 'rang' }, 'junk', { Type = 'nosuchtype' },"
        " { Type = 'record', label = 'never read' } } }";
    auto* action = Make<Sim::SpawnTriggerAction>(table);
    EXPECT_EQ(action->mActions.size(), 1u);  // the list stopped at the refused entry; the action stands
    Run(action);
    Run(action);  // two independent triggers
    const auto& lists = mTriggers->GetTriggerLists();
    ASSERT_EQ(lists.count(event), 1u);
    ASSERT_EQ(lists.at(event).size(), 2u);
    const Sim::Trigger& trigger = *lists.at(event)[0];
    EXPECT_STREQ(trigger.GetName(), "100%s%n");
    EXPECT_EQ(trigger.GetText(), "(b)");
    EXPECT_EQ(trigger.GetPath(), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(trigger.GetTags().Contains(Util::Hash("bell")));

    Step(3);  // not tried without its event
    EXPECT_TRUE(Labels().empty());
    Sim::cGenericEvent ring(mSim.get(), 0, Vect2(), event, Vect2(), 0.0f, false, 0);
    mSim->GetEventManager()->AddEvent(ring);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"rang", "rang"}));
    // The name is an argument of the log line, not its format.
    EXPECT_EQ(mLog.Count("Trigger::TryTrigger -- triggered '100%s%n'"), 2);
}

TEST_F(TriggerActions, RegionTriggerFromLua)
{
    // Count 2 without intersect-all: the first player in runs the enter list
    // with that player, the last one out runs the exit list with nobody.
    auto* action = Make<Sim::SpawnRegionTriggerAction>(
        "{ Type = 'spawnregiontrigger', TriggerCount = 2, Region = { Type = 2, Position = { 0, 0 }, Size = { 10, 10 } "
        "},"
        " EnterActions = { { Type = 'record', label = 'in' } }, ExitActions = { { Type = 'record', label = 'out' } } "
        "}");
    auto* a = Player({100, 0}, Sim::CONTROLLER_0);
    auto* b = Player({100, 0}, Sim::CONTROLLER_1);
    RefreshHumans();
    Run(action);
    Pass();
    a->Physics()->SetPosition(Vect2(5, 5));
    Pass();
    b->Physics()->SetPosition(Vect2(6, 6));
    Pass();
    a->Physics()->SetPosition(Vect2(100, 0));
    Pass();
    b->Physics()->SetPosition(Vect2(100, 0));
    Pass();
    ASSERT_EQ(mFactory.Log()->size(), 2u);
    EXPECT_EQ(mFactory.Log()->at(0).mLabel, "in");
    EXPECT_EQ(mFactory.Log()->at(0).mItem, a);
    EXPECT_EQ(mFactory.Log()->at(1).mLabel, "out");
    EXPECT_EQ(mFactory.Log()->at(1).mItem, nullptr);
    EXPECT_EQ(mTriggers->GetTriggerCount(), 0u);

    // Intersect-all in a two-player game.
    mFactory.ClearLog();
    auto* all = Make<Sim::SpawnRegionTriggerAction>(
        "{ Type = 'spawnregiontrigger', TriggerCount = -1, IntersectAll = true,"
        " Region = { Type = 2, Position = { 0, 0 }, Size = { 10, 10 } },"
        " EnterActions = { { Type = 'record', label = 'in' } }, ExitActions = { { Type = 'record', label = 'out' } } "
        "}");
    Run(all);
    const struct {
        Sim::cGameItem* player;
        Vect2 to;
        std::vector<std::string> labels;
    } moves[] = {
        {a, {5, 5}, {}},
        {b, {5, 5}, {"in"}},
        {a, {100, 0}, {"in"}},
        {b, {100, 0}, {"in", "out"}},
    };
    for (const auto& m : moves) {
        static_cast<SimTest::TestItem*>(m.player)->Physics()->SetPosition(m.to);
        Pass();
        EXPECT_EQ(Labels(), m.labels);
    }
}

TEST_F(TriggerActions, RegionTriggerWithARefusedListIsRefusedAndLeavesTheReaderOnItsTable)
{
    LuaObject lua;
    lua.NewState(nullptr);
    ASSERT_TRUE(lua.DoString(
        "list = { { Type = 'spawnregiontrigger', ExitActions = { { Type = 'record', refuse = true } } },"
        " { Type = 'record', label = 'after' } }"
        " action = { Type = 'spawnregiontrigger', EnterActions = { { Type = 'nosuchtype' } }, TriggerName = 'n' }"));
    ASSERT_TRUE(lua.PushTable("action"));
    EXPECT_EQ(Sim::SpawnRegionTriggerAction::ParseLua(lua, nullptr), nullptr);
    std::string type;
    EXPECT_TRUE(lua.GetString("Type", type));
    EXPECT_EQ(type, "spawnregiontrigger");
    lua.PopTable();
    ASSERT_TRUE(lua.PushTable("list"));
    Sim::ActionContainer list;
    EXPECT_FALSE(list.LoadLua(lua, nullptr, false));
    EXPECT_EQ(list.size(), 0u);
    lua.PopTable();
}

TEST_F(TriggerActions, DespawnByTag)
{
    auto make = [&](const char* tags) {
        return Make<Sim::SpawnTriggerAction>(std::string("{ Type = 'spawntrigger', TriggerCount = -1, Tags = ") + tags +
                                             " }");
    };
    Run(make("{ 'wave', 'a' }"));
    Run(make("{ 'b', 'wave' }"));
    Run(make("{ 'WAVE' }"));
    Run(make("{ 'other' }"));
    Run(make("{}"));
    ASSERT_EQ(mTriggers->GetTriggerCount(), 5u);
    Run(Make<Sim::DespawnTriggerAction>("{ Type = 'despawntrigger', Tag = 'nomatch' }"));
    Run(Make<Sim::DespawnTriggerAction>("{ Type = 'despawntrigger' }"));
    EXPECT_EQ(mTriggers->GetTriggerCount(), 5u);
    Run(Make<Sim::DespawnTriggerAction>("{ Type = 'despawntrigger', Tag = 'Wave' }"));
    EXPECT_EQ(mTriggers->GetTriggerCount(), 2u);
    EXPECT_EQ(mTriggers->GetRemovedTriggers().size(), 3u);
    // Without a simulation nothing happens.
    Make<Sim::DespawnTriggerAction>("{ Type = 'despawntrigger', Tag = 'other' }")->Do(Context());
    EXPECT_EQ(mTriggers->GetTriggerCount(), 2u);
}

TEST_F(TriggerActions, TimedSequenceStepsAndHandOver)
{
    auto* action = Make<Sim::cTimedSequenceAction>(
        "{ Type = 'timedseq', Sequence = { Ticks = 30, TriggerCount = 2, Actions = { { Type = 'record', label = 'x' } "
        "},"
        " Next = { Ticks = 0, TriggerCount = 1, Actions = { { Type = 'record', label = 'y' } } } } }");
    std::vector<std::pair<std::string, uint32_t>> runs;
    auto note = [&](const char* label) {
        return new test_support::FunctionAction([&runs, label, this](const Context& c) {
            EXPECT_EQ(c.mGameItem, nullptr);
            runs.push_back({label, mSim->GetSimTime().mTick});
        });
    };
    action->mHead->mActions.AddAction(note("x"));
    action->mHead->mNext->mActions.AddAction(note("y"));

    Step(5);
    auto* item = Player({0, 0});
    const uint32_t c = mSim->GetSimTime().mTick;
    action->Do(Context(*item));  // a character's context: the nodes still run without it
    Step(80);
    EXPECT_EQ(runs, (std::vector<std::pair<std::string, uint32_t>>{{"x", c + 30}, {"x", c + 60}, {"y", c + 61}}));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"x", "x", "y"}));
    EXPECT_EQ(mTriggers->GetTriggerCount(), 0u);
    for (const auto& t : mTriggers->GetRemovedTriggers()) EXPECT_EQ(t->GetText(), "timedaction");
}

TEST_F(TriggerActions, TimedSequenceNodeEdges)
{
    struct Case {
        const char* name;
        const char* node;
        int steps;
        int runs;
        size_t live;
    };
    const Case cases[] = {
        {"ticks 0 fires every step", "Ticks = 0, TriggerCount = 3", 10, 3, 0},
        {"negative count never hands over", "Ticks = 2, TriggerCount = -1", 11, 5, 1},
        {"count 0 with ticks never fires", "Ticks = 2, TriggerCount = 0", 10, 0, 0},
        {"count 0 with ticks 0 fires from the first try on", "Ticks = 0, TriggerCount = 0", 4, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mTriggers->ClearTriggers();
        mFactory.ClearLog();
        auto* action =
            Make<Sim::cTimedSequenceAction>(std::string("{ Type = 'timedseq', Sequence = { ") + c.node +
                                            ", Actions = { { Type = 'record', label = 'n' } },"
                                            " Next = { Actions = { { Type = 'record', label = 'next' } } } } }");
        Run(action);
        Step(c.steps);
        int runs = 0;
        for (const std::string& l : Labels()) runs += l == "n";
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(mTriggers->GetTriggerCount(), c.live);
    }
}

TEST_F(TriggerActions, TriggersOfAResourceCanBeEndedBeforeItGoes)
{
    auto* sequence = Make<Sim::cTimedSequenceAction>(
        "{ Type = 'timedseq', Sequence = { Ticks = 1, TriggerCount = -1, Actions = { { Type = 'record', label = 't' } "
        "} } }");
    auto* spawner = Make<Sim::SpawnTriggerAction>(
        "{ Type = 'spawntrigger', TriggerCount = -1, Actions = { { Type = 'record', label = 's' } } }");
    auto* other = Make<Sim::SpawnTriggerAction>(
        "{ Type = 'spawntrigger', TriggerCount = -1, Actions = { { Type = 'record', label = 'o' } } }");
    Run(sequence);
    Run(sequence);
    Run(spawner);
    Run(other);
    Step(4);
    int timed = 0;
    for (const std::string& l : Labels()) timed += l == "t";
    EXPECT_GE(timed, 4);  // both runs fire every step once due
    EXPECT_EQ(Labels().size(), size_t(timed) + 8u);
    mTriggers->RemoveTriggersOf(sequence);
    mTriggers->RemoveTriggersOf(spawner);
    mTriggers->RemoveTriggersOf(nullptr);
    EXPECT_EQ(mTriggers->GetTriggerCount(), 1u);
    for (const auto& t : mTriggers->GetRemovedTriggers()) EXPECT_EQ(t->GetSource(), nullptr);
    // Free the two owners now; the removed triggers no longer point at them.
    for (auto& r : mResources)
        if (r.get() == sequence || r.get() == spawner) r.reset();
    mFactory.ClearLog();
    Step(3);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"o", "o", "o"}));
    // A save after the owners went writes no dangling references.
    EXPECT_FALSE(Save().empty());
}

// Destroys a resource the fixture owns without telling the trigger manager,
// as an owner freed out of order would.
void FreeBehindTheManagersBack(std::vector<std::unique_ptr<Sim::LevelResource>>& resources,
                               const Sim::LevelResource* resource)
{
    for (auto& r : resources)
        if (r.get() == resource) r.reset();
}

TEST_F(TriggerActions, TriggersWhoseActionWentFirstNeverRunAndAreEnded)
{
    const uint32_t ping = Util::HashI("ping");
    const std::string ever = std::string("{ { Type = 'record', label = 'ran' } }");
    const struct {
        const char* name;
        std::string table;
        uint32_t key;  // the list the trigger waits in
    } cases[] = {
        {"condition, every step", "{ Type = 'spawntrigger', TriggerCount = -1, Actions = " + ever + " }", 0},
        {"condition, on an event",
         "{ Type = 'spawntrigger', TriggerCount = -1, TriggerEvent = " + std::to_string(ping) + ", Actions = " + ever +
             " }",
         ping},
        {"region", "{ Type = 'spawnregiontrigger', TriggerCount = -1, Region = { Type = 2, Position = { 0, 0 }, "
                   "Size = { 10, 10 } }, EnterActions = " + ever + ", ExitActions = " + ever + " }",
         0},
        {"timed sequence", "{ Type = 'timedseq', Sequence = { Ticks = 1, TriggerCount = -1, Actions = " + ever + " } }",
         0},
    };
    Player({5, 5});
    RefreshHumans();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mTriggers->ClearTriggers();
        auto* action = Make<Sim::SimAction>(c.table);
        Run(action);
        ASSERT_EQ(mTriggers->GetTriggerCount(), 1u);
        FreeBehindTheManagersBack(mResources, action);
        mFactory.ClearLog();

        // Raised before any update: the pass itself must skip the trigger.
        Sim::cGenericEvent event(mSim.get(), Sim::cSimEvent::kNoSubject, Vect2(), c.key, Vect2(), 0, false, 0);
        if (c.key) mSim->GetEventManager()->AddEvent(event);
        Step(3);
        if (c.key) mSim->GetEventManager()->AddEvent(event);
        EXPECT_TRUE(Labels().empty());
        EXPECT_EQ(mTriggers->GetTriggerCount(), 0u);
        ASSERT_EQ(mTriggers->GetRemovedTriggers().size(), 1u);
        EXPECT_EQ(mTriggers->GetRemovedTriggers()[0]->GetSource(), nullptr);
        EXPECT_TRUE(mTriggers->GetTriggerLists().empty() || mTriggers->GetTriggerLists().begin()->second.empty());
        EXPECT_FALSE(Save().empty());
    }

    // A death trigger whose spawner went before the item died.
    mTriggers->ClearTriggers();
    auto* spawner = Resource<Sim::SpawnGameObjectAction>();
    int deaths = 0;
    spawner->mDeathActions.AddAction(new test_support::FunctionAction([&](const Context&) { ++deaths; }));
    auto* victim = Player({0, 0});
    mTriggers->SpawnDeathTrigger(*spawner, victim->GetGUID());
    FreeBehindTheManagersBack(mResources, spawner);
    Sim::cDeathEvent death(mSim.get(), victim->GetGUID(), Sim::cDeathEvent::eReason(0), Vect2());
    mSim->GetEventManager()->AddEvent(death);
    Step();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(mTriggers->GetTriggerCount(), 0u);
}

TEST_F(TriggerActions, AnActionThatFreesALaterTriggersActionMidPassStopsIt)
{
    auto* victim = Make<Sim::SpawnTriggerAction>(
        "{ Type = 'spawntrigger', TriggerCount = -1, Actions = { { Type = 'record', label = 'victim' } } }");
    auto* killer = Make<Sim::SpawnTriggerAction>(
        "{ Type = 'spawntrigger', TriggerCount = 1, Condition = { type = 18, val = true } }");
    killer->mActions.AddAction(
        new test_support::FunctionAction([&](const Context&) { FreeBehindTheManagersBack(mResources, victim); }));
    Run(killer);
    Run(victim);
    Step(2);
    EXPECT_TRUE(Labels().empty());
    EXPECT_EQ(mTriggers->GetTriggerCount(), 0u);
    EXPECT_EQ(mTriggers->GetRemovedTriggers().size(), 2u);
}

}  // namespace
}  // namespace TriggerTest

namespace TriggerTest {
namespace {

// Trigger-making actions inside a state graph: the graph's unload must end
// the triggers they made, before the actions are freed.
class GraphTriggers : public TriggerActions {
protected:
    void SetUp() override
    {
        mGraphs = std::make_unique<StateGraph::cStateGraphManager>();
        StateGraph::cStateGraphManager::s_instance = mGraphs.get();
        TriggerActions::SetUp();
    }
    void TearDown() override
    {
        TriggerActions::TearDown();
        StateGraph::cStateGraphManager::s_instance = nullptr;
        mGraphs.reset();
    }
    const StateGraph::cStateGraph* Publish(const std::string& text)
    {
        LuaObject lua;
        lua.NewState(nullptr);
        EXPECT_TRUE(lua.DoString(text.c_str()));
        std::unique_ptr<StateGraph::cStateGraph> graph(mGraphs->ParseStateGraphLua(lua, "StateGraph"));
        EXPECT_NE(graph, nullptr);
        return mGraphs->PublishStateGraph(std::move(graph));
    }

    std::unique_ptr<StateGraph::cStateGraphManager> mGraphs;
};

TEST_F(GraphTriggers, UnloadingAGraphEndsTheTriggersItsActionsMade)
{
    // The trigger-making action sits inside an if-then-else, so only a graph
    // that tracks nested actions finds it.
    const StateGraph::cStateGraph* graph = Publish(
        std::string("StateGraph = { name = 'g', States = { { name = 'idle', on_enter = { { Type = 'ifthenelse', "
                    "condition = ") +
        kGateIsOpen +
        ", ifactions = { { Type = 'spawntrigger', TriggerCount = -1, "
        "Actions = { { Type = 'record', label = 'graph' } } } } } } } } }");
    ASSERT_NE(graph, nullptr);
    const StateGraph::cState* idle = graph->GetState(Util::HashI("idle"));
    ASSERT_NE(idle, nullptr);
    auto* level = Make<Sim::SpawnTriggerAction>(
        "{ Type = 'spawntrigger', TriggerCount = -1, Actions = { { Type = 'record', label = 'level' } } }");
    SetGate(1);
    idle->DoStartActions(Context(*mSim), true);
    Run(level);
    ASSERT_EQ(mTriggers->GetTriggerCount(), 2u) << "the graph's action made no trigger";
    Step();
    EXPECT_EQ(Labels(), (std::vector<std::string>{"graph", "level"}));

    mGraphs->UnloadStateGraph(graph->mGraphHash);
    EXPECT_EQ(mGraphs->GetStateGraph(Util::HashI("g")), nullptr);
    EXPECT_EQ(mTriggers->GetTriggerCount(), 1u);
    for (const auto& t : mTriggers->GetRemovedTriggers()) EXPECT_EQ(t->GetSource(), nullptr);
    mFactory.ClearLog();
    Step(2);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"level", "level"}));
    EXPECT_FALSE(Save().empty());
}

}  // namespace
}  // namespace TriggerTest
