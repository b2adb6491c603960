#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Compact in-memory outlines for shapes made at run time (glyphs, drawn
// shapes, image rectangles): a page allocator, a packer that picks the
// smallest record layout for each path, and iterators that read them back.

class GMvPathAllocator {
public:
    // Precedes every page's data. Its size is a multiple of 4 so the data
    // start keeps the 4-byte alignment the record layouts rely on.
    struct PageHeader {
        PageHeader* pNext;
        uint32_t Size;
        uint32_t Reserved;
    };
    static_assert(sizeof(PageHeader) % 4 == 0, "page data must stay 4-byte aligned");

    // A page with its header takes 8 KB.
    static constexpr uint16_t DefaultPageSize = uint16_t(8192 - sizeof(PageHeader));

    explicit GMvPathAllocator(uint16_t defaultPageSize = DefaultPageSize);
    ~GMvPathAllocator() { Clear(); }
    GMvPathAllocator(const GMvPathAllocator&) = delete;
    GMvPathAllocator& operator=(const GMvPathAllocator&) = delete;

    void SetDefaultPageSize(uint16_t size);
    uint16_t GetDefaultPageSize() const { return PageSize; }

    uint8_t* AllocMemoryBlock(uint32_t size, uint32_t sizeForNewPage);
    uint8_t* AllocRawPath(uint32_t size) { return AllocMemoryBlock(size, size); }
    uint8_t* AllocPath(uint32_t dataSize, unsigned styleWidth, unsigned coordWidth);
    bool ReallocLastBlock(uint8_t* block, uint32_t oldSize, uint32_t newSize);
    void Clear();

    const PageHeader* GetFirstPage() const { return pFirstPage; }
    const PageHeader* GetLastPage() const { return pLastPage; }
    uint16_t GetFreeBytes() const { return FreeBytes; }

    static uint8_t* PageData(const PageHeader* page)
    {
        return reinterpret_cast<uint8_t*>(const_cast<PageHeader*>(page)) + sizeof(PageHeader);
    }

private:
    uint8_t* openPage(uint32_t size);

    PageHeader* pFirstPage = nullptr;
    PageHeader* pLastPage = nullptr;
    uint16_t FreeBytes = 0;
    uint16_t PageSize;
};

struct GMvPathData {
    // Kept by the shape: where its records start and how many there are.
    struct PathsInfo {
        const uint8_t* pFirstPath = nullptr;
        uint32_t PathCount = 0;
        uint32_t ShapeCount = 0;
        uint16_t PageOffset = 0;
    };

    class EdgesIterator;

    class PathsIterator {
    public:
        // twentieths: the shape's coordinates are in twentieths of a unit.
        PathsIterator(const PathsInfo& info, bool twentieths);

        bool IsFinished() const { return PathIndex >= PathCountBound; }
        bool IsMarker() const;
        void GetStyles(unsigned* fill0, unsigned* fill1, unsigned* line) const;
        void SkipComplex();
        void SkipMarker();
        void AdvanceBy(const EdgesIterator& edges);
        void CheckPage();
        float GetScale() const { return Scale; }
        const uint8_t* GetRecord() const { return pRecord; }

    private:
        friend class EdgesIterator;
        const uint8_t* pRecord;
        const uint8_t* pPageAnchor;
        uint16_t PageOffset;
        uint32_t PathIndex = 0;
        uint32_t PathCountBound;
        float Scale;
    };

    class EdgesIterator {
    public:
        // GetEdge fills every field: a line's control point is its end
        // unless it is asked for as a curve.
        struct Edge {
            float Cx = 0, Cy = 0, Ax = 0, Ay = 0;
            bool Curve = false;
        };
        struct PlainEdge {
            int32_t Data[4] = {};
            unsigned Count = 0;
        };

        explicit EdgesIterator(const PathsIterator& paths);

        bool IsFinished() const { return EdgeIndex >= EdgeCount; }
        uint32_t GetEdgeCount() const { return EdgeCount; }
        void GetMoveXY(float* x, float* y) const;
        void GetEdge(Edge* edge, bool linesAsCurves);
        void GetPlainEdge(PlainEdge* edge);
        const uint8_t* GetDataPointer() const;

    private:
        bool nextIsCurve();
        int32_t read();

