#include "movieplayer/kernel/timer.h"

#include <sys/time.h>

uint64_t GTimer::GetTicks()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return uint64_t(tv.tv_sec) * 1000000u + uint64_t(tv.tv_usec);
}

uint64_t GTimer::GetProfileTicks()
{
    return GetTicks();
}
