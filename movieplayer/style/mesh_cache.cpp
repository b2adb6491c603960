#include "movieplayer/style/mesh_cache.h"

#include <new>

#include "movieplayer/display/display_context.h"
#include "movieplayer/style/mesh_set.h"

// ---------------------------------------------------------------------------
// Pools

template <class T>
T* GMvMeshCachePool<T>::Alloc(GMemoryHeap* heap)
{
    static_assert(sizeof(T) >= sizeof(T*), "a free item holds the link to the next");
    if (pFree) {
        T* item = pFree;
        pFree = *reinterpret_cast<T**>(item);
        return item;
    }
    if (UsedInLast == PageItems) {
        GAllocDebugInfo info{138};
        void* mem = heap ? heap->Alloc(unsigned(sizeof(Page)), &info) : nullptr;
        if (!mem) return nullptr;
        Page* page = static_cast<Page*>(mem);
        page->pNext = nullptr;
        if (pLast)
            pLast->pNext = page;
        else
            pFirst = page;
        pLast = page;
        UsedInLast = 0;
    }
    return &pLast->Items[UsedInLast++];
}

template <class T>
void GMvMeshCachePool<T>::Free(T* item)
{
    *reinterpret_cast<T**>(item) = pFree;
    pFree = item;
}

template <class T>
void GMvMeshCachePool<T>::Clear()
{
    for (Page* p = pFirst; p;) {
        Page* next = p->pNext;
        GMemoryHeap::Free(p);
        p = next;
    }
    pFirst = pLast = nullptr;
    UsedInLast = PageItems;
    pFree = nullptr;
}

template <class T>
unsigned GMvMeshCachePool<T>::GetNumPages() const
{
    unsigned n = 0;
    for (Page* p = pFirst; p; p = p->pNext) ++n;
    return n;
}

template class GMvMeshCachePool<GMvCachedMeshSet>;
template class GMvMeshCachePool<GMvMeshCacheNode>;

// ---------------------------------------------------------------------------
// The cache

namespace {

void initList(GMvCachedMeshSet& head)
{
    head.pLruPrev = head.pLruNext = &head;
    head.pShapePrev = head.pShapeNext = &head;
    head.pMeshSet = nullptr;
    head.pNode = nullptr;
}

void initKillList(GMvMeshCacheNode& head)
{
    head.pKillPrev = head.pKillNext = &head;
    head.pShape = nullptr;
    head.SetCount = 0;
    initList(head.Head);
}

void killUnlink(GMvMeshCacheNode* n)
{
    n->pKillPrev->pKillNext = n->pKillNext;
    n->pKillNext->pKillPrev = n->pKillPrev;
    n->pKillPrev = n->pKillNext = n;
}

}  // namespace

void GMvMeshCache::lruUnlink(GMvCachedMeshSet* e)
{
    e->pLruPrev->pLruNext = e->pLruNext;
    e->pLruNext->pLruPrev = e->pLruPrev;
    e->pLruPrev = e->pLruNext = e;
}

void GMvMeshCache::lruAppend(GMvCachedMeshSet& list, GMvCachedMeshSet* e)
{
    e->pLruPrev = list.pLruPrev;
    e->pLruNext = &list;
    list.pLruPrev->pLruNext = e;
    list.pLruPrev = e;
}

GMvMeshCache::GMvMeshCache(GMemoryHeap* heap) : pHeap(heap)
{
    initList(FrameQueue);
    initList(LRU);
    initKillList(KillList);
    SetMemLimit(DefaultMemLimit);
}

GMvMeshCache::~GMvMeshCache()
{
    if (pHeap) {
        pHeap->SetLimitHandler(nullptr);
        pHeap->SetLimit(0);
    }
    Clear();
}

void GMvMeshCache::SetMemLimit(unsigned limit)
{
    MemLimit = limit;
    Limit.pCache = this;
    if (!pHeap) return;
    pHeap->SetLimitHandler(&Limit);
    pHeap->SetLimit(limit);
}

void GMvMeshCache::SetNumLockedFrames(unsigned frames)
{
    LockedFrames = FrameCountdown = frames ? frames : 1;
}

GMvMeshSet* GMvMeshCache::GetMeshSet(GMvMeshCacheShape* shape, const GMvCharacter* instance, unsigned keyCategory,
                                     const uint8_t* key, unsigned keySize)
{
    GMvMeshCacheNode* node = shape ? shape->pMeshCacheNode : nullptr;
    if (!node) return nullptr;
    for (GMvCachedMeshSet* e = node->Head.pShapeNext; e != &node->Head;) {
        GMvCachedMeshSet* next = e->pShapeNext;
        GMvMeshSet* set = e->pMeshSet;
        if (set->MeshKeyFits(keyCategory, key, keySize)) {
            lruUnlink(e);
            lruAppend(LRU, e);
            return set;
        }
        // One set per character for scale-9 grids (and morphs, when not all
        // ratios are kept): the stale one goes.
        if (keyCategory != GMvMeshSet::KeyCategory_Shape && set->GetInstance() == instance &&
            ((keyCategory == GMvMeshSet::KeyCategory_Morph && !CacheAllMorphs) ||
             (keyCategory == GMvMeshSet::KeyCategory_Scale9 && !CacheAllScale9Grids))) {
            deleteMeshSet(e);
            return nullptr;
        }
        e = next;
    }
    return nullptr;
}

