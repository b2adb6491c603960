#include "movieplayer/fonts/glyph_raster_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "movieplayer/fonts/font.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/shape/shape.h"

namespace {

unsigned rcBitLength(unsigned v)
{
    unsigned n = 0;
    while (v) ++n, v >>= 1;
    return n;
}

unsigned rcTextureSide(unsigned configured)
{
    // Power of two, at least 64; sides past 2^15 would not fit the slot
    // queue's 16-bit coordinates anyway.
    const unsigned n = std::min(rcBitLength(std::max(configured, 64u) - 1), 15u);
    return 1u << n;
}

// Blur radius in pixels to its 4.4 byte: at most 15.75, NaN and negatives 0.
unsigned rcBlurByte(float radius)
{
    if (!(radius > 0)) return 0;
    return unsigned(std::min(radius, 15.75f) * 16.0f + 0.5f);
}

unsigned rcRadius(uint8_t blur)
{
    const unsigned r = unsigned(float(blur) / 16.0f + 0.5f);
    return (r == 0 && blur != 0) ? 1 : r;
}

class RcVisitorAdapter : public GMvGlyphSlotVisitor {
public:
    RcVisitorAdapter(const GMvGlyphRasterCache& cache, GMvGlyphCacheVisitor* visitor) : Cache(cache), Visitor(visitor)
    {
    }
    void Visit(const GMvGlyphParam& param, const GRect<float>& rect, unsigned textureIndex) override
    {
        Visitor->Visit(param, rect, Cache.GetTexture(textureIndex));
    }

private:
    const GMvGlyphRasterCache& Cache;
    GMvGlyphCacheVisitor* Visitor;
};

}  // namespace

void GMvGlyphRasterCache::TextureEventHandler::OnChange(GRenderer*, GTexture::ChangeEvent event)
{
    if (!pCache) return;
    if (event == GTexture::Change_DataLost)
        pCache->CleanUpTexture(TextureId, false);
    else if (event == GTexture::Change_RendererReleased)
        pCache->CleanUpTexture(TextureId, true);
}

bool GMvGlyphRasterCache::TextureEventHandler::Recreate(GRenderer*)
{
    if (pCache) pCache->RecreateTexture(TextureId);
    return true;
}

GMvGlyphRasterCache::GMvGlyphRasterCache() = default;

GMvGlyphRasterCache::~GMvGlyphRasterCache()
{
    Clear();
    GlyphsToUpdate.ClearAndRelease();
}

void GMvGlyphRasterCache::Init(unsigned texWidth, unsigned texHeight, unsigned maxNumTextures, unsigned maxSlotHeight,
                               unsigned slotPadding, unsigned texUpdWidth, unsigned texUpdHeight)
{
    Clear();
    TextureWidth = rcTextureSide(texWidth);
    TextureHeight = rcTextureSide(texHeight);
    MaxNumTextures = std::min(maxNumTextures, unsigned(MaxTextures));
    MaxSlotHeight = maxSlotHeight;
    SlotPadding = slotPadding;
    ScaleU = 1.0f / float(TextureWidth);
    ScaleV = 1.0f / float(TextureHeight);

    pUpdateImage = nullptr;
    TexUpdWidth = texUpdWidth;
    TexUpdHeight = texUpdHeight;
    const uint64_t imageWidth = (uint64_t(texUpdWidth) + 3) & ~uint64_t(3);
    if (imageWidth && texUpdHeight && imageWidth <= GImageBase::MaxSide && texUpdHeight <= GImageBase::MaxSide)
        pUpdateImage = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_A_8, unsigned(imageWidth),
                                                               texUpdHeight, GMemoryHeap::GetAllocHeap(this)));
    UpdPackX = UpdPackY = UpdPackRowHeight = 0;
    // The queue keeps to the configured sides, never past the textures.
    SlotQueue.Init(0, MaxNumTextures, std::min(texWidth, TextureWidth), std::min(texHeight, TextureHeight),
                   maxSlotHeight);
}

bool GMvGlyphRasterCache::createTexture(GRenderer* renderer, unsigned t)
{
    if (!renderer || t >= MaxTextures) return false;
    TextureRecord& rec = Textures[t];
    if (!rec.pTexture) {
        rec.pTexture = renderer->CreateTexture();
        if (!rec.pTexture) return false;
        rec.Handler.pCache = this;
        rec.Handler.TextureId = t;
        rec.pTexture->AddChangeHandler(&rec.Handler);
    }
    if (rec.pTexture->InitTexture(int(TextureWidth), int(TextureHeight), GImageBase::Image_A_8, 0)) return true;
    // A texture without storage would take uploads it cannot hold; the next
    // glyph of this index tries a new one.
    rec.pTexture->RemoveChangeHandler(&rec.Handler);
    rec.pTexture->Release();
    rec.pTexture = nullptr;
    return false;
}

