#include "movieplayer/fonts/font_cache_manager.h"

#include <algorithm>
#include <cmath>

#include "movieplayer/fonts/font.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/shape/shape.h"
#include "movieplayer/vector/path_data.h"

namespace {

uint32_t fcFoldPointer(const void* p)
{
    const uint64_t v = uint64_t(reinterpret_cast<uintptr_t>(p));
    const uint32_t folded = uint32_t(v) ^ uint32_t(v >> 32);
    return folded ^ (folded >> 6);
}

// Toward zero, saturated: outlines from fonts may hold anything.
int32_t fcTrunc(float v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 2147483520;
    if (v <= -2147483520.0f) return -2147483520;
    return int32_t(v);
}

}  // namespace

// ---------------------------------------------------------------------------
// The manager

GMvFontCacheManager::GMvFontCacheManager(bool rasterCacheEnabled, bool debugHeap)
    : GMvState(StateTypeNumber), RasterCacheEnabled(rasterCacheEnabled), FauxItalicAngle(0.28f)
{
    InitManager(TextureConfig(), debugHeap);
}

GMvFontCacheManager::GMvFontCacheManager(const TextureConfig& config, bool rasterCacheEnabled, bool debugHeap)
    : GMvState(StateTypeNumber), RasterCacheEnabled(rasterCacheEnabled), FauxItalicAngle(0.3f)
{
    InitManager(config, debugHeap);
}

GMvFontCacheManager::~GMvFontCacheManager()
{
    // Freeing the engine's block also lets its heap go.
    delete pEngine;
    pEngine = nullptr;
}

GMvState* GMvFontCacheManager::CreateForLoader(bool debugHeap) { return new GMvFontCacheManager(true, debugHeap); }

void GMvFontCacheManager::InitManager(const TextureConfig& config, bool debugHeap)
{
    if (!GMemory::pGlobalHeap) return;
    GMemoryHeap::HeapDesc desc;
    desc.Flags = debugHeap ? GMemoryHeap::HeapFlag_DebugHeap : 0;
    desc.MinAlign = 16;
    desc.Granularity = 0x2000;
    desc.Reserve = 0x2000;
    desc.Threshold = 0xFFFFFFFFu;  // no threshold
    desc.Limit = 0;
    desc.HeapId = 6;
    desc.Arena = 0;
    GMemoryHeap* heap = GMemory::pGlobalHeap->CreateHeap("_Font_Cache", desc);
    if (!heap) return;
    pEngine = new (heap) GMvFontCacheManagerImpl(heap);
    if (!pEngine) {
        heap->Release();
        return;
    }
    heap->ReleaseOnFree(pEngine);
    SetTextureConfig(config);
}

void GMvFontCacheManager::copySettingsToEngine()
{
    if (!pEngine) return;
    pEngine->SetMaxVectorCacheSize(MaxVectorCacheSize);
    pEngine->SetFauxItalicAngle(FauxItalicAngle);
    pEngine->SetFauxBoldRatio(FauxBoldRatio);
    pEngine->SetNumLockedFrames(NumLockedFrames);
}

void GMvFontCacheManager::SetTextureConfig(const TextureConfig& config)
{
    Config = config;
    if (!pEngine) return;
    pEngine->Init(config);
    copySettingsToEngine();
}

void GMvFontCacheManager::SetMaxVectorCacheSize(unsigned n)
{
    MaxVectorCacheSize = n;
    if (pEngine) pEngine->SetMaxVectorCacheSize(n);
}

void GMvFontCacheManager::SetFauxBoldRatio(float ratio)
{
    FauxBoldRatio = ratio;
    if (pEngine) pEngine->SetFauxBoldRatio(ratio);
}

void GMvFontCacheManager::SetFauxItalicAngle(float angle)
{
    FauxItalicAngle = angle;
    if (pEngine) pEngine->SetFauxItalicAngle(angle);
}

void GMvFontCacheManager::SetNumLockedFrames(unsigned n)
{
    NumLockedFrames = n ? n : 1;
    if (pEngine) pEngine->SetNumLockedFrames(NumLockedFrames);
}

GMemoryHeap* GMvFontCacheManager::GetHeap() const { return pEngine ? pEngine->GetHeap() : nullptr; }

unsigned GMvFontCacheManager::GetNumRasterizedGlyphs() const
{
    return pEngine ? pEngine->GetRasterCache().GetNumRasterizedGlyphs() : 0;
}

