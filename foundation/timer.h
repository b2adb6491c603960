#pragma once

#include <cstdint>
#include <functional>

// Stopwatch over the millisecond tick, with a periodic mode that paces loops.
class cTimer {
public:
    static constexpr float mFreq = 1000.0f;

    cTimer();
    void Reset();
    double GetElapsedSeconds() const;
    void Elapsed(uint32_t& milliseconds) const;
    void StartPeriodicMode(double period);
    void WaitForPeriod();
    double WaitForPeriodLength() const;

    static uint64_t GetCurrentTick();
    static double GlobalTime();
    static void AccurateSleep(float seconds);
    static void LazySleep(float seconds);
    static void YieldThread();

    // Tests replace the tick source and the millisecond delay; null restores
    // SDL's. Install before starting threads that time themselves: the switch
    // is atomic, but a clock must not change under a timer that is measuring.
    // Every clock installed stays alive until exit, so a thread still reading
    // the previous one never touches freed memory.
    using TickSource = std::function<uint32_t()>;
    using DelayFunction = std::function<void(uint32_t)>;
    static void SetClockForTesting(TickSource tick, DelayFunction delay);

private:
    bool mPeriodic = false;
    uint64_t mNextDeadline = 0;
    uint32_t mStartTick = 0;
    double mPeriod = 0.0;
};
