#pragma once

#include <cstddef>
#include <cstdint>

#include "movieplayer/kernel/memory_heap.h"

// The bump allocator of everything a movie's tags leave behind: pages from
// the movie data heap, nothing freed one by one, every block back to the heap
// when the allocator goes. Blocks are linked through a pointer at their
// start; requests are rounded up to 8 bytes so that every object (tags with
// virtual tables, records whose links are published atomically) is aligned.
class GMvDataAllocator {
public:
    static constexpr unsigned Align = 8;
    static constexpr unsigned PageSize = 8184;
    static constexpr unsigned LinkSize = unsigned(sizeof(void*));
    static constexpr unsigned PageBytes = PageSize - LinkSize;
    // Requests above half a page get a block of their own.
    static constexpr unsigned IndividualThreshold = PageBytes / 2;

    explicit GMvDataAllocator(GMemoryHeap* heap) : pHeap(heap) {}
    ~GMvDataAllocator();
    GMvDataAllocator(const GMvDataAllocator&) = delete;
    GMvDataAllocator& operator=(const GMvDataAllocator&) = delete;

    static constexpr unsigned RoundUp(unsigned n) { return (n + (Align - 1)) & ~(Align - 1); }

    void* Alloc(unsigned size)
    {
        const unsigned n = RoundUp(size);
        if (n >= size && n <= BytesLeft) {
            void* p = pCurrent;
            pCurrent += n;
            BytesLeft -= n;
            return p;
        }
        return OverflowAlloc(size);
    }
    void* OverflowAlloc(unsigned size);
    // A block of its own, linked at the head of the chain; null when the heap fails.
    void* AllocIndividual(unsigned size);

    unsigned GetBytesLeft() const { return BytesLeft; }
    GMemoryHeap* GetHeap() const { return pHeap; }

private:
    uint8_t* pCurrent = nullptr;
    unsigned BytesLeft = 0;
    void* pBlocks = nullptr;  // newest block; each starts with the previous one's address
    GMemoryHeap* pHeap;
};

// Constructs an object in the allocator; its destructor is the caller's to run.
template <class T, class... Args>
T* GMvDataAllocNew(GMvDataAllocator* allocator, Args&&... args)
{
    void* p = allocator->Alloc(unsigned(sizeof(T)));
    return p ? new (p) T(static_cast<Args&&>(args)...) : nullptr;
}
