#include "movieplayer/kernel/heap_engine.h"

#include <algorithm>
#include <cstring>

#include "movieplayer/kernel/heap_pagetable.h"
#include "movieplayer/kernel/heap_poison.h"
#include "movieplayer/kernel/heap_root.h"
#include "movieplayer/kernel/lock.h"

using namespace GHeap;

const uint8_t GHeapTinyPow2AllocType[8] = {0, 1, 3, 3, 7, 7, 7, 7};

namespace {

// A limit handler that keeps answering "try again" without making room must
// not hold a request forever.
constexpr int kMaxRetries = 64;

UPInt HeapEngineAddrOf(const void* p)
{
    return reinterpret_cast<UPInt>(p);
}

}  // namespace

GHeapAllocEngine::GHeapAllocEngine(const GHeapEngineContext& ctx, GSysAlloc* sysAlloc, GMemoryHeap* heap,
                                   unsigned engineFlags, unsigned minAlign, unsigned granularity, unsigned reserve,
                                   unsigned threshold, unsigned limit)
    : Ctx(ctx),
      pHeap(heap),
      pSysAlloc(sysAlloc),
      // A granule is never below 16 bytes, whatever alignment is asked for.
      MinAlignShift(std::max(UpperBit(std::max(minAlign, 1u)), 4u)),
      MinAlignMask((1u << MinAlignShift) - 1),
      AllowTinyBlocks((engineFlags & Flag_TinyBlocks) != 0),
      AllowDynaSize((engineFlags & Flag_DynaSize) != 0),
      SysGranularity(kPageSize),
      Granularity(static_cast<unsigned>(std::min<uint64_t>(RoundUp(std::max(granularity, 1u), kPageSize),
                                                           RoundDown(kMaxSize, kPageSize)))),
      Reserve(static_cast<unsigned>(std::min<uint64_t>(RoundUp(reserve, Granularity), RoundDown(kMaxSize, Granularity)))),
      Threshold(threshold),
      Limit(limit),
      BitSet(MinAlignShift)
{
    QuickMinBytes = (GHeap::kBitSetMinBlock + MinAlignMask) & ~MinAlignMask;
    GSysAlloc::Info info = {};
    sysAlloc->GetInfo(&info);
    HasRealloc = info.HasRealloc;
    SysGranularity = std::max(info.Granularity, kPageSize);
    SysDirectThreshold = info.SysDirectThreshold;
    Granularity = static_cast<unsigned>(std::min<uint64_t>(RoundUp(Granularity, SysGranularity),
                                                           RoundDown(kMaxSize, SysGranularity)));
    if (info.MaxHeapGranularity) {
        const unsigned maxGran = static_cast<unsigned>(RoundUp(info.MaxHeapGranularity, kPageSize));
        if (maxGran < Granularity) {
            Granularity = maxGran;
            AllowTinyBlocks = false;
            AllowDynaSize = false;
        }
    }
    if (Threshold && Threshold < 32 * SysGranularity) Threshold = 32 * SysGranularity;
    if (SysDirectThreshold) {
        Threshold = std::min(Threshold, SysDirectThreshold);
        if (Threshold < kPageSize) Threshold = kPageSize;
        const unsigned cap = static_cast<unsigned>(RoundUp(SysDirectThreshold, kPageSize));
        Granularity = std::min(Granularity, cap);
        SysGranularity = std::min(SysGranularity, cap);
        Reserve = std::min(Reserve, SysDirectThreshold);
        AllowDynaSize = false;
    }
    TinyMaxSize = AllowTinyBlocks ? 8u << MinAlignShift : 0;
    if (Reserve == 0) {
        Valid = true;
    } else {
        GLock::Locker lock(Ctx.pRootLock);
        bool retry = false;
        Valid = newBitSetSegment(Reserve, 0, &retry);
    }
}

unsigned GHeapAllocEngine::CalcDynaSize() const
{
    if (!AllowDynaSize) return Granularity;
    const uint64_t want = RoundUp((uint64_t(GetUsedSpace()) + 16) / 16, Granularity);
    const uint64_t pow2 = uint64_t(1) << UpperBit(want);
    return static_cast<unsigned>(std::clamp<uint64_t>(pow2, Granularity, uint64_t(4) * Granularity));
}

