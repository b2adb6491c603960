#include "movieplayer/kernel/gsystem.h"

#include "movieplayer/kernel/thread.h"

GSysAlloc* GSystem::pSysAlloc = nullptr;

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
