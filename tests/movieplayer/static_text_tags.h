#pragma once

// Text tags for movies of the tests' own assembler: a font of empty glyphs
// (with its layout when asked) and a DefineText of one record over it.
#include <string>
#include <vector>

#include "support/swf_asm.h"

namespace statictext {

// Metrics of a font in its 1024-unit em: an advance for each code.
struct FontLayout {
    int16_t Ascent = 0, Descent = 0;
    std::vector<uint16_t> Advances;
};

// DefineFont2 of empty glyphs for the characters of codes, wide codes.
inline swfasm::Bytes Font2Tag(uint16_t id, const std::string& codes, const FontLayout* layout = nullptr)
{
    swfasm::Bytes b;
    swfasm::U16(b, id);
    swfasm::U8(b, layout ? 0x84 : 0x04);  // HasLayout, WideCodes
    swfasm::U8(b, 0);     // language
    swfasm::U8(b, 4);
    for (char c : std::string("Test")) swfasm::U8(b, uint8_t(c));
    const unsigned n = unsigned(codes.size());
    swfasm::U16(b, n);
    // Offsets from the start of the offset table: n glyph offsets and the
    // code table's; each glyph is one byte of bit counts and an end record.
    for (unsigned i = 0; i <= n; ++i) swfasm::U16(b, (n + 1) * 2 + i * 2);
    for (unsigned i = 0; i < n; ++i) {
        swfasm::U8(b, 0x10);  // one fill bit, no line bits
        swfasm::U8(b, 0x00);  // end of shape
    }
    for (char c : codes) swfasm::U16(b, uint8_t(c));
    if (layout) {
        swfasm::U16(b, uint16_t(layout->Ascent));
        swfasm::U16(b, uint16_t(layout->Descent));
        swfasm::U16(b, 0);  // leading
        for (unsigned i = 0; i < n; ++i) swfasm::U16(b, i < layout->Advances.size() ? layout->Advances[i] : 0);
        for (unsigned i = 0; i < n; ++i) {
            const swfasm::Bytes bounds = swfasm::Rect(0, 0, 0, 0);
            b.insert(b.end(), bounds.begin(), bounds.end());
        }
        swfasm::U16(b, 0);  // no kerning
    }
    return b;
}

// DefineText of one record: glyphs 0..count-1 of fontId, 200 twips apart.
inline swfasm::Bytes TextTag(uint16_t id, uint16_t fontId, unsigned count)
{
    swfasm::Bytes b;
    swfasm::U16(b, id);
    const swfasm::Bytes bounds = swfasm::Rect(0, 2000, 0, 400);
    b.insert(b.end(), bounds.begin(), bounds.end());
    const swfasm::Bytes matrix = swfasm::TranslateMatrix(0, 0);
    b.insert(b.end(), matrix.begin(), matrix.end());
    swfasm::U8(b, 4);   // glyph bits
    swfasm::U8(b, 10);  // advance bits
    swfasm::U8(b, 0x8F);  // a style record: font, colour, y and x offsets
    swfasm::U16(b, fontId);
    for (uint8_t c : {0, 0, 0}) swfasm::U8(b, c);
    swfasm::U16(b, 0);
    swfasm::U16(b, 300);
    swfasm::U16(b, 240);  // height
    swfasm::U8(b, uint8_t(count));
    swfasm::BitWriter bits;
    for (unsigned i = 0; i < count; ++i) {
        bits.Put(i, 4);
        bits.Put(200, 10);
    }
    const swfasm::Bytes entries = bits.Take();
    b.insert(b.end(), entries.begin(), entries.end());
    swfasm::U8(b, 0);  // end of records
    return b;
}

}  // namespace statictext
