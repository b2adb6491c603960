#pragma once

#include <cstdint>

// The movie player's clock: microseconds since the epoch. Waits do not use it;
// they measure time on the monotonic clock so that setting the date cannot
// stretch or cut a time-out.
class GTimer {
public:
    static uint64_t GetTicks();
    static uint64_t GetProfileTicks();
    static double TicksToSeconds(uint64_t ticks) { return double(ticks) / 1000000.0; }
    static double ProfileTicksToSeconds(uint64_t ticks) { return double(ticks) / 1000000.0; }
};
