#pragma once

#include <cstdint>

#include "movieplayer/kernel/lock.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/style/render_gen.h"

class GMvMeshSet;
class GMvMeshCache;
class GMvCharacter;
struct GMvDisplayContext;
struct GMvMeshCacheNode;

// What a shape keeps of the cache: the cache it was cached in and its node
// there, both null while it has no cached set. The shape family derives from
// it; only the cache writes the fields.
class GMvMeshCacheShape {
public:
    GMvMeshCache* GetMeshCache() const { return pMeshCache; }
    GMvMeshCacheNode* GetMeshCacheNode() const { return pMeshCacheNode; }

private:
    friend class GMvMeshCache;
    GMvMeshCache* pMeshCache = nullptr;
    GMvMeshCacheNode* pMeshCacheNode = nullptr;
};

// One cached set: on the frame queue or the LRU list, and on its shape's list.
struct GMvCachedMeshSet {
    GMvCachedMeshSet* pLruPrev;
    GMvCachedMeshSet* pLruNext;
    GMvCachedMeshSet* pShapePrev;
    GMvCachedMeshSet* pShapeNext;
    GMvMeshSet* pMeshSet;
    GMvMeshCacheNode* pNode;
};

// The sets of one shape. The head is an entry-shaped sentinel of the shape's
// circular list.
struct GMvMeshCacheNode {
    GMvMeshCacheNode* pKillPrev;
    GMvMeshCacheNode* pKillNext;
    GMvMeshCacheShape* pShape;
    unsigned SetCount;
    GMvCachedMeshSet Head;
};

// Pages of 127 items and a link to the next page, from the cache heap. Freed
// items are reused first; pages go back only on Clear.
template <class T>
class GMvMeshCachePool {
public:
    static constexpr unsigned PageItems = 127;

    T* Alloc(GMemoryHeap* heap);
    void Free(T* item);
    void Clear();
    unsigned GetNumPages() const;

private:
    struct Page {
        T Items[PageItems];
        Page* pNext;
    };
    union FreeItem {
        FreeItem* pNext;
        T Item;
    };
    Page* pFirst = nullptr;
    Page* pLast = nullptr;
    unsigned UsedInLast = PageItems;
    T* pFree = nullptr;
};

// The shapes' mesh sets, per shape, on a heap of their own with a limit: the
// least recently used sets go when the heap would pass it; sets of the last
// few frames are locked. Shapes may be released on any thread: their sets
// then wait on the kill list for the display thread.
class GMvMeshCache : public GRefCountBaseNTS<GMvMeshCache, 129> {
public:
    static constexpr unsigned DefaultMemLimit = 0x800000;

    explicit GMvMeshCache(GMemoryHeap* heap);
    ~GMvMeshCache() override;
    GMvMeshCache(const GMvMeshCache&) = delete;
    GMvMeshCache& operator=(const GMvMeshCache&) = delete;

    GMvMeshSet* GetMeshSet(GMvMeshCacheShape* shape, const GMvCharacter* instance, unsigned keyCategory,
                           const uint8_t* key, unsigned keySize);
    // Takes ownership of the set (allocated on GetHeap()).
    void AddMeshSet(GMvMeshCacheShape* shape, GMvMeshSet* set);
    bool RemoveMeshSet(GMvMeshCacheShape* shape, GMvMeshSet* set);
    // Any thread.
    void AddShapeToKillList(GMvMeshCacheShape* shape);
    void ClearKillList();
    void AcquireFrameQueue();
    void Clear();
    void SetMemLimit(unsigned limit);
    void SetNumLockedFrames(unsigned frames);
    // Evicts at most one set.
    void extrudeLRU();

    GMemoryHeap* GetHeap() const { return pHeap; }
    unsigned GetMemLimit() const { return MemLimit; }
    unsigned GetNumLockedFrames() const { return LockedFrames; }
    unsigned GetNumMeshes() const { return MeshCount; }
    unsigned GetThrashing() const { return Thrashing; }
    bool CacheAllMorphs = true;
    bool CacheAllScale9Grids = false;

    // Sizes of the lists, for statistics and tests.
    unsigned GetFrameQueueSize() const;
    unsigned GetLRUSize() const;
    unsigned GetKillListSize() const;
    // The LRU list from least to most recently used, at most `max` sets.
    unsigned GetLRUSets(GMvMeshSet** out, unsigned max) const;

private:
    class LimitHandler : public GMemoryHeap::LimitHandler {
    public:
        bool OnExceedLimit(GMemoryHeap* heap, unsigned overLimit) override;
        void OnFreeSegment(GMemoryHeap* heap, unsigned freeingSize) override;
        GMvMeshCache* pCache = nullptr;
    };

