#include "movieplayer/vector/path_data.h"

#include <algorithm>
#include <cstring>

#include "movieplayer/kernel/array_paged.h"

namespace {

constexpr unsigned StyleWidthOfCode[4] = {0, 1, 2, 4};
// The largest record a page holds: its size must stay a 32-bit count.
constexpr uint64_t MaxRecordBytes = 0x7FFFFFF0u;

inline uintptr_t AlignUp(uintptr_t v, unsigned a)
{
    return a > 1 ? (v + a - 1) / a * a : v;
}

inline const uint8_t* AlignPtr(const uint8_t* p, unsigned a)
{
    return p + (AlignUp(reinterpret_cast<uintptr_t>(p), a) - reinterpret_cast<uintptr_t>(p));
}

inline uint8_t* AlignPtr(uint8_t* p, unsigned a)
{
    return const_cast<uint8_t*>(AlignPtr(static_cast<const uint8_t*>(p), a));
}

template <class T>
inline T Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <class T>
inline uint8_t* Store(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof(T));
    return p + sizeof(T);
}

inline uint8_t* StoreWidth(uint8_t* p, unsigned width, int64_t v)
{
    switch (width) {
    case 1: return Store(p, uint8_t(v));
    case 2: return Store(p, uint16_t(v));
    default: return Store(p, uint32_t(v));
    }
}

inline uint32_t LoadWidth(const uint8_t* p, unsigned width)
{
    switch (width) {
    case 1: return *p;
    case 2: return Load<uint16_t>(p);
    default: return Load<uint32_t>(p);
    }
}

// The decoded layout of one record's header.
struct RecordLayout {
    bool Marker = false;
    bool Compact = false;
    unsigned StyleWidth = 0;
    unsigned CoordWidth = 0;
    const uint8_t* pStyles = nullptr;
    uint32_t EdgeCount = 0;
    const uint8_t* pStart = nullptr; // start point (after the count field)
};

RecordLayout DecodeRecord(const uint8_t* rec)
{
    RecordLayout l;
    uint8_t h = rec[0];
    if (h & 1) {
        l.Compact = true;
        l.StyleWidth = 1;
        l.CoordWidth = 2;
        l.pStyles = rec + 1;
        l.EdgeCount = ((h >> 1) & 3) + 1;
        l.pStart = AlignPtr(rec + 4, 2);
        return l;
    }
    unsigned code = (h >> 1) & 3;
    if (code == 0) {
        l.Marker = true;
        return l;
    }
    l.StyleWidth = StyleWidthOfCode[code];
    l.CoordWidth = (h & 8) ? 4 : 2;
    l.pStyles = AlignPtr(rec + 1, l.StyleWidth);
    const uint8_t* p = AlignPtr(l.pStyles + 3 * l.StyleWidth, l.CoordWidth);
    l.EdgeCount = h >> 4;
    if (l.EdgeCount == 0) {
        l.EdgeCount = LoadWidth(p, l.CoordWidth);
        p += l.CoordWidth;
    }
    l.pStart = p;
    return l;
}

} // namespace

// ---------------------------------------------------------------------------
// Allocator

GMvPathAllocator::GMvPathAllocator(uint16_t defaultPageSize) : PageSize(defaultPageSize) {}

void GMvPathAllocator::SetDefaultPageSize(uint16_t size)
{
    if (!pLastPage) PageSize = size;
}

void GMvPathAllocator::Clear()
{
    for (PageHeader* p = pFirstPage; p;) {
        PageHeader* next = p->pNext;
        GMemoryHeap::Free(p);
        p = next;
    }
    pFirstPage = pLastPage = nullptr;
    FreeBytes = 0;
}

uint8_t* GMvPathAllocator::openPage(uint32_t size)
{
    uint32_t capacity = std::max<uint32_t>(PageSize, size);
    void* mem = G_AllocLocalOrGlobal(this, uint32_t(sizeof(PageHeader)) + capacity, 0);
    if (!mem) return nullptr;
    PageHeader* page = static_cast<PageHeader*>(mem);
    page->pNext = nullptr;
    page->Size = capacity;
    page->Reserved = 0;
    if (pLastPage) {
        pLastPage->Size -= FreeBytes;
        pLastPage->pNext = page;
    } else {
        pFirstPage = page;
    }
    pLastPage = page;
    // The capacity exceeds the default only when the block fills it.
    FreeBytes = uint16_t(capacity - size);
    return PageData(page);
}

