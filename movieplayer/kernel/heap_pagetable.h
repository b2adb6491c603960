#pragma once

#include "movieplayer/kernel/heap_granulator.h"
#include "movieplayer/kernel/heap_segment.h"
#include "movieplayer/kernel/heap_types.h"

class GSysAllocWrapper;

// Page-table tables come from here: a page granulator over the root's wrapper.
class GHeapStarter {
public:
    explicit GHeapStarter(GSysAlloc* sysAlloc) : Granulator(sysAlloc, 256, 0x4000, 4096) {}
    void* Alloc(unsigned size, unsigned align) { return Granulator.Alloc(size, align); }
    void Free(void* p, unsigned size, unsigned align) { Granulator.Free(p, size, align); }
    void VisitSegments(GHeapSegVisitor* v, unsigned catSeg, unsigned catUnused) const
    {
        Granulator.VisitSegments(v, catSeg, catUnused);
    }
    void VisitMem(GHeapMemVisitor* v, unsigned catFree) const { Granulator.VisitMem(v, 0, catFree); }
    unsigned GetFootprint() const { return Granulator.GetFootprint(); }
    unsigned GetUsedSpace() const { return Granulator.GetUsedSpace(); }

private:
    GHeapGranulator Granulator;
};

// Maps every 4 KiB page of every segment to its header. The 47-bit user address
// space is covered by a static top level (bits 46..30), middle tables of 1024
// one-MiB entries and leaf tables of 256 page slots: three reads, no lock.
class GHeapPageTable {
public:
    static constexpr unsigned kTopBits = 17;
    static constexpr unsigned kMidEntries = 1024;
    static constexpr unsigned kLeafSlots = 256;
    static constexpr UPInt kAddressLimit = UPInt(1) << 47;

    void Init(GHeapStarter* starter);
    void SetStarter(GHeapStarter* starter) { pStarter = starter; }

    bool MapRange(void* p, UPInt size);
    void UnmapRange(void* p, UPInt size);
    void SetSegmentInRange(UPInt start, UPInt size, GHeapSegment* seg);
    bool RemapRange(void* p, UPInt newSize, UPInt oldSize);

    GHeapSegment* GetSegment(UPInt p) const
    {
        if (p >= kAddressLimit) return nullptr;
        const Mid* mid = Top[p >> 30];
        if (!mid) return nullptr;
        GHeapSegment* const* leaf = mid->Entries[(p >> 20) & (kMidEntries - 1)].pTable;
        return leaf ? leaf[(p >> 12) & (kLeafSlots - 1)] : nullptr;
    }

private:
    struct MidEntry {
        GHeapSegment** pTable;
        UPInt UseCount;
    };
    struct Mid {
        MidEntry Entries[kMidEntries];
        UPInt UseCount;  // entries with a leaf table
    };

    bool mapMiB(UPInt mib);
    void unmapMiB(UPInt mib);

    GHeapStarter* pStarter;
    Mid* Top[UPInt(1) << kTopBits];
};

// The one page table of the memory system, or null while it is down.
extern GHeapPageTable* GHeapGlobalPageTable;
