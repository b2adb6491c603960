#include "foundation/memory_manager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/hash.h"
#include "foundation/log.h"

namespace {

constexpr unsigned int kGrain = alignof(MemoryBlock);
constexpr unsigned int kSlabAllocID = 0xFFFFFFFFu;

uintptr_t AlignUp(uintptr_t value, uintptr_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

const SOAPoolEntry kDefaultPools[] = {
    {16, 100000}, {32, 50000}, {64, 60000}, {128, 10000}, {256, 10000}, {512, 1000}, {1024, 20000},
};
const SOAConfigInfo DefaultSOAPoolInfo = {7, kDefaultPools};

bool mInitialized = false;
::Heap mHeaps[3];
bool mSOAConfigured = false;
SOAConfigInfo mSOAConfiguration = DefaultSOAPoolInfo;
int* mSOACounter = nullptr;
int* mSOAPeakCount = nullptr;
SBA** mSmallObjectAllocators = nullptr;
bool mSOAInitialized = false;
cCriticalSection mSmallObjectLock;
std::function<void()> mSOAOverflowCallback;

// The bottom slot stays 0; 31 IDs can be pushed above it. Pushes beyond that
// are refused and counted, so that the matching pops stay balanced.
thread_local int mAllocIDDepth = 0;
thread_local unsigned int mAllocID[MemoryManager::kAllocIDStackSize] = {};
thread_local int mAllocIDRefused = 0;

struct ScopedAllocID {
    explicit ScopedAllocID(unsigned int id) { MemoryManager::PushAllocID(id); }
    ~ScopedAllocID() { MemoryManager::PopAllocID(); }
};

}  // namespace

// ---------------------------------------------------------------------------
// MemoryBlock

void MemoryBlock::Append(MemoryBlock* b)
{
    b->mPrev = this;
    b->mNext = mNext;
    if (mNext) mNext->mPrev = b;
    mNext = b;
}

void MemoryBlock::Prepend(MemoryBlock* b)
{
    b->mNext = this;
    b->mPrev = mPrev;
    if (mPrev) mPrev->mNext = b;
    mPrev = b;
}

void MemoryBlock::RemoveFromList()
{
    if (mPrev) mPrev->mNext = mNext;
    if (mNext) mNext->mPrev = mPrev;
    mNext = nullptr;
    mPrev = nullptr;
}

MemoryBlock* MemoryBlock::Split(unsigned int offset)
{
    MemoryBlock* rest = reinterpret_cast<MemoryBlock*>(reinterpret_cast<unsigned char*>(this) + offset);
    rest->mMagic = kMagic;
    rest->mNext = nullptr;
    rest->mPrev = nullptr;
    rest->mSize = mSize - offset;
    rest->mPayload = nullptr;
    rest->mRequested = 0;
    rest->SetFlags(HeapNumber(), ALLOC_TYPE_FREE, false);
    rest->mAllocID = 0;
    mSize = offset;
    Append(rest);
    return rest;
}

void MemoryBlock::Coalesce()
{
    while (mNext && reinterpret_cast<unsigned char*>(this) + mSize == reinterpret_cast<unsigned char*>(mNext)) {
        MemoryBlock* next = mNext;
        mSize += next->mSize;
        next->RemoveFromList();
    }
}

// ---------------------------------------------------------------------------
// Heap

void Heap::Initialize(unsigned int number, unsigned int size, void* region)
{
    CriticalRegion lock(&mLock);
    mNumber = number;
    mRegion = nullptr;
    mFreeHead = mFreeTail = mUsedHead = mUsedTail = nullptr;
    mCoalescePending = false;
    mFreeBytes = 0;
    mUsableSize = 0;
    if (!region) return;
    // Headers hold pointers: start on a pointer boundary.
    unsigned char* start = reinterpret_cast<unsigned char*>(AlignUp(reinterpret_cast<uintptr_t>(region), kGrain));
    const uintptr_t skipped = start - static_cast<unsigned char*>(region);
    if (size < skipped) return;
    size -= static_cast<unsigned int>(skipped);
    // Too small for the guards and one header.
    if (size <= 2 * kGuardSize + sizeof(MemoryBlock)) return;

    for (unsigned int i = 0; i + 4 <= kGuardSize; i += 4) {
        std::memcpy(start + i, &kGuardWord, 4);
        std::memcpy(start + size - kGuardSize + i, &kGuardWord, 4);
    }
    mRegion = start;
    mUsableSize = size - 2 * kGuardSize;
    MemoryBlock* block = reinterpret_cast<MemoryBlock*>(start + kGuardSize);
    block->mMagic = MemoryBlock::kMagic;
    block->mNext = nullptr;
    block->mPrev = nullptr;
    block->mSize = mUsableSize;
    block->mPayload = nullptr;
    block->mRequested = 0;
    block->SetFlags(number, ALLOC_TYPE_FREE, false);
    block->mAllocID = 0;
    mFreeHead = mFreeTail = block;
    mFreeBytes = mUsableSize;
}

void Heap::Destroy()
{
    CriticalRegion lock(&mLock);
    mNumber = 0;
    mUsableSize = 0;
    mRegion = nullptr;
    mFreeHead = mFreeTail = mUsedHead = mUsedTail = nullptr;
    mCoalescePending = false;
    mFreeBytes = 0;
}

unsigned char* Heap::PayloadFor(MemoryBlock* block, unsigned int alignment)
{
    // Room for the header and for the back pointer just before the payload.
    const uintptr_t earliest = reinterpret_cast<uintptr_t>(block) + sizeof(MemoryBlock) + sizeof(MemoryBlock*);
    return reinterpret_cast<unsigned char*>(AlignUp(earliest, alignment));
}

uintptr_t Heap::NeedFor(MemoryBlock* block, unsigned int size, unsigned int alignment)
{
    const uintptr_t offset = PayloadFor(block, alignment) - reinterpret_cast<unsigned char*>(block);
    return AlignUp(offset + size, kGrain);
}

MemoryBlock* Heap::FindFreeBlock(unsigned int size, unsigned int alignment)
{
    for (MemoryBlock* b = mFreeHead; b; b = b->mNext) {
        if (b->mSize >= NeedFor(b, size, alignment)) return b;
    }
    return nullptr;
}

MemoryBlock* Heap::SortMemoryBlocks(MemoryBlock* list)
{
    if (!list) return nullptr;
    // Bottom-up merge sort by address over the next links; prev links are rebuilt at the end.
    for (unsigned int run = 1;; run *= 2) {
        MemoryBlock* p = list;
        MemoryBlock* tail = nullptr;
        list = nullptr;
        int merges = 0;
        while (p) {
            ++merges;
            MemoryBlock* q = p;
            unsigned int psize = 0;
            for (unsigned int i = 0; i < run && q; ++i) {
                ++psize;
                q = q->mNext;
            }
            unsigned int qsize = run;
            while (psize > 0 || (qsize > 0 && q)) {
                MemoryBlock* e;
                if (psize == 0) {
                    e = q, q = q->mNext, --qsize;
                } else if (qsize == 0 || !q || p <= q) {
                    e = p, p = p->mNext, --psize;
                } else {
                    e = q, q = q->mNext, --qsize;
                }
                if (tail) {
                    tail->mNext = e;
                } else {
                    list = e;
                }
                tail = e;
            }
            p = q;
        }
        tail->mNext = nullptr;
        if (merges <= 1) break;
    }
    MemoryBlock* prev = nullptr;
    for (MemoryBlock* b = list; b; b = b->mNext) {
        b->mPrev = prev;
        prev = b;
    }
    return list;
}

void Heap::Coalesce()
{
    mFreeHead = SortMemoryBlocks(mFreeHead);
    mFreeTail = nullptr;
    for (MemoryBlock* b = mFreeHead; b; b = b->mNext) {
        b->Coalesce();
        mFreeTail = b;
    }
    mCoalescePending = false;
}

void* Heap::Allocate(unsigned int size, unsigned int alignment, eAllocationType type, const char*, StackTracker*,
                     unsigned int id)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
    // The back pointer before the payload must itself be aligned.
    if (alignment < kGrain) alignment = kGrain;

