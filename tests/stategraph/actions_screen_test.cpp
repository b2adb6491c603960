// The item flash and controller rumble actions.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "action_parse_support.h"
#include "foundation/hash.h"
#include "sim/game_item_info.h"
#include "sim/rumble_event.h"
#include "sim/sim_events.h"
#include "stategraph/actions_screen.h"
#include "support/sim_harness.h"

namespace {

using action_test::Parse;
using action_test::ParseAs;
using ActionsScreenPairs = std::vector<std::pair<float, float>>;

ActionsScreenPairs ActionsScreenPoints(const Util::KeyframedEnvelope<float>& envelope)
{
    ActionsScreenPairs out;
    for (const auto& p : envelope.mPoints) out.emplace_back(p.mTime, p.mValue);
    return out;
}

struct RumbleRecord {
    RumbleParameters mParameters;
    int32_t mRumbleID = 0;
    int32_t mControllerID = 0;
    uint32_t mSubject = 0;
};

class RumbleRecorder {
public:
    explicit RumbleRecorder(Sim::cSimEventManager* events) : mEvents(events)
    {
        mEvents->AddListener<RumbleRecorder, &RumbleRecorder::OnEvent>(this);
    }
    ~RumbleRecorder() { mEvents->RemoveListener<RumbleRecorder, &RumbleRecorder::OnEvent>(this); }
    void OnEvent(const Sim::cSimEvent& event)
    {
        if (event.GetHashID() != Util::HashI("OnRumble")) return;
        const auto* rumble = dynamic_cast<const Sim::cRumbleEvent*>(&event);
        ASSERT_NE(rumble, nullptr);
        EXPECT_EQ(rumble->GenerateString(), "Rumble Event");
        mRecords.push_back({rumble->mParameters, rumble->mRumbleID, rumble->mControllerID, event.mSubjectGUID});
    }
    std::vector<RumbleRecord> mRecords;

private:
    Sim::cSimEventManager* mEvents;
};

class ScreenActions : public test_support::SimHarness {
protected:
    Sim::cGenericEvent EventOn(const Sim::cGameItem* subject)
    {
        return Sim::cGenericEvent(mSim.get(), subject ? subject->GetGUID() : Sim::cSimEvent::kNoSubject, Vect2(),
                                  Util::HashI("hit"), Vect2(), 0.0f, false, 0u);
    }
};

TEST_F(ScreenActions, FlashStoresIdAndTimeUntilAFinalFlash)
{
    auto* item = Item(0);
    auto* other = Item(0);
    const Sim::sGameItemInfo& info = item->GetGameItemInfo();
    struct Case {
        const char* table;
        bool onEvent;  // run from an event on the item rather than from the item
        bool stored;   // the item took this flash
        uint32_t expectID;
        bool expectFinal;
    };
    const Case cases[] = {
        {"{ Type = 'setflash', flash = 'Red' }", false, true, Util::HashI("red"), false},
        {"{ Type = 'setflash' }", true, true, 0u, false},
        {"{ Type = 'setflash', flash = 'white', final = 1 }", false, true, Util::HashI("white"), false},
        {"{ Type = 'setflash', flash = 'dying', final = true }", true, true, Util::HashI("dying"), true},
        {"{ Type = 'setflash', flash = 'red' }", false, false, Util::HashI("dying"), true},
        {"{ Type = 'setflash', flash = 'red', final = true }", true, false, Util::HashI("dying"), true},
    };
    uint32_t storedTick = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Step();
        const uint32_t tick = mSim->GetSimTime().mTick;
        if (c.stored) storedTick = tick;
        auto action = Parse(c.table);
        Sim::cGenericEvent event = EventOn(item);
        action->Do(c.onEvent ? Sim::Context(event) : Sim::Context(*item));
        EXPECT_EQ(info.mLastFlashIDSlot0, c.expectID);
        EXPECT_EQ(info.mFinalFlash, c.expectFinal);
        EXPECT_EQ(info.mLastFlashTimeSlot0.mTick, storedTick);
    }
    // No target: nothing, and the other item is untouched.
    auto action = Parse("{ Type = 'setflash', flash = 'red' }");
    Sim::cGenericEvent orphan = EventOn(nullptr);
    action->Do(Sim::Context(orphan));
    action->Do(Sim::Context(*mSim));
    EXPECT_EQ(other->GetGameItemInfo().mLastFlashIDSlot0, 0u);
}

