#include "movieplayer/loader/binding.h"

#include <new>
#include <utility>

#include "foundation/log.h"

GMvResourceBinding::GMvResourceBinding(GMemoryHeap* heap) : pHeap(heap) {}

GMvResourceBinding::~GMvResourceBinding()
{
    Destroy();
}

bool GMvResourceBinding::SetBindData(unsigned index, const GMvResourceBindData& data)
{
    GLock::Locker lock(&ResourceLock);
    if (IsFrozen()) {
        // Readers of a frozen table take no lock.
        db::Log(db::_UI__ID, "Resource binding is frozen; entry %u not set\n", index);
        return false;
    }
    if (index >= ResourceCount) {
        constexpr unsigned MaxEntries = 0xFFFFFFFFu / sizeof(GMvResourceBindData);
        if (index >= MaxEntries - GrowStep) {
            db::Log(db::_UI__ID, "Resource binding index %u is out of range\n", index);
            return false;
        }
        const unsigned newCount = (index + GrowStep) & ~(GrowStep - 1);
        GAllocDebugInfo info{2};
        GMemoryHeap* heap = pHeap ? pHeap : GMemory::pGlobalHeap;
        auto* table = static_cast<GMvResourceBindData*>(
            heap ? heap->Alloc(unsigned(newCount * sizeof(GMvResourceBindData)), &info) : nullptr);
        if (!table) {
            db::Log(db::_UI__ID, "Resource binding could not grow to %u entries\n", newCount);
            return false;
        }
        for (unsigned i = 0; i < newCount; ++i) new (&table[i]) GMvResourceBindData();
        for (unsigned i = 0; i < ResourceCount; ++i) {
            table[i] = std::move(pResources[i]);
            pResources[i].~GMvResourceBindData();
        }
        GMemoryHeap::Free(pResources);
        pResources = table;
        ResourceCount = newCount;
    }
    pResources[index].pResource = data.pResource;
    pResources[index].pBinding = data.pBinding;
    return true;
}

void GMvResourceBinding::GetResourceData_Locked(GMvResourceBindData* out, unsigned index)
{
    if (!out) return;
    GLock::Locker lock(&ResourceLock);
    if (index < ResourceCount) {
        *out = pResources[index];
    } else {
        out->pResource = nullptr;
        out->pBinding = nullptr;
    }
}

void GMvResourceBinding::GetResourceData(GMvResourceBindData* out, unsigned index)
{
    if (out && IsFrozen() && index < ResourceCount) {
        *out = pResources[index];
        return;
    }
    GetResourceData_Locked(out, index);
}

void GMvResourceBinding::Destroy()
{
    GLock::Locker lock(&ResourceLock);
    if (!pResources) return;
    for (unsigned i = 0; i < ResourceCount; ++i) pResources[i].~GMvResourceBindData();
    GMemoryHeap::Free(pResources);
    pResources = nullptr;
    ResourceCount = 0;
}