// ---------------------------------------------------------------------------
// Allocation

void* GHeapAllocEngine::allocSlow(unsigned size)
{
    const uint64_t bytes = RoundUpPow2(std::max(size, 16u), uint64_t(MinAlignMask) + 1);
    if (bytes > kMaxSize) return nullptr;
    if (AllowTinyBlocks && bytes <= (uint64_t(8) << MinAlignShift)) {
        if (void* p = allocTiny(static_cast<unsigned>((bytes - 1) >> MinAlignShift))) return p;
    }
    // The asked size decides the path, so one byte under the threshold stays medium.
    if (size < Threshold) return allocBitSet(static_cast<unsigned>(bytes), 0);
    return allocLarge(static_cast<unsigned>(bytes), kPageSize);
}

void* GHeapAllocEngine::Alloc(unsigned size, unsigned align)
{
    if (align == 0 || align - 1 <= MinAlignMask) return Alloc(size);
    if (!IsPow2(align)) return nullptr;
    const uint64_t bytes = RoundUpPow2(std::max<uint64_t>({size, 16u, align}), align);
    if (bytes > kMaxSize) return nullptr;
    if (AllowTinyBlocks && bytes <= (uint64_t(8) << MinAlignShift)) {
        const unsigned cls = GHeapTinyPow2AllocType[(bytes - 1) >> MinAlignShift];
        if (void* p = allocTiny(cls)) return p;
    }
    if (std::max(size, align) < Threshold) return allocBitSet(static_cast<unsigned>(bytes), align);
    return allocLarge(static_cast<unsigned>(bytes), align);
}

void* GHeapAllocEngine::allocTiny(unsigned cls)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (TinyCache[cls]) return takeCachedTiny(cls, TinyCache[cls]);
        if (TinyFreeSegments[cls]) return takeTiny(cls, TinyFreeSegments[cls]);
        if (TinyCarves[cls].pNext != TinyCarves[cls].pEnd) return carveTiny(cls);
        bool retry = false;
        GLock::Locker lock(Ctx.pRootLock);
        if (newTinySegment(cls, &retry)) return carveTiny(cls);
    }
    return nullptr;
}

void GHeapAllocEngine::flushQuick(const GHeapSegment* only)
{
    for (unsigned n = 1; n <= kQuickClasses; ++n) {
        QuickBlock** link = &QuickLists[n];
        while (QuickBlock* q = *link) {
            if (only && q->pSegment != only) {
                link = &q->pNext;
                continue;
            }
            *link = q->pNext;
            --QuickCount;
            QuickBytes -= n << MinAlignShift;
            GHeapSegment* seg = q->pSegment;
            GHeapUnpoison(q, n << MinAlignShift);
            BitSet.Free(seg, q);
        }
    }
}

void GHeapAllocEngine::flushTinyCache(const GHeapSegment* only)
{
    for (unsigned cls = only ? only->Kind : 0; cls < (only ? only->Kind + 1u : 8u); ++cls) {
        TinyCachedBlock** link = &TinyCache[cls];
        while (TinyCachedBlock* b = *link) {
            GHeapSegment* seg = b->pSegment;
            if (only && seg != only) {
                link = &b->pNext;
                continue;
            }
            *link = b->pNext;
            --TinyCacheCount[cls];
            // Free space already counts the block; it only changes lists.
            pushTiny(seg, reinterpret_cast<TinyBlock*>(b));
        }
    }
}

void* GHeapAllocEngine::allocBitSet(unsigned size, unsigned align)
{
    for (int attempt = 0; attempt < kMaxRetries; ++attempt) {
        GHeapSegment* seg = nullptr;
        void* p = align ? BitSet.Alloc(size, align, &seg) : BitSet.Alloc(size, &seg);
        if (p) {
            seg->UseCount++;
            return p;
        }
        // The waiting blocks are tried, merged again, before a new segment.
        if (QuickCount) {
            flushQuick();
            continue;
        }
        bool retry = false;
        GLock::Locker lock(Ctx.pRootLock);
        if (!newBitSetSegment(size, align, &retry) && !retry) return nullptr;
    }
    return nullptr;
}

