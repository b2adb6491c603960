#pragma once

// The glyph cache that a loader, its movies and text drawing share (state
// type 18): its settings, and the engine that lives in a heap of its own with
// the vector glyph cache (outlines with faux bold and italic, least recently
// used out first), the raster glyph cache, the fonts it holds anything of and
// its binding to the current renderer.

#include <cstdint>

#include "movieplayer/fonts/batch_package.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/fonts/text_line_source.h"
#include "movieplayer/fonts/glyph_queue.h"
#include "movieplayer/fonts/glyph_raster_cache.h"
#include "movieplayer/kernel/lock.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/kernel/refcount.h"
#include "movieplayer/renderer/renderer.h"
#include "movieplayer/vector/compound_shape.h"
#include "movieplayer/vector/stroker.h"

class GMvLog;
class GMvShapeBase;
class GMvShapeNoStyles;
class GMvFontCacheManagerImpl;
struct GMvDisplayContext;

class GMvFontCacheManager : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState_FontCacheManager;

    struct TextureConfig {
        uint32_t TextureWidth = 1024;
        uint32_t TextureHeight = 1024;
        uint32_t MaxNumTextures = 1;
        uint32_t MaxSlotHeight = 48;
        uint32_t SlotPadding = 2;
        uint32_t TexUpdWidth = 256;
        uint32_t TexUpdHeight = 512;
    };

    GMvFontCacheManager(bool rasterCacheEnabled, bool debugHeap);
    GMvFontCacheManager(const TextureConfig& config, bool rasterCacheEnabled, bool debugHeap);
    ~GMvFontCacheManager() override;
    GMvFontCacheManager(const GMvFontCacheManager&) = delete;
    GMvFontCacheManager& operator=(const GMvFontCacheManager&) = delete;

    // What a loader installs as its state 18, with one reference for the
    // caller; the loader lies below the fonts and is handed this maker.
    static GMvState* CreateForLoader(bool debugHeap);

    void InitManager(const TextureConfig& config, bool debugHeap);
    void SetTextureConfig(const TextureConfig& config);
    const TextureConfig& GetTextureConfig() const { return Config; }
    void SetMaxVectorCacheSize(unsigned n);
    void SetFauxBoldRatio(float ratio);
    void SetFauxItalicAngle(float angle);
    void SetNumLockedFrames(unsigned n);

    GMemoryHeap* GetHeap() const;
    unsigned GetNumRasterizedGlyphs() const;
    // Null without an engine and for an index past the texture count.
    GTexture* GetTexture(unsigned i) const;
    void InitTextures(GRenderer* renderer);
    void VisitGlyphs(GMvGlyphCacheVisitor* visitor) const;
    GMvFontCacheManagerImpl* GetImpl() const { return pEngine; }

    // Read directly by the text line buffer.
    bool RasterCacheEnabled;
    float RasterSizeFactor = 1.0f;
    uint32_t StableFrameLimit = 0;
    uint32_t MaxVectorCacheSize = 512;
    float FauxItalicAngle;
    float FauxBoldRatio = 0.055f;
    uint32_t NumLockedFrames = 1;

private:
    void copySettingsToEngine();

    TextureConfig Config;
    GMvFontCacheManagerImpl* pEngine = nullptr;
};

class GMvFontCacheManagerImpl : public GNewOverrideBase<261> {
public:
    // Pixel sizes that cached glyph sizes snap up to.
    static const int32_t FontSizeRamp[29];
    static constexpr const char* VectorWarning =
        "Warning: Increase vector glyph cache capacity - SetMaxVectorCacheSize().\n";

    struct VectorGlyphKey {
        GMvFontResource* pFont;
        uint16_t GlyphIndex;
        uint8_t HintedSize;
        uint8_t Flags;  // bit 0 faux italic, bit 1 faux bold

        bool operator==(const VectorGlyphKey& o) const
        {
            return pFont == o.pFont && GlyphIndex == o.GlyphIndex && HintedSize == o.HintedSize && Flags == o.Flags;
        }
        struct HashFunctor {
            size_t operator()(const VectorGlyphKey& k) const;
        };
    };

    struct VectorGlyphShape {
        enum : uint8_t { StyleMask = 0x03, Locked = 0x80 };
        VectorGlyphShape* pNext;
        VectorGlyphShape* pPrev;
        GMvFontResource* pFont;
        uint16_t GlyphIndex;
        uint8_t HintedSize;
        uint8_t Flags;
        GMvShapeNoStyles* pShape;  // one reference held
    };

    class FontDisposeHandler : public GMvFontResource::DisposeHandler {
    public:
        void OnDispose(GMvFontResource* font) override;
        GMvFontCacheManagerImpl* pOwner = nullptr;
    };
    class RenEventHandler : public GRenderer::EventHandler {
    public:
        void OnEvent(GRenderer* renderer, int eventType) override;
        GMvFontCacheManagerImpl* pOwner = nullptr;
    };

    explicit GMvFontCacheManagerImpl(GMemoryHeap* heap);
    ~GMvFontCacheManagerImpl();
    GMvFontCacheManagerImpl(const GMvFontCacheManagerImpl&) = delete;
    GMvFontCacheManagerImpl& operator=(const GMvFontCacheManagerImpl&) = delete;

    void Init(const GMvFontCacheManager::TextureConfig& config);

