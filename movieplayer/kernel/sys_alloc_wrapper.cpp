#include "movieplayer/kernel/sys_alloc_wrapper.h"

#include <algorithm>

using namespace GHeap;

// ---------------------------------------------------------------------------
// GSysAllocGranulator

void GSysAllocGranulator::Init(GSysAlloc* host)
{
    pHost = host;
    Granulator.Init(host, kPageSize, kPageSize, kPageSize);
    pGranulator = &Granulator;
    Info info = {};
    host->GetInfo(&info);
    SysDirectThreshold = info.SysDirectThreshold;
    MaxHeapGranularity = info.MaxHeapGranularity;
    MinAlign = info.MinAlign ? info.MinAlign : 1;
    MaxAlign = info.MaxAlign ? info.MaxAlign : 0x80000000u;
    SysDirectFootprint = 0;
}

void GSysAllocGranulator::GetInfo(Info* info) const
{
    info->MinAlign = 0;
    info->MaxAlign = 0;
    info->Granularity = 0;
    info->SysDirectThreshold = SysDirectThreshold;
    info->MaxHeapGranularity = MaxHeapGranularity;
    info->HasRealloc = true;
}

void* GSysAllocGranulator::Alloc(unsigned size, unsigned align) { return pGranulator->Alloc(size, align); }

bool GSysAllocGranulator::Free(void* p, unsigned size, unsigned align) { return pGranulator->Free(p, size, align); }

bool GSysAllocGranulator::ReallocInPlace(void* p, unsigned oldSize, unsigned newSize, unsigned align)
{
    return pGranulator->ReallocInPlace(p, oldSize, newSize, align);
}

void* GSysAllocGranulator::AllocSysDirect(unsigned size, unsigned align, unsigned* actualSize, unsigned* actualAlign)
{
    const unsigned pad = std::max(align, kPageSize);
    const unsigned a = std::min(std::max(align, MinAlign), MaxAlign);
    // A host that cannot be trusted with the alignment gets room to align inside the block.
    const uint64_t bytes = pad > a ? uint64_t(size) + pad : size;
    if (bytes > kMaxSize) return nullptr;
    void* p = pHost->Alloc(static_cast<unsigned>(bytes), a);
    if (!p) return nullptr;
    *actualSize = static_cast<unsigned>(bytes);
    *actualAlign = a;
    SysDirectFootprint += static_cast<unsigned>(bytes);
    return p;
}

bool GSysAllocGranulator::FreeSysDirect(void* p, unsigned size, unsigned align)
{
    SysDirectFootprint -= size;
    return pHost->Free(p, size, align);
}

unsigned GSysAllocGranulator::GetFootprint() const { return pGranulator->GetFootprint() + SysDirectFootprint; }

unsigned GSysAllocGranulator::GetUsedSpace() const { return pGranulator->GetUsedSpace() + SysDirectFootprint; }

void GSysAllocGranulator::VisitMem(GHeapMemVisitor* v) const { pGranulator->VisitMem(v, 0, 1); }

void GSysAllocGranulator::VisitSegments(GHeapSegVisitor* v, unsigned catSeg, unsigned catUnused) const
{
    pGranulator->VisitSegments(v, catSeg, catUnused);
}

// ---------------------------------------------------------------------------
// GSysAllocWrapper

GSysAllocWrapper::GSysAllocWrapper(GSysAlloc* host)
    : pSrcAlloc(host), pSysAlloc(host), SysDirectGranularity(kPageSize), MinAlign(1), UsedSpace(0)
{
    Info info = {};
    host->GetInfo(&info);
    if (info.Granularity) {
        Granulator.Init(host);
        pSysAlloc = &Granulator;
        SysDirectGranularity = info.Granularity;
    }
    if (info.MinAlign > 1) MinAlign = info.MinAlign;
}

void GSysAllocWrapper::GetInfo(Info* info) const
{
    *info = {};
    pSysAlloc->GetInfo(info);
}

void* GSysAllocWrapper::Alloc(unsigned size, unsigned align)
{
    void* p = pSysAlloc->Alloc(size, align);
    if (p) UsedSpace += size;
    return p;
}

bool GSysAllocWrapper::Free(void* p, unsigned size, unsigned align)
{
    UsedSpace -= size;
    return pSysAlloc->Free(p, size, align);
}

bool GSysAllocWrapper::ReallocInPlace(void* p, unsigned oldSize, unsigned newSize, unsigned align)
{
    if (!pSysAlloc->ReallocInPlace(p, oldSize, newSize, align)) return false;
    UsedSpace += newSize - oldSize;
    return true;
}

void* GSysAllocWrapper::AllocSysDirect(unsigned size, unsigned align, unsigned* actualSize, unsigned* actualAlign)
{
    unsigned bytes = 0, a = 0;
    void* p = pSysAlloc->AllocSysDirect(size, align, &bytes, &a);
    if (!p) return nullptr;
    UsedSpace += bytes;
    *actualSize = bytes;
    *actualAlign = a;
    return p;
}

bool GSysAllocWrapper::FreeSysDirect(void* p, unsigned size, unsigned align)
{
    UsedSpace -= size;
    return pSysAlloc->FreeSysDirect(p, size, align);
}

void* GSysAllocWrapper::AllocSysDirect(unsigned size)
{
    const uint64_t bytes = RoundUp(size, SysDirectGranularity);
    if (bytes > kMaxSize) return nullptr;
    void* p = pSrcAlloc->Alloc(static_cast<unsigned>(bytes), MinAlign);
    if (p) UsedSpace += static_cast<unsigned>(bytes);
    return p;
}

void GSysAllocWrapper::FreeSysDirect(void* p, unsigned size)
{
    const unsigned bytes = static_cast<unsigned>(RoundUp(size, SysDirectGranularity));
    UsedSpace -= bytes;
    pSrcAlloc->Free(p, bytes, MinAlign);
}
