#pragma once

// Static glyph textures: when a host sets the packing parameters (state type
// 17), the binding hands each frame's fonts here; every distinct outline of a
// font is rasterised once at the nominal size and packed into as few textures
// as fit, stored in the font resource as its texture glyph data.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "movieplayer/fonts/rect_packer.h"
#include "movieplayer/kernel/gimage.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/vector/compound_shape.h"
#include "movieplayer/vector/rasterizer.h"

class GMvFontResource;
class GMvImageCreator;
class GMvLog;
class GMvRenderConfig;
class GMvShapeBase;
class GMemoryHeap;

class GMvFontPackParams : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState_FontPackParams;
    // A box of this many font units renders at the nominal size.
    static constexpr float GlyphBoundBox = 1536.0f;

    struct TextureConfig {
        int NominalSize = 48;
        int PadPixels = 3;
        int TextureWidth = 1024;
        int TextureHeight = 1024;
    };

    GMvFontPackParams() : GMvState(StateTypeNumber) {}

    // Copied, then kept usable: a nominal size of 3 or less becomes 4, one
    // above half the texture height becomes that half; a pad of 0 or less 4.
    void SetTextureConfig(const TextureConfig& config);
    const TextureConfig& GetTextureConfig() const { return Config; }
    // Two thirds of the nominal size of the resource's texture glyphs, or of 48.
    static float GetTextureGlyphMaxHeight(const GMvFontResource* font);
    float GetDrawGlyphScale(int size) const { return float(Config.TextureHeight) * GlyphBoundBox / float(size); }

    bool UseSeparateTextures = false;
    int GlyphCountLimit = 0;  // 0: none; fonts with more glyph slots are not packed

private:
    TextureConfig Config;
};

class GMvFontGlyphPacker : public GRefCountBaseNTS<GMvFontGlyphPacker, 2> {
public:
    struct GlyphInfo {
        GMvFontResource* pFont;
        unsigned GlyphIndex;
        int ReuseIndex;    // an earlier entry of the same font with the same outline, or -1
        int TextureIndex;  // -1 until packed
        GRect<float> Box;  // padded pixel box around the origin; its texture place once packed
        GPoint<float> Origin;
    };

    GMvFontGlyphPacker(GMvFontPackParams* params, GMvImageCreator* imageCreator, GMvRenderConfig* renderConfig,
                       GMvLog* log, uint32_t* nextTextureId, GMemoryHeap* heap, bool threadedLoading);
    ~GMvFontGlyphPacker() override;

    void GenerateFontBitmaps(const std::vector<GMvFontResource*>& fonts);
    const std::vector<GlyphInfo>& GetGlyphs() const { return Glyphs; }

private:
    struct GeometryEntry {
        GMvFontResource* pFont;
        GMvShapeBase* pShape;  // counted while the packer runs
        unsigned Index;
    };

    void generateGlyphInfo(GMvFontResource* font);
    unsigned packGlyphRects(unsigned first, unsigned end, unsigned firstTexture);
    unsigned packGlyphRects();
    void generateTextures(unsigned textureCount);
    void rasterizeGlyph(GImage* image, const GlyphInfo& glyph);
    void clearGeometry();

    GMvFontPackParams* pParams;
    int NominalSize = 48, PadPixels = 3, TextureWidth = 1024, TextureHeight = 1024;
    uint32_t* pNextTextureId;
    GPtr<GMvImageCreator> pImageCreator;
    GPtr<GMvRenderConfig> pRenderConfig;
    GPtr<GMvLog> pLog;
    GMemoryHeap* pHeap;
    GRectPacker Packer;
    GRasterizer Rasterizer;
    GCompoundShape Shape;
    std::unordered_multimap<uint32_t, GeometryEntry> Geometry;
    std::vector<GlyphInfo> Glyphs;
    std::vector<uint8_t> Row;
    bool ThreadedLoading;
};

// Nothing without params or an image creator; else one packer over the fonts.
void GMv_GenerateFontBitmaps(GMvFontPackParams* params, const std::vector<GMvFontResource*>& fonts,
                             GMvImageCreator* imageCreator, GMvState* renderConfig, GMvLog* log,
                             uint32_t* nextTextureId, GMemoryHeap* heap, bool threadedLoading);
