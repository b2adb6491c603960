#pragma once

#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/sys_alloc.h"

// Brings the movie player's memory system up over the host's allocator and down again.
class GSystem {
public:
    static void Init(const GMemoryHeap::HeapDesc& rootDesc, GSysAlloc* sysAlloc);
    static void Destroy();
    static GSysAlloc* GetSysAlloc() { return pSysAlloc; }

private:
    static GSysAlloc* pSysAlloc;
};
