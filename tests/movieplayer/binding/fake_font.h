#pragma once

// A font with a name, flags and a number of empty glyph slots, for the
// binding's tests: binding reads only these of a font.

#include <string>

#include "movieplayer/fonts/font.h"
#include "movieplayer/fonts/texture_glyph.h"

class FakeFont : public GMvFont {
public:
    FakeFont(const char* name, uint32_t flags, unsigned glyphSlots, bool hasGlyphs)
        : Name(name ? name : ""), Slots(glyphSlots), HasGlyphs(hasGlyphs)
    {
        Flags = flags;
    }
    GMvTextureGlyphData* GetTextureGlyphData() const override { return pTGData.GetPtr(); }
    void SetTextureGlyphData(GMvTextureGlyphData* data) override { pTGData = data; }
    unsigned GetGlyphIndex(uint16_t) const override { return InvalidGlyph; }
    bool IsHintedVectorGlyph(unsigned, unsigned) const override { return false; }
    bool IsHintedRasterGlyph(unsigned, unsigned) const override { return false; }
    GMvShapeBase* GetGlyphShape(unsigned, unsigned) override { return nullptr; }
    GMvGlyphRaster* GetGlyphRaster(unsigned, unsigned) override { return nullptr; }
    float GetAdvance(unsigned) const override { return 512; }
    float GetKerningAdjustment(unsigned, unsigned) const override { return 0; }
    float GetGlyphWidth(unsigned) const override { return 512; }
    float GetGlyphHeight(unsigned) const override { return 1024; }
    GRect<float>& GetGlyphBounds(unsigned, GRect<float>* bounds) const override
    {
        *bounds = GRect<float>(0, 0, 512, 1024);
        return *bounds;
    }
    unsigned GetGlyphShapeCount() const override { return Slots; }
    const char* GetName() const override { return Name.c_str(); }
    bool HasVectorOrRasterGlyphs() const override { return HasGlyphs; }

private:
    std::string Name;
    unsigned Slots;
    bool HasGlyphs;
    GPtr<GMvTextureGlyphData> pTGData;
};
