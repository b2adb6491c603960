#pragma once

// Writes the fill style, line style and gradient records of shape tags from
// their field values, for tests and fuzz seeds.

#include <cstdint>
#include <vector>

#include "tools/movie/movie_writer.h"

namespace moviewriter {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct GradientRecord {
    uint8_t ratio = 0;
    Rgba color;
};

// Colours are written as RGB (alpha dropped) for shape tags up to 22 and as
// RGBA after.
struct FillStyle {
    uint8_t type = 0;
    Rgba color;                           // solid
    Matrix matrix;                        // gradient and bitmap
    uint8_t spread = 0;                   // gradient: 2 bits
    uint8_t interpolation = 0;            // gradient: 2 bits, 1 = linear RGB
    std::vector<GradientRecord> records;  // at most 15
    int16_t focal = 0;                    // 8.8, focal gradients only
    uint16_t bitmapId = 0;
};

struct LineStyle {
    uint16_t width = 20;
    Rgba color;
    uint16_t flags = 0;       // DefineShape4 only
    uint16_t miterLimit = 0;  // 8.8
    int writeMiter = -1;      // -1: when the join is miter (join bits 0x20); 0 or 1 to force
    FillStyle fill;           // written instead of the colour when flags has 0x08
};

void WriteColor(Writer& w, const Rgba& c, int shapeTag);
void WriteFillStyle(Writer& w, const FillStyle& style, int shapeTag);
void WriteLineStyle(Writer& w, const LineStyle& style, int shapeTag);

}  // namespace moviewriter
