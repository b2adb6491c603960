#include <gtest/gtest.h>

#include <vector>

#include "foundation/timer.h"

namespace {

// A millisecond clock under the test's control. Each delay advances it by the
// requested time (or by a fixed step, to model naps that over- or undershoot).
class TimerTest : public ::testing::Test {
protected:
    struct HandClock final : cClock {
        explicit HandClock(TimerTest& test) : mTest(test) {}
        uint32_t Ticks() const override
        {
            ++mTest.mReads;
            const uint32_t now = mTest.mNow;
            mTest.mNow += mTest.mAdvancePerRead;
            return now;
        }
        void Delay(uint32_t ms) const override
        {
            mTest.mDelays.push_back(ms);
            mTest.mNow += mTest.mDelayStep != 0 ? mTest.mDelayStep : ms;
        }
        TimerTest& mTest;
    };

    uint32_t mNow = 1000;
    uint32_t mAdvancePerRead = 0;
    uint32_t mDelayStep = 0;
    int mReads = 0;
    std::vector<uint32_t> mDelays;
    HandClock mClock{*this};
};

TEST_F(TimerTest, ElapsedMeasuresFromStartAcrossTickWrap)
{
    cTimer timer(mClock);
    mNow += 1500;
    EXPECT_DOUBLE_EQ(timer.GetElapsedSeconds(), 1.5);
    uint32_t ms = 0;
    timer.Elapsed(ms);
    EXPECT_EQ(ms, 1500u);

    mNow = 0xFFFFFF00u;
    timer.Reset();
    mNow += 0x200;  // wraps past zero
    timer.Elapsed(ms);
    EXPECT_EQ(ms, 0x200u);
}

// 1/120 s truncates to 8 ms. After a 50 ms stall the loop catches up with six
// immediate returns and the seventh call waits again.
TEST_F(TimerTest, PeriodicModeCatchesUpAfterStallWithoutDrift)
{
    cTimer timer(mClock);
    timer.StartPeriodicMode(1.0 / 120.0);
    timer.WaitForPeriod();
    ASSERT_EQ(mDelays, std::vector<uint32_t>{8});
    EXPECT_EQ(mNow, 1008u);

    mNow += 50;  // stall: now 1058, deadlines 1016..1056 are all past
    mDelays.clear();
    for (int i = 0; i < 6; ++i) timer.WaitForPeriod();
    EXPECT_TRUE(mDelays.empty());
    EXPECT_EQ(mNow, 1058u);
    // Elapsed time counts from the last deadline reached, 1056.
    EXPECT_DOUBLE_EQ(timer.GetElapsedSeconds(), 0.002);

    timer.WaitForPeriod();  // next deadline 1064: six milliseconds away
    EXPECT_EQ(mDelays, std::vector<uint32_t>{6});
    EXPECT_EQ(mNow, 1064u);
}

TEST_F(TimerTest, PeriodicWaitSleepsTheRemainderWithoutPolling)
{
    cTimer timer(mClock);
    timer.StartPeriodicMode(0.040);  // deadline 1040

    // Naps that come back after 30 ms: sleep 40, then the 10 still left.
    mDelayStep = 30;
    timer.WaitForPeriod();
    EXPECT_EQ(mDelays, (std::vector<uint32_t>{40, 10}));

    // The last few milliseconds are slept too, however few: one nap, and the
    // clock is read only around it.
    struct Case {
        uint32_t left;
        uint32_t napStep;  // how far a nap moves the clock; 0: as asked
        std::vector<uint32_t> naps;
    };
    const Case cases[] = {
        {5, 0, {5}},
        {1, 0, {1}},
        {4, 1, {4, 3, 2, 1}},  // naps that come back after 1 ms: four of them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        cTimer paced(mClock);
        paced.StartPeriodicMode(0.040);
        mNow += 40 - c.left;
        mDelays.clear();
        mDelayStep = c.napStep;
        mReads = 0;
        paced.WaitForPeriod();
        EXPECT_EQ(mDelays, c.naps);
        EXPECT_EQ(mReads, int(c.naps.size()) + 1);
        EXPECT_EQ(paced.GetElapsedSeconds(), 0.0) << "the deadline was reached";
    }
}

// Near the 32-bit wrap of the tick the deadline carries into the upper half;
// a stall across the wrap must still return at once, not sleep for weeks.
TEST_F(TimerTest, PeriodicModeSurvivesTickWrap)
{
    mNow = 0xFFFFFFF0u;
    cTimer timer(mClock);
    timer.StartPeriodicMode(1.0 / 120.0);
    timer.WaitForPeriod();  // deadline 0xFFFFFFF8
    timer.WaitForPeriod();  // deadline 2^32: the tick wraps to 0
    EXPECT_EQ(mDelays, (std::vector<uint32_t>{8, 8}));
    EXPECT_EQ(mNow, 0u);

    mNow = 17;  // stall past the deadlines 8 and 16
    mDelays.clear();
    timer.WaitForPeriod();
    timer.WaitForPeriod();
    EXPECT_TRUE(mDelays.empty());
    timer.WaitForPeriod();  // deadline 24
    EXPECT_EQ(mDelays, std::vector<uint32_t>{7});
    EXPECT_EQ(mNow, 24u);

    // Starting within one period of the wrap waits the full period too.
    mNow = 0xFFFFFFFCu;
    mDelays.clear();
    timer.StartPeriodicMode(0.016);
    timer.WaitForPeriod();
    EXPECT_EQ(mDelays, std::vector<uint32_t>{16});
    EXPECT_EQ(mNow, 12u);
}

TEST_F(TimerTest, WaitForPeriodLengthScalesRemainderByPeriod)
{
    mNow = 0;
    cTimer timer(mClock);
    timer.StartPeriodicMode(0.5);  // deadline 500
    mNow = 100;
    EXPECT_DOUBLE_EQ(timer.WaitForPeriodLength(), 0.4 * 0.5);
    mNow = 600;
    EXPECT_DOUBLE_EQ(timer.WaitForPeriodLength(), 0.0);
}

TEST(TimerRealClock, TicksNeverRunBackwards)
{
    const uint64_t first = cTimer::GetCurrentTick();
    cTimer::YieldThread();
    EXPECT_GE(cTimer::GetCurrentTick(), first);
    EXPECT_EQ(cTimer::GetCurrentTick() >> 32, 0u);
}

// The static helpers and a timer made without a clock read the system clock,
// whatever clock other timers were given.
TEST(TimerRealClock, StaticsAndDefaultTimersReadTheSystemClock)
{
    struct Frozen final : cClock {
        uint32_t Ticks() const override { return 7000000; }
        void Delay(uint32_t) const override {}
    } frozen;
    const cTimer injected(frozen);
    const uint64_t before = cClock::System().Ticks();
    const uint64_t tick = cTimer::GetCurrentTick();
    const double global = cTimer::GlobalTime();
    EXPECT_GE(tick, before);
    EXPECT_LT(tick, 7000000u) << "the test process has not run for two hours";
    EXPECT_GE(global * 1000.0, double(tick));

    // AccurateSleep spins until its own system-clock timer is past 5.5 ms.
    const cTimer outer;
    cTimer::AccurateSleep(0.0055f);
    uint32_t ms = 0;
    outer.Elapsed(ms);
    EXPECT_GE(ms, 6u);
    EXPECT_EQ(injected.GetElapsedSeconds(), 0.0);
}

}  // namespace