void GMvMeshCache::AddMeshSet(GMvMeshCacheShape* shape, GMvMeshSet* set)
{
    if (!shape || !set) {
        delete set;
        return;
    }
    GMvMeshCacheNode* node = shape->pMeshCacheNode;
    if (!node) {
        node = Nodes.Alloc(pHeap);
        if (!node) {
            delete set;
            return;
        }
        node->pKillPrev = node->pKillNext = node;
        node->pShape = shape;
        node->SetCount = 0;
        initList(node->Head);
        shape->pMeshCacheNode = node;
        shape->pMeshCache = this;
    }
    // An eviction run by the next allocation must not free this node.
    pNodeBeingAdded = node;
    GMvCachedMeshSet* e = Entries.Alloc(pHeap);
    pNodeBeingAdded = nullptr;
    if (!e) {
        delete set;
        if (node->SetCount == 0) {
            GLock::Locker lock(&KillLock);
            if (node->pShape) {
                node->pShape->pMeshCacheNode = nullptr;
                node->pShape->pMeshCache = nullptr;
            }
            Nodes.Free(node);
        }
        return;
    }
    e->pMeshSet = set;
    e->pNode = node;
    lruAppend(FrameQueue, e);
    e->pShapePrev = node->Head.pShapePrev;
    e->pShapeNext = &node->Head;
    node->Head.pShapePrev->pShapeNext = e;
    node->Head.pShapePrev = e;
    ++node->SetCount;
    ++MeshCount;
}

bool GMvMeshCache::RemoveMeshSet(GMvMeshCacheShape* shape, GMvMeshSet* set)
{
    GMvMeshCacheNode* node = shape ? shape->pMeshCacheNode : nullptr;
    if (!node) return false;
    for (GMvCachedMeshSet* e = node->Head.pShapeNext; e != &node->Head; e = e->pShapeNext) {
        if (e->pMeshSet == set) {
            deleteMeshSet(e);
            return true;
        }
    }
    return false;
}

void GMvMeshCache::deleteMeshSet(GMvCachedMeshSet* e)
{
    GMvMeshCacheNode* node = e->pNode;
    e->pShapePrev->pShapeNext = e->pShapeNext;
    e->pShapeNext->pShapePrev = e->pShapePrev;
    if (--node->SetCount == 0 && node != pNodeBeingAdded) {
        GLock::Locker lock(&KillLock);
        if (node->pShape) {
            node->pShape->pMeshCacheNode = nullptr;
            node->pShape->pMeshCache = nullptr;
        } else {
            killUnlink(node);
        }
        Nodes.Free(node);
    }
    if (MeshCount) --MeshCount;
    lruUnlink(e);
    delete e->pMeshSet;
    Entries.Free(e);
}

void GMvMeshCache::AddShapeToKillList(GMvMeshCacheShape* shape)
{
    if (!shape) return;
    GLock::Locker lock(&KillLock);
    GMvMeshCacheNode* node = shape->pMeshCacheNode;
    if (!node) return;
    shape->pMeshCacheNode = nullptr;
    shape->pMeshCache = nullptr;
    node->pShape = nullptr;
    node->pKillPrev = KillList.pKillPrev;
    node->pKillNext = &KillList;
    KillList.pKillPrev->pKillNext = node;
    KillList.pKillPrev = node;
}

void GMvMeshCache::ClearKillList()
{
    // The nodes are taken off the shared list under the lock and their sets
    // freed after it: freeing takes the heap's locks, which an allocation
    // holds while its limit handler evicts (and takes this lock).
    GMvMeshCacheNode taken;
    initKillList(taken);
    {
        GLock::Locker lock(&KillLock);
        if (KillList.pKillNext == &KillList) return;
        taken.pKillNext = KillList.pKillNext;
        taken.pKillPrev = KillList.pKillPrev;
        taken.pKillNext->pKillPrev = &taken;
        taken.pKillPrev->pKillNext = &taken;
        KillList.pKillNext = KillList.pKillPrev = &KillList;
    }
    while (taken.pKillNext != &taken) {
        GMvMeshCacheNode* node = taken.pKillNext;
        if (node->SetCount == 0) {
            GLock::Locker lock(&KillLock);
            killUnlink(node);
            Nodes.Free(node);
            continue;
        }
        // Deleting the last set returns the node and unlinks it.
        while (node->SetCount) deleteMeshSet(node->Head.pShapeNext);
    }
}

void GMvMeshCache::AcquireFrameQueue()
{
    if (--FrameCountdown == 0) {
        while (FrameQueue.pLruNext != &FrameQueue) {
            GMvCachedMeshSet* e = FrameQueue.pLruNext;
            lruUnlink(e);
            lruAppend(LRU, e);
        }
        FrameCountdown = LockedFrames;
    }
    MeshCount = GetLRUSize();
}