void* GHeapAllocEngine::allocLarge(unsigned size, unsigned align)
{
    if (SysDirectThreshold && size >= SysDirectThreshold) {
        for (int attempt = 0; attempt < kMaxRetries; ++attempt) {
            bool retry = false;
            GLock::Locker lock(Ctx.pRootLock);
            if (GHeapSegment* seg = allocSegmentNoGranulator(size, align, &retry)) {
                SysDirectSpace += seg->DataSize;
                return seg->pData;
            }
            if (!retry) break;
        }
    }
    const uint64_t dataSize = RoundUp(RoundUp(size, align), SysGranularity);
    for (int attempt = 0; attempt < kMaxRetries; ++attempt) {
        bool retry = false;
        GLock::Locker lock(Ctx.pRootLock);
        if (GHeapSegment* seg = allocSegment(GHeapSegment::Seg_Large, dataSize, align, 0, &retry)) {
            seg->UseCount = 1;
            SysDirectSpace += seg->DataSize;
            return seg->pData;
        }
        if (!retry) break;
    }
    return nullptr;
}

bool GHeapAllocEngine::newTinySegment(unsigned cls, bool* retry)
{
    const unsigned block = (cls + 1) << MinAlignShift;
    // A class in heavy use gets bigger segments: each one is a trip to the
    // system allocator and the page table. The first ones stay small for
    // heaps with few blocks.
    const uint64_t least = std::max<uint64_t>(kPageSize, RoundUp(4 * block, kPageSize));
    const unsigned growth = std::min(TinySegmentCount[cls] / 2u, kTinySegmentMaxGrowth);
    uint64_t dataSize = std::max(least, std::min(least << growth, uint64_t(Granularity)));
    // Growing must not cost a block that the least segment would give:
    // near the limit, or when the system has no room for the bigger one.
    if (Limit && pLimitHandler && uint64_t(Footprint) + dataSize > Limit) dataSize = least;
    // The empty segment kept for reuse serves this class as it is: blocks of
    // several sizes coming and going would otherwise keep giving one back to
    // the system and the page table while taking another.
    if (GHeapSegment* seg = CachedTinySegment; seg && seg->UseCount == 0 && seg->DataSize >= least) {
        CachedTinySegment = nullptr;
        const unsigned old = seg->Kind;
        if (TinyCarves[old].pSegment == seg) TinyCarves[old] = TinyCarve();
        if (tinyInfo(seg)->pFree) unlinkTinySegment(old, seg);
        --TinySegmentCount[old];
        // Counted again, whole, as free space when it starts over.
        TinyFreeSpace -= seg->DataSize;
        seg->Kind = static_cast<uint16_t>(cls);
        startTinySegment(cls, seg);
        return true;
    }
    GHeapSegment* seg = allocSegment(cls, dataSize, kPageSize, sizeof(TinySegmentInfo), retry);
    if (!seg && !*retry && dataSize > least) seg = allocSegment(cls, least, kPageSize, sizeof(TinySegmentInfo), retry);
    if (!seg) return false;
    startTinySegment(cls, seg);
    return true;
}

void GHeapAllocEngine::startTinySegment(unsigned cls, GHeapSegment* seg)
{
    const unsigned block = (cls + 1) << MinAlignShift;
    *tinyInfo(seg) = TinySegmentInfo();
    ++TinySegmentCount[cls];
    const unsigned count = seg->DataSize / block;
    GHeapPoison(seg->pData, seg->DataSize);
    TinyCarves[cls] = {seg->pData, seg->pData + count * block, seg};
    TinyFreeSpace += seg->DataSize;
}

bool GHeapAllocEngine::newBitSetSegment(unsigned size, unsigned align, bool* retry)
{
    const uint64_t a = std::max<uint64_t>(align, MinAlignMask + 1);
    const uint64_t data = RoundUp(size + (a > kPageSize ? a : 0), a);
    unsigned unit = CalcDynaSize();
    uint64_t dataSize = RoundUp(data, unit);
    GHeapSegment* seg = nullptr;
    if (dataSize <= kMaxSize)
        seg = allocSegment(GHeapSegment::Seg_BitSet, dataSize, kPageSize,
                           GHeapAllocBitSet2::GetBitSetWords(static_cast<unsigned>(dataSize), MinAlignShift) * 4,
                           retry);
    if (!seg && *retry && unit != Granularity) {
        dataSize = RoundUp(data, Granularity);
        if (dataSize <= kMaxSize)
            seg = allocSegment(GHeapSegment::Seg_BitSet, dataSize, kPageSize,
                               GHeapAllocBitSet2::GetBitSetWords(static_cast<unsigned>(dataSize), MinAlignShift) * 4,
                               retry);
    }
    if (!seg) return false;
    BitSet.InitSegment(seg);
    return true;
}

