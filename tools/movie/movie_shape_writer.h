#pragma once

// Writes the shape records of shape, glyph and morph tags from their field
// values (style changes, moves, straight and curved edges, new style groups)
// and whole DefineShape bodies, for tests, fuzz seeds and benchmarks.

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/movie/movie_style_writer.h"

namespace moviewriter {

// Style arrays: a count byte, extended to 0xFF and a 16-bit count from 255
// on (fills only for shape tags after DefineShape; lines always).
void WriteFillStyleArray(Writer& w, const std::vector<FillStyle>& styles, int shapeTag);
void WriteLineStyleArray(Writer& w, const std::vector<LineStyle>& styles, int shapeTag);

// A SHAPE record list: NumFillBits and NumLineBits, then records, then the
// end-of-shape record. Field widths default to the smallest that hold the
// values; "bits" arguments force a width.
class ShapeRecords {
public:
    ShapeRecords(int fillBits, int lineBits, int shapeTag = 2);

    struct Change {
        std::optional<std::pair<int32_t, int32_t>> move;
        std::optional<uint32_t> fill0, fill1, line;
        int moveBits = -1;
    };
    void StyleChange(const Change& c);
    void MoveTo(int32_t x, int32_t y)
    {
        Change c;
        c.move = std::make_pair(x, y);
        StyleChange(c);
    }
    // A style change with new style arrays and new bit widths.
    void NewStyles(const std::vector<FillStyle>& fills, const std::vector<LineStyle>& lines, int fillBits,
                   int lineBits);
    void NewStyles(const std::vector<FillStyle>& fills, const std::vector<LineStyle>& lines, int fillBits,
                   int lineBits, const Change& c);
    // Relative to the pen. Horizontal and vertical lines use the short form.
    void Line(int32_t dx, int32_t dy, int bits = -1);
    void Curve(int32_t cx, int32_t cy, int32_t ax, int32_t ay, int bits = -1);
    // The end-of-shape record; the bytes are aligned.
    std::vector<uint8_t> End();
    Writer& Raw() { return w_; }

private:
    Writer w_;
    int fillBits_, lineBits_, tag_;
};

struct ShapeBody {
    uint16_t id = 1;
    int32_t bounds[4] = {0, 2000, 0, 2000};      // xMin, xMax, yMin, yMax
    int32_t edgeBounds[4] = {0, 2000, 0, 2000};  // DefineShape4 only
    uint8_t flags = 0;                            // DefineShape4 only
    std::vector<FillStyle> fills;
    std::vector<LineStyle> lines;
};
// A DefineShape body (tags 2, 22, 32, 83): id, bounds, styles and records.
std::vector<uint8_t> DefineShapeBody(int shapeTag, const ShapeBody& body, const std::vector<uint8_t>& records);

// Morph shapes (tags 46 and 84): pairs of styles and two record lists.
struct MorphFillStyle {
    uint8_t type = 0;
    Rgba start, end;                                               // solid
    Matrix startMatrix, endMatrix;                                 // gradient and bitmap
    std::vector<std::pair<GradientRecord, GradientRecord>> records;  // gradient
    bool linearRGB = false;                                        // tag 84 and focal gradients
    int16_t startFocal = 0, endFocal = 0;                          // 8.8, focal gradients
    uint16_t bitmapId = 0;
};
struct MorphLineStyle {
    uint16_t startWidth = 20, endWidth = 20;
    uint16_t flags = 0;       // tag 84 only
    uint16_t miterLimit = 0;  // 8.8, written for miter joins (flags 0x20)
    Rgba start, end;          // without a fill (flags 0x08)
    MorphFillStyle fill;
};
struct MorphBody {
    uint16_t id = 1;
    int32_t startBounds[4] = {0, 2000, 0, 2000};
    int32_t endBounds[4] = {0, 2000, 0, 2000};
    std::vector<MorphFillStyle> fills;
    std::vector<MorphLineStyle> lines;
    int64_t offsetOverride = -1;  // the end-edge offset field, when not negative
};
void WriteMorphFillStyle(Writer& w, const MorphFillStyle& style, int tag);
std::vector<uint8_t> DefineMorphShapeBody(int tag, const MorphBody& body, const std::vector<uint8_t>& startRecords,
                                          const std::vector<uint8_t>& endRecords);

}  // namespace moviewriter
