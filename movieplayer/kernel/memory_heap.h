#pragma once

#include "movieplayer/kernel/sys_alloc.h"

// PLACEHOLDER: the heap tree is not built yet. This holds the descriptor and the
// memory-system entry points that GSystem calls, with the least behaviour start-up
// and shut-down need: the root keeps a wrapper over the host and the global heap
// is a bare object carrying its descriptor.
class GMemoryHeap {
public:
    struct HeapDesc {
        unsigned Flags = 0;
        unsigned MinAlign = 16;
        unsigned Granularity = 0x2000;
        unsigned Reserve = 0x2000;
        unsigned Threshold = 0xFFFFFFFFu;
        unsigned Limit = 0;
        unsigned HeapId = 0;
        unsigned Arena = 0;
    };

    static void Init(GSysAlloc* sysAlloc);
    static void CleanUp();
    static GMemoryHeap* CreateRootHeap(const HeapDesc& desc);
    static void ReleaseRootHeap();

    const HeapDesc& GetDesc() const { return Desc; }

private:
    HeapDesc Desc;
};

struct GMemory {
    static GMemoryHeap* pGlobalHeap;
};
