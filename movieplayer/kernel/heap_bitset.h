#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "movieplayer/kernel/heap_segment.h"
#include "movieplayer/kernel/heap_tree.h"
#include "movieplayer/kernel/heap_types.h"

// A free block of a bit-set segment, written into the free memory. Sizes are in
// granules. The tail (short size in the last two bytes, and for sizes above 32
// the full size eight bytes before the end) lets the right-hand neighbour find
// the block's start when merging.
struct GHeapBitSetBlock {
    GHeapBitSetBlock* pPrev;
    GHeapBitSetBlock* pNext;
    GHeapSegment* pSegment;
    uint16_t ShortSize;  // the size if at most 32, else 33
    uint16_t Filler;
    uint32_t Size;  // present when ShortSize is 33
    // Tree blocks only (65 granules or more).
    GHeapBitSetBlock* pParent;
    GHeapBitSetBlock* pChild[2];
    uint32_t TreeIndex;
};

namespace GHeap {
// The smallest block that can hold a free block's list record; a smaller
// remainder stays with the block it was cut from.
constexpr unsigned kBitSetMinBlock = offsetof(GHeapBitSetBlock, pParent);
}  // namespace GHeap

struct GHeapBitSetTreeAcc {
    static constexpr bool kRing = true;
    static GHeapBitSetBlock*& Parent(GHeapBitSetBlock* n) { return n->pParent; }
    static GHeapBitSetBlock*& Child(GHeapBitSetBlock* n, int i) { return n->pChild[i]; }
    static GHeapBitSetBlock*& Prev(GHeapBitSetBlock* n) { return n->pPrev; }
    static GHeapBitSetBlock*& Next(GHeapBitSetBlock* n) { return n->pNext; }
    static UPInt Key(const GHeapBitSetBlock* n) { return n->Size; }
};

// 32 exact-size rings with a mask of the non-empty ones.
struct GHeapListBin {
    uint32_t Mask = 0;
    GHeapBitSetBlock* Roots[32] = {};

    // First block of the smallest list from index on whose ring holds an aligned fit.
    GHeapBitSetBlock* PullBest(unsigned index, unsigned size, unsigned shift, UPInt alignMask);
    static UPInt GetAlignedPtr(UPInt p, UPInt alignMask);
    static bool AlignmentIsOK(const GHeapBitSetBlock* b, unsigned size, unsigned shift, UPInt alignMask);
};

// 32 size trees for blocks of 65 granules and more.
struct GHeapTreeBin {
    uint32_t Mask = 0;
    GHeapDigitalTree<GHeapBitSetBlock, GHeapBitSetTreeAcc> Trees[32];

    GHeapTreeBin();
    static unsigned TreeIndex(unsigned size);
    void PushNode(GHeapBitSetBlock* b);
    void PullNode(GHeapBitSetBlock* b);
    GHeapBitSetBlock* FindBest(unsigned size) const;  // tree node of the smallest size >= size
    GHeapBitSetBlock* FindExactSize(unsigned size) const;
};

// Free blocks of the bit-set allocators by size, best fit.
class GHeapFreeBin {
public:
    static unsigned GetSize(const GHeapBitSetBlock* b) { return b->ShortSize <= 32 ? b->ShortSize : b->Size; }
    // Writes head, tail and segment of a free block of size granules at p.
    static GHeapBitSetBlock* MakeBlock(void* p, unsigned size, unsigned shift, GHeapSegment* seg);
    // Size of the free block that ends at p, read from its tail.
    static unsigned GetTailSize(const void* end);

    void SetShift(unsigned shift) { Shift = shift; }
    void Push(GHeapBitSetBlock* b);
    void Pull(GHeapBitSetBlock* b);
    GHeapBitSetBlock* PullBest(unsigned size);
    GHeapBitSetBlock* PullBest(unsigned size, unsigned shift, UPInt alignMask);
    // Frees a block of size granules at p, merging with the free neighbours named.
    void Merge(void* p, unsigned size, unsigned shift, GHeapSegment* seg, bool left, bool right);
    void Reset();
    void VisitMem(GHeapMemVisitor* v, unsigned shift, unsigned catFree) const;
    void VisitUnused(GHeapSegVisitor* v, unsigned shift, unsigned catUnused) const;

    UPInt GetFreeGranules() const { return FreeGranules; }

private:
    template <class F>
    void forEach(F&& f) const;

    GHeapListBin ListBin1;  // 1..32 granules
    GHeapListBin ListBin2;  // 33..64 granules
    GHeapTreeBin TreeBin;
    UPInt FreeGranules = 0;
    unsigned Shift = 4;
};

// Medium blocks of a heap: 2 bits per granule, from which a busy block's size and
// alignment can be read back, so Free needs only the address.
class GHeapAllocBitSet2 {
public:
    explicit GHeapAllocBitSet2(unsigned minAlignShift);

