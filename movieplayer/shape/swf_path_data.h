#pragma once

#include <cstdint>

#include <cstring>

#include "movieplayer/vector/path_data.h"

class GMvConstShapeNoStyles;

// Little-endian unsigned values of 1 to 4 bytes (block size and trailer).
void GMv_WriteUInt(uint8_t* dest, uint32_t value, unsigned width);
uint32_t GMv_ReadUInt(const uint8_t* src, unsigned width);

// Bit fields of a path block, most significant bit first. It keeps the size
// of what it reads and reads zero bits past it; the common case loads eight
// bytes at once.
class GMvSwfBitReader {
public:
    GMvSwfBitReader() = default;
    GMvSwfBitReader(const uint8_t* data, uint32_t size) : pData(data), DataSize(data ? size : 0) {}

    // The next bits, left-aligned; at least 57 of them are valid.
    uint64_t Window() const
    {
        uint64_t w;
        if (uint64_t(ByteIndex) + 8 <= DataSize) {
            uint8_t b[8];
            std::memcpy(b, pData + ByteIndex, 8);
            w = (uint64_t(b[0]) << 56) | (uint64_t(b[1]) << 48) | (uint64_t(b[2]) << 40) | (uint64_t(b[3]) << 32) |
                (uint64_t(b[4]) << 24) | (uint64_t(b[5]) << 16) | (uint64_t(b[6]) << 8) | uint64_t(b[7]);
        } else {
            w = 0;
            for (unsigned i = 0; i < 8; ++i)
                w = (w << 8) | (uint64_t(ByteIndex) + i < DataSize ? pData[ByteIndex + i] : 0);
        }
        return w << BitIndex;
    }
    void Skip(unsigned bits)
    {
        const unsigned end = BitIndex + bits;
        ByteIndex += end >> 3;
        BitIndex = end & 7;
        if (ByteIndex >= DataSize) ByteIndex = DataSize, BitIndex = 0;
    }
    // Fields of the window: bits at offset, unsigned and sign-extended (bits 1 to 32).
    static uint32_t Field(uint64_t w, unsigned offset, unsigned bits) { return uint32_t((w << offset) >> (64 - bits)); }
    static int32_t SField(uint64_t w, unsigned offset, unsigned bits)
    {
        return int32_t(int64_t(w << offset) >> (64 - bits));
    }

    uint32_t ReadUInt(unsigned bits)
    {
        if (bits == 0) return 0;
        const uint32_t v = Field(Window(), 0, bits);
        Skip(bits);
        return v;
    }
    int32_t ReadSInt(unsigned bits)
    {
        uint32_t v = ReadUInt(bits);
        if (bits > 0 && bits < 32 && (v & (1u << (bits - 1)))) v |= ~0u << bits;
        return int32_t(v);
    }
    uint32_t ReadUInt1() { return ReadUInt(1); }
    uint32_t ReadUInt4() { return ReadUInt(4); }
    void Align()
    {
        if (BitIndex) ++ByteIndex, BitIndex = 0;
    }
    void SetByteIndex(uint32_t i)
    {
        ByteIndex = i < DataSize ? i : DataSize;
        BitIndex = 0;
    }

private:
    const uint8_t* pData = nullptr;
    uint32_t DataSize = 0;
    uint32_t ByteIndex = 0;
    uint32_t BitIndex = 0;
};

// The shape records of a movie tag, kept in their own bit encoding: one block
// of header, size field, first-group style counts, the records without their
// style bodies, and a trailer with the shape and path counts.
struct GMvSwfPathData {
    enum HeaderBits : uint8_t {
        Header_HasFillCount = 0x01,
        Header_HasLineCount = 0x02,
        Header_ExtendedCounts = 0x04,
        Header_SizeWidthShift = 3,
        Header_TrailerWidthShift = 5,
        Header_Twentieths = 0x80,  // iterator flags only: coordinates × 0.05
    };

