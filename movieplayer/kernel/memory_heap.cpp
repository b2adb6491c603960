#include "movieplayer/kernel/memory_heap.h"

#include <cstring>
#include <new>

#include "movieplayer/kernel/heap_pagetable.h"
#include "movieplayer/kernel/heap_root.h"

using namespace GHeap;

GMemoryHeap* GMemory::pGlobalHeap = nullptr;

// Reaches a heap's engine for the tree-wide cache release.
class GHeapRootAccess {
public:
    static void ReleaseCached(GMemoryHeap* heap)
    {
        GLock::Locker lock(&heap->HeapLock);
        heap->Engine.ReleaseCachedMem();
    }
};


namespace {

// The root and the page table live in static storage: nothing of the memory
// system's own is allocated before the root exists.
alignas(GHeapRoot) unsigned char GHeapRootMem[sizeof(GHeapRoot)];
alignas(GHeapPageTable) unsigned char GHeapPageTableMem[sizeof(GHeapPageTable)];

unsigned EngineFlags(unsigned heapFlags)
{
    unsigned flags = 0;
    if (heapFlags & GMemoryHeap::HeapFlag_TinyBlocks) flags |= GHeapAllocEngine::Flag_TinyBlocks;
    if (!(heapFlags & GMemoryHeap::HeapFlag_FixedGranularity)) flags |= GHeapAllocEngine::Flag_DynaSize;
    return flags;
}

}  // namespace

GMemoryHeap::GMemoryHeap(const HeapDesc& desc, GMemoryHeap* parent, const char* name, GSysAlloc* arena,
                         unsigned selfSize)
    : SelfSize(selfSize),
      Info{desc, parent, name},
      UseLocks(!(desc.Flags & HeapFlag_NoLocks)),
      pEngine(&Engine),
      Engine({&GHeapGlobalRoot->RootLock, &GHeapGlobalRoot->Bookkeeper, GHeapGlobalPageTable}, arena, this,
             EngineFlags(desc.Flags), desc.MinAlign, desc.Granularity, desc.Reserve, desc.Threshold, desc.Limit)
{
}

// ---------------------------------------------------------------------------
// Memory system

void GMemoryHeap::Init(GSysAlloc* host)
{
    if (GHeapGlobalRoot || GHeapGlobalPageTable) return;
    auto* table = reinterpret_cast<GHeapPageTable*>(GHeapPageTableMem);
    table->Init(nullptr);
    GHeapGlobalPageTable = table;
    GHeapGlobalRoot = new (GHeapRootMem) GHeapRoot(host, table);
    table->SetStarter(&GHeapGlobalRoot->Starter);
}

void GMemoryHeap::CleanUp()
{
    if (!GHeapGlobalRoot || !GHeapGlobalPageTable) return;
    GHeapGlobalRoot->DestroyAllArenas();
    GHeapGlobalPageTable = nullptr;
    GHeapGlobalRoot->~GHeapRoot();
    GHeapGlobalRoot = nullptr;
}

GMemoryHeap* GMemoryHeap::createHeap(const char* name, GMemoryHeap* parent, const HeapDesc& desc)
{
    GHeapRoot* root = GHeapGlobalRoot;
    GSysAlloc* arena = root->GetArena(desc.Arena);
    if (!arena) return nullptr;
    const size_t len = std::strlen(name);
    const uint64_t selfSize = RoundUp(sizeof(GMemoryHeap) + len + 1, 16);
    if (selfSize > 0x100000) return nullptr;
    void* mem = root->Bookkeeper.Alloc(static_cast<unsigned>(selfSize));
    if (!mem) return nullptr;
    char* nameCopy = static_cast<char*>(mem) + sizeof(GMemoryHeap);
    std::memcpy(nameCopy, name, len + 1);
    auto* heap = new (mem) GMemoryHeap(desc, parent, nameCopy, arena, static_cast<unsigned>(selfSize));
    if (!heap->Engine.IsValid()) {
        heap->~GMemoryHeap();
        root->Bookkeeper.Free(mem, static_cast<unsigned>(selfSize));
        return nullptr;
    }
    return heap;
}

void GMemoryHeap::destroyHeap(GMemoryHeap* heap)
{
    const unsigned selfSize = heap->SelfSize;
    heap->~GMemoryHeap();
    GHeapGlobalRoot->Bookkeeper.Free(heap, selfSize);
}

