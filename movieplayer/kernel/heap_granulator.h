#pragma once

#include <cstdint>

#include "movieplayer/kernel/heap_tree.h"
#include "movieplayer/kernel/heap_types.h"
#include "movieplayer/kernel/sys_alloc.h"

struct GHeapDescPage;

// Descriptor of one host block. In a free descriptor the child links serve as
// the free list's links.
struct GHeapTreeSeg {
    GHeapTreeSeg* pParent;
    GHeapTreeSeg* pChild[2];
    GHeapDescPage* pPage;  // the descriptor page holding this record
    uint8_t* Buffer;       // first usable byte; null while the descriptor is free
    unsigned Size;         // usable bytes
    unsigned UseCount;     // live pieces
    uint8_t AlignShift;    // log2 of the alignment asked of the host
    unsigned HeadPad;      // bytes between the host block's start and the first aligned byte
};

// Header of a descriptor page; the descriptors follow it.
struct GHeapDescPage {
    GHeapDescPage* pPrev;
    GHeapDescPage* pNext;
    unsigned UseCount;  // descriptors in use
};

// A free piece, written into the free memory: in a size tree with rings of equal
// sizes and in an address tree at once.
struct GHeapDualTNode {
    GHeapDualTNode* pPrev;
    GHeapDualTNode* pNext;
    GHeapDualTNode* pSizeParent;
    GHeapDualTNode* pSizeChild[2];
    GHeapDualTNode* pAddrParent;
    GHeapDualTNode* pAddrChild[2];
    GHeapTreeSeg* pSegment;
    UPInt Units;
};

struct GHeapSizeTreeAcc {
    static constexpr bool kRing = true;
    static GHeapDualTNode*& Parent(GHeapDualTNode* n) { return n->pSizeParent; }
    static GHeapDualTNode*& Child(GHeapDualTNode* n, int i) { return n->pSizeChild[i]; }
    static GHeapDualTNode*& Prev(GHeapDualTNode* n) { return n->pPrev; }
    static GHeapDualTNode*& Next(GHeapDualTNode* n) { return n->pNext; }
    static UPInt Key(const GHeapDualTNode* n) { return n->Units; }
};
struct GHeapAddrTreeAcc {
    static constexpr bool kRing = false;
    static GHeapDualTNode*& Parent(GHeapDualTNode* n) { return n->pAddrParent; }
    static GHeapDualTNode*& Child(GHeapDualTNode* n, int i) { return n->pAddrChild[i]; }
    static GHeapDualTNode*& Prev(GHeapDualTNode* n) { return n->pPrev; }
    static GHeapDualTNode*& Next(GHeapDualTNode* n) { return n->pNext; }
    static UPInt Key(const GHeapDualTNode* n) { return reinterpret_cast<UPInt>(n); }
};
struct GHeapSegTreeAcc {
    static constexpr bool kRing = false;
    static GHeapTreeSeg*& Parent(GHeapTreeSeg* n) { return n->pParent; }
    static GHeapTreeSeg*& Child(GHeapTreeSeg* n, int i) { return n->pChild[i]; }
    static GHeapTreeSeg*& Prev(GHeapTreeSeg* n) { return n->pChild[1]; }
    static GHeapTreeSeg*& Next(GHeapTreeSeg* n) { return n->pChild[0]; }
    static UPInt Key(const GHeapTreeSeg* n) { return reinterpret_cast<UPInt>(n->Buffer); }
};

// Best-fit allocator of aligned pieces inside host blocks.
class GHeapAllocLite {
public:
    enum ReallocResult { Realloc_Done = 0, Realloc_ShrunkToEnd = 1, Realloc_CannotGrow = 2, Realloc_GrowAtEnd = 3 };

    explicit GHeapAllocLite(unsigned minSize);

    void* Alloc(unsigned size, unsigned align, GHeapTreeSeg** seg);
    void Free(GHeapTreeSeg* seg, void* p, unsigned size, unsigned align);
    int ReallocInPlace(GHeapTreeSeg* seg, void* p, unsigned oldSize, unsigned newSize, unsigned align);
    void InitSegment(GHeapTreeSeg* seg);
    void ReleaseSegment(GHeapTreeSeg* seg);
    void Extend(GHeapTreeSeg* seg, unsigned bytes);
    bool TrimAt(GHeapTreeSeg* seg, void* p);
    void VisitMem(GHeapMemVisitor* v, unsigned catFree) const;
    void VisitUnused(GHeapSegVisitor* v, unsigned catUnused) const;