    enum RecordCode : uint8_t {
        Rec_None = 0,
        Rec_EndShape = 1,
        Rec_NewStyles = 2,
        Rec_StyleChange = 3,
        Rec_EdgeFlag = 0x80,
        Rec_StraightEdge = 0x84,
        Rec_CurvedEdge = 0x85,
    };

    // The smallest well-formed block: no styles, an end-of-shape record,
    // both counts 0.
    static constexpr unsigned EmptyBlockSize = 6;

    // Pen arithmetic wraps instead of overflowing: a crafted shape may walk
    // the pen anywhere, but never into undefined behaviour.
    static int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
    static const uint8_t EmptyBlock[EmptyBlockSize];

    static unsigned GetSizeWidth(const uint8_t* block) { return ((block[0] >> Header_SizeWidthShift) & 3) + 1; }
    static unsigned GetTrailerWidth(const uint8_t* block) { return ((block[0] >> Header_TrailerWidthShift) & 3) + 1; }
    static uint32_t GetMemorySize(const uint8_t* block);
    static void GetShapeAndPathCounts(const uint8_t* block, unsigned* shapes, unsigned* paths);

    class EdgesIterator;

    class PathsIterator {
    public:
        explicit PathsIterator(const GMvConstShapeNoStyles* shape);
        // Over a bare block (no shape): twentieths as the shape flag would say.
        PathsIterator(const uint8_t* block, bool twentieths);
        PathsIterator(const PathsIterator&) = default;
        PathsIterator& operator=(const PathsIterator&) = default;

        // The end-of-shape record has been read: no path is left.
        bool IsFinished() const { return Record == Rec_EndShape; }
        bool IsNewShape() const { return Record == Rec_NewStyles; }
        bool IsEdge() const { return (Record & Rec_EdgeFlag) != 0; }
        uint8_t GetRecord() const { return Record; }

        void GetStyles(unsigned* fill0, unsigned* fill1, unsigned* line) const
        {
            *fill0 = Fill0;
            *fill1 = Fill1;
            *line = Line;
        }
        void GetMoveXY(float* x, float* y) const;
        float GetScale() const { return Scale; }
        unsigned GetPathIndex() const { return PathIndex; }
        unsigned GetShapeIndex() const { return ShapeIndex; }

        void ReadNext();
        // Reads records up to the next edge, new-styles record or the end.
        void ReadNextEdge();
        void SkipComplex();
        unsigned GetEdgesCount() const;

    private:
        friend class EdgesIterator;
        void init(const uint8_t* block, bool twentieths);
        // The rest of a record that is not an edge; its first bit is read.
        void readStyleChange();
        void closePath();

        const uint8_t* pBlock = nullptr;
        GMvSwfBitReader Stream;
        unsigned Fill0 = 0, Fill1 = 0, Line = 0;
        uint8_t Record = Rec_EndShape;
        unsigned PathIndex = 0;
        unsigned ShapeIndex = 0;
        int32_t PenX = 0, PenY = 0;
        unsigned FillBase = 0, LineBase = 0;
        unsigned FillTotal = 0, LineTotal = 0;
        unsigned NumFillBits = 0, NumLineBits = 0;
        unsigned EdgesInPath = 0;
        unsigned PathsInShape = 0;
        int32_t CurveCx = 0, CurveCy = 0, CurveAx = 0, CurveAy = 0;
        int32_t LineDx = 0, LineDy = 0;
        float Scale = 1.0f;
        uint8_t Flags = 0;
    };

    class EdgesIterator {
    public:
        using Edge = GMvPathData::EdgesIterator::Edge;
        using PlainEdge = GMvPathData::EdgesIterator::PlainEdge;

        explicit EdgesIterator(PathsIterator& paths);

        bool IsFinished() const { return !pPaths->IsEdge(); }
        void GetMoveXY(float* x, float* y) const { pPaths->GetMoveXY(x, y); }
        void GetEdge(Edge* edge, bool linesAsCurves);
        void GetPlainEdge(PlainEdge* edge);
        unsigned CalcEdgesCount();
        unsigned GetEdgeIndex() const { return EdgeIndex; }