GTexture* GMvFontCacheManager::GetTexture(unsigned i) const { return pEngine ? pEngine->GetTexture(i) : nullptr; }

void GMvFontCacheManager::InitTextures(GRenderer* renderer)
{
    if (pEngine) pEngine->InitTextures(renderer);
}

void GMvFontCacheManager::VisitGlyphs(GMvGlyphCacheVisitor* visitor) const
{
    if (pEngine) pEngine->VisitGlyphs(visitor);
}

// ---------------------------------------------------------------------------
// The engine

const int32_t GMvFontCacheManagerImpl::FontSizeRamp[29] = {0,  0,  2,  4,  6,  8,   12,  16,  18,  22,
                                                           26, 32, 36, 40, 45, 50,  56,  64,  72,  80,
                                                           90, 108, 128, 147, 168, 194, 222, 256, 0};

size_t GMvFontCacheManagerImpl::VectorGlyphKey::HashFunctor::operator()(const VectorGlyphKey& k) const
{
    return fcFoldPointer(k.pFont) ^ k.GlyphIndex ^ k.HintedSize ^ k.Flags;
}

size_t GMvFontCacheManagerImpl::FontPtrHash::operator()(const GMvFontResource* p) const { return fcFoldPointer(p); }

void GMvFontCacheManagerImpl::FontDisposeHandler::OnDispose(GMvFontResource* font)
{
    if (pOwner) pOwner->CleanUpFont(font);
}

void GMvFontCacheManagerImpl::RenEventHandler::OnEvent(GRenderer* renderer, int eventType)
{
    if (!pOwner) return;
    pOwner->UnlockAllGlyphs();
    if (eventType != 1) return;
    GLock::Locker lock(&pOwner->Lock);
    if (pOwner->pRenderer && pOwner->pRenderer == renderer) {
        renderer->RemoveEventHandler(this);
        pOwner->pRenderer = nullptr;
    }
}

GMvFontCacheManagerImpl::GMvFontCacheManagerImpl(GMemoryHeap* heap) : pHeap(heap)
{
    FontHandler.pOwner = this;
    RenHandler.pOwner = this;
    LruHead.pNext = LruHead.pPrev = &LruHead;
    LivePackages.pNext = LivePackages.pPrev = &LivePackages;
    FontSizeRampIndex[0] = 0;
    unsigned j = 1;
    for (unsigned i = 1; i < 256; ++i) {
        while (j < 26 && FontSizeRamp[j + 1] < int32_t(i)) ++j;
        FontSizeRampIndex[i] = uint8_t(j);
    }
    Stroker.Width = 1.0f;
    Stroker.WidthAbs = 1.0f;
    Stroker.LineJoin = GStrokerTypes::RoundJoin;
    Stroker.StartLineCap = Stroker.EndLineCap = GStrokerTypes::RoundCap;
    Stroker.MiterLimit = 4.0f;
    SetFauxItalicAngle(FauxItalicAngle);
}

GMvFontCacheManagerImpl::~GMvFontCacheManagerImpl() { Clear(); }

void GMvFontCacheManagerImpl::Init(const GMvFontCacheManager::TextureConfig& c)
{
    GLock::Locker lock(&Lock);
    RasterCache.Init(c.TextureWidth, c.TextureHeight, c.MaxNumTextures, c.MaxSlotHeight, c.SlotPadding,
                     c.TexUpdWidth, c.TexUpdHeight);
}

unsigned GMvFontCacheManagerImpl::SnapFontSize(unsigned size) const
{
    const uint64_t i = uint64_t(size) + (uint64_t(size) + 3) / 4;
    if (i > 255) return 255;
    return unsigned(FontSizeRamp[FontSizeRampIndex[i] + 1]);
}

void GMvFontCacheManagerImpl::SetFauxItalicAngle(float angle)
{
    FauxItalicAngle = angle;
    ItalicMatrix = GMatrix2D(1.0f, std::tan(-angle), 0.0f, 0.0f, 1.0f, 0.0f);
}

void GMvFontCacheManagerImpl::unlinkNode(VectorGlyphShape* node)
{
    node->pPrev->pNext = node->pNext;
    node->pNext->pPrev = node->pPrev;
    node->pNext = node->pPrev = node;
}

