#include "movieplayer/fonts/batch_package.h"

#include <algorithm>
#include <cmath>

#include "movieplayer/display/display_context.h"
#include "movieplayer/fonts/font.h"
#include "movieplayer/fonts/font_cache_manager.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/renderer/image_info.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/shape/shape.h"

namespace {

// The renderer's type for a bitmap list it keeps between frames.
constexpr GRenderer::CachedDataType BpCachedBitmaps = GRenderer::CachedDataType(3);

uint32_t bpFoldPointer(const void* p)
{
    const uint64_t v = uint64_t(reinterpret_cast<uintptr_t>(p));
    return uint32_t(v) ^ uint32_t(v >> 32);
}

// Toward zero, saturated to the range the sizes are kept in.
unsigned bpSizeToInt(float v)
{
    if (!(v > 0.0f)) return 0;
    if (v >= 65535.0f) return 65535;
    return unsigned(v);
}

GRenderer* bpRenderer(const GMvDisplayContext& ctx)
{
    return ctx.pRenderConfig ? ctx.pRenderConfig->GetRenderer() : nullptr;
}

void bpCollapse(GRenderer::BitmapDesc* d, float x, float y)
{
    d->Coords = GRect<float>(x, y, x, y);
    d->TextureCoords.Right = d->TextureCoords.Left;
    d->TextureCoords.Bottom = d->TextureCoords.Top;
}

}  // namespace

// ---------------------------------------------------------------------------
// Package data

size_t GMvBatchPackageData::BatchTable::slotOf(const BatchInfoKey& key, size_t mask) const
{
    const uint32_t t = bpFoldPointer(key.pTexture);
    return size_t(t ^ (t >> 6) ^ key.Layer) & mask;
}

GMvBatchPackageData::BatchInfo* GMvBatchPackageData::BatchTable::Get(const BatchInfoKey& key)
{
    if (Slots.empty()) return nullptr;
    const size_t mask = Slots.size() - 1;
    for (size_t i = slotOf(key, mask), n = 0; n < Slots.size(); i = (i + 1) & mask, ++n) {
        if (!Slots[i].Used) return nullptr;
        if (Slots[i].Key == key) return &Slots[i].Info;
    }
    return nullptr;
}

void GMvBatchPackageData::BatchTable::grow()
{
    std::vector<Slot> old;
    old.swap(Slots);
    Slots.resize(old.empty() ? 8 : old.size() * 2);
    Used = 0;
    for (Slot& s : old)
        if (s.Used) *Add(s.Key) = s.Info;
}

GMvBatchPackageData::BatchInfo* GMvBatchPackageData::BatchTable::Add(const BatchInfoKey& key)
{
    if (BatchInfo* found = Get(key)) return found;
    if ((Used + 1) * 2 > Slots.size()) grow();
    const size_t mask = Slots.size() - 1;
    size_t i = slotOf(key, mask);
    while (Slots[i].Used) i = (i + 1) & mask;
    Slots[i].Used = true;
    Slots[i].Key = key;
    Slots[i].Info = BatchInfo{0, 0, 0, key.pTexture};
    ++Used;
    return &Slots[i].Info;
}

void GMvBatchPackageData::ReleaseCache()
{
    if (CacheData.pRenderer) CacheData.pRenderer->ReleaseCachedData(&CacheData, BpCachedBitmaps);
    CacheData = GRenderer::CachedData();
}

void GMvBatchPackageData::Clear()
{
    ReleaseCache();
    Batches.Clear();
    BitmapList.clear();
    GlyphVerifiers.clear();
    HasOtherContent = Incomplete = false;
}

bool GMvBatchPackageData::UsesFont(const GMvFontResource* font) const
{
    for (const GlyphVerifier& v : GlyphVerifiers)
        if (v.GlyphParam.pFont == font) return true;
    return false;
}

