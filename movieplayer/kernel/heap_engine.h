#pragma once

#include <cstdint>

#include <algorithm>

#include "movieplayer/kernel/heap_bitset.h"
#include "movieplayer/kernel/heap_pagetable.h"
#include "movieplayer/kernel/heap_poison.h"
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
    // Requests up to this size round to a granule without passing 32 bits.
    static constexpr unsigned kMaxMediumRequest = 0x80000000u;

    GHeapAllocEngine(const GHeapEngineContext& ctx, GSysAlloc* sysAlloc, GMemoryHeap* heap, unsigned engineFlags,
                     unsigned minAlign, unsigned granularity, unsigned reserve, unsigned threshold, unsigned limit);
    ~GHeapAllocEngine() { FreeAll(); }
    GHeapAllocEngine(const GHeapAllocEngine&) = delete;
    GHeapAllocEngine& operator=(const GHeapAllocEngine&) = delete;

    bool IsValid() const { return Valid; }

    void* Alloc(unsigned size)
    {
        // A tiny block from a non-empty list is the common case: no call.
        if (size <= TinyMaxSize) {
            const unsigned cls = (std::max(size, 16u) - 1) >> MinAlignShift;
            if (TinyCachedBlock* b = TinyCache[cls]) return takeCachedTiny(cls, b);
            if (GHeapSegment* seg = TinyFreeSegments[cls]) return takeTiny(cls, seg);
            if (TinyCarves[cls].pNext != TinyCarves[cls].pEnd) return carveTiny(cls);
        } else if (size < Threshold && size <= kMaxMediumRequest) {
            // A medium block of the exact size freed lately, then one from the
            // segments the heap has.
            const unsigned bytes = (std::max(size, 16u) + MinAlignMask) & ~MinAlignMask;
            const unsigned n = std::max(bytes, QuickMinBytes) >> MinAlignShift;
            if (n <= kQuickClasses)
                if (QuickBlock* q = QuickLists[n]) return takeQuick(n, q);
            GHeapSegment* seg;
            if (void* p = BitSet.Alloc(bytes, &seg)) {
                seg->UseCount++;
                return p;
            }
        }
        return allocSlow(size);
    }
    void* Alloc(unsigned size, unsigned align);
    void Free(GHeapSegment* seg, void* p)
    {
        if (seg->Kind < 8) {
            if (FreeTinyInUse(seg, p)) return;
            if (giveBackTiny(seg, p) == 0) emptyTinySegment(seg);
            return;
        }
        if (seg->Kind == GHeapSegment::Seg_BitSet) {
            if (FreeMediumInUse(seg, p)) return;
            BitSet.Free(seg, p);
            if (--seg->UseCount == 0) emptyBitSetSegment(seg);
            return;
        }
        freeSlow(seg, p);
    }
    // Frees a tiny block whose segment keeps other blocks in use; false,
    // doing nothing, for any other block.
    bool FreeTinyInUse(GHeapSegment* seg, void* p)
    {
        if (seg->Kind >= 8 || seg->UseCount < 2) return false;
        const unsigned cls = seg->Kind;
        if (TinyCacheCount[cls] < kTinyCacheMax)
            cacheTiny(cls, seg, static_cast<TinyCachedBlock*>(p));
        else
            giveBackTiny(seg, p);
        return true;
    }
    // Keeps a medium block whole for the next request of its size while its
    // segment has other blocks in use (the last one goes back at once);
    // false, doing nothing, for any other block.
    bool FreeMediumInUse(GHeapSegment* seg, void* p)
    {
        if (seg->Kind != GHeapSegment::Seg_BitSet || seg->UseCount < 2 || QuickCount >= kQuickMax) return false;
        const unsigned n = BitSet.GetGranules(seg, p);
        if (n > kQuickClasses) return false;
        pushQuick(n, seg, p);
        return true;
    }
    void* Realloc(GHeapSegment* seg, void* p, unsigned newSize);
    unsigned GetUsableSize(const GHeapSegment* seg, const void* p) const;

    unsigned GetFootprint() const { return Footprint; }
    unsigned GetUsedSpace() const
    {
        return Footprint - static_cast<unsigned>(BitSet.GetFreeBytes()) - TinyFreeSpace - QuickBytes;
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
    };
    // Kept after a tiny segment's header: the segment's own free blocks, so
    // that a segment that empties goes without a walk over its blocks, and
    // its place in its class's list of segments that have free blocks.
    struct TinySegmentInfo {
        TinyBlock* pFree;
        GHeapSegment* pPrevFree;
        GHeapSegment* pNextFree;
    };
    // A freed tiny block waiting in its class's short list, whichever its
    // segment: the next request of the class takes it back without a visit
    // to the segment's own list or a change to the order of the class's
    // segments. It is not counted in its segment's use, so a segment still
    // empties; its waiting blocks then go back into its own list first.
    struct TinyCachedBlock {
        TinyCachedBlock* pNext;
        GHeapSegment* pSegment;
    };
    static constexpr unsigned kTinyCacheMax = 32;  // blocks per class
    static TinySegmentInfo* tinyInfo(GHeapSegment* seg) { return reinterpret_cast<TinySegmentInfo*>(seg + 1); }
    static const TinySegmentInfo* tinyInfo(const GHeapSegment* seg)
    {
        return reinterpret_cast<const TinySegmentInfo*>(seg + 1);
    }
    // A freed medium block waiting, still marked busy in its segment's map,
    // for a request of exactly its size: freeing and taking it again skips
    // the map, the bins and the merging, which is most of a medium block's
    // cost. Few and small enough that little memory waits this way.
    struct QuickBlock {
        QuickBlock* pNext;
        GHeapSegment* pSegment;
    };
    static constexpr unsigned kQuickClasses = 128;  // granules
    static constexpr unsigned kQuickMax = 128;      // blocks held at most

    void* allocSlow(unsigned size);
    void freeSlow(GHeapSegment* seg, void* p);
    void* allocTiny(unsigned cls);
    void* allocBitSet(unsigned size, unsigned align);
    void* allocLarge(unsigned size, unsigned align);
    bool newTinySegment(unsigned cls, bool* retry);
    // Sets up an empty segment to be cut into blocks of the class.
    void startTinySegment(unsigned cls, GHeapSegment* seg);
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
    // Tiny lists: the block freed last is the first taken, from the segment
    // freed into last, which leads its class's list.
    void pushTiny(GHeapSegment* seg, TinyBlock* b)
    {
        const unsigned cls = seg->Kind;
        TinySegmentInfo* info = tinyInfo(seg);
        if (TinyFreeSegments[cls] != seg) {
            if (info->pFree) unlinkTinySegment(cls, seg);
            info->pPrevFree = nullptr;
            info->pNextFree = TinyFreeSegments[cls];
            if (info->pNextFree) tinyInfo(info->pNextFree)->pPrevFree = seg;
            TinyFreeSegments[cls] = seg;
        }
        GHeapUnpoison(b, sizeof(TinyBlock));
        b->pNext = info->pFree;
        info->pFree = b;
        const unsigned size = (cls + 1) << MinAlignShift;
        if (size > sizeof(TinyBlock))
            GHeapPoison(reinterpret_cast<uint8_t*>(b) + sizeof(TinyBlock), size - sizeof(TinyBlock));
    }
    // A tiny block back into its segment's list: the blocks the segment
    // still has in use.
    unsigned giveBackTiny(GHeapSegment* seg, void* p)
    {
        pushTiny(seg, static_cast<TinyBlock*>(p));
        TinyFreeSpace += (seg->Kind + 1u) << MinAlignShift;
        return --seg->UseCount;
    }
    void cacheTiny(unsigned cls, GHeapSegment* seg, TinyCachedBlock* b)
    {
        GHeapUnpoison(b, sizeof(TinyCachedBlock));
        b->pNext = TinyCache[cls];
        b->pSegment = seg;
        TinyCache[cls] = b;
        ++TinyCacheCount[cls];
        seg->UseCount--;
        const unsigned size = (cls + 1) << MinAlignShift;
        TinyFreeSpace += size;
        if (size > sizeof(TinyCachedBlock))
            GHeapPoison(reinterpret_cast<uint8_t*>(b) + sizeof(TinyCachedBlock), size - sizeof(TinyCachedBlock));
    }
    void* takeCachedTiny(unsigned cls, TinyCachedBlock* b)
    {
        TinyCache[cls] = b->pNext;
        --TinyCacheCount[cls];
        b->pSegment->UseCount++;
        const unsigned size = (cls + 1) << MinAlignShift;
        TinyFreeSpace -= size;
        GHeapUnpoison(b, size);
        return b;
    }
    // Puts the waiting blocks (of one segment, or all) into their segments' lists.
    void flushTinyCache(const GHeapSegment* only = nullptr);
    // Takes the first free block of seg, the head of its class's list.
    void* takeTiny(unsigned cls, GHeapSegment* seg)
    {
        TinySegmentInfo* info = tinyInfo(seg);
        TinyBlock* b = info->pFree;
        info->pFree = b->pNext;
        if (!info->pFree) unlinkTinySegment(cls, seg);
        const unsigned size = (cls + 1) << MinAlignShift;
        GHeapUnpoison(b, size);
        seg->UseCount++;
        TinyFreeSpace -= size;
        return b;
    }
    // The next block of the class's newest segment, never used before.
    void* carveTiny(unsigned cls)
    {
        TinyCarve& c = TinyCarves[cls];
        uint8_t* p = c.pNext;
        const unsigned size = (cls + 1) << MinAlignShift;
        c.pNext = p + size;
        c.pSegment->UseCount++;
        TinyFreeSpace -= size;
        GHeapUnpoison(p, size);
        return p;
    }
    // Out of its class's list of segments with free blocks.
    void unlinkTinySegment(unsigned cls, GHeapSegment* seg)
    {
        TinySegmentInfo* info = tinyInfo(seg);
        if (info->pPrevFree)
            tinyInfo(info->pPrevFree)->pNextFree = info->pNextFree;
        else
            TinyFreeSegments[cls] = info->pNextFree;
        if (info->pNextFree) tinyInfo(info->pNextFree)->pPrevFree = info->pPrevFree;
        info->pPrevFree = info->pNextFree = nullptr;
    }
    void pushQuick(unsigned n, GHeapSegment* seg, void* p)
    {
        auto* q = static_cast<QuickBlock*>(p);
        q->pNext = QuickLists[n];
        q->pSegment = seg;
        QuickLists[n] = q;
        ++QuickCount;
        QuickBytes += n << MinAlignShift;
        seg->UseCount--;
        GHeapPoison(q + 1, (n << MinAlignShift) - sizeof(QuickBlock));
    }
    void* takeQuick(unsigned n, QuickBlock* q)
    {
        GHeapUnpoison(q, n << MinAlignShift);
        QuickLists[n] = q->pNext;
        --QuickCount;
        QuickBytes -= n << MinAlignShift;
        q->pSegment->UseCount++;
        return q;
    }
    // Gives the waiting blocks (of one segment, or all) back to the bit sets.
    void flushQuick(const GHeapSegment* only = nullptr);
    bool isDirect(const GHeapSegment* seg) const
    {
        return seg->Kind == GHeapSegment::Seg_Large && (seg->UseCount & 0x80000000u);
    }

    GHeapEngineContext Ctx;
    GMemoryHeap* pHeap;
    GSysAlloc* pSysAlloc;
    unsigned MinAlignShift;
    unsigned MinAlignMask;
    // The tiny path's fields sit together, ahead of the large bins.
    unsigned TinyMaxSize = 0;  // largest request served by tiny blocks; 0 when they are off
    unsigned TinyFreeSpace = 0;
    unsigned TinyCacheCount[8] = {};
    TinyCachedBlock* TinyCache[8] = {};
    GHeapSegment* TinyFreeSegments[8] = {};
    // A new tiny segment is cut a block at a time as blocks are asked for:
    // blocks are handed out in address order, and none is linked into a free
    // list before it has been used and freed.
    struct TinyCarve {
        uint8_t* pNext = nullptr;
        uint8_t* pEnd = nullptr;
        GHeapSegment* pSegment = nullptr;
    };
    TinyCarve TinyCarves[8] = {};
    unsigned TinySegmentCount[8] = {};  // live segments of each class
    // Segments double every second one, from the least size up to 16 times it.
    static constexpr unsigned kTinySegmentMaxGrowth = 4;
    unsigned QuickMinBytes;  // the bit set's smallest block
    unsigned QuickCount = 0;
    unsigned QuickBytes = 0;
    QuickBlock* QuickLists[kQuickClasses + 1] = {};
    GHeapSegment* Segments = nullptr;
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
    unsigned SysDirectSpace = 0;
    GHeapSegment* CachedBitSetSegment = nullptr;
    GHeapSegment* CachedTinySegment = nullptr;
    unsigned Limit;
    GHeapLimitHandler* pLimitHandler = nullptr;
    GHeapAllocBitSet2 BitSet;
};