void GMvFontCacheManagerImpl::pushFront(VectorGlyphShape* node)
{
    node->pNext = LruHead.pNext;
    node->pPrev = &LruHead;
    LruHead.pNext->pPrev = node;
    LruHead.pNext = node;
}

void GMvFontCacheManagerImpl::freeNode(VectorGlyphShape* node)
{
    VectorGlyphTable.Remove(VectorGlyphKey{node->pFont, node->GlyphIndex, node->HintedSize,
                                           uint8_t(node->Flags & VectorGlyphShape::StyleMask)});
    unlinkNode(node);
    if (node->pShape) node->pShape->Release();
    VectorNodes.Free(node);
}

GMvShapeBase* GMvFontCacheManagerImpl::GetGlyphShape(GMvFontResource* font, unsigned glyphIndex, unsigned hintedSize,
                                                     bool fauxBold, bool fauxItalic, GMvLog* log)
{
    GLock::Locker lock(&Lock);
    return GetGlyphShape_NoLock(font, glyphIndex, hintedSize, fauxBold, fauxItalic, log);
}

GMvShapeBase* GMvFontCacheManagerImpl::GetGlyphShape_NoLock(GMvFontResource* font, unsigned glyphIndex,
                                                            unsigned hintedSize, bool fauxBold, bool fauxItalic,
                                                            GMvLog* log)
{
    GMvFont* f = font ? font->GetFont() : nullptr;
    if (!f) return nullptr;
    if (!KnownFonts.Get(font)) {
        if (!KnownFonts.Add(font, true)) return nullptr;
        font->AddDisposeHandler(&FontHandler);
    }
    unsigned hinted = 0;
    if ((f->GetFontFlags() & GMvFont::FF_NativeHinting) && hintedSize <= 255 &&
        f->IsHintedVectorGlyph(glyphIndex, hintedSize))
        hinted = hintedSize;
    const uint8_t style = uint8_t((fauxItalic ? 1 : 0) | (fauxBold ? 2 : 0));
    const VectorGlyphKey key{font, uint16_t(glyphIndex), uint8_t(hinted), style};

    if (VectorGlyphShape** found = VectorGlyphTable.Get(key)) {
        VectorGlyphShape* node = *found;
        unlinkNode(node);
        pushFront(node);
        if (EventsEnabled) node->Flags |= VectorGlyphShape::Locked;
        node->pShape->AddRef();
        return node->pShape;
    }

    GMvShapeBase* outline = f->GetGlyphShape(glyphIndex, hinted);
    if (!outline) return nullptr;

    if (VectorGlyphTable.GetSize() >= MaxVectorCacheSize && LruHead.pPrev != &LruHead) {
        VectorGlyphShape* last = LruHead.pPrev;
        if (last->Flags & VectorGlyphShape::Locked) {
            if (log && VectorWarningPending) log->LogWarning("%s", VectorWarning);
            VectorWarningPending = false;
            outline->Release();
            return nullptr;
        }
        freeNode(last);
    }

    VectorGlyphShape proto{};
    proto.pFont = font;
    proto.GlyphIndex = key.GlyphIndex;
    proto.HintedSize = key.HintedSize;
    proto.Flags = style;
    VectorGlyphShape* node = VectorNodes.Alloc(proto);
    GMvShapeNoStyles* shape = node ? new (pHeap) GMvShapeNoStyles(242) : nullptr;
    if (!shape) {
        VectorNodes.Free(node);
        outline->Release();
        return nullptr;
    }
    node->pShape = shape;

    GRect<float> bounds(0, 0, 0, 0);
    if (outline->GlyphParam)
        outline->ComputeBound(&bounds);
    else
        f->GetGlyphBounds(glyphIndex, &bounds);
    copyAndTransformShape(shape, outline, &bounds, fauxBold, fauxItalic);
    shape->SetBounds(bounds);
    shape->SetFlags(uint8_t(shape->GetFlags() | GMvShapeBase::Flags_ValidBounds | GMvShapeBase::Flags_NonZeroFill));
    shape->GlyphParam = outline->GlyphParam;

    if (!VectorGlyphTable.Add(key, node)) {
        shape->Release();
        VectorNodes.Free(node);
        outline->Release();
        return nullptr;
    }
    pushFront(node);
    if (EventsEnabled) node->Flags |= VectorGlyphShape::Locked;
    outline->Release();
    shape->AddRef();
    return shape;
}

