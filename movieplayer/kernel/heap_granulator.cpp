#include "movieplayer/kernel/heap_granulator.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace GHeap;

// ---------------------------------------------------------------------------
// GHeapAllocLite

namespace {

unsigned LiteMinSize(unsigned minSize)
{
    // A free piece carries its two tree records; smaller pieces could not hold them.
    unsigned size = std::max<unsigned>(minSize, sizeof(GHeapDualTNode));
    unsigned pow2 = 1u << UpperBit(size);
    return pow2 < size ? pow2 << 1 : pow2;
}

}  // namespace

GHeapAllocLite::GHeapAllocLite(unsigned minSize)
{
    MinSize = LiteMinSize(minSize);
    MinSizeShift = UpperBit(MinSize);
    MinSizeMask = MinSize - 1;
    SizeTree.TopBit = 31;
    AddrTree.TopBit = 63;
}

uint64_t GHeapAllocLite::PieceSize(unsigned size, unsigned align) const
{
    const uint64_t m = std::max<uint64_t>(align, MinSize);
    const uint64_t bytes = RoundUp(std::max<uint64_t>(size, MinSize), m);
    return bytes > kMaxSize ? 0 : bytes;
}

void GHeapAllocLite::pushNode(GHeapTreeSeg* seg, UPInt addr, UPInt bytes)
{
    auto* n = reinterpret_cast<GHeapDualTNode*>(addr);
    n->pSegment = seg;
    n->Units = bytes >> MinSizeShift;
    SizeTree.Insert(n);
    AddrTree.Insert(n);
}

void GHeapAllocLite::pullNode(GHeapDualTNode* n)
{
    SizeTree.Remove(n);
    AddrTree.Remove(n);
}

GHeapDualTNode* GHeapAllocLite::pieceEndingAt(GHeapTreeSeg* seg, UPInt addr) const
{
    if (addr == 0) return nullptr;
    GHeapDualTNode* n = AddrTree.FindGreatestLE(addr - 1);
    if (n && n->pSegment == seg && nodeEnd(n, MinSizeShift) == addr) return n;
    return nullptr;
}

void* GHeapAllocLite::Alloc(unsigned size, unsigned align, GHeapTreeSeg** seg)
{
    if (align == 0) align = 1;
    if (!IsPow2(align)) return nullptr;
    const uint64_t bytes = PieceSize(size, align);
    if (!bytes) return nullptr;
    const UPInt m = std::max<UPInt>(align, MinSize);
    const UPInt units = bytes >> MinSizeShift;

    GHeapDualTNode* found = nullptr;
    UPInt start = 0;
    for (GHeapDualTNode* best = SizeTree.FindSmallestGE(units); best && !found;
         best = SizeTree.FindSmallestGE(best->Units + 1)) {
        // Of equal sizes the ring's next piece goes first, so the tree shape
        // changes only when a size disappears.
        GHeapDualTNode* n = best->pNext;
        do {
            const UPInt addr = reinterpret_cast<UPInt>(n);
            const UPInt a = (addr + m - 1) & ~(m - 1);
            if (a + bytes <= nodeEnd(n, MinSizeShift)) {
                found = n;
                start = a;
                break;
            }
            n = n->pNext;
        } while (n != best->pNext);
        if (m == MinSize) break;  // unaligned: the first fit is the best one
    }
    if (!found) return nullptr;

    GHeapTreeSeg* s = found->pSegment;
    const UPInt addr = reinterpret_cast<UPInt>(found);
    const UPInt end = nodeEnd(found, MinSizeShift);
    pullNode(found);
    if (start > addr) pushNode(s, addr, start - addr);
    if (end > start + bytes) pushNode(s, start + bytes, end - (start + bytes));
    FreeUnits -= units;
    *seg = s;
    return reinterpret_cast<void*>(start);
}

void GHeapAllocLite::Free(GHeapTreeSeg* seg, void* p, unsigned size, unsigned align)
{
    const uint64_t bytes = PieceSize(size, align ? align : 1);
    UPInt start = reinterpret_cast<UPInt>(p);
    UPInt end = start + bytes;
    FreeUnits += bytes >> MinSizeShift;
    if (GHeapDualTNode* left = pieceEndingAt(seg, start)) {
        start = reinterpret_cast<UPInt>(left);
        pullNode(left);
    }
    if (GHeapDualTNode* right = pieceAt(end); right && right->pSegment == seg) {
        end = nodeEnd(right, MinSizeShift);
        pullNode(right);
    }
    pushNode(seg, start, end - start);
}