void GMvGlyphRasterCache::InitTextures(GRenderer* renderer)
{
    for (unsigned t = 0; t < MaxNumTextures; ++t)
        if (!Textures[t].pTexture) createTexture(renderer, t);
}

void GMvGlyphRasterCache::releaseAllTextures()
{
    for (TextureRecord& rec : Textures) {
        if (rec.pTexture) {
            rec.pTexture->RemoveChangeHandler(&rec.Handler);
            rec.pTexture->Release();
            rec.pTexture = nullptr;
        }
        rec.NumGlyphsToUpdate = 0;
    }
}

void GMvGlyphRasterCache::Clear()
{
    releaseAllTextures();
    GlyphsToUpdate.Clear();
    RectsToUpdate.Clear();
    UpdPackX = UpdPackY = UpdPackRowHeight = 0;
    SlotQueue.Clear();
}

void GMvGlyphRasterCache::CalcGlyphParam(float screenSize, unsigned size, float scale, float glyphHeight,
                                         const GMvGlyphParam& textParam, GMvGlyphParam* glyphParam,
                                         unsigned short* rasterSize16, unsigned short* rasterScale) const
{
    glyphParam->FontSize = uint8_t(size);
    glyphParam->Flags = textParam.Flags;
    glyphParam->BlurStrength = textParam.BlurStrength;
    unsigned r16 = (size & 0xFF) * 16;
    unsigned rscale = 256;

    const float k = screenSize > 0 ? std::max(1.0f, float(size) / screenSize) : 1.0f;
    float bx = float(textParam.BlurX) / 16.0f * scale * k;
    float by = float(textParam.BlurY) / 16.0f * scale * k;
    const float need = float(size) / 1024.0f * glyphHeight + 2.0f * by;
    const float room = float(MaxSlotHeight) - 2.0f * float(SlotPadding) - 2.0f;
    if (need > room) {
        const float r = room > 0 ? room / need : 0.0f;
        r16 = unsigned(float(r16) * r);
        rscale = unsigned(r * 256.0f + 0.5f);
        bx *= r;
        by *= r;
        glyphParam->Flags &= uint8_t(~GMvGlyphParam::FlagAutoFit);
    }
    glyphParam->BlurX = uint8_t(rcBlurByte(bx));
    glyphParam->BlurY = uint8_t(rcBlurByte(by));

    if (!(textParam.Flags & (GMvGlyphParam::FlagFineBlur | GMvGlyphParam::FlagExactSize))) {
        // Whole-pixel stack blur: scale the glyph so that its blur radius
        // lands on an integer.
        unsigned radius = unsigned(float(glyphParam->BlurY) / 16.0f + 0.5f);
        if (radius == 0 && glyphParam->BlurY != 0) radius = 1;
        const float byc = by > 0 ? std::min(by, 15.75f) : 0.0f;
        if (byc > float(radius)) {
            r16 = unsigned(float(radius) * float(r16) / byc);
            rscale = unsigned(float(radius) * float(rscale) / byc);
        }
    }
    *rasterSize16 = uint16_t(r16);
    *rasterScale = uint16_t(rscale);
}

