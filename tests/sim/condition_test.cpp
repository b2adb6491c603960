#include "sim/condition.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "condition_test_support.h"
#include "sim/generic_parse_nodes.h"
#include "support/log_capture.h"

namespace {

using namespace CondTest;
using Sim::Context;

// Records that it was evaluated and answers its "val".
int gProbeEvaluations = 0;
class CountingNode : public BoolNode {
public:
    bool Evaluate(const Context&) const override
    {
        ++gProbeEvaluations;
        return mValue;
    }
    bool Load(BinaryReader&) override { return false; }
    bool LoadLua(LuaObject& lua) override
    {
        lua.GetBool("val", mValue);
        return true;
    }
    bool mValue = false;
};
class OtherNode : public CountingNode {};

constexpr int kCountingId = 1001;

void RegisterTestNodes()
{
    Sim::EnsureConditionNodesRegistered();
    Util::StaticFactory<BoolNode>::Registrar<CountingNode> counting(kCountingId);
}

bool Eval(const std::string& table, bool* loaded = nullptr)
{
    return ConditionFromLua(table, loaded)->Evaluate(Context());
}

TEST(ConditionTest, EmptyIsTrueAndFailedRootIsFalseAndLogged)
{
    const Sim::Condition empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.Evaluate(Context()));

    test_support::LogCapture log(db::LUA5_ID);
    bool loaded = true;
    EXPECT_FALSE(Eval("{ type = 'nosuchkind' }", &loaded));
    EXPECT_FALSE(loaded);
    EXPECT_EQ(log.Count("No node type"), 0) << "an unknown type is silent";
    EXPECT_EQ(log.Count("Condition did not load"), 1);

    LuaObject lua;
    lua.NewState(nullptr);
    ASSERT_TRUE(lua.DoString("c = { type = 'and', children = {} }"));
    ASSERT_TRUE(lua.PushTable("c"));
    const auto kept = Sim::Condition::ConditionFromLua(lua);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->Evaluate(Context()));
}

TEST(ConditionTest, TypeIsANumberOrACaseFoldedName)
{
    for (const char* type : {"'AND'", "'And'", "'and'", "1", "'1'", "1.7"}) {
        const auto node = NodeFromLua("c = { type = " + std::string(type) + " }");
        ASSERT_NE(node, nullptr) << type;
        EXPECT_EQ(typeid(*node), typeid(And_ParseNode<Context>)) << type;
    }
    const auto orNode = NodeFromLua("c = { type = 'OR' }");
    ASSERT_NE(orNode, nullptr);
    EXPECT_EQ(typeid(*orNode), typeid(Or_ParseNode<Context>));
}

TEST(ConditionTest, MissingTypesLogOnceAndForeignTypesAreSilent)
{
    struct Case {
        const char* text;
        int messages;
    } const cases[] = {
        {"c = { type = 0 }", 1},    {"c = { type = '' }", 1},          {"c = { children = {} }", 1},
        {"c = { type = true }", 1}, {"c = { type = 16, val = 3 }", 0},  // the int constant, where a bool is expected
        {"c = { type = 33 }", 0},
    };
    for (const Case& c : cases) {
        test_support::LogCapture log(db::LUA5_ID);
        EXPECT_EQ(NodeFromLua(c.text), nullptr) << c.text;
        EXPECT_EQ(log.Count("No node type specified for condition node"), c.messages) << c.text;
    }
}

TEST(ConditionTest, LongTypeNamesAreHashedOnTheirFirst63Characters)
{
    RegisterTestNodes();
    const std::string name(70, 'q');
    const std::string kept = name.substr(0, 63);
    Util::StaticFactory<BoolNode>::Registrar<CountingNode> registrar(static_cast<int>(Util::HashI(kept.c_str())));
    const auto node = NodeFromLua("c = { type = '" + name + "' }");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(typeid(*node), typeid(CountingNode));
}

TEST(ConditionTest, ALaterRegistrationReplacesTheEarlier)
{
    RegisterTestNodes();
    constexpr int id = 1002;
    Util::StaticFactory<BoolNode>::Registrar<CountingNode> first(id);
    Util::StaticFactory<BoolNode>::Registrar<OtherNode> second(id);
    const auto node = NodeFromLua("c = { type = 1002 }");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(typeid(*node), typeid(OtherNode));
}

