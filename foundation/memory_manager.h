#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>

#include "foundation/threads.h"

// Heap number 0, 1 or 2; MemoryManager::Heap also answers 3 for a small-object
// pool or an uninitialised manager.
enum eMemoryHeap : unsigned int { MEM_HEAP_0 = 0, MEM_HEAP_1 = 1, MEM_HEAP_2 = 2, MEM_HEAP_SMALL_OBJECTS = 3 };

// Allocation category, kept in 5 bits of a heap block header.
enum eAllocationType : unsigned int { ALLOC_TYPE_SMALL_OBJECT_RECORD = 4, ALLOC_TYPE_FREE = 10, ALLOC_TYPE_MAX = 31 };

// Accepted by MemoryManager::Allocate and ignored.
enum eMemoryRange : unsigned int { MEM_RANGE_DEFAULT = 0 };

struct SOAPoolEntry {
    unsigned int mBlockSize;
    unsigned int mBlocksPerSlab;
};

// The small-object pool table: the entries are not copied and must outlive the manager.
struct SOAConfigInfo {
    int mNumPools;
    const SOAPoolEntry* mPools;
};

struct StackTracker;
struct MemDump;

// Header at the start of every heap block. The word just before a payload
// holds the address of its header.
struct MemoryBlock {
    static constexpr uint32_t kMagic = 0x12344321u;

    uint32_t mMagic;
    MemoryBlock* mNext;
    MemoryBlock* mPrev;
    unsigned int mSize;  // header included
    void* mPayload;
    unsigned int mRequested;
    uint32_t mFlags;  // heap bits 0-3, allocation type bits 4-8, in-use bit 9
    unsigned int mAllocID;

    unsigned int HeapNumber() const { return mFlags & 0xFu; }
    unsigned int AllocationType() const { return (mFlags >> 4) & 0x1Fu; }
    bool InUse() const { return (mFlags >> 9) & 1u; }
    void SetFlags(unsigned int heap, unsigned int type, bool inUse)
    {
        mFlags = (heap & 0xFu) | (type & 0x1Fu) << 4 | (inUse ? 1u : 0u) << 9;
    }

    // Inserts b after / before this block in this block's list.
    void Append(MemoryBlock* b);
    void Prepend(MemoryBlock* b);
    void RemoveFromList();
    // Cuts the block at offset; the rest becomes a free block placed after it.
    MemoryBlock* Split(unsigned int offset);
    // Absorbs the following list blocks for as long as they start where this one ends.
    void Coalesce();
};

// A first-fit heap over a caller's region; frees are merged at the next allocation.
class Heap {
public:
    // Guard words at both ends of a region; one pointer wide so that headers stay aligned.
    static constexpr unsigned int kGuardSize = sizeof(void*);
    static constexpr uint32_t kGuardWord = 0xDEADBEEFu;
    static constexpr unsigned int kSplitThreshold = 1056;

    Heap() = default;
    Heap(unsigned int number, unsigned int size, void* region) { Initialize(number, size, region); }
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    void Initialize(unsigned int number, unsigned int size, void* region);
    void Destroy();
    void* Allocate(unsigned int size, unsigned int alignment, eAllocationType type, const char* description,
                   StackTracker* tracker, unsigned int id);
    void Free(MemoryBlock* block, StackTracker* tracker);
    MemoryBlock* FindFreeBlock(unsigned int size, unsigned int alignment);
    static MemoryBlock* SortMemoryBlocks(MemoryBlock* list);
    void Coalesce();
    bool IsValid() const;
    bool IsUnused() const;
    unsigned int GetAllocHashTotal(unsigned int id);
    void WriteMem(MemDump&) {}

    bool IsInitialized() const { return mRegion != nullptr; }
    unsigned int GetFreeBytes() const { return mFreeBytes; }
    unsigned int GetUsableSize() const { return mUsableSize; }
    // The header of a payload this heap handed out and has not taken back, else null.
    // Reads only inside the region.
    MemoryBlock* FindAllocatedBlock(const void* p) const;

private:
    static unsigned char* PayloadFor(MemoryBlock* block, unsigned int alignment);
    static uintptr_t NeedFor(MemoryBlock* block, unsigned int size, unsigned int alignment);

    unsigned int mNumber = 0;
    unsigned int mUsableSize = 0;
    unsigned char* mRegion = nullptr;
    MemoryBlock* mFreeHead = nullptr;
    MemoryBlock* mFreeTail = nullptr;
    MemoryBlock* mUsedHead = nullptr;
    MemoryBlock* mUsedTail = nullptr;
    mutable cCriticalSection mLock;
    bool mCoalescePending = false;
    unsigned int mFreeBytes = 0;
};

// Small block allocator: fixed-size blocks carved from slabs, each block
// tagged with the allocation ID that took it.
class SBA {
public:
    SBA(unsigned int blockSize, unsigned int blocksPerSlab);
    ~SBA();
    SBA(const SBA&) = delete;
    SBA& operator=(const SBA&) = delete;

    bool AllocateSlab();
    void* Allocate(unsigned int id);
    void Free(void* p);
    bool Contains(void* p) const;
    unsigned int CountID(unsigned int id) const;
    bool IsValid() const;
    unsigned int GetBlockSize() const { return mBlockSize; }

private:
    struct Slab {
        void* mFreeHead;
        unsigned int mFreeCount;
        unsigned char* mMemory;
        unsigned int* mTracking;
        Slab* mNext;
    };
    bool SlabHolds(const Slab* slab, const void* p) const;
    void ReleaseSlab(Slab* slab);

