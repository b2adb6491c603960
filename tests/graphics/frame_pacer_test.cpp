#include <gtest/gtest.h>

#include <vector>

#include "graphics/frame.h"

namespace {

using QGraphics::FramePacer;

// A clock that only moves when the test or a sleep moves it.
struct FakeTime {
    int64_t now = 1000;
    std::vector<int64_t> sleeps;
    FramePacer Pacer()
    {
        return FramePacer([this] { return now; },
                          [this](int64_t ns) {
                              sleeps.push_back(ns);
                              now += ns;
                          });
    }
};

TEST(FramePacer, SleepsTheRestOfThePeriodAndKeepsTheCadence)
{
    FakeTime t;
    FramePacer pacer = t.Pacer();
    const int64_t period = 16'000'000;
    pacer.Pace(period);  // first frame only starts the clock
    EXPECT_TRUE(t.sleeps.empty());

    t.now += 4'000'000;  // a fast frame
    pacer.Pace(period);
    EXPECT_EQ(t.sleeps, (std::vector<int64_t>{12'000'000}));

    t.now += 20'000'000;  // 4 ms late: no sleep, the next deadline keeps the cadence
    pacer.Pace(period);
    EXPECT_EQ(t.sleeps.size(), 1u);
    t.now += 1'000'000;
    pacer.Pace(period);
    EXPECT_EQ(t.sleeps.back(), 11'000'000);

    t.now += 100'000'000;  // a long stall: start anew rather than rush to catch up
    pacer.Pace(period);
    t.now += 1'000'000;
    pacer.Pace(period);
    EXPECT_EQ(t.sleeps.back(), 15'000'000);
}

TEST(FramePacer, ZeroPeriodNeverSleeps)
{
    FakeTime t;
    FramePacer pacer = t.Pacer();
    for (int i = 0; i < 3; ++i) pacer.Pace(0);
    EXPECT_TRUE(t.sleeps.empty());
}

}  // namespace
