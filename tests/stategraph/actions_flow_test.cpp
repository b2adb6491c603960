#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/grapple_stub.h"
#include "action_parse_support.h"
#include "foundation/hash.h"
#include "foundation/deterministic_rand.h"
#include "sim/game_item_info.h"
#include "stategraph/actions_flow.h"
#include "support/sim_harness.h"

namespace {

using action_test::MapStore;
using action_test::Parse;
using action_test::ParseAs;
using test_support::GraphItem;

// The grapple seam: who holds the item and what it holds in slots 0 and 1.
class FakeGrapple : public SimTest::GrappleStub {
public:
    using GrappleStub::GrappleStub;
    uint32_t GetHashName() const override { return Sim::ComponentID::kGrappleInterface; }
    void Serialize(Serializer&) override {}
    bool IsGrappled() const override { return mGrappler != 0xFFFFFFFFu; }
    bool IsGrappling() const override { return mSlots[0] != 0xFFFFFFFFu; }
    uint32_t GetGrapplerGUID() const override { return mGrappler; }
    uint32_t GetGrappleeGUID(unsigned slot) const override { return slot < 2 ? mSlots[slot] : 0xFFFFFFFFu; }
    void FillOutReplayPacket(Replay::sGameItemReplayPacket&) const override {}

    uint32_t mGrappler = 0xFFFFFFFFu;
    uint32_t mSlots[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
};

struct sRun {
    Sim::cGameItem* mItem;
    cValStore* mStore;
    bool operator==(const sRun& o) const { return mItem == o.mItem && mStore == o.mStore; }
};

class FlowActions : public test_support::SimHarness {
protected:
    // A selectcontext that records the context of every run.
    std::unique_ptr<Sim::SelectContextAction> Select(const std::string& keys)
    {
        auto action = ParseAs<Sim::SelectContextAction>("{ Type = 'selectcontext', " + keys + " }");
        action->mActions.AddAction(new test_support::FunctionAction([this](const Sim::Context& c) {
            mRuns.push_back({c.mGameItem, c.mValStore});
        }));
        return action;
    }
    std::vector<sRun> mRuns;
};

TEST_F(FlowActions, SelectContextSelectors)
{
    // The cast: a subject with every link set, the items it links to, and a
    // player. Items tagged "wave" are one active and one inactive character.
    auto* subject = Item(0);
    auto* owner = Item(0);
    auto* collector = Item(0);
    auto* grapplee = Item(0);
    auto* grappler = Item(0);
    auto* attacker = Item(0);
    auto* player = Item(0);
    auto* tagged = Item(0);
    auto* bare = Item(0);  // links nothing, has no grapple or combat interface
    static_cast<SimTest::TestSimulation*>(mSim.get())->mPrimary = player;
    subject->mOwnerGUID = owner->GetGUID();
    subject->GetGameItemInfo().mCollectedBy = collector->GetGUID();
    auto* grapple = subject->AddGrapple(std::make_unique<FakeGrapple>(subject));
    grapple->mGrappler = grappler->GetGUID();
    grapple->mSlots[1] = grapplee->GetGUID();
    subject->AddCombat()->mLastAttackerHitGUID = attacker->GetGUID();
    tagged->GetGameItemInfo().mSpawnTags.LoadFromString("wave");
    subject->GetGameItemInfo().mSpawnTags.LoadFromString("wave");
    MapStore store;
    store.mValues[Util::HashI("target")] = cVariant(uint32_t(grapplee->GetGUID()));
    store.mValues[Util::HashI("number")] = cVariant(3.0f);

    Sim::Context itemContext(*subject);
    itemContext.mSimulation = mSim.get();
    Sim::Context storeContext(*mSim);
    storeContext.mValStore = &store;
    Sim::Context bareContext(*bare);
    bareContext.mSimulation = mSim.get();
    Sim::Context levelContext(*mSim);
    Sim::Context empty;
    empty.mValStore = &store;  // no simulation, no item
    const Sim::Context nothing;

    cValStore* simStore = mSim.get();
    struct Case {
        const char* name;
        const char* keys;
        const Sim::Context* context;
        std::vector<sRun> runs;
    };
    const std::vector<Case> cases = {
        {"0 unchanged", "Selector = 0", &itemContext, {{subject, subject}}},
        {"negative is unchanged", "Selector = -3", &itemContext, {{subject, subject}}},
        {"12 is unchanged", "Selector = 12", &itemContext, {{subject, subject}}},
        {"1 the simulation's store", "Selector = 1", &itemContext, {{subject, simStore}}},
        {"1 without a simulation", "Selector = 1", &empty, {{nullptr, nullptr}}},
        {"2 a GUID value", "Selector = 2, Value = 'Target'", &storeContext, {{grapplee, grapplee}}},
        {"2 a value that is no integer", "Selector = 2, Value = 'number'", &storeContext, {{nullptr, nullptr}}},
        {"2 without a store", "Selector = 2, Value = 'target'", &nothing, {{nullptr, nullptr}}},
        {"3 every tagged item", "Selector = 3, Tag = 'wave'", &levelContext, {{subject, subject}, {tagged, tagged}}},
        {"5 is 3", "Selector = 5, Tag = 'wave'", &levelContext, {{subject, subject}, {tagged, tagged}}},
        {"3 a tag nobody carries", "Selector = 3, Tag = 'none'", &levelContext, {}},
        {"3 without a simulation", "Selector = 3, Tag = 'wave'", &empty, {{nullptr, &store}}},
        {"4 every player", "Selector = 4", &levelContext, {{player, player}}},
        {"6 the collector", "Selector = 6", &itemContext, {{collector, collector}}},
        {"6 none", "Selector = 6", &bareContext, {}},
        {"6 without an item", "Selector = 6", &levelContext, {{nullptr, simStore}}},
        {"7 the owner", "Selector = 7", &itemContext, {{owner, owner}}},
        {"7 none", "Selector = 7", &bareContext, {}},
        {"8 grapplee of slot 1", "Selector = 8, slot = 1", &itemContext, {{grapplee, grapplee}}},
        {"8 empty slot 0", "Selector = 8", &itemContext, {}},
        {"8 without a grapple interface", "Selector = 8", &bareContext, {{bare, bare}}},
        {"9 the grappler", "Selector = 9", &itemContext, {{grappler, grappler}}},
        {"9 without a grapple interface", "Selector = 9", &bareContext, {{bare, bare}}},
        {"10 player 0", "Selector = 10, slot = 0", &levelContext, {{player, player}}},
        {"10 slot 1 of one player", "Selector = 10, slot = 1", &levelContext, {}},
        {"10 negative slot", "Selector = 10, slot = -1", &levelContext, {}},
        {"10 without a simulation", "Selector = 10", &empty, {}},
        {"11 the last attacker", "Selector = 11", &itemContext, {{attacker, attacker}}},
        {"11 without a combat interface", "Selector = 11", &bareContext, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mRuns.clear();
        Select(c.keys)->Do(*c.context);
        EXPECT_EQ(mRuns, c.runs);
    }
}

TEST_F(FlowActions, IfThenElse)
{
    auto action = Parse(
        "{ Type = 'ifthenelse', condition = { type = 4, lnode = { type = 'countervalue', name = 'gate' },"
        " rnode = { type = 16, val = 1 } }, ifactions = { { Type = 'record', label = 'then' } },"
        " elseactions = { { Type = 'record', label = 'else' } } }");
    action->Do(Sim::Context(*mSim));
    mSim->SetCounter(Util::HashI("gate"), 1);
    action->Do(Sim::Context(*mSim));
    // Without a condition the then-branch runs.
    Parse("{ Type = 'ifthenelse', ifactions = { { Type = 'record', label = 'plain' } } }")->Do(Sim::Context(*mSim));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"else", "then", "plain"}));
}