    CriticalRegion lock(&mLock);
    if (!mRegion) return nullptr;
    if (mCoalescePending) Coalesce();

    MemoryBlock* block = FindFreeBlock(size, alignment);
    if (!block) return nullptr;
    const unsigned int need = static_cast<unsigned int>(NeedFor(block, size, alignment));
    if (block->mSize - need >= kSplitThreshold) {
        MemoryBlock* rest = block->Split(need);
        if (mFreeTail == block) mFreeTail = rest;
    }

    unsigned char* payload = PayloadFor(block, alignment);
    block->mPayload = payload;
    block->mRequested = size;
    reinterpret_cast<MemoryBlock**>(payload)[-1] = block;

    if (mFreeHead == block) mFreeHead = block->mNext;
    if (mFreeTail == block) mFreeTail = block->mPrev;
    block->RemoveFromList();
    if (mUsedTail) {
        mUsedTail->Append(block);
    } else {
        mUsedHead = block;
    }
    mUsedTail = block;

    block->SetFlags(mNumber, type, true);
    block->mAllocID = id;
    mFreeBytes -= block->mSize;
    return payload;
}

void Heap::Free(MemoryBlock* block, StackTracker*)
{
    if (!block) return;
    CriticalRegion lock(&mLock);
    mFreeBytes += block->mSize;
    block->mPayload = nullptr;
    block->mRequested = 0;
    block->SetFlags(mNumber, ALLOC_TYPE_FREE, false);
    if (mUsedHead == block) mUsedHead = block->mNext;
    if (mUsedTail == block) mUsedTail = block->mPrev;
    block->RemoveFromList();
    if (mFreeTail) {
        mFreeTail->Append(block);
    } else {
        mFreeHead = block;
    }
    mFreeTail = block;
    mCoalescePending = true;
}

