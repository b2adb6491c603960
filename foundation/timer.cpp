#include "foundation/timer.h"

#include <SDL.h>
#include <sched.h>
#include <unistd.h>

namespace {

class cSystemClock final : public cClock {
public:
    uint32_t Ticks() const override { return SDL_GetTicks(); }
    void Delay(uint32_t milliseconds) const override { SDL_Delay(milliseconds); }
};

// Period in whole milliseconds, truncated toward zero.
uint64_t PeriodTicks(double period)
{
    const double ms = period * double(cTimer::mFreq);
    if (!(ms > 0.0)) return 0;
    return ms < 4294967295.0 ? uint64_t(ms) : 4294967295u;
}

}  // namespace

const cClock& cClock::System()
{
    static const cSystemClock clock;
    return clock;
}

cTimer::cTimer(const cClock& clock) : mClock(&clock), mStartTick(clock.Ticks()) {}

void cTimer::Reset()
{
    mStartTick = mClock->Ticks();
    mPeriodic = false;
}

double cTimer::GetElapsedSeconds() const
{
    const uint32_t elapsed = mClock->Ticks() - mStartTick;
    return double(elapsed) * 0.001;
}

void cTimer::Elapsed(uint32_t& milliseconds) const
{
    milliseconds = mClock->Ticks() - mStartTick;
}

void cTimer::StartPeriodicMode(double period)
{
    const uint32_t now = mClock->Ticks();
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
        const uint32_t now = mClock->Ticks();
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
        mClock->Delay(left);
    }
    // Advance from the deadline rather than from now so the pace never drifts;
    // a caller that fell behind gets immediate returns until it catches up.
    mStartTick = uint32_t(mNextDeadline);
    mNextDeadline += PeriodTicks(mPeriod);
}

double cTimer::WaitForPeriodLength() const
{
    const uint64_t now = mClock->Ticks();
    const uint64_t left = mNextDeadline > now ? mNextDeadline - now : 0;
    return double(left) * 0.001 * mPeriod;
}

uint64_t cTimer::GetCurrentTick()
{
    return cClock::System().Ticks();
}

double cTimer::GlobalTime()
{
    return double(cClock::System().Ticks()) * 0.001;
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