    void deleteMeshSet(GMvCachedMeshSet* entry);
    static void lruUnlink(GMvCachedMeshSet* e);
    static void lruAppend(GMvCachedMeshSet& list, GMvCachedMeshSet* e);

    GMemoryHeap* pHeap;
    unsigned MemLimit = 0;
    LimitHandler Limit;
    unsigned MeshCount = 0;
    GMvMeshCachePool<GMvCachedMeshSet> Entries;
    GMvCachedMeshSet FrameQueue;  // sentinels of circular lists
    GMvCachedMeshSet LRU;
    GMvMeshCachePool<GMvMeshCacheNode> Nodes;
    GMvMeshCacheNode KillList;
    mutable GLock KillLock;
    unsigned LockedFrames = 1;
    unsigned FrameCountdown = 1;
    unsigned Thrashing = 0;
    GMvMeshCacheNode* pNodeBeingAdded = nullptr;
};

// The mesh cache as a loader state (type 16): the "_Mesh_Cache" heap, the
// shared tessellation working set and the cache.
class GMvMeshCacheManager : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState_MeshCacheManager;

    // debugHeap: the heap is created with the debug flag.
    explicit GMvMeshCacheManager(bool debugHeap = false);
    ~GMvMeshCacheManager() override;

    // A new manager as a plain state, for the loader's configuration.
    static GMvState* CreateState(bool debugHeap) { return new GMvMeshCacheManager(debugHeap); }

    GMemoryHeap* GetHeap() const { return pHeap; }
    GMvRenderGen* GetRenderGen() const { return pRenderGen.GetPtr(); }
    GMvMeshCache* GetMeshCache() const { return pCache.GetPtr(); }

    unsigned GetRenderGenMemLimit() const { return pRenderGen ? pRenderGen->MemLimit : 0; }
    void SetRenderGenMemLimit(unsigned limit)
    {
        if (pRenderGen) pRenderGen->MemLimit = limit;
    }
    unsigned GetMeshCacheMemLimit() const { return pCache ? pCache->GetMemLimit() : 0; }
    void SetMeshCacheMemLimit(unsigned limit)
    {
        if (pCache) pCache->SetMemLimit(limit);
    }
    unsigned GetNumLockedFrames() const { return pCache ? pCache->GetNumLockedFrames() : 1; }
    void SetNumLockedFrames(unsigned frames)
    {
        if (pCache) pCache->SetNumLockedFrames(frames);
    }
    void EnableCacheAllMorph(bool on)
    {
        if (pCache) pCache->CacheAllMorphs = on;
    }
    bool IsCacheAllMorphEnabled() const { return pCache && pCache->CacheAllMorphs; }
    void EnableCacheAllScale9Grid(bool on)
    {
        if (pCache) pCache->CacheAllScale9Grids = on;
    }
    bool IsCacheAllScale9GridEnabled() const { return pCache && pCache->CacheAllScale9Grids; }
    unsigned GetNumTessellatedShapes() const { return pRenderGen ? pRenderGen->NumTessellatedShapes : 0; }
    unsigned GetMeshThrashing() const { return pCache ? pCache->GetThrashing() : 0; }
    unsigned GetNumMeshes() const { return pCache ? pCache->GetNumMeshes() : 0; }
    unsigned GetNumBytes() const { return pHeap ? pHeap->GetUsedSpace() : 0; }
    void AcquireFrameQueue()
    {
        if (pCache) pCache->AcquireFrameQueue();
    }
    void ClearKillList()
    {
        if (pCache) pCache->ClearKillList();
    }
    void ClearCache();
    // The end-of-display protocol: kill list, frame queue, then the working
    // set's trim when it holds more than its limit.
    void EndDisplay();

private:
    GMemoryHeap* pHeap = nullptr;
    GPtr<GMvRenderGen> pRenderGen;
    GPtr<GMvMeshCache> pCache;
};

// The working set for one tessellation: the manager's when the context has
// one, else a fresh one on the global heap for this use only.
class GMvRenderGenBorrow {
public:
    explicit GMvRenderGenBorrow(const GMvDisplayContext* context);
    ~GMvRenderGenBorrow();
    GMvRenderGenBorrow(const GMvRenderGenBorrow&) = delete;
    GMvRenderGenBorrow& operator=(const GMvRenderGenBorrow&) = delete;
    GMvRenderGen* Get() const { return pGen.GetPtr(); }
    GMvRenderGen* operator->() const { return pGen.GetPtr(); }

private:
    GPtr<GMvRenderGen> pGen;
};
