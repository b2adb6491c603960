#include "movieplayer/services/interval_timer.h"

#include "movieplayer/kernel/memory_heap.h"

GASIntervalTimer::~GASIntervalTimer()
{
    GMemoryHeap::Free(pCharge);
}