        const uint8_t* pPath;
        uint32_t EdgeIndex = 0;
        uint32_t EdgeCount = 0;
        int32_t CurX = 0, CurY = 0;
        uint32_t CurveMask = 0;
        uint32_t MaskBit = 1;
        const uint8_t* pData16 = nullptr;
        const uint8_t* pData32 = nullptr;
        float Scale;
    };
};

class GMvPathPacker {
public:
    struct Edge {
        int32_t Cx, Cy, Ax, Ay;
        uint8_t Line;
    };

    GMvPathPacker() { Reset(); }
    ~GMvPathPacker() { freeEdges(); }
    GMvPathPacker(const GMvPathPacker&) = delete;
    GMvPathPacker& operator=(const GMvPathPacker&) = delete;

    void Reset();
    void SetMoveTo(int32_t x, int32_t y, unsigned bits = 0);
    void LineToAbs(int32_t x, int32_t y) { AddLineTo(x - LastX, y - LastY, 0); }
    void CurveToAbs(int32_t cx, int32_t cy, int32_t ax, int32_t ay)
    {
        AddCurve(cx - LastX, cy - LastY, ax - cx, ay - cy, 0);
    }
    // Inline: a glyph's or a drawing's every edge comes through here.
    void AddLineTo(int32_t dx, int32_t dy, unsigned bits = 0)
    {
        if (!pushEdge(Edge{dx, dy, dx, dy, 1})) return;
        ++LineCount;
        updateBits(bits, bits ? 0 : CoordSize(dx, dy));
        LastX += dx;
        LastY += dy;
    }
    void AddCurve(int32_t cx, int32_t cy, int32_t ax, int32_t ay, unsigned bits = 0)
    {
        if (!pushEdge(Edge{cx, cy, ax, ay, 0})) return;
        ++CurveCount;
        updateBits(bits, bits ? 0 : std::max(CoordSize(cx, cy), CoordSize(ax, ay)));
        LastX += cx + ax;
        LastY += cy + ay;
    }
    void ClosePath();
    void Pack(GMvPathAllocator* allocator, GMvPathData::PathsInfo* info);

    uint32_t GetEdgeCount() const { return EdgeCount; }
    unsigned GetCoordBits() const { return CoordBits; }

    // Significant bits of v; the coordinate size of values is the bit length
    // of twice their magnitudes, so that they fit a signed integer that wide.
    static unsigned BitLength(uint64_t v) { return unsigned(std::bit_width(v)); }
    static unsigned CoordSize(int32_t a, int32_t b)
    {
        const uint64_t ma = uint64_t(std::llabs(int64_t(a))) * 2;
        const uint64_t mb = uint64_t(std::llabs(int64_t(b))) * 2;
        return BitLength(ma | mb);
    }

    uint32_t Fill0 = 0, Fill1 = 0, Line = 0;
    int32_t MoveX = 0, MoveY = 0;
    int32_t LastX = 0, LastY = 0;
    bool NewShape = false;

private:
    // Edges in a chain of blocks on the packer's heap, from a few edges up
    // to a fixed size: a small path takes small blocks, and a path that grows
    // without end (a script drawing every frame) never holds an old and a new
    // copy of its edges, and passes its heap's limit by one block at most.
    struct EdgeBlock {
        EdgeBlock* pNext;
        uint32_t Capacity, Count;
        Edge* Data() { return reinterpret_cast<Edge*>(this + 1); }
        const Edge* Data() const { return reinterpret_cast<const Edge*>(this + 1); }
    };
    static constexpr uint32_t FirstBlockEdges = 16, MaxBlockEdges = 1024;
    class EdgeCursor;

    bool pushEdge(const Edge& e)
    {
        if (!pLastBlock || pLastBlock->Count == pLastBlock->Capacity) return pushEdgeToNewBlock(e);
        pLastBlock->Data()[pLastBlock->Count++] = e;
        ++EdgeCount;
        return true;
    }
    bool pushEdgeToNewBlock(const Edge& e);
    void freeEdges();
    // No edges, the first block kept.
    void clearEdges();
    void updateBits(unsigned bits, unsigned valueBits)
    {
        if (bits == 0) {
            CoordBits = uint8_t(std::max<unsigned>(CoordBits, valueBits));
        } else if (bits > CoordBits) {
            CoordBits = uint8_t(bits);
        }
    }

    EdgeBlock* pFirstBlock = nullptr;
    EdgeBlock* pLastBlock = nullptr;
    uint32_t EdgeCount = 0, CurveCount = 0, LineCount = 0;
    uint8_t CoordBits = 0;
};
