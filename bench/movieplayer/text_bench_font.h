#pragma once

// A stand-in font for the text benches: every code from 0x20 has a glyph and
// advances vary a little by code, so layout costs what real text costs
// without a font file.

#include "movieplayer/fonts/font.h"
#include "movieplayer/fonts/font_provider.h"

class TextBenchFont : public GMvFont {
public:
    explicit TextBenchFont(const char* name) : Name(name) {}
    GMvTextureGlyphData* GetTextureGlyphData() const override { return nullptr; }
    unsigned GetGlyphIndex(uint16_t code) const override { return code < 0x20 ? InvalidGlyph : code; }
    bool IsHintedVectorGlyph(unsigned, unsigned) const override { return false; }
    bool IsHintedRasterGlyph(unsigned, unsigned) const override { return false; }
    GMvShapeBase* GetGlyphShape(unsigned, unsigned) override { return nullptr; }
    GMvGlyphRaster* GetGlyphRaster(unsigned, unsigned) override { return nullptr; }
    float GetAdvance(unsigned g) const override { return g == InvalidGlyph ? 512.0f : 400.0f + float(g % 7) * 40.0f; }
    float GetKerningAdjustment(unsigned, unsigned) const override { return 0; }
    float GetGlyphWidth(unsigned g) const override { return GetAdvance(g); }
    float GetGlyphHeight(unsigned) const override { return 700; }
    GRect<float>& GetGlyphBounds(unsigned g, GRect<float>* b) const override
    {
        *b = GRect<float>(0, -700, GetAdvance(g), 0);
        return *b;
    }
    const char* GetName() const override { return Name; }

private:
    const char* Name;
};

class TextBenchProvider : public GMvFontProvider {
public:
    explicit TextBenchProvider(const char* faceName) : FaceName(faceName) {}
    GMvFont* CreateFont(const char*, unsigned) override { return new TextBenchFont(FaceName); }

private:
    const char* FaceName;
};