void GMemoryHeap::destroyTree(GMemoryHeap* heap)
{
    for (GMemoryHeap* child = heap->pFirstChild; child;) {
        GMemoryHeap* next = child->pNext;
        destroyTree(child);
        child = next;
    }
    destroyHeap(heap);
}

GMemoryHeap* GMemoryHeap::CreateRootHeap()
{
    HeapDesc desc;
    desc.Flags = HeapFlag_Root;
    desc.MinAlign = 16;
    desc.Granularity = 0x4000;
    desc.Reserve = 0x4000;
    desc.Threshold = 0x40000;
    desc.Limit = 0;
    desc.HeapId = 1;
    desc.Arena = 0;
    return CreateRootHeap(desc);
}

GMemoryHeap* GMemoryHeap::CreateRootHeap(const HeapDesc& desc)
{
    if (!GHeapGlobalRoot) return nullptr;
    GLock::Locker lock(&GHeapGlobalRoot->RootLock);
    if (GMemory::pGlobalHeap) return nullptr;
    HeapDesc d = desc;
    d.HeapId = 1;
    GMemory::pGlobalHeap = createHeap("Global", nullptr, d);
    return GMemory::pGlobalHeap;
}

void GMemoryHeap::ReleaseRootHeap()
{
    if (!GHeapGlobalRoot) return;
    GLock::Locker lock(&GHeapGlobalRoot->RootLock);
    if (!GMemory::pGlobalHeap) return;
    destroyTree(GMemory::pGlobalHeap);
    GMemory::pGlobalHeap = nullptr;
}

bool GMemoryHeap::CreateArena(unsigned index, GSysAlloc* host)
{
    if (!GHeapGlobalRoot) return false;
    GLock::Locker lock(&GHeapGlobalRoot->RootLock);
    return GHeapGlobalRoot->CreateArena(index, host);
}

bool GMemoryHeap::DestroyArena(unsigned index)
{
    if (!GHeapGlobalRoot) return false;
    GLock::Locker lock(&GHeapGlobalRoot->RootLock);
    return GHeapGlobalRoot->DestroyArena(index);
}

bool GMemoryHeap::ArenaIsEmpty(unsigned index)
{
    if (!GHeapGlobalRoot) return false;
    GLock::Locker lock(&GHeapGlobalRoot->RootLock);
    return GHeapGlobalRoot->ArenaIsEmpty(index);
}

void* GMemoryHeap::AllocSysDirect(unsigned size)
{
    if (!GHeapGlobalRoot) return nullptr;
    GLock::Locker lock(&GHeapGlobalRoot->RootLock);
    return GHeapGlobalRoot->AllocWrapper.AllocSysDirect(size);
}

void GMemoryHeap::FreeSysDirect(void* p, unsigned size)
{
    if (!GHeapGlobalRoot || !p) return;
    GLock::Locker lock(&GHeapGlobalRoot->RootLock);
    GHeapGlobalRoot->AllocWrapper.FreeSysDirect(p, size);
}

// ---------------------------------------------------------------------------
// Blocks

void* GMemoryHeap::Alloc(unsigned size, unsigned align, const GAllocDebugInfo*)
{
    GLock::ThreadedLocker lock(&HeapLock, UseLocks);
    return Engine.Alloc(size, align);
}

void* GMemoryHeap::AllocAutoHeap(const void* p, unsigned size, const GAllocDebugInfo* info)
{
    GMemoryHeap* heap = GetAllocHeap(p);
    return heap ? heap->Alloc(size, info) : nullptr;
}

void* GMemoryHeap::AllocAutoHeap(const void* p, unsigned size, unsigned align, const GAllocDebugInfo* info)
{
    GMemoryHeap* heap = GetAllocHeap(p);
    return heap ? heap->Alloc(size, align, info) : nullptr;
}

void* GMemoryHeap::Realloc(void* p, unsigned newSize)
{
    GHeapSegment* seg = FindHeapSegment(p);
    if (!seg) return nullptr;
    GMemoryHeap* heap = seg->pHeap;
    GLock::ThreadedLocker lock(&heap->HeapLock, heap->UseLocks);
    return heap->Engine.Realloc(seg, p, newSize);
}