bool Heap::IsValid() const
{
    CriticalRegion lock(&mLock);
    if (!mRegion) return false;
    uint64_t seen = 0;
    const MemoryBlock* lists[2][2] = {{mFreeHead, mFreeTail}, {mUsedHead, mUsedTail}};
    for (auto& list : lists) {
        for (const MemoryBlock* b = list[0]; b; b = b->mNext) {
            if (b->mMagic != MemoryBlock::kMagic) return false;
            seen += b->mSize;
        }
        for (const MemoryBlock* b = list[1]; b; b = b->mPrev) {
            if (b->mMagic != MemoryBlock::kMagic) return false;
            seen += b->mSize;
        }
    }
    return seen == 2 * uint64_t(mUsableSize);
}

bool Heap::IsUnused() const
{
    CriticalRegion lock(&mLock);
    return mUsedHead == nullptr;
}

unsigned int Heap::GetAllocHashTotal(unsigned int id)
{
    CriticalRegion lock(&mLock);
    unsigned int total = 0;
    for (const MemoryBlock* b = mUsedHead; b; b = b->mNext) {
        if (b->InUse() && b->mAllocID == id) total += b->mRequested;
    }
    return total;
}

MemoryBlock* Heap::FindAllocatedBlock(const void* p) const
{
    CriticalRegion lock(&mLock);
    if (!mRegion) return nullptr;
    const uintptr_t addr = reinterpret_cast<uintptr_t>(p);
    const uintptr_t first = reinterpret_cast<uintptr_t>(mRegion) + kGuardSize;
    const uintptr_t end = first + mUsableSize;
    // A payload lies past a header and its back pointer, on a pointer boundary.
    if (addr < first + sizeof(MemoryBlock) + sizeof(MemoryBlock*) || addr >= end || addr % kGrain != 0) {
        return nullptr;
    }
    MemoryBlock* block = reinterpret_cast<MemoryBlock* const*>(p)[-1];
    const uintptr_t header = reinterpret_cast<uintptr_t>(block);
    if (header < first || header + sizeof(MemoryBlock) > end || header % kGrain != 0) return nullptr;
    if (block->mMagic != MemoryBlock::kMagic || !block->InUse() || block->mPayload != p) return nullptr;
    return block;
}

