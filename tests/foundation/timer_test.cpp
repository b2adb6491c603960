#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/timer.h"

namespace {

// A millisecond clock under the test's control. Each delay advances it by the
// requested time (or by a fixed step, to model naps that over- or undershoot).
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cTimer::SetClockForTesting(
            [this] {
                ++mReads;
                const uint32_t now = mNow;
                mNow += mAdvancePerRead;
                return now;
            },
            [this](uint32_t ms) {
                mDelays.push_back(ms);
                mNow += mDelayStep != 0 ? mDelayStep : ms;
            });
    }
    void TearDown() override { cTimer::SetClockForTesting(nullptr, nullptr); }

    uint32_t mNow = 1000;
    uint32_t mAdvancePerRead = 0;
    uint32_t mDelayStep = 0;
    int mReads = 0;
    std::vector<uint32_t> mDelays;
};

TEST_F(TimerTest, ElapsedMeasuresFromStartAcrossTickWrap)
{
    cTimer timer;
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

TEST_F(TimerTest, GlobalTimeAndCurrentTickReadTheClock)
{
    mNow = 2500;
    EXPECT_EQ(cTimer::GetCurrentTick(), 2500u);
    EXPECT_DOUBLE_EQ(cTimer::GlobalTime(), 2.5);
}

// 1/120 s truncates to 8 ms. After a 50 ms stall the loop catches up with six
// immediate returns and the seventh call waits again.
TEST_F(TimerTest, PeriodicModeCatchesUpAfterStallWithoutDrift)
{
    cTimer timer;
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
    cTimer timer;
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
        cTimer paced;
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
    cTimer timer;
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
    cTimer timer;
    timer.StartPeriodicMode(0.5);  // deadline 500
    mNow = 100;
    EXPECT_DOUBLE_EQ(timer.WaitForPeriodLength(), 0.4 * 0.5);
    mNow = 600;
    EXPECT_DOUBLE_EQ(timer.WaitForPeriodLength(), 0.0);
}

TEST_F(TimerTest, AccurateSleepPollsUntilPastTheDuration)
{
    // Zero seconds: the first reading past the start ends the wait.
    mAdvancePerRead = 1;
    cTimer::AccurateSleep(0.0f);
    EXPECT_EQ(mReads, 3);  // start, remainder check, one poll
    EXPECT_EQ(mNow, 1003u);

    // Under 10 ms: no nap, polls up to the first reading past 5.5 ms.
    mNow = 0;
    mReads = 0;
    cTimer::AccurateSleep(0.0055f);
    EXPECT_EQ(mReads, 7);  // 0, 1, then polls 2..6
    EXPECT_TRUE(mDelays.empty());
}

// Threads keep reading the clock while it is switched: each reading comes
// from one whole clock (never a half-installed one), and no reader touches a
// clock after it was replaced and freed. ThreadSanitizer checks the former,
// AddressSanitizer the latter.
TEST(TimerClockSwitch, ReadersSeeWholeClocksWhileTheClockIsSwitched)
{
    // SDL starts its tick count on the first read, and that start is not
    // thread-safe: read once before the readers race for it.
    (void)cTimer::GetCurrentTick();
    std::atomic<bool> stop{false};
    std::atomic<int> foreign{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const uint64_t tick = cTimer::GetCurrentTick();
                // Test clocks answer 7000000 + i; the real tick stays far below.
                if (tick >= 7000000 + 200) ++foreign;
                cTimer timer;
                (void)timer.GetElapsedSeconds();
            }
        });
    }
    for (uint32_t i = 0; i < 200; ++i) {
        const uint32_t value = 7000000 + i;
        cTimer::SetClockForTesting([value] { return value; }, [](uint32_t) {});
        std::this_thread::yield();
        if (i % 3 == 0) cTimer::SetClockForTesting(nullptr, nullptr);
    }
    cTimer::SetClockForTesting(nullptr, nullptr);
    stop.store(true);
    for (auto& r : readers) r.join();
    EXPECT_EQ(foreign.load(), 0);
}

TEST(TimerRealClock, TicksNeverRunBackwards)
{
    const uint64_t first = cTimer::GetCurrentTick();
    cTimer::YieldThread();
    EXPECT_GE(cTimer::GetCurrentTick(), first);
    EXPECT_EQ(cTimer::GetCurrentTick() >> 32, 0u);
}

}  // namespace
