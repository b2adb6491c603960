#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "action_parse_support.h"
#include "foundation/hash.h"
#include "foundation/deterministic_rand.h"
#include "sim/game_item_info.h"
#include "stategraph/actions_event.h"
#include "support/sim_harness.h"

namespace {

using action_test::Parse;
using test_support::GraphItem;

class EventActions : public test_support::SimHarness {
protected:
    Sim::Context ItemContext(Sim::cGameItem* item)
    {
        Sim::Context context(*item);
        context.mSimulation = mSim.get();
        return context;
    }
    static std::vector<uint32_t> Received(const GraphItem* item)
    {
        std::vector<uint32_t> out;
        for (const auto& e : item->Graph()->GetRecentEvents()) out.push_back(e.mEvent);
        return out;
    }
};

TEST_F(EventActions, GenEventFromItemAndFromLevel)
{
    auto* item = Item(0, Vect2(40.0f, -8.0f));
    const char* table =
        "{ Type = 'genevent', name = 'Boom', bone = 'hand', offset = { 1, 2 }, rotation = 0.5, flip = true }";
    Parse(table)->Do(ItemContext(item));
    Parse(table)->Do(Sim::Context(*mSim));
    Parse(table)->Do(Sim::Context());  // nothing to deliver through
    ASSERT_EQ(mEvents->mRecords.size(), 2u);
    EXPECT_EQ(mEvents->mRecords[0].mHash, Util::HashI("boom"));
    EXPECT_EQ(mEvents->mRecords[0].mSubject, item->GetGUID());
    EXPECT_EQ(mEvents->mRecords[0].mPosition.x, 40.0f);
    EXPECT_EQ(mEvents->mRecords[0].mPosition.y, -8.0f);
    EXPECT_TRUE(mEvents->mRecords[0].mFlip);
    EXPECT_EQ(mEvents->mRecords[1].mSubject, 0u);
    EXPECT_EQ(mEvents->mRecords[1].mPosition.x, 0.0f);
    EXPECT_EQ(mEvents->mRecords[1].mPosition.y, 0.0f);
}

// A sender at the origin of team 1 facing right, and receivers around it.
TEST_F(EventActions, SendEventRangeTeamAndFacing)
{
    struct Case {
        const char* name;
        const char* extra;           // keys added to the action table
        std::vector<int> receivers;  // indices of the items below that get the event
    };
    const Case cases[] = {
        {"default range reaches nobody", "", {}},
        {"defaults: other teams facing the sender", "range = 100", {0}},
        {"facing ignored", "range = 100, checkfacing = false", {0, 1}},
        {"same team only", "range = 100, sameteam = true, otherteam = false", {3}},
        {"both team flags: nobody", "range = 100, sameteam = true, otherteam = true", {}},
        {"no team flags: every team", "range = 100, otherteam = false", {0, 3}},
        {"range is strict", "range = 50", {}},
        {"target text is compared ignoring case", "range = 100, target = 'Platform_Enemies'", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* sender = Item(0, Vect2(0, 0), true);
        sender->mTeam = 1;
        std::vector<GraphItem*> items = {
            Item(0, Vect2(50, 0), false),   // 0: other team, faces the sender, at distance 50
            Item(0, Vect2(-50, 0), false),  // 1: other team, faces away
            Item(0, Vect2(150, 0), false),  // 2: other team, out of range
            Item(0, Vect2(0, 60), true),    // 3: same team; faces the sender's x? no: x equal
        };
        items[0]->mTeam = 2;
        items[1]->mTeam = 2;
        items[2]->mTeam = 2;
        items[3]->mTeam = 1;
        // Item 3 sits at x = 0 facing right, so it does not face the origin; move it left a little.
        items[3]->Physics()->SetPosition(Vect2(-10, 60));
        const std::string table = std::string("{ Type = 'sendevent', event = 'Alert', ") + c.extra + " }";
        Parse(table)->Do(ItemContext(sender));
        for (int i = 0; i < int(items.size()); ++i) {
            const bool expected = std::find(c.receivers.begin(), c.receivers.end(), i) != c.receivers.end();
            EXPECT_EQ(Received(items[i]),
                      expected ? std::vector<uint32_t>{Util::HashI("alert")} : std::vector<uint32_t>{})
                << "item " << i;
        }
        EXPECT_TRUE(Received(sender).empty());
        for (auto* item : items) mItems->Retire(item->GetGUID());
        mItems->Retire(sender->GetGUID());
        Step();
    }
}

TEST_F(EventActions, SendEventPounceTargetAndCollector)
{
    auto* sender = Item(0);
    auto* target = Item(0, Vect2(5000, 0));
    auto* collector = Item(0, Vect2(-5000, 0));
    auto pounce = Parse("{ Type = 'sendevent', event = 'grab', target = 'PounceTarget' }");
    auto collect = Parse("{ Type = 'sendevent', event = 'grab', target = 'collector' }");
    pounce->Do(ItemContext(sender));  // no pounce target yet
    collect->Do(ItemContext(sender));
    EXPECT_TRUE(Received(target).empty());
    EXPECT_TRUE(Received(collector).empty());
    sender->GetGameItemInfo().mPounceTarget = target->GetGUID();
    sender->GetGameItemInfo().mCollectedBy = collector->GetGUID();
    pounce->Do(ItemContext(sender));
    EXPECT_EQ(Received(target), std::vector<uint32_t>{Util::HashI("grab")});
    EXPECT_TRUE(Received(collector).empty());
    collect->Do(ItemContext(sender));
    EXPECT_EQ(Received(collector), std::vector<uint32_t>{Util::HashI("grab")});
}

TEST_F(EventActions, SendEventDelaysDrawOncePerPassingReceiver)
{
    auto* sender = Item(0);
    sender->mTeam = 1;
    std::vector<GraphItem*> receivers;
    for (int i = 0; i < 6; ++i) {
        auto* r = Item(0, Vect2(10.0f + float(i), 0), false);
        r->mTeam = 2;
        receivers.push_back(r);
    }
    auto* facingAway = Item(0, Vect2(20, 0), true);  // fails the facing rule: no draw
    facingAway->mTeam = 2;
    auto* teammate = Item(0, Vect2(20, 0), false);  // fails the team rule: no draw
    teammate->mTeam = 1;

    cDeterministicRand replay = mSim->GetRng();
    Parse("{ Type = 'sendevent', event = 'later', range = 100, deferredtime = 0.5, deferredtimenoise = 1 }")
        ->Do(ItemContext(sender));
    const Sim::sSimTime now = mSim->GetSimTime();
    int immediate = 0;
    for (auto* r : receivers) {
        const float delay = 0.5f + 1.0f * replay.GetNormalSingle(0.0f, 1.0f);
        if (delay < 0.0f) {
            ++immediate;
            EXPECT_EQ(Received(r), std::vector<uint32_t>{Util::HashI("later")});
            EXPECT_TRUE(r->Graph()->GetDeferredEvents().empty());
        } else {
            EXPECT_TRUE(Received(r).empty());
            ASSERT_EQ(r->Graph()->GetDeferredEvents().size(), 1u);
            EXPECT_NEAR(r->Graph()->GetDeferredEvents()[0].mDeadline - now, delay, 1e-3f);
        }
    }
    EXPECT_EQ(mSim->GetRng().GetSeed(), replay.GetSeed());
    EXPECT_TRUE(Received(facingAway).empty());
    EXPECT_TRUE(facingAway->Graph()->GetDeferredEvents().empty());
    EXPECT_TRUE(teammate->Graph()->GetDeferredEvents().empty());
    (void)immediate;

    // Without noise no draw happens; a zero delay is processed at once.
    const uint32_t seed = mSim->GetRng().GetSeed();
    Parse("{ Type = 'sendevent', event = 'now', range = 100 }")->Do(ItemContext(sender));
    EXPECT_EQ(mSim->GetRng().GetSeed(), seed);
    EXPECT_EQ(Received(receivers[0]).back(), Util::HashI("now"));
}

TEST_F(EventActions, StateGraphEventGoToStateTagWatchOverrideLogAndBreakpoint)
{
    auto* item = Item(0);
    Parse("{ Type = 'sendstategraphevent', event = 'Poke' }")->Do(ItemContext(item));
    EXPECT_EQ(Received(item), std::vector<uint32_t>{Util::HashI("poke")});

    // A state that no graph has: the move is refused but the log still records it as taken.
    item->Graph()->ClearTransitionLog();
    Parse("{ Type = 'gotostate', state = 'nowhere', source_file = 'sg.lua', source_file_line = 12.8 }")
        ->Do(ItemContext(item));
    ASSERT_EQ(item->Graph()->GetTransitionLog().size(), 1u);
    const auto& entry = item->Graph()->GetTransitionLog()[0];
    EXPECT_TRUE(entry.mTaken);
    EXPECT_EQ(entry.mDestinationHash, Util::HashI("nowhere"));
    EXPECT_EQ(entry.mSourceFileHash, Util::HashI("sg.lua"));
    EXPECT_EQ(entry.mSourceLine, 12u);

    auto watch = Parse("{ Type = 'addtagwatch', tag = 'armed', event = 'disarmed' }");
    watch->Do(ItemContext(item));
    watch->Do(ItemContext(item));
    ASSERT_EQ(item->Graph()->GetTagWatches().size(), 2u);
    EXPECT_EQ(item->Graph()->GetTagWatches()[1].mTagToWatch, Util::HashI("armed"));
    EXPECT_EQ(item->Graph()->GetTagWatches()[1].mGenEventToSend, Util::HashI("disarmed"));

    Parse("{ Type = 'playoverrideanim', anim = 'wave' }")->Do(ItemContext(item));
    EXPECT_TRUE(item->Graph()->IsPlayingOverride());

    // Data text is never a format.
    Parse("{ Type = 'logaction', string = '100%s %d %n done' }")->Do(Sim::Context());
    EXPECT_EQ(mLog.Count("SCRIPT LOG: 100%s %d %n done"), 1);

    // Without an item none of them does anything.
    const size_t events = mEvents->mRecords.size();
    for (const char* t : {"{ Type = 'sendstategraphevent', event = 'Poke' }", "{ Type = 'gotostate', state = 'x' }",
                          "{ Type = 'addtagwatch', tag = 'a' }", "{ Type = 'playoverrideanim', anim = 'a' }",
                          "{ Type = 'sendevent', range = 100 }", "{ Type = 'bp', name = 'here' }"})
        Parse(t)->Do(Sim::Context(*mSim));
    EXPECT_EQ(mEvents->mRecords.size(), events);
}

}  // namespace
