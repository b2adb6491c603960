#include "tools/movie/movie_shape_writer.h"

#include <algorithm>
#include <cstdlib>

namespace moviewriter {

namespace {

void WriteCount(Writer& w, size_t count, bool extended)
{
    if (count >= 255 && extended) {
        w.U8(0xFF);
        w.U16(uint32_t(count));
    } else {
        w.U8(uint32_t(count));
    }
}

int Widest(std::initializer_list<int32_t> values)
{
    int bits = 0;
    for (int32_t v : values) bits = std::max(bits, SignedBits(v));
    return bits;
}

}  // namespace

void WriteFillStyleArray(Writer& w, const std::vector<FillStyle>& styles, int shapeTag)
{
    WriteCount(w, styles.size(), shapeTag > 2);
    for (const FillStyle& s : styles) WriteFillStyle(w, s, shapeTag);
}

void WriteLineStyleArray(Writer& w, const std::vector<LineStyle>& styles, int shapeTag)
{
    WriteCount(w, styles.size(), true);
    for (const LineStyle& s : styles) WriteLineStyle(w, s, shapeTag);
}

ShapeRecords::ShapeRecords(int fillBits, int lineBits, int shapeTag)
    : fillBits_(fillBits), lineBits_(lineBits), tag_(shapeTag)
{
    w_.UB(4, uint32_t(fillBits));
    w_.UB(4, uint32_t(lineBits));
}

void ShapeRecords::StyleChange(const Change& c)
{
    w_.UB(1, 0);
    w_.UB(1, 0);  // new styles
    w_.UB(1, c.line ? 1 : 0);
    w_.UB(1, c.fill1 ? 1 : 0);
    w_.UB(1, c.fill0 ? 1 : 0);
    w_.UB(1, c.move ? 1 : 0);
    if (c.move) {
        const int n = c.moveBits >= 0 ? c.moveBits : Widest({c.move->first, c.move->second});
        w_.UB(5, uint32_t(n));
        w_.SB(n, c.move->first);
        w_.SB(n, c.move->second);
    }
    if (c.fill0) w_.UB(fillBits_, *c.fill0);
    if (c.fill1) w_.UB(fillBits_, *c.fill1);
    if (c.line) w_.UB(lineBits_, *c.line);
}

void ShapeRecords::NewStyles(const std::vector<FillStyle>& fills, const std::vector<LineStyle>& lines, int fillBits,
                             int lineBits)
{
    NewStyles(fills, lines, fillBits, lineBits, Change());
}

void ShapeRecords::NewStyles(const std::vector<FillStyle>& fills, const std::vector<LineStyle>& lines, int fillBits,
                             int lineBits, const Change& c)
{
    w_.UB(1, 0);
    w_.UB(1, 1);
    w_.UB(1, c.line ? 1 : 0);
    w_.UB(1, c.fill1 ? 1 : 0);
    w_.UB(1, c.fill0 ? 1 : 0);
    w_.UB(1, c.move ? 1 : 0);
    if (c.move) {
        const int n = c.moveBits >= 0 ? c.moveBits : Widest({c.move->first, c.move->second});
        w_.UB(5, uint32_t(n));
        w_.SB(n, c.move->first);
        w_.SB(n, c.move->second);
    }
    if (c.fill0) w_.UB(fillBits_, *c.fill0);
    if (c.fill1) w_.UB(fillBits_, *c.fill1);
    if (c.line) w_.UB(lineBits_, *c.line);
    WriteFillStyleArray(w_, fills, tag_);
    WriteLineStyleArray(w_, lines, tag_);
    fillBits_ = fillBits;
    lineBits_ = lineBits;
    w_.UB(4, uint32_t(fillBits));
    w_.UB(4, uint32_t(lineBits));
}

void ShapeRecords::Line(int32_t dx, int32_t dy, int bits)
{
    const int n = std::max(2, bits >= 0 ? bits : Widest({dx, dy}));
    w_.UB(1, 1);
    w_.UB(1, 1);
    w_.UB(4, uint32_t(n - 2));
    if (dx != 0 && dy != 0) {
        w_.UB(1, 1);
        w_.SB(n, dx);
        w_.SB(n, dy);
    } else if (dx == 0) {
        w_.UB(1, 0);
        w_.UB(1, 1);
        w_.SB(n, dy);
    } else {
        w_.UB(1, 0);
        w_.UB(1, 0);
        w_.SB(n, dx);
    }
}

void ShapeRecords::Curve(int32_t cx, int32_t cy, int32_t ax, int32_t ay, int bits)
{
    const int n = std::max(2, bits >= 0 ? bits : Widest({cx, cy, ax, ay}));
    w_.UB(1, 1);
    w_.UB(1, 0);
    w_.UB(4, uint32_t(n - 2));
    w_.SB(n, cx);
    w_.SB(n, cy);
    w_.SB(n, ax);
    w_.SB(n, ay);
}

std::vector<uint8_t> ShapeRecords::End()
{
    w_.UB(6, 0);
    return w_.Take();
}

std::vector<uint8_t> DefineShapeBody(int shapeTag, const ShapeBody& body, const std::vector<uint8_t>& records)
{
    Writer w;
    w.U16(body.id);
    w.Rect(body.bounds[0], body.bounds[1], body.bounds[2], body.bounds[3]);
    if (shapeTag == 83) {
        w.Rect(body.edgeBounds[0], body.edgeBounds[1], body.edgeBounds[2], body.edgeBounds[3]);
        w.U8(body.flags);
    }
    WriteFillStyleArray(w, body.fills, shapeTag);
    WriteLineStyleArray(w, body.lines, shapeTag);
    w.Raw(records);
    return w.Take();
}

void WriteMorphFillStyle(Writer& w, const MorphFillStyle& s, int tag)
{
    w.U8(s.type);
    if (s.type == 0) {
        w.Rgba(s.start.r, s.start.g, s.start.b, s.start.a);
        w.Rgba(s.end.r, s.end.g, s.end.b, s.end.a);
    } else if (s.type & 0x10) {
        w.WriteMatrix(s.startMatrix);
        w.WriteMatrix(s.endMatrix);
        const bool split = tag == 84 || s.type == 0x13;
        w.U8(uint32_t(s.records.size() & (split ? 0x0F : 0xFF)) | (split && s.linearRGB ? 0x10u : 0u));
        for (const auto& [a, b] : s.records) {
            w.U8(a.ratio);
            w.Rgba(a.color.r, a.color.g, a.color.b, a.color.a);
            w.U8(b.ratio);
            w.Rgba(b.color.r, b.color.g, b.color.b, b.color.a);
        }
        if (s.type == 0x13) {
            w.U16(uint16_t(s.startFocal));
            w.U16(uint16_t(s.endFocal));
        }
    } else if (s.type & 0x40) {
        w.U16(s.bitmapId);
        w.WriteMatrix(s.startMatrix);
        w.WriteMatrix(s.endMatrix);
    }
}

std::vector<uint8_t> DefineMorphShapeBody(int tag, const MorphBody& body, const std::vector<uint8_t>& startRecords,
                                          const std::vector<uint8_t>& endRecords)
{
    Writer styles;
    WriteCount(styles, body.fills.size(), true);
    for (const MorphFillStyle& f : body.fills) WriteMorphFillStyle(styles, f, tag);
    WriteCount(styles, body.lines.size(), true);
    for (const MorphLineStyle& l : body.lines) {
        styles.U16(l.startWidth);
        styles.U16(l.endWidth);
        if (tag == 84) {
            styles.U16(l.flags);
            if ((l.flags & 0x30) == 0x20) styles.U16(l.miterLimit);
        }
        if (tag == 84 && (l.flags & 0x08)) {
            WriteMorphFillStyle(styles, l.fill, tag);
        } else {
            styles.Rgba(l.start.r, l.start.g, l.start.b, l.start.a);
            styles.Rgba(l.end.r, l.end.g, l.end.b, l.end.a);
        }
    }
    const std::vector<uint8_t> styleBytes = styles.Take();

    Writer w;
    w.U16(body.id);
    w.Rect(body.startBounds[0], body.startBounds[1], body.startBounds[2], body.startBounds[3]);
    w.Rect(body.endBounds[0], body.endBounds[1], body.endBounds[2], body.endBounds[3]);
    if (tag == 84) {
        w.Rect(body.startBounds[0], body.startBounds[1], body.startBounds[2], body.startBounds[3]);
        w.Rect(body.endBounds[0], body.endBounds[1], body.endBounds[2], body.endBounds[3]);
        w.U8(0);
    }
    const uint64_t offset = styleBytes.size() + startRecords.size();
    w.U32(uint32_t(body.offsetOverride >= 0 ? uint64_t(body.offsetOverride) : offset));
    w.Raw(styleBytes);
    w.Raw(startRecords);
    w.Raw(endRecords);
    return w.Take();
}

}  // namespace moviewriter
