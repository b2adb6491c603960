#pragma once

// What the font cache reads of a text line buffer when it fills a batch
// package: the buffer's geometry, the text field's glyph parameters and the
// lines themselves through GMvTextLineSource. The line buffer lives above the
// fonts, so it reaches them through these types.

#include <cstdint>

#include "movieplayer/fonts/glyph_param.h"
#include "movieplayer/kernel/gcolor.h"
#include "movieplayer/kernel/matrix2d.h"

class GMvFontResource;

// Geometry and drawing state of a line buffer; lengths in twips.
struct GMvLineBufferGeometry {
    enum FlagBits : uint8_t {
        Flag_InvalidCache = 0x01,
        Flag_HasUnderline = 0x02,
        Flag_NoClipping = 0x04,
        Flag_Steady = 0x08,
        Flag_CheckHeightRatio = 0x10,
        // Also tells the font cache not to clip text glyphs.
        Flag_WholeTextFits = 0x20,
        // Written by the font cache: some glyphs are left to vector drawing.
        Flag_HasVectorGlyphs = 0x40,
    };

    uint32_t FirstVisibleLinePos = 0;
    GRect<float> VisibleRect;
    uint32_t HScrollOffset = 0;
    GMatrix2D SourceTextMatrix;
    GMatrix2D ViewportMatrix;
    float HeightRatio = -1.0f;
    float BatchOriginX = 0, BatchOriginY = 0;
    // Screen pixels per pixel of font size, at least 0.001.
    float Scale = 1.0f;
    // Largest blur radii (pixels) met by the font cache's last fill.
    float MaxBlurX = 0, MaxBlurY = 0;
    uint32_t SteadyCount = 0;
    uint8_t Flags = 0;

    void InvalidateCache() { Flags |= Flag_InvalidCache; }
    bool IsCacheInvalid() const { return (Flags & Flag_InvalidCache) != 0; }
};

// A text field's glyph parameters for its text and for its shadow pass.
struct GMvTextFieldParam {
    GMvGlyphParam TextParam;
    GMvGlyphParam ShadowParam;
    uint32_t ShadowColor = 0;  // 0: no shadow pass; top byte is alpha
    int16_t ShadowOffsetX = 0;  // twips
    int16_t ShadowOffsetY = 0;
};

// One 8-byte glyph entry of a line, as the line buffer stores it.
struct GMvLineGlyph {
    enum FlagBits : uint16_t {
        Flag_FractionalFontSize = 0x0010,
        Flag_ShadowPlaced = 0x0020,
        Flag_NegAdvance = 0x0040,
        Flag_Invisible = 0x0200,
        Flag_RasterGlyph = 0x8000,
    };
    enum : uint16_t { NoGlyph = 0xFFFF };

    uint16_t Index;
    uint16_t Advance;
    uint16_t SizeAndLength;
    uint16_t Flags;

    float GetFontSize() const
    {
        const unsigned v = SizeAndLength & 0xFFFu;
        return (Flags & Flag_FractionalFontSize) ? float(v) / 16.0f : float(v);
    }
    int GetAdvance() const { return (Flags & Flag_NegAdvance) ? -int(Advance) : int(Advance); }
};
static_assert(sizeof(GMvLineGlyph) == 8, "glyph entries are 8 bytes");

// The visible lines of a line buffer, walked from the iterator's first line.
// The line buffer implements it; the highlighter walk, when the iterator has
// one, happens inside GetRun so the font cache never sees it.
class GMvTextLineSource {
public:
    struct Line {
        int32_t OffsetX = 0;  // twips
        int32_t OffsetY = 0;
        int32_t Baseline = 0;
        GMvLineGlyph* pGlyphs = nullptr;  // written: flags 0x20 and 0x8000
        unsigned NumGlyphs = 0;
    };
    // The run that a glyph entry belongs to.
    struct Run {
        GMvFontResource* pFont = nullptr;
        uint8_t OverrideFlags = 0;  // 0x01 italic, 0x02 bold, 0x20 no auto-fit
        GColor Color;
    };

    virtual ~GMvTextLineSource() {}
    virtual unsigned GetFirstLineIndex() const = 0;
    virtual bool IsLineIndexValid(unsigned index) const = 0;
    // The iterator's flag: go on over lines that are not visible.
    virtual bool WalksInvisibleLines() const = 0;
    virtual float GetVerticalOffset() const = 0;
    virtual bool IsLineVisible(unsigned index, float offset) const = 0;
    virtual bool GetLine(unsigned index, Line* line) = 0;
    // Called for the entries of a line in order, from entry 0.
    virtual void GetRun(unsigned index, unsigned entry, Run* run) = 0;
};