int GHeapAllocLite::ReallocInPlace(GHeapTreeSeg* seg, void* p, unsigned oldSize, unsigned newSize, unsigned align)
{
    const uint64_t oldBytes = PieceSize(oldSize, align ? align : 1);
    const uint64_t newBytes = PieceSize(newSize, align ? align : 1);
    if (!newBytes) return Realloc_CannotGrow;
    const UPInt start = reinterpret_cast<UPInt>(p);
    const UPInt oldEnd = start + oldBytes;
    const UPInt newEnd = start + newBytes;
    const UPInt bufEnd = reinterpret_cast<UPInt>(seg->Buffer) + seg->Size;
    GHeapDualTNode* right = pieceAt(oldEnd);
    if (right && right->pSegment != seg) right = nullptr;

    if (newBytes == oldBytes) return Realloc_Done;
    if (newBytes < oldBytes) {
        UPInt tailEnd = oldEnd;
        if (right) {
            tailEnd = nodeEnd(right, MinSizeShift);
            pullNode(right);
        }
        FreeUnits += (oldBytes - newBytes) >> MinSizeShift;
        pushNode(seg, newEnd, tailEnd - newEnd);
        return tailEnd == bufEnd ? Realloc_ShrunkToEnd : Realloc_Done;
    }
    if (right && nodeEnd(right, MinSizeShift) >= newEnd) {
        const UPInt rightEnd = nodeEnd(right, MinSizeShift);
        pullNode(right);
        if (rightEnd > newEnd) pushNode(seg, newEnd, rightEnd - newEnd);
        FreeUnits -= (newBytes - oldBytes) >> MinSizeShift;
        return Realloc_Done;
    }
    if (oldEnd == bufEnd || (right && nodeEnd(right, MinSizeShift) == bufEnd)) return Realloc_GrowAtEnd;
    return Realloc_CannotGrow;
}

void GHeapAllocLite::InitSegment(GHeapTreeSeg* seg)
{
    pushNode(seg, reinterpret_cast<UPInt>(seg->Buffer), seg->Size);
    FreeUnits += seg->Size >> MinSizeShift;
}

void GHeapAllocLite::ReleaseSegment(GHeapTreeSeg* seg)
{
    GHeapDualTNode* n = pieceAt(reinterpret_cast<UPInt>(seg->Buffer));
    if (!n) return;
    FreeUnits -= n->Units;
    pullNode(n);
}

void GHeapAllocLite::Extend(GHeapTreeSeg* seg, unsigned bytes)
{
    const UPInt oldEnd = reinterpret_cast<UPInt>(seg->Buffer) + seg->Size;
    UPInt start = oldEnd;
    if (GHeapDualTNode* left = pieceEndingAt(seg, oldEnd)) {
        start = reinterpret_cast<UPInt>(left);
        pullNode(left);
    }
    seg->Size += bytes;
    FreeUnits += bytes >> MinSizeShift;
    pushNode(seg, start, oldEnd + bytes - start);
}

bool GHeapAllocLite::TrimAt(GHeapTreeSeg* seg, void* p)
{
    const UPInt at = reinterpret_cast<UPInt>(p);
    const UPInt bufEnd = reinterpret_cast<UPInt>(seg->Buffer) + seg->Size;
    GHeapDualTNode* n = AddrTree.FindGreatestLE(at);
    // Only a free piece reaching the buffer's end can be cut off.
    if (!n || n->pSegment != seg || nodeEnd(n, MinSizeShift) != bufEnd || at >= bufEnd) return false;
    const UPInt start = reinterpret_cast<UPInt>(n);
    pullNode(n);
    FreeUnits -= (bufEnd - at) >> MinSizeShift;
    if (at > start) pushNode(seg, start, at - start);
    seg->Size = static_cast<unsigned>(at - reinterpret_cast<UPInt>(seg->Buffer));
    return true;
}

void GHeapAllocLite::VisitMem(GHeapMemVisitor* v, unsigned catFree) const
{
    for (GHeapDualTNode* n = AddrTree.FindSmallestGE(0); n;
         n = AddrTree.FindSmallestGE(reinterpret_cast<UPInt>(n) + 1))
        v->Visit(nullptr, reinterpret_cast<UPInt>(n), n->Units << MinSizeShift, catFree);
}

void GHeapAllocLite::VisitUnused(GHeapSegVisitor* v, unsigned catUnused) const
{
    for (GHeapDualTNode* n = AddrTree.FindSmallestGE(0); n;
         n = AddrTree.FindSmallestGE(reinterpret_cast<UPInt>(n) + 1)) {
        const UPInt start = RoundUp(reinterpret_cast<UPInt>(n), kPageSize);
        const UPInt end = RoundDown(nodeEnd(n, MinSizeShift), kPageSize);
        if (end > start) v->Visit(catUnused, nullptr, start, end - start);
    }
}