bool GMv_ClipBitmapDesc(GRenderer::BitmapDesc* desc, const GRect<float>& rect)
{
    GRect<float>& c = desc->Coords;
    GRect<float>& t = desc->TextureCoords;
    if (c.Bottom < rect.Top || rect.Bottom < c.Top || rect.Right < c.Left || c.Right < rect.Left) {
        bpCollapse(desc, rect.Left, rect.Top);
        return false;
    }
    const float nx1 = std::max(c.Left, rect.Left), nx2 = std::min(c.Right, rect.Right);
    const float ny1 = std::max(c.Top, rect.Top), ny2 = std::min(c.Bottom, rect.Bottom);
    if (nx2 <= nx1 || ny2 <= ny1) {
        bpCollapse(desc, rect.Left, rect.Top);
        return false;
    }
    if (nx1 == c.Left && nx2 == c.Right && ny1 == c.Top && ny2 == c.Bottom) return true;
    // The rectangle has a positive size here, so the divisions are sound.
    const float w = c.Right - c.Left, h = c.Bottom - c.Top;
    const float tw = t.Right - t.Left, th = t.Bottom - t.Top;
    GRect<float> nt = t;
    if (nx1 != c.Left) nt.Left = t.Left + tw * (nx1 - c.Left) / w;
    if (nx2 != c.Right) nt.Right = t.Right - tw * (c.Right - nx2) / w;
    if (ny1 != c.Top) nt.Top = t.Top + th * (ny1 - c.Top) / h;
    if (ny2 != c.Bottom) nt.Bottom = t.Bottom - th * (c.Bottom - ny2) / h;
    c = GRect<float>(nx1, ny1, nx2, ny2);
    t = nt;
    return true;
}

// ---------------------------------------------------------------------------
// The engine's packages

void GMvFontCacheManagerImpl::freePackageData(GMvBatchPackage* package)
{
    if (!package || !package->pData) return;
    delete package->pData;
    package->pData = nullptr;
}

void GMvFontCacheManagerImpl::freePackageDataOfFont(const GMvFontResource* font)
{
    for (GMvBatchPackage* p = LivePackages.pNext; p && p != &LivePackages; p = p->pNext)
        if (p->pData && p->pData->UsesFont(font)) freePackageData(p);
}

unsigned GMvFontCacheManagerImpl::GetNumLivePackages() const
{
    GLock::Locker lock(&Lock);
    unsigned n = 0;
    for (const GMvBatchPackage* p = LivePackages.pNext; p && p != &LivePackages; p = p->pNext) ++n;
    return n;
}

GMvBatchPackage* GMvFontCacheManagerImpl::CreateBatchPackage(GMemoryHeap* heap, GMvBatchPackage* package,
                                                             GMvTextLineSource& lines, GMvDisplayContext& ctx,
                                                             const GPoint<float>& origin,
                                                             GMvLineBufferGeometry* geometry,
                                                             const GMvTextFieldParam& param, unsigned numGlyphs)
{
    GLock::Locker lock(&Lock);
    if (!heap) heap = pHeap;
    if (!geometry) return package;
    setRenderer(bpRenderer(ctx));
    if (!LivePackages.pNext) LivePackages.pNext = LivePackages.pPrev = &LivePackages;

    if (package && package->pOwner == this) {
        if (!package->pData)
            package->pData = new (heap) GMvBatchPackageData();
        else
            package->pData->Clear();  // also for no glyphs, so an old table never survives a fill
    } else {
        if (package) freePackageData(package);
        GMvBatchPackage proto{};
        proto.pOwner = this;
        package = PackageRecords.Alloc(proto);
        if (!package) return nullptr;
        package->pData = new (heap) GMvBatchPackageData();
        package->pNext = LivePackages.pNext;
        package->pPrev = &LivePackages;
        LivePackages.pNext->pPrev = package;
        LivePackages.pNext = package;
    }
    if (package->pData) fillBatchPackage(package->pData, lines, ctx, origin, geometry, param, numGlyphs);
    if (pRenderer) RasterCache.UpdateTextures(pRenderer);
    return package;
}

