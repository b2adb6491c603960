// Interval timers on the movie root's clock: the function and method forms,
// one call per Advance on the timer's own period grid, clearing, timers made
// in callbacks, clips that go away, and a root without level 0.
#include <algorithm>
#include <cmath>
#include <limits>

#include "movieplayer/hostclasses/as_interval_timer.h"
#include "tests/movieplayer/hostclasses/host_class_fixture.h"

namespace {

class IntervalTimerTest : public HostClassTest {
protected:
    void SetUp() override
    {
        HostClassTest::SetUp();
        Root->SetFrameTime(1.0f / 60.0f);  // 16 ms: timers may run every 1 ms
        Counter = Fn([this](const GASFnCall& fn) {
            ++Calls;
            This.push_back(fn.ThisPtr);
            std::vector<double> args;
            for (int i = 0; i < fn.NArgs; ++i) args.push_back(fn.Arg(i)->ToNumber(fn.Env));
            Args.push_back(args);
            if (OnCall) OnCall();
        });
    }
    void TearDown() override
    {
        OnCall = nullptr;
        Counter = nullptr;
        HostClassTest::TearDown();
    }
    GASValue CounterValue() { return GASValue(GASFunctionRef(Counter.GetPtr())); }
    // Moves the root's clock to ms and runs its timers.
    void AdvanceTo(uint64_t ms)
    {
        const uint64_t now = Root->GetMovieClockMs();
        ASSERT_GE(ms, now);
        Root->Advance(float(double(ms - now) / 1000.0), 0);
        ASSERT_EQ(Root->GetMovieClockMs(), ms);
    }
    int SetInterval(std::vector<GASValue> args)
    {
        const GASValue id = CallNative(&GASScriptIntervalTimer::SetInterval, std::move(args));
        return id.IsUndefined() ? -1 : int(id.ToNumber(Env()));
    }