bool GMvFontCacheManagerImpl::isOuterContourCW(const GCompoundShape& shape)
{
    if (shape.GetNumPaths() == 0) return true;
    float minX = 1e10f, minY = 1e10f, maxX = -1e10f, maxY = -1e10f;
    float decidedMinX = 0, decidedMinY = 0, decidedMaxX = 0, decidedMaxY = 0;
    bool decided = false;
    bool result = true;
    for (unsigned p = 0; p < shape.GetNumPaths(); ++p) {
        const GCompoundShape::SPath& path = shape.GetPath(p);
        if (path.VertexCount <= 2) continue;
        float sum = 0;
        for (unsigned i = 0; i < path.VertexCount; ++i) {
            const GPointType& cur = path.GetVertex(i);
            const GPointType& prev = path.GetVertex(i ? i - 1 : path.VertexCount - 1);
            sum += prev.x * cur.y - prev.y * cur.x;
            minX = std::min(minX, cur.x), minY = std::min(minY, cur.y);
            maxX = std::max(maxX, cur.x), maxY = std::max(maxY, cur.y);
        }
        if (!decided || minX < decidedMinX || minY < decidedMinY || maxX > decidedMaxX || maxY > decidedMaxY) {
            result = sum > 0;
            decided = true;
            decidedMinX = minX, decidedMinY = minY, decidedMaxX = maxX, decidedMaxY = maxY;
        }
    }
    return result;
}

void GMvFontCacheManagerImpl::copyAndTransformShape(GMvShapeNoStyles* dst, const GMvShapeBase* src,
                                                    GRect<float>* bounds, bool fauxBold, bool fauxItalic)
{
    if (!src) return;
    GMvPathPacker packer;
    GMvShapeNoStyles* bold = nullptr;
    const GMvShapeBase* from = src;
    if (fauxBold) {
        bold = new GMvShapeNoStyles(968);
        if (bold) {
            // Stretched 1000 times in y, the offset outline moves vertical
            // edges by half the width and horizontal ones by a thousandth:
            // wider glyphs, not taller ones.
            src->MakeCompoundShape(&WorkShape1, 10.0f);
            WorkShape1.ScaleAndTranslate(1.0f, 1000.0f, 0.0f, 0.0f);
            const float w = FauxBoldRatio * 1024.0f;
            Stroker.Width = (isOuterContourCW(WorkShape1) ? w : -w) * 0.5f;
            Stroker.WidthAbs = std::fabs(Stroker.Width);
            Stroker.LineJoin = GStrokerTypes::MiterJoin;
            WorkShape2.Clear();
            Stroker.generateEquidistant(WorkShape1, -1, WorkShape2, false);
            for (unsigned p = 0; p < WorkShape2.GetNumPaths(); ++p) {
                const GCompoundShape::SPath& path = WorkShape2.GetPath(p);
                if (path.VertexCount <= 2) continue;
                packer.Reset();
                packer.Fill0 = 1;
                packer.Fill1 = 0;
                packer.SetMoveTo(fcTrunc(path.GetVertex(0).x), fcTrunc(path.GetVertex(0).y * 0.001f), 0);
                for (unsigned i = 1; i < path.VertexCount; ++i)
                    packer.LineToAbs(fcTrunc(path.GetVertex(i).x), fcTrunc(path.GetVertex(i).y * 0.001f));
                packer.ClosePath();
                packer.Pack(bold->GetAllocator(), bold->GetPathsInfo());
            }
            from = bold;
        }
    }

    auto point = [&](float x, float y, int32_t* ox, int32_t* oy) {
        if (fauxItalic) {
            GPoint<float> p;
            ItalicMatrix.Transform(&p, GPoint<float>(x, y));
            x = p.x, y = p.y;
        }
        *ox = fcTrunc(x), *oy = fcTrunc(y);
    };
    GPtr<GMvShapeBase::PathsIterator> it = GPtr<GMvShapeBase::PathsIterator>::Adopt(from->GetPathsIterator());
    bool open = false;
    auto finish = [&] {
        if (open && packer.GetEdgeCount() > 0) packer.Pack(dst->GetAllocator(), dst->GetPathsInfo());
        open = false;
    };
    GMvShapeBase::PathsIterator::StateInfo st;
    while (it && it->GetNext(&st)) {
        int32_t x, y, cx, cy;
        switch (st.St) {
            case GMvShapeBase::PathsIterator::State_PathStart:
                finish();
                packer.Reset();
                packer.Fill0 = 1;
                packer.Fill1 = 0;
                point(st.StartX, st.StartY, &x, &y);
                packer.SetMoveTo(x, y, 0);
                open = true;
                break;
            case GMvShapeBase::PathsIterator::State_Edge:
                if (!open) break;
                point(st.Ax, st.Ay, &x, &y);
                if (st.Curve) {
                    point(st.Cx, st.Cy, &cx, &cy);
                    packer.CurveToAbs(cx, cy, x, y);
                } else {
                    packer.LineToAbs(x, y);
                }
                break;
            default:
                finish();
                break;
        }
    }
    finish();
    if (bold) bold->Release();
    if (fauxBold || fauxItalic) {
        *bounds = GRect<float>(0, 0, 0, 0);
        dst->ComputeBound(bounds);
    }
}