void GMvMeshCache::extrudeLRU()
{
    GMvCachedMeshSet* e = LRU.pLruNext;
    if (e == &LRU || e->pMeshSet->InDisplayLock) return;
    deleteMeshSet(e);
    ++Thrashing;
}

void GMvMeshCache::Clear()
{
    ClearKillList();
    while (LRU.pLruNext != &LRU) deleteMeshSet(LRU.pLruNext);
    while (FrameQueue.pLruNext != &FrameQueue) deleteMeshSet(FrameQueue.pLruNext);
    Entries.Clear();
    Nodes.Clear();
}

unsigned GMvMeshCache::GetFrameQueueSize() const
{
    unsigned n = 0;
    for (const GMvCachedMeshSet* e = FrameQueue.pLruNext; e != &FrameQueue; e = e->pLruNext) ++n;
    return n;
}

unsigned GMvMeshCache::GetLRUSize() const
{
    unsigned n = 0;
    for (const GMvCachedMeshSet* e = LRU.pLruNext; e != &LRU; e = e->pLruNext) ++n;
    return n;
}

unsigned GMvMeshCache::GetKillListSize() const
{
    GLock::Locker lock(&KillLock);
    unsigned n = 0;
    for (const GMvMeshCacheNode* e = KillList.pKillNext; e != &KillList; e = e->pKillNext) ++n;
    return n;
}

unsigned GMvMeshCache::GetLRUSets(GMvMeshSet** out, unsigned max) const
{
    unsigned n = 0;
    for (const GMvCachedMeshSet* e = LRU.pLruNext; e != &LRU && n < max; e = e->pLruNext) out[n++] = e->pMeshSet;
    return n;
}

// The heap calls this inside an allocation that would pass the limit: evict
// until enough is free; when nothing more can go, let the heap grow by the
// request instead of failing it.
bool GMvMeshCache::LimitHandler::OnExceedLimit(GMemoryHeap* heap, unsigned overLimit)
{
    if (!pCache) return false;
    const unsigned used = heap->GetUsedSpace();
    for (;;) {
        const unsigned before = heap->GetUsedSpace();
        pCache->extrudeLRU();
        const unsigned after = heap->GetUsedSpace();
        if (after >= before) {
            heap->SetLimit(heap->GetLimit() + overLimit);
            break;
        }
        if (uint64_t(used) >= uint64_t(after) + overLimit) break;
    }
    return true;
}

// A limit raised above the configured one shrinks back as segments go.
void GMvMeshCache::LimitHandler::OnFreeSegment(GMemoryHeap* heap, unsigned freeingSize)
{
    if (!pCache) return;
    const unsigned limit = heap->GetLimit();
    if (freeingSize < limit && limit - freeingSize >= pCache->MemLimit) heap->SetLimit(limit - freeingSize);
}

// ---------------------------------------------------------------------------
// The manager

GMvMeshCacheManager::GMvMeshCacheManager(bool debugHeap) : GMvState(StateTypeNumber)
{
    if (!GMemory::pGlobalHeap) return;
    GMemoryHeap::HeapDesc desc;
    desc.Flags = debugHeap ? GMemoryHeap::HeapFlag_DebugHeap : 0;
    desc.MinAlign = 32;
    desc.Granularity = 0x10000;
    desc.Reserve = 0;
    desc.Threshold = 0xFFFFFFFFu;
    desc.Limit = 0;
    desc.HeapId = 5;
    desc.Arena = 0;
    pHeap = GMemory::pGlobalHeap->CreateHeap("_Mesh_Cache", desc);
    if (!pHeap) return;
    pRenderGen = GPtr<GMvRenderGen>::Adopt(new (pHeap) GMvRenderGen(pHeap));
    pCache = GPtr<GMvMeshCache>::Adopt(new (pHeap) GMvMeshCache(pHeap));
}

GMvMeshCacheManager::~GMvMeshCacheManager()
{
    pCache = nullptr;
    pRenderGen = nullptr;
    if (pHeap) pHeap->Release();
}

void GMvMeshCacheManager::ClearCache()
{
    if (pCache) pCache->Clear();
    if (pRenderGen) pRenderGen->ClearAndRelease();
}

void GMvMeshCacheManager::EndDisplay()
{
    ClearKillList();
    AcquireFrameQueue();
    if (pRenderGen && GetRenderGenMemLimit() != 0 && pRenderGen->GetNumBytes() > GetRenderGenMemLimit())
        pRenderGen->ClearAndRelease();
}

GMvRenderGenBorrow::GMvRenderGenBorrow(const GMvDisplayContext* context)
{
    GMvMeshCacheManager* manager = context ? context->pMeshCacheManager : nullptr;
    if (manager && manager->GetRenderGen()) {
        pGen = manager->GetRenderGen();
    } else if (GMemory::pGlobalHeap) {
        pGen = GPtr<GMvRenderGen>::Adopt(new (GMemory::pGlobalHeap) GMvRenderGen(GMemory::pGlobalHeap));
    }
}

GMvRenderGenBorrow::~GMvRenderGenBorrow() = default;