    GPtr<GASFunctionObject> Counter;
    unsigned Calls = 0;
    unsigned InnerCalls = 0;
    std::vector<GASObjectInterface*> This;
    std::vector<std::vector<double>> Args;
    std::function<void()> OnCall;
};

TEST_F(IntervalTimerTest, ZeroIntervalRunsAtTheNextAdvanceAndOncePerAdvance)
{
    const int id = SetInterval({CounterValue(), GASValue(0)});
    EXPECT_EQ(id, 1);
    EXPECT_EQ(Calls, 0u);
    Root->Advance(0, 0);
    EXPECT_EQ(Calls, 1u);
    ASSERT_NEAR(Root->GetFrameTime(), 1.0f / 60.0f, 1e-6f);
    Root->Advance(0.5f, 0);
    EXPECT_EQ(Calls, 2u);
    EXPECT_EQ(Root->GetMovieClockMs(), 500u);
    // The shortest usable period is a tenth of the frame time (1 ms here).
    Root->Advance(0, 0);
    EXPECT_EQ(Calls, 2u);
    AdvanceTo(Root->GetMovieClockMs() + 1);
    EXPECT_EQ(Calls, 3u);
}

TEST_F(IntervalTimerTest, LongStepsCallOnceAndKeepThePhase)
{
    // A 100 ms timer over a 1 s step: one call, next due at 1100.
    SetInterval({CounterValue(), GASValue(100)});
    AdvanceTo(1000);
    EXPECT_EQ(Calls, 1u);
    AdvanceTo(1099);
    EXPECT_EQ(Calls, 1u);
    AdvanceTo(1100);
    EXPECT_EQ(Calls, 2u);
}

TEST_F(IntervalTimerTest, LateTimerMovesToTheNextPointOfItsGrid)
{
    AdvanceTo(900);
    SetInterval({CounterValue(), GASValue(100)});  // due at 1000
    AdvanceTo(1350);
    EXPECT_EQ(Calls, 1u);
    AdvanceTo(1399);
    EXPECT_EQ(Calls, 1u);
    AdvanceTo(1400);
    EXPECT_EQ(Calls, 2u);
}

// A timer whose period and due time a test sets directly.
class GridProbe : public GASScriptIntervalTimer {
public:
    GridProbe(int32_t intervalMs, uint64_t dueMs) : GASScriptIntervalTimer(GASFunctionRef())
    {
        Interval = intervalMs;
        NextInvokeTime = dueMs;
    }
};

TEST_F(IntervalTimerTest, NextIntervalTable)
{
    struct Case {
        int32_t interval;
        uint64_t due, clock, frameMs, expected;
    } cases[] = {
        {100, 1000, 1350, 33, 400},  // next at 1400
        {100, 1000, 1000, 33, 100},  // on time: one period
        {100, 1000, 1099, 33, 100},
        {0, 1000, 1000, 33, 3},      // 30 frames a second: 3 ms at least
        {0, 1000, 1005, 16, 6},      // 1 ms grid: next at 1006
        {0, 1000, 1000, 9, 0},       // above 100 frames a second: every Advance
        {2147483647, 0, 10, 33, 2147483647},
    };
    for (const Case& c : cases) {
        const GridProbe t(c.interval, c.due);
        EXPECT_EQ(t.GetNextInterval(c.clock, c.frameMs), c.expected) << c.interval << " " << c.clock;
        // Against a plain walk along the grid: the first point after the clock.
        const uint64_t e = std::max<uint64_t>(uint64_t(c.interval), c.frameMs / 10);
        if (e) {
            uint64_t next = c.due;
            while (next <= c.clock) next += e;
            EXPECT_EQ(c.due + c.expected, next);
        }
    }
}

TEST_F(IntervalTimerTest, IntervalsAreClampedToTheIntRange)
{
    struct Case {
        double in;
        int32_t out;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-5, 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {0.9, 0},
        {10.7, 10},
        {2147483647.0, 2147483647},
        {4294967296.0, 2147483647},
        {std::numeric_limits<double>::infinity(), 2147483647},
    };
    for (const Case& c : cases) EXPECT_EQ(GASScriptIntervalTimer::ClampInterval(c.in), c.out) << c.in;

    // A NaN interval runs as 0; a negative one never becomes a 24-day wait.
    SetInterval({CounterValue(), S("soon")});
    SetInterval({CounterValue(), GASValue(-100)});
    Root->Advance(0, 0);
    EXPECT_EQ(Calls, 2u);
}

TEST_F(IntervalTimerTest, ClearingStopsATimerEvenInItsOwnCallback)
{
    int id = 0;
    OnCall = [&] { CallNative(&GASScriptIntervalTimer::ClearInterval, {GASValue(id)}); };
    id = SetInterval({CounterValue(), GASValue(10)});
    AdvanceTo(10);
    EXPECT_EQ(Calls, 1u);
    AdvanceTo(100);
    EXPECT_EQ(Calls, 1u);
    EXPECT_EQ(Root->GetTimerCount(), 0u);

    // clearTimeout clears an interval too; missing, NaN and unknown ids do nothing.
    OnCall = nullptr;
    id = SetInterval({CounterValue(), GASValue(10)});
    CallNative(&GASScriptIntervalTimer::ClearTimeout, {});
    CallNative(&GASScriptIntervalTimer::ClearTimeout, {S("x")});
    CallNative(&GASScriptIntervalTimer::ClearTimeout, {GASValue(999)});
    AdvanceTo(110);
    EXPECT_EQ(Calls, 2u);
    CallNative(&GASScriptIntervalTimer::ClearTimeout, {GASValue(id)});
    AdvanceTo(200);
    EXPECT_EQ(Calls, 2u);
}

TEST_F(IntervalTimerTest, TimeoutCallsOnceAndIsRemoved)
{
    const GASValue id = CallNative(&GASScriptIntervalTimer::SetTimeout, {CounterValue(), GASValue(50)});
    EXPECT_EQ(id.ToNumber(Env()), 1.0);
    AdvanceTo(49);
    EXPECT_EQ(Calls, 0u);
    AdvanceTo(60);
    AdvanceTo(200);
    EXPECT_EQ(Calls, 1u);
    EXPECT_EQ(Root->GetTimerCount(), 0u);
    // Ids are never reused.
    EXPECT_EQ(SetInterval({CounterValue(), GASValue(1)}), 2);
}

TEST_F(IntervalTimerTest, TimerMadeInACallbackWaitsForTheNextAdvance)
{
    GPtr<GASFunctionObject> inner = Fn([this](const GASFnCall&) { ++InnerCalls; });
    OnCall = [&] {
        if (Calls == 1) SetInterval({GASValue(GASFunctionRef(inner.GetPtr())), GASValue(0)});
    };
    SetInterval({CounterValue(), GASValue(0)});
    Root->Advance(0, 0);
    EXPECT_EQ(Calls, 1u);
    EXPECT_EQ(InnerCalls, 0u);
    Root->Advance(0.001f, 0);
    EXPECT_EQ(InnerCalls, 1u);
}

TEST_F(IntervalTimerTest, ArgumentFormsAndThis)
{
    // Function form: this is null, extra arguments follow.
    SetInterval({CounterValue(), GASValue(10), GASValue(5)});
    // Object form: the object's method with the extra arguments 1 and 2.
    GPtr<GASObject> obj = NewObject();
    obj->SetMemberRaw(Env()->GetSC(), N("tick"), CounterValue());
    SetInterval({GASValue(obj.GetPtr()), S("tick"), GASValue(10), GASValue(1), GASValue(2)});
    // A method the object lacks: no call, the timer keeps trying.
    SetInterval({GASValue(obj.GetPtr()), S("missing"), GASValue(10)});
    AdvanceTo(10);
    ASSERT_EQ(Calls, 2u);
    EXPECT_EQ(This[0], nullptr);
    EXPECT_EQ(Args[0], (std::vector<double>{5}));
    EXPECT_EQ(This[1], static_cast<GASObjectInterface*>(obj.GetPtr()));
    EXPECT_EQ(Args[1], (std::vector<double>{1, 2}));
    EXPECT_EQ(Root->GetTimerCount(), 3u);

    // Forms that make no timer.
    const std::vector<std::vector<GASValue>> refused = {
        {S("tick"), GASValue(10)},                // a string first
        {CounterValue()},                         // no interval
        {GASValue(obj.GetPtr()), S("tick")},      // method form without interval
        {GASValue(3), GASValue(10)},              // a number first
    };
    for (const auto& args : refused) EXPECT_EQ(SetInterval(args), -1);
    EXPECT_EQ(Root->GetTimerCount(), 3u);
}

TEST_F(IntervalTimerTest, RemovedClipEndsItsTimers)
{
    auto clip = GPtr<EnvClip>::Adopt(new EnvClip(Root.GetPtr(), Level0.GetPtr()));
    clip->SetMemberRaw(Env()->GetSC(), N("tick"), CounterValue());
    SetInterval({GASValue(static_cast<GMvASCharacter*>(clip.GetPtr())), S("tick"), GASValue(10)});
    AdvanceTo(10);
    ASSERT_EQ(Calls, 1u);
    EXPECT_EQ(This[0], static_cast<GASObjectInterface*>(clip.GetPtr()));
    clip = nullptr;  // the last reference: the clip is gone
    AdvanceTo(20);
    EXPECT_EQ(Calls, 1u);
    AdvanceTo(30);
    EXPECT_EQ(Root->GetTimerCount(), 0u);
}

TEST_F(IntervalTimerTest, WithoutLevelZeroADueTimerWaits)
{
    GPtr<EnvClip> level1;
    std::unique_ptr<GASEnvironment> env1;
    GPtr<GMvMovieRoot> root = MakeRoot(1, &level1, &env1);
    Roots.push_back(root);
    ExtraEnvs.push_back(std::move(env1));
    root->SetFrameTime(1.0f / 60.0f);
    GASValue id = CallNative(&GASScriptIntervalTimer::SetTimeout, {CounterValue(), GASValue(10)}, ExtraEnvs.back().get());
    EXPECT_EQ(id.ToNumber(Env()), 1.0);
    root->Advance(0.05f, 0);
    root->Advance(0.05f, 0);
    EXPECT_EQ(Calls, 0u);
    EXPECT_EQ(root->GetTimerCount(), 1u);
}

}  // namespace