bool GMvFontCacheManagerImpl::VerifyBatchPackage(const GMvBatchPackage* package, GMvDisplayContext& ctx, float scale)
{
    GLock::Locker lock(&Lock);
    setRenderer(bpRenderer(ctx));
    if (!package || package->pOwner != this || !package->pData || package->pData->Incomplete) return false;
    for (const GMvBatchPackageData::GlyphVerifier& v : package->pData->GlyphVerifiers) {
        if (!v.pGlyph) continue;
        if (scale != 0.0f && v.GlyphParam.FontSize != 0) {
            const unsigned s = bpSizeToInt(float(v.FontSize) * scale + 0.5f);
            if (SnapFontSize(s) != v.GlyphParam.FontSize) return false;
        }
        if (v.pGlyph->Param != v.GlyphParam) return false;
        if (v.pGlyph->pSlot) RasterCache.GetSlotQueue().SendToBack(v.pGlyph->pSlot);
    }
    return true;
}

void GMvFontCacheManagerImpl::DisplayBatchPackage(GMvBatchPackage* package, GMvDisplayContext& ctx,
                                                  const GMatrix2D& matrix, const GRenderer::Cxform& cxform)
{
    GLock::Locker lock(&Lock);
    if (!package || package->pOwner != this || !package->pData || package->pData->BitmapList.empty()) return;
    GRenderer* renderer = bpRenderer(ctx);
    if (!renderer) return;
    GMvBatchPackageData* data = package->pData;
    renderer->SetCxform(cxform);
    GRenderer::CacheProvider cache;
    cache.pCache = &data->CacheData;
    const int listSize = int(data->BitmapList.size());
    for (uint32_t layer = 0; layer < 2; ++layer) {
        data->Batches.ForEach([&](const GMvBatchPackageData::BatchInfoKey& key,
                                  const GMvBatchPackageData::BatchInfo& info) {
            if (key.Layer != layer || info.Filled == 0) return;
            renderer->DrawBitmaps(data->BitmapList.data(), listSize, int(info.Index), int(info.Filled),
                                  info.pTexture, matrix, &cache);
        });
    }
}

void GMvFontCacheManagerImpl::ReleaseBatchPackage(GMvBatchPackage* package)
{
    GLock::Locker lock(&Lock);
    if (!package) return;
    freePackageData(package);
    if (package->pOwner != this) return;
    package->pPrev->pNext = package->pNext;
    package->pNext->pPrev = package->pPrev;
    PackageRecords.Free(package);
}

bool GMvFontCacheManagerImpl::GlyphFits(const GRect<float>& bounds, unsigned fontSize, float scale,
                                        const GMvGlyphParam& textParam, float sizeFactor) const
{
    if (textParam.BlurX || textParam.BlurY) return true;
    const unsigned s = bpSizeToInt(float(fontSize) * scale + 0.5f);
    const unsigned h = (textParam.Flags & GMvGlyphParam::FlagExactSize) ? s : SnapFontSize(s);
    const double pixels = std::ceil(double(h) * bounds.Bottom / 1024.0) - std::floor(double(h) * bounds.Top / 1024.0);
    const double height = double(int64_t(std::clamp(pixels, -1e9, 1e9))) + 1.0;
    const double room = double(RasterCache.MaxSlotHeight) - 2.0 * double(RasterCache.SlotPadding);
    return room * double(sizeFactor) > height;
}

// ---------------------------------------------------------------------------
// Filling

namespace {

// The lines of one pass, from the iterator's first line while the index is
// valid; without the iterator's flag the walk stops at the first hidden line.
template <class F>
void bpForEachLine(GMvTextLineSource& lines, F f)
{
    const float voff = lines.GetVerticalOffset();
    for (unsigned i = lines.GetFirstLineIndex(); lines.IsLineIndexValid(i); ++i) {
        if (!lines.WalksInvisibleLines() && !lines.IsLineVisible(i, voff)) break;
        GMvTextLineSource::Line line;
        if (!lines.GetLine(i, &line)) break;
        if (!line.pGlyphs) line.NumGlyphs = 0;
        f(i, line);
    }
}

GPoint<float> bpSnap(const GMatrix2D& full, const GMatrix2D& inverse, GPoint<float> p, bool snapY)
{
    GPoint<float> s;
    full.Transform(&s, p);
    s.x = std::floor(s.x + 0.5f);
    if (snapY) s.y = std::floor(s.y + 0.5f);
    GPoint<float> back;
    inverse.Transform(&back, s);
    return back;
}

}  // namespace