    private:
        PathsIterator* pPaths;
        unsigned EdgeIndex = 0;
    };
};

inline void GMvSwfPathData::PathsIterator::ReadNext()
{
    // Edges are decoded from one window: a line needs at most 41 bits; a
    // curve's header and first three deltas at most 57, and its last delta
    // too unless the deltas are wider than 12 bits.
    const uint64_t w = Stream.Window();
    if (w >> 63) {
        ++EdgesInPath;
        const unsigned n = GMvSwfBitReader::Field(w, 2, 4) + 2;
        if ((w >> 62) & 1) {
            if ((w >> 57) & 1) {
                LineDx = GMvSwfBitReader::SField(w, 7, n);
                LineDy = GMvSwfBitReader::SField(w, 7 + n, n);
                Stream.Skip(7 + 2 * n);
            } else if ((w >> 56) & 1) {
                LineDx = 0;
                LineDy = GMvSwfBitReader::SField(w, 8, n);
                Stream.Skip(8 + n);
            } else {
                LineDx = GMvSwfBitReader::SField(w, 8, n);
                LineDy = 0;
                Stream.Skip(8 + n);
            }
            Record = Rec_StraightEdge;
        } else {
            CurveCx = GMvSwfBitReader::SField(w, 6, n);
            CurveCy = GMvSwfBitReader::SField(w, 6 + n, n);
            CurveAx = GMvSwfBitReader::SField(w, 6 + 2 * n, n);
            if (6 + 4 * n <= 57) {
                CurveAy = GMvSwfBitReader::SField(w, 6 + 3 * n, n);
                Stream.Skip(6 + 4 * n);
            } else {
                Stream.Skip(6 + 3 * n);
                CurveAy = Stream.ReadSInt(n);
            }
            Record = Rec_CurvedEdge;
        }
        return;
    }
    readStyleChange();
}

inline void GMvSwfPathData::EdgesIterator::GetEdge(Edge* edge, bool linesAsCurves)
{
    PathsIterator& p = *pPaths;
    const float scale = (p.Flags & Header_Twentieths) ? p.Scale : 1.0f;
    if (p.Record == Rec_StraightEdge) {
        const int32_t ax = GMvSwfPathData::WrapAdd(p.PenX, p.LineDx);
        const int32_t ay = GMvSwfPathData::WrapAdd(p.PenY, p.LineDy);
        edge->Ax = float(ax) * scale;
        edge->Ay = float(ay) * scale;
        edge->Curve = linesAsCurves;
        if (linesAsCurves) {
            edge->Cx = (float(p.PenX) + float(p.LineDx) * 0.5f) * scale;
            edge->Cy = (float(p.PenY) + float(p.LineDy) * 0.5f) * scale;
        } else {
            edge->Cx = edge->Ax;
            edge->Cy = edge->Ay;
        }
        p.PenX = ax;
        p.PenY = ay;
    } else if (p.Record == Rec_CurvedEdge) {
        const int32_t cx = GMvSwfPathData::WrapAdd(p.PenX, p.CurveCx);
        const int32_t cy = GMvSwfPathData::WrapAdd(p.PenY, p.CurveCy);
        p.PenX = GMvSwfPathData::WrapAdd(cx, p.CurveAx);
        p.PenY = GMvSwfPathData::WrapAdd(cy, p.CurveAy);
        edge->Cx = float(cx) * scale;
        edge->Cy = float(cy) * scale;
        edge->Ax = float(p.PenX) * scale;
        edge->Ay = float(p.PenY) * scale;
        edge->Curve = true;
    } else {
        // Not an edge (callers stop at IsFinished): a point at the pen.
        edge->Cx = edge->Ax = float(p.PenX) * scale;
        edge->Cy = edge->Ay = float(p.PenY) * scale;
        edge->Curve = false;
        return;
    }
    ++EdgeIndex;
    p.ReadNext();
}