    void InitSegment(GHeapSegment* seg);
    void ReleaseSegment(GHeapSegment* seg);
    void* Alloc(unsigned size, GHeapSegment** seg);
    void* Alloc(unsigned size, unsigned align, GHeapSegment** seg);
    void Free(GHeapSegment* seg, void* p);
    unsigned GetUsableSize(const GHeapSegment* seg, const void* p) const
    {
        return GetGranules(seg, p) << MinAlignShift;
    }
    // The busy block's size in granules, read from the map inline: every
    // medium block's free needs it.
    unsigned GetGranules(const GHeapSegment* seg, const void* p) const
    {
        const unsigned g =
            static_cast<unsigned>((reinterpret_cast<UPInt>(p) - reinterpret_cast<UPInt>(seg->pData)) >> MinAlignShift);
        return DecodeSize(seg->GetBitSet(), g);
    }
    unsigned GetAlignShift(const GHeapSegment* seg, const void* p, unsigned size) const;
    void* ReallocInPlace(GHeapSegment* seg, void* p, unsigned newSize, unsigned* oldSize);
    void Reset() { Bin.Reset(); }
    void VisitMem(GHeapMemVisitor* v, unsigned catFree) const { Bin.VisitMem(v, MinAlignShift, catFree); }
    UPInt GetFreeGranules() const { return Bin.GetFreeGranules(); }
    UPInt GetFreeBytes() const { return Bin.GetFreeGranules() << MinAlignShift; }
    unsigned GetMinAlignShift() const { return MinAlignShift; }

    // Bit map words a segment of dataSize bytes needs.
    static unsigned GetBitSetWords(unsigned dataSize, unsigned shift) { return ((dataSize >> shift) * 2 + 31) / 32; }
    // Map codes of a busy block of n granules at granule g with alignment shift k.
    static void Encode(uint32_t* map, unsigned g, unsigned n, unsigned k);
    static unsigned DecodeSize(const uint32_t* map, unsigned g)
    {
        const unsigned c0 = GetCode(map, g);
        if (c0 < 3) return c0;
        const unsigned c1 = GetCode(map, g + 1);
        if (c1 < 3) return c1 + 3;
        const unsigned c2 = GetCode(map, g + 2);
        if (c2 < 3) return c2 * 16 + GetCode(map, g + 3) * 4 + GetCode(map, g + 4) + 6;
        return map[(2 * g + 37) / 32];
    }
    static unsigned DecodeAlignShift(const uint32_t* map, unsigned g, unsigned n);
    static unsigned GetCode(const uint32_t* map, unsigned g) { return (map[g >> 4] >> ((g & 15) * 2)) & 3u; }
    static void SetCode(uint32_t* map, unsigned g, unsigned c)
    {
        const unsigned s = (g & 15) * 2;
        map[g >> 4] = (map[g >> 4] & ~(3u << s)) | (c << s);
    }
    // Writes count (at most 16) codes from g on, code g in the low bits of codes:
    // one map word changed in place, or two when the run crosses into the next.
    static void SetCodes(uint32_t* map, unsigned g, unsigned count, uint32_t codes)
    {
        const unsigned s = (g & 15) * 2;
        const unsigned here = std::min(count, 16 - (g & 15));
        const uint32_t mask = here == 16 ? ~0u : ((1u << (2 * here)) - 1);
        map[g >> 4] = (map[g >> 4] & ~(mask << s)) | ((codes & mask) << s);
        if (here < count) {
            const uint32_t rest = (1u << (2 * (count - here))) - 1;
            map[(g >> 4) + 1] = (map[(g >> 4) + 1] & ~rest) | (codes >> (2 * here));
        }
    }

private:
    unsigned granules(uint64_t bytes) const;
    void splitFree(GHeapSegment* seg, UPInt addr, unsigned size);

    unsigned MinAlignShift;
    unsigned MinAlignMask;
    GHeapFreeBin Bin;
};

// The bookkeeper's blocks: 1 bit per granule, the size is given on Free.
class GHeapAllocBitSet1 {
public:
    explicit GHeapAllocBitSet1(unsigned minAlignShift);

    void InitSegment(GHeapSegment* seg);
    void ReleaseSegment(GHeapSegment* seg);
    void* Alloc(unsigned size, GHeapSegment** seg);
    void Free(GHeapSegment* seg, void* p, unsigned size);
    void Reset() { Bin.Reset(); }
    void VisitMem(GHeapMemVisitor* v, unsigned catFree) const { Bin.VisitMem(v, MinAlignShift, catFree); }
    UPInt GetFreeBytes() const { return Bin.GetFreeGranules() << MinAlignShift; }

    static unsigned GetBitSetWords(unsigned dataSize, unsigned shift) { return ((dataSize >> shift) + 31) / 32; }
    static bool GetBit(const uint32_t* map, unsigned g) { return (map[g >> 5] >> (g & 31)) & 1u; }
    static void SetBit(uint32_t* map, unsigned g) { map[g >> 5] |= 1u << (g & 31); }
    static void ClearBit(uint32_t* map, unsigned g) { map[g >> 5] &= ~(1u << (g & 31)); }

private:
    unsigned granules(uint64_t bytes) const;

    unsigned MinAlignShift;
    GHeapFreeBin Bin;
};