uint8_t* GMvPathAllocator::AllocMemoryBlock(uint32_t size, uint32_t sizeForNewPage)
{
    if (pLastPage && FreeBytes >= size) {
        uint8_t* p = PageData(pLastPage) + pLastPage->Size - FreeBytes;
        FreeBytes = uint16_t(FreeBytes - size);
        return p;
    }
    return openPage(sizeForNewPage);
}

uint8_t* GMvPathAllocator::AllocPath(uint32_t dataSize, unsigned styleWidth, unsigned coordWidth)
{
    uint32_t n = 1 + 3 * styleWidth + dataSize;
    if (dataSize == 0) return AllocMemoryBlock(n, n);
    if (pLastPage) {
        uintptr_t p = reinterpret_cast<uintptr_t>(PageData(pLastPage) + pLastPage->Size - FreeBytes);
        uintptr_t styles = AlignUp(p + 1, styleWidth);
        uintptr_t stylesEnd = styles + 3 * styleWidth;
        uint32_t padding = uint32_t((styles - (p + 1)) + (AlignUp(stylesEnd, coordWidth) - stylesEnd));
        if (n + padding <= FreeBytes) return AllocMemoryBlock(n + padding, n + padding);
    }
    // A fresh page starts 4-byte aligned. The padding for that start may be
    // smaller than at the old free position, so the record must not fall
    // back into the old page's tail: open the page directly.
    uint32_t padding = uint32_t(AlignUp(4 * styleWidth, coordWidth) - 3 * styleWidth - 1);
    return openPage(n + padding);
}

bool GMvPathAllocator::ReallocLastBlock(uint8_t* block, uint32_t oldSize, uint32_t newSize)
{
    if (newSize >= oldSize || !pLastPage) return false;
    uint8_t* data = PageData(pLastPage);
    if (block < data || block >= data + pLastPage->Size) return false;
    uint32_t offset = uint32_t(block - data);
    if (uint64_t(offset) + oldSize != uint64_t(pLastPage->Size) - FreeBytes) return false;
    uint32_t freeCount = pLastPage->Size - newSize - offset;
    if (freeCount > 0xFFFF) return false;
    FreeBytes = uint16_t(freeCount);
    return false;
}

// ---------------------------------------------------------------------------
// Packer

void GMvPathPacker::Reset()
{
    Fill0 = Fill1 = Line = 0;
    MoveX = MoveY = LastX = LastY = 0;
    clearEdges();
    CurveCount = LineCount = 0;
    CoordBits = 0;
    NewShape = false;
}

void GMvPathPacker::SetMoveTo(int32_t x, int32_t y, unsigned bits)
{
    MoveX = LastX = x;
    MoveY = LastY = y;
    updateBits(bits, bits ? 0 : CoordSize(x, y));
}

// Reads the blocks' edges in order.
class GMvPathPacker::EdgeCursor {
public:
    explicit EdgeCursor(const EdgeBlock* first) : pBlock(first) {}
    const Edge& Next()
    {
        // Every block holds at least one edge.
        if (Index == pBlock->Count) pBlock = pBlock->pNext, Index = 0;
        return pBlock->Data()[Index++];
    }

private:
    const EdgeBlock* pBlock;
    uint32_t Index = 0;
};

bool GMvPathPacker::pushEdgeToNewBlock(const Edge& e)
{
    const uint32_t capacity = pLastBlock ? std::min(pLastBlock->Capacity * 2, MaxBlockEdges) : FirstBlockEdges;
    // The count is 32 bits wide.
    if (EdgeCount > 0xFFFFFFFFu - capacity) return false;
    void* mem = G_AllocLocalOrGlobal(this, unsigned(sizeof(EdgeBlock) + capacity * sizeof(Edge)), 0);
    if (!mem) return false;
    auto* block = ::new (mem) EdgeBlock{nullptr, capacity, 0};
    (pLastBlock ? pLastBlock->pNext : pFirstBlock) = block;
    pLastBlock = block;
    block->Data()[block->Count++] = e;
    ++EdgeCount;
    return true;
}

