#include "movieplayer/shape/swf_path_data.h"

#include "movieplayer/shape/shape.h"

const uint8_t GMvSwfPathData::EmptyBlock[EmptyBlockSize] = {0, EmptyBlockSize, 0, 0, 0, 0};

void GMv_WriteUInt(uint8_t* dest, uint32_t value, unsigned width)
{
    for (unsigned i = 0; i < width && i < 4; ++i) dest[i] = uint8_t(value >> (8 * i));
}

uint32_t GMv_ReadUInt(const uint8_t* src, unsigned width)
{
    uint32_t v = 0;
    for (unsigned i = 0; i < width && i < 4; ++i) v |= uint32_t(src[i]) << (8 * i);
    return v;
}

uint32_t GMvSwfPathData::GetMemorySize(const uint8_t* block)
{
    return block ? GMv_ReadUInt(block + 1, GetSizeWidth(block)) : 0;
}

void GMvSwfPathData::GetShapeAndPathCounts(const uint8_t* block, unsigned* shapes, unsigned* paths)
{
    unsigned s = 0, p = 0;
    if (block) {
        const uint32_t size = GetMemorySize(block);
        const unsigned w = GetTrailerWidth(block);
        // A block always holds its header, size field and trailer.
        if (size >= 1 + GetSizeWidth(block) + 2 * w) {
            s = GMv_ReadUInt(block + size - 2 * w, w);
            p = GMv_ReadUInt(block + size - w, w);
        }
    }
    if (shapes) *shapes = s;
    if (paths) *paths = p;
}

GMvSwfPathData::PathsIterator::PathsIterator(const GMvConstShapeNoStyles* shape)
{
    init(shape ? shape->GetSwfPathData() : nullptr, shape && (shape->GetFlags() & GMvShapeBase::Flags_Sfactor20));
}

GMvSwfPathData::PathsIterator::PathsIterator(const uint8_t* block, bool twentieths)
{
    init(block, twentieths);
}

void GMvSwfPathData::PathsIterator::init(const uint8_t* block, bool twentieths)
{
    pBlock = block;
    Record = Rec_EndShape;
    Scale = 1.0f;
    if (!block) return;
    Flags = block[0];
    if (twentieths) {
        Flags |= Header_Twentieths;
        Scale = 0.05f;
    }
    const uint32_t size = GetMemorySize(block);
    const unsigned sizeWidth = GetSizeWidth(block);
    const unsigned trailer = 2 * GetTrailerWidth(block);
    unsigned pos = 1 + sizeWidth;
    if (size < pos + trailer) return;
    // The records end where the trailer begins; past them everything reads
    // as zero bits, which is an end-of-shape record.
    Stream = GMvSwfBitReader(block, size - trailer);
    Stream.SetByteIndex(pos);
    if (Flags & Header_HasFillCount) {
        FillTotal = Stream.ReadUInt(8);
        FillTotal |= Stream.ReadUInt(8) << 8;
    }
    if (Flags & Header_HasLineCount) {
        LineTotal = Stream.ReadUInt(8);
        LineTotal |= Stream.ReadUInt(8) << 8;
    }
    NumFillBits = Stream.ReadUInt4();
    NumLineBits = Stream.ReadUInt4();
    Record = Rec_None;
    ReadNextEdge();
}

void GMvSwfPathData::PathsIterator::closePath()
{
    if (EdgesInPath) {
        ++PathIndex;
        EdgesInPath = 0;
        ++PathsInShape;
    }
}

void GMvSwfPathData::PathsIterator::GetMoveXY(float* x, float* y) const
{
    if (Flags & Header_Twentieths) {
        *x = float(PenX) * Scale;
        *y = float(PenY) * Scale;
    } else {
        *x = float(PenX);
        *y = float(PenY);
    }
}

