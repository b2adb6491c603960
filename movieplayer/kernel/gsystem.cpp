#include "movieplayer/kernel/gsystem.h"

#include <cstdlib>

#include "movieplayer/kernel/thread.h"

GSysAlloc* GSystem::pSysAlloc = nullptr;

namespace {

class GSysAllocDefault final : public GSysAlloc {
public:
    void GetInfo(Info* info) const override
    {
        info->MinAlign = 16;
        info->Granularity = 0x100000;
    }
    void* Alloc(unsigned size, unsigned align) override
    {
        void* p = nullptr;
        return posix_memalign(&p, align < 16 ? 16 : align, size) == 0 ? p : nullptr;
    }
    bool Free(void* p, unsigned, unsigned) override
    {
        std::free(p);
        return true;
    }
};

}  // namespace

GSysAlloc* GSystem::GetDefaultSysAlloc()
{
    static GSysAllocDefault alloc;
    return &alloc;
}

void GSystem::Init(const GMemoryHeap::HeapDesc& rootDesc, GSysAlloc* sysAlloc)
{
    if (pSysAlloc || !sysAlloc) return;
    GMemoryHeap::Init(sysAlloc);
    GMemoryHeap::CreateRootHeap(rootDesc);
    pSysAlloc = sysAlloc;
}

void GSystem::Destroy()
{
    if (!pSysAlloc) return;
    GThread::FinishAllThreads();
    GMemoryHeap::ReleaseRootHeap();
    GMemoryHeap::CleanUp();
    GSysAlloc* host = pSysAlloc;
    pSysAlloc = nullptr;
    host->ReleaseSystemSingleton();
}