void GMemoryHeap::freeInSegment(GHeapSegment* seg, void* p)
{
    {
        GLock::ThreadedLocker lock(&HeapLock, UseLocks);
        Engine.Free(seg, p);
    }
    if (p == pAutoRelease) releaseAuto();
}

void GMemoryHeap::releaseAuto()
{
    pAutoRelease = nullptr;
    Release();
}

GMemoryHeap* GMemoryHeap::GetAllocHeap(const void* p)
{
    GHeapSegment* seg = FindHeapSegment(p);
    return seg ? seg->pHeap : nullptr;
}

unsigned GMemoryHeap::GetUsableSize(const void* p)
{
    GHeapSegment* seg = FindHeapSegment(p);
    if (!seg) return 0;
    GMemoryHeap* heap = seg->pHeap;
    GLock::ThreadedLocker lock(&heap->HeapLock, heap->UseLocks);
    return heap->Engine.GetUsableSize(seg, p);
}

// ---------------------------------------------------------------------------
// Heap tree

GMemoryHeap* GMemoryHeap::CreateHeap(const char* name, const HeapDesc& desc)
{
    GMemoryHeap* child;
    {
        GLock::Locker lock(&GHeapGlobalRoot->RootLock);
        child = createHeap(name ? name : "", this, desc);
        if (child) RefCount++;
    }
    if (child) {
        GLock::Locker lock(&HeapLock);
        child->pPrev = pLastChild;
        child->pNext = nullptr;
        if (pLastChild)
            pLastChild->pNext = child;
        else
            pFirstChild = child;
        pLastChild = child;
    }
    return child;
}

void GMemoryHeap::AddRef()
{
    GLock::Locker lock(&GHeapGlobalRoot->RootLock);
    RefCount++;
}

void GMemoryHeap::Release()
{
    GMemoryHeap* parent = Info.pParent;
    if (!parent) {
        GLock::Locker lock(&GHeapGlobalRoot->RootLock);
        if (RefCount) RefCount--;
        return;
    }
    parent->HeapLock.DoLock();
    GHeapGlobalRoot->RootLock.DoLock();
    if (--RefCount != 0) {
        GHeapGlobalRoot->RootLock.Unlock();
        parent->HeapLock.Unlock();
        return;
    }
    if (pPrev)
        pPrev->pNext = pNext;
    else
        parent->pFirstChild = pNext;
    if (pNext)
        pNext->pPrev = pPrev;
    else
        parent->pLastChild = pPrev;
    destroyHeap(this);
    GHeapGlobalRoot->RootLock.Unlock();
    parent->HeapLock.Unlock();
    parent->Release();
}

void GMemoryHeap::ReleaseOnFree(void* p) { pAutoRelease = p; }

void GMemoryHeap::GetHeapInfo(HeapInfo* info) const
{
    GLock::Locker lock(&HeapLock);
    *info = Info;
}

void GMemoryHeap::VisitChildHeaps(HeapVisitor* v)
{
    GLock::Locker lock(&HeapLock);
    for (GMemoryHeap* child = pFirstChild; child; child = child->pNext) v->Visit(this, child);
}

// ---------------------------------------------------------------------------
// Limits and statistics

void GMemoryHeap::SetLimit(unsigned newLimit)
{
    GLock::Locker lock(&HeapLock);
    if (newLimit < Info.Desc.Limit && newLimit < Engine.GetFootprint()) newLimit = Engine.GetFootprint();
    Info.Desc.Limit = Engine.SetLimit(newLimit);
}

void GMemoryHeap::SetLimitHandler(LimitHandler* h)
{
    GLock::Locker lock(&HeapLock);
    Engine.SetLimitHandler(h);
}

unsigned GMemoryHeap::GetFootprint() const
{
    GLock::Locker lock(&HeapLock);
    return Engine.GetFootprint();
}

unsigned GMemoryHeap::GetUsedSpace() const
{
    GLock::Locker lock(&HeapLock);
    return Engine.GetUsedSpace();
}

unsigned GMemoryHeap::GetTotalFootprint() const
{
    GLock::Locker lock(&HeapLock);
    unsigned total = (Info.Desc.Flags & HeapFlag_DebugHeap) ? 0 : Engine.GetFootprint();
    for (GMemoryHeap* child = pFirstChild; child; child = child->pNext) total += child->GetTotalFootprint();
    return total;
}