void GMvSwfPathData::PathsIterator::readStyleChange()
{
    Stream.Skip(1);
    const unsigned flags = Stream.ReadUInt(5);
    if (flags == 0) {
        Record = Rec_EndShape;
        closePath();
        return;
    }
    Record = Rec_StyleChange;
    if (flags & 0x01) {
        closePath();
        const unsigned n = Stream.ReadUInt(5);
        PenX = Stream.ReadSInt(n);
        PenY = Stream.ReadSInt(n);
    }
    if ((flags & 0x02) && NumFillBits) {
        closePath();
        const unsigned v = Stream.ReadUInt(NumFillBits);
        Fill0 = v ? v + FillBase : 0;
    }
    if ((flags & 0x04) && NumFillBits) {
        closePath();
        const unsigned v = Stream.ReadUInt(NumFillBits);
        Fill1 = v ? v + FillBase : 0;
    }
    if ((flags & 0x08) && NumLineBits) {
        closePath();
        const unsigned v = Stream.ReadUInt(NumLineBits);
        Line = v ? v + LineBase : 0;
    }
    if (flags & 0x10) {
        Record = Rec_NewStyles;
        if (PathsInShape) {
            ++ShapeIndex;
            PathsInShape = 0;
        }
        closePath();
        Fill0 = Fill1 = Line = 0;
        Stream.Align();
        unsigned fills = Stream.ReadUInt(8);
        if (fills == 255 && (Flags & Header_ExtendedCounts)) {
            fills = Stream.ReadUInt(8);
            fills |= Stream.ReadUInt(8) << 8;
        }
        Stream.Align();
        unsigned lines = Stream.ReadUInt(8);
        if (lines == 255) {
            lines = Stream.ReadUInt(8);
            lines |= Stream.ReadUInt(8) << 8;
        }
        FillBase = FillTotal;
        LineBase = LineTotal;
        FillTotal += fills;
        LineTotal += lines;
        NumFillBits = Stream.ReadUInt4();
        NumLineBits = Stream.ReadUInt4();
    }
}

void GMvSwfPathData::PathsIterator::ReadNextEdge()
{
    if (Record == Rec_EndShape) return;
    do {
        ReadNext();
    } while (Record == Rec_StyleChange);
}

void GMvSwfPathData::PathsIterator::SkipComplex()
{
    while (IsEdge()) {
        if (Record == Rec_StraightEdge) {
            PenX = WrapAdd(PenX, LineDx);
            PenY = WrapAdd(PenY, LineDy);
        } else {
            PenX = WrapAdd(PenX, WrapAdd(CurveCx, CurveAx));
            PenY = WrapAdd(PenY, WrapAdd(CurveCy, CurveAy));
        }
        ReadNext();
    }
}

unsigned GMvSwfPathData::PathsIterator::GetEdgesCount() const
{
    PathsIterator copy(*this);
    EdgesIterator edges(copy);
    return edges.CalcEdgesCount();
}

GMvSwfPathData::EdgesIterator::EdgesIterator(PathsIterator& paths) : pPaths(&paths)
{
    if (!paths.IsEdge() && paths.Record != Rec_EndShape) paths.ReadNextEdge();
}

void GMvSwfPathData::EdgesIterator::GetPlainEdge(PlainEdge* edge)
{
    PathsIterator& p = *pPaths;
    if (p.Record == Rec_StraightEdge) {
        edge->Data[0] = p.LineDx;
        edge->Data[1] = p.LineDy;
        edge->Count = 2;
        p.PenX = WrapAdd(p.PenX, p.LineDx);
        p.PenY = WrapAdd(p.PenY, p.LineDy);
    } else if (p.Record == Rec_CurvedEdge) {
        edge->Data[0] = p.CurveCx;
        edge->Data[1] = p.CurveCy;
        edge->Data[2] = p.CurveAx;
        edge->Data[3] = p.CurveAy;
        edge->Count = 4;
        p.PenX = WrapAdd(p.PenX, WrapAdd(p.CurveCx, p.CurveAx));
        p.PenY = WrapAdd(p.PenY, WrapAdd(p.CurveCy, p.CurveAy));
    } else {
        edge->Count = 0;
        return;
    }
    ++EdgeIndex;
    p.ReadNext();
}

unsigned GMvSwfPathData::EdgesIterator::CalcEdgesCount()
{
    PlainEdge e;
    while (!IsFinished()) GetPlainEdge(&e);
    return EdgeIndex;
}
