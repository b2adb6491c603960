#pragma once

// Writes the bodies of the static text tags (DefineText, DefineText2): a
// style record before each run that changes something, then its glyphs.

#include <cstdint>
#include <array>
#include <optional>
#include <vector>

#include "tools/movie/movie_writer.h"

namespace moviewriter {

struct TextGlyph {
    uint32_t index = 0;
    int32_t advance = 0;  // twips
};

struct TextRun {
    std::optional<uint16_t> fontId;  // with its height
    uint16_t height = 240;           // twips
    std::optional<std::array<uint8_t, 4>> color;  // RGBA; alpha dropped in DefineText
    std::optional<int16_t> x, y;
    std::vector<TextGlyph> glyphs;
};

struct StaticText {
    uint16_t id = 1;
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    Matrix matrix;
    // 0: the fewest bits that hold every glyph's index or advance.
    uint8_t glyphBits = 0, advanceBits = 0;
    std::vector<TextRun> runs;
};

// tag 11 writes RGB colours, 33 RGBA.
std::vector<uint8_t> DefineTextBody(int tag, const StaticText& t);
inline void DefineText(Writer& w, const StaticText& t, int tag = 11) { w.Tag(tag, DefineTextBody(tag, t)); }

}  // namespace moviewriter