// ---------------------------------------------------------------------------
// SBA

SBA::SBA(unsigned int blockSize, unsigned int blocksPerSlab) : mBlockSize(blockSize), mBlocksPerSlab(blocksPerSlab)
{
    AllocateSlab();
}

SBA::~SBA()
{
    while (mSlabs) {
        Slab* next = mSlabs->mNext;
        ReleaseSlab(mSlabs);
        mSlabs = next;
    }
    if (mSpare) ReleaseSlab(mSpare);
    mSpare = nullptr;
    mCurrent = nullptr;
}

void SBA::ReleaseSlab(Slab* slab)
{
    std::free(slab->mMemory);
    ::operator delete[](slab->mTracking);
    ::operator delete(slab);
}

bool SBA::AllocateSlab()
{
    Slab* slab = mSpare;
    mSpare = nullptr;
    if (!slab) {
        ScopedAllocID tag(kSlabAllocID);
        // A free block holds the link to the next one, so it must fit a pointer.
        if (mBlockSize < sizeof(void*) || mBlocksPerSlab == 0) return false;
        void* memory = nullptr;
        if (posix_memalign(&memory, mBlockSize, size_t(mBlockSize) * mBlocksPerSlab) != 0) return false;
        unsigned int* tracking =
            new (MEM_HEAP_0, ALLOC_TYPE_SMALL_OBJECT_RECORD, "SBA::Tracking Data") unsigned int[mBlocksPerSlab]();
        slab = new (MEM_HEAP_0, ALLOC_TYPE_SMALL_OBJECT_RECORD, "SBA::Slab Node") Slab{};
        if (!tracking || !slab) {
            std::free(memory);
            ::operator delete[](tracking);
            ::operator delete(slab);
            return false;
        }
        slab->mMemory = static_cast<unsigned char*>(memory);
        slab->mTracking = tracking;
        // Link every block into the free list in address order.
        for (unsigned int i = 0; i < mBlocksPerSlab; ++i) {
            void* next = i + 1 < mBlocksPerSlab ? slab->mMemory + size_t(i + 1) * mBlockSize : nullptr;
            std::memcpy(slab->mMemory + size_t(i) * mBlockSize, &next, sizeof(void*));
        }
        slab->mFreeHead = slab->mMemory;
        slab->mFreeCount = mBlocksPerSlab;
    }
    slab->mNext = mSlabs;
    mSlabs = slab;
    mCurrent = slab;
    return true;
}

void* SBA::Allocate(unsigned int id)
{
    Slab* slab = mCurrent && mCurrent->mFreeHead ? mCurrent : nullptr;
    if (!slab) {
        for (Slab* s = mSlabs; s; s = s->mNext) {
            if (s->mFreeHead) {
                slab = s;
                break;
            }
        }
    }
    if (!slab) {
        if (!AllocateSlab()) return nullptr;
        slab = mCurrent;
    }
    mCurrent = slab;
    void* block = slab->mFreeHead;
    if (!block) return nullptr;
    void* next;
    std::memcpy(&next, block, sizeof(void*));
    slab->mFreeHead = next;
    --slab->mFreeCount;
    slab->mTracking[(static_cast<unsigned char*>(block) - slab->mMemory) / mBlockSize] = id;
    return block;
}

bool SBA::SlabHolds(const Slab* slab, const void* p) const
{
    const unsigned char* c = static_cast<const unsigned char*>(p);
    return c >= slab->mMemory && c < slab->mMemory + size_t(mBlockSize) * mBlocksPerSlab;
}