// ---------------------------------------------------------------------------
// GHeapGranulator

GHeapGranulator::GHeapGranulator(GSysAlloc* host, unsigned minSize, unsigned granularity, unsigned pageSize)
    : Allocator(minSize)
{
    Init(host, minSize, granularity, pageSize);
}

void GHeapGranulator::Init(GSysAlloc* host, unsigned minSize, unsigned granularity, unsigned pageSize)
{
    new (&Allocator) GHeapAllocLite(minSize);
    pSysAlloc = host;
    GSysAlloc::Info info = {};
    host->GetInfo(&info);
    const unsigned hostGran = std::max(info.Granularity, kPageSize);
    const unsigned minPiece = Allocator.GetMinSize();
    // The request unit holds whole pieces and whole host units.
    uint64_t gran = RoundUp(std::max<uint64_t>(granularity, minPiece), hostGran);
    gran = RoundUp(gran, minPiece);
    Granularity = static_cast<unsigned>(std::min<uint64_t>(gran, RoundDown(kMaxSize, hostGran)));
    PageSize = static_cast<unsigned>(RoundUp(std::max<unsigned>(pageSize, kPageHeaderSize + sizeof(GHeapTreeSeg)),
                                             minPiece));
    NodesPerPage = (PageSize - kPageHeaderSize) / sizeof(GHeapTreeSeg);
    SysMinAlign = info.MinAlign ? info.MinAlign : 1;
    SysMaxAlign = info.MaxAlign ? info.MaxAlign : 0x80000000u;
    HasRealloc = info.HasRealloc;
    Pages = nullptr;
    FreeNodes = nullptr;
    Root.Root = nullptr;
    Root.TopBit = 63;
    Footprint = 0;
}

GHeapTreeSeg* GHeapGranulator::takeFreeNode()
{
    GHeapTreeSeg* n = FreeNodes;
    if (n) unlinkFreeNode(n);
    return n;
}

void GHeapGranulator::pushFreeNode(GHeapTreeSeg* n)
{
    n->Buffer = nullptr;
    n->pChild[1] = nullptr;
    n->pChild[0] = FreeNodes;
    if (FreeNodes) FreeNodes->pChild[1] = n;
    FreeNodes = n;
}

void GHeapGranulator::unlinkFreeNode(GHeapTreeSeg* n)
{
    GHeapTreeSeg* next = n->pChild[0];
    GHeapTreeSeg* prev = n->pChild[1];
    if (prev)
        prev->pChild[0] = next;
    else
        FreeNodes = next;
    if (next) next->pChild[1] = prev;
    n->pChild[0] = n->pChild[1] = nullptr;
}

bool GHeapGranulator::ownsPage(const GHeapTreeSeg* seg) const
{
    // A new page is made only when no descriptor is free, so a block that
    // carries a page always holds its own descriptor there.
    return reinterpret_cast<const uint8_t*>(seg->pPage) + PageSize == seg->Buffer;
}

UPInt GHeapGranulator::hostStart(const GHeapTreeSeg* seg) const
{
    return reinterpret_cast<UPInt>(seg->Buffer) - (ownsPage(seg) ? PageSize : 0) - seg->HeadPad;
}

unsigned GHeapGranulator::requestSize(const GHeapTreeSeg* seg) const
{
    // Requests are whole pieces, so the tail cut off by rounding the end down
    // is the complement of the head pad.
    const unsigned minSize = Allocator.GetMinSize();
    const unsigned tail = (minSize - seg->HeadPad % minSize) % minSize;
    return seg->HeadPad + (ownsPage(seg) ? PageSize : 0) + seg->Size + tail;
}