TEST(GenericNodesTest, EvaluateAsTheirKindsSay)
{
    struct Case {
        const char* table;
        bool loads;
        bool value;
    } const cases[] = {
        // And / Or with no children, and their negations.
        {"{ type = 'and' }", true, true},
        {"{ type = 'and', nott = true }", true, false},
        {"{ type = 'or' }", true, false},
        {"{ type = 'or', nott = true }", true, true},
        {"{ type = 'or', nott = 1 }", true, false},  // not a Lua boolean: the flag stays false
        {"{ type = 'and', children = { { type = 18, val = true }, { type = 18, val = false } } }", true, false},
        {"{ type = 'or', children = { { type = 18, val = false }, { type = 18, val = true } } }", true, true},
        // Lists inside lists.
        {"{ type = 'and', children = { { type = 'or', children = { { type = 18, val = false }, { type = 3, node = "
         "{ type = 18, val = false } } } }, { type = 4, lnode = { type = 16, val = 1 }, rnode = { type = 16, val = 1 } "
         "} } }",
         true, true},
        {"{ type = 'and', children = { { type = 'or', children = { { type = 18, val = true } } }, { type = 4, lnode = "
         "{ type = 16, val = 1 }, rnode = { type = 16, val = 2 } } } }",
         true, false},
        // Children that yield no node are dropped.
        {"{ type = 'and', children = { { type = 99 }, { type = 18, val = 1 }, 5 } }", true, true},
        // Comparisons.
        {"{ type = 4, lnode = { type = 16, val = 3 }, rnode = { type = 16, val = 3 } }", true, true},
        {"{ type = 9, lnode = { type = 16, val = 2 }, rnode = { type = 16, val = 3 } }", true, false},
        {"{ type = 12, lnode = { type = 17, val = 1.5 }, rnode = { type = 17, val = 2.0 } }", true, true},
        {"{ type = 7, lnode = { type = 16, val = -1 }, rnode = { type = 16, val = -2 } }", true, true},
        {"{ type = 8, lnode = { type = 17, val = 1 }, rnode = { type = 17, val = 1 } }", true, false},
        {"{ type = 10, lnode = { type = 17, val = 1 }, rnode = { type = 17, val = 1 } }", true, true},
        {"{ type = 11, lnode = { type = 16, val = 2 }, rnode = { type = 16, val = 2 } }", true, false},
        {"{ type = 13, lnode = { type = 16, val = 2 }, rnode = { type = 16, val = 2 } }", true, true},
        {"{ type = 14, lnode = { type = 17, val = 2.5 }, rnode = { type = 17, val = 2 } }", true, false},
        {"{ type = 5, lnode = { type = 17, val = 0.1 }, rnode = { type = 17, val = 0.1 } }", true, true},
        {"{ type = 6, lnode = { type = 18, val = false }, rnode = { type = 18, val = false } }", true, true},
        {"{ type = 6, lnode = { type = 18, val = true }, rnode = { type = 18, val = false } }", true, false},
        // Int constants truncate toward zero.
        {"{ type = 4, lnode = { type = 16, val = 2.9 }, rnode = { type = 16, val = 2 } }", true, true},
        {"{ type = 4, lnode = { type = 16, val = -2.9 }, rnode = { type = 16, val = -2 } }", true, true},
        {"{ type = 4, lnode = { type = 16, val = '7' }, rnode = { type = 16, val = 7 } }", true, true},
        // Not.
        {"{ type = 3, node = { type = 18, val = false } }", true, true},
        {"{ type = 3 }", false, false},
        // Loads that fail as a whole.
        {"{ type = 18, val = 1 }", false, false},
        {"{ type = 18 }", false, false},
        {"{ type = 4, lnode = { type = 16, val = 3 } }", false, false},
        {"{ type = 4, lnode = { type = 16, val = 3 }, rnode = { type = 123456 } }", false, false},
        {"{ type = 4, lnode = { type = 16, val = 3 }, rnode = { type = 17, val = 3 } }", false, false},
    };
    for (const Case& c : cases) {
        bool loaded = false;
        EXPECT_EQ(Eval(c.table, &loaded), c.value) << c.table;
        EXPECT_EQ(loaded, c.loads) << c.table;
    }
}

TEST(GenericNodesTest, AndAndOrStopAtTheDecidingChild)
{
    RegisterTestNodes();
    struct Case {
        const char* table;
        bool value;
        int evaluations;
    } const cases[] = {
        {"{ type = 'and', children = { { type = 1001, val = false }, { type = 1001, val = true } } }", false, 1},
        {"{ type = 'and', children = { { type = 1001, val = true }, { type = 1001, val = true } } }", true, 2},
        {"{ type = 'or', children = { { type = 1001, val = true }, { type = 1001, val = false } } }", true, 1},
        {"{ type = 'or', children = { { type = 1001, val = false }, { type = 1001, val = false } } }", false, 2},
        {"{ type = 'or', nott = true, children = { { type = 1001, val = true }, { type = 1001 } } }", false, 1},
        // Comparisons evaluate both operands.
        {"{ type = 6, lnode = { type = 1001, val = false }, rnode = { type = 1001 } }", true, 2},
    };
    for (const Case& c : cases) {
        gProbeEvaluations = 0;
        EXPECT_EQ(Eval(c.table), c.value) << c.table;
        EXPECT_EQ(gProbeEvaluations, c.evaluations) << c.table;
    }
}

