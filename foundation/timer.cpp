#include "foundation/timer.h"

#include <SDL.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A replacement clock. Immutable once published, so readers need no lock.
struct TestClock {
    cTimer::TickSource tick;
    cTimer::DelayFunction delay;
};

// Null means SDL's clock. Read on every tick from any thread.
std::atomic<const TestClock*> s_clock{nullptr};

uint32_t Now32()
{
    const TestClock* clock = s_clock.load(std::memory_order_acquire);
    return clock && clock->tick ? clock->tick() : SDL_GetTicks();
}

void DelayMs(uint32_t milliseconds)
{
    const TestClock* clock = s_clock.load(std::memory_order_acquire);
    if (clock && clock->delay) {
        clock->delay(milliseconds);
    } else {
        SDL_Delay(milliseconds);
    }
}

// Period in whole milliseconds, truncated toward zero.
uint64_t PeriodTicks(double period)
{
    const double ms = period * double(cTimer::mFreq);
    if (!(ms > 0.0)) return 0;
    return ms < 4294967295.0 ? uint64_t(ms) : 4294967295u;
}

}  // namespace

void cTimer::SetClockForTesting(TickSource tick, DelayFunction delay)
{
    // Retired clocks are kept rather than freed: another thread may have
    // loaded the old pointer an instant before the switch.
    static std::mutex lock;
    static std::vector<std::unique_ptr<TestClock>> installed;
    std::lock_guard<std::mutex> guard(lock);
    const TestClock* clock = nullptr;
    if (tick || delay) {
        installed.push_back(std::make_unique<TestClock>(TestClock{std::move(tick), std::move(delay)}));
        clock = installed.back().get();
    }
    s_clock.store(clock, std::memory_order_release);
}

cTimer::cTimer() : mStartTick(Now32()) {}

void cTimer::Reset()
{
    mStartTick = Now32();
    mPeriodic = false;
}

double cTimer::GetElapsedSeconds() const
{
    const uint32_t elapsed = Now32() - mStartTick;
    return double(elapsed) * 0.001;
}

void cTimer::Elapsed(uint32_t& milliseconds) const
{
    milliseconds = Now32() - mStartTick;
}

void cTimer::StartPeriodicMode(double period)
{
    const uint32_t now = Now32();
    mStartTick = now;
    // Kept in 64 bits so a deadline beyond the tick's wrap carries into the
    // upper half instead of landing in the past.
    mNextDeadline = uint64_t(now) + PeriodTicks(period);
    mPeriodic = true;
    mPeriod = period;
}

void cTimer::WaitForPeriod()
{
    for (;;) {
        const uint32_t now = Now32();
        const uint32_t left = uint32_t(mNextDeadline) - now;
        if ((mNextDeadline >> 32) == 0) {
            if (now >= mNextDeadline) break;
        } else if (int32_t(left) < 0) {
            // The deadline has carried past the 32-bit tick, so only the lower
            // halves compare; one already passed must not become a sleep of
            // nearly fifty days.
            break;
        }
        if (left == 0) break;
        // A timed sleep for the whole remainder: polling the clock kept a core
        // busy. A nap that comes back early goes round and sleeps the rest.
        DelayMs(left);
    }
    // Advance from the deadline rather than from now so the pace never drifts;
    // a caller that fell behind gets immediate returns until it catches up.
    mStartTick = uint32_t(mNextDeadline);
    mNextDeadline += PeriodTicks(mPeriod);
}

double cTimer::WaitForPeriodLength() const
{
    const uint64_t now = Now32();
    const uint64_t left = mNextDeadline > now ? mNextDeadline - now : 0;
    return double(left) * 0.001 * mPeriod;
}

uint64_t cTimer::GetCurrentTick()
{
    return Now32();
}

double cTimer::GlobalTime()
{
    return double(Now32()) * 0.001;
}

void cTimer::AccurateSleep(float seconds)
{
    const double duration = seconds;
    cTimer timer;
    while (duration - timer.GetElapsedSeconds() > 0.01) {
        usleep(10000);
    }
    // Spin out the remainder: a nap this short would overshoot.
    while (timer.GetElapsedSeconds() <= duration) {
    }
}

void cTimer::LazySleep(float seconds)
{
    const double micro = double(seconds) * 1000000.0;
    if (micro < 1.0) return;
    usleep(micro >= 4294967295.0 ? 4294967295u : useconds_t(micro));
}

void cTimer::YieldThread()
{
    sched_yield();
}
