#pragma once

#include <cstdint>

#include "foundation/clock.h"

// Stopwatch over the millisecond tick, with a periodic mode that paces loops.
class cTimer {
public:
    static constexpr float mFreq = 1000.0f;

    explicit cTimer(const cClock& clock = cClock::System());
    void Reset();
    double GetElapsedSeconds() const;
    void Elapsed(uint32_t& milliseconds) const;
    void StartPeriodicMode(double period);
    void WaitForPeriod();
    double WaitForPeriodLength() const;

    // These read the system clock.
    static uint64_t GetCurrentTick();
    static double GlobalTime();
    static void AccurateSleep(float seconds);
    static void LazySleep(float seconds);
    static void YieldThread();

private:
    const cClock* mClock;
    bool mPeriodic = false;
    uint64_t mNextDeadline = 0;
    uint32_t mStartTick = 0;
    double mPeriod = 0.0;
};