TEST(GenericNodesTest, NestingDeeperThanTheLimitIsRefused)
{
    auto nested = [](int depth) {
        std::string text = "{ type = 18, val = false }";
        for (int i = 0; i < depth; ++i) text = "{ type = 3, node = " + text + " }";
        return text;
    };
    bool loaded = false;
    EXPECT_TRUE(Eval(nested(63), &loaded));
    EXPECT_TRUE(loaded);
    test_support::LogCapture log(db::LUA5_ID);
    EXPECT_FALSE(Eval(nested(150), &loaded));
    EXPECT_FALSE(loaded);
    EXPECT_EQ(log.Count("nested deeper than 64"), 1);
}

// The binary form: a type id and its body, children in the same form.
TEST(BinaryConditionTest, LoadsTheBodiesOfTheGenericKinds)
{
    Bytes bytes;
    bytes.I(1).I(3);                               // And with three children:
    bytes.I(18).B(1);                              //   true
    bytes.I(11).I(16).I(2).I(16).I(3);             //   2 < 3
    bytes.I(3).I(12).I(17).F(1.5f).I(17).F(2.0f);  //   not (1.5 < 2.0)
    BinaryReaderChecked in(bytes.Data());
    Sim::Condition condition;
    ASSERT_TRUE(condition.Load(in));
    EXPECT_EQ(in.BytesLeft(), 0u);
    EXPECT_FALSE(condition.Evaluate(Context()));

    Bytes orBytes;
    orBytes.I(2).I(2).I(18).B(0).I(19).F(1).F(2);  // Or(false, <a vector where a bool belongs>)
    BinaryReaderChecked orIn(orBytes.Data());
    Sim::Condition orCondition;
    ASSERT_TRUE(orCondition.Load(orIn)) << "the list keeps going past a child that is not its kind";
    EXPECT_FALSE(orCondition.Evaluate(Context()));
}

TEST(BinaryConditionTest, ComparisonsReadTwoOperandsOfTheirType)
{
    // Operands: int constants (16), float constants (17) or bool constants (18).
    struct Case {
        int32_t id;
        int32_t constant;
        float a, b;
        bool value;
    } const cases[] = {
        {4, 16, 3, 3, true},  {4, 16, 3, -3, false},    {5, 17, 0.5f, 0.5f, true}, {6, 18, 1, 0, false},
        {6, 18, 0, 0, true},  {7, 16, 2, 1, true},      {7, 16, 1, 1, false},      {8, 17, 1.5f, 1.25f, true},
        {9, 16, 1, 1, true},  {10, 17, 1, 2, false},    {11, 16, -2, 1, true},     {12, 17, 2, 2, false},
        {13, 16, 2, 2, true}, {14, 17, 2.5f, 2, false},
    };
    for (const Case& c : cases) {
        Bytes bytes;
        bytes.I(c.id);
        for (float v : {c.a, c.b}) {
            bytes.I(c.constant);
            if (c.constant == 16) bytes.I(int32_t(v));
            if (c.constant == 17) bytes.F(v);
            if (c.constant == 18) bytes.B(uint8_t(v));
        }
        BinaryReaderChecked in(bytes.Data());
        Sim::Condition condition;
        ASSERT_TRUE(condition.Load(in)) << c.id;
        EXPECT_EQ(in.BytesLeft(), 0u) << c.id;
        EXPECT_EQ(condition.Evaluate(Context()), c.value) << c.id << " " << c.a << " " << c.b;
    }
}

TEST(BinaryConditionTest, BadBytesFailWithALogLine)
{
    auto deepNots = [] {
        Bytes b;
        for (int i = 0; i < 200; ++i) b.I(3);
        b.I(18).B(1);
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"cut short", Bytes().I(1).I(2).I(18).B(1).I(18)});
    cases.push_back({"count beyond the bytes", Bytes().I(1).I(0x7FFFFFFF).I(18).B(1)});
    cases.push_back({"nested too deep", deepNots()});
    cases.push_back({"no id at all", Bytes().B(1)});
    for (Case& c : cases) {
        test_support::LogCapture log(db::LUA5_ID);
        BinaryReaderChecked in(c.bytes.Data());
        Sim::Condition condition;
        EXPECT_FALSE(condition.Load(in)) << c.what;
        EXPECT_FALSE(condition.Evaluate(Context())) << c.what;
        EXPECT_GE(log.Count("evaluates false"), 1) << c.what;
    }
    // Kinds without a body, and unknown ids, give no node.
    Bytes unknown;
    unknown.I(4242);
    BinaryReaderChecked in(unknown.Data());
    Sim::Condition condition;
    EXPECT_FALSE(condition.Load(in));
}

}  // namespace
