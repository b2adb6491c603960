#pragma once

// Static text as a movie defines it (DefineText and DefineText2): runs of
// glyph indexes already placed by the authoring tool, each with one font,
// height and colour. The definition is shared, read-only, by every instance.

#include <cstdint>
#include <memory>
#include <vector>

#include "movieplayer/kernel/gcolor.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/loader/character_def.h"
#include "movieplayer/loader/movie_data_def.h"

class GMvLoadProcess;

struct GMvStaticTextGlyph {
    uint32_t Index = 0xFFFFFFFFu;
    float Advance = 0;  // twips, signed
};

// One run of glyphs with one style.
class GMvStaticTextRecord {
public:
    // Reads count glyph entries of glyphBits and advanceBits each; the
    // reader reports failure through its own sticky state.
    template <class BitReader>
    void Read(BitReader& in, unsigned count, unsigned glyphBits, unsigned advanceBits)
    {
        Glyphs.resize(count);
        for (GMvStaticTextGlyph& g : Glyphs) {
            g.Index = in.ReadUInt(glyphBits);
            g.Advance = float(in.ReadSInt(advanceBits));
        }
    }
    float GetCumulativeAdvance() const;

    std::vector<GMvStaticTextGlyph> Glyphs;
    GMvResourceHandle pFont;
    GColor Color = GColor(0, 0, 0, 255);
    float OffsetX = 0;
    float OffsetY = 0;
    float TextHeight = 1.0f;
    uint16_t FontId = 0;
};

class GMvStaticTextRecordList {
public:
    // Null when the record cannot be allocated.
    GMvStaticTextRecord* AddRecord();
    void Clear() { Records.clear(); }
    unsigned GetSize() const { return unsigned(Records.size()); }
    const GMvStaticTextRecord* Get(unsigned i) const { return i < Records.size() ? Records[i].get() : nullptr; }

private:
    std::vector<std::unique_ptr<GMvStaticTextRecord>> Records;
};

class GMvStaticTextCharacterDef : public GMvCharacterDef {
public:
    enum FlagBits : uint8_t {
        Flags_AdvancedAntiAliasing = 0x01,
        // The first instance has looked for fonts taken from imports.
        Flags_ImportedFontChecked = 0x02,
    };
    // Bit widths above this cannot be read and abandon the tag.
    static constexpr unsigned MaxFieldBits = 32;

    ~GMvStaticTextCharacterDef() override { Records.Clear(); }
    unsigned GetResourceTypeCode() const override { return MakeTypeCode(RT_TextDef); }

    // Reads the tag body after the character id, never past the tag's end.
    // False (with one log line) when the body is cut short, a bit width is
    // above 32 or a record cannot be allocated: the definition must then be
    // dropped. tagType 11 reads RGB colours, any other RGBA.
    bool Read(GMvLoadProcess* process, int tagType);

    // Edges inclusive; the shape-test flag makes no difference.
    bool DefPointTestLocal(float x, float y, bool) const override
    {
        return TextRect.Left <= x && x <= TextRect.Right && TextRect.Top <= y && y <= TextRect.Bottom;
    }
    GRect<float> GetBoundsLocal() const override { return TextRect; }
    GRect<float> GetRectBoundsLocal() const override { return TextRect; }

    bool IsFlag(uint8_t f) const { return (Flags & f) != 0; }
    void SetFlag(uint8_t f) { Flags = uint8_t(Flags | f); }

    GRect<float> TextRect = GRect<float>(0, 0, 0, 0);
    GMatrix2D TextMatrix;
    GMvStaticTextRecordList Records;
    uint8_t Flags = 0;
};
