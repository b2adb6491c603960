#pragma once

#include "movieplayer/kernel/heap_granulator.h"
#include "movieplayer/kernel/sys_alloc.h"

// Turns a host that wants large requests into one that serves 4 KiB-aligned pages.
class GSysAllocGranulator : public GSysAlloc {
public:
    GSysAllocGranulator() {}
    explicit GSysAllocGranulator(GSysAlloc* host) { Init(host); }
    void Init(GSysAlloc* host);

    void GetInfo(Info* info) const override;
    void* Alloc(unsigned size, unsigned align) override;
    bool Free(void* p, unsigned size, unsigned align) override;
    bool ReallocInPlace(void* p, unsigned oldSize, unsigned newSize, unsigned align) override;
    void* AllocSysDirect(unsigned size, unsigned align, unsigned* actualSize, unsigned* actualAlign) override;
    bool FreeSysDirect(void* p, unsigned size, unsigned align) override;
    UPInt GetBase() const override { return pHost ? pHost->GetBase() : 0; }
    UPInt GetSize() const override { return pHost ? pHost->GetSize() : 0; }
    unsigned GetFootprint() const override;
    unsigned GetUsedSpace() const override;
    void VisitMem(GHeapMemVisitor* v) const override;
    void VisitSegments(GHeapSegVisitor* v, unsigned catSeg, unsigned catUnused) const override;

    const GHeapGranulator& GetGranulator() const { return Granulator; }

private:
    GSysAlloc* pHost = nullptr;
    GHeapGranulator* pGranulator = nullptr;
    unsigned SysDirectThreshold = 0;
    unsigned MaxHeapGranularity = 0;
    unsigned MinAlign = 1;
    unsigned MaxAlign = 0x80000000u;
    unsigned SysDirectFootprint = 0;
    GHeapGranulator Granulator;
};

// The heap root's view of the host: counts what is taken through it and puts a
// granulator in front of a host that reports a granularity.
class GSysAllocWrapper : public GSysAlloc {
public:
    explicit GSysAllocWrapper(GSysAlloc* host);

    void GetInfo(Info* info) const override;
    void* Alloc(unsigned size, unsigned align) override;
    bool Free(void* p, unsigned size, unsigned align) override;
    bool ReallocInPlace(void* p, unsigned oldSize, unsigned newSize, unsigned align) override;
    void* AllocSysDirect(unsigned size, unsigned align, unsigned* actualSize, unsigned* actualAlign) override;
    bool FreeSysDirect(void* p, unsigned size, unsigned align) override;
    unsigned GetFootprint() const override { return pSysAlloc->GetFootprint(); }
    unsigned GetUsedSpace() const override { return UsedSpace; }
    void VisitMem(GHeapMemVisitor* v) const override { pSysAlloc->VisitMem(v); }
    void VisitSegments(GHeapSegVisitor* v, unsigned catSeg, unsigned catUnused) const override
    {
        pSysAlloc->VisitSegments(v, catSeg, catUnused);
    }

    // The root's own direct blocks: straight to the host, never through the granulator.
    void* AllocSysDirect(unsigned size);
    void FreeSysDirect(void* p, unsigned size);

    GSysAlloc* GetSrcAlloc() const { return pSrcAlloc; }
    GSysAlloc* GetSysAlloc() const { return pSysAlloc; }
    unsigned GetSysDirectGranularity() const { return SysDirectGranularity; }
    unsigned GetMinAlign() const { return MinAlign; }

private:
    GSysAllocGranulator Granulator;
    GSysAlloc* pSrcAlloc;
    GSysAlloc* pSysAlloc;
    unsigned SysDirectGranularity;
    unsigned MinAlign;
    unsigned UsedSpace;
};
