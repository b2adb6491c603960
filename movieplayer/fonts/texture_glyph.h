#pragma once

// Prerendered glyph textures: per glyph the texture image and the glyph's box
// and origin in texture coordinates.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/loader/movie_data_def.h"

class GImageInfoBase;
class GMvImageResource;
class GMvResourceBinding;

// One glyph on a texture. The image is a counted pointer or an index into the
// movie's resource binding; an empty image means no texture for the glyph.
class GMvTextureGlyph {
public:
    GMvResourceHandle ImageHandle;
    float UvBounds[4] = {0, 0, 0, 0};  // left, top, right, bottom
    float UvOrigin[2] = {0, 0};        // where the pen position falls

    // The image's info, resolved through the binding for an index; null for
    // an empty image or an index with nothing bound.
    GImageInfoBase* GetImageInfo(const GMvResourceBinding* binding) const;
};

class GMvTextureGlyphData : public GRefCountBaseNTS<GMvTextureGlyphData, 261> {
public:
    // A box of this many font units renders at the nominal size.
    static constexpr float GlyphBoundBox = 1536.0f;

    explicit GMvTextureGlyphData(unsigned glyphCount = 0, bool fromFile = false)
        : TextureGlyphs(glyphCount), FileCreation(fromFile)
    {
    }
    ~GMvTextureGlyphData() override {}

    // Past the end: one shared empty glyph.
    const GMvTextureGlyph* GetTextureGlyph(unsigned glyphIndex) const;
    unsigned GetTextureGlyphCount() const { return unsigned(TextureGlyphs.size()); }
    float GetTextureGlyphScale() const { return GlyphBoundBox / float(NominalSize); }
    // Grows the array to the index when needed (new entries empty).
    void AddTextureGlyph(unsigned glyphIndex, const GMvTextureGlyph& glyph);
    void AddTexture(uint32_t textureId, const GMvResourceHandle& handle) { Textures[textureId] = handle; }
    void AddTexture(uint32_t textureId, GMvImageResource* image);
    const std::unordered_map<uint32_t, GMvResourceHandle>& GetTextures() const { return Textures; }
    bool IsCreatedFromFile() const { return FileCreation; }

    class TextureGlyphVisitor {
    public:
        virtual ~TextureGlyphVisitor() {}
        virtual void Visit(unsigned index, GMvTextureGlyph* glyph) = 0;
    };
    class TexturesVisitor {
    public:
        virtual ~TexturesVisitor() {}
        virtual void Visit(uint32_t textureId, GMvImageResource* image) = 0;
    };
    void VisitTextureGlyphs(TextureGlyphVisitor* visitor);
    // Images given by index resolve through the binding; null when it has none.
    void VisitTextures(TexturesVisitor* visitor, GMvResourceBinding* binding);
    // Every glyph back to empty; their number stays.
    void WipeTextureGlyphs();

    int NominalSize = 48;
    int PadPixels = 3;
    int TextureWidth = 1024;
    int TextureHeight = 1024;

private:
    std::vector<GMvTextureGlyph> TextureGlyphs;
    std::unordered_map<uint32_t, GMvResourceHandle> Textures;
    bool FileCreation;
};