void GMvGlyphRasterCache::addFittedOutline(const GMvShapeBase* shape, unsigned size16, float tolerance,
                                           unsigned xScale, unsigned lowerTop, unsigned upperTop)
{
    shape->MakeCompoundShape(&Shape, tolerance);
    Fitter.Clear();
    Fitter.NominalSize = int(std::min(size16 * 4u, 2048u));
    const float f = float(Fitter.NominalSize) / 1024.0f;
    auto fit = [f](float v) {
        const float s = f * v;
        // Outlines far off the em square would not fit the fitter's 16-bit vertices.
        return s > 30000.0f ? 30000 : s < -30000.0f ? -30000 : int(s);
    };
    for (unsigned p = 0; p < Shape.GetNumPaths(); ++p) {
        const GCompoundShape::SPath& path = Shape.GetPath(p);
        if (path.VertexCount <= 2) continue;
        Fitter.MoveTo(fit(path.GetVertex(0).x), -fit(path.GetVertex(0).y));
        for (unsigned i = 1; i < path.VertexCount; ++i) Fitter.LineTo(fit(path.GetVertex(i).x), -fit(path.GetVertex(i).y));
    }
    Fitter.FitGlyph(int(size16 / 16), 0, int(float(lowerTop) * f), int(float(upperTop) * f));
    const float k = 1.0f / float(std::max(Fitter.UnitsPerPixelY, 1));
    for (unsigned c = 0; c < Fitter.Contours.GetSize(); ++c) {
        const GMvGlyphFitter::ContourType& contour = Fitter.Contours[c];
        if (contour.NumVertices <= 2) continue;
        for (unsigned i = 0; i < contour.NumVertices; ++i) {
            const GMvGlyphFitter::VertexType& v = Fitter.Vertices[contour.StartVertex + i];
            const float x = float(Fitter.MapX(v.x)) * k * float(xScale);
            const float y = -float(Fitter.MapY(v.y)) * k;
            if (i == 0)
                Rasterizer.MoveTo(x, y);
            else
                Rasterizer.LineTo(x, y);
        }
        Rasterizer.ClosePolygon();
    }
}

void GMvGlyphRasterCache::sweepRow(unsigned i, uint8_t* dst, unsigned columns)
{
    // The sweep writes only covered cells, as wide as the cell bounds: into
    // a cleared scratch row, then as much as the rectangle holds.
    const unsigned width = unsigned(Rasterizer.GetMaxX() - Rasterizer.GetMinX() + 2);
    if (RowScratch.GetCapacity() < width && !RowScratch.Reserve(width + 32)) return;
    RowScratch.Resize(width);
    RowScratch.Zero();
    Rasterizer.SweepScanline(i, RowScratch.GetDataPtr(), 1);
    memcpy(dst, RowScratch.GetDataPtr(), std::min(width, columns));
}

