#include "sim/game_parse_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>

#include "condition_test_support.h"
#include "item_world.h"
#include "foundation/deterministic_rand.h"
#include "support/log_capture.h"
#include "support/grapple_stub.h"

namespace {

using namespace ItemWorldTest;
using CondTest::Bytes;
using Sim::Context;

// A store answering fixed values and (source, tag) pairs.
class MapStore : public cValStore {
public:
    bool GetValue(unsigned key, cVariant& value) const override
    {
        const auto it = mValues.find(key);
        if (it == mValues.end()) return false;
        value = it->second;
        return true;
    }
    bool CheckForTag(unsigned source, unsigned tag, bool& out) const override
    {
        out = mTags.count({source, tag}) != 0;
        return true;
    }
    std::map<unsigned, cVariant> mValues;
    std::set<std::pair<unsigned, unsigned>> mTags;
};

class FakeGrapple : public SimTest::GrappleStub {
public:
    using GrappleStub::GrappleStub;
    uint32_t GetHashName() const override { return Sim::ComponentID::kGrappleInterface; }
    void Serialize(Serializer&) override {}
    bool IsGrappled() const override { return mGrappler != cGameItem::kNone; }
    bool IsGrappling() const override { return mHeld[0] != cGameItem::kNone; }
    uint32_t GetGrapplerGUID() const override { return mGrappler; }
    uint32_t GetGrappleeGUID(unsigned slot) const override { return slot < 2 ? mHeld[slot] : cGameItem::kNone; }
    void FillOutReplayPacket(Replay::sGameItemReplayPacket&) const override {}

    uint32_t mGrappler = cGameItem::kNone;
    uint32_t mHeld[2] = {cGameItem::kNone, cGameItem::kNone};
};

template <class T>
T GameParseNodesEval(const std::string& table, const Context& context, bool* loaded = nullptr)
{
    auto node = CondTest::NodeFromLua<T>("c = " + table);
    if (loaded) *loaded = node != nullptr;
    EXPECT_TRUE(node || loaded) << table;
    return node ? node->Evaluate(context) : T();
}

class GameNodesTest : public ItemWorld {
protected:
    void SetUp() override
    {
        ItemWorld::SetUp();
        mItem = Add("grunt");
        mOther = Add("hero");
        for (Item* item : {mItem, mOther}) item->mActivated = true;
        Step();
        Sim::sGameItemInfo& info = mItem->GetGameItemInfo();
        info.SetCounter(HashI("kills"), 3);
        info.mVarBank.mValues[HashI("speed")] = 2.5f;
        info.mSelectableInventory.insert(HashI("sword"));
        info.mSelectedGun = HashI("gun");
        mOther->GetGameItemInfo().SetCounter(HashI("kills"), 9);
        mOther->GetGameItemInfo().mSpawnTags.LoadFromString("boss");
        mSim->SetCounter(HashI("kills"), 20);
        mSim->GetVarBank().mValues[HashI("speed")] = 7.0f;
        mStore.mValues[HashI("health")] = cVariant(50.0f);
        mStore.mValues[HashI("ticks")] = cVariant(7u);
        mStore.mValues[HashI("alive")] = cVariant(true);
        mStore.mValues[HashI("spot")] = cVariant(Vect2(1, 2));
        mStore.mTags.insert({HashI("paint"), HashI("red")});
        mContext = Context(*mItem);
        mContext.mValStore = &mStore;
    }

