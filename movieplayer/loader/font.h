#pragma once

// Placeholders of the movie player's fonts until fonts and glyph caches are
// built: what loading and binding ask of a font (name, style flags, glyphs),
// the font resource of one binding, the font-library and font-packing states,
// and the glyph-texture generator the binding calls.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/movie_data_def.h"
#include "movieplayer/loader/resource.h"

class GMvResourceBinding;
class GMvImageCreator;
class GMvLog;
class GMemoryHeap;

// Where one glyph lies on a pre-rendered font texture.
struct GMvTextureGlyph {
    GMvResourceHandle ImageHandle;
    float UvBounds[4] = {0, 0, 0, 0};  // left, top, right, bottom
    float UvOrigin[2] = {0, 0};
};

// The pre-rendered glyphs of a font: texture images by id, and a glyph entry
// per glyph index.
class GMvTextureGlyphData : public GRefCountBaseNTS<GMvTextureGlyphData, 261> {
public:
    explicit GMvTextureGlyphData(unsigned glyphCount = 0, bool fromFile = false)
        : TextureGlyphs(glyphCount), FileCreation(fromFile)
    {
    }

    void AddTexture(uint32_t textureId, const GMvResourceHandle& handle) { Textures[textureId] = handle; }
    // Indices beyond the font's glyphs are ignored.
    void AddTextureGlyph(unsigned glyphIndex, const GMvTextureGlyph& glyph)
    {
        if (glyphIndex < TextureGlyphs.size()) TextureGlyphs[glyphIndex] = glyph;
    }
    const GMvTextureGlyph* GetTextureGlyph(unsigned glyphIndex) const
    {
        return glyphIndex < TextureGlyphs.size() ? &TextureGlyphs[glyphIndex] : nullptr;
    }
    unsigned GetTextureGlyphCount() const { return unsigned(TextureGlyphs.size()); }
    const std::unordered_map<uint32_t, GMvResourceHandle>& GetTextures() const { return Textures; }
    bool IsCreatedFromFile() const { return FileCreation; }

    int NominalSize = 48;
    int PadPixels = 3;
    int TextureWidth = 1024;
    int TextureHeight = 1024;

private:
    std::vector<GMvTextureGlyph> TextureGlyphs;
    std::unordered_map<uint32_t, GMvResourceHandle> Textures;
    bool FileCreation;
};

class GMvFont : public GMvResource {
public:
    enum FontFlags : uint32_t {
        FF_Italic = 0x01,
        FF_Bold = 0x02,
        FF_Style_Mask = 0x03,
        FF_DeviceFont = 0x10,
        FF_NotResolved = 0x40,  // named, no glyphs: to be found in the font library
        FF_CodePage_Mask = 0x300,
    };

    GMvFont(const char* name, uint32_t flags, unsigned glyphShapes = 0, bool vectorOrRaster = false)
        : Name(name ? name : ""), Flags(flags), GlyphShapeCount(glyphShapes), HasGlyphs(vectorOrRaster)
    {
    }
    const char* GetName() const { return Name.c_str(); }
    uint32_t GetFontFlags() const { return Flags; }
    void SetFontFlags(uint32_t flags) { Flags = flags; }
    unsigned GetGlyphShapeCount() const { return GlyphShapeCount; }
    bool HasVectorOrRasterGlyphs() const { return HasGlyphs; }
    GMvTextureGlyphData* GetTextureGlyphData() const { return pTGData.GetPtr(); }
    void SetTextureGlyphData(GMvTextureGlyphData* data) { pTGData = data; }

private:
    std::string Name;
    uint32_t Flags;
    unsigned GlyphShapeCount;
    bool HasGlyphs;
    GPtr<GMvTextureGlyphData> pTGData;
};

class GMvLoadProcess;
class GMvStream;
struct GMvTagInfo;

// A font definition with a name and no glyphs. Until fonts are built the
// tag bodies are left to the read loop's CloseTag.
class GMvFontData : public GMvFont {
public:
    GMvFontData(const char* name = "", uint32_t flags = 0) : GMvFont(name, flags) {}
    virtual void Read(GMvLoadProcess*, const GMvTagInfo&) {}
    void ReadFontInfo(GMvStream*, int /*tagCode*/) { ++FontInfoReads; }
    unsigned FontInfoReads = 0;
};

// Font data whose glyphs are compacted while the tag is read, and font data
// the exporter already compacted.
class GMvFontDataCompactedSwf : public GMvFontData {
public:
    using GMvFontData::GMvFontData;
};
class GMvFontDataCompactedGmv : public GMvFontData {
public:
    using GMvFontData::GMvFontData;
};

// A font as one binding uses it.
class GMvFontResource : public GMvResource {
public:
    GMvFontResource(GMvFont* font, GMvResourceBinding* binding) : pFont(font), pBinding(binding) {}
    unsigned GetResourceTypeCode() const override { return MakeTypeCode(RT_Font); }
    GMvFont* GetFont() const { return pFont.GetPtr(); }
    GMvResourceBinding* GetBinding() const { return pBinding; }
    uint32_t GetFontFlags() const { return pFont ? pFont->GetFontFlags() : 0; }
    const char* GetName() const { return pFont ? pFont->GetName() : ""; }

private:
    GPtr<GMvFont> pFont;
    GMvResourceBinding* pBinding;  // not counted
};

// Font library (state type 19): binding only tests its presence.
class GMvFontLib : public GMvState {
public:
    GMvFontLib() : GMvState(GMvState::StateType(19)) {}
};

// Glyph packing parameters (state type 17): stored and captured by the bind states.
class GMvFontPackParams : public GMvState {
public:
    GMvFontPackParams() : GMvState(GMvState::StateType(17)) {}
    // How many times the binding asked for glyph textures; the generator counts.
    unsigned GenerateCalls = 0;
};

// Builds glyph textures for fonts bound at bind time, taking texture ids from
// the generator. Until glyph caches exist it only counts its calls.
inline void GMv_GenerateFontBitmaps(GMvFontPackParams* params, const std::vector<GMvFontResource*>& fonts,
                                    GMvImageCreator*, GMvState* /*renderConfig*/, GMvLog*, uint32_t* /*idGenerator*/,
                                    GMemoryHeap*, bool /*background*/)
{
    if (params && !fonts.empty()) ++params->GenerateCalls;
}