    // The cached outline of the glyph with one reference for the caller, or null.
    GMvShapeBase* GetGlyphShape(GMvFontResource* font, unsigned glyphIndex, unsigned hintedSize, bool fauxBold,
                                bool fauxItalic, GMvLog* log);
    // The caller holds the lock.
    GMvShapeBase* GetGlyphShape_NoLock(GMvFontResource* font, unsigned glyphIndex, unsigned hintedSize,
                                       bool fauxBold, bool fauxItalic, GMvLog* log);
    void CleanUpFont(GMvFontResource* font);
    void InitTextures(GRenderer* renderer);
    unsigned GetTextureWidth() const { return RasterCache.TextureWidth; }
    unsigned GetTextureHeight() const { return RasterCache.TextureHeight; }
    GTexture* GetTexture(unsigned i) const { return RasterCache.GetTexture(i); }
    void UnlockAllGlyphs();
    void VisitGlyphs(GMvGlyphCacheVisitor* visitor) const;
    void Clear();
    void InvalidateAll();
    void setRenderer(GRenderer* renderer);

    // Text batch packages. Create and Release take the lock; so do Verify
    // and Display, since a font's last release may free package data from
    // another thread.
    static constexpr const char* RasterWarning = "Warning: Increase raster glyph cache capacity - TextureConfig.\n";
    GMvBatchPackage* CreateBatchPackage(GMemoryHeap* heap, GMvBatchPackage* package, GMvTextLineSource& lines,
                                        GMvDisplayContext& ctx, const GPoint<float>& origin,
                                        GMvLineBufferGeometry* geometry, const GMvTextFieldParam& param,
                                        unsigned numGlyphs);
    bool VerifyBatchPackage(const GMvBatchPackage* package, GMvDisplayContext& ctx, float scale);
    void DisplayBatchPackage(GMvBatchPackage* package, GMvDisplayContext& ctx, const GMatrix2D& matrix,
                             const GRenderer::Cxform& cxform);
    void ReleaseBatchPackage(GMvBatchPackage* package);
    bool GlyphFits(const GRect<float>& bounds, unsigned fontSize, float scale, const GMvGlyphParam& textParam,
                   float sizeFactor) const;
    unsigned GetNumLivePackages() const;

    // The ramp-snapped size of a whole pixel size.
    unsigned SnapFontSize(unsigned size) const;

    void SetMaxVectorCacheSize(unsigned n) { MaxVectorCacheSize = n; }
    void SetFauxBoldRatio(float ratio) { FauxBoldRatio = ratio; }
    void SetFauxItalicAngle(float angle);
    void SetNumLockedFrames(unsigned n) { NumLockedFrames = LockCountdown = n; }

    GMemoryHeap* GetHeap() const { return pHeap; }
    GRenderer* GetRenderer() const { return pRenderer; }
    bool AreEventsEnabled() const { return EventsEnabled; }
    GMvGlyphRasterCache& GetRasterCache() { return RasterCache; }
    const GMvGlyphRasterCache& GetRasterCache() const { return RasterCache; }
    unsigned GetNumVectorGlyphs() const { return VectorGlyphTable.GetSize(); }
    unsigned GetNumKnownFonts() const { return KnownFonts.GetSize(); }
    const GMatrix2D& GetItalicMatrix() const { return ItalicMatrix; }
    GLock* GetLock() const { return &Lock; }

    // Gate the capacity warnings to once between two renderer events.
    bool RasterWarningPending = true;
    bool VectorWarningPending = true;

private:
    struct FontPtrHash {
        size_t operator()(const GMvFontResource* p) const;
    };
    using KnownFontSet = GHashBase<GMvFontResource*, bool, FontPtrHash, std::equal_to<>, GMvAllocLocalOrGlobal<261>>;
    using VectorTable = GHashBase<VectorGlyphKey, VectorGlyphShape*, VectorGlyphKey::HashFunctor, std::equal_to<>,
                                  GMvAllocLocalOrGlobal<261>>;

    void fillBatchPackage(GMvBatchPackageData* data, GMvTextLineSource& lines, GMvDisplayContext& ctx,
                          const GPoint<float>& origin, GMvLineBufferGeometry* geometry,
                          const GMvTextFieldParam& param, unsigned numGlyphs);
    void freePackageData(GMvBatchPackage* package);
    void freePackageDataOfFont(const GMvFontResource* font);
    void unlinkNode(VectorGlyphShape* node);
    void pushFront(VectorGlyphShape* node);
    void freeNode(VectorGlyphShape* node);
    void copyAndTransformShape(GMvShapeNoStyles* dst, const GMvShapeBase* src, GRect<float>* bounds, bool fauxBold,
                               bool fauxItalic);
    static bool isOuterContourCW(const GCompoundShape& shape);

    GMemoryHeap* pHeap;
    GRenderer* pRenderer = nullptr;
    FontDisposeHandler FontHandler;
    RenEventHandler RenHandler;
    bool EventsEnabled = false;
    unsigned NumLockedFrames = 1;
    unsigned LockCountdown = 1;
    GMvGlyphRasterCache RasterCache;
    uint8_t FontSizeRampIndex[256];
    KnownFontSet KnownFonts;
    GMvRecordPool<VectorGlyphShape, 127, 261> VectorNodes;
    VectorGlyphShape LruHead{};
    VectorTable VectorGlyphTable;
    GStroker Stroker;
    GCompoundShape WorkShape1;
    GCompoundShape WorkShape2;
    unsigned MaxVectorCacheSize = 512;
    float FauxItalicAngle = 0.3f;
    float FauxBoldRatio = 0.055f;
    GMatrix2D ItalicMatrix;
    GMvRecordPool<GMvBatchPackage, 127, 261> PackageRecords;
    GMvBatchPackage LivePackages{};  // sentinel of the live list
    mutable GLock Lock;
};
