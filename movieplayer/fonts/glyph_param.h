#pragma once

#include <cstddef>
#include <cstdint>

class GMvFontResource;

// The key of one raster glyph image: font, glyph, pixel size, style and blur.
// Compared and hashed field by field, so padding and pointer width never
// reach the key's identity.
struct GMvGlyphParam {
    enum FlagBits : uint8_t {
        FlagExactSize = 0x01,
        FlagAutoFit = 0x02,
        FlagOversample3x = 0x04,
        FlagFauxBold = 0x08,
        FlagFauxItalic = 0x10,
        FlagKnockOut = 0x20,
        FlagNoSource = 0x40,
        FlagFineBlur = 0x80,
    };

    // Null marks a free rectangle in the slot queue.
    const GMvFontResource* pFont = nullptr;
    uint16_t GlyphIndex = 0;
    uint8_t FontSize = 0;
    uint8_t Flags = 0;
    // Radii and strength are unsigned 4.4 fixed point; strength 16 is 1.0.
    uint8_t BlurX = 0;
    uint8_t BlurY = 0;
    uint8_t BlurStrength = 16;
    uint8_t Flags2 = 0;

    void Clear() { *this = GMvGlyphParam(); }

    // Every field but the font, one byte range each, in one word: a compiler
    // reads it with one load, and no padding gets into it.
    uint64_t PackFields() const
    {
        return uint64_t(GlyphIndex) | uint64_t(FontSize) << 16 | uint64_t(Flags) << 24 | uint64_t(BlurX) << 32 |
               uint64_t(BlurY) << 40 | uint64_t(BlurStrength) << 48 | uint64_t(Flags2) << 56;
    }

    bool operator==(const GMvGlyphParam& o) const { return pFont == o.pFont && PackFields() == o.PackFields(); }
    bool operator!=(const GMvGlyphParam& o) const { return !(*this == o); }

    // The queue's table picks chains by the low bits, and a screen of text is
    // dense glyph indices in a few fonts, sizes and styles: xor-ing the fields
    // gave whole families of keys one hash. The fields go into one word, and
    // two multiplies, each followed by folding the high half down, carry
    // every bit of them and of the pointer into the low bits.
    uint32_t ComputeHash() const
    {
        uint64_t h = PackFields() * 0x9E3779B97F4A7C15u ^ uint64_t(reinterpret_cast<uintptr_t>(pFont));
        h ^= h >> 32;
        h *= 0xBF58476D1CE4E5B9u;
        return uint32_t(h ^ (h >> 32));
    }

    struct HashFunctor {
        size_t operator()(const GMvGlyphParam& p) const { return p.ComputeHash(); }
    };
};
