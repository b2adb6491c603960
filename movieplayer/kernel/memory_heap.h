#pragma once

#include "movieplayer/kernel/heap_engine.h"
#include "movieplayer/kernel/heap_pagetable.h"
#include "movieplayer/kernel/heap_types.h"
#include "movieplayer/kernel/lock.h"
#include "movieplayer/kernel/sys_alloc.h"

class GMvLog;
class GStatBag;

// A statistics id passed with allocations; heaps accept and ignore it.
struct GAllocDebugInfo {
    unsigned StatId = 2;
};

// A heap in the tree under "Global". Blocks are freed, resized and measured by
// address: the page table finds their heap.
class GMemoryHeap {
public:
    enum HeapFlags {
        HeapFlag_NoLocks = 0x0001,
        HeapFlag_TinyBlocks = 0x0002,
        HeapFlag_FixedGranularity = 0x0004,
        HeapFlag_Root = 0x0008,
        HeapFlag_NoDebugInfo = 0x0010,
        HeapFlag_DebugHeap = 0x1000,
    };
    enum MemReportType { MemReportBrief, MemReportFull };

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
    struct HeapInfo {
        HeapDesc Desc;
        GMemoryHeap* pParent;
        const char* pName;
    };
    struct RootStats {
        unsigned SysMemFootprint, SysMemUsedSpace;
        unsigned PageMapFootprint, PageMapUsedSpace;
        unsigned BookkeepingFootprint, BookkeepingUsedSpace;
        unsigned DebugInfoFootprint, DebugInfoUsedSpace;
        unsigned UserDebugFootprint, UserDebugUsedSpace;
    };
    using LimitHandler = GHeapLimitHandler;
    class HeapVisitor {
    public:
        virtual ~HeapVisitor() {}
        virtual void Visit(GMemoryHeap* parent, GMemoryHeap* child) = 0;
    };
    class HeapTracer;

    // Blocks
    void* Alloc(unsigned size, const GAllocDebugInfo* info = nullptr);
    void* Alloc(unsigned size, unsigned align, const GAllocDebugInfo* info = nullptr);
    static void* AllocAutoHeap(const void* p, unsigned size, const GAllocDebugInfo* info = nullptr);
    static void* AllocAutoHeap(const void* p, unsigned size, unsigned align, const GAllocDebugInfo* info = nullptr);
    static void* Realloc(void* p, unsigned newSize);
    static void Free(void* p);
    static GMemoryHeap* GetAllocHeap(const void* p);
    static unsigned GetUsableSize(const void* p);

    // Heap tree
    GMemoryHeap* CreateHeap(const char* name, const HeapDesc& desc);
    void AddRef();
    void Release();
    void ReleaseOnFree(void* p);
    void GetHeapInfo(HeapInfo* info) const;
    const char* GetName() const { return Info.pName; }
    const GHeapAllocEngine* GetEngine() const { return pEngine; }
    unsigned GetId() const { return Info.Desc.HeapId; }
    unsigned GetRefCount() const { return RefCount; }
    void VisitChildHeaps(HeapVisitor* v);

    // Limits
    void SetLimit(unsigned newLimit);
    unsigned GetLimit() const { return Info.Desc.Limit; }
    void SetLimitHandler(LimitHandler* h);

    // Statistics and diagnostics
    unsigned GetFootprint() const;
    unsigned GetUsedSpace() const;
    unsigned GetTotalFootprint() const;
    unsigned GetTotalUsedSpace() const;
    void GetHeapOtherStats(GHeapOtherStats* stats) const;
    static void GetRootStats(RootStats* stats);
    bool GetStats(GStatBag* bag);
    void VisitMem(GHeapMemVisitor* v, unsigned flags) const;
    void VisitHeapSegments(GHeapSegVisitor* v) const;
    static void VisitRootSegments(GHeapSegVisitor* v);
    static void ReleaseCachedMem();
    bool DumpMemoryLeaks();
    void MemReport(GMvLog* log, MemReportType type);
    static void CheckIntegrity() {}
    static void UltimateCheck() {}
    static void SetTracer(HeapTracer*) {}
    void AssignToCurrentThread() {}

    // Memory system
    static void Init(GSysAlloc* host);
    static void CleanUp();
    static GMemoryHeap* CreateRootHeap();
    static GMemoryHeap* CreateRootHeap(const HeapDesc& desc);
    static void ReleaseRootHeap();
    static bool CreateArena(unsigned index, GSysAlloc* host);
    static bool DestroyArena(unsigned index);
    static bool ArenaIsEmpty(unsigned index);
    static void* AllocSysDirect(unsigned size);
    static void FreeSysDirect(void* p, unsigned size);

private:
    friend class GHeapRootAccess;
    GMemoryHeap(const HeapDesc& desc, GMemoryHeap* parent, const char* name, GSysAlloc* arena, unsigned selfSize);
    ~GMemoryHeap() = default;

    static GMemoryHeap* createHeap(const char* name, GMemoryHeap* parent, const HeapDesc& desc);
    static void destroyHeap(GMemoryHeap* heap);
    static void destroyTree(GMemoryHeap* heap);
    void releaseAuto();
    // Free's general case, under the heap's lock when it has one.
    void freeInSegment(GHeapSegment* seg, void* p);
    // The segment of a heap block, or null for addresses no heap owns (and bookkeeping blocks).
    static GHeapSegment* FindHeapSegment(const void* p)
    {
        if (!p || !GHeapGlobalPageTable) return nullptr;
        GHeapSegment* seg = GHeapGlobalPageTable->GetSegment(reinterpret_cast<UPInt>(p));
        return seg && seg->pHeap ? seg : nullptr;
    }

    GMemoryHeap* pPrev = nullptr;
    GMemoryHeap* pNext = nullptr;
    unsigned SelfSize;
    unsigned RefCount = 1;
    void* pAutoRelease = nullptr;
    HeapInfo Info;
    GMemoryHeap* pFirstChild = nullptr;
    GMemoryHeap* pLastChild = nullptr;
    mutable GLock HeapLock;
    bool UseLocks;
    GHeapAllocEngine* pEngine;
    GHeapAllocEngine Engine;
};

// The block operations every container and string makes, inline.
inline void* GMemoryHeap::Alloc(unsigned size, const GAllocDebugInfo*)
{
    GLock::ThreadedLocker lock(&HeapLock, UseLocks);
    return Engine.Alloc(size);
}

inline void GMemoryHeap::Free(void* p)
{
    GHeapSegment* seg = FindHeapSegment(p);
    if (!seg) return;
    GMemoryHeap* heap = seg->pHeap;
    // Most frees give a tiny block back to a segment that keeps others, or a
    // medium one to the list of its size, on a heap without locks or in a
    // process of one thread (where the lock is skipped anyway): nothing is
    // called, so no registers are saved around a call.
    if ((!heap->UseLocks || GLock::SingleThreaded()) && p != heap->pAutoRelease &&
        (heap->Engine.FreeTinyInUse(seg, p) || heap->Engine.FreeMediumInUse(seg, p)))
        return;
    heap->freeInSegment(seg, p);
}

struct GMemory {
    static GMemoryHeap* pGlobalHeap;
};