    unsigned GetMinSize() const { return MinSize; }
    UPInt GetFreeUnits() const { return FreeUnits; }
    UPInt GetFreeBytes() const { return FreeUnits << MinSizeShift; }
    // Piece size that Alloc(size, align) takes; 0 when it passes the unsigned range.
    uint64_t PieceSize(unsigned size, unsigned align) const;

private:
    GHeapDualTNode* pieceAt(UPInt addr) const { return AddrTree.FindExact(addr); }
    GHeapDualTNode* pieceEndingAt(GHeapTreeSeg* seg, UPInt addr) const;
    void pushNode(GHeapTreeSeg* seg, UPInt addr, UPInt bytes);
    void pullNode(GHeapDualTNode* n);
    static UPInt nodeEnd(const GHeapDualTNode* n, unsigned shift)
    {
        return reinterpret_cast<UPInt>(n) + (n->Units << shift);
    }

    unsigned MinSizeShift;
    unsigned MinSize;
    unsigned MinSizeMask;
    GHeapDigitalTree<GHeapDualTNode, GHeapSizeTreeAcc> SizeTree;
    GHeapDigitalTree<GHeapDualTNode, GHeapAddrTreeAcc> AddrTree;
    UPInt FreeUnits = 0;
};

// Serves page-sized aligned pieces out of large host blocks and gives each block
// back once all its pieces are free.
class GHeapGranulator {
public:
    GHeapGranulator() : Allocator(4096) {}
    GHeapGranulator(GSysAlloc* host, unsigned minSize, unsigned granularity, unsigned pageSize);
    void Init(GSysAlloc* host, unsigned minSize, unsigned granularity, unsigned pageSize);

    void* Alloc(unsigned size, unsigned align);
    bool Free(void* p, unsigned size, unsigned align);
    bool ReallocInPlace(void* p, unsigned oldSize, unsigned newSize, unsigned align);
    GHeapTreeSeg* GetAllocSegment(const void* p) const;
    void VisitSegments(GHeapSegVisitor* v, unsigned catSeg, unsigned catUnused) const;
    void VisitMem(GHeapMemVisitor* v, unsigned catSeg, unsigned catFree) const;

    unsigned GetFootprint() const { return Footprint; }
    unsigned GetUsedSpace() const { return Footprint - static_cast<unsigned>(Allocator.GetFreeBytes()); }
    unsigned GetGranularity() const { return Granularity; }
    unsigned GetMinSize() const { return Allocator.GetMinSize(); }
    unsigned GetNodesPerPage() const { return NodesPerPage; }
    unsigned GetPageSize() const { return PageSize; }
    // Bytes of the descriptor page header; descriptors follow at this offset.
    static constexpr unsigned kPageHeaderSize =
        (sizeof(GHeapDescPage) + alignof(GHeapTreeSeg) - 1) / alignof(GHeapTreeSeg) * alignof(GHeapTreeSeg);

private:
    GHeapTreeSeg* allocSegment(unsigned size, unsigned align, bool padAlign);
    void releaseEmpty(GHeapTreeSeg* seg);
    void releaseSegment(GHeapTreeSeg* seg);
    void releaseSegmentWithPage(GHeapTreeSeg* seg);
    bool ownsPage(const GHeapTreeSeg* seg) const;
    unsigned requestSize(const GHeapTreeSeg* seg) const;
    UPInt hostStart(const GHeapTreeSeg* seg) const;
    GHeapTreeSeg* takeFreeNode();
    void pushFreeNode(GHeapTreeSeg* n);
    void unlinkFreeNode(GHeapTreeSeg* n);

    GSysAlloc* pSysAlloc = nullptr;
    unsigned Granularity = 0;
    unsigned PageSize = 0;
    unsigned NodesPerPage = 0;
    unsigned SysMinAlign = 1;
    unsigned SysMaxAlign = 0x80000000u;
    bool HasRealloc = false;
    GHeapDescPage* Pages = nullptr;
    GHeapTreeSeg* FreeNodes = nullptr;
    GHeapDigitalTree<GHeapTreeSeg, GHeapSegTreeAcc> Root;
    unsigned Footprint = 0;
    GHeapAllocLite Allocator;
};