bool GHeapAllocEngine::overLimit(uint64_t dataSize, bool* retry)
{
    if (!Limit || uint64_t(Footprint) + dataSize <= Limit || !pLimitHandler) return false;
    const unsigned over = static_cast<unsigned>(std::min<uint64_t>(Footprint + dataSize - Limit, kMaxSize));
    // The handler frees caches and collects, which takes other heaps' locks;
    // those are taken before the root lock everywhere else, so it runs with
    // the root lock released. This heap stays under its own lock, and every
    // caller looks at the segments afresh after the call.
    Ctx.pRootLock->Unlock();
    *retry = pLimitHandler->OnExceedLimit(pHeap, over);
    Ctx.pRootLock->DoLock();
    return true;
}

GHeapSegment* GHeapAllocEngine::allocSegment(unsigned kind, uint64_t dataSize, unsigned align, unsigned bitmapBytes,
                                             bool* retry)
{
    *retry = false;
    if (dataSize == 0 || dataSize > kMaxSize) return nullptr;
    if (overLimit(dataSize, retry)) return nullptr;
    const unsigned selfSize = static_cast<unsigned>(RoundUp(sizeof(GHeapSegment) + bitmapBytes, 16));
    auto* seg = static_cast<GHeapSegment*>(Ctx.pBookkeeper->Alloc(selfSize));
    if (!seg) return nullptr;
    const unsigned dataAlign = std::max(align, kPageSize);
    void* data = pSysAlloc->Alloc(static_cast<unsigned>(dataSize), dataAlign);
    if (!data || !Ctx.pPageTable->MapRange(data, dataSize)) {
        if (data) pSysAlloc->Free(data, static_cast<unsigned>(dataSize), dataAlign);
        Ctx.pBookkeeper->Free(seg, selfSize);
        return nullptr;
    }
    seg->SelfSize = selfSize;
    seg->Kind = static_cast<uint16_t>(kind);
    seg->AlignShift = static_cast<uint16_t>(UpperBit(std::max(align, 1u)));
    seg->UseCount = 0;
    seg->pHeap = pHeap;
    seg->DataSize = static_cast<unsigned>(dataSize);
    seg->pData = static_cast<uint8_t*>(data);
    Ctx.pPageTable->SetSegmentInRange(HeapEngineAddrOf(data), dataSize, seg);
    seg->pPrev = nullptr;
    seg->pNext = Segments;
    if (Segments) Segments->pPrev = seg;
    Segments = seg;
    Footprint += seg->DataSize;
    return seg;
}

GHeapSegment* GHeapAllocEngine::allocSegmentNoGranulator(unsigned size, unsigned align, bool* retry)
{
    *retry = false;
    if (overLimit(size, retry)) return nullptr;
    const unsigned selfSize = static_cast<unsigned>(RoundUp(sizeof(GHeapSegment), 16));
    auto* seg = static_cast<GHeapSegment*>(Ctx.pBookkeeper->Alloc(selfSize));
    if (!seg) return nullptr;
    unsigned actualSize = 0, actualAlign = 0;
    void* block = pSysAlloc->AllocSysDirect(size, align, &actualSize, &actualAlign);
    if (!block) {
        Ctx.pBookkeeper->Free(seg, selfSize);
        return nullptr;
    }
    const UPInt data = RoundUp(HeapEngineAddrOf(block), std::max(align, kPageSize));
    const UPInt pad = data - HeapEngineAddrOf(block);
    // The block must hold the request after aligning, whatever the host gave.
    if (pad >= actualSize || actualSize - pad < size || pad > 0x7FFFFFFFu ||
        !Ctx.pPageTable->MapRange(reinterpret_cast<void*>(data), actualSize - pad)) {
        pSysAlloc->FreeSysDirect(block, actualSize, actualAlign);
        Ctx.pBookkeeper->Free(seg, selfSize);
        return nullptr;
    }
    seg->SelfSize = selfSize;
    seg->Kind = GHeapSegment::Seg_Large;
    seg->AlignShift = static_cast<uint16_t>(UpperBit(std::max(actualAlign, 1u)));
    seg->UseCount = 0x80000000u | static_cast<unsigned>(pad);
    seg->pHeap = pHeap;
    seg->DataSize = static_cast<unsigned>(actualSize - pad);
    seg->pData = reinterpret_cast<uint8_t*>(data);
    Ctx.pPageTable->SetSegmentInRange(data, seg->DataSize, seg);
    seg->pPrev = nullptr;
    seg->pNext = Segments;
    if (Segments) Segments->pPrev = seg;
    Segments = seg;
    Footprint += seg->DataSize + static_cast<unsigned>(pad);
    return seg;
}

