#include <gtest/gtest.h>

#include <string>

#include "../support/log_capture.h"
#include "foundation/hash.h"
#include "foundation/string_builder.h"
#include "sim/sim_events.h"
#include "sim_triggers/trigger.h"
#include "trigger_world.h"

namespace TriggerTest {
namespace {

using Util::HashI;

// A trigger whose tests follow a script: one result per try, false after it.
class ScriptedTrigger : public Sim::Trigger {
public:
    ScriptedTrigger(Sim::cSimulation& sim, int count, std::vector<bool> script)
        : Trigger(sim, count), mScript(std::move(script))
    {
    }
    void Serialize(Serializer& s) override { Trigger::Serialize(s); }
    bool EvaluateTrigger(Context&) override { return mTry < mScript.size() && mScript[mTry++]; }
    void Execute(Context&) override { mCountsSeen.push_back(m_triggerCount); }
    Sim::eTriggerType GetTriggerType() const override { return Sim::TRIGGER_CONDITION_ACTION; }

    std::vector<bool> mScript;
    size_t mTry = 0;
    std::vector<int> mCountsSeen;
};

TEST_F(TriggerWorld, CountRuleDecidesFiringsAndRemoval)
{
    const struct {
        int count;
        std::vector<bool> script;
        size_t fires;
        int removedAfterPass;  // 0: never removed within the script
    } cases[] = {
        {1, {true, true, true}, 1, 1},        {3, {true, false, true, true, true}, 3, 4},
        {-1, {true, true, true, true}, 4, 0}, {0, {false, true}, 0, 1},
        {0, {true, false, true}, 2, 0},
    };
    for (const auto& c : cases) {
        mTriggers->ClearTriggers();
        auto* trigger = new ScriptedTrigger(*mSim, c.count, c.script);
        mTriggers->AddTrigger(trigger, 0);
        int removedAt = 0;
        for (size_t pass = 1; pass <= c.script.size() && removedAt == 0; ++pass) {
            Pass();
            if (mTriggers->GetTriggerCount() == 0) removedAt = int(pass);
        }
        EXPECT_EQ(trigger->mCountsSeen.size(), c.fires) << "count " << c.count;
        EXPECT_EQ(removedAt, c.removedAfterPass) << "count " << c.count;
        if (!trigger->mCountsSeen.empty()) {
            EXPECT_EQ(trigger->mCountsSeen.front(), c.count - 1) << "the count drops before the actions run";
        }
        if (removedAt) {
            ASSERT_EQ(mTriggers->GetRemovedTriggers().size(), 1u);
            EXPECT_TRUE(mTriggers->GetRemovedTriggers()[0]->mRemoved);
        }
    }
}

TEST_F(TriggerWorld, ConditionActionTriggerRunsItsActionsWhileItsConditionHolds)
{
    test_support::LogCapture log;
    Recorder runs;
    auto* action = ConditionAction(kGateIsOpen);
    runs.Attach(action->mActions);

    auto* closed = new Sim::ConditionActionTrigger(*mSim, action, 0);
    closed->SetName("closed");
    mTriggers->AddTrigger(closed, 0);
    Pass();
    EXPECT_EQ(runs.Count(), 0u);
    EXPECT_EQ(mTriggers->GetTriggerCount(), 0u) << "count 0 and no firing on the first try: removed";

    mSim->SetCounter(HashI("gate"), 1);
    auto* open = new Sim::ConditionActionTrigger(*mSim, action, 0);
    open->SetName("open");
    mTriggers->AddTrigger(open, 0);
    auto* unnamed = new Sim::ConditionActionTrigger(*mSim, action, 2);
    mTriggers->AddTrigger(unnamed, 0);
    Pass();
    mSim->SetCounter(HashI("gate"), 0);
    Pass();
    mSim->SetCounter(HashI("gate"), 1);
    Pass();
    EXPECT_EQ(runs.Count(), 4u);
    EXPECT_EQ(open->m_triggerCount, -2);
    EXPECT_EQ(mTriggers->GetTriggerCount(), 1u) << "the count-2 trigger ran out";
    EXPECT_EQ(runs.mRuns[0].mSimulation, mSim.get());
    EXPECT_EQ(log.Count("Trigger::TryTrigger -- triggered 'open'"), 2);
    EXPECT_EQ(log.Count("Trigger::TryTrigger"), 2) << "unnamed triggers fire silently";
    EXPECT_GT(open->mLastTriggerTime.mTick + 1, 0u);
}

TEST_F(TriggerWorld, RegionTriggerFiresOnEnterAndExit)
{
    // Players start far away; `moves` are applied one at a time, each followed by a pass.
    struct Move {
        int player;
        Vect2 to;
        bool fires;
        int subject;  // player in the context, -1 none
    };
    const struct {
        bool intersectAll;
        std::vector<Move> moves;
    } cases[] = {
        {false, {{0, {5, 5}, true, 0}, {1, {6, 6}, false, -1}, {0, {500, 0}, false, -1}, {1, {500, 0}, true, -1}}},
        {true, {{0, {5, 5}, false, -1}, {1, {6, 6}, true, 1}, {0, {500, 0}, false, -1}, {1, {500, 0}, true, -1}}},
    };
    for (const auto& c : cases) {
        mTriggers->ClearTriggers();
        auto* action = Resource<Sim::SpawnRegionTriggerAction>();
        action->mRegion.MakeRectangle(Vect2(0, 0), Vect2(10, 10));
        action->mIntersectAll = c.intersectAll;
        Recorder enter, exit;
        enter.Attach(action->mEnterActions);
        exit.Attach(action->mExitActions);
        SimTest::TestItem* players[] = {Player({1000, 0}, Sim::CONTROLLER_0), Player({1000, 0}, Sim::CONTROLLER_1)};
        auto* trigger = new Sim::RegionTrigger(*mSim, -1, action);
        mTriggers->AddTrigger(trigger, 0);
        RefreshHumans();
        Pass();
        EXPECT_TRUE(trigger->mHideFromDebug) << "no player near";
        size_t fired = 0;
        for (size_t i = 0; i < c.moves.size(); ++i) {
            const Move& m = c.moves[i];
            players[m.player]->Physics()->SetPosition(m.to);
            Pass();
            const size_t now = enter.Count() + exit.Count();
            EXPECT_EQ(now - fired, m.fires ? 1u : 0u) << "all " << c.intersectAll << " move " << i;
            if (m.fires) {
                const Context& last = trigger->m_bIntersects ? enter.mRuns.back() : exit.mRuns.back();
                Sim::cGameItem* expected = m.subject < 0 ? nullptr : players[m.subject];
                EXPECT_EQ(last.mGameItem, expected) << "all " << c.intersectAll << " move " << i;
            }
            fired = now;
        }
        EXPECT_EQ(enter.Count(), 1u);
        EXPECT_EQ(exit.Count(), 1u);
        // Out of the human list for the next case.
        for (auto* p : players) p->SetControllerID(Sim::CONTROLLER_AI);
        RefreshHumans();
    }
}

TEST_F(TriggerWorld, RegionTriggerWithoutExtentNeverFiresAndHides)
{
    Player({0, 0});
    RefreshHumans();
    for (bool point : {true, false}) {
        auto* action = Resource<Sim::SpawnRegionTriggerAction>();
        if (point) action->mRegion.MakePoint(Vect2(0, 0));
        Recorder enter;
        enter.Attach(action->mEnterActions);
        auto* trigger = new Sim::RegionTrigger(*mSim, -1, action);
        mTriggers->AddTrigger(trigger, 0);
        Pass();
        EXPECT_EQ(enter.Count(), 0u);
        EXPECT_TRUE(trigger->mHideFromDebug);
    }
}

TEST_F(TriggerWorld, LaterTriggersOfAPassSeeTheEnteringItem)
{
    auto* region = Resource<Sim::SpawnRegionTriggerAction>();
    region->mRegion.MakeCircle(Vect2(0, 0), 10);
    auto* after = Resource<Sim::SpawnTriggerAction>();
    after->mCondition = std::move(*CondTest::ConditionFromLua("{ type = 18, val = true }"));
    Recorder runs;
    runs.Attach(after->mActions);
    auto* player = Player({1, 1});
    RefreshHumans();
    mTriggers->AddTrigger(new Sim::RegionTrigger(*mSim, -1, region), 0);
    mTriggers->AddTrigger(new Sim::ConditionActionTrigger(*mSim, after, 5), 0);
    Pass();
    ASSERT_EQ(runs.Count(), 1u);
    EXPECT_EQ(runs.Item(0), player);
}

TEST_F(TriggerWorld, EventsRunTheirKeyedLists)
{
    auto* always = ConditionAction("{ type = 18, val = true }");
    Recorder generic;
    generic.Attach(always->mActions);
    mTriggers->AddTrigger(new Sim::ConditionActionTrigger(*mSim, always, -1), int(HashI("dooropen")));
    mTriggers->AddTrigger(new Sim::ConditionActionTrigger(*mSim, always, -1), int(HashI("OnGeneric")));

    Sim::cGenericEvent event(mSim.get(), Sim::cSimEvent::kNoSubject, Vect2(), HashI("dooropen"), Vect2(), 0, false, 0);
    mSim->GetEventManager()->AddEvent(event);
    EXPECT_EQ(generic.Count(), 1u) << "only the list of the carried name runs";

    // A death trigger sees the dead item as its context.
    auto* spawner = Resource<Sim::SpawnGameObjectAction>();
    Recorder deaths;
    deaths.Attach(spawner->mDeathActions);
    auto* victim = Player({0, 0});
    auto* bystander = Player({0, 0});
    mTriggers->AddTrigger(new Sim::DeathTrigger(*mSim, 1, int(victim->GetGUID()), spawner), int(HashI("OnDeath")));
    for (auto* item : {bystander, victim}) {
        Sim::cDeathEvent death(mSim.get(), item->GetGUID(), Sim::cDeathEvent::eReason(0), Vect2());
        mSim->GetEventManager()->AddEvent(death);
    }
    ASSERT_EQ(deaths.Count(), 1u);
    EXPECT_EQ(deaths.Item(0), victim);
    EXPECT_EQ(mTriggers->GetTriggerCount(), 2u) << "the death trigger fires once";

    // A death whose item is gone runs nothing, not even a lookup of its list.
    mTriggers->ClearTriggers();
    Sim::cDeathEvent ghost(mSim.get(), 12345, Sim::cDeathEvent::eReason(0), Vect2());
    mSim->GetEventManager()->AddEvent(ghost);
    EXPECT_EQ(mTriggers->GetTriggerLists().count(HashI("OnDeath")), 0u);

    // Any other event runs the list of its own hash; events no trigger waits
    // for leave no empty list behind for the snapshots to carry.
    Sim::cCheckPointEvent reached(mSim.get(), "c1");
    mSim->GetEventManager()->AddEvent(reached);
    Sim::cGenericEvent nobody(mSim.get(), Sim::cSimEvent::kNoSubject, Vect2(), HashI("nobody"), Vect2(), 0, false, 0);
    mSim->GetEventManager()->AddEvent(nobody);
    EXPECT_EQ(mTriggers->GetTriggerLists().count(HashI("OnCheckPoint")), 0u);
    EXPECT_EQ(mTriggers->GetTriggerLists().count(HashI("nobody")), 0u);
    EXPECT_TRUE(mTriggers->GetTriggerLists().empty());
}

TEST_F(TriggerWorld, PassesRunOverCopiesAndNest)
{
    auto* always = ConditionAction("{ type = 18, val = true }");
    const uint32_t kPing = HashI("ping");
    int outerRuns = 0, nestedRuns = 0, victimRuns = 0;
    std::vector<std::string> order;
    TagSet doomed;
    doomed.LoadFromString("doomed");

    auto* adder = ConditionAction("{ type = 18, val = true }");
    adder->mActions.AddAction(new test_support::FunctionAction([&](const Context&) {
        ++outerRuns;
        order.push_back("outer");
        // Added during the pass: tried only by the next pass.
        mTriggers->AddTrigger(new Sim::ConditionActionTrigger(*mSim, always, 1), 0);
        // Removed during the pass: still tried in it.
        mTriggers->RemoveTriggers(doomed);
        // Raising an event runs that event's pass before this one goes on.
        Sim::cGenericEvent ping(mSim.get(), Sim::cSimEvent::kNoSubject, Vect2(), kPing, Vect2(), 0, false, 0);
        mSim->GetEventManager()->AddEvent(ping);
        order.push_back("outer done");
    }));
    auto* nested = ConditionAction("{ type = 18, val = true }");
    nested->mActions.AddAction(new test_support::FunctionAction([&](const Context&) {
        ++nestedRuns;
        order.push_back("nested");
    }));
    auto* victim = ConditionAction("{ type = 18, val = true }");
    victim->mActions.AddAction(new test_support::FunctionAction([&](const Context&) {
        ++victimRuns;
        order.push_back("victim");
    }));

    mTriggers->AddTrigger(new Sim::ConditionActionTrigger(*mSim, adder, 1), 0);
    auto* doomedTrigger = new Sim::ConditionActionTrigger(*mSim, victim, -1);
    doomedTrigger->SetTags(doomed);
    mTriggers->AddTrigger(doomedTrigger, 0);
    mTriggers->AddTrigger(new Sim::ConditionActionTrigger(*mSim, nested, -1), int(kPing));

    Pass();
    EXPECT_EQ(order, (std::vector<std::string>{"outer", "nested", "outer done", "victim"}));
    EXPECT_EQ(mTriggers->GetTriggerLists().at(0).size(), 1u) << "only the trigger added in the pass";
    EXPECT_EQ(mTriggers->GetRemovedTriggers().size(), 2u);
    Pass();
    EXPECT_EQ(outerRuns, 1);
    EXPECT_EQ(victimRuns, 1) << "removed triggers are not tried after their pass";
    EXPECT_EQ(nestedRuns, 1);
    EXPECT_EQ(mTriggers->GetTriggerLists().at(0).size(), 0u) << "the added count-1 trigger fired in the second pass";
}

TEST_F(TriggerWorld, RemovedTriggersAreDeletedThreeSecondsLater)
{
    auto* always = ConditionAction("{ type = 18, val = true }");
    mTriggers->AddTrigger(new Sim::ConditionActionTrigger(*mSim, always, 1), 0);
    mSim->Update(false);
    ASSERT_EQ(mTriggers->GetRemovedTriggers().size(), 1u);
    const Sim::sSimTime removedAt = mTriggers->GetRemovedTriggers()[0]->mRemoveTime;
    int steps = 0;
    while (mSim->GetSimTime() - removedAt <= 3.0f) {
        mSim->Update(false);
        ASSERT_EQ(mTriggers->GetRemovedTriggers().size(), 1u) << "after " << steps << " steps";
        ASSERT_LT(++steps, 1000);
    }
    mSim->Update(false);
    EXPECT_TRUE(mTriggers->GetRemovedTriggers().empty());
    EXPECT_GE(steps, 179);
}

TEST_F(TriggerWorld, PerStepFlagsAreClearedBeforeThePass)
{
    auto* never = ConditionAction("{ type = 18, val = false }");
    auto* trigger = new Sim::ConditionActionTrigger(*mSim, never, -1);
    mTriggers->AddTrigger(trigger, HashI("later"));
    Pass(HashI("later"));
    EXPECT_TRUE(trigger->mEvaluatedThisTick);
    mSim->Update(false);
    EXPECT_FALSE(trigger->mEvaluatedThisTick);
}

TEST_F(TriggerWorld, TextAndPathSetters)
{
    Sim::ConditionActionTrigger t(*mSim, nullptr, 0);
    t.SetText("<b>door</b>");
    EXPECT_EQ(t.GetText(), "(b)door(/b)");
    const struct {
        const char* path;
        std::vector<std::string> elements;
    } paths[] = {{"CHECKPOINTS", {"CHECKPOINTS"}}, {"", {}}, {"a||b|", {"a", "b"}}, {"|x y |", {"x y "}}};
    for (const auto& p : paths) {
        Sim::ConditionActionTrigger u(*mSim, nullptr, 0);
        u.SetPath(p.path);
        EXPECT_EQ(u.GetPath(), p.elements) << p.path;
    }
}

TEST_F(TriggerWorld, TimedActionTriggerFiresEveryDeltaTicksThenHandsOver)
{
    struct Sequence : Sim::cTimedSequenceAction {
        void ActivateSequence(const Context& c, unsigned index) const override
        {
            runs.push_back({index, c.mSimulation->GetSimTime().mTick});
        }
        void ExecuteSequence(const Context&, unsigned index) const override { handedOver.push_back(index); }
        mutable std::vector<std::pair<unsigned, uint32_t>> runs;
        mutable std::vector<unsigned> handedOver;
    } sequence;
    mTriggers->AddTrigger(new Sim::TimedActionTrigger(*mSim, &sequence, 2, 3, 2), 0);
    for (int i = 0; i < 12; ++i) mSim->Update(false);
    EXPECT_EQ(sequence.runs, (std::vector<std::pair<unsigned, uint32_t>>{{2, 3}, {2, 6}}));
    EXPECT_EQ(sequence.handedOver, (std::vector<unsigned>{3}));
}

TEST_F(TriggerWorld, DebugTreeAndCount)
{
    cStringBuilder out(64);
    mTriggers->GetDebugString(out);
    EXPECT_STREQ(out.c_str(), "Triggers: 0\n");

    auto make = [&](const char* name, int count, const char* path, const char* text) {
        auto* t = new Sim::ConditionActionTrigger(*mSim, nullptr, unsigned(count));
        t->SetName(name);
        t->SetPath(path);
        t->SetText(text);
        return t;
    };
    auto* deep = make("deep", 1000, "A|B", "<x>");
    auto* shallow = make("shallow", -1, "A", "s");
    auto* root = make("root", 0, "", "r");
    auto* hidden = make("hidden", 2, "A", "h");
    hidden->mHideFromDebug = true;
    auto* gone = make("gone", 3, "Z", "g");
    gone->mHideFromDebug = true;
    mTriggers->AddTrigger(deep, 7);
    mTriggers->AddTrigger(shallow, 0);
    mTriggers->AddTrigger(root, 0);
    mTriggers->AddTrigger(hidden, 0);
    mTriggers->AddTrigger(gone, 0);
    mTriggers->RemoveTrigger(gone, 0);
    root->mEvaluatedThisTick = true;

    mTriggers->GetTriggerDebug(out);
    EXPECT_STREQ(out.c_str(),
                 "<font color='#00FF00'>TRIGGERS:</font>\n"
                 "  <font color='#ffffff'>root(0) - r</font>\n"
                 "  <font color='#00FF00'>A:</font>\n"
                 "    <font color='#aaaaaa'>shallow - s</font>\n"
                 "    <font color='#00FF00'>B:</font>\n"
                 "      <font color='#aaaaaa'>deep - (x)</font>\n"
                 "  <font color='#00FF00'>Z:</font>\n"
                 "    <font color='#ff0000'>gone(3) - g</font>\n");
    cStringBuilder count(64);
    mTriggers->GetDebugString(count);
    EXPECT_STREQ(count.c_str(), "Triggers: 4\n");
}

// Paths, names and texts come from level data and saved games: in the tree
// they show as typed, while the colour tags around them stay.
TEST_F(TriggerWorld, DebugTreeEscapesNamesPathsAndTexts)
{
    const struct {
        const char* name;
        const char* path;
        const char* text;  // set as a restored trigger carries it
        const char* lines;
    } cases[] = {
        {"a<b>", "", "x", "  <font color='#aaaaaa'>a&lt;b&gt;(1) - x</font>\n"},
        {"r&d", "P&Q|<i>", "it's \"q\"",
         "  <font color='#00FF00'>P&amp;Q:</font>\n"
         "    <font color='#00FF00'>&lt;i&gt;:</font>\n"
         "      <font color='#aaaaaa'>r&amp;d(1) - it&apos;s &quot;q&quot;</font>\n"},
        {"n", "", "</font><font color='#f00'>&amp;",
         "  <font color='#aaaaaa'>n(1) - &lt;/font&gt;&lt;font color=&apos;#f00&apos;&gt;&amp;amp;</font>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mTriggers->ClearTriggers();
        auto* t = new Sim::ConditionActionTrigger(*mSim, nullptr, 1);
        t->SetName(c.name);
        t->SetPath(c.path);
        t->m_text = c.text;
        mTriggers->AddTrigger(t, 0);
        cStringBuilder out(16);
        mTriggers->GetTriggerDebug(out);
        EXPECT_EQ(std::string(out.c_str()), std::string("<font color='#00FF00'>TRIGGERS:</font>\n") + c.lines);
    }
    // A text set from data has its angle brackets turned round; an ampersand
    // is escaped.
    mTriggers->ClearTriggers();
    auto* t = new Sim::ConditionActionTrigger(*mSim, nullptr, 1);
    t->SetName("s");
    t->SetText("<x> & y");
    mTriggers->AddTrigger(t, 0);
    cStringBuilder out(16);
    mTriggers->GetTriggerDebug(out);
    EXPECT_STREQ(out.c_str(),
                 "<font color='#00FF00'>TRIGGERS:</font>\n  <font color='#aaaaaa'>s(1) - (x) &amp; y</font>\n");
}

TEST_F(TriggerWorld, IdsContinueAfterClear)
{
    mTriggers->AddTrigger(new Sim::ConditionActionTrigger(*mSim, nullptr, 1), 0);
    mTriggers->AddTrigger(new Sim::ConditionActionTrigger(*mSim, nullptr, 1), 0);
    mTriggers->ClearTriggers();
    auto* next = new Sim::ConditionActionTrigger(*mSim, nullptr, 1);
    mTriggers->AddTrigger(next, 0);
    EXPECT_EQ(next->GetTriggerID(), 2u);
}

}  // namespace
}  // namespace TriggerTest
