#pragma once

// Fonts from font files through FreeType: glyphs are measured, outlined and
// rasterised on demand from a face opened per font.
//
// A font resource is shared by every movie of a loader, so a loading job lays
// out text with it while the main thread draws. FreeType's library and faces
// take no lock of their own: the provider's lock guards the library, its font
// list, every face it opened and the fonts' glyph tables. A library handed in must not be
// used by anything else while the provider lives.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "movieplayer/fonts/font.h"
#include "movieplayer/fonts/font_provider.h"
#include "movieplayer/fonts/ft2_helper.h"
#include "movieplayer/fonts/system_font_matcher.h"
#include "movieplayer/kernel/glog_sink.h"
#include "movieplayer/kernel/lock.h"

enum GMvNativeHintingRange : unsigned { GMvHinting_None = 0, GMvHinting_CJK = 1, GMvHinting_All = 2 };

class GMvFontProviderFT2 : public GMvFontProvider {
public:
    struct FontType {
        GString FontName;
        uint32_t FontFlags = 0;
        GString FileName;
        const uint8_t* pFontData = nullptr;
        uint32_t FontDataSize = 0;
        uint32_t FaceIndex = 0;
        GMvNativeHintingRange RasterHintingRange = GMvHinting_None;
        GMvNativeHintingRange VectorHintingRange = GMvHinting_None;
        uint32_t MaxRasterHintedSize = 0;
        uint32_t MaxVectorHintedSize = 0;
    };

    // Null: the provider makes and owns a library of its own.
    explicit GMvFontProviderFT2(FT_Library library = nullptr);
    ~GMvFontProviderFT2() override;

    void MapFontToFile(const char* fontName, unsigned fontFlags, const char* fileName, unsigned faceIndex = 0,
                       GMvNativeHintingRange vectorRange = GMvHinting_None,
                       GMvNativeHintingRange rasterRange = GMvHinting_None, unsigned maxVectorHintedSize = 0,
                       unsigned maxRasterHintedSize = 0);
    // The data is not copied: it must outlive the provider and its fonts.
    void MapFontToMemory(const char* fontName, unsigned fontFlags, const uint8_t* fontData, unsigned dataSize,
                         unsigned faceIndex = 0, GMvNativeHintingRange vectorRange = GMvHinting_None,
                         GMvNativeHintingRange rasterRange = GMvHinting_None, unsigned maxVectorHintedSize = 0,
                         unsigned maxRasterHintedSize = 0);

    // A name that no mapping lists is asked of the matcher, and the face it
    // finds is mapped under that name from then on. Null: none is asked.
    void SetSystemFontMatcher(std::shared_ptr<GMvSystemFontMatcher> matcher) { pMatcher = std::move(matcher); }

    GMvFont* CreateFont(const char* name, unsigned fontFlags) override;
    void LoadFontNames(GMvFontNameTable& names) override;

    FT_Library GetLibrary() const { return Library; }
    GLock* GetFreeTypeLock() { return &FreeTypeLock; }
    // Where a mapped font that does not open is reported; none stays quiet.
    void SetLog(GLogSink* log) { pLog = log; }

private:
    FT_Library Library = nullptr;
    // Both with FreeTypeLock held.
    const FontType* FindMapped(const char* name, unsigned fontFlags) const;
    const FontType* MapFromSystem(const char* name, unsigned fontFlags);

    GLock FreeTypeLock;
    GLogSink* pLog = nullptr;
    bool ExternalLibrary = false;
    std::vector<FontType> Fonts;  // under FreeTypeLock
    std::shared_ptr<GMvSystemFontMatcher> pMatcher;
};

class GMvExternalFontFT2 : public GMvFont {
public:
    // Opens the face: the caller holds the provider's lock (recursive, so a
    // font that did not open may be released under it).
    GMvExternalFontFT2(GMvFontProviderFT2* provider, FT_Library library, const GMvFontProviderFT2::FontType& font);
    ~GMvExternalFontFT2() override;

    bool IsValid() const { return Face != nullptr; }
    void SetHinting(GMvNativeHintingRange vectorRange, GMvNativeHintingRange rasterRange, unsigned maxVectorHintedSize,
                    unsigned maxRasterHintedSize);

    GMvTextureGlyphData* GetTextureGlyphData() const override { return nullptr; }
    unsigned GetGlyphIndex(uint16_t code) const override;
    bool IsHintedVectorGlyph(unsigned glyphIndex, unsigned pixelSize) const override;
    bool IsHintedRasterGlyph(unsigned glyphIndex, unsigned pixelSize) const override;
    GMvShapeBase* GetGlyphShape(unsigned glyphIndex, unsigned pixelSize) override;
    // The raster is the font's own and is refilled by the next call: only
    // the drawing thread asks for rasters.
    GMvGlyphRaster* GetGlyphRaster(unsigned glyphIndex, unsigned pixelSize) override;
    float GetAdvance(unsigned glyphIndex) const override;
    float GetKerningAdjustment(unsigned lastCode, unsigned thisCode) const override;
    float GetGlyphWidth(unsigned glyphIndex) const override;
    float GetGlyphHeight(unsigned glyphIndex) const override;
    GRect<float>& GetGlyphBounds(unsigned glyphIndex, GRect<float>* bounds) const override;
    const char* GetName() const override { return Name.ToCStr(); }

    // Forward to the helper with 1024 units to the em.
    static bool decomposeGlyphOutline(const GMvFTOutline& outline, GMvGlyphShapeFT2* shape)
    {
        return GMvFT2Helper::decomposeGlyphOutline(outline, shape, 1024);
    }

private:
    struct GlyphType {
        uint32_t Code;
        uint32_t FtIndex;
        float Advance;
        float Left, Top, Right, Bottom;
    };

    bool isHinted(unsigned glyphIndex, unsigned pixelSize, GMvNativeHintingRange range, unsigned maxSize) const;
    bool setPixelSize(unsigned size) const;
    GLock* lock() const { return pProvider->GetFreeTypeLock(); }

    GMvFontProviderFT2* pProvider;
    GString Name;
    FT_Face Face = nullptr;
    // Measured glyphs and the codes that asked for them: both only grow.
    mutable std::vector<GlyphType> Glyphs;
    mutable std::unordered_map<uint16_t, unsigned> CodeTable;
    GMvGlyphRaster* pRaster = nullptr;
    mutable unsigned CurrentPixelSize = 0;
    GMvNativeHintingRange RasterHintingRange = GMvHinting_None;
    GMvNativeHintingRange VectorHintingRange = GMvHinting_None;
    unsigned MaxRasterHintedSize = 0;
    unsigned MaxVectorHintedSize = 0;
};
