#pragma once

#include <cstdint>

// The millisecond tick and the delay that timers pace themselves with. Owners
// hand one to the timers they make so tests can drive time by hand; a clock
// must outlive every timer that reads it.
class cClock {
public:
    virtual ~cClock() = default;
    // Milliseconds since an arbitrary start; wraps after about 49 days.
    virtual uint32_t Ticks() const = 0;
    virtual void Delay(uint32_t milliseconds) const = 0;

    // SDL's tick and delay; lives until exit.
    static const cClock& System();
};
