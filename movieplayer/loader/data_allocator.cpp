#include "movieplayer/loader/data_allocator.h"

#include <cstring>

GMvDataAllocator::~GMvDataAllocator()
{
    void* block = pBlocks;
    while (block) {
        void* previous;
        std::memcpy(&previous, block, sizeof previous);
        GMemoryHeap::Free(block);
        block = previous;
    }
}

void* GMvDataAllocator::AllocIndividual(unsigned size)
{
    const unsigned n = RoundUp(size);
    if (n < size || n > 0xFFFFFFFFu - LinkSize) return nullptr;
    void* block = pHeap ? pHeap->Alloc(n + LinkSize, Align) : nullptr;
    if (!block) return nullptr;
    std::memcpy(block, &pBlocks, sizeof pBlocks);
    pBlocks = block;
    return static_cast<uint8_t*>(block) + LinkSize;
}

void* GMvDataAllocator::OverflowAlloc(unsigned size)
{
    const unsigned n = RoundUp(size);
    if (n < size || n > IndividualThreshold) return AllocIndividual(size);
    if (n > BytesLeft) {
        void* page = pHeap ? pHeap->Alloc(PageSize, Align) : nullptr;
        if (!page) return nullptr;
        std::memcpy(page, &pBlocks, sizeof pBlocks);
        pBlocks = page;
        pCurrent = static_cast<uint8_t*>(page) + LinkSize;
        BytesLeft = PageBytes;
    }
    void* p = pCurrent;
    pCurrent += n;
    BytesLeft -= n;
    return p;
}
