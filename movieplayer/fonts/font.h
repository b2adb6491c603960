#pragma once

// The one font interface that text code works with, its flag bits and the
// raster record that rasterising fonts return.

#include <cstdint>
#include <vector>

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/refcount.h"

class GMvShapeBase;
class GMvTextureGlyphData;

// A glyph image: Width x Height coverage bytes, rows from the top. The font
// that returns one owns it and reuses it for its next answer.
class GMvGlyphRaster : public GRefCountBaseNTS<GMvGlyphRaster, 195> {
public:
    ~GMvGlyphRaster() override {}

    std::vector<uint8_t> Raster;
    uint32_t Width = 0;
    uint32_t Height = 0;
    int32_t OriginX = 0;  // pixels from the left edge to the pen position
    int32_t OriginY = 0;  // rows from the top edge to the baseline
};

// Metrics are in font units (1024 to the em, y down). Glyph index -1 means
// no glyph.
class GMvFont : public GRefCountBase<GMvFont, 261> {
public:
    enum FontFlags : uint32_t {
        FF_Italic = 0x0001,
        FF_Bold = 0x0002,
        FF_BoldItalic = 0x0003,
        FF_Style_Mask = 0x0003,
        FF_DeviceFont = 0x0010,
        FF_NativeHinting = 0x0020,
        FF_NotResolved = 0x0040,  // reference only: named, glyphs to come from elsewhere
        FF_CodePage_Mask = 0x0300,
        FF_CodePage_Unicode = 0x0000,
        FF_CodePage_Ansi = 0x0100,
        FF_CodePage_SJIS = 0x0200,
        FF_GlyphShapesStripped = 0x1000,
        FF_HasLayout = 0x2000,
        FF_WideCodes = 0x4000,
        FF_SmallText = 0x8000,
    };
    static constexpr unsigned InvalidGlyph = 0xFFFFFFFFu;

    GMvFont() = default;
    ~GMvFont() override {}

    virtual GMvTextureGlyphData* GetTextureGlyphData() const = 0;
    virtual void SetTextureGlyphData(GMvTextureGlyphData*) {}
    virtual unsigned GetGlyphIndex(uint16_t code) const = 0;
    virtual bool IsHintedVectorGlyph(unsigned glyphIndex, unsigned pixelSize) const = 0;
    virtual bool IsHintedRasterGlyph(unsigned glyphIndex, unsigned pixelSize) const = 0;
    // One reference added for the caller.
    virtual GMvShapeBase* GetGlyphShape(unsigned glyphIndex, unsigned pixelSize) = 0;
    virtual GMvGlyphRaster* GetGlyphRaster(unsigned glyphIndex, unsigned pixelSize) = 0;
    virtual float GetAdvance(unsigned glyphIndex) const = 0;
    // Codes, not glyph indices; the left one first.
    virtual float GetKerningAdjustment(unsigned lastCode, unsigned thisCode) const = 0;
    virtual float GetGlyphWidth(unsigned glyphIndex) const = 0;
    virtual float GetGlyphHeight(unsigned glyphIndex) const = 0;
    virtual GRect<float>& GetGlyphBounds(unsigned glyphIndex, GRect<float>* bounds) const = 0;
    virtual int GetCharValue(unsigned) const { return -1; }
    virtual unsigned GetGlyphShapeCount() const { return 0; }
    virtual const char* GetName() const = 0;
    virtual bool HasVectorOrRasterGlyphs() const { return true; }
    // For diagnostics: the character codes the font covers.
    virtual GString GetCharRanges() const { return GString(); }

    static bool IsCJK(uint16_t code);

    float GetAscent() const { return Ascent; }
    float GetDescent() const { return Descent; }
    float GetLeading() const { return Leading; }
    uint32_t GetFontFlags() const { return Flags; }
    // Only while the font is made, before it is shared.
    void SetFontFlags(uint32_t flags) { Flags = flags; }
    bool IsItalic() const { return (Flags & FF_Italic) != 0; }
    bool IsBold() const { return (Flags & FF_Bold) != 0; }
    bool HasLayout() const { return (Flags & FF_HasLayout) != 0; }
    bool AreUnicodeChars() const { return (Flags & FF_CodePage_Mask) == FF_CodePage_Unicode; }
    bool AreWideCodes() const { return (Flags & FF_WideCodes) != 0; }
    bool GlyphShapesStripped() const { return (Flags & FF_GlyphShapesStripped) != 0; }

protected:
    float Ascent = 0;
    float Descent = 0;
    float Leading = 0;
    uint32_t Flags = 0;
};