TEST_F(ScreenActions, RumbleParse)
{
    struct Case {
        const char* table;
        float duration;
        ActionsScreenPairs envelope;
        bool looping;
        bool context;
    };
    const Case cases[] = {
        {"{ Type = 'setrumble', id = 1 }", 0.0f, {{0, 0}, {1, 0}}, false, true},
        {"{ Type = 'setrumble', id = 1, magnitude = 0.8, Envelope = { { time = 0, val = 1 } } }", 0.0f,
         {{0, 0.8f}, {1, 0.8f}}, false, true},
        {"{ Type = 'setrumble', id = 1, duration = 2, looping = true, context = false,"
         "  Envelope = { { time = 0, val = 1 }, { val = 2 }, { time = 0.5 }, 7, { time = 1, val = 0.25 } } }",
         2.0f, {{0, 1}, {1, 0.25f}}, true, false},
        {"{ Type = 'setrumble', id = 1, Envelope = {} }", 0.0f, {{0, 0}, {1, 0}}, false, true},
        {"{ Type = 'setrumble', id = 1, Envelope = { { val = 1 } } }", 0.0f, {}, false, true},
        {"{ Type = 'setrumble', id = 1, looping = 1, context = 0 }", 0.0f, {{0, 0}, {1, 0}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        auto action = ParseAs<Sim::SetRumbleAction>(c.table);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->mRumbleID, 1);
        EXPECT_EQ(action->mParameters.mDuration, c.duration);
        EXPECT_EQ(ActionsScreenPoints(action->mParameters.mEnvelope), c.envelope);
        EXPECT_EQ(action->mParameters.mLooping, c.looping);
        EXPECT_EQ(action->mContext, c.context);
    }
    EXPECT_EQ(mLog.Count("expected table while parsing Envelope"), 1);
}

// Tables without "id" take consecutive automatic ids from a process-wide
// counter, also when several loading threads read them at once; explicit ids
// (negative ones too) leave the counter alone.
TEST_F(ScreenActions, AutomaticRumbleIdsAreConsecutiveAndThreadSafe)
{
    const int32_t first = Sim::SetRumbleAction::PeekNextAutomaticID();
    EXPECT_GE(first, 1);
    EXPECT_EQ(ParseAs<Sim::SetRumbleAction>("{ Type = 'setrumble' }")->mRumbleID, first);
    EXPECT_EQ(ParseAs<Sim::SetRumbleAction>("{ Type = 'setrumble', id = -3 }")->mRumbleID, -3);
    EXPECT_EQ(ParseAs<Sim::SetRumbleAction>("{ Type = 'setrumble', id = 'x' }")->mRumbleID, first + 1);
    EXPECT_EQ(ParseAs<Sim::SetRumbleAction>("{ Type = 'setrumble' }")->mRumbleID, first + 2);

    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<std::vector<int32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&ids, t] {
            LuaObject lua;
            lua.NewState(nullptr);
            lua.DoString("action = { Type = 'setrumble' }");
            lua.PushTable("action");
            for (int i = 0; i < kEach; ++i) {
                std::unique_ptr<Sim::SimAction> action(Sim::SetRumbleAction::ParseLua(lua, nullptr));
                ids[t].push_back(static_cast<Sim::SetRumbleAction&>(*action).mRumbleID);
            }
            lua.PopTable();
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::vector<int32_t> all;
    for (const auto& list : ids) all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), size_t(kThreads * kEach));
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], first + 3 + int32_t(i));
}

TEST_F(ScreenActions, RumbleGoesToHumanPlayersOnly)
{
    auto* one = Item(0);
    auto* two = Item(0);
    auto* ai = Item(0);
    auto* prop = Item(0);
    one->SetControllerID(Sim::CONTROLLER_1);
    two->SetControllerID(Sim::CONTROLLER_0);
    ai->SetControllerID(Sim::CONTROLLER_AI);
    (void)prop;  // no controller at all

    enum eFrom { FROM_ITEM, FROM_EVENT, FROM_LEVEL };
    struct Case {
        const char* name;
        const char* table;
        Sim::cGameItem* who;
        eFrom from;
        std::vector<int32_t> controllers;  // the events' controller ids, in order
    };
    const Case cases[] = {
        {"the context's player", "{ Type = 'setrumble', id = 7, duration = 1 }", one, FROM_ITEM, {1}},
        {"the event's subject", "{ Type = 'setrumble', id = 7, duration = 1 }", two, FROM_EVENT, {0}},
        {"an AI character", "{ Type = 'setrumble', id = 7, duration = 1 }", ai, FROM_ITEM, {}},
        {"an item without a controller", "{ Type = 'setrumble', id = 7 }", prop, FROM_EVENT, {}},
        {"no player in the context", "{ Type = 'setrumble', id = 7 }", nullptr, FROM_LEVEL, {}},
        {"every human player, in list order", "{ Type = 'setrumble', id = 7, context = false }", ai, FROM_ITEM,
         {1, 0}},
        {"every human player from the level", "{ Type = 'setrumble', id = 7, context = false }", nullptr,
         FROM_LEVEL, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto action = Parse(c.table);
        RumbleRecorder recorder(mSim->GetEventManager());
        Sim::cGenericEvent event = EventOn(c.who);
        switch (c.from) {
            case FROM_ITEM: action->Do(Sim::Context(*c.who)); break;
            case FROM_EVENT: action->Do(Sim::Context(event)); break;
            case FROM_LEVEL: action->Do(Sim::Context(*mSim)); break;
        }
        std::vector<int32_t> controllers;
        for (const RumbleRecord& r : recorder.mRecords) {
            controllers.push_back(r.mControllerID);
            EXPECT_EQ(r.mRumbleID, 7);
            EXPECT_EQ(r.mSubject, Sim::cSimEvent::kNoSubject);
            EXPECT_EQ(r.mParameters.mDuration, std::string(c.table).find("duration = 1") != std::string::npos ? 1.0f
                                                                                                             : 0.0f);
        }
        EXPECT_EQ(controllers, c.controllers);
    }
}

}  // namespace
