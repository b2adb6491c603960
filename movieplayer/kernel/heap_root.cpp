#include "movieplayer/kernel/heap_root.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "movieplayer/kernel/heap_poison.h"

using namespace GHeap;

GHeapRoot* GHeapGlobalRoot = nullptr;
GHeapPageTable* GHeapGlobalPageTable = nullptr;

// ---------------------------------------------------------------------------
// GHeapBookkeeper

GHeapBookkeeper::GHeapBookkeeper(GSysAlloc* sysAlloc, GHeapPageTable* pageTable)
    : pSysAlloc(sysAlloc), pPageTable(pageTable), Granularity(0x4000)
{
    GSysAlloc::Info info = {};
    sysAlloc->GetInfo(&info);
    if (info.Granularity >= kPageSize)
        Granularity = static_cast<unsigned>(RoundUp(Granularity, info.Granularity));
}

void* GHeapBookkeeper::Alloc(unsigned size)
{
    const uint64_t bytes = RoundUp(std::max(size, 16u), 16);
    if (bytes > kMaxSize / 2) return nullptr;
    GHeapSegment* seg = nullptr;
    if (void* p = Allocator.Alloc(static_cast<unsigned>(bytes), &seg)) {
        seg->UseCount++;
        return p;
    }
    // The header's map covers every granule of the segment, so it is sized for all of them.
    uint64_t segSize = RoundUp(bytes + sizeof(GHeapSegment) + 64, Granularity);
    uint64_t header = RoundUp(sizeof(GHeapSegment) + 4 * ((segSize / 16 + 31) / 32), 16);
    if (header + bytes > segSize) {
        segSize = RoundUp(header + bytes, Granularity);
        header = RoundUp(sizeof(GHeapSegment) + 4 * ((segSize / 16 + 31) / 32), 16);
    }
    if (segSize > kMaxSize) return nullptr;
    void* block = pSysAlloc->Alloc(static_cast<unsigned>(segSize), kPageSize);
    if (!block) return nullptr;
    if (!pPageTable->MapRange(block, segSize)) {
        pSysAlloc->Free(block, static_cast<unsigned>(segSize), kPageSize);
        return nullptr;
    }
    seg = static_cast<GHeapSegment*>(block);
    seg->pPrev = nullptr;
    seg->pNext = Segments;
    if (Segments) Segments->pPrev = seg;
    Segments = seg;
    seg->pHeap = nullptr;
    seg->SelfSize = static_cast<unsigned>(header);
    seg->Kind = GHeapSegment::Seg_Bookkeeper;
    seg->AlignShift = 12;
    seg->UseCount = 0;
    seg->pData = static_cast<uint8_t*>(block) + header;
    seg->DataSize = static_cast<unsigned>(segSize - header);
    pPageTable->SetSegmentInRange(reinterpret_cast<UPInt>(block), segSize, seg);
    Allocator.InitSegment(seg);
    Footprint += static_cast<unsigned>(segSize);
    void* p = Allocator.Alloc(static_cast<unsigned>(bytes), &seg);
    if (p) seg->UseCount++;
    return p;
}

void GHeapBookkeeper::Free(void* p, unsigned size)
{
    GHeapSegment* seg = pPageTable->GetSegment(reinterpret_cast<UPInt>(p));
    if (!seg || seg->Kind != GHeapSegment::Seg_Bookkeeper) return;
    Allocator.Free(seg, p, static_cast<unsigned>(RoundUp(std::max(size, 16u), 16)));
    if (--seg->UseCount != 0) return;
    Allocator.ReleaseSegment(seg);
    const unsigned segSize = seg->SelfSize + seg->DataSize;
    pPageTable->UnmapRange(seg, segSize);
    if (seg->pPrev)
        seg->pPrev->pNext = seg->pNext;
    else
        Segments = seg->pNext;
    if (seg->pNext) seg->pNext->pPrev = seg->pPrev;
    Footprint -= segSize;
    GHeapUnpoison(seg, segSize);
    pSysAlloc->Free(seg, segSize, kPageSize);
}

void GHeapBookkeeper::VisitSegments(GHeapSegVisitor* v, unsigned catSeg, unsigned catUnused) const
{
    for (GHeapSegment* seg = Segments; seg; seg = seg->pNext)
        v->Visit(catSeg, nullptr, reinterpret_cast<UPInt>(seg), UPInt(seg->SelfSize) + seg->DataSize);
    (void)catUnused;
}

void GHeapBookkeeper::VisitMem(GHeapMemVisitor* v, unsigned flags) const
{
    if (flags & 0x04)
        for (GHeapSegment* seg = Segments; seg; seg = seg->pNext)
            v->Visit(seg, reinterpret_cast<UPInt>(seg->pData), seg->DataSize, 4);
    if (flags & 0x08) Allocator.VisitMem(v, 5);
}

// ---------------------------------------------------------------------------
// GHeapRoot

GHeapRoot::GHeapRoot(GSysAlloc* host, GHeapPageTable* pageTable)
    : AllocWrapper(host), Starter(&AllocWrapper), Bookkeeper(&AllocWrapper, pageTable)
{
}

GHeapRoot::~GHeapRoot() { DestroyAllArenas(); }

GSysAllocWrapper* GHeapRoot::GetArena(unsigned arena) const
{
    if (arena == 0) return const_cast<GSysAllocWrapper*>(&AllocWrapper);
    return arena <= NumArenas ? pArenas[arena - 1] : nullptr;
}

bool GHeapRoot::CreateArena(unsigned index, GSysAlloc* host)
{
    if (index == 0) return false;
    if (index > NumArenas) {
        const unsigned count = static_cast<unsigned>(RoundUp(index, 16));
        auto** arenas = static_cast<GSysAllocWrapper**>(Bookkeeper.Alloc(count * sizeof(GSysAllocWrapper*)));
        if (!arenas) return false;
        std::memset(arenas, 0, count * sizeof(GSysAllocWrapper*));
        if (pArenas) {
            std::memcpy(arenas, pArenas, NumArenas * sizeof(GSysAllocWrapper*));
            Bookkeeper.Free(pArenas, NumArenas * sizeof(GSysAllocWrapper*));
        }
        pArenas = arenas;
        NumArenas = count;
    }
    if (pArenas[index - 1]) return false;
    void* mem = Bookkeeper.Alloc(sizeof(GSysAllocWrapper));
    if (!mem) return false;
    pArenas[index - 1] = new (mem) GSysAllocWrapper(host);
    return true;
}

bool GHeapRoot::ArenaIsEmpty(unsigned index) const
{
    const GSysAllocWrapper* w = GetArena(index);
    return w && w->GetUsedSpace() == 0;
}

bool GHeapRoot::DestroyArena(unsigned index)
{
    if (index == 0 || index > NumArenas || !pArenas[index - 1] || !ArenaIsEmpty(index)) return false;
    pArenas[index - 1]->~GSysAllocWrapper();
    Bookkeeper.Free(pArenas[index - 1], sizeof(GSysAllocWrapper));
    pArenas[index - 1] = nullptr;
    return true;
}

void GHeapRoot::DestroyAllArenas()
{
    for (unsigned i = NumArenas; i > 0; --i) {
        if (!pArenas[i - 1]) continue;
        pArenas[i - 1]->~GSysAllocWrapper();
        Bookkeeper.Free(pArenas[i - 1], sizeof(GSysAllocWrapper));
        pArenas[i - 1] = nullptr;
    }
    if (pArenas) Bookkeeper.Free(pArenas, NumArenas * sizeof(GSysAllocWrapper*));
    pArenas = nullptr;
    NumArenas = 0;
}