// ---------------------------------------------------------------------------
// Freeing

void GHeapAllocEngine::freeSlow(GHeapSegment* seg, void* p)
{
    if (seg->Kind == GHeapSegment::Seg_BitSet) {
        BitSet.Free(seg, p);
        if (--seg->UseCount == 0) emptyBitSetSegment(seg);
    } else if (seg->Kind == GHeapSegment::Seg_Large) {
        GLock::Locker lock(Ctx.pRootLock);
        freeSegment(seg);
    }
}

void GHeapAllocEngine::freeSegment(GHeapSegment* seg)
{
    const unsigned dataSize = seg->DataSize;
    if (pLimitHandler) pLimitHandler->OnFreeSegment(pHeap, dataSize);
    Footprint -= dataSize;
    Ctx.pPageTable->UnmapRange(seg->pData, dataSize);
    GHeapUnpoison(seg->pData, dataSize);
    // A large block's space goes with its segment.
    if (seg->Kind == GHeapSegment::Seg_Large) SysDirectSpace -= dataSize;
    if (isDirect(seg)) {
        const unsigned pad = seg->UseCount & 0x7FFFFFFFu;
        Footprint -= pad;
        pSysAlloc->FreeSysDirect(seg->pData - pad, dataSize + pad, 1u << seg->AlignShift);
    } else {
        pSysAlloc->Free(seg->pData, dataSize, std::max(1u << seg->AlignShift, kPageSize));
    }
    if (seg->pPrev)
        seg->pPrev->pNext = seg->pNext;
    else
        Segments = seg->pNext;
    if (seg->pNext) seg->pNext->pPrev = seg->pPrev;
    if (CachedBitSetSegment == seg) CachedBitSetSegment = nullptr;
    if (CachedTinySegment == seg) CachedTinySegment = nullptr;
    Ctx.pBookkeeper->Free(seg, seg->SelfSize);
}

void GHeapAllocEngine::releaseTinySegment(GHeapSegment* seg)
{
    TinyCarve& carve = TinyCarves[seg->Kind];
    if (carve.pSegment == seg) carve = TinyCarve();
    if (tinyInfo(seg)->pFree) unlinkTinySegment(seg->Kind, seg);
    TinyFreeSpace -= seg->DataSize;
    --TinySegmentCount[seg->Kind];
    freeSegment(seg);
}

void GHeapAllocEngine::emptyBitSetSegment(GHeapSegment* seg)
{
    flushQuick(seg);
    GLock::Locker lock(Ctx.pRootLock);
    if (CachedBitSetSegment && CachedBitSetSegment != seg && CachedBitSetSegment->UseCount == 0) {
        BitSet.ReleaseSegment(CachedBitSetSegment);
        freeSegment(CachedBitSetSegment);
    }
    CachedBitSetSegment = nullptr;
    if (GetUsedSpace() > 0 && seg->DataSize <= uint64_t(4) * Granularity) {
        CachedBitSetSegment = seg;
    } else if (uint64_t(Footprint) >= uint64_t(seg->DataSize) + Reserve) {
        BitSet.ReleaseSegment(seg);
        freeSegment(seg);
    }
}

void GHeapAllocEngine::emptyTinySegment(GHeapSegment* seg)
{
    flushTinyCache(seg);
    GLock::Locker lock(Ctx.pRootLock);
    if (CachedTinySegment && CachedTinySegment != seg && CachedTinySegment->UseCount == 0)
        releaseTinySegment(CachedTinySegment);
    CachedTinySegment = nullptr;
    if (GetUsedSpace() > 0)
        CachedTinySegment = seg;
    else if (uint64_t(Footprint) >= uint64_t(seg->DataSize) + Reserve)
        releaseTinySegment(seg);
}