void SBA::Free(void* p)
{
    if (mSpare) {
        ReleaseSlab(mSpare);
        mSpare = nullptr;
    }
    Slab* slab = mCurrent && SlabHolds(mCurrent, p) ? mCurrent : nullptr;
    for (Slab* s = mSlabs; !slab && s; s = s->mNext) {
        if (SlabHolds(s, p)) slab = s;
    }
    if (!slab) return;
    std::memcpy(p, &slab->mFreeHead, sizeof(void*));
    slab->mFreeHead = p;
    slab->mTracking[(static_cast<unsigned char*>(p) - slab->mMemory) / mBlockSize] = 0;
    ++slab->mFreeCount;
    if (slab->mFreeCount == mBlocksPerSlab) {
        Slab** link = &mSlabs;
        while (*link != slab) link = &(*link)->mNext;
        *link = slab->mNext;
        slab->mNext = nullptr;
        mSpare = slab;
        mCurrent = nullptr;
    }
}

bool SBA::Contains(void* p) const
{
    if (mCurrent && SlabHolds(mCurrent, p)) return true;
    for (const Slab* s = mSlabs; s; s = s->mNext) {
        if (SlabHolds(s, p)) return true;
    }
    return false;
}

unsigned int SBA::CountID(unsigned int id) const
{
    unsigned int count = 0;
    for (const Slab* s = mSlabs; s; s = s->mNext) {
        for (unsigned int i = 0; i < mBlocksPerSlab; ++i) count += s->mTracking[i] == id;
    }
    return count;
}