TEST_F(FlowActions, RandomActionMatchesAReplayOfTheGenerator)
{
    auto action = ParseAs<Sim::RandomAction>(
        "{ Type = 'randomaction', actions = { { Type = 'record', label = 'a' },"
        " { Type = 'record', label = 'b', randomweight = 0 }, { Type = 'record', label = 'c', randomweight = 3 },"
        " { Type = 'nosuchtype', randomweight = 100 } } }");
    ASSERT_EQ(action->mWeights, (std::vector<float>{1.0f, 0.0f, 3.0f}));
    mSim->GetRng().SetSeed(cDeterministicRand::kDefaultSeed);
    for (int i = 0; i < 40000; ++i) action->Do(Sim::Context(*mSim));
    const auto labels = Labels();
    int counts[3] = {0, 0, 0};
    for (const std::string& l : labels) ++counts[l[0] - 'a'];
    // Counts, first picks and the final state from an independent Python replay
    // of the generator from its default seed.
    EXPECT_EQ(counts[0], 10071);
    EXPECT_EQ(counts[1], 0);
    EXPECT_EQ(counts[2], 29929);
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 8),
              (std::vector<std::string>{"c", "a", "c", "c", "c", "c", "a", "c"}));
    EXPECT_EQ(mSim->GetRng().GetSeed(), 0xBBF195F7u);
}

