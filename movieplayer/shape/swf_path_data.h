#pragma once

#include <cstdint>

#include "movieplayer/loader/stream_context.h"
#include "movieplayer/vector/path_data.h"

class GMvConstShapeNoStyles;

// Little-endian unsigned values of 1 to 4 bytes (block size and trailer).
void GMv_WriteUInt(uint8_t* dest, uint32_t value, unsigned width);
uint32_t GMv_ReadUInt(const uint8_t* src, unsigned width);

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
        void closePath();

        const uint8_t* pBlock = nullptr;
        GMvStreamContext Stream;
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
