#pragma once

// A text line buffer's glyphs that are drawn from textures, as one list of
// textured rectangles grouped into batches (one per texture and layer, each
// drawn with one DrawBitmaps call), with a record per glyph that tells a later
// frame whether the list still matches the caches.

#include <cstdint>
#include <vector>

#include "movieplayer/fonts/glyph_param.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/renderer/renderer.h"

class GMvFontCacheManagerImpl;
struct GMvGlyphNode;
class GMvFontResource;

class GMvBatchPackageData : public GNewOverrideBase<261> {
public:
    struct BatchInfoKey {
        GTexture* pTexture;
        uint32_t Layer;  // 0 shadow pass, 1 text pass
        bool operator==(const BatchInfoKey& o) const { return pTexture == o.pTexture && Layer == o.Layer; }
    };
    struct BatchInfo {
        uint32_t Index;   // first rectangle in the bitmap list
        uint32_t Count;   // glyphs counted while collecting
        uint32_t Filled;  // rectangles written; the number drawn
        GTexture* pTexture;
    };
    struct GlyphVerifier {
        GMvGlyphParam GlyphParam;
        GMvGlyphNode* pGlyph;  // null for a prerendered texture glyph
        uint16_t FontSize;     // 1/16 px while collecting, whole px once placed
        uint16_t RasterScale;  // 8.8 fixed point
        GTexture* pTexture;
        uint16_t TextureWidth, TextureHeight;
    };

    // The batch table: open addressing over a power-of-two slot array, walked
    // in slot order for layout and drawing.
    class BatchTable {
    public:
        BatchInfo* Get(const BatchInfoKey& key);
        // Finds or adds; null only when memory runs out.
        BatchInfo* Add(const BatchInfoKey& key);
        void Clear() { Slots.clear(), Used = 0; }
        unsigned GetSize() const { return Used; }
        template <class F> void ForEach(F f)
        {
            for (Slot& s : Slots)
                if (s.Used) f(s.Key, s.Info);
        }

    private:
        struct Slot {
            bool Used = false;
            BatchInfoKey Key{nullptr, 0};
            BatchInfo Info{};
        };
        size_t slotOf(const BatchInfoKey& key, size_t mask) const;
        void grow();
        std::vector<Slot> Slots;
        unsigned Used = 0;
    };

    GMvBatchPackageData() = default;
    ~GMvBatchPackageData() { ReleaseCache(); }
    GMvBatchPackageData(const GMvBatchPackageData&) = delete;
    GMvBatchPackageData& operator=(const GMvBatchPackageData&) = delete;

    // Empties everything but the arrays' storage.
    void Clear();
    // The renderer's copy of the bitmap list goes.
    void ReleaseCache();
    // Whether a glyph record refers to font.
    bool UsesFont(const GMvFontResource* font) const;

    BatchTable Batches;
    std::vector<GRenderer::BitmapDesc> BitmapList;
    std::vector<GlyphVerifier> GlyphVerifiers;
    GRenderer::CachedData CacheData;
    bool HasOtherContent = false;
    bool Incomplete = false;
};

struct GMvBatchPackage {
    GMvBatchPackage* pNext;
    GMvBatchPackage* pPrev;
    GMvBatchPackageData* pData;  // null once the engine has freed it
    GMvFontCacheManagerImpl* pOwner;
};

// Clips one rectangle to rect, moving its texture coordinates along; false
// (and the rectangle collapsed to rect's top-left corner) when nothing remains.
bool GMv_ClipBitmapDesc(GRenderer::BitmapDesc* desc, const GRect<float>& rect);
