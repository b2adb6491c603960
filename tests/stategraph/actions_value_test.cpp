#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "action_parse_support.h"
#include "foundation/hash.h"
#include "foundation/deterministic_rand.h"
#include "sim/game_item_info.h"
#include "sim/unlock_events.h"
#include "stategraph/actions_value.h"
#include "support/sim_harness.h"

namespace {

using action_test::MapStore;
using action_test::Parse;
using action_test::ParseAs;

class ValueActions : public test_support::SimHarness {
protected:
    Sim::Context ItemContext(Sim::cGameItem* item)
    {
        Sim::Context context(*item);
        context.mSimulation = mSim.get();
        return context;
    }
};

TEST_F(ValueActions, SetValueKindsAndConversions)
{
    const uint32_t key = Util::HashI("Speed");
    struct Case {
        const char* table;
        cVariant::eType type;
        uint32_t integer;
        float number;
        bool flag;
        Vect2 vect;
    };
    const Case cases[] = {
        {"{ Type = 'setint', var = 'speed', val = 3.9 }", cVariant::TYPE_INTEGER, 3, 0, false, {}},
        {"{ Type = 'setint', var = 'speed', val = -1 }", cVariant::TYPE_INTEGER, 4294967295u, 0, false, {}},
        {"{ Type = 'setint', var = 'speed', val = 4294967298 }", cVariant::TYPE_INTEGER, 2, 0, false, {}},
        {"{ Type = 'setint', var = 'speed' }", cVariant::TYPE_INTEGER, 0, 0, false, {}},
        {"{ Type = 'setfloat', var = 'SPEED', val = 2.5 }", cVariant::TYPE_NUMBER, 0, 2.5f, false, {}},
        {"{ Type = 'setfloat', var = 'speed' }", cVariant::TYPE_NUMBER, 0, 0.0f, false, {}},
        {"{ Type = 'setbool', var = 'speed', val = true }", cVariant::TYPE_BOOL, 0, 0, true, {}},
        {"{ Type = 'setbool', var = 'speed' }", cVariant::TYPE_BOOL, 0, 0, false, {}},
        {"{ Type = 'setvect2', var = 'speed', val = { 1, -2 } }", cVariant::TYPE_VECTOR, 0, 0, false, {1, -2}},
        {"{ Type = 'setvect2', var = 'speed' }", cVariant::TYPE_VECTOR, 0, 0, false, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        MapStore store;
        cVariant seed(true);
        seed.SetInteger(77);
        store.mValues[key] = seed;
        Sim::Context context(*mSim);
        context.mValStore = &store;
        Parse(c.table)->Do(context);
        const cVariant& v = store.mValues[key];
        ASSERT_EQ(v.GetType(), c.type);
        switch (c.type) {
            case cVariant::TYPE_INTEGER:
                EXPECT_EQ(v.GetInteger(), c.integer);
                break;
            case cVariant::TYPE_NUMBER:
                EXPECT_EQ(v.GetNumber(), c.number);
                break;
            case cVariant::TYPE_BOOL:
                EXPECT_EQ(v.GetBool(), c.flag);
                break;
            default:
                EXPECT_EQ(v.GetVect().x, c.vect.x);
                EXPECT_EQ(v.GetVect().y, c.vect.y);
        }
    }
}

TEST_F(ValueActions, UnknownKeyLogsOnceWithItsHash)
{
    MapStore store;
    Sim::Context context(*mSim);
    context.mValStore = &store;
    const size_t before = mLog.Count();
    Parse("{ Type = 'setint', var = 'nothere', val = 2 }")->Do(context);
    char expected[96];
    std::snprintf(expected, sizeof expected, "SetSimulationValue - no such hash value '%x' : PRODUCTION",
                  Util::HashI("nothere"));
    EXPECT_EQ(mLog.Count(), before + 1);
    EXPECT_EQ(mLog.Count(expected), 1);
    EXPECT_TRUE(store.mValues.empty());
}

TEST_F(ValueActions, ToggleBool)
{
    const uint32_t key = Util::HashI("open");
    struct Case {
        const char* name;
        cVariant start;
        bool expected;
    };
    const Case cases[] = {
        {"false becomes true", cVariant(false), true},
        {"true becomes false", cVariant(true), false},
        {"a number becomes true", cVariant(0.0f), true},
        {"an integer becomes true", cVariant(uint32_t(1)), true},
    };
    auto toggle = Parse("{ Type = 'togglebool', var = 'Open' }");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapStore store;
        store.mValues[key] = c.start;
        Sim::Context context(*mSim);
        context.mValStore = &store;
        toggle->Do(context);
        ASSERT_EQ(store.mValues[key].GetType(), cVariant::TYPE_BOOL);
        EXPECT_EQ(store.mValues[key].GetBool(), c.expected);
    }
}

TEST_F(ValueActions, CountersAndInventory)
{
    const uint32_t name = Util::HashI("keys");
    struct Case {
        const char* table;
        bool onItem;
        uint32_t start;     // counter (or inventory) before
        uint32_t expected;  // after
        bool inventory;     // which store the item check reads
    };
    const Case cases[] = {
        {"{ Type = 'counteraction', name = 'keys', action = 'INC' }", true, 4, 5, false},
        {"{ Type = 'counteraction', name = 'keys', action = 'increment' }", true, 4, 3, false},
        {"{ Type = 'counteraction', name = 'keys' }", true, 4, 3, false},
        {"{ Type = 'counteraction', name = 'keys', action = 'dec' }", true, 0, 0, false},
        {"{ Type = 'counteraction', name = 'keys', action = 'Set', value = 9.7 }", true, 4, 9, false},
        {"{ Type = 'counteraction', name = 'keys', action = 'add', value = 3 }", true, 4, 7, false},
        {"{ Type = 'counteraction', name = 'keys', action = 'add', value = 2 }", true, 0xFFFFFFFFu, 1, false},
        {"{ Type = 'counteraction', name = 'keys', action = 'inc', inventory = true }", true, 2, 3, true},
        {"{ Type = 'counteraction', name = 'keys', action = 'set', value = 6, inventory = true }", true, 2, 6, true},
        {"{ Type = 'counteraction', name = 'keys', action = 'dec', inventory = true }", true, 2, 1, true},
        // Without an item the simulation's counters are used; inventory is ignored, add does nothing.
        {"{ Type = 'counteraction', name = 'keys', action = 'inc' }", false, 4, 5, false},
        {"{ Type = 'counteraction', name = 'keys', action = 'set', value = 6, inventory = true }", false, 4, 6, false},
        {"{ Type = 'counteraction', name = 'keys', action = 'dec' }", false, 4, 3, false},
        {"{ Type = 'counteraction', name = 'keys', action = 'add', value = 3 }", false, 4, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        auto* item = Item(0);
        Sim::sGameItemInfo& info = item->GetGameItemInfo();
        info.mCounters[name] = c.start;
        info.mInventory[name] = c.start;
        mSim->SetCounter(name, c.start);
        auto action = Parse(c.table);
        if (c.onItem) {
            action->Do(ItemContext(item));
            EXPECT_EQ(c.inventory ? info.GetInventory(name) : info.GetCounter(name), c.expected);
            // The other store is untouched.
            EXPECT_EQ(c.inventory ? info.GetCounter(name) : info.GetInventory(name), c.start);
            EXPECT_EQ(mSim->GetCounter(name), c.start);
        } else {
            action->Do(Sim::Context(*mSim));
            EXPECT_EQ(mSim->GetCounter(name), c.expected);
        }
    }
}

TEST_F(ValueActions, TimersAndCountdowns)
{
    auto* item = Item(0);
    const uint32_t timer = Util::HashI("since");
    const uint32_t countdown = Util::HashI("fuse");
    Step(30);
    Parse("{ Type = 'resettimer', timer = 'since' }")->Do(ItemContext(item));
    Step(60);
    EXPECT_NEAR(item->GetGameItemInfo().GetTimeSince(timer), 1.0f, 1e-4f);

    // Without an item nothing happens and nothing is drawn.
    const uint32_t seedBefore = mSim->GetRng().GetSeed();
    Parse("{ Type = 'setcountdown', name = 'fuse', mean = 2, stddev = 0 }")->Do(Sim::Context(*mSim));
    EXPECT_EQ(mSim->GetRng().GetSeed(), seedBefore);
    EXPECT_TRUE(item->GetGameItemInfo().GetCountDowns().empty());

    // Deviation 0 still draws one normal sample: compare with a replay of the generator.
    cDeterministicRand replay = mSim->GetRng();
    replay.GetNormalSingle(2.0f, 0.0f);
    const Sim::sSimTime start = mSim->GetSimTime();
    Parse("{ Type = 'setcountdown', name = 'fuse', mean = 2, stddev = 0 }")->Do(ItemContext(item));
    EXPECT_EQ(mSim->GetRng().GetSeed(), replay.GetSeed());
    EXPECT_NE(mSim->GetRng().GetSeed(), seedBefore);
    const auto& countdowns = item->GetGameItemInfo().GetCountDowns();
    ASSERT_EQ(countdowns.count(countdown), 1u);
    EXPECT_NEAR(countdowns.at(countdown) - start, 2.0f, 1e-4f);
    Step(119);
    EXPECT_FALSE(item->GetGameItemInfo().IsCountDownExpired(countdown));
    Step(2);
    EXPECT_TRUE(item->GetGameItemInfo().IsCountDownExpired(countdown));
}

struct ProgressRecorder {
    explicit ProgressRecorder(Sim::cSimEventManager* events) : mEvents(events)
    {
        mEvents->AddListener<ProgressRecorder, &ProgressRecorder::OnEvent>(this);
    }
    ~ProgressRecorder() { mEvents->RemoveListener<ProgressRecorder, &ProgressRecorder::OnEvent>(this); }
    void OnEvent(const Sim::cSimEvent& event)
    {
        if (const auto* c = dynamic_cast<const Sim::cIncrementProfileCounterEvent*>(&event))
            mCounters.push_back({c->mCounter, c->mPlayerID, c->mSubjectGUID});
        if (const auto* u = dynamic_cast<const Sim::cUnlockItemEvent*>(&event)) mUnlocks.push_back(u->mItemKey);
    }
    struct sCounter {
        uint32_t mCounter;
        int mPlayer;
        uint32_t mSubject;
    };
    std::vector<sCounter> mCounters;
    std::vector<uint32_t> mUnlocks;
    Sim::cSimEventManager* mEvents;
};

TEST_F(ValueActions, ProfileCounterTargets)
{
    ProgressRecorder recorder(mSim->GetEventManager());
    auto* enemy = Item(0);
    auto* combat = enemy->AddCombat();
    auto* player = Item(0);
    player->SetPlayerID(2);
    auto* otherEnemy = Item(0);

    struct Case {
        const char* name;
        const char* table;
        Sim::cGameItem* subject;
        uint32_t lastAttacker;
        int expectedPlayer;  // -1 for no event
        uint32_t expectedSubject;
    };
    const Case cases[] = {
        {"no target", "{ Type = 'incrementprofilecounteraction', counter = 'kills' }", player, 0, -1, 0},
        {"target 5 keeps none", "{ Type = 'incrementprofilecounteraction', counter = 'kills', target = 5 }", player, 0,
         -1, 0},
        {"target 0 on a player", "{ Type = 'incrementprofilecounteraction', counter = 'kills', target = 0 }", player, 0,
         2, player->GetGUID()},
        {"target 0 on an enemy", "{ Type = 'incrementprofilecounteraction', counter = 'kills', target = 0 }", enemy, 0,
         -1, 0},
        {"target 1 hit by an enemy", "{ Type = 'incrementprofilecounteraction', counter = 'kills', target = 1 }", enemy,
         otherEnemy->GetGUID(), -1, 0},
        {"target 1 hit by player 2", "{ Type = 'incrementprofilecounteraction', counter = 'kills', target = 1 }", enemy,
         player->GetGUID(), 2, player->GetGUID()},
        {"target 1 never hit", "{ Type = 'incrementprofilecounteraction', counter = 'kills', target = 1 }", enemy,
         0xFFFFFFFFu, -1, 0},
        {"target 1 without a combat interface",
         "{ Type = 'incrementprofilecounteraction', counter = 'kills', target = 1 }", player, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.mCounters.clear();
        combat->mLastAttackerHitGUID = c.lastAttacker;
        Parse(c.table)->Do(ItemContext(c.subject));
        if (c.expectedPlayer < 0) {
            EXPECT_TRUE(recorder.mCounters.empty());
            continue;
        }
        ASSERT_EQ(recorder.mCounters.size(), 1u);
        EXPECT_EQ(recorder.mCounters[0].mCounter, Util::HashI("kills"));
        EXPECT_EQ(recorder.mCounters[0].mPlayer, c.expectedPlayer);
        EXPECT_EQ(recorder.mCounters[0].mSubject, c.expectedSubject);
    }
}

TEST_F(ValueActions, UnlockKeysReadInCNotation)
{
    ProgressRecorder recorder(mSim->GetEventManager());
    struct Case {
        const char* text;
        uint32_t key;
    };
    const Case cases[] = {{"0x10", 16}, {"010", 8}, {"abc", 0}, {"42", 42}, {"0X1F", 31}, {"4294967297", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        recorder.mUnlocks.clear();
        const std::string table = std::string("{ Type = 'unlockitem', itemKey = '") + c.text + "' }";
        Parse(table)->Do(Sim::Context(*mSim));
        ASSERT_EQ(recorder.mUnlocks.size(), 1u);
        EXPECT_EQ(recorder.mUnlocks[0], c.key);
    }
    recorder.mUnlocks.clear();
    Parse("{ Type = 'unlockitem' }")->Do(Sim::Context(*mSim));
    EXPECT_EQ(recorder.mUnlocks, std::vector<uint32_t>{0});
}

}  // namespace
