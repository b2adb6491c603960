#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "sim/condition_test_support.h"
#include "stategraph/transition.h"
#include "support/sim_harness.h"

namespace {

using namespace StateGraph;
using test_support::SimHarness;
using Util::HashI;

constexpr const char* kTransitionTrue = "{ type = 18, val = true }";
constexpr const char* kTransitionFalse = "{ type = 18, val = false }";

class Transitions : public SimHarness {
protected:
    void SetUp() override
    {
        SimHarness::SetUp();
        mItem = Item(HashI("none"));
        mSim->GetRng() = cDeterministicRand(cDeterministicRand::kDefaultSeed);
    }
    std::unique_ptr<cTransition> Simple(const char* dest, const char* condition, const std::string& label,
                                        uint32_t line)
    {
        auto t = std::make_unique<cSimpleTransition>(dest, false);
        if (condition) t->SetCondition(CondTest::ConditionFromLua(condition));
        t->GetSuccessActions()->AddAction(Rec(label + " ok"));
        t->GetFailureActions()->AddAction(Rec(label + " fail"));
        t->SetDebugInfo(HashI("t.lua"), line);
        return t;
    }
    std::unique_ptr<cCompoundTransition> Compound(bool random)
    {
        auto t = std::make_unique<cCompoundTransition>(random);
        t->GetSuccessActions()->AddAction(Rec("compound ok"));
        t->GetFailureActions()->AddAction(Rec("compound fail"));
        t->SetDebugInfo(HashI("t.lua"), 100);
        return t;
    }
    bool Evaluate(const cTransition& t, sDestinationInfo& info)
    {
        cStateGraphState* c = mItem->Graph();
        return t.Evaluate(c, c->GetContext(), info);
    }
    const std::vector<sTransitionLogItem>& LogItems() { return mItem->Graph()->GetTransitionLog(); }

