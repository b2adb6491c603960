#pragma once

#include <atomic>
#include <cstdint>

#include "movieplayer/kernel/lock.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/resource.h"

class GMvResourceBinding;
class GMvMovieDefImpl;
class GMvMovieDataDef;

// A resource and the binding in which its own sub-resources are looked up.
struct GMvResourceBindData {
    GPtr<GMvResource> pResource;
    GMvResourceBinding* pBinding = nullptr;  // not counted
};

// The resources one bound movie produced, by binding index. Written by the
// bind process under the lock; once frozen the table no longer changes and the
// display path reads it without the lock.
class GMvResourceBinding {
public:
    static constexpr unsigned GrowStep = 16;

    explicit GMvResourceBinding(GMemoryHeap* heap);
    ~GMvResourceBinding();
    GMvResourceBinding(const GMvResourceBinding&) = delete;
    GMvResourceBinding& operator=(const GMvResourceBinding&) = delete;

    // Grows the table to the smallest multiple of 16 above index when needed.
    // Answers false (the table unchanged) when it cannot grow or is frozen.
    bool SetBindData(unsigned index, const GMvResourceBindData& data);
    // A copy of the entry; null fields past the table.
    void GetResourceData_Locked(GMvResourceBindData* out, unsigned index);
    // Without the lock once frozen, else as GetResourceData_Locked.
    void GetResourceData(GMvResourceBindData* out, unsigned index);
    void Destroy();

    unsigned GetResourceCount() const { return ResourceCount; }
    // Set once the last SetBindData has been made.
    void Freeze() { Frozen.store(true, std::memory_order_release); }
    bool IsFrozen() const { return Frozen.load(std::memory_order_acquire); }
    // Cleared when the owner goes, while a binding thread may still read it.
    void SetOwnerDefImpl(GMvMovieDefImpl* owner) { pOwnerDefImpl.store(owner, std::memory_order_release); }
    GMvMovieDefImpl* GetOwnerDefImpl() const { return pOwnerDefImpl.load(std::memory_order_acquire); }
    // The owner's movie data, set and cleared with the owner.
    void SetOwnerDataDef(GMvMovieDataDef* dataDef) { pOwnerDataDef.store(dataDef, std::memory_order_release); }
    GMvMovieDataDef* GetOwnerDataDef() const { return pOwnerDataDef.load(std::memory_order_acquire); }
    GMemoryHeap* GetHeap() const { return pHeap; }

private:
    GMemoryHeap* pHeap;
    unsigned ResourceCount = 0;
    GMvResourceBindData* pResources = nullptr;
    GLock ResourceLock;
    std::atomic<bool> Frozen{false};
    std::atomic<GMvMovieDefImpl*> pOwnerDefImpl{nullptr};
    std::atomic<GMvMovieDataDef*> pOwnerDataDef{nullptr};
};