GHeapTreeSeg* GHeapGranulator::allocSegment(unsigned size, unsigned align, bool padAlign)
{
    const unsigned minSize = Allocator.GetMinSize();
    const uint64_t a = std::max(align, SysMinAlign);
    const uint64_t m = std::max<uint64_t>(a, minSize);
    const uint64_t h = std::min<uint64_t>(m, SysMaxAlign);
    uint64_t p1 = padAlign ? m : SysMaxAlign < a ? a : 0;
    const uint64_t p2 = minSize > h ? minSize : 0;
    if (p1 <= p2) p1 = 0;
    const uint64_t pageBytes = FreeNodes ? 0 : PageSize;
    uint64_t request = RoundUp(RoundUp(RoundUp(size + pageBytes + p1, a), Granularity) + p2, minSize);
    if (request > kMaxSize) return nullptr;

    void* block = pSysAlloc->Alloc(static_cast<unsigned>(request), static_cast<unsigned>(h));
    if (!block) return nullptr;
    const UPInt start = reinterpret_cast<UPInt>(block);
    const UPInt end = start + request;
    const UPInt aligned = RoundUp(start, minSize);
    if (pageBytes) {
        auto* page = reinterpret_cast<GHeapDescPage*>(aligned);
        std::memset(page, 0, PageSize);
        page->pNext = Pages;
        if (Pages) Pages->pPrev = page;
        Pages = page;
        auto* nodes = reinterpret_cast<GHeapTreeSeg*>(aligned + kPageHeaderSize);
        for (unsigned i = NodesPerPage; i-- > 0;) {
            nodes[i].pPage = page;
            pushFreeNode(&nodes[i]);
        }
    }
    GHeapTreeSeg* seg = takeFreeNode();
    seg->pPage->UseCount++;
    seg->Buffer = reinterpret_cast<uint8_t*>(aligned + pageBytes);
    seg->Size = static_cast<unsigned>(RoundDown(end, minSize) - (aligned + pageBytes));
    seg->UseCount = 0;
    seg->AlignShift = static_cast<uint8_t>(UpperBit(h));
    seg->HeadPad = static_cast<unsigned>(aligned - start);
    Root.Insert(seg);
    Allocator.InitSegment(seg);
    Footprint += static_cast<unsigned>(request);
    return seg;
}

void* GHeapGranulator::Alloc(unsigned size, unsigned align)
{
    if (align == 0) align = 1;
    if (!IsPow2(align) || !Allocator.PieceSize(size, align)) return nullptr;
    GHeapTreeSeg* added = nullptr;
    for (int attempt = 0;; ++attempt) {
        GHeapTreeSeg* seg = nullptr;
        if (void* p = Allocator.Alloc(size, align, &seg)) {
            seg->UseCount++;
            return p;
        }
        if (added && added->UseCount == 0) {
            // A block that could not serve the request is not kept idle, unless
            // its descriptor page is what lets the next block go without one.
            if (attempt == 2)
                releaseEmpty(added);
            else if (!ownsPage(added))
                releaseEmpty(added);
        }
        if (attempt == 2) return nullptr;
        // The first retry covers a host that left too little room after the
        // descriptor page; the last one also makes room to align inside the
        // block, for hosts that do not honour the alignment they are asked for.
        added = allocSegment(size, align, attempt == 1);
        if (!added) return nullptr;
    }
}

GHeapTreeSeg* GHeapGranulator::GetAllocSegment(const void* p) const
{
    GHeapTreeSeg* seg = Root.FindGreatestLE(reinterpret_cast<UPInt>(p));
    if (seg && reinterpret_cast<const uint8_t*>(p) < seg->Buffer + seg->Size) return seg;
    return nullptr;
}

bool GHeapGranulator::Free(void* p, unsigned size, unsigned align)
{
    GHeapTreeSeg* seg = GetAllocSegment(p);
    if (!seg || seg->UseCount == 0) return false;
    Allocator.Free(seg, p, size, align);
    if (--seg->UseCount == 0) releaseEmpty(seg);
    return true;
}

void GHeapGranulator::releaseEmpty(GHeapTreeSeg* seg)
{
    if (ownsPage(seg)) {
        // Its page still describes other blocks: the block stays until they go.
        if (seg->pPage->UseCount == 1) releaseSegmentWithPage(seg);
        return;
    }
    GHeapDescPage* page = seg->pPage;
    releaseSegment(seg);
    if (page->UseCount == 1) {
        // Only the page's own block is left in it; that block may go now.
        auto* nodes = reinterpret_cast<GHeapTreeSeg*>(reinterpret_cast<uint8_t*>(page) + kPageHeaderSize);
        for (unsigned i = 0; i < NodesPerPage; ++i) {
            if (nodes[i].Buffer && ownsPage(&nodes[i])) {
                if (nodes[i].UseCount == 0) releaseSegmentWithPage(&nodes[i]);
                break;
            }
        }
    }
}

void GHeapGranulator::releaseSegment(GHeapTreeSeg* seg)
{
    const UPInt start = hostStart(seg);
    const unsigned request = requestSize(seg);
    const unsigned align = 1u << seg->AlignShift;
    Root.Remove(seg);
    Allocator.ReleaseSegment(seg);
    seg->pPage->UseCount--;
    pushFreeNode(seg);
    Footprint -= request;
    pSysAlloc->Free(reinterpret_cast<void*>(start), request, align);
}