void GHeapAllocEngine::ReleaseCachedMem()
{
    flushQuick();
    flushTinyCache();
    GLock::Locker lock(Ctx.pRootLock);
    if (GHeapSegment* seg = CachedBitSetSegment; seg && seg->UseCount == 0) {
        BitSet.ReleaseSegment(seg);
        freeSegment(seg);
    }
    GHeapSegment* tiny = CachedTinySegment;
    CachedBitSetSegment = CachedTinySegment = nullptr;
    if (tiny && tiny->UseCount == 0 && uint64_t(Footprint) >= uint64_t(tiny->DataSize) + Reserve)
        releaseTinySegment(tiny);
}

void GHeapAllocEngine::FreeAll()
{
    GLock::Locker lock(Ctx.pRootLock);
    // The handler may belong to an object that died with the heap's blocks.
    pLimitHandler = nullptr;
    while (Segments) freeSegment(Segments);
    BitSet.Reset();
    for (GHeapSegment*& list : TinyFreeSegments) list = nullptr;
    for (TinyCachedBlock*& list : TinyCache) list = nullptr;
    for (unsigned& n : TinyCacheCount) n = 0;
    for (TinyCarve& carve : TinyCarves) carve = TinyCarve();
    for (unsigned& n : TinySegmentCount) n = 0;
    for (QuickBlock*& list : QuickLists) list = nullptr;
    QuickCount = QuickBytes = 0;
    TinyFreeSpace = 0;
    SysDirectSpace = 0;
    CachedBitSetSegment = CachedTinySegment = nullptr;
}

// ---------------------------------------------------------------------------
// Sizes and resizing

unsigned GHeapAllocEngine::GetUsableSize(const GHeapSegment* seg, const void* p) const
{
    if (seg->Kind < 8) return (seg->Kind + 1u) << MinAlignShift;
    if (seg->Kind == GHeapSegment::Seg_BitSet) return BitSet.GetUsableSize(seg, p);
    return seg->DataSize;
}

void* GHeapAllocEngine::moveBlock(GHeapSegment* seg, void* p, unsigned oldSize, unsigned size, unsigned align)
{
    void* np = Alloc(size, align);
    if (!np) return nullptr;
    std::memcpy(np, p, std::min(oldSize, size));
    Free(seg, p);
    return np;
}

void* GHeapAllocEngine::Realloc(GHeapSegment* seg, void* p, unsigned newSize)
{
    const uint64_t wanted = RoundUpPow2(std::max(newSize, 16u), uint64_t(MinAlignMask) + 1);
    if (wanted > kMaxSize) return nullptr;
    const unsigned size = static_cast<unsigned>(wanted);
    if (seg->Kind < 8) {
        const unsigned block = (seg->Kind + 1u) << MinAlignShift;
        if (block >= size) return p;
        return moveBlock(seg, p, block, size, 1u << (GHeapTinyPow2AllocType[seg->Kind] + MinAlignShift));
    }
    if (seg->Kind == GHeapSegment::Seg_BitSet) {
        unsigned oldSize = 0;
        if (BitSet.ReallocInPlace(seg, p, size, &oldSize)) return p;
        return moveBlock(seg, p, oldSize, size, 1u << BitSet.GetAlignShift(seg, p, oldSize));
    }
    return reallocLarge(seg, p, size);
}

