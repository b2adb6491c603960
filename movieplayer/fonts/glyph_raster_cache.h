#pragma once

// Small glyphs as 8-bit alpha images in a few renderer textures: rasterised
// (or copied from a font's own raster), fitted, oversampled and blurred into
// one shared staging image, placed by the slot queue, then uploaded with one
// texture update per texture.

#include <cstdint>

#include "movieplayer/fonts/glyph_filters.h"
#include "movieplayer/fonts/glyph_fitter.h"
#include "movieplayer/fonts/glyph_param.h"
#include "movieplayer/fonts/glyph_queue.h"
#include "movieplayer/kernel/array_paged.h"
#include "movieplayer/kernel/gimage.h"
#include "movieplayer/renderer/renderer.h"
#include "movieplayer/vector/compound_shape.h"
#include "movieplayer/vector/rasterizer.h"

class GMvFontResource;
class GMvLog;
class GMvShapeBase;

// Told of every cached raster glyph: its key, its rectangle in texture pixels
// (right and bottom exclusive) and its texture.
class GMvGlyphCacheVisitor {
public:
    virtual ~GMvGlyphCacheVisitor() {}
    virtual void Visit(const GMvGlyphParam& param, const GRect<float>& rect, const GTexture* texture) = 0;
};

class GMvGlyphRasterCache {
public:
    enum { MaxTextures = 32 };
    // The flattening tolerance divides this box (font units) by the slot height.
    static constexpr float GlyphBoundBox = 1536.0f;

    struct GlyphUpdateType {
        GTexture::UpdateRect Rect;
        unsigned TextureId;
    };

    class TextureEventHandler : public GTexture::ChangeHandler {
    public:
        void OnChange(GRenderer* renderer, GTexture::ChangeEvent event) override;
        bool Recreate(GRenderer* renderer) override;

        GMvGlyphRasterCache* pCache = nullptr;
        unsigned TextureId = ~0u;
    };

    struct TextureRecord {
        GTexture* pTexture = nullptr;  // one reference held
        TextureEventHandler Handler;
        unsigned NumGlyphsToUpdate = 0;
    };

    GMvGlyphRasterCache();
    ~GMvGlyphRasterCache();
    GMvGlyphRasterCache(const GMvGlyphRasterCache&) = delete;
    GMvGlyphRasterCache& operator=(const GMvGlyphRasterCache&) = delete;

    void Init(unsigned texWidth, unsigned texHeight, unsigned maxNumTextures, unsigned maxSlotHeight,
              unsigned slotPadding, unsigned texUpdWidth, unsigned texUpdHeight);
    void InitTextures(GRenderer* renderer);
    void Clear();

    // The node holding the image of param, made when it is not cached; null
    // on failure. size16 is the rasterisation size in 1/16 pixel.
    GMvGlyphNode* GetGlyph(GRenderer* renderer, const GMvGlyphParam& param, bool useRaster, const GMvShapeBase* shape,
                           unsigned size16, GMvLog* log)
    {
        // A hit is the common case of every drawn glyph: it stays inline,
        // and the caller only pays for a call when an image must be made.
        if (GMvGlyphNode* node = SlotQueue.FindGlyph(param)) {
            SlotQueue.SendToBack(node->pSlot);
            return node;
        }
        return rasterizeAndPack(renderer, param, useRaster, shape, size16, log);
    }
    // Completes the key of a glyph of text drawn at screenSize pixels and
    // cached at size pixels; rasterSize16 in 1/16 pixel, rasterScale 8.8.
    void CalcGlyphParam(float screenSize, unsigned size, float scale, float glyphHeight,
                        const GMvGlyphParam& textParam, GMvGlyphParam* glyphParam, unsigned short* rasterSize16,
                        unsigned short* rasterScale) const;
    void UpdateTextures(GRenderer* renderer);

    void CleanUpFont(const GMvFontResource* font);
    void CleanUpTexture(unsigned textureIndex, bool release);
    void RecreateTexture(unsigned textureIndex);
    void VisitGlyphs(GMvGlyphCacheVisitor* visitor) const;
    void releaseAllTextures();

    // A texture of the cache, or null (also for an index past the count).
    GTexture* GetTexture(unsigned i) const { return i < MaxNumTextures ? Textures[i].pTexture : nullptr; }
    unsigned GetNumTextures() const { return MaxNumTextures; }
    unsigned GetNumRasterizedGlyphs() const { return NumRasterizedGlyphs; }
    unsigned GetNumGlyphsToUpdate(unsigned i) const { return i < MaxTextures ? Textures[i].NumGlyphsToUpdate : 0; }
    unsigned GetNumPendingUploads() const { return GlyphsToUpdate.GetSize(); }
    const GImage* GetUpdateImage() const { return pUpdateImage.GetPtr(); }
    GMvGlyphSlotQueue& GetSlotQueue() { return SlotQueue; }
    const GMvGlyphSlotQueue& GetSlotQueue() const { return SlotQueue; }
    void UnlockAllGlyphs() { SlotQueue.UnlockAllGlyphs(); }

    unsigned TextureWidth = 0;
    unsigned TextureHeight = 0;
    unsigned MaxNumTextures = 0;
    unsigned MaxSlotHeight = 0;
    unsigned SlotPadding = 0;
    float ScaleU = 0;
    float ScaleV = 0;
    unsigned TexUpdWidth = 0;
    unsigned TexUpdHeight = 0;
    unsigned UpdPackX = 0;
    unsigned UpdPackY = 0;
    unsigned UpdPackRowHeight = 0;

private:
    GMvGlyphNode* rasterizeAndPack(GRenderer* renderer, const GMvGlyphParam& param, bool useRaster,
                                   const GMvShapeBase* shape, unsigned size16, GMvLog* log);
    bool createTexture(GRenderer* renderer, unsigned t);
    bool packGlyphRect(GRenderer* renderer, unsigned w, unsigned h, unsigned* x, unsigned* y);
    bool tryPack(unsigned w, unsigned h, unsigned* x, unsigned* y);
    void addFittedOutline(const GMvShapeBase* shape, unsigned size16, float tolerance, unsigned xScale,
                          unsigned lowerTop, unsigned upperTop);
    void sweepRow(unsigned i, uint8_t* dst, unsigned columns);

    GArrayPagedLH_POD<GlyphUpdateType, 6, 16, 261> GlyphsToUpdate;
    GArrayUnsafeLH_POD<GTexture::UpdateRect, 261> RectsToUpdate;
    TextureRecord Textures[MaxTextures];
    GPtr<GImage> pUpdateImage;
    GArrayUnsafeLH_POD<uint8_t, 261> RowScratch;
    GCompoundShape Shape;
    GRasterizer Rasterizer;
    GMvGlyphFilters Filters;
    GMvGlyphFitter Fitter;
    GMvGlyphSlotQueue SlotQueue;
    unsigned NumRasterizedGlyphs = 0;
};