void GHeapGranulator::releaseSegmentWithPage(GHeapTreeSeg* seg)
{
    GHeapDescPage* page = seg->pPage;
    const UPInt start = hostStart(seg);
    const unsigned request = requestSize(seg);
    const unsigned align = 1u << seg->AlignShift;
    Root.Remove(seg);
    Allocator.ReleaseSegment(seg);
    seg->Buffer = nullptr;
    auto* nodes = reinterpret_cast<GHeapTreeSeg*>(reinterpret_cast<uint8_t*>(page) + kPageHeaderSize);
    for (unsigned i = 0; i < NodesPerPage; ++i)
        if (&nodes[i] != seg) unlinkFreeNode(&nodes[i]);
    if (page->pPrev)
        page->pPrev->pNext = page->pNext;
    else
        Pages = page->pNext;
    if (page->pNext) page->pNext->pPrev = page->pPrev;
    Footprint -= request;
    pSysAlloc->Free(reinterpret_cast<void*>(start), request, align);
}

bool GHeapGranulator::ReallocInPlace(void* p, unsigned oldSize, unsigned newSize, unsigned align)
{
    GHeapTreeSeg* seg = GetAllocSegment(p);
    if (!seg) return false;
    const unsigned minSize = Allocator.GetMinSize();
    const unsigned a = std::max(align, minSize);
    const int code = Allocator.ReallocInPlace(seg, p, oldSize, newSize, a);
    if (!HasRealloc) return code == GHeapAllocLite::Realloc_Done || code == GHeapAllocLite::Realloc_ShrunkToEnd;
    const UPInt start = hostStart(seg);
    const unsigned oldRequest = requestSize(seg);
    const UPInt pieceEnd = reinterpret_cast<UPInt>(p) + Allocator.PieceSize(newSize, a);
    switch (code) {
        case GHeapAllocLite::Realloc_Done: return true;
        case GHeapAllocLite::Realloc_CannotGrow: return false;
        case GHeapAllocLite::Realloc_ShrunkToEnd: {
            const uint64_t request = RoundUp(RoundUp(pieceEnd - start, Granularity), minSize);
            if (request >= oldRequest) return true;
            const UPInt newBufEnd = RoundDown(start + request, minSize);
            const unsigned cut = static_cast<unsigned>(reinterpret_cast<UPInt>(seg->Buffer) + seg->Size - newBufEnd);
            if (!Allocator.TrimAt(seg, reinterpret_cast<void*>(newBufEnd))) return true;
            if (pSysAlloc->ReallocInPlace(reinterpret_cast<void*>(start), oldRequest, static_cast<unsigned>(request),
                                          1u << seg->AlignShift))
                Footprint -= oldRequest - static_cast<unsigned>(request);
            else
                Allocator.Extend(seg, cut);
            return true;
        }
        case GHeapAllocLite::Realloc_GrowAtEnd: {
            const uint64_t request = RoundUp(RoundUp(pieceEnd - start, Granularity), minSize);
            if (request > kMaxSize || request <= oldRequest) return false;
            if (!pSysAlloc->ReallocInPlace(reinterpret_cast<void*>(start), oldRequest, static_cast<unsigned>(request),
                                           1u << seg->AlignShift))
                return false;
            Footprint += static_cast<unsigned>(request) - oldRequest;
            const UPInt oldBufEnd = reinterpret_cast<UPInt>(seg->Buffer) + seg->Size;
            Allocator.Extend(seg, static_cast<unsigned>(RoundDown(start + request, minSize) - oldBufEnd));
            return Allocator.ReallocInPlace(seg, p, oldSize, newSize, a) == GHeapAllocLite::Realloc_Done;
        }
    }
    return false;
}

void GHeapGranulator::VisitSegments(GHeapSegVisitor* v, unsigned catSeg, unsigned catUnused) const
{
    for (GHeapTreeSeg* seg = Root.FindSmallestGE(0); seg;
         seg = Root.FindSmallestGE(reinterpret_cast<UPInt>(seg->Buffer) + 1)) {
        UPInt start = reinterpret_cast<UPInt>(seg->Buffer) - (ownsPage(seg) ? PageSize : 0);
        const UPInt end = RoundDown(reinterpret_cast<UPInt>(seg->Buffer) + seg->Size, kPageSize);
        start = RoundUp(start, kPageSize);
        if (end > start) v->Visit(catSeg, nullptr, start, end - start);
    }
    Allocator.VisitUnused(v, catUnused);
}

void GHeapGranulator::VisitMem(GHeapMemVisitor* v, unsigned /*catSeg*/, unsigned catFree) const
{
    Allocator.VisitMem(v, catFree);
}