    test_support::GraphItem* mItem = nullptr;
};

// The pick against a replay of the generator from its default seed, made
// with an independent script: u = state / 4294967291, r = u * total - w0, walk
// on while r > 0, the first child when r stays positive. Thresholds between
// neighbouring draws show an off-by-a-little rule.
TEST_F(Transitions, WeightedPickFollowsTheGenerator)
{
    struct Case {
        std::vector<float> weights;
        const char* picks;  // child index per draw
    };
    const Case cases[] = {
        {{1.0f, 3.0f}, "101111011111111111111011111111111011110011101111"},
        {{0.31f, 0.69f}, "101111011110111111111011111111101011110010101111"},
        {{0.36f, 0.64f}, "101111011110111011111011111111101011110010100111"},
        {{2.0f, 1.0f, 1.0f}, "001222020120011011111010222122001012210010100012"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picks);
        mSim->GetRng() = cDeterministicRand(cDeterministicRand::kDefaultSeed);
        auto compound = Compound(true);
        for (size_t i = 0; i < c.weights.size(); ++i) {
            const std::string name = "child" + std::to_string(i);
            compound->AddChild(Simple(name.c_str(), kTransitionTrue, name, uint32_t(i + 1)), c.weights[i]);
        }
        for (int i = 0; c.picks[i]; ++i) {
            sDestinationInfo info;
            ASSERT_TRUE(Evaluate(*compound, info));
            const std::string expected = std::string("child") + c.picks[i];
            EXPECT_EQ(info.mDestinationHash, HashI(expected.c_str())) << "draw " << i;
        }
    }
}

TEST_F(Transitions, ZeroWeights)
{
    // All zero: always the first eligible child.
    auto zeros = Compound(true);
    zeros->AddChild(Simple("a", kTransitionFalse, "a", 1), 5.0f);
    zeros->AddChild(Simple("b", kTransitionTrue, "b", 2), 0.0f);
    zeros->AddChild(Simple("c", kTransitionTrue, "c", 3), 0.0f);
    // A zero weight between two others is never reached with a remainder of 0.
    auto middle = Compound(true);
    middle->AddChild(Simple("x", kTransitionTrue, "x", 1), 1.0f);
    middle->AddChild(Simple("zero", kTransitionTrue, "zero", 2), 0.0f);
    middle->AddChild(Simple("y", kTransitionTrue, "y", 3), 1.0f);
    for (int i = 0; i < 32; ++i) {
        sDestinationInfo a, b;
        ASSERT_TRUE(Evaluate(*zeros, a));
        EXPECT_EQ(a.mDestinationHash, HashI("b"));
        ASSERT_TRUE(Evaluate(*middle, b));
        EXPECT_NE(b.mDestinationHash, HashI("zero"));
    }
}

TEST_F(Transitions, RandomCompoundWithNoEligibleChildLogsOnceAndRunsNoFailureActions)
{
    auto compound = Compound(true);
    compound->AddChild(Simple("a", kTransitionFalse, "a", 1), 1.0f);
    compound->AddChild(Simple("b", kTransitionFalse, "b", 2), 1.0f);
    const uint32_t before = mSim->GetRng().Next();
    mSim->GetRng() = cDeterministicRand(before);
    sDestinationInfo info;
    EXPECT_FALSE(Evaluate(*compound, info));
    ASSERT_EQ(LogItems().size(), 1u);
    EXPECT_EQ(LogItems()[0].mSourceLine, 100u);
    EXPECT_FALSE(LogItems()[0].mTaken);
    EXPECT_TRUE(Labels().empty());
    // No draw was made.
    EXPECT_EQ(mSim->GetRng().Next(), cDeterministicRand::Step(before));
}

TEST_F(Transitions, OrderedCompoundRunsEachChildsActions)
{
    struct Case {
        const char* name;
        const char* own;
        const char* first;
        const char* second;
        bool result;
        std::vector<std::string> labels;
        size_t logItems;
    };
    const Case cases[] = {
        {"second child takes it",
         kTransitionTrue,
         kTransitionFalse,
         kTransitionTrue,
         true,
         {"a fail", "b ok", "compound ok"},
         2},
        {"none holds",
         kTransitionTrue,
         kTransitionFalse,
         kTransitionFalse,
         false,
         {"a fail", "b fail", "compound fail"},
         3},
        {"own condition fails", kTransitionFalse, kTransitionTrue, kTransitionTrue, false, {"compound fail"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mActions.ClearLog();
        mItem->Graph()->ClearTransitionLog();
        auto compound = Compound(false);
        compound->SetCondition(CondTest::ConditionFromLua(c.own));
        compound->AddChild(Simple("a", c.first, "a", 1), 1.0f);
        compound->AddChild(Simple("b", c.second, "b", 2), 1.0f);
        sDestinationInfo info;
        EXPECT_EQ(Evaluate(*compound, info), c.result);
        EXPECT_EQ(Labels(), c.labels);
        EXPECT_EQ(LogItems().size(), c.logItems);
    }
}

TEST_F(Transitions, SimpleTransitionFillsTheInfoAndLogsOnce)
{
    auto t = Simple("dest", kTransitionTrue, "t", 7);
    auto skip = std::make_unique<cSimpleTransition>("dest", true);
    sDestinationInfo info;
    ASSERT_TRUE(Evaluate(*t, info));
    EXPECT_EQ(info.mDestinationHash, HashI("dest"));
    EXPECT_EQ(info.mSourceLine, 7u);
    EXPECT_EQ(info.mSourceFileHash, HashI("t.lua"));
    EXPECT_FALSE(info.mSkipExitActions);
    ASSERT_TRUE(Evaluate(*skip, info));
    EXPECT_TRUE(info.mSkipExitActions);
    ASSERT_EQ(LogItems().size(), 2u);
    EXPECT_TRUE(LogItems()[0].mTaken);
    EXPECT_EQ(LogItems()[0].mDestinationHash, HashI("dest"));
}

TEST_F(Transitions, FactoryReadsTables)
{
    struct Case {
        const char* table;
        bool compound;
        bool random;
        size_t children;
        uint32_t dest;
        bool skip;
    };
    const Case cases[] = {
        {"{ dest = 'run', ignoreexitactions = true }", false, false, 0, HashI("run"), true},
        {"{ type = 'null', dest = 'run' }", false, false, 0, HashI("run"), false},
        {"{ type = 'CoMpOuNd', rand = true, transitions = { { dest = 'a' }, 'junk', { type = 'compound' } } }", true,
         true, 2, 0, false},
        {"{ type = 'compound' }", true, false, 0, 0, false},
    };
    cTransitionFactory factory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        test_support::LogCapture log;
        LuaObject lua;
        lua.NewState(nullptr);
        ASSERT_TRUE(lua.DoString((std::string("t = ") + c.table).c_str()));
        ASSERT_TRUE(lua.PushTable("t"));
        std::unique_ptr<cTransition> t(factory.ParseFromLua(lua, nullptr));
        lua.PopTable();
        EXPECT_EQ(lua.GetDepth(), 0);
        ASSERT_NE(t, nullptr);
        auto* compound = dynamic_cast<cCompoundTransition*>(t.get());
        EXPECT_EQ(compound != nullptr, c.compound);
        if (compound) {
            EXPECT_EQ(compound->IsRandom(), c.random);
            EXPECT_EQ(compound->GetChildCount(), c.children);
        } else {
            auto* simple = static_cast<cSimpleTransition*>(t.get());
            EXPECT_EQ(simple->GetDestinationHash(), c.dest);
            EXPECT_EQ(simple->GetSkipExitActions(), c.skip);
        }
        EXPECT_EQ(log.Count("expected table while parsing end_transition in compound transition"),
                  std::string(c.table).find("'junk'") != std::string::npos ? 1 : 0);
    }
}

TEST_F(Transitions, FactoryReadsChildWeightsAndPositions)
{
    LuaObject lua;
    lua.NewState(nullptr);
    ASSERT_TRUE(
        lua.DoString("t = { type = 'compound', rand = true, transitions = {"
                     "  { dest = 'a', source_file = 'x.lua', source_file_line = 12.9 },"
                     "  { dest = 'b', randomweight = 0 },"
                     "  { dest = 'c', randomweight = 'heavy' },"
                     "  { dest = 'd', randomweight = 2.5, condition = { type = 18, val = false } } } }"));
    ASSERT_TRUE(lua.PushTable("t"));
    std::unique_ptr<cTransition> t(cTransitionFactory().ParseFromLua(lua, nullptr));
    auto* compound = dynamic_cast<cCompoundTransition*>(t.get());
    ASSERT_NE(compound, nullptr);
    ASSERT_EQ(compound->GetChildCount(), 4u);
    EXPECT_FLOAT_EQ(compound->GetWeight(0), 1.0f);
    EXPECT_FLOAT_EQ(compound->GetWeight(1), 0.0f);
    EXPECT_FLOAT_EQ(compound->GetWeight(2), 1.0f);
    EXPECT_FLOAT_EQ(compound->GetWeight(3), 2.5f);
    EXPECT_EQ(compound->GetChild(0)->GetSourceFileHash(), HashI("x.lua"));
    EXPECT_EQ(compound->GetChild(0)->GetSourceLine(), 12u);
    EXPECT_FALSE(compound->GetChild(3)->TestCondition(Sim::Context(*mSim)));
}

// A table that holds itself as a child is read to a bounded depth.
TEST_F(Transitions, SelfNestedCompoundIsCut)
{
    LuaObject lua;
    lua.NewState(nullptr);
    ASSERT_TRUE(lua.DoString("t = { type = 'compound', transitions = {} } t.transitions[1] = t"));
    ASSERT_TRUE(lua.PushTable("t"));
    std::unique_ptr<cTransition> t(cTransitionFactory().ParseFromLua(lua, nullptr));
    lua.PopTable();
    ASSERT_NE(t, nullptr);
    int depth = 0;
    for (const cTransition* at = t.get(); at; ++depth) {
        const auto* compound = dynamic_cast<const cCompoundTransition*>(at);
        at = compound && compound->GetChildCount() ? compound->GetChild(0) : nullptr;
    }
    EXPECT_EQ(depth, cTransitionFactory::kMaxNesting + 1);
    EXPECT_EQ(mLog.Count("compound transition nested deeper than"), 1);
}

}  // namespace