void GMvFontCacheManagerImpl::fillBatchPackage(GMvBatchPackageData* data, GMvTextLineSource& lines,
                                               GMvDisplayContext& ctx, const GPoint<float>& origin,
                                               GMvLineBufferGeometry* geometry, const GMvTextFieldParam& param,
                                               unsigned numGlyphs)
{
    using Glyph = GMvLineGlyph;
    GRenderer* renderer = pRenderer;
    GMvLog* log = ctx.pLog;

    // Preparation.
    data->Clear();
    {
        size_t want = size_t(numGlyphs) * (param.ShadowColor ? 2 : 1);
        want = (want + 3) & ~size_t(3);
        data->GlyphVerifiers.reserve(want);
    }
    const bool exactText = (param.TextParam.Flags & GMvGlyphParam::FlagExactSize) != 0;
    GMatrix2D full, inverse;
    if (exactText) {
        full = ctx.ViewportMatrix;
        full.Prepend(geometry->SourceTextMatrix);
        inverse.SetInverse(full);
    }
    const bool rotated = geometry->SourceTextMatrix.IsFreeRotation(0.000001f);
    unsigned firstPass = 1, lastPass = 1;
    if (param.ShadowColor) {
        firstPass = 0;
        if (param.ShadowParam.Flags & (GMvGlyphParam::FlagKnockOut | GMvGlyphParam::FlagNoSource)) lastPass = 0;
    }
    geometry->MaxBlurX = geometry->MaxBlurY = 0;
    const float geomScale = geometry->Scale > 0.001f ? geometry->Scale : 0.001f;
    const unsigned room = RasterCache.MaxSlotHeight > 2 * RasterCache.SlotPadding
                              ? RasterCache.MaxSlotHeight - 2 * RasterCache.SlotPadding
                              : 0;
    auto layerOf = [&](unsigned p) { return RasterCache.GetNumTextures() < 2 ? firstPass : p; };

    // Phase 1: collect a record and a batch count per glyph drawn from a texture.
    for (unsigned p = firstPass; p <= lastPass; ++p) {
        const GMvGlyphParam& gp = p == 0 ? param.ShadowParam : param.TextParam;
        const bool exact = (gp.Flags & GMvGlyphParam::FlagExactSize) != 0;
        GMvFontResource* lastFont = nullptr;
        bpForEachLine(lines, [&](unsigned index, GMvTextLineSource::Line& line) {
            for (unsigned e = 0; e < line.NumGlyphs; ++e) {
                Glyph& g = line.pGlyphs[e];
                GMvTextLineSource::Run run;
                lines.GetRun(index, e, &run);
                if (p == 0) g.Flags &= uint16_t(~Glyph::Flag_ShadowPlaced);
                if (g.Index == Glyph::NoGlyph) {
                    data->HasOtherContent = true;
                    continue;
                }
                if (g.Flags & Glyph::Flag_Invisible) continue;
                if (p == 1 && !(g.Flags & Glyph::Flag_RasterGlyph)) {
                    data->HasOtherContent = true;
                    continue;
                }
                GMvFontResource* font = run.pFont;
                GMvFont* f = font ? font->GetFont() : nullptr;
                if (!f) {
                    // Nothing to draw it with: leave the entry to the line buffer.
                    if (p == 1) g.Flags &= uint16_t(~Glyph::Flag_RasterGlyph);
                    data->HasOtherContent = true;
                    continue;
                }
                if (font != lastFont) {
                    if (!KnownFonts.Get(font) && KnownFonts.Add(font, true)) font->AddDisposeHandler(&FontHandler);
                    lastFont = font;
                }
                GMvGlyphParam key;
                key.pFont = font;
                key.GlyphIndex = g.Index;
                const float fsize = std::max(g.GetFontSize() * geomScale, 1.0f);
                const unsigned s = bpSizeToInt(fsize + 0.5f);
                unsigned short rasterSize16 = 0, rasterScale = 256;
                bool useRaster = false;
                GMvShapeBase* outline = nullptr;
                const bool bold = (gp.Flags & GMvGlyphParam::FlagFauxBold) || (run.OverrideFlags & 0x02);
                const bool italic = (gp.Flags & GMvGlyphParam::FlagFauxItalic) || (run.OverrideFlags & 0x01);
                GMvTextureGlyphData* tgd = font->GetTextureGlyphData();
                if (tgd) {
                    key.FontSize = uint8_t(s);
                    key.Flags = gp.Flags;
                } else {
                    useRaster = exact && gp.BlurX == 0 && gp.BlurY == 0 && p == 1 && f->IsHintedRasterGlyph(g.Index, 0);
                    outline = GetGlyphShape_NoLock(font, g.Index, (exact && p == 1) ? s : 0, bold, italic, log);
                    if (!outline) {
                        key.FontSize = uint8_t(s);
                        key.Flags = gp.Flags;
                        rasterSize16 = uint16_t(std::min(s * 16u, 65535u));
                    } else {
                        GRect<float> bounds(0, 0, 0, 0);
                        if (outline->HasValidBounds())
                            bounds = outline->GetBounds();
                        else
                            f->GetGlyphBounds(g.Index, &bounds);
                        const unsigned n = exact ? s : SnapFontSize(s);
                        geometry->MaxBlurX = std::max(geometry->MaxBlurX, float(gp.BlurX) / 16.0f);
                        geometry->MaxBlurY = std::max(geometry->MaxBlurY, float(gp.BlurY) / 16.0f);
                        RasterCache.CalcGlyphParam(fsize, n, geomScale, bounds.Bottom - bounds.Top, gp, &key,
                                                   &rasterSize16, &rasterScale);
                        if (exact && !(gp.Flags2 & 1) && outline->GlyphParam == 0 && !useRaster && gp.BlurX == 0 &&
                            float(key.FontSize) * (bounds.Right - bounds.Left) / 1024.0f * 3.0f < float(room))
                            key.Flags |= GMvGlyphParam::FlagOversample3x;
                    }
                }
                if (run.OverrideFlags & 0x20) key.Flags &= uint8_t(~GMvGlyphParam::FlagAutoFit);
                key.Flags = bold ? uint8_t(key.Flags | GMvGlyphParam::FlagFauxBold)
                                 : uint8_t(key.Flags & ~GMvGlyphParam::FlagFauxBold);
                key.Flags = italic ? uint8_t(key.Flags | GMvGlyphParam::FlagFauxItalic)
                                   : uint8_t(key.Flags & ~GMvGlyphParam::FlagFauxItalic);

                GTexture* texture = nullptr;
                GMvGlyphNode* node = nullptr;
                unsigned texW = 0, texH = 0;
                if (tgd) {
                    rasterSize16 = 0, rasterScale = 256;
                    const GMvTextureGlyph* tg = tgd->GetTextureGlyph(g.Index);
                    GImageInfoBase* info = tg ? tg->GetImageInfo(font->GetBinding()) : nullptr;
                    if (info) {
                        texture = renderer ? info->GetTexture(renderer) : nullptr;
                        texW = info->GetWidth(), texH = info->GetHeight();
                    }
                } else {
                    node = renderer ? RasterCache.GetGlyph(renderer, key, useRaster, outline, rasterSize16, log)
                                    : nullptr;
                    if (node && node->pSlot) {
                        texture = RasterCache.GetTexture(node->pSlot->GetTextureIndex());
                        node->pSlot->TextureId |= GMvGlyphDynaSlot::SlotLocked;
                    }
                    if (!texture) {
                        node = nullptr;
                        if (outline && log && RasterWarningPending) log->LogWarning("%s", RasterWarning);
                        RasterWarningPending = false;
                        data->Incomplete = true;
                    }
                }
                if (!texture) {
                    if (p == 1) g.Flags &= uint16_t(~Glyph::Flag_RasterGlyph);
                    data->HasOtherContent = true;
                    geometry->Flags |= GMvLineBufferGeometry::Flag_HasVectorGlyphs;
                } else {
                    if (p == 0) g.Flags |= Glyph::Flag_ShadowPlaced;
                    data->GlyphVerifiers.push_back({key, node, rasterSize16, rasterScale, texture,
                                                    uint16_t(std::min(texW, 65535u)),
                                                    uint16_t(std::min(texH, 65535u))});
                    GMvBatchPackageData::BatchInfo* b = data->Batches.Add({texture, layerOf(p)});
                    if (b) ++b->Count;
                }
                if (outline) outline->Release();
            }
        });
    }

    // Layout: batches in slot order, one rectangle per record.
    uint32_t next = 0;
    data->Batches.ForEach([&](const GMvBatchPackageData::BatchInfoKey&, GMvBatchPackageData::BatchInfo& b) {
        b.Index = next;
        next += b.Count;
    });
    data->BitmapList.assign(data->GlyphVerifiers.size(), GRenderer::BitmapDesc{});

    // Phase 2: place the rectangles in the same order.
    size_t k = 0;
    const GRect<float>& visible = geometry->VisibleRect;
    for (unsigned p = firstPass; p <= lastPass; ++p) {
        const GMvGlyphParam& gp = p == 0 ? param.ShadowParam : param.TextParam;
        GRect<float> clip = visible;
        if (p == 0 && (param.ShadowColor >> 24) != 0) {
            const float bx = 20.0f * geometry->MaxBlurX, by = 20.0f * geometry->MaxBlurY;
            clip = GRect<float>(clip.Left - bx + param.ShadowOffsetX, clip.Top - by + param.ShadowOffsetY,
                                clip.Right + bx + param.ShadowOffsetX, clip.Bottom + by + param.ShadowOffsetY);
        }
        bpForEachLine(lines, [&](unsigned index, GMvTextLineSource::Line& line) {
            GPoint<float> pen(float(line.OffsetX) + origin.x - float(geometry->HScrollOffset),
                              float(line.OffsetY) + origin.y + float(line.Baseline));
            if (gp.Flags & GMvGlyphParam::FlagExactSize) pen = bpSnap(full, inverse, pen, true);
            for (unsigned e = 0; e < line.NumGlyphs; ++e) {
                Glyph& g = line.pGlyphs[e];
                GMvTextLineSource::Run run;
                lines.GetRun(index, e, &run);
                const bool place = g.Index != Glyph::NoGlyph && !(g.Flags & Glyph::Flag_Invisible) &&
                                   (p == 0 ? (g.Flags & Glyph::Flag_ShadowPlaced) != 0
                                           : (g.Flags & Glyph::Flag_RasterGlyph) != 0);
                if (g.Index == Glyph::NoGlyph || (p == 1 && !place && !(g.Flags & Glyph::Flag_Invisible)))
                    data->HasOtherContent = true;
                if (place && k < data->GlyphVerifiers.size()) {
                    GMvBatchPackageData::GlyphVerifier& rec = data->GlyphVerifiers[k];
                    GMvBatchPackageData::BatchInfo* b = data->Batches.Get({rec.pTexture, layerOf(p)});
                    if (b && b->Filled < b->Count && size_t(b->Index) + b->Filled < data->BitmapList.size()) {
                        GRenderer::BitmapDesc& d = data->BitmapList[b->Index + b->Filled];
                        GPoint<float> gpen = pen;
                        const float px = g.GetFontSize();
                        if (!rec.pGlyph) {
                            GMvTextureGlyphData* tgd = run.pFont ? run.pFont->GetTextureGlyphData() : nullptr;
                            const GMvTextureGlyph* tg = tgd ? tgd->GetTextureGlyph(g.Index) : nullptr;
                            if (tg) {
                                const float t = px * 20.0f / 1024.0f;
                                const float gs = tgd->GetTextureGlyphScale();
                                const float sx = float(rec.TextureWidth) * gs * t;
                                const float sy = float(rec.TextureHeight) * gs * t;
                                d.TextureCoords = GRect<float>(tg->UvBounds[0], tg->UvBounds[1], tg->UvBounds[2],
                                                               tg->UvBounds[3]);
                                d.Coords = GRect<float>((tg->UvBounds[0] - tg->UvOrigin[0]) * sx,
                                                        (tg->UvBounds[1] - tg->UvOrigin[1]) * sy,
                                                        (tg->UvBounds[2] - tg->UvOrigin[0]) * sx,
                                                        (tg->UvBounds[3] - tg->UvOrigin[1]) * sy);
                            }
                        } else {
                            const GMvGlyphNode& n = *rec.pGlyph;
                            if (!EventsEnabled && n.pSlot)
                                n.pSlot->TextureId &= uint16_t(~GMvGlyphDynaSlot::SlotLocked);
                            const float su = RasterCache.ScaleU, sv = RasterCache.ScaleV;
                            const float tl = float(n.X + 1) * su, tt = float(n.Y + 1) * sv;
                            d.TextureCoords = GRect<float>(tl, tt, tl + float(int(n.W) - 2) * su,
                                                           tt + float(int(n.H) - 2) * sv);
                            const bool over = (rec.GlyphParam.Flags & GMvGlyphParam::FlagOversample3x) != 0;
                            const float dd = over ? 3.0f : 1.0f;
                            const float l = float(int(n.X) + 1 - n.OriginX) * 20.0f / dd;
                            const float t = float(int(n.Y) + 1 - n.OriginY) * 20.0f;
                            const float r = l + float(int(n.W) - 2) * 20.0f / dd;
                            const float bt = t + float(int(n.H) - 2) * 20.0f;
                            const bool keyExact = (rec.GlyphParam.Flags & GMvGlyphParam::FlagExactSize) != 0;
                            float factor;
                            if (keyExact)
                                factor = rec.RasterScale ? 256.0f / (float(rec.RasterScale) * geomScale) : 0.0f;
                            else
                                factor = rec.FontSize ? px * 16.0f / float(rec.FontSize) : 0.0f;
                            d.Coords = GRect<float>(l * factor, t * factor, r * factor, bt * factor);
                            if (p == 0) {
                                d.Coords.Left += param.ShadowOffsetX, d.Coords.Right += param.ShadowOffsetX;
                                d.Coords.Top += param.ShadowOffsetY, d.Coords.Bottom += param.ShadowOffsetY;
                            }
                            rec.FontSize = uint16_t(bpSizeToInt(px));
                            if (keyExact && !over && !rotated && rec.GlyphParam.BlurX == 0)
                                gpen = bpSnap(full, inverse, pen, false);
                        }
                        d.Coords.Left += gpen.x, d.Coords.Right += gpen.x;
                        d.Coords.Top += gpen.y, d.Coords.Bottom += gpen.y;
                        if (p == 1) {
                            d.Color = run.Color;
                            if (!(geometry->Flags & GMvLineBufferGeometry::Flag_WholeTextFits))
                                GMv_ClipBitmapDesc(&d, clip);
                        } else {
                            d.Color = GColor(param.ShadowColor);
                            GRenderer::BitmapDesc copy = d;
                            GMv_ClipBitmapDesc(&copy, visible);
                            if (2.0f * (copy.Coords.Right - copy.Coords.Left) <= d.Coords.Right - d.Coords.Left)
                                bpCollapse(&d, visible.Left, visible.Top);
                            else
                                GMv_ClipBitmapDesc(&d, clip);
                        }
                        ++b->Filled;
                    }
                    ++k;
                }
                pen.x += float(g.GetAdvance());
            }
        });
    }
}
