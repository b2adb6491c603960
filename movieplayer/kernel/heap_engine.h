#pragma once

#include <cstdint>

#include "movieplayer/kernel/heap_bitset.h"
#include "movieplayer/kernel/heap_segment.h"
#include "movieplayer/kernel/heap_types.h"
#include "movieplayer/kernel/sys_alloc.h"

class GMemoryHeap;
class GHeapBookkeeper;
class GHeapPageTable;
class GLock;

struct GHeapOtherStats {
    unsigned Segments;
    unsigned Bookkeeping;
    unsigned DynamicGranularity;
    unsigned SysDirectSpace;
};

// The tiny class used for an aligned request of (index + 1) granules.
extern const uint8_t GHeapTinyPow2AllocType[8];

// What the engines share: the root's lock, bookkeeper and the page table.
struct GHeapEngineContext {
    GLock* pRootLock;
    GHeapBookkeeper* pBookkeeper;
    GHeapPageTable* pPageTable;
};

// Interface of a heap's limit policy (the heap does not own it).
class GHeapLimitHandler {
public:
    virtual ~GHeapLimitHandler() {}
    virtual bool OnExceedLimit(GMemoryHeap* heap, unsigned overLimit) = 0;
    virtual void OnFreeSegment(GMemoryHeap* heap, unsigned freeingSize) = 0;
};

// The allocation engine of one heap: tiny blocks from per-size lists, medium
// blocks from bit-set segments, large blocks in segments of their own.
class GHeapAllocEngine {
public:
    enum EngineFlags { Flag_TinyBlocks = 0x10, Flag_DynaSize = 0x20 };

    GHeapAllocEngine(const GHeapEngineContext& ctx, GSysAlloc* sysAlloc, GMemoryHeap* heap, unsigned engineFlags,
                     unsigned minAlign, unsigned granularity, unsigned reserve, unsigned threshold, unsigned limit);
    ~GHeapAllocEngine() { FreeAll(); }
    GHeapAllocEngine(const GHeapAllocEngine&) = delete;
    GHeapAllocEngine& operator=(const GHeapAllocEngine&) = delete;

    bool IsValid() const { return Valid; }

    void* Alloc(unsigned size);
    void* Alloc(unsigned size, unsigned align);
    void Free(GHeapSegment* seg, void* p);
    void* Realloc(GHeapSegment* seg, void* p, unsigned newSize);
    unsigned GetUsableSize(const GHeapSegment* seg, const void* p) const;

    unsigned GetFootprint() const { return Footprint; }
    unsigned GetUsedSpace() const
    {
        return Footprint - static_cast<unsigned>(BitSet.GetFreeBytes()) - TinyFreeSpace;
    }
    unsigned SetLimit(unsigned limit);
    unsigned GetLimit() const { return Limit; }
    void SetLimitHandler(GHeapLimitHandler* h) { pLimitHandler = h; }
    GHeapLimitHandler* GetLimitHandler() const { return pLimitHandler; }
    void GetHeapOtherStats(GHeapOtherStats* stats) const;
    void ReleaseCachedMem();
    void FreeAll();
    void VisitSegments(GHeapSegVisitor* v) const;
    void VisitMem(GHeapMemVisitor* v, unsigned flags) const;

    unsigned GetMinAlignShift() const { return MinAlignShift; }
    unsigned GetGranularity() const { return Granularity; }
    unsigned GetSysGranularity() const { return SysGranularity; }
    unsigned GetReserve() const { return Reserve; }
    unsigned GetThreshold() const { return Threshold; }
    unsigned GetSysDirectSpace() const { return SysDirectSpace; }
    unsigned CalcDynaSize() const;

private:
    struct TinyBlock {
        TinyBlock* pNext;
        TinyBlock* pPrev;
    };

    void* allocTiny(unsigned cls);
    void* allocBitSet(unsigned size, unsigned align);
    void* allocLarge(unsigned size, unsigned align);
    bool newTinySegment(unsigned cls, bool* retry);
    bool newBitSetSegment(unsigned size, unsigned align, bool* retry);
    GHeapSegment* allocSegment(unsigned kind, uint64_t dataSize, unsigned align, unsigned bitmapBytes, bool* retry);
    GHeapSegment* allocSegmentNoGranulator(unsigned size, unsigned align, bool* retry);
    bool overLimit(uint64_t dataSize, bool* retry);
    void freeSegment(GHeapSegment* seg);
    void releaseTinySegment(GHeapSegment* seg);
    void emptyBitSetSegment(GHeapSegment* seg);
    void emptyTinySegment(GHeapSegment* seg);
    void* reallocLarge(GHeapSegment* seg, void* p, unsigned size);
    void* moveBlock(GHeapSegment* seg, void* p, unsigned oldSize, unsigned size, unsigned align);
    void pushTiny(unsigned cls, TinyBlock* b);
    TinyBlock* popTiny(unsigned cls);
    void unlinkTiny(unsigned cls, TinyBlock* b);
    bool isDirect(const GHeapSegment* seg) const
    {
        return seg->Kind == GHeapSegment::Seg_Large && (seg->UseCount & 0x80000000u);
    }

    GHeapEngineContext Ctx;
    GMemoryHeap* pHeap;
    GSysAlloc* pSysAlloc;
    unsigned MinAlignShift;
    unsigned MinAlignMask;
    GHeapAllocBitSet2 BitSet;
    GHeapSegment* Segments = nullptr;
    TinyBlock* TinyFreeLists[8] = {};
    bool AllowTinyBlocks;
    bool AllowDynaSize;
    bool Valid = false;
    bool HasRealloc = false;
    unsigned SysGranularity;
    unsigned Granularity;
    unsigned Reserve;
    unsigned Threshold;
    unsigned SysDirectThreshold = 0;
    unsigned Footprint = 0;
    unsigned TinyFreeSpace = 0;
    unsigned SysDirectSpace = 0;
    GHeapSegment* CachedBitSetSegment = nullptr;
    GHeapSegment* CachedTinySegment = nullptr;
    unsigned Limit;
    GHeapLimitHandler* pLimitHandler = nullptr;
};
