#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/hash.h"
#include "sim/condition_test_support.h"
#include "stategraph/state_graph_state.h"
#include "support/sim_harness.h"

namespace {

using namespace StateGraph;
using test_support::AddState;
using test_support::AddSubState;
using test_support::GraphItem;
using test_support::SimHarness;
using Util::HashI;

constexpr float kTagsStep = Sim::kSimPeriod;
constexpr const char* kTagsTrue = "{ type = 18, val = true }";
constexpr const char* kTagsFalse = "{ type = 18, val = false }";

class Tags : public SimHarness {
protected:
    void SetUp() override
    {
        SimHarness::SetUp();
        mGraph = Publish(std::make_unique<cStateGraph>("g", "G"));
    }
    GraphItem* Enter(const char* state)
    {
        GraphItem* item = Item(HashI("g"));
        item->GoToState(HashI(state));
        return item;
    }

    cStateGraph* mGraph = nullptr;
};

TEST_F(Tags, TimeTagEndHidesAStateTagUntilReEntry)
{
    cState* busy = AddState(*mGraph, "busy");
    busy->AddTag("busy");
    AddSubState(*busy, 10.0f)->AddTimeTag("busy", 0.0f, 0.2f);
    AddSubState(*AddState(*mGraph, "other"), 10.0f);
    GraphItem* item = Enter("busy");
    EXPECT_TRUE(item->Graph()->HasTag(HashI("busy")));
    bool carried = true;
    while (item->Graph()->GetTimeInState() <= 0.2f) {
        Step();
        carried = item->Graph()->HasTag(HashI("busy"));
    }
    EXPECT_FALSE(carried);
    Step(5);
    EXPECT_FALSE(item->Graph()->HasTag(HashI("busy")));
    item->GoToState(HashI("busy"));
    EXPECT_TRUE(item->Graph()->HasTag(HashI("busy")));
}

TEST_F(Tags, InstantTimeTagIsAddedWhenCrossedAndNeverRemoved)
{
    cState* state = AddState(*mGraph, "s");
    AddSubState(*state, 10.0f)->AddTimeTag("blip", 0.1f, 0.1f);
    GraphItem* item = Enter("s");
    std::vector<bool> seen;
    for (int i = 0; i < 30; ++i) {
        Step();
        seen.push_back(item->Graph()->HasTag(HashI("blip")));
    }
    // Off until 0.1 is crossed (the sixth step ends just past it), then on for good.
    const auto first = std::find(seen.begin(), seen.end(), true) - seen.begin();
    EXPECT_EQ(first, 5);
    EXPECT_TRUE(std::all_of(seen.begin() + first, seen.end(), [](bool b) { return b; }));
}

TEST_F(Tags, TimeTagOfAnotherSubstateIsNotCarried)
{
    cState* state = AddState(*mGraph, "s");
    state->AddSubState(new sSubState("a", PLAY_MODE_ONCE, 10.0f, CondTest::ConditionFromLua(kTagsTrue)));
    AddSubState(*state, 10.0f)->AddTimeTag("x", 0.0f, 10.0f);
    GraphItem* item = Enter("s");
    Step(3);
    EXPECT_EQ(item->Graph()->GetSubStateIndex(), 0u);
    EXPECT_FALSE(item->Graph()->HasTag(HashI("x")));
}

TEST_F(Tags, ConditionTagsCountOnlyWhenASubstateHadThemWhenAdded)
{
    struct Case {
        const char* name;
        bool tagBeforeAdding;
        const char* condition;
        bool carried;
    };
    const Case cases[] = {
        {"tag added after the substate joined the state", false, kTagsTrue, false},
        {"tag present when the substate joined", true, kTagsTrue, true},
        {"tag present, condition false", true, kTagsFalse, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "s" + std::to_string(n++);
        cState* state = AddState(*mGraph, name.c_str());
        auto* sub = new sSubState("a", PLAY_MODE_ONCE, 10.0f);
        if (c.tagBeforeAdding) sub->AddConditionTag("cond", CondTest::ConditionFromLua(c.condition), 0.0f, -1.0f);
        state->AddSubState(sub);
        if (!c.tagBeforeAdding) sub->AddConditionTag("cond", CondTest::ConditionFromLua(c.condition), 0.0f, -1.0f);
        GraphItem* item = Enter(name.c_str());
        Step();
        EXPECT_EQ(item->Graph()->HasTag(HashI("cond")), c.carried);
    }
}

TEST_F(Tags, OpenEndedConditionTagStartsAtItsTime)
{
    cState* state = AddState(*mGraph, "air");
    auto* sub = new sSubState("a", PLAY_MODE_ONCE, 1.0f);
    sub->AddConditionTag("aircontrol", CondTest::ConditionFromLua(kTagsTrue), 0.1f, -1.0f);
    state->AddSubState(sub);
    GraphItem* item = Enter("air");
    Step(3);  // 0.05 s
    EXPECT_FALSE(item->Graph()->HasTag(HashI("aircontrol")));
    Step(3);  // 0.1 s
    EXPECT_TRUE(item->Graph()->HasTag(HashI("aircontrol")));
    Step(120);  // past the substate's end; the state goes on
    EXPECT_TRUE(item->Graph()->HasTag(HashI("aircontrol")));
}

TEST_F(Tags, SetQueriesAndTheStateKey)
{
    cState* state = AddState(*mGraph, "s");
    state->AddTag("a");
    state->AddTag("b");
    mGraph->mGraphTags.LoadFromString("g");
    AddSubState(*state, 10.0f);
    GraphItem* item = Enter("s");
    cStateGraphState* c = item->Graph();
    TagSet set;
    EXPECT_TRUE(c->HasAllTags(set));
    set.LoadFromString("a g");
    EXPECT_TRUE(c->HasAllTags(set));
    set.LoadFromString("missing");
    EXPECT_FALSE(c->HasAllTags(set));
    bool out = false;
    EXPECT_TRUE(c->CheckForTag(HashI("state"), HashI("b"), out));
    EXPECT_TRUE(out);
    EXPECT_TRUE(c->CheckForTag(HashI("STATE"), HashI("nope"), out));
    EXPECT_FALSE(out);
    out = true;
    EXPECT_FALSE(c->CheckForTag(HashI("physics"), HashI("a"), out));
    EXPECT_TRUE(out);
    // Through the item, as conditions ask.
    EXPECT_TRUE(item->CheckForTag(HashI("state"), HashI("g"), out));
    EXPECT_TRUE(out);
    // No state: nothing is carried.
    GraphItem* lost = Enter("nowhere");
    EXPECT_FALSE(lost->Graph()->HasTag(HashI("g")));
    EXPECT_FALSE(lost->Graph()->HasAllTags(TagSet()));
}

TEST_F(Tags, TwoWatchesOnOneTagFireInOrderOnce)
{
    cState* armed = AddState(*mGraph, "armed");
    armed->AddTag("armed");
    AddSubState(*armed, 10.0f);
    AddSubState(*AddState(*mGraph, "idle"), 10.0f);
    GraphItem* item = Item(HashI("g"), Vect2(0.0f, 0.0f), false);
    item->GoToState(HashI("armed"));
    item->Graph()->AddTagWatch(HashI("armed"), HashI("first"));
    item->Graph()->AddTagWatch(HashI("armed"), HashI("second"));
    item->Graph()->AddTagWatch(HashI("other"), HashI("never carried"));
    Step(2);
    // A watch for a tag the item does not carry fires at the first evaluation.
    EXPECT_EQ(mEvents->Hashes(), std::vector<uint32_t>{HashI("never carried")});
    mEvents->mRecords.clear();
    item->GoToState(HashI("idle"));
    EXPECT_TRUE(mEvents->mRecords.empty());  // entering a state evaluates nothing
    Step();
    EXPECT_EQ(mEvents->Hashes(), (std::vector<uint32_t>{HashI("first"), HashI("second")}));
    EXPECT_EQ(mEvents->mRecords[0].mSubject, item->GetGUID());
    EXPECT_TRUE(mEvents->mRecords[0].mFlip);  // faces left
    Step(3);
    EXPECT_EQ(mEvents->mRecords.size(), 2u);
    EXPECT_TRUE(item->Graph()->GetTagWatches().empty());
}

TEST_F(Tags, WatchesWaitWhileNoStateResolves)
{
    GraphItem* item = Enter("nowhere");
    item->Graph()->AddTagWatch(HashI("x"), HashI("fired"));
    Step(3);
    EXPECT_TRUE(mEvents->mRecords.empty());
    AddSubState(*AddState(*mGraph, "here"), 10.0f);
    item->GoToState(HashI("here"));
    Step();
    EXPECT_EQ(mEvents->Hashes(), std::vector<uint32_t>{HashI("fired")});
}

}  // namespace
