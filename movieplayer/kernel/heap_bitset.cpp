#include "movieplayer/kernel/heap_bitset.h"

#include "movieplayer/kernel/heap_poison.h"

#include <algorithm>
#include <cstring>

using namespace GHeap;

namespace {

GHeapBitSetBlock* BlockAt(UPInt addr) { return reinterpret_cast<GHeapBitSetBlock*>(addr); }
UPInt AddrOf(const void* p) { return reinterpret_cast<UPInt>(p); }

void RingPushFront(GHeapBitSetBlock*& head, GHeapBitSetBlock* b)
{
    if (!head) {
        b->pPrev = b->pNext = b;
    } else {
        b->pNext = head;
        b->pPrev = head->pPrev;
        head->pPrev->pNext = b;
        head->pPrev = b;
    }
    head = b;
}

// Returns true when the ring became empty.
bool RingRemove(GHeapBitSetBlock*& head, GHeapBitSetBlock* b)
{
    if (b->pNext == b) {
        head = nullptr;
        return true;
    }
    b->pPrev->pNext = b->pNext;
    b->pNext->pPrev = b->pPrev;
    if (head == b) head = b->pNext;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// List and tree bins

UPInt GHeapListBin::GetAlignedPtr(UPInt p, UPInt alignMask)
{
    UPInt a = (p + alignMask) & ~alignMask;
    // A gap before the block must be empty or hold a free block of its own.
    while (a - p > 0 && a - p < kBitSetMinBlock) a += alignMask + 1;
    return a;
}

bool GHeapListBin::AlignmentIsOK(const GHeapBitSetBlock* b, unsigned size, unsigned shift, UPInt alignMask)
{
    const UPInt start = AddrOf(b);
    const UPInt end = start + (UPInt(GHeapFreeBin::GetSize(b)) << shift);
    return GetAlignedPtr(start, alignMask) + (UPInt(size) << shift) <= end;
}

GHeapBitSetBlock* GHeapListBin::PullBest(unsigned index, unsigned size, unsigned shift, UPInt alignMask)
{
    for (uint32_t m = index < 32 ? Mask & (~0u << index) : 0; m; m &= m - 1) {
        GHeapBitSetBlock* head = Roots[__builtin_ctz(m)];
        GHeapBitSetBlock* b = head;
        do {
            if (AlignmentIsOK(b, size, shift, alignMask)) return b;
            b = b->pNext;
        } while (b != head);
    }
    return nullptr;
}

GHeapTreeBin::GHeapTreeBin()
{
    for (unsigned i = 0; i < 32; ++i) Trees[i].TopBit = i == 31 ? 31 : static_cast<int>(i / 2 + 3);
}

unsigned GHeapTreeBin::TreeIndex(unsigned size)
{
    const unsigned x = size >> 5;
    if (x == 0) return 0;
    if (size > 0x1FFFFF) return 31;
    const unsigned k = UpperBit(x);
    return 2 * k + ((size >> (k + 4)) & 1u);
}

void GHeapTreeBin::PushNode(GHeapBitSetBlock* b)
{
    const unsigned i = TreeIndex(b->Size);
    b->TreeIndex = i;
    Trees[i].Insert(b);
    Mask |= 1u << i;
}

void GHeapTreeBin::PullNode(GHeapBitSetBlock* b)
{
    const unsigned i = b->TreeIndex;
    Trees[i].Remove(b);
    if (Trees[i].IsEmpty()) Mask &= ~(1u << i);
}

GHeapBitSetBlock* GHeapTreeBin::FindBest(unsigned size) const
{
    const unsigned i = TreeIndex(size);
    if (Mask & (1u << i))
        if (GHeapBitSetBlock* b = Trees[i].FindSmallestGE(size)) return b;
    const uint32_t above = static_cast<uint32_t>(Mask & ~((uint64_t(2) << i) - 1));
    if (!above) return nullptr;
    return Trees[__builtin_ctz(above)].FindSmallestGE(0);
}

GHeapBitSetBlock* GHeapTreeBin::FindExactSize(unsigned size) const
{
    const unsigned i = TreeIndex(size);
    return (Mask & (1u << i)) ? Trees[i].FindExact(size) : nullptr;
}

// ---------------------------------------------------------------------------
// GHeapFreeBin

GHeapBitSetBlock* GHeapFreeBin::MakeBlock(void* p, unsigned size, unsigned shift, GHeapSegment* seg)
{
    auto* b = static_cast<GHeapBitSetBlock*>(p);
    GHeapUnpoison(p, std::min<UPInt>(UPInt(size) << shift, sizeof(GHeapBitSetBlock)));
    GHeapUnpoison(static_cast<uint8_t*>(p) + (UPInt(size) << shift) - 8, 8);
    b->pSegment = seg;
    b->ShortSize = static_cast<uint16_t>(size <= 32 ? size : 33);
    uint8_t* end = static_cast<uint8_t*>(p) + (UPInt(size) << shift);
    if (size > 32) {
        b->Size = size;
        std::memcpy(end - 8, &size, 4);
    }
    std::memcpy(end - 2, &b->ShortSize, 2);
    return b;
}

unsigned GHeapFreeBin::GetTailSize(const void* end)
{
    const auto* e = static_cast<const uint8_t*>(end);
    uint16_t shortSize;
    std::memcpy(&shortSize, e - 2, 2);
    if (shortSize <= 32) return shortSize;
    uint32_t size;
    std::memcpy(&size, e - 8, 4);
    return size;
}

void GHeapFreeBin::Push(GHeapBitSetBlock* b)
{
    const unsigned size = GetSize(b);
    if (size <= 32) {
        RingPushFront(ListBin1.Roots[size - 1], b);
        ListBin1.Mask |= 1u << (size - 1);
    } else if (size <= 64) {
        RingPushFront(ListBin2.Roots[size - 33], b);
        ListBin2.Mask |= 1u << (size - 33);
    } else {
        TreeBin.PushNode(b);
    }
    FreeGranules += size;
    // Only the records at the head and the tail stay readable.
    const UPInt bytes = UPInt(size) << Shift;
    if (bytes > sizeof(GHeapBitSetBlock) + 8)
        GHeapPoison(reinterpret_cast<uint8_t*>(b) + sizeof(GHeapBitSetBlock), bytes - sizeof(GHeapBitSetBlock) - 8);
}

void GHeapFreeBin::Pull(GHeapBitSetBlock* b)
{
    const unsigned size = GetSize(b);
    if (size <= 32) {
        if (RingRemove(ListBin1.Roots[size - 1], b)) ListBin1.Mask &= ~(1u << (size - 1));
    } else if (size <= 64) {
        if (RingRemove(ListBin2.Roots[size - 33], b)) ListBin2.Mask &= ~(1u << (size - 33));
    } else {
        TreeBin.PullNode(b);
    }
    FreeGranules -= size;
    GHeapUnpoison(b, UPInt(size) << Shift);
}

GHeapBitSetBlock* GHeapFreeBin::PullBest(unsigned size)
{
    GHeapBitSetBlock* b = nullptr;
    if (size <= 32) {
        if (uint32_t m = ListBin1.Mask & (~0u << (size - 1)))
            b = ListBin1.Roots[__builtin_ctz(m)];
        else if (ListBin2.Mask)
            b = ListBin2.Roots[__builtin_ctz(ListBin2.Mask)];
    } else if (size <= 64) {
        if (uint32_t m = ListBin2.Mask & (~0u << (size - 33))) b = ListBin2.Roots[__builtin_ctz(m)];
    }
    if (!b) {
        b = TreeBin.FindBest(std::max(size, 65u));
        // Taking a ring member keeps the tree's shape.
        if (b) b = b->pNext;
    }
    if (b) Pull(b);
    return b;
}

GHeapBitSetBlock* GHeapFreeBin::PullBest(unsigned size, unsigned shift, UPInt alignMask)
{
    GHeapBitSetBlock* b = nullptr;
    if (size <= 32) b = ListBin1.PullBest(size - 1, size, shift, alignMask);
    if (!b && size <= 64) b = ListBin2.PullBest(size <= 32 ? 0 : size - 33, size, shift, alignMask);
    for (GHeapBitSetBlock* node = b ? nullptr : TreeBin.FindBest(std::max(size, 65u)); node && !b;
         node = TreeBin.FindBest(node->Size + 1)) {
        GHeapBitSetBlock* r = node->pNext;
        do {
            if (GHeapListBin::AlignmentIsOK(r, size, shift, alignMask)) {
                b = r;
                break;
            }
            r = r->pNext;
        } while (r != node->pNext);
        if (node->Size == 0xFFFFFFFFu) break;
    }
    if (b) Pull(b);
    return b;
}

void GHeapFreeBin::Merge(void* p, unsigned size, unsigned shift, GHeapSegment* seg, bool left, bool right)
{
    UPInt start = AddrOf(p);
    unsigned total = size;
    if (left) {
        const unsigned leftSize = GetTailSize(p);
        start -= UPInt(leftSize) << shift;
        Pull(BlockAt(start));
        total += leftSize;
    }
    if (right) {
        GHeapBitSetBlock* r = BlockAt(AddrOf(p) + (UPInt(size) << shift));
        const unsigned rightSize = GetSize(r);
        Pull(r);
        total += rightSize;
    }
    Push(MakeBlock(reinterpret_cast<void*>(start), total, shift, seg));
}

void GHeapFreeBin::Reset()
{
    const unsigned shift = Shift;
    ListBin1 = GHeapListBin();
    ListBin2 = GHeapListBin();
    TreeBin = GHeapTreeBin();
    FreeGranules = 0;
    Shift = shift;
}

namespace {

template <class F>
void VisitTree(GHeapBitSetBlock* n, F& f, int depth)
{
    // Depth is bounded by the key width of a tree.
    if (!n || depth > 40) return;
    GHeapBitSetBlock* r = n;
    do {
        f(r);
        r = r->pNext;
    } while (r != n);
    VisitTree(n->pChild[0], f, depth + 1);
    VisitTree(n->pChild[1], f, depth + 1);
}

}  // namespace

template <class F>
void GHeapFreeBin::forEach(F&& f) const
{
    for (const GHeapListBin* bin : {&ListBin1, &ListBin2})
        for (GHeapBitSetBlock* head : bin->Roots) {
            if (!head) continue;
            GHeapBitSetBlock* b = head;
            do {
                f(b);
                b = b->pNext;
            } while (b != head);
        }
    for (const auto& tree : TreeBin.Trees) VisitTree(tree.Root, f, 0);
}

void GHeapFreeBin::VisitMem(GHeapMemVisitor* v, unsigned shift, unsigned catFree) const
{
    forEach([&](GHeapBitSetBlock* b) { v->Visit(b->pSegment, AddrOf(b), UPInt(GetSize(b)) << shift, catFree); });
}

void GHeapFreeBin::VisitUnused(GHeapSegVisitor* v, unsigned shift, unsigned catUnused) const
{
    forEach([&](GHeapBitSetBlock* b) {
        const UPInt start = RoundUp(AddrOf(b), kPageSize);
        const UPInt end = RoundDown(AddrOf(b) + (UPInt(GetSize(b)) << shift), kPageSize);
        if (end > start) v->Visit(catUnused, b->pSegment ? b->pSegment->pHeap : nullptr, start, end - start);
    });
}

// ---------------------------------------------------------------------------
// GHeapAllocBitSet2

GHeapAllocBitSet2::GHeapAllocBitSet2(unsigned minAlignShift)
    : MinAlignShift(minAlignShift), MinAlignMask((1u << minAlignShift) - 1)
{
    Bin.SetShift(minAlignShift);
}

unsigned GHeapAllocBitSet2::granules(uint64_t bytes) const
{
    bytes = RoundUpPow2(std::max<uint64_t>(bytes, kBitSetMinBlock), uint64_t(1) << MinAlignShift);
    return static_cast<unsigned>(bytes >> MinAlignShift);
}

void GHeapAllocBitSet2::Encode(uint32_t* map, unsigned g, unsigned n, unsigned k)
{
    // The head codes go in as one run, as do the three tail codes.
    const unsigned last = g + n - 1;
    if (n == 1) {
        SetCode(map, g, 1);
    } else if (n == 2) {
        SetCodes(map, g, 2, 2u | (k + 1) << 2);
    } else if (n <= 5) {
        SetCodes(map, g, 2, 3u | (n - 3) << 2);
        SetCode(map, last, k + 1);
    } else if (n <= 7) {
        SetCodes(map, g, 5, 3u | 3u << 2 | (n - 6) << 8);
        SetCode(map, last, k + 1);
    } else {
        if (n <= 37) {
            const unsigned m = n - 6;
            SetCodes(map, g, 5, 3u | 3u << 2 | (m >> 4) << 4 | ((m >> 2) & 3) << 6 | (m & 3) << 8);
        } else {
            SetCodes(map, g, 3, 0x3Fu);
            // The word lies inside the block, clear of its head and tail codes.
            map[(2 * g + 37) / 32] = n;
        }
        const unsigned l = 2 * k + 1;
        SetCodes(map, last - 2, 3, (l >> 4) | ((l >> 2) & 3) << 2 | (l & 3) << 4);
    }
}

unsigned GHeapAllocBitSet2::DecodeAlignShift(const uint32_t* map, unsigned g, unsigned n)
{
    if (n <= 1) return 0;
    const unsigned last = g + n - 1;
    if (n <= 7) return GetCode(map, last) - 1;
    return ((GetCode(map, last - 2) << 3) | (GetCode(map, last - 1) << 1) | (GetCode(map, last) >> 1)) & 0x1F;
}

void GHeapAllocBitSet2::InitSegment(GHeapSegment* seg)
{
    const unsigned n = seg->DataSize >> MinAlignShift;
    std::memset(seg->GetBitSet(), 0, GetBitSetWords(seg->DataSize, MinAlignShift) * 4);
    Bin.Push(GHeapFreeBin::MakeBlock(seg->pData, n, MinAlignShift, seg));
}

void GHeapAllocBitSet2::ReleaseSegment(GHeapSegment* seg) { Bin.Pull(reinterpret_cast<GHeapBitSetBlock*>(seg->pData)); }

void GHeapAllocBitSet2::splitFree(GHeapSegment* seg, UPInt addr, unsigned size)
{
    const unsigned g = static_cast<unsigned>((addr - AddrOf(seg->pData)) >> MinAlignShift);
    SetCode(seg->GetBitSet(), g, 0);
    SetCode(seg->GetBitSet(), g + size - 1, 0);
    Bin.Push(GHeapFreeBin::MakeBlock(reinterpret_cast<void*>(addr), size, MinAlignShift, seg));
}

// The two hot operations of every medium block take their helpers inline.
GHEAP_HOT_PATH void* GHeapAllocBitSet2::Alloc(unsigned size, GHeapSegment** seg)
{
    unsigned n = granules(size);
    GHeapBitSetBlock* b = Bin.PullBest(n);
    if (!b) return nullptr;
    GHeapSegment* s = b->pSegment;
    const unsigned total = GHeapFreeBin::GetSize(b);
    if ((UPInt(total - n) << MinAlignShift) >= kBitSetMinBlock)
        splitFree(s, AddrOf(b) + (UPInt(n) << MinAlignShift), total - n);
    else
        n = total;
    Encode(s->GetBitSet(), static_cast<unsigned>((AddrOf(b) - AddrOf(s->pData)) >> MinAlignShift), n, 0);
    *seg = s;
    return b;
}

void* GHeapAllocBitSet2::Alloc(unsigned size, unsigned align, GHeapSegment** seg)
{
    if (align <= MinAlignMask + 1) return Alloc(size, seg);
    if (!IsPow2(align)) return nullptr;
    const unsigned k = UpperBit(align) - MinAlignShift;
    const uint64_t bytes = RoundUpPow2(std::max<uint64_t>({size, align, kBitSetMinBlock}), align);
    if (bytes > kMaxSize) return nullptr;
    unsigned n = static_cast<unsigned>(bytes >> MinAlignShift);
    const UPInt alignMask = align - 1;
    GHeapBitSetBlock* b = Bin.PullBest(n, MinAlignShift, alignMask);
    if (!b) return nullptr;
    GHeapSegment* s = b->pSegment;
    const UPInt start = AddrOf(b);
    const UPInt end = start + (UPInt(GHeapFreeBin::GetSize(b)) << MinAlignShift);
    const UPInt a = GHeapListBin::GetAlignedPtr(start, alignMask);
    if (a > start) splitFree(s, start, static_cast<unsigned>((a - start) >> MinAlignShift));
    const UPInt allocEnd = a + (UPInt(n) << MinAlignShift);
    if (end - allocEnd >= kBitSetMinBlock)
        splitFree(s, allocEnd, static_cast<unsigned>((end - allocEnd) >> MinAlignShift));
    else
        n = static_cast<unsigned>((end - a) >> MinAlignShift);
    Encode(s->GetBitSet(), static_cast<unsigned>((a - AddrOf(s->pData)) >> MinAlignShift), n, k);
    *seg = s;
    return reinterpret_cast<void*>(a);
}

GHEAP_HOT_PATH void GHeapAllocBitSet2::Free(GHeapSegment* seg, void* p)
{
    uint32_t* map = seg->GetBitSet();
    const unsigned g = static_cast<unsigned>((AddrOf(p) - AddrOf(seg->pData)) >> MinAlignShift);
    const unsigned n = DecodeSize(map, g);
    const unsigned count = seg->DataSize >> MinAlignShift;
    SetCode(map, g, 0);
    SetCode(map, g + n - 1, 0);
    const bool left = g > 0 && GetCode(map, g - 1) == 0;
    const bool right = g + n < count && GetCode(map, g + n) == 0;
    Bin.Merge(p, n, MinAlignShift, seg, left, right);
}

unsigned GHeapAllocBitSet2::GetAlignShift(const GHeapSegment* seg, const void* p, unsigned size) const
{
    const unsigned g = static_cast<unsigned>((AddrOf(p) - AddrOf(seg->pData)) >> MinAlignShift);
    return DecodeAlignShift(seg->GetBitSet(), g, size >> MinAlignShift) + MinAlignShift;
}

void* GHeapAllocBitSet2::ReallocInPlace(GHeapSegment* seg, void* p, unsigned newSize, unsigned* oldSize)
{
    uint32_t* map = seg->GetBitSet();
    const unsigned g = static_cast<unsigned>((AddrOf(p) - AddrOf(seg->pData)) >> MinAlignShift);
    const unsigned n = DecodeSize(map, g);
    const unsigned k = DecodeAlignShift(map, g, n);
    const unsigned count = seg->DataSize >> MinAlignShift;
    *oldSize = n << MinAlignShift;
    const uint64_t bytes = RoundUpPow2(std::max<uint64_t>(newSize, kBitSetMinBlock), uint64_t(1) << (MinAlignShift + k));
    const uint64_t want = bytes >> MinAlignShift;
    if (want == n) return p;

    const UPInt start = AddrOf(p);
    GHeapBitSetBlock* right =
        g + n < count && GetCode(map, g + n) == 0 ? BlockAt(start + (UPInt(n) << MinAlignShift)) : nullptr;
    const unsigned rightSize = right ? GHeapFreeBin::GetSize(right) : 0;
    unsigned newN = static_cast<unsigned>(std::min<uint64_t>(want, 0xFFFFFFFFu));
    if (want > n) {
        if (uint64_t(n) + rightSize < want) return nullptr;
        Bin.Pull(right);
        const unsigned rest = n + rightSize - newN;
        if ((UPInt(rest) << MinAlignShift) >= kBitSetMinBlock)
            splitFree(seg, start + (UPInt(newN) << MinAlignShift), rest);
        else
            newN = n + rightSize;
        Encode(map, g, newN, k);
        return p;
    }
    const unsigned tail = n - newN + rightSize;
    if ((UPInt(tail) << MinAlignShift) < kBitSetMinBlock) return p;
    if (right) Bin.Pull(right);
    Encode(map, g, newN, k);
    splitFree(seg, start + (UPInt(newN) << MinAlignShift), tail);
    return p;
}

// ---------------------------------------------------------------------------
// GHeapAllocBitSet1

GHeapAllocBitSet1::GHeapAllocBitSet1(unsigned minAlignShift) : MinAlignShift(minAlignShift)
{
    Bin.SetShift(minAlignShift);
}

unsigned GHeapAllocBitSet1::granules(uint64_t bytes) const
{
    bytes = RoundUpPow2(std::max<uint64_t>(bytes, kBitSetMinBlock), uint64_t(1) << MinAlignShift);
    return static_cast<unsigned>(std::min<uint64_t>(bytes >> MinAlignShift, 0xFFFFFFFFu));
}

void GHeapAllocBitSet1::InitSegment(GHeapSegment* seg)
{
    std::memset(seg->GetBitSet(), 0, GetBitSetWords(seg->DataSize, MinAlignShift) * 4);
    Bin.Push(GHeapFreeBin::MakeBlock(seg->pData, seg->DataSize >> MinAlignShift, MinAlignShift, seg));
}

void GHeapAllocBitSet1::ReleaseSegment(GHeapSegment* seg) { Bin.Pull(reinterpret_cast<GHeapBitSetBlock*>(seg->pData)); }

void* GHeapAllocBitSet1::Alloc(unsigned size, GHeapSegment** seg)
{
    unsigned n = granules(size);
    GHeapBitSetBlock* b = Bin.PullBest(n);
    if (!b) return nullptr;
    GHeapSegment* s = b->pSegment;
    uint32_t* map = s->GetBitSet();
    const unsigned total = GHeapFreeBin::GetSize(b);
    const unsigned g = static_cast<unsigned>((AddrOf(b) - AddrOf(s->pData)) >> MinAlignShift);
    if ((UPInt(total - n) << MinAlignShift) >= kBitSetMinBlock) {
        ClearBit(map, g + n);
        ClearBit(map, g + total - 1);
        Bin.Push(GHeapFreeBin::MakeBlock(reinterpret_cast<uint8_t*>(b) + (UPInt(n) << MinAlignShift), total - n,
                                         MinAlignShift, s));
    } else {
        n = total;
    }
    SetBit(map, g);
    SetBit(map, g + n - 1);
    *seg = s;
    return b;
}

void GHeapAllocBitSet1::Free(GHeapSegment* seg, void* p, unsigned size)
{
    uint32_t* map = seg->GetBitSet();
    const unsigned count = seg->DataSize >> MinAlignShift;
    const unsigned g = static_cast<unsigned>((AddrOf(p) - AddrOf(seg->pData)) >> MinAlignShift);
    unsigned last = g + granules(size) - 1;
    // A block may have kept a remainder too small to be free on its own; its
    // true last granule is the next set bit, at most one minimum block on.
    for (unsigned extra = 0; last < count && !GetBit(map, last) && extra < kBitSetMinBlock; ++extra) ++last;
    if (last >= count) return;
    ClearBit(map, g);
    ClearBit(map, last);
    const bool left = g > 0 && !GetBit(map, g - 1);
    const bool right = last + 1 < count && !GetBit(map, last + 1);
    Bin.Merge(p, last - g + 1, MinAlignShift, seg, left, right);
}
