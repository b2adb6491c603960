#pragma once

// Fonts held in the compacted format: DefineFont2/DefineFont3 compacted while
// the tag is read (when the host installs the compaction settings), and the
// exporter's DefineCompactedFont tag kept as it came. Both answer in font
// units (1024 to the em) from values stored in nominal units.

#include <cstdint>
#include <mutex>

#include "movieplayer/fonts/compacted_font_format.h"
#include "movieplayer/fonts/font.h"
#include "movieplayer/fonts/texture_glyph.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/vector/path_data.h"

class GMvLoadProcess;
struct GMvTagInfo;

// Installed by a host (state type 31) to have DefineFont2/DefineFont3 fonts
// compacted at load time.
class GMvFontCompactionSettings : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState_FontCompaction;
    explicit GMvFontCompactionSettings(unsigned nominalSize = 256, bool mergeContours = true)
        : GMvState(StateTypeNumber), NominalSize(nominalSize), MergeContours(mergeContours)
    {
    }
    unsigned NominalSize;  // compacted units per 1024 font units
    bool MergeContours;    // equal contours and glyphs are stored once
};

// The answers both compacted fonts give from their reader.
class GMvFontDataCompactedBase : public GMvFont {
public:
    GMvFontDataCompactedBase() : Font(&Bytes) {}

    GMvTextureGlyphData* GetTextureGlyphData() const override { return pTGData.GetPtr(); }
    void SetTextureGlyphData(GMvTextureGlyphData* data) override { pTGData = data; }
    unsigned GetGlyphIndex(uint16_t code) const override { return Font.GetGlyphIndex(code); }
    bool IsHintedVectorGlyph(unsigned, unsigned) const override { return false; }
    bool IsHintedRasterGlyph(unsigned, unsigned) const override { return false; }
    // Outlines are the same at every size, so the size is not used.
    GMvShapeBase* GetGlyphShape(unsigned glyphIndex, unsigned pixelSize) override;
    GMvGlyphRaster* GetGlyphRaster(unsigned, unsigned) override { return nullptr; }
    float GetAdvance(unsigned glyphIndex) const override;
    float GetKerningAdjustment(unsigned lastCode, unsigned thisCode) const override;
    float GetGlyphWidth(unsigned glyphIndex) const override;
    float GetGlyphHeight(unsigned glyphIndex) const override;
    GRect<float>& GetGlyphBounds(unsigned glyphIndex, GRect<float>* bounds) const override;
    int GetCharValue(unsigned glyphIndex) const override { return Font.GetGlyphCode(glyphIndex); }
    unsigned GetGlyphShapeCount() const override { return Font.GetGlyphCount(); }
    const char* GetName() const override { return Font.GetName(); }
    bool HasVectorOrRasterGlyphs() const override { return Font.GetGlyphCount() != 0; }
    GString GetCharRanges() const override;

    const GMvCompactedFont& GetCompactedFont() const { return Font; }
    const GMvCompactedBytes& GetBytes() const { return Bytes; }

protected:
    bool validGlyph(unsigned glyphIndex) const
    {
        return glyphIndex != InvalidGlyph && glyphIndex < Font.GetGlyphCount();
    }
    // The glyph's box in nominal units, (0, 0, advance, 0) when empty.
    void glyphBox(unsigned glyphIndex, int* box) const;
    float toFontUnits(float v) const { return v * 1024.0f / float(Font.GetNominalSize()); }

    GPtr<GMvTextureGlyphData> pTGData;
    GMvCompactedBytes Bytes;
    GMvCompactedFont Font;
    // Outlines are packed through one packer whose edge buffer stays between
    // calls; the lock keeps threads that share the font apart.
    std::mutex PackerLock;
    GMvPathPacker Packer;
};

// DefineFont2/DefineFont3 compacted while read.
class GMvFontDataCompactedSwf : public GMvFontDataCompactedBase {
public:
    GMvFontDataCompactedSwf() = default;

    // The rest of a DefineFont2/DefineFont3 tag after the font id; other tags
    // are left alone.
    void Read(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
    // The tag listed its codes out of ascending order: lookups by code would
    // miss, so the loader reads it as plain font data instead.
    bool CodesOutOfOrder() const { return UnorderedCodes; }

    unsigned GetGlyphShapeCount() const override { return DeclaredGlyphCount; }
    bool HasVectorOrRasterGlyphs() const override { return DeclaredGlyphCount != 0; }

private:
    unsigned DeclaredGlyphCount = 0;
    bool UnorderedCodes = false;
};

// The exporter's DefineCompactedFont tag (1005), kept as it came.
class GMvFontDataCompactedGmv : public GMvFontDataCompactedBase {
public:
    GMvFontDataCompactedGmv() = default;

    // The rest of the tag after the font id.
    void Read(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
};
