#pragma once

// The font of the SWF font tags DefineFont, DefineFont2 and DefineFont3,
// completed by DefineFontInfo and DefineFontInfo2.

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "movieplayer/fonts/font.h"
#include "movieplayer/fonts/texture_glyph.h"
#include "movieplayer/shape/shape.h"

class GMvLoadProcess;
class GMvStream;
struct GMvTagInfo;

class GMvFontData : public GMvFont {
public:
    struct AdvanceEntry {
        float Advance = 0;
        int16_t Left = 0;  // the glyph box in twentieths of a font unit
        int16_t Top = 0;
        uint16_t Width = 0;
        uint16_t Height = 0;
    };
    struct Range {
        uint16_t First, Last;
    };

    GMvFontData() = default;
    // A named font without glyphs (has layout); the name goes to the global heap.
    GMvFontData(const char* name, uint32_t flags);
    ~GMvFontData() override;

    // The body of tag 10, 48 or 75 after the font id; other tags leave the
    // font as it is. A corrupt body leaves a font without what it spoiled.
    virtual void Read(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
    // The body of tag 13 or 62 after the font id.
    void ReadFontInfo(GMvStream* in, int tagType);

    GMvTextureGlyphData* GetTextureGlyphData() const override { return pTGData.GetPtr(); }
    void SetTextureGlyphData(GMvTextureGlyphData* data) override { pTGData = data; }
    unsigned GetGlyphIndex(uint16_t code) const override;
    bool IsHintedVectorGlyph(unsigned, unsigned) const override { return false; }
    bool IsHintedRasterGlyph(unsigned, unsigned) const override { return false; }
    GMvShapeBase* GetGlyphShape(unsigned glyphIndex, unsigned pixelSize) override;
    GMvGlyphRaster* GetGlyphRaster(unsigned, unsigned) override { return nullptr; }
    float GetAdvance(unsigned glyphIndex) const override;
    float GetKerningAdjustment(unsigned lastCode, unsigned thisCode) const override;
    float GetGlyphWidth(unsigned glyphIndex) const override;
    float GetGlyphHeight(unsigned glyphIndex) const override;
    GRect<float>& GetGlyphBounds(unsigned glyphIndex, GRect<float>* bounds) const override;
    int GetCharValue(unsigned glyphIndex) const override;
    unsigned GetGlyphShapeCount() const override { return unsigned(Glyphs.size()); }
    const char* GetName() const override { return Name; }
    bool HasVectorOrRasterGlyphs() const override { return !CodeOrder.empty(); }
    GString GetCharRanges() const override;

    // Runs sorted by first code, written as "0x41-0x5a, 0x61-0x7a"; five
    // items at most, then " (truncated)".
    static GString BuildStringFromRanges(const std::vector<Range>& ranges);

    const std::vector<AdvanceEntry>& GetAdvanceTable() const { return AdvanceTable; }

protected:
    void readDefineFont(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
    void readDefineFont2(GMvLoadProcess* process, const GMvTagInfo& tagInfo);
    // One code per glyph slot, up to the tag's end.
    void readCodeTable(GMvStream* in, int tagEnd);
    bool readGlyph(GMvLoadProcess* process, unsigned index, int start, int length, int shapeTag);
    void setName(char* name);
    void clearGlyphs();
    void addCode(uint16_t code, uint16_t glyphIndex);

    char* Name = nullptr;  // on a movie player heap
    GPtr<GMvTextureGlyphData> pTGData;
    std::vector<GMvShapeBase*> Glyphs;  // counted; a slot may be null
    // Lookups find the latest glyph of a code; the storage order keeps every
    // entry, repeated codes included.
    std::unordered_map<uint16_t, uint16_t> CodeTable;
    std::vector<std::pair<uint16_t, uint16_t>> CodeOrder;
    std::vector<AdvanceEntry> AdvanceTable;
    std::unordered_map<uint32_t, float> KerningTable;  // left code << 16 | right code
};
