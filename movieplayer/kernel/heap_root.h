#pragma once

#include "movieplayer/kernel/heap_bitset.h"
#include "movieplayer/kernel/heap_pagetable.h"
#include "movieplayer/kernel/lock.h"
#include "movieplayer/kernel/sys_alloc_wrapper.h"

// Allocator of segment headers, heap objects and arena records: 16-byte
// granules in segments whose header sits at their own start.
class GHeapBookkeeper {
public:
    GHeapBookkeeper(GSysAlloc* sysAlloc, GHeapPageTable* pageTable);
    void* Alloc(unsigned size);
    void Free(void* p, unsigned size);
    void VisitSegments(GHeapSegVisitor* v, unsigned catSeg, unsigned catUnused) const;
    void VisitMem(GHeapMemVisitor* v, unsigned flags) const;
    unsigned GetFootprint() const { return Footprint; }
    unsigned GetUsedSpace() const { return Footprint - static_cast<unsigned>(Allocator.GetFreeBytes()); }

private:
    GSysAlloc* pSysAlloc;
    GHeapPageTable* pPageTable;
    unsigned Granularity;
    GHeapSegment* Segments = nullptr;
    GHeapAllocBitSet1 Allocator{4};
    unsigned Footprint = 0;
};

// What all heaps share; one, in static storage.
class GHeapRoot {
public:
    explicit GHeapRoot(GSysAlloc* host, GHeapPageTable* pageTable);
    ~GHeapRoot();

    GSysAllocWrapper AllocWrapper;
    GHeapStarter Starter;
    GHeapBookkeeper Bookkeeper;
    GLock RootLock;
    GSysAllocWrapper** pArenas = nullptr;
    unsigned NumArenas = 0;

    GSysAllocWrapper* GetArena(unsigned arena) const;
    bool CreateArena(unsigned index, GSysAlloc* host);
    bool DestroyArena(unsigned index);
    bool ArenaIsEmpty(unsigned index) const;
    void DestroyAllArenas();
};

extern GHeapRoot* GHeapGlobalRoot;
