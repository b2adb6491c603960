#pragma once

// Writes the bodies of the font tags DefineFont (10), DefineFont2 (48),
// DefineFont3 (75), DefineFontInfo (13) and DefineFontInfo2 (62) from their
// field values, with overrides that make the corrupt variants, for tests,
// fuzz seeds and benchmarks. Glyph outlines are SHAPE record lists (for
// instance ShapeRecords::End()).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace moviewriter {

// DefineFont: the font id, the offset table (from its first byte) and the
// glyph outlines. offsets replaces the computed table when given.
std::vector<uint8_t> DefineFontBody(uint16_t id, const std::vector<std::vector<uint8_t>>& glyphs,
                                    const std::optional<std::vector<uint16_t>>& offsets = std::nullopt);

struct KerningRecord {
    uint16_t left = 0, right = 0;
    int16_t adjustment = 0;
};

// DefineFont2 and DefineFont3 share one layout (DefineFont3 values are
// twenty times finer, which is the writer's caller's business).
struct Font2 {
    uint16_t id = 1;
    bool hasLayout = false, shiftJis = false, smallText = false, ansi = false;
    bool wideOffsets = false, wideCodes = false, italic = false, bold = false;
    uint8_t language = 0;
    std::string name;
    std::vector<std::vector<uint8_t>> glyphs;
    // Writes a first offset of 0 and no outlines; the glyph count is glyphCount.
    bool stripped = false;
    std::optional<uint16_t> glyphCount;           // default: the number of glyphs
    std::optional<std::vector<uint32_t>> offsets;  // replaces the computed offsets
    std::optional<uint32_t> codeTableOffset;       // replaces the computed one
    std::vector<uint16_t> codes;                   // one per glyph slot
    int16_t ascent = 0, descent = 0, leading = 0;  // with layout
    std::vector<uint16_t> advances;                // with layout, one per slot
    std::vector<std::vector<int32_t>> bounds;      // with layout: xMin, xMax, yMin, yMax per slot
    std::vector<KerningRecord> kerning;            // with layout
    std::optional<uint16_t> kerningCount;          // replaces the number of records
};
std::vector<uint8_t> DefineFont2Body(const Font2& font);

struct FontInfo {
    uint16_t id = 1;
    std::string name;
    bool smallText = false, shiftJis = false, ansi = false, italic = false, bold = false, wideCodes = false;
    uint8_t language = 0;  // DefineFontInfo2 only
    std::vector<uint16_t> codes;
};
// tag 13 or 62.
std::vector<uint8_t> DefineFontInfoBody(int tag, const FontInfo& info);

}  // namespace moviewriter