    Item* mItem = nullptr;
    Item* mOther = nullptr;
    MapStore mStore;
    Context mContext;
};

TEST_F(GameNodesTest, ValCmpReadsPrefixedOperandsAndAppliesItsOperator)
{
    struct Case {
        const char* table;
        bool value;
    } const cases[] = {
        {"{ type = 'valcmp', op = 'GTEQ', param1 = 'cnt:kills', param2 = 3 }", true},
        {"{ type = 'valcmp', op = 'gteq', param1 = 'CNT:kills', param2 = 4 }", false},
        {"{ type = 'valcmp', op = 'gteq', param1 = 'cnt:kills', param2 = 4, nott = true }", true},
        {"{ type = 'valcmp', op = 'about', param1 = 1, param2 = 1 }", false},
        {"{ type = 'valcmp', op = 'about', param1 = 1, param2 = 1, nott = true }", true},
        {"{ type = 'valcmp', param1 = 1, param2 = 1 }", false},
        {"{ type = 'valcmp', op = 'eq', param1 = 'made:health', param2 = 50 }", true},
        {"{ type = 'valcmp', op = 'eq', param1 = 'ticks', param2 = 0 }", true},  // integers read 0
        {"{ type = 'valcmp', op = 'Equal', param1 = 1.0, param2 = 1.0000005 }", true},
        {"{ type = 'valcmp', op = 'equals', param1 = 1.0, param2 = 1.00001 }", false},
        {"{ type = 'valcmp', op = 'gt', param1 = 'timer:never', param2 = 5 }", true},
        {"{ type = 'valcmp', op = 'lt', param1 = 'VAR:speed', param2 = '3' }", true},
        {"{ type = 'valcmp', op = 'lessthanorequal', param1 = 'var:unset', param2 = 0 }", true},
        {"{ type = 'valcmp', op = 'GreaterThan', param1 = 'health', param2 = 'cnt:kills' }", true},
        {"{ type = 'valcmp', op = 'lessthan', param1 = 'inv:ammo', param2 = 1 }", true},
        {"{ type = 'valcmp', op = 'greaterthanorequal', param1 = 'health', param2 = 50 }", true},
        // Without "param1" the second name is not read: a stored value of hash 0, here absent.
        {"{ type = 'valcmp', op = 'lt', param2 = 'health' }", false},
        {"{ type = 'valcmp', op = 'gt', param2 = 5 }", false},
    };
    for (const Case& c : cases) EXPECT_EQ(GameParseNodesEval<bool>(c.table, mContext), c.value) << c.table;

    // Item operands read 0 without an item.
    Context noItem(*mSim);
    EXPECT_TRUE(GameParseNodesEval<bool>("{ type = 'valcmp', op = 'eq', param1 = 'cnt:kills', param2 = 0 }", noItem));
    EXPECT_TRUE(GameParseNodesEval<bool>("{ type = 'valcmp', op = 'eq', param1 = 'timer:never', param2 = 0 }", noItem));
}

TEST_F(GameNodesTest, BoolAndTagNodesAskTheStore)
{
    struct Case {
        const char* table;
        bool value;
    } const cases[] = {
        {"{ type = 'bool', val = 'alive' }", true},
        {"{ type = 'bool', val = 'alive', nott = true }", false},
        {"{ type = 'bool', val = 'health' }", false},
        {"{ type = 'bool' }", false},
        {"{ type = 'hastag', tag = 'red', source = 'paint' }", true},
        {"{ type = 'hastag', tag = 'blue', source = 'paint' }", false},
        {"{ type = 'HasTag', tag = 'red', source = 'paint', nott = true }", false},
    };
    for (const Case& c : cases) EXPECT_EQ(GameParseNodesEval<bool>(c.table, mContext), c.value) << c.table;

    const Context item(*mItem);
    EXPECT_TRUE(GameParseNodesEval<bool>("{ type = 'hasitem', item = 'sword' }", item));
    EXPECT_FALSE(GameParseNodesEval<bool>("{ type = 'hasitem', item = 'gun' }", item));
    EXPECT_TRUE(GameParseNodesEval<bool>("{ type = 'selecteditem', item = 'gun' }", item));
    EXPECT_TRUE(GameParseNodesEval<bool>("{ type = 'selecteditem', item = 'sword', nott = true }", item));

    test_support::LogCapture log(db::GAME_ID);
    EXPECT_FALSE(GameParseNodesEval<bool>("{ type = 'hastag', tag = 'red' }", item));
    EXPECT_TRUE(GameParseNodesEval<bool>("{ type = 'hastag', tag = 'red', nott = true }", item));
    EXPECT_EQ(log.Count("Invalid hash tag source"), 2);
    EXPECT_FALSE(GameParseNodesEval<bool>("{ type = 'hastag', tag = 'red' }", Context()));
}

TEST_F(GameNodesTest, ValueReadersFallBackToTheirDefaults)
{
    const Context sim(*mSim);
    const Context none;
    EXPECT_EQ(GameParseNodesEval<int>("{ type = 'countervalue', name = 'kills' }", Context(*mItem)), 3);
    EXPECT_EQ(GameParseNodesEval<int>("{ type = 'countervalue', name = 'kills' }", sim), 20);
    EXPECT_EQ(GameParseNodesEval<int>("{ type = 'countervalue', name = 'kills' }", none), -1);
    EXPECT_EQ(GameParseNodesEval<float>("{ type = 27, ValueName = 'speed' }", Context(*mItem)), 2.5f);
    EXPECT_EQ(GameParseNodesEval<float>("{ type = 27, ValueName = 'speed' }", sim), 7.0f);
    EXPECT_EQ(GameParseNodesEval<float>("{ type = 27, ValueName = 'unset' }", Context(*mItem)), 0.0f);

    EXPECT_EQ(GameParseNodesEval<int>("{ type = 23, ValueName = 'ticks' }", mContext), 7);
    EXPECT_EQ(GameParseNodesEval<int>("{ type = 23, ValueName = 'health' }", mContext), -1);
    EXPECT_EQ(GameParseNodesEval<int>("{ type = 23, ValueName = 'ticks' }", none), -1);
    EXPECT_EQ(GameParseNodesEval<float>("{ type = 24, ValueName = 'health' }", mContext), 50.0f);
    EXPECT_EQ(GameParseNodesEval<float>("{ type = 24, ValueName = 'alive' }", mContext), 0.0f);
    EXPECT_TRUE(GameParseNodesEval<bool>("{ type = 25, ValueName = 'alive' }", mContext));
    EXPECT_FALSE(GameParseNodesEval<bool>("{ type = 25, ValueName = 'ticks' }", mContext));
    EXPECT_EQ(GameParseNodesEval<Vect2>("{ type = 26, ValueName = 'spot' }", mContext).y, 2.0f);
    EXPECT_EQ(GameParseNodesEval<Vect2>("{ type = 26, ValueName = 'health' }", mContext).x, 0.0f);
    bool loaded = true;
    GameParseNodesEval<int>("{ type = 23 }", mContext, &loaded);
    EXPECT_FALSE(loaded) << "a value reader needs ValueName";

    EXPECT_EQ(GameParseNodesEval<int>("{ type = 28, Tag = 'boss' }", sim), 1);
    EXPECT_EQ(GameParseNodesEval<int>("{ type = 28, Tag = 'meat' }", sim), 0) << "spawn tags, not attribute tags";
    mOther->Combat()->mHealth = 0.0f;
    EXPECT_EQ(GameParseNodesEval<int>("{ type = 28, Tag = 'boss' }", sim), 0) << "the living only";
    EXPECT_EQ(GameParseNodesEval<int>("{ type = 28, Tag = 'boss' }", none), 0);
}

TEST_F(GameNodesTest, RandomNodesDrawFromTheSimulationsGenerator)
{
    const Context sim(*mSim);
    constexpr long double kC = 1.0L / 4294967291.0L;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(GameParseNodesEval<int>("{ type = 21, minval = 1, maxval = 1 }", sim), 1);

    // Consecutive deterministic draws take consecutive states, against the
    // formula in extended precision.
    auto intNode = CondTest::NodeFromLua<int>("c = { type = 21, minval = 0, maxval = 3 }");
    auto floatNode = CondTest::NodeFromLua<float>("c = { type = 22, minval = -2, maxval = 6 }");
    ASSERT_TRUE(intNode && floatNode);
    uint32_t state = mSim->GetRng().GetSeed();
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        state = cDeterministicRand::Step(state);
        const int drawn = intNode->Evaluate(sim);
        EXPECT_EQ(drawn, static_cast<int>(std::trunc((4.0L * kC) * state))) << i;
        seen.insert(drawn);
        state = cDeterministicRand::Step(state);
        const float f = floatNode->Evaluate(sim);
        EXPECT_EQ(f, static_cast<float>(-2.0L + (state * kC) * 8.0L)) << i;
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(mSim->GetRng().GetSeed(), state);

    // The wall-clock kind leaves the simulation's generator alone.
    const float draw = GameParseNodesEval<float>("{ type = 22, minval = 5, maxval = 6, determ = false }", sim);
    EXPECT_GE(draw, 5.0f);
    EXPECT_LE(draw, 6.0f);
    EXPECT_EQ(mSim->GetRng().GetSeed(), state);
    EXPECT_EQ(GameParseNodesEval<int>("{ type = 21, minval = 4, maxval = 9 }", Context()), 0);

    bool loaded = true;
    GameParseNodesEval<int>("{ type = 21, minval = 4 }", sim, &loaded);
    EXPECT_FALSE(loaded);
    GameParseNodesEval<float>("{ type = 22, maxval = 4 }", sim, &loaded);
    EXPECT_FALSE(loaded);
}

TEST_F(GameNodesTest, SelectorsMoveTheEvaluationToAnotherStoreOrItem)
{
    auto* grapple = mItem->AddComponent(std::make_unique<FakeGrapple>(mItem));
    mItem->UseGrapple(grapple);
    grapple->mHeld[1] = mOther->GetGUID();
    grapple->mGrappler = mOther->GetGUID();
    mOther->GetGameItemInfo().mSelectableInventory.insert(HashI("shield"));
    mSim->mPrimary = mOther;
    const std::string other = std::to_string(mOther->GetGUID());
    struct Case {
        std::string table;
        int value;
    } const cases[] = {
        // Selector 1 keeps the item: the counter is still the item's.
        {"{ type = 29, Selector = 1, node = { type = 'countervalue', name = 'kills' } }", 3},
        {"{ type = 29, Selector = 3, GUID = " + other + ", node = { type = 'countervalue', name = 'kills' } }", 9},
        {"{ type = 29, Selector = 3, GUID = 999, node = { type = 'countervalue', name = 'kills' } }", 3},
        {"{ type = 29, Selector = 4, Tag = 'boss', node = { type = 'countervalue', name = 'kills' } }", 9},
        {"{ type = 29, Selector = 4, Tag = 'nobody', node = { type = 'countervalue', name = 'kills' } }", 3},
        {"{ type = 29, Selector = 6, Tag = 'meat', node = { type = 'countervalue', name = 'kills' } }", 3},
        {"{ type = 29, Selector = 5, GUID = 1, node = { type = 'countervalue', name = 'kills' } }", 9},
        {"{ type = 29, Selector = 5, GUID = 0, node = { type = 'countervalue', name = 'kills' } }", 3},
        {"{ type = 29, Selector = 7, node = { type = 'countervalue', name = 'kills' } }", 9},
        {"{ type = 29, Selector = 8, node = { type = 'countervalue', name = 'kills' } }", 3},
        {"{ type = 29, Selector = 42, node = { type = 'countervalue', name = 'kills' } }", 3},
    };
    const Context item(*mItem);
    for (const Case& c : cases) EXPECT_EQ(GameParseNodesEval<int>(c.table, item), c.value) << c.table;

    mItem->GetGameItemInfo().SetCollectedBy(mOther->GetGUID());
    EXPECT_EQ(
        GameParseNodesEval<int>("{ type = 29, Selector = 8, node = { type = 'countervalue', name = 'kills' } }", item),
        9);
    // Selector 2 swaps only the store: the first player's inventory, the item's counter.
    EXPECT_TRUE(
        GameParseNodesEval<bool>("{ type = 31, Selector = 2, node = { type = 'hasitem', item = 'shield' } }", item));
    EXPECT_FALSE(GameParseNodesEval<bool>("{ type = 'hasitem', item = 'shield' }", item));
    EXPECT_EQ(GameParseNodesEval<float>("{ type = 30, Selector = 1, node = { type = 27, ValueName = 'speed' } }", item),
              2.5f);
    EXPECT_EQ(
        GameParseNodesEval<Vect2>("{ type = 32, Selector = 3, GUID = 77, node = { type = 19, val = {3, 4} } }", item).x,
        3.0f);

    bool loaded = true;
    GameParseNodesEval<int>("{ type = 29, node = { type = 16, val = 1 } }", item, &loaded);
    EXPECT_FALSE(loaded) << "Selector is required";
    GameParseNodesEval<int>("{ type = 29, Selector = 1, node = { type = 17, val = 1 } }", item, &loaded);
    EXPECT_FALSE(loaded) << "the child must be of the selector's type";
}

TEST_F(GameNodesTest, IntersectsTestsAPointAgainstARegion)
{
    const char* circle = "rnode = { type = 20, Value = { Type = 3, Position = {0, 0}, Radius = 10 } }";
    EXPECT_TRUE(GameParseNodesEval<bool>(
        std::string("{ type = 15, lnode = { type = 19, val = {14, 0} }, ") + circle + " }", mContext));
    EXPECT_FALSE(GameParseNodesEval<bool>(
        std::string("{ type = 15, lnode = { type = 19, val = {14.2, 0} }, ") + circle + " }", mContext));
    EXPECT_FALSE(
        GameParseNodesEval<bool>("{ type = 15, lnode = { type = 19, val = {0, 0} }, rnode = { type = 20 } }", mContext))
        << "an empty region";
    bool loaded = true;
    GameParseNodesEval<bool>(
        "{ type = 15, lnode = { type = 19, val = {0, 0} }, rnode = { type = 21, minval = 0, maxval = 1 } }", mContext,
        &loaded);
    EXPECT_FALSE(loaded) << "only kind 20 is a region";
}

TEST_F(GameNodesTest, BinaryBodiesOfTheGameKinds)
{
    Bytes bytes;
    bytes.I(1).I(6);
    // The store's "spot" (1, 2), through a selector that keeps the store, inside the box.
    bytes.I(15).I(32).I(42).I(0).I(26).S("spot").I(20).I(2).F(0).F(0).F(5).F(5);
    bytes.I(15).I(19).F(1).F(1).I(20).I(2).F(0).F(0).F(5).F(5);                 // (1, 1) in the 5 x 5 box
    bytes.I(5).I(24).S("health").I(17).F(50);                                   // store "health" == 50
    bytes.I(4).I(28).I(int32_t(HashI("boss"))).I(16).I(1);                      // one living "boss"
    bytes.I(4).I(29).I(3).I(int32_t(mOther->GetGUID())).I(16).I(6).I(16).I(6);  // selector 3, GUID, child
    bytes.I(4).I(21).I(2).I(2).B(1).I(16).I(2);                                 // random 2..2
    BinaryReaderChecked in(bytes.Data());
    Sim::Condition condition;
    ASSERT_TRUE(condition.Load(in));
    EXPECT_EQ(in.BytesLeft(), 0u);
    Context context(*mSim);
    context.mValStore = &mStore;
    EXPECT_TRUE(condition.Evaluate(context));

    // Kinds with no binary form fail, and with them the condition.
    for (const char* name : {"valcmp", "bool", "hastag", "hasitem", "selecteditem"}) {
        Bytes b;
        b.I(int32_t(HashI(name))).I(0).I(0).I(0);
        BinaryReaderChecked bin(b.Data());
        Sim::Condition c;
        EXPECT_FALSE(c.Load(bin)) << name;
    }
    Bytes counter;
    counter.I(4).I(int32_t(HashI("countervalue"))).I(16).I(0);
    BinaryReaderChecked cin(counter.Data());
    Sim::Condition c;
    EXPECT_FALSE(c.Load(cin));
}

}  // namespace