unsigned GMemoryHeap::GetTotalUsedSpace() const
{
    GLock::Locker lock(&HeapLock);
    unsigned total = (Info.Desc.Flags & HeapFlag_DebugHeap) ? 0 : Engine.GetUsedSpace();
    for (GMemoryHeap* child = pFirstChild; child; child = child->pNext) total += child->GetTotalUsedSpace();
    return total;
}

void GMemoryHeap::GetHeapOtherStats(GHeapOtherStats* stats) const
{
    GLock::Locker lock(&HeapLock);
    Engine.GetHeapOtherStats(stats);
    stats->Bookkeeping += SelfSize;
}

namespace {

void AddDebugHeaps(GMemoryHeap* heap, GMemoryHeap::RootStats* stats)
{
    GMemoryHeap::HeapInfo info;
    heap->GetHeapInfo(&info);
    if (info.Desc.Flags & GMemoryHeap::HeapFlag_DebugHeap) {
        stats->UserDebugFootprint += heap->GetFootprint();
        stats->UserDebugUsedSpace += heap->GetUsedSpace();
    }
    struct Walker : GMemoryHeap::HeapVisitor {
        GMemoryHeap::RootStats* Stats;
        void Visit(GMemoryHeap*, GMemoryHeap* child) override { AddDebugHeaps(child, Stats); }
    } walker;
    walker.Stats = stats;
    heap->VisitChildHeaps(&walker);
}

}  // namespace

void GMemoryHeap::GetRootStats(RootStats* stats)
{
    *stats = {};
    if (!GHeapGlobalRoot) return;
    {
        GLock::Locker lock(&GHeapGlobalRoot->RootLock);
        GHeapRoot* root = GHeapGlobalRoot;
        stats->SysMemFootprint = root->AllocWrapper.GetFootprint();
        stats->SysMemUsedSpace = root->AllocWrapper.GetUsedSpace();
        stats->PageMapFootprint = root->Starter.GetFootprint();
        stats->PageMapUsedSpace = root->Starter.GetUsedSpace();
        stats->BookkeepingFootprint = root->Bookkeeper.GetFootprint();
        stats->BookkeepingUsedSpace = root->Bookkeeper.GetUsedSpace();
    }
    // Heap locks come before the root lock, so the tree is walked without it.
    if (GMemory::pGlobalHeap) AddDebugHeaps(GMemory::pGlobalHeap, stats);
}

bool GMemoryHeap::GetStats(GStatBag*) { return true; }

void GMemoryHeap::VisitMem(GHeapMemVisitor* v, unsigned flags) const
{
    GLock::Locker lock(&HeapLock);
    Engine.VisitMem(v, flags);
}

void GMemoryHeap::VisitHeapSegments(GHeapSegVisitor* v) const
{
    GLock::Locker lock(&HeapLock);
    Engine.VisitSegments(v);
}

void GMemoryHeap::VisitRootSegments(GHeapSegVisitor* v)
{
    if (!GHeapGlobalRoot) return;
    GLock::Locker lock(&GHeapGlobalRoot->RootLock);
    GHeapGlobalRoot->AllocWrapper.VisitSegments(v, 1, 129);
    GHeapGlobalRoot->Starter.VisitSegments(v, 2, 130);
    GHeapGlobalRoot->Bookkeeper.VisitSegments(v, 3, 131);
}

namespace {

void ReleaseCachedTree(GMemoryHeap* heap)
{
    struct Walker : GMemoryHeap::HeapVisitor {
        void Visit(GMemoryHeap*, GMemoryHeap* child) override { ReleaseCachedTree(child); }
    } walker;
    heap->VisitChildHeaps(&walker);
    GHeapRootAccess::ReleaseCached(heap);
}

}  // namespace

void GMemoryHeap::ReleaseCachedMem()
{
    if (GMemory::pGlobalHeap) ReleaseCachedTree(GMemory::pGlobalHeap);
}

bool GMemoryHeap::DumpMemoryLeaks()
{
    GLock::Locker lock(&HeapLock);
    return false;
}

void GMemoryHeap::MemReport(GMvLog*, MemReportType)
{
    // The report is empty, so nothing reaches the log.
}
