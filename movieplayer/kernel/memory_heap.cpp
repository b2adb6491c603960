#include "movieplayer/kernel/memory_heap.h"

#include <new>

#include "movieplayer/kernel/sys_alloc_wrapper.h"

GMemoryHeap* GMemory::pGlobalHeap = nullptr;

namespace {

// PLACEHOLDER storage of the root's wrapper and of the global heap object.
alignas(GSysAllocWrapper) unsigned char gRootMem[sizeof(GSysAllocWrapper)];
GSysAllocWrapper* gRoot = nullptr;
alignas(GMemoryHeap) unsigned char gGlobalMem[sizeof(GMemoryHeap)];

}  // namespace

void GMemoryHeap::Init(GSysAlloc* sysAlloc)
{
    if (gRoot) return;
    gRoot = new (gRootMem) GSysAllocWrapper(sysAlloc);
}

void GMemoryHeap::CleanUp()
{
    if (!gRoot) return;
    gRoot->~GSysAllocWrapper();
    gRoot = nullptr;
}

GMemoryHeap* GMemoryHeap::CreateRootHeap(const HeapDesc& desc)
{
    if (!gRoot || GMemory::pGlobalHeap) return nullptr;
    auto* heap = new (gGlobalMem) GMemoryHeap();
    heap->Desc = desc;
    heap->Desc.HeapId = 1;
    GMemory::pGlobalHeap = heap;
    return heap;
}

void GMemoryHeap::ReleaseRootHeap()
{
    if (!GMemory::pGlobalHeap) return;
    GMemory::pGlobalHeap->~GMemoryHeap();
    GMemory::pGlobalHeap = nullptr;
}