void* GHeapAllocEngine::reallocLarge(GHeapSegment* seg, void* p, unsigned size)
{
    const unsigned align = 1u << seg->AlignShift;
    if (isDirect(seg)) return moveBlock(seg, p, seg->DataSize, size, std::max(align, kPageSize));
    const uint64_t dataSize = RoundUp(RoundUp(size, align), SysGranularity);
    if (dataSize == seg->DataSize) return p;
    if (dataSize > kMaxSize) return nullptr;
    GLock::Locker lock(Ctx.pRootLock);
    const unsigned oldSize = seg->DataSize;
    if (dataSize < oldSize && size < Threshold / 2) return moveBlock(seg, p, oldSize, size, align);
    bool move = false;
    if (dataSize > oldSize && Limit && uint64_t(Footprint) + (dataSize - oldSize) > Limit) {
        bool retry = false;
        overLimit(dataSize - oldSize, &retry);
        move = !pLimitHandler || !retry || uint64_t(Footprint) + (dataSize - oldSize) > Limit;
    }
    const unsigned dataAlign = std::max(align, kPageSize);
    if (!move && HasRealloc && pSysAlloc->ReallocInPlace(p, oldSize, static_cast<unsigned>(dataSize), dataAlign)) {
        if (!Ctx.pPageTable->RemapRange(p, dataSize, oldSize)) {
            pSysAlloc->ReallocInPlace(p, static_cast<unsigned>(dataSize), oldSize, dataAlign);
            return nullptr;
        }
        if (dataSize > oldSize) {
            Footprint += static_cast<unsigned>(dataSize) - oldSize;
            SysDirectSpace += static_cast<unsigned>(dataSize) - oldSize;
        } else {
            Footprint -= oldSize - static_cast<unsigned>(dataSize);
            SysDirectSpace -= oldSize - static_cast<unsigned>(dataSize);
        }
        seg->DataSize = static_cast<unsigned>(dataSize);
        return p;
    }
    return moveBlock(seg, p, oldSize, size, align);
}

unsigned GHeapAllocEngine::SetLimit(unsigned limit)
{
    Limit = static_cast<unsigned>(std::min<uint64_t>(RoundUp(limit, CalcDynaSize()), kMaxSize));
    return Limit;
}

// ---------------------------------------------------------------------------
// Statistics and visits

void GHeapAllocEngine::GetHeapOtherStats(GHeapOtherStats* stats) const
{
    stats->Segments = 0;
    stats->Bookkeeping = 0;
    for (GHeapSegment* seg = Segments; seg; seg = seg->pNext) {
        stats->Segments++;
        stats->Bookkeeping += seg->SelfSize;
    }
    stats->DynamicGranularity = CalcDynaSize();
    stats->SysDirectSpace = SysDirectSpace;
}

void GHeapAllocEngine::VisitSegments(GHeapSegVisitor* v) const
{
    for (GHeapSegment* seg = Segments; seg; seg = seg->pNext) {
        const unsigned pad = isDirect(seg) ? (seg->UseCount & 0x7FFFFFFFu) : 0;
        v->Visit(5, pHeap, HeapEngineAddrOf(seg->pData) - pad, UPInt(seg->DataSize) + pad);
    }
}

void GHeapAllocEngine::VisitMem(GHeapMemVisitor* v, unsigned flags) const
{
    if (flags & 0x10) {
        for (GHeapSegment* seg = Segments; seg; seg = seg->pNext) {
            const unsigned cat = seg->Kind < 8 ? 9 : seg->Kind == GHeapSegment::Seg_BitSet ? 7 : 6;
            v->Visit(seg, HeapEngineAddrOf(seg->pData), seg->DataSize, cat);
        }
    }
    if (flags & 0x20) {
        BitSet.VisitMem(v, 8);
        for (unsigned cls = 0; cls < 8; ++cls) {
            for (GHeapSegment* seg = TinyFreeSegments[cls]; seg; seg = tinyInfo(seg)->pNextFree)
                for (TinyBlock* b = tinyInfo(seg)->pFree; b; b = b->pNext)
                    v->Visit(seg, HeapEngineAddrOf(b), (cls + 1) << MinAlignShift, 10);
            for (const TinyCachedBlock* b = TinyCache[cls]; b; b = b->pNext)
                v->Visit(b->pSegment, HeapEngineAddrOf(b), (cls + 1) << MinAlignShift, 10);
            const TinyCarve& carve = TinyCarves[cls];
            if (carve.pNext != carve.pEnd)
                v->Visit(carve.pSegment, HeapEngineAddrOf(carve.pNext), UPInt(carve.pEnd - carve.pNext), 10);
        }
        for (unsigned n = 1; n <= kQuickClasses; ++n)
            for (const QuickBlock* q = QuickLists[n]; q; q = q->pNext)
                v->Visit(q->pSegment, HeapEngineAddrOf(q), n << MinAlignShift, 8);
    }
}
