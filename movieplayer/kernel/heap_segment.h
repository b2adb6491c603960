#pragma once

#include <cstdint>

#include "movieplayer/kernel/heap_types.h"

// Header of one heap segment. Headers live outside the data pages; a bit-set
// segment's map follows the header in the same bookkeeping block.
struct GHeapSegment {
    enum SegKind : uint16_t {
        Seg_Tiny0 = 0,  // 0-7: tiny segment of that size class
        Seg_Bookkeeper = 8,
        Seg_Large = 9,
        Seg_BitSet = 10,
    };

    GHeapSegment* pPrev;
    GHeapSegment* pNext;
    GMemoryHeap* pHeap;  // null for bookkeeper segments
    uint8_t* pData;      // first data byte, 4096-aligned
    unsigned SelfSize;   // bytes of the header block (header plus bit map)
    uint16_t Kind;
    uint16_t AlignShift;  // log2 of the alignment asked of the allocator for the data
    unsigned UseCount;    // live blocks; a direct large segment keeps 0x80000000 | head pad
    unsigned DataSize;

    uint32_t* GetBitSet() { return reinterpret_cast<uint32_t*>(this + 1); }
    const uint32_t* GetBitSet() const { return reinterpret_cast<const uint32_t*>(this + 1); }
};

static_assert(sizeof(GHeapSegment) % alignof(uint32_t) == 0, "the bit map follows the header");