namespace {

// Every strict prefix of a condition that uses each binary kind fails to
// load; corrupted bytes load or fail, and what loads evaluates, without
// reading outside the block.
TEST(BinaryConditionBytesTest, PrefixesFailAndCorruptionsStayInBounds)
{
    Bytes bytes;
    bytes.I(2).I(6);
    bytes.I(15).I(19).F(1).F(1).I(20).I(3).F(0).F(0).F(5).F(5);
    bytes.I(5).I(24).S("health").I(27).S("speed");
    bytes.I(4).I(28).I(7).I(23).S("ticks");
    bytes.I(11).I(29).I(3).I(0).I(21).I(-5).I(5).B(1).I(16).I(2);
    bytes.I(6).I(31).I(1).I(0).I(25).S("alive").I(3).I(18).B(0);
    bytes.I(1).I(1).I(14).I(30).I(2).I(0).I(22).F(0).F(1).B(0).I(17).F(2);
    const std::vector<char> full = bytes.Data();
    {
        BinaryReaderChecked in(full);
        Sim::Condition condition;
        ASSERT_TRUE(condition.Load(in));
        EXPECT_EQ(in.BytesLeft(), 0u);
        condition.Evaluate(Context());
    }
    for (size_t length = 0; length < full.size(); ++length) {
        const std::vector<char> prefix(full.begin(), full.begin() + long(length));
        BinaryReaderChecked in(prefix);
        Sim::Condition condition;
        EXPECT_FALSE(condition.Load(in)) << length;
        EXPECT_FALSE(condition.Evaluate(Context())) << length;
    }
    cDeterministicRand rng(12345);
    for (int i = 0; i < 3000; ++i) {
        std::vector<char> mutated = full;
        for (uint32_t flips = 1 + rng.Next() % 3; flips > 0; --flips)
            mutated[rng.Next() % mutated.size()] = char(rng.Next());
        BinaryReaderChecked in(mutated);
        Sim::Condition condition;
        condition.Load(in);
        EXPECT_LE(in.Offset(), mutated.size());
        condition.Evaluate(Context());
    }
}

}  // namespace