GMvGlyphNode* GMvGlyphRasterCache::rasterizeAndPack(GRenderer* renderer, const GMvGlyphParam& param, bool useRaster,
                                                    const GMvShapeBase* shape, unsigned size16, GMvLog* log)
{
    if (!pUpdateImage || MaxSlotHeight == 0 || MaxNumTextures == 0) return nullptr;
    auto* resource = const_cast<GMvFontResource*>(param.pFont);
    GMvFont* font = resource ? resource->GetFont() : nullptr;
    const GMvGlyphRaster* raster = (useRaster && font) ? font->GetGlyphRaster(param.GlyphIndex, param.FontSize)
                                                       : nullptr;
    if (raster && size_t(raster->Width) * raster->Height > raster->Raster.size()) raster = nullptr;
    if (!shape && !raster) return nullptr;

    const unsigned xScale = (param.Flags & GMvGlyphParam::FlagOversample3x) ? 3 : 1;
    const unsigned bx = rcRadius(param.BlurX), by = rcRadius(param.BlurY);

    Rasterizer.Clear();
    bool coverage = false;
    if (!raster) {
        const float tolerance = GlyphBoundBox / float(MaxSlotHeight) * 0.5f;
        const unsigned hinted = shape->GlyphParam;
        bool fitted = false;
        if (hinted) {
            shape->MakeCompoundShape(&Shape, 10.0f);
            const float s = float(size16) / (float(hinted) * 320.0f);
            Rasterizer.AddShapeScaled(Shape, float(xScale) * s, s, 0, 0, -1);
            fitted = true;
        } else if ((param.Flags & GMvGlyphParam::FlagExactSize) && (param.Flags & GMvGlyphParam::FlagAutoFit) &&
                   size16 > 96 && font && resource &&
                   (font->GetFontFlags() & (GMvFont::FF_HasLayout | GMvFont::FF_DeviceFont))) {
            // 0xFFFF marks a font without hinting letters.
            unsigned lower = resource->GetLowerCaseTop(log), upper = resource->GetUpperCaseTop(log);
            if (lower == 0xFFFF) lower = 0;
            if (upper == 0xFFFF) upper = 0;
            if (lower && upper) {
                addFittedOutline(shape, size16, tolerance, xScale, lower, upper);
                fitted = true;
            }
        }
        if (!fitted) {
            shape->MakeCompoundShape(&Shape, tolerance);
            const float s = float(size16) / 16384.0f;
            Rasterizer.AddShapeScaled(Shape, float(xScale) * s, s, 0, 0, -1);
        }
        coverage = Rasterizer.SortCells();
    }

    // The glyph box around the origin, padding included.
    const int64_t padX = int64_t(SlotPadding) + bx, padY = int64_t(SlotPadding) + by;
    int64_t x0, y0, x1, y1;
    if (raster) {
        x0 = -padX - raster->OriginX;
        y0 = -padY - raster->OriginY;
        x1 = int64_t(raster->Width) - 1 - raster->OriginX + padX;
        y1 = int64_t(raster->Height) - 1 - raster->OriginY + padY;
    } else if (coverage) {
        x0 = Rasterizer.GetMinX() - padX;
        y0 = Rasterizer.GetMinY() - padY;
        x1 = Rasterizer.GetMaxX() + padX;
        y1 = Rasterizer.GetMaxY() + padY;
    } else {
        x0 = -padX, y0 = -padY, x1 = padX, y1 = padY;
    }
    const unsigned w = unsigned(std::min<int64_t>(x1 - x0 + 1, pUpdateImage->Width));
    const unsigned h = unsigned(std::min<int64_t>(y1 - y0 + 1, MaxSlotHeight));

    GMvGlyphNode* node = SlotQueue.AllocateGlyph(param, w, h);
    if (!node) return nullptr;
    // From here a failure gives the reservation back: a key must never lead
    // to a rectangle with no image behind it.
    const unsigned t = node->pSlot->TextureId & GMvGlyphDynaSlot::TextureMask;
    unsigned X = 0, Y = 0;
    if (t >= MaxNumTextures || (!Textures[t].pTexture && !createTexture(renderer, t)) ||
        !packGlyphRect(renderer, w, h, &X, &Y)) {
        SlotQueue.ReleaseGlyph(node);
        return nullptr;
    }
    node->OriginX = int16_t(int64_t(node->X) - x0);
    node->OriginY = int16_t(int64_t(node->Y) - y0);

    GImage& image = *pUpdateImage;
    for (unsigned r = 0; r < h; ++r) memset(image.GetScanline(Y + r) + X, 0, w);

    const unsigned px = unsigned(std::min<int64_t>(padX, w)), py = unsigned(std::min<int64_t>(padY, h));
    const unsigned columns = w - px;
    if (raster) {
        const unsigned n = std::min(raster->Width, columns);
        for (unsigned r = 0; r < raster->Height && py + r < h; ++r)
            memcpy(image.GetScanline(Y + py + r) + X + px, &raster->Raster[size_t(r) * raster->Width], n);
    } else if (coverage) {
        const float gamma = (param.BlurX || param.BlurY) ? 0.4f : 1.0f;
        if (Rasterizer.GetGamma() != gamma) Rasterizer.SetGamma(gamma);
        const unsigned rows = unsigned(Rasterizer.GetMaxY() - Rasterizer.GetMinY() + 1);
        if (w < 5 || xScale == 1) {
            for (unsigned i = 0; i < rows && py + i < h; ++i)
                sweepRow(i, image.GetScanline(Y + py + i) + X + px, columns);
        } else {
            // Three subpixels to the pixel: each scanline is low-passed into
            // its row from a scratch row of the rectangle's width.
            uint8_t line[4096];
            std::vector<uint8_t> wide;
            uint8_t* scratch = line;
            if (w > sizeof(line)) {
                wide.assign(w, 0);
                scratch = wide.data();
            }
            for (unsigned i = 0; i < rows && py + i < h; ++i) {
                memset(scratch, 0, w);
                sweepRow(i, scratch + px, columns);
                Filters.filterScanline(scratch, image.GetScanline(Y + py + i) + X, w);
            }
        }
        int bias = 0;
        if (param.Flags & GMvGlyphParam::FlagKnockOut) Filters.makeKnockOutCopy(image, X, Y, w, h);
        if (param.BlurX || param.BlurY) {
            if (param.Flags & GMvGlyphParam::FlagFineBlur) {
                Filters.recursiveBlur(image, X, Y, w, h, float(param.BlurX) / 16.0f, float(param.BlurY) / 16.0f);
                bias = 8;
            } else {
                Filters.stackBlur(image, X, Y, w, h, bx, by);
                bias = 2;
            }
        }
        if (param.BlurStrength != 16) {
            const float s = float(param.BlurStrength) / 16.0f;
            GMvGlyphFilters::strengthenImage(image, X, Y, w, h, s, s <= 1.0f ? 0 : bias);
        }
        if (param.Flags & GMvGlyphParam::FlagKnockOut) Filters.knockOut(image, X, Y, w, h);
    }

    const unsigned before = GlyphsToUpdate.GetSize();
    GlyphUpdateType upd;
    upd.Rect.Dest = GPoint<int>(node->X, node->Y);
    upd.Rect.Src = GRect<int>(int(X), int(Y), int(X + w), int(Y + h));
    upd.TextureId = t;
    GlyphsToUpdate.PushBack(upd);
    if (GlyphsToUpdate.GetSize() == before) {
        SlotQueue.ReleaseGlyph(node);
        return nullptr;
    }
    ++Textures[t].NumGlyphsToUpdate;
    ++NumRasterizedGlyphs;
    return node;
}

