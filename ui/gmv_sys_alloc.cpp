#include "ui/gmv_sys_alloc.h"

#include "foundation/log.h"
#include "foundation/memory_manager.h"

void QuorGMvSysAlloc::GetInfo(Info* info) const
{
    if (!info) return;
    info->MinAlign = 4;
    info->MaxAlign = 0;
    info->Granularity = kGranularity;
    info->HasRealloc = false;
}

unsigned char* QuorGMvSysAlloc::AllocateBlock(unsigned size)
{
    return new (MEM_HEAP_0, eAllocationType(3), "Vintrel") unsigned char[size];
}

void* QuorGMvSysAlloc::Alloc(unsigned size, unsigned /*align*/)
{
    unsigned char* block = AllocateBlock(size);
    // The heaps call this under their own lock: the report asks them nothing.
    if (!block) db::Log(db::GAME_ID, "Movie player memory report: the host could not give %u bytes", size);
    return block;
}

bool QuorGMvSysAlloc::Free(void* p, unsigned /*size*/, unsigned /*align*/)
{
    if (p) delete[] static_cast<unsigned char*>(p);
    return true;
}