void GMvPathPacker::freeEdges()
{
    while (EdgeBlock* block = pFirstBlock) {
        pFirstBlock = block->pNext;
        GMemoryHeap::Free(block);
    }
    pLastBlock = nullptr;
    EdgeCount = 0;
}

void GMvPathPacker::clearEdges()
{
    // The first, smallest block stays for the next path: one packer packs
    // many short paths (a glyph's contours) without a heap call each.
    EdgeBlock* first = pFirstBlock;
    if (first) {
        pFirstBlock = first->pNext;
        freeEdges();
        first->pNext = nullptr;
        first->Count = 0;
        pFirstBlock = pLastBlock = first;
    }
    EdgeCount = 0;
}

void GMvPathPacker::ClosePath()
{
    if (LastX != MoveX || LastY != MoveY) LineToAbs(MoveX, MoveY);
}

void GMvPathPacker::Pack(GMvPathAllocator* allocator, GMvPathData::PathsInfo* info)
{
    // An empty path has no valid record form (its count would read as a
    // count field or wrap the compact count); there is nothing to store.
    if (!NewShape && EdgeCount == 0) return;

    uint8_t* rec = nullptr;
    if (NewShape) {
        rec = allocator->AllocPath(0, 0, 0);
        if (rec) rec[0] = 0;
    } else {
        unsigned styleBits = BitLength(Fill0 | Fill1 | Line);
        const uint64_t values = uint64_t(LineCount) + 2 * uint64_t(CurveCount) + 1; // pairs, start included
        if (styleBits <= 8 && CoordBits <= 16 && EdgeCount <= 4) {
            rec = allocator->AllocPath(uint32_t(values * 4), 1, 2);
            if (rec) {
                uint8_t mask = 0;
                EdgeCursor kinds(pFirstBlock);
                for (uint32_t i = 0; i < EdgeCount; ++i)
                    if (!kinds.Next().Line) mask |= uint8_t(1u << i);
                rec[0] = uint8_t(1 | ((EdgeCount - 1) << 1) | (mask << 3));
                rec[1] = uint8_t(Fill0);
                rec[2] = uint8_t(Fill1);
                rec[3] = uint8_t(Line);
                uint8_t* p = AlignPtr(rec + 4, 2);
                p = Store(p, int16_t(MoveX));
                p = Store(p, int16_t(MoveY));
                EdgeCursor edges(pFirstBlock);
                for (uint32_t i = 0; i < EdgeCount; ++i) {
                    const Edge& e = edges.Next();
                    p = Store(p, int16_t(e.Cx));
                    p = Store(p, int16_t(e.Cy));
                    if (!e.Line) {
                        p = Store(p, int16_t(e.Ax));
                        p = Store(p, int16_t(e.Ay));
                    }
                }
            }
        } else {
            unsigned styleCode = styleBits <= 8 ? 1 : styleBits <= 16 ? 2 : 3;
            unsigned sw = StyleWidthOfCode[styleCode];
            unsigned cw = (CoordBits > 16 || EdgeCount > 65535) ? 4 : 2;
            unsigned group = cw * 8;
            uint64_t masks = (uint64_t(EdgeCount) + group - 1) / group;
            uint64_t dataSize = (EdgeCount > 15 ? cw : 0) + masks * cw + values * 2 * cw;
            // A record must fit a page's 32-bit size; a bigger path is dropped.
            rec = dataSize <= MaxRecordBytes ? allocator->AllocPath(uint32_t(dataSize), sw, cw) : nullptr;
            if (rec) {
                rec[0] = uint8_t((styleCode << 1) | (cw == 4 ? 8 : 0) | (EdgeCount <= 15 ? EdgeCount << 4 : 0));
                uint8_t* p = AlignPtr(rec + 1, sw);
                p = StoreWidth(p, sw, Fill0);
                p = StoreWidth(p, sw, Fill1);
                p = StoreWidth(p, sw, Line);
                p = AlignPtr(p, cw);
                if (EdgeCount > 15) p = StoreWidth(p, cw, EdgeCount);
                p = StoreWidth(p, cw, MoveX);
                p = StoreWidth(p, cw, MoveY);
                EdgeCursor edges(pFirstBlock);
                for (uint32_t g = 0; g < EdgeCount; g += group) {
                    uint32_t end = std::min(EdgeCount, g + group);
                    uint32_t mask = 0;
                    EdgeCursor groupEdges = edges;
                    for (uint32_t i = g; i < end; ++i)
                        if (!groupEdges.Next().Line) mask |= 1u << (i - g);
                    p = StoreWidth(p, cw, mask);
                    for (uint32_t i = g; i < end; ++i) {
                        const Edge& e = edges.Next();
                        p = StoreWidth(p, cw, e.Cx);
                        p = StoreWidth(p, cw, e.Cy);
                        if (!e.Line) {
                            p = StoreWidth(p, cw, e.Ax);
                            p = StoreWidth(p, cw, e.Ay);
                        }
                    }
                }
            }
        }
    }
    if (rec) {
        if (!info->pFirstPath) {
            info->pFirstPath = rec;
            info->PageOffset = uint16_t(rec - reinterpret_cast<const uint8_t*>(allocator->GetLastPage()));
        }
        ++info->PathCount;
        if (NewShape) ++info->ShapeCount;
    }
    clearEdges();
    LineCount = CurveCount = 0;
    NewShape = false;
}