bool SBA::IsValid() const
{
    for (const Slab* s = mSlabs; s; s = s->mNext) {
        unsigned int length = 0;
        for (void* b = s->mFreeHead; b && length <= mBlocksPerSlab; ++length) std::memcpy(&b, b, sizeof(void*));
        if (length != s->mFreeCount) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// MemoryManager

bool MemoryManager::ConfigureSmallBlockPool(const SOAConfigInfo& config)
{
    if (mInitialized) return false;
    if (config.mNumPools < 0 || (config.mNumPools > 0 && !config.mPools)) return false;
    mSOAConfiguration = config;
    mSOAConfigured = true;
    return true;
}

void MemoryManager::Initialize(unsigned int size, void* arena)
{
    if (mInitialized) return;
    mInitialized = true;
    mHeaps[0].Initialize(0, size, arena);
    if (!mSOAConfigured) mSOAConfiguration = DefaultSOAPoolInfo;

    const int pools = mSOAConfiguration.mNumPools;
    mSOACounter = new int[pools]();
    mSOAPeakCount = new int[pools]();
    mSmallObjectAllocators = new SBA*[pools];
    for (int i = 0; i < pools; ++i) {
        const SOAPoolEntry& entry = mSOAConfiguration.mPools[i];
        mSmallObjectAllocators[i] = new SBA(entry.mBlockSize, entry.mBlocksPerSlab);
    }
    mSOAInitialized = true;
}

void MemoryManager::Destroy()
{
    if (!mInitialized) return;
    {
        CriticalRegion lock(&mSmallObjectLock);
        mSOAInitialized = false;
        for (int i = 0; i < mSOAConfiguration.mNumPools; ++i) {
            if (mSOACounter[i] != 0) {
                std::fprintf(stderr, "There are still %u allocations on SOA #%d\n", unsigned(mSOACounter[i]), i);
            }
            delete mSmallObjectAllocators[i];
        }
    }
    delete[] mSOACounter;
    delete[] mSOAPeakCount;
    delete[] mSmallObjectAllocators;
    mSOACounter = mSOAPeakCount = nullptr;
    mSmallObjectAllocators = nullptr;

    for (int heap : {0, 2}) {
        if (mHeaps[heap].IsInitialized() && !mHeaps[heap].IsUnused()) {
            std::fprintf(stderr, "There are still allocations on heap #%d. Outputting memory dump.\n", heap);
        }
    }
    mHeaps[0].Destroy();
    mInitialized = false;
}

void MemoryManager::InitializeHeap(eMemoryHeap heap, unsigned int size, void* region)
{
    if (heap < 3) mHeaps[heap].Initialize(heap, size, region);
}

void MemoryManager::DestroyHeap(eMemoryHeap heap)
{
    if (heap < 3) mHeaps[heap].Destroy();
}

void* MemoryManager::Allocate(eMemoryHeap, unsigned int size, unsigned int, eMemoryRange, eAllocationType, const char*,
                              unsigned int)
{
    return std::malloc(size);
}

void MemoryManager::Free(eMemoryHeap, void* p)
{
    std::free(p);
}

eMemoryHeap MemoryManager::Heap(void* p)
{
    if (!mInitialized) return MEM_HEAP_SMALL_OBJECTS;
    for (auto& heap : mHeaps) {
        if (const MemoryBlock* block = heap.FindAllocatedBlock(p)) return static_cast<eMemoryHeap>(block->HeapNumber());
    }
    return MEM_HEAP_SMALL_OBJECTS;
}

unsigned int MemoryManager::Size(void* p)
{
    if (!mInitialized) return 0;
    {
        CriticalRegion lock(&mSmallObjectLock);
        if (mSOAInitialized) {
            for (int i = 0; i < mSOAConfiguration.mNumPools; ++i) {
                if (mSmallObjectAllocators[i]->Contains(p)) return mSmallObjectAllocators[i]->GetBlockSize();
            }
        }
    }
    for (auto& heap : mHeaps) {
        if (const MemoryBlock* block = heap.FindAllocatedBlock(p)) return block->mRequested;
    }
    return 0;
}

bool MemoryManager::IsHeapValid(eMemoryHeap heap)
{
    return heap < 3 && mHeaps[heap].IsValid();
}

unsigned int MemoryManager::NumSmallBlockPools()
{
    return static_cast<unsigned int>(mSOAConfiguration.mNumPools);
}

void MemoryManager::GetSmallBlockPoolInfo(unsigned int pool, unsigned int& blockSize, unsigned int& blocksPerSlab,
                                          unsigned int& liveCount, unsigned int& peakCount)
{
    if (pool >= NumSmallBlockPools()) return;
    blockSize = mSOAConfiguration.mPools[pool].mBlockSize;
    blocksPerSlab = mSOAConfiguration.mPools[pool].mBlocksPerSlab;
    CriticalRegion lock(&mSmallObjectLock);
    liveCount = mSOACounter ? unsigned(mSOACounter[pool]) : 0;
    peakCount = mSOAPeakCount ? unsigned(mSOAPeakCount[pool]) : 0;
}

unsigned int MemoryManager::CountID(unsigned int pool, unsigned int id)
{
    CriticalRegion lock(&mSmallObjectLock);
    if (!mSOAInitialized || pool >= NumSmallBlockPools()) return 0;
    return mSmallObjectAllocators[pool]->CountID(id);
}

void MemoryManager::GetTotalAllocSize(unsigned int id, unsigned int& total, unsigned int& small)
{
    small = 0;
    {
        CriticalRegion lock(&mSmallObjectLock);
        for (unsigned int pool = 0; pool < NumSmallBlockPools(); ++pool) {
            small += CountID(pool, id) * mSOAConfiguration.mPools[pool].mBlockSize;
        }
    }
    total = small;
    for (auto& heap : mHeaps) total += heap.GetAllocHashTotal(id);
}

void MemoryManager::PushAllocID(unsigned int id)
{
    if (mAllocIDDepth > kAllocIDStackSize - 2) {
        db::Log(db::GAME_ID, "Memory Alloc ID stack is about to overflow. Asserting.");
    }
    if (mAllocIDDepth >= kAllocIDStackSize - 1) {
        ++mAllocIDRefused;
        return;
    }
    mAllocID[++mAllocIDDepth] = id;
}

void MemoryManager::PopAllocID()
{
    if (mAllocIDRefused > 0) {
        --mAllocIDRefused;
    } else if (mAllocIDDepth > 0) {
        --mAllocIDDepth;
    }
}

unsigned int MemoryManager::GetAllocID()
{
    return mAllocID[mAllocIDDepth];
}

void MemoryManager::RegisterSOAOverflowCallback(std::function<void()> callback)
{
    mSOAOverflowCallback = std::move(callback);
}

void MemoryManager::ClearSOAOverflowCallback()
{
    mSOAOverflowCallback = nullptr;
}

bool MemoryManager::IsInitialized()
{
    return mInitialized;
}

::Heap& MemoryManager::GetHeap(eMemoryHeap heap)
{
    return mHeaps[heap < 3 ? unsigned(heap) : 0u];
}

// ---------------------------------------------------------------------------
// Lua hooks

void* CustomCAlloc(const void*, int size)
{
    static const unsigned int luaID = Util::StaticInitHash("LUA");
    ScopedAllocID tag(luaID);
    return std::malloc(static_cast<size_t>(size));
}

void CustomCFree(const void* p)
{
    std::free(const_cast<void*>(p));
}

// ---------------------------------------------------------------------------
// Tagged operators

namespace {
void* Single(std::size_t size) noexcept
{
    return ::operator new(size, std::nothrow);
}
void* Array(std::size_t size) noexcept
{
    return ::operator new[](size, std::nothrow);
}
}  // namespace

void* operator new(std::size_t size, eMemoryHeap) noexcept
{
    return Single(size);
}
void* operator new(std::size_t size, unsigned int) noexcept
{
    return Single(size);
}
void* operator new(std::size_t size, unsigned int, const char*) noexcept
{
    return Single(size);
}
void* operator new(std::size_t size, eMemoryHeap, unsigned int) noexcept
{
    return Single(size);
}
void* operator new(std::size_t size, eMemoryHeap, unsigned int, const char*) noexcept
{
    return Single(size);
}
void* operator new(std::size_t size, eMemoryHeap, eAllocationType) noexcept
{
    return Single(size);
}
void* operator new(std::size_t size, eMemoryHeap, eAllocationType, const char*) noexcept
{
    return Single(size);
}
void* operator new(std::size_t size, eMemoryHeap, unsigned int, eAllocationType) noexcept
{
    return Single(size);
}
void* operator new(std::size_t size, eMemoryHeap, unsigned int, eAllocationType, const char*, unsigned int) noexcept
{
    return Single(size);
}
void* operator new(std::size_t size, eAllocationType) noexcept
{
    return Single(size);
}

void* operator new[](std::size_t size, eMemoryHeap, const char*) noexcept
{
    return Array(size);
}
void* operator new[](std::size_t size, unsigned int) noexcept
{
    return Array(size);
}
void* operator new[](std::size_t size, unsigned int, const char*) noexcept
{
    return Array(size);
}
void* operator new[](std::size_t size, eMemoryHeap, unsigned int) noexcept
{
    return Array(size);
}
void* operator new[](std::size_t size, eMemoryHeap, unsigned int, const char*) noexcept
{
    return Array(size);
}
void* operator new[](std::size_t size, eMemoryHeap, eAllocationType) noexcept
{
    return Array(size);
}
void* operator new[](std::size_t size, eMemoryHeap, eAllocationType, const char*) noexcept
{
    return Array(size);
}
void* operator new[](std::size_t size, eMemoryHeap, unsigned int, eAllocationType) noexcept
{
    return Array(size);
}
void* operator new[](std::size_t size, eMemoryHeap, unsigned int, eAllocationType, const char*) noexcept
{
    return Array(size);
}
void* operator new[](std::size_t size, eMemoryHeap, unsigned int, eAllocationType, const char*, unsigned int) noexcept
{
    return Array(size);
}

void operator delete(void* p, const char*) noexcept
{
    ::operator delete(p);
}
void operator delete(void* p, unsigned int, const char*) noexcept
{
    ::operator delete(p);
}
void operator delete(void* p, eMemoryHeap, eAllocationType) noexcept
{
    ::operator delete(p);
}
void operator delete(void* p, eMemoryHeap, eAllocationType, const char*) noexcept
{
    ::operator delete(p);
}
void operator delete(void* p, eAllocationType) noexcept
{
    ::operator delete(p);
}
void operator delete(void* p, eMemoryHeap, unsigned int, eAllocationType, const char*, unsigned int) noexcept
{
    ::operator delete(p);
}
void operator delete[](void* p, eMemoryHeap, unsigned int, eAllocationType, const char*, unsigned int) noexcept
{
    ::operator delete[](p);
}