void GMvFontCacheManagerImpl::CleanUpFont(GMvFontResource* font)
{
    GLock::Locker lock(&Lock);
    if (KnownFonts.Get(font)) {
        RasterCache.CleanUpFont(font);
        font->RemoveDisposeHandler(&FontHandler);
        KnownFonts.Remove(font);
        freePackageDataOfFont(font);
    }
    for (VectorGlyphShape* node = LruHead.pNext; node != &LruHead;) {
        VectorGlyphShape* next = node->pNext;
        if (node->pFont == font) freeNode(node);
        node = next;
    }
}

void GMvFontCacheManagerImpl::InitTextures(GRenderer* renderer)
{
    GLock::Locker lock(&Lock);
    setRenderer(renderer);
    RasterCache.InitTextures(renderer);
}

void GMvFontCacheManagerImpl::UnlockAllGlyphs()
{
    GLock::Locker lock(&Lock);
    if (EventsEnabled && --LockCountdown == 0) {
        LockCountdown = NumLockedFrames ? NumLockedFrames : 1;
        for (VectorGlyphShape* node = LruHead.pNext; node != &LruHead; node = node->pNext)
            node->Flags &= uint8_t(~VectorGlyphShape::Locked);
        RasterCache.UnlockAllGlyphs();
    }
    RasterWarningPending = VectorWarningPending = true;
}

void GMvFontCacheManagerImpl::VisitGlyphs(GMvGlyphCacheVisitor* visitor) const
{
    GLock::Locker lock(&Lock);
    RasterCache.VisitGlyphs(visitor);
}

void GMvFontCacheManagerImpl::InvalidateAll()
{
    // Locked although callers run it on the display thread: a font's last
    // release on another thread reaches the same caches through CleanUpFont.
    GLock::Locker lock(&Lock);
    for (GMvBatchPackage* p = LivePackages.pNext; p != &LivePackages; p = p->pNext) freePackageData(p);
    RasterCache.Clear();
    if (EventsEnabled && pRenderer) {
        pRenderer->RemoveEventHandler(&RenHandler);
        pRenderer = nullptr;
        EventsEnabled = false;
    }
}

void GMvFontCacheManagerImpl::setRenderer(GRenderer* renderer)
{
    GLock::Locker lock(&Lock);
    if (renderer == pRenderer) return;
    if (pRenderer) InvalidateAll();
    pRenderer = renderer;
    EventsEnabled = false;
    if (!renderer) return;
    GRenderer::RenderCaps caps;
    renderer->GetRenderCaps(&caps);  // a renderer that is not ready leaves the record zeroed
    if (caps.CapBits & GRenderer::Cap_CanLoseData) {
        EventsEnabled = true;
        renderer->AddEventHandler(&RenHandler);
    }
}

void GMvFontCacheManagerImpl::Clear()
{
    GLock::Locker lock(&Lock);
    InvalidateAll();
    pRenderer = nullptr;
    // Records of packages still held by line buffers go with the pages; the
    // holders must release them before the engine is destroyed.
    LivePackages.pNext = LivePackages.pPrev = &LivePackages;
    PackageRecords.Clear();
    KnownFonts.ForEach([this](GMvFontResource* font, bool) { font->RemoveDisposeHandler(&FontHandler); });
    KnownFonts.Clear();
    for (VectorGlyphShape* node = LruHead.pNext; node != &LruHead; node = node->pNext)
        if (node->pShape) node->pShape->Release();
    LruHead.pNext = LruHead.pPrev = &LruHead;
    VectorGlyphTable.Clear();
    VectorNodes.Clear();
}