// ---------------------------------------------------------------------------
// Iterators

GMvPathData::PathsIterator::PathsIterator(const PathsInfo& info, bool twentieths)
    : pRecord(info.pFirstPath), pPageAnchor(info.pFirstPath), PageOffset(info.PageOffset),
      PathCountBound(info.PathCount), Scale(twentieths ? 0.05f : 1.0f)
{
    if (!pRecord) PathCountBound = 0;
}

bool GMvPathData::PathsIterator::IsMarker() const
{
    return pRecord && (pRecord[0] & 7) == 0;
}

void GMvPathData::PathsIterator::GetStyles(unsigned* fill0, unsigned* fill1, unsigned* line) const
{
    RecordLayout l = DecodeRecord(pRecord);
    if (l.Marker) return;
    *fill0 = LoadWidth(l.pStyles, l.StyleWidth);
    *fill1 = LoadWidth(l.pStyles + l.StyleWidth, l.StyleWidth);
    *line = LoadWidth(l.pStyles + 2 * l.StyleWidth, l.StyleWidth);
}

void GMvPathData::PathsIterator::SkipMarker()
{
    ++pRecord;
    ++PathIndex;
    CheckPage();
}

void GMvPathData::PathsIterator::SkipComplex()
{
    if (IsMarker()) {
        ++pRecord;
        return;
    }
    RecordLayout l = DecodeRecord(pRecord);
    const uint8_t* p = l.pStart + 2 * l.CoordWidth;
    uint32_t mask = 0;
    uint32_t group = l.Compact ? 4 : l.CoordWidth * 8;
    if (l.Compact) {
        mask = (pRecord[0] >> 3) & 0xF;
    }
    for (uint32_t i = 0; i < l.EdgeCount; ++i) {
        uint32_t bit = i % group;
        if (!l.Compact && bit == 0) {
            mask = LoadWidth(p, l.CoordWidth);
            p += l.CoordWidth;
        }
        p += ((mask >> bit) & 1 ? 4 : 2) * l.CoordWidth;
    }
    pRecord = p;
    ++PathIndex;
    CheckPage();
}

void GMvPathData::PathsIterator::AdvanceBy(const EdgesIterator& edges)
{
    if (!edges.IsFinished()) return;
    pRecord = edges.GetDataPointer();
    ++PathIndex;
    CheckPage();
}

