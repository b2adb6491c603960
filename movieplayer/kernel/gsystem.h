#pragma once

#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/sys_alloc.h"

// Brings the movie player's memory system up over the host's allocator and down again.
class GSystem {
public:
    static void Init(const GMemoryHeap::HeapDesc& rootDesc, GSysAlloc* sysAlloc);
    // The same over the default allocator: the simplest host needs no
    // allocator of its own.
    static void Init(const GMemoryHeap::HeapDesc& rootDesc = GMemoryHeap::HeapDesc())
    {
        Init(rootDesc, GetDefaultSysAlloc());
    }
    // The C library's aligned allocation, one for the process.
    static GSysAlloc* GetDefaultSysAlloc();
    static void Destroy();
    static GSysAlloc* GetSysAlloc() { return pSysAlloc; }

private:
    static GSysAlloc* pSysAlloc;
};
