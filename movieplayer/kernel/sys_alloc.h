#pragma once

#include "movieplayer/kernel/heap_types.h"

// The allocator through which the movie player takes all its memory from the host.
// Sizes are unsigned 32-bit; addresses travel at full pointer width.
class GSysAlloc {
public:
    // Callers zero every field before GetInfo, so a host sets only what it knows.
    struct Info {
        unsigned MinAlign;
        unsigned MaxAlign;
        unsigned Granularity;
        unsigned SysDirectThreshold;
        unsigned MaxHeapGranularity;
        bool HasRealloc;
    };

    virtual void GetInfo(Info* info) const = 0;
    virtual void* Alloc(unsigned size, unsigned align) = 0;
    virtual bool Free(void* p, unsigned size, unsigned align) = 0;
    virtual bool ReallocInPlace(void* /*p*/, unsigned /*oldSize*/, unsigned /*newSize*/, unsigned /*align*/)
    {
        return false;
    }
    virtual void* AllocSysDirect(unsigned /*size*/, unsigned /*align*/, unsigned* /*actualSize*/,
                                 unsigned* /*actualAlign*/)
    {
        return nullptr;
    }
    virtual bool FreeSysDirect(void* /*p*/, unsigned /*size*/, unsigned /*align*/) { return false; }
    virtual UPInt GetBase() const { return 0; }
    virtual UPInt GetSize() const { return 0; }
    virtual unsigned GetFootprint() const { return 0; }
    virtual unsigned GetUsedSpace() const { return 0; }
    virtual void VisitMem(GHeapMemVisitor* /*v*/) const {}
    virtual void VisitSegments(GHeapSegVisitor* /*v*/, unsigned /*catSeg*/, unsigned /*catUnused*/) const {}
    virtual ~GSysAlloc() {}
    virtual void ReleaseSystemSingleton() {}
};
