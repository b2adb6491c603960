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

    bool operator==(const GMvGlyphParam& o) const
    {
        return pFont == o.pFont && GlyphIndex == o.GlyphIndex && FontSize == o.FontSize && Flags == o.Flags &&
               BlurX == o.BlurX && BlurY == o.BlurY && BlurStrength == o.BlurStrength && Flags2 == o.Flags2;
    }
    bool operator!=(const GMvGlyphParam& o) const { return !(*this == o); }

    // The pointer is folded to 32 bits first, so 64-bit addresses spread like
    // the 32-bit ones the mix was made for.
    uint32_t ComputeHash() const
    {
        const uint64_t p = uint64_t(reinterpret_cast<uintptr_t>(pFont));
        const uint32_t font = uint32_t(p) ^ uint32_t(p >> 32);
        return font ^ (font >> 6) ^ GlyphIndex ^ FontSize ^ Flags ^ BlurX ^ (uint32_t(BlurY) * 2) ^ BlurStrength ^
               Flags2;
    }

    struct HashFunctor {
        size_t operator()(const GMvGlyphParam& p) const { return p.ComputeHash(); }
    };
};