TEST_F(FlowActions, RandomActionEdges)
{
    // No candidates: the generator does not move.
    const uint32_t seed = mSim->GetRng().GetSeed();
    Parse("{ Type = 'randomaction', actions = {} }")->Do(Sim::Context(*mSim));
    Parse("{ Type = 'randomaction' }")->Do(Sim::Context(*mSim));
    EXPECT_EQ(mSim->GetRng().GetSeed(), seed);

    // Weights summing to 0 always pick the first.
    auto zero = Parse(
        "{ Type = 'randomaction', actions = { { Type = 'record', label = 'first', randomweight = 0 },"
        " { Type = 'record', label = 'second', randomweight = 0 } } }");
    for (int i = 0; i < 20; ++i) zero->Do(Sim::Context(*mSim));
    EXPECT_EQ(Labels(), std::vector<std::string>(20, "first"));

    // The choice rule at its edges.
    Sim::RandomAction rule;
    rule.mWeights = {1.0f, 0.0f, 3.0f};
    EXPECT_EQ(rule.Choose(0.0), 0u);
    EXPECT_EQ(rule.Choose(0.25), 0u);
    EXPECT_EQ(rule.Choose(0.2500001), 2u);
    EXPECT_EQ(rule.Choose(1.0), 2u);
    EXPECT_EQ(rule.Choose(1.5), 0u);  // beyond the total: the first
}

TEST_F(FlowActions, TimedSequenceChainIsReadWithDefaults)
{
    auto action = ParseAs<Sim::cTimedSequenceAction>(
        "{ Type = 'timedseq', Sequence = { Ticks = 30, TriggerCount = 2, Actions = { { Type = 'record', label = 'x' } "
        "},"
        " Next = { Actions = { { Type = 'record', label = 'y' } }, Next = { Ticks = 5.9 } } } }");
    const auto* a = action->GetTimedActions(0);
    const auto* b = action->GetTimedActions(1);
    const auto* c = action->GetTimedActions(2);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(action->GetTimedActions(3), nullptr);
    EXPECT_EQ(a->mTicks, 30);
    EXPECT_EQ(a->mTriggerCount, 2);
    EXPECT_EQ(b->mTicks, 0);
    EXPECT_EQ(b->mTriggerCount, 1);
    EXPECT_EQ(c->mTicks, 5);
    EXPECT_EQ(c->mActions.size(), 0u);
    action->ActivateSequence(Sim::Context(*mSim), 1);
    action->ActivateSequence(Sim::Context(*mSim), 7);
    EXPECT_EQ(Labels(), std::vector<std::string>{"y"});

    // No sequence: nothing to run, and starting it does nothing.
    auto none = ParseAs<Sim::cTimedSequenceAction>("{ Type = 'timedseq' }");
    EXPECT_EQ(none->GetTimedActions(0), nullptr);
    none->Do(Sim::Context(*mSim));

    // A chain far deeper than any script is cut with a log line, not followed.
    LuaObject lua;
    lua.NewState(nullptr);
    ASSERT_TRUE(
        lua.DoString("local root = {} local t = root for i = 1, 300 do t.Next = {} t = t.Next end "
                     "action = { Type = 'timedseq', Sequence = root }"));
    ASSERT_TRUE(lua.PushTable("action"));
    std::unique_ptr<Sim::SimAction> made(Sim::SimActionFactory::mTheFactory->CreateFromLua(lua, nullptr));
    lua.PopTable();
    auto* cut = dynamic_cast<Sim::cTimedSequenceAction*>(made.get());
    ASSERT_NE(cut, nullptr);
    EXPECT_NE(cut->GetTimedActions(255), nullptr);
    EXPECT_EQ(cut->GetTimedActions(256), nullptr);
    EXPECT_EQ(mLog.Count("timedseq: more than 256 nodes"), 1);
}

TEST_F(FlowActions, DoCommonActionsRunsTheItemsGraphList)
{
    auto graph = std::make_unique<StateGraph::cStateGraph>("g", "G");
    auto* list = new Sim::ActionContainer();
    list->AddAction(Rec("common"));
    graph->AddCommonActions(Util::HashI("onhit"), list);
    Publish(std::move(graph));
    auto* item = Item(Util::HashI("g"));
    Sim::Context context(*item);
    context.mSimulation = mSim.get();
    Parse("{ Type = 'docommonaction', name = 'OnHit' }")->Do(context);
    Parse("{ Type = 'docommonaction', name = 'other' }")->Do(context);
    Parse("{ Type = 'docommonaction', name = 'OnHit' }")->Do(Sim::Context(*mSim));
    EXPECT_EQ(Labels(), std::vector<std::string>{"common"});
}

}  // namespace