    Slab* mCurrent = nullptr;
    unsigned int mBlockSize;
    unsigned int mBlocksPerSlab;
    Slab* mSlabs = nullptr;
    Slab* mSpare = nullptr;
};

class MemoryManager {
public:
    static constexpr int kAllocIDStackSize = 32;

    static bool ConfigureSmallBlockPool(const SOAConfigInfo& config);
    static void Initialize(unsigned int size, void* arena);
    static void Destroy();
    static void InitializeHeap(eMemoryHeap heap, unsigned int size, void* region);
    static void DestroyHeap(eMemoryHeap heap);

    static void* Allocate(eMemoryHeap heap, unsigned int size, unsigned int alignment, eMemoryRange range,
                          eAllocationType type, const char* description, unsigned int number);
    static void Free(eMemoryHeap heap, void* p);

    // Meaningful only for memory the heaps or pools handed out; anything else
    // answers 3 and 0 without being read.
    static eMemoryHeap Heap(void* p);
    static unsigned int Size(void* p);

    static bool IsHeapValid(eMemoryHeap heap);
    static void ValidateHeap(eMemoryHeap) {}
    static void DumpHeap(eMemoryHeap, const char*) {}
    static void AssertOnAlloc(bool) {}

    static unsigned int NumSmallBlockPools();
    static void GetSmallBlockPoolInfo(unsigned int pool, unsigned int& blockSize, unsigned int& blocksPerSlab,
                                      unsigned int& liveCount, unsigned int& peakCount);
    static unsigned int CountID(unsigned int pool, unsigned int id);
    static void GetTotalAllocSize(unsigned int id, unsigned int& total, unsigned int& small);

    static void PushAllocID(unsigned int id);
    static void PopAllocID();
    static unsigned int GetAllocID();

    static void RegisterSOAOverflowCallback(std::function<void()> callback);
    static void ClearSOAOverflowCallback();

    // Read access for the tests and the reports.
    static bool IsInitialized();
    static ::Heap& GetHeap(eMemoryHeap heap);
};

// Lua's allocation hooks.
void* CustomCAlloc(const void* context, int size);
void CustomCFree(const void* p);

// Tagged allocation operators. The tags say where the memory would go; all of
// it comes from the C library heap through the standard operators, so plain
// delete and delete[] release it. They return null when memory runs out.
void* operator new(std::size_t size, eMemoryHeap heap) noexcept;
void* operator new(std::size_t size, unsigned int alignment) noexcept;
void* operator new(std::size_t size, unsigned int alignment, const char* description) noexcept;
void* operator new(std::size_t size, eMemoryHeap heap, unsigned int alignment) noexcept;
void* operator new(std::size_t size, eMemoryHeap heap, unsigned int alignment, const char* description) noexcept;
void* operator new(std::size_t size, eMemoryHeap heap, eAllocationType type) noexcept;
void* operator new(std::size_t size, eMemoryHeap heap, eAllocationType type, const char* description) noexcept;
void* operator new(std::size_t size, eMemoryHeap heap, unsigned int alignment, eAllocationType type) noexcept;
void* operator new(std::size_t size, eMemoryHeap heap, unsigned int alignment, eAllocationType type,
                   const char* description, unsigned int number) noexcept;
void* operator new(std::size_t size, eAllocationType type) noexcept;

void* operator new[](std::size_t size, eMemoryHeap heap, const char* description) noexcept;
void* operator new[](std::size_t size, unsigned int alignment) noexcept;
void* operator new[](std::size_t size, unsigned int alignment, const char* description) noexcept;
void* operator new[](std::size_t size, eMemoryHeap heap, unsigned int alignment) noexcept;
void* operator new[](std::size_t size, eMemoryHeap heap, unsigned int alignment, const char* description) noexcept;
void* operator new[](std::size_t size, eMemoryHeap heap, eAllocationType type) noexcept;
void* operator new[](std::size_t size, eMemoryHeap heap, eAllocationType type, const char* description) noexcept;
void* operator new[](std::size_t size, eMemoryHeap heap, unsigned int alignment, eAllocationType type) noexcept;
void* operator new[](std::size_t size, eMemoryHeap heap, unsigned int alignment, eAllocationType type,
                     const char* description) noexcept;
void* operator new[](std::size_t size, eMemoryHeap heap, unsigned int alignment, eAllocationType type,
                     const char* description, unsigned int number) noexcept;

void operator delete(void* p, const char* description) noexcept;
void operator delete(void* p, unsigned int alignment, const char* description) noexcept;
void operator delete(void* p, eMemoryHeap heap, eAllocationType type) noexcept;
void operator delete(void* p, eMemoryHeap heap, eAllocationType type, const char* description) noexcept;
void operator delete(void* p, eAllocationType type) noexcept;
void operator delete(void* p, eMemoryHeap heap, unsigned int alignment, eAllocationType type, const char* description,
                     unsigned int number) noexcept;
void operator delete[](void* p, eMemoryHeap heap, unsigned int alignment, eAllocationType type, const char* description,
                       unsigned int number) noexcept;