bool GMvGlyphRasterCache::tryPack(unsigned w, unsigned h, unsigned* x, unsigned* y)
{
    if (uint64_t(UpdPackX) + w <= TexUpdWidth && uint64_t(UpdPackY) + h <= TexUpdHeight) {
        *x = UpdPackX, *y = UpdPackY;
        UpdPackX += w;
        UpdPackRowHeight = std::max(UpdPackRowHeight, h);
        return true;
    }
    UpdPackY += UpdPackRowHeight;
    UpdPackRowHeight = 0;
    if (uint64_t(UpdPackY) + h <= TexUpdHeight) {
        *x = 0, *y = UpdPackY;
        UpdPackX = w;
        UpdPackRowHeight = h;
        return true;
    }
    return false;
}

bool GMvGlyphRasterCache::packGlyphRect(GRenderer* renderer, unsigned w, unsigned h, unsigned* x, unsigned* y)
{
    if (tryPack(w, h, x, y)) return true;
    UpdateTextures(renderer);
    return tryPack(w, h, x, y);
}

void GMvGlyphRasterCache::UpdateTextures(GRenderer* renderer)
{
    for (unsigned t = 0; t < MaxNumTextures; ++t) {
        TextureRecord& rec = Textures[t];
        if (!rec.NumGlyphsToUpdate) continue;
        const unsigned count = rec.NumGlyphsToUpdate;
        rec.NumGlyphsToUpdate = 0;
        if (!rec.pTexture && !createTexture(renderer, t)) continue;
        if (RectsToUpdate.GetCapacity() < count && !RectsToUpdate.Reserve(count + 32)) continue;
        RectsToUpdate.Resize(0);
        for (unsigned i = 0; i < GlyphsToUpdate.GetSize(); ++i)
            if (GlyphsToUpdate[i].TextureId == t) RectsToUpdate.PushBack(GlyphsToUpdate[i].Rect);
        rec.pTexture->Update(0, int(RectsToUpdate.GetSize()), RectsToUpdate.GetDataPtr(), pUpdateImage.GetPtr());
    }
    GlyphsToUpdate.Clear();
    UpdPackX = UpdPackY = UpdPackRowHeight = 0;
}

void GMvGlyphRasterCache::CleanUpFont(const GMvFontResource* font) { SlotQueue.CleanUpFont(font); }

void GMvGlyphRasterCache::CleanUpTexture(unsigned textureIndex, bool release)
{
    if (textureIndex >= MaxTextures) return;
    SlotQueue.CleanUpTexture(textureIndex);
    unsigned kept = 0;
    for (unsigned i = 0; i < GlyphsToUpdate.GetSize(); ++i)
        if (GlyphsToUpdate[i].TextureId != textureIndex) GlyphsToUpdate[kept++] = GlyphsToUpdate[i];
    GlyphsToUpdate.CutAt(kept);
    TextureRecord& rec = Textures[textureIndex];
    rec.NumGlyphsToUpdate = 0;
    if (release && rec.pTexture) {
        GTexture* texture = rec.pTexture;
        rec.pTexture = nullptr;
        texture->RemoveChangeHandler(&rec.Handler);
        texture->Release();
    }
}

void GMvGlyphRasterCache::RecreateTexture(unsigned textureIndex)
{
    if (textureIndex >= MaxTextures || !Textures[textureIndex].pTexture) return;
    Textures[textureIndex].pTexture->InitTexture(int(TextureWidth), int(TextureHeight), GImageBase::Image_A_8, 0);
}

void GMvGlyphRasterCache::VisitGlyphs(GMvGlyphCacheVisitor* visitor) const
{
    if (!visitor) return;
    RcVisitorAdapter adapter(*this, visitor);
    SlotQueue.VisitGlyphs(&adapter);
}