void GMvPathData::PathsIterator::CheckPage()
{
    if (!pRecord) return;
    const auto* header = reinterpret_cast<const GMvPathAllocator::PageHeader*>(pPageAnchor - PageOffset);
    const uint8_t* data = GMvPathAllocator::PageData(header);
    if (uint32_t(pRecord - data) < header->Size) return;
    if (header->pNext) {
        pRecord = pPageAnchor = GMvPathAllocator::PageData(header->pNext);
        PageOffset = uint16_t(sizeof(GMvPathAllocator::PageHeader));
    } else {
        pRecord = nullptr;
    }
}

GMvPathData::EdgesIterator::EdgesIterator(const PathsIterator& paths) : pPath(paths.pRecord), Scale(paths.Scale)
{
    if (!pPath) return;
    RecordLayout l = DecodeRecord(pPath);
    if (l.Marker) return;
    EdgeCount = l.EdgeCount;
    const uint8_t* p = l.pStart;
    if (l.CoordWidth == 2) {
        CurX = Load<int16_t>(p);
        CurY = Load<int16_t>(p + 2);
        p += 4;
    } else {
        CurX = Load<int32_t>(p);
        CurY = Load<int32_t>(p + 4);
        p += 8;
    }
    if (l.Compact) {
        CurveMask = (pPath[0] >> 3) & 0xF;
    } else {
        CurveMask = LoadWidth(p, l.CoordWidth);
        p += l.CoordWidth;
    }
    (l.CoordWidth == 2 ? pData16 : pData32) = p;
}

const uint8_t* GMvPathData::EdgesIterator::GetDataPointer() const
{
    return pData16 ? pData16 : pData32 ? pData32 : pPath ? pPath + 1 : nullptr;
}

bool GMvPathData::EdgesIterator::nextIsCurve()
{
    // A new mask word is read only when an edge follows it, so the reader
    // never touches bytes past the record's last edge.
    if (pData16 && MaskBit > 0x8000) {
        CurveMask = Load<uint16_t>(pData16);
        pData16 += 2;
        MaskBit = 1;
    } else if (pData32 && MaskBit == 0) {
        CurveMask = Load<uint32_t>(pData32);
        pData32 += 4;
        MaskBit = 1;
    }
    bool curve = (CurveMask & MaskBit) != 0;
    MaskBit <<= 1;
    return curve;
}

int32_t GMvPathData::EdgesIterator::read()
{
    if (pData16) {
        int32_t v = Load<int16_t>(pData16);
        pData16 += 2;
        return v;
    }
    int32_t v = Load<int32_t>(pData32);
    pData32 += 4;
    return v;
}

void GMvPathData::EdgesIterator::GetMoveXY(float* x, float* y) const
{
    *x = float(CurX) * Scale;
    *y = float(CurY) * Scale;
}

void GMvPathData::EdgesIterator::GetEdge(Edge* edge, bool linesAsCurves)
{
    if (nextIsCurve()) {
        int32_t cx = CurX + read();
        int32_t cy = CurY + read();
        int32_t ax = cx + read();
        int32_t ay = cy + read();
        edge->Cx = float(cx) * Scale;
        edge->Cy = float(cy) * Scale;
        edge->Ax = float(ax) * Scale;
        edge->Ay = float(ay) * Scale;
        edge->Curve = true;
        CurX = ax;
        CurY = ay;
    } else {
        int32_t dx = read();
        int32_t dy = read();
        int32_t ax = CurX + dx;
        int32_t ay = CurY + dy;
        edge->Ax = float(ax) * Scale;
        edge->Ay = float(ay) * Scale;
        edge->Curve = linesAsCurves;
        if (linesAsCurves) {
            edge->Cx = (float(CurX) + float(dx) * 0.5f) * Scale;
            edge->Cy = (float(CurY) + float(dy) * 0.5f) * Scale;
        } else {
            edge->Cx = edge->Ax;
            edge->Cy = edge->Ay;
        }
        CurX = ax;
        CurY = ay;
    }
    ++EdgeIndex;
}

void GMvPathData::EdgesIterator::GetPlainEdge(PlainEdge* edge)
{
    edge->Count = nextIsCurve() ? 4 : 2;
    for (unsigned i = 0; i < edge->Count; ++i) edge->Data[i] = read();
    ++EdgeIndex;
}
