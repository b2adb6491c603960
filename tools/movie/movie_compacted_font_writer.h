#pragma once

// Writes the body of the DefineCompactedFont tag (1005) through the font
// compactor, from glyph outlines given in nominal units, for tests, fuzz seeds
// and benchmarks.

#include <cstdint>
#include <string>
#include <vector>

namespace moviewriter {

struct CompactedGlyph {
    struct Step {
        enum Kind { Move, Line, Quad } kind = Line;
        int x = 0, y = 0;    // the end point (or the start, for Move)
        int cx = 0, cy = 0;  // Quad's control point
    };
    uint16_t code = 0;
    int advance = 0;
    std::vector<Step> steps;
};

struct CompactedFontDesc {
    uint16_t id = 1;
    std::string name;
    unsigned flags = 0;
    unsigned nominalSize = 1024;
    int ascent = 0, descent = 0, leading = 0;
    bool merge = true;
    std::vector<CompactedGlyph> glyphs;  // in ascending code order
    struct Kerning {
        uint16_t first, second;
        int adjustment;
    };
    std::vector<Kerning> kerning;
};

// The compacted block alone, and the tag body (font id first).
std::vector<uint8_t> CompactedFontBlock(const CompactedFontDesc& font);
std::vector<uint8_t> DefineCompactedFontBody(const CompactedFontDesc& font);

}  // namespace moviewriter
