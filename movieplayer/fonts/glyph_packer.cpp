#include "movieplayer/fonts/glyph_packer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "movieplayer/fonts/font.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/fonts/texture_glyph.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/image_resource.h"
#include "movieplayer/loader/log.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/shape/shape.h"

void GMvFontPackParams::SetTextureConfig(const TextureConfig& config)
{
    Config = config;
    if (Config.NominalSize <= 3)
        Config.NominalSize = 4;
    else if (Config.NominalSize > Config.TextureHeight / 2)
        Config.NominalSize = Config.TextureHeight / 2;
    if (Config.PadPixels <= 0) Config.PadPixels = 4;
}

float GMvFontPackParams::GetTextureGlyphMaxHeight(const GMvFontResource* font)
{
    const GMvTextureGlyphData* data = font ? font->GetTextureGlyphData() : nullptr;
    return float(data ? data->NominalSize : 48) * 0.6666667f;
}

GMvFontGlyphPacker::GMvFontGlyphPacker(GMvFontPackParams* params, GMvImageCreator* imageCreator,
                                       GMvRenderConfig* renderConfig, GMvLog* log, uint32_t* nextTextureId,
                                       GMemoryHeap* heap, bool threadedLoading)
    : pParams(params), pNextTextureId(nextTextureId), pImageCreator(imageCreator), pRenderConfig(renderConfig),
      pLog(log), pHeap(heap ? heap : GMemory::pGlobalHeap), ThreadedLoading(threadedLoading)
{
    if (params) {
        const GMvFontPackParams::TextureConfig& c = params->GetTextureConfig();
        NominalSize = c.NominalSize, PadPixels = c.PadPixels;
        TextureWidth = c.TextureWidth, TextureHeight = c.TextureHeight;
    }
    // Sizes no texture can have are not packed at all.
    if (NominalSize <= 0 || TextureWidth <= 0 || TextureHeight <= 0 || TextureWidth > 16384 ||
        TextureHeight > 16384)
        NominalSize = 0;
    Packer.SetWidth(uint32_t(std::max(TextureWidth, 0)));
    Packer.SetHeight(uint32_t(std::max(TextureHeight, 0)));
}

GMvFontGlyphPacker::~GMvFontGlyphPacker() { clearGeometry(); }

void GMvFontGlyphPacker::clearGeometry()
{
    for (auto& [hash, entry] : Geometry) entry.pShape->Release();
    Geometry.clear();
}

void GMvFontGlyphPacker::GenerateFontBitmaps(const std::vector<GMvFontResource*>& fonts)
{
    if (NominalSize == 0) return;
    const int limit = pParams ? pParams->GlyphCountLimit : 0;
    auto eligible = [limit](const GMvFontResource* r) {
        return r && r->GetFont() && !r->GetTextureGlyphData() &&
               (limit <= 0 || r->GetFont()->GetGlyphShapeCount() <= unsigned(limit));
    };
    size_t total = 0;
    for (GMvFontResource* r : fonts)
        if (eligible(r)) total += r->GetFont()->GetGlyphShapeCount();
    Glyphs.clear();
    Glyphs.reserve(total);
    clearGeometry();
    for (GMvFontResource* r : fonts)
        if (eligible(r)) generateGlyphInfo(r);
    generateTextures(packGlyphRects());
    clearGeometry();
}

void GMvFontGlyphPacker::generateGlyphInfo(GMvFontResource* resource)
{
    GMvFont* font = resource->GetFont();
    const unsigned count = font->GetGlyphShapeCount();
    if (count == 0) return;
    auto* data = new (pHeap) GMvTextureGlyphData(count, false);
    data->NominalSize = NominalSize;
    data->PadPixels = PadPixels;
    data->TextureWidth = TextureWidth;
    data->TextureHeight = TextureHeight;
    resource->SetTextureGlyphData(data);
    data->Release();

    const float scale = float(NominalSize) / GMvFontPackParams::GlyphBoundBox;
    const float pad = float(PadPixels);
    for (unsigned i = 0; i < count; ++i) {
        GMvShapeBase* shape = font->GetGlyphShape(i, 0);
        if (!shape) continue;
        GRect<float> b;
        shape->ComputeBound(&b);
        const GRect<float> box(b.Left * scale - pad, b.Top * scale - pad, b.Right * scale + pad,
                               b.Bottom * scale + pad);
        if (!(b.Right - b.Left > 0 && b.Bottom - b.Top > 0) || !(box.Right - box.Left > 0) ||
            !(box.Bottom - box.Top > 0) || !std::isfinite(box.Left + box.Top + box.Right + box.Bottom)) {
            shape->Release();
            continue;
        }
        // Equal outlines of one font share one image.
        const uint32_t hash = shape->ComputeGeometryHash();
        const uintptr_t r = reinterpret_cast<uintptr_t>(resource);
        const uint32_t key = hash ^ uint32_t(r ^ (r >> 6)) ^ uint32_t(uint64_t(r) >> 32);
        int reuse = -1;
        for (auto [it, end] = Geometry.equal_range(key); it != end; ++it)
            if (it->second.pFont == resource && it->second.pShape->IsEqualGeometry(*shape)) {
                reuse = int(it->second.Index);
                break;
            }
        if (reuse < 0) {
            Geometry.emplace(key, GeometryEntry{resource, shape, unsigned(Glyphs.size())});
        } else {
            shape->Release();
        }
        Glyphs.push_back(GlyphInfo{resource, i, reuse, -1, box, GPoint<float>(0, 0)});
    }
}

unsigned GMvFontGlyphPacker::packGlyphRects()
{
    if (!pParams || !pParams->UseSeparateTextures) return packGlyphRects(0, unsigned(Glyphs.size()), 0);
    unsigned textures = 0;
    for (unsigned first = 0; first < Glyphs.size();) {
        unsigned end = first + 1;
        while (end < Glyphs.size() && Glyphs[end].pFont == Glyphs[first].pFont) ++end;
        textures = packGlyphRects(first, end, textures);
        first = end;
    }
    return textures;
}

unsigned GMvFontGlyphPacker::packGlyphRects(unsigned first, unsigned end, unsigned firstTexture)
{
    Packer.Clear();
    auto width = [](const GRect<float>& b) { return uint32_t(std::ceil(b.Right) - std::floor(b.Left)); };
    auto height = [](const GRect<float>& b) { return uint32_t(std::ceil(b.Bottom) - std::floor(b.Top)); };
    for (unsigned i = first; i < end; ++i)
        if (Glyphs[i].ReuseIndex < 0) Packer.AddRect(width(Glyphs[i].Box), height(Glyphs[i].Box), i);
    Packer.Pack();
    for (unsigned p = 0; p < Packer.GetNumPacks(); ++p) {
        const GRectPacker::PackType& pack = Packer.GetPack(p);
        for (unsigned k = 0; k < pack.NumRects; ++k) {
            const GRectPacker::RectType& r = Packer.GetRect(pack, k);
            GlyphInfo& g = Glyphs[r.Id];
            const float x = float(r.x), y = float(r.y);
            const float w = float(width(g.Box)), h = float(height(g.Box));
            g.Origin = GPoint<float>(x - g.Box.Left, y - g.Box.Top);
            g.Box = GRect<float>(x, y, x + w, y + h);
            g.TextureIndex = int(firstTexture + p);
        }
    }
    return firstTexture + Packer.GetNumPacks();
}

namespace {

// The smallest power of two not below v, or the limit when v fills more
// than half of it.
unsigned TextureSide(unsigned used, unsigned limit)
{
    if (used > limit / 2) return limit;
    unsigned side = 1;
    while (side < used) side <<= 1;
    return side;
}

}  // namespace

void GMvFontGlyphPacker::generateTextures(unsigned textureCount)
{
    for (unsigned t = 0; t < textureCount; ++t) {
        unsigned right = 0, bottom = 0;
        for (const GlyphInfo& g : Glyphs)
            if (g.TextureIndex == int(t)) {
                right = std::max(right, unsigned(std::ceil(g.Box.Right)));
                bottom = std::max(bottom, unsigned(std::ceil(g.Box.Bottom)));
            }
        const unsigned w = TextureSide(right, unsigned(TextureWidth));
        const unsigned h = TextureSide(bottom, unsigned(TextureHeight));
        GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImageBase::Image_A_8, w, h, pHeap));
        if (!image || !image->pData) {
            if (pLog) pLog->LogError("Could not make a %u x %u glyph texture.\n", w, h);
            continue;
        }
        for (unsigned y = 0; y < h; ++y) std::memset(image->GetScanline(y), 0, w);
        for (const GlyphInfo& g : Glyphs)
            if (g.TextureIndex == int(t)) rasterizeGlyph(image.GetPtr(), g);

        const uint32_t textureId = pNextTextureId ? (*pNextTextureId)++ : t;
        GMvImageCreateInfo info;
        info.Kind = GMvImageCreateInfo::Create_Image;
        info.ResourceUse = 3;
        info.pImage = image.GetPtr();
        info.pRenderConfig = pRenderConfig.GetPtr();
        info.pLog = pLog.GetPtr();
        info.pHeap = pHeap;
        info.Threaded = ThreadedLoading;
        GPtr<GImageInfoBase> imageInfo = GPtr<GImageInfoBase>::Adopt(pImageCreator->CreateImage(info));
        GPtr<GMvImageResource> resource =
            GPtr<GMvImageResource>::Adopt(new (pHeap) GMvImageResource(imageInfo.GetPtr(), GMvResourceKey(), 3));

        for (const GlyphInfo& g : Glyphs) {
            const GlyphInfo& src = g.ReuseIndex >= 0 ? Glyphs[size_t(g.ReuseIndex)] : g;
            if (src.TextureIndex != int(t)) continue;
            GMvTextureGlyph tg;
            tg.ImageHandle = GMvResourceHandle(resource.GetPtr());
            tg.UvBounds[0] = src.Box.Left / float(w);
            tg.UvBounds[1] = src.Box.Top / float(h);
            tg.UvBounds[2] = src.Box.Right / float(w);
            tg.UvBounds[3] = src.Box.Bottom / float(h);
            tg.UvOrigin[0] = src.Origin.x / float(w);
            tg.UvOrigin[1] = src.Origin.y / float(h);
            GMvTextureGlyphData* data = g.pFont->GetTextureGlyphData();
            if (!data) continue;
            data->AddTextureGlyph(g.GlyphIndex, tg);
            data->AddTexture(textureId, resource.GetPtr());
        }
    }
}

void GMvFontGlyphPacker::rasterizeGlyph(GImage* image, const GlyphInfo& glyph)
{
    GMvShapeBase* shape = glyph.pFont->GetFont()->GetGlyphShape(glyph.GlyphIndex, 0);
    if (!shape) return;
    shape->MakeCompoundShape(&Shape, GMvFontPackParams::GlyphBoundBox / float(NominalSize) * 0.5f);
    Rasterizer.Clear();
    Rasterizer.AddShape(Shape, float(NominalSize) / GMvFontPackParams::GlyphBoundBox, -1);
    if (Rasterizer.SortCells()) {
        // Each row is swept into a scratch row and copied clipped to the image.
        const int span = Rasterizer.GetMaxX() - Rasterizer.GetMinX() + 1;
        Row.assign(size_t(std::max(span, 0)), 0);
        const int left = int(std::floor(glyph.Box.Left)) + PadPixels;
        const int top = int(std::floor(glyph.Box.Top)) + PadPixels;
        for (unsigned i = 0; i < Rasterizer.GetNumRows(); ++i) {
            const int y = top + int(i);
            if (y < 0 || y >= int(image->Height)) continue;
            std::fill(Row.begin(), Row.end(), 0);
            Rasterizer.SweepScanline(i, Row.data(), 1);
            uint8_t* dest = image->GetScanline(unsigned(y));
            for (int j = 0; j < span; ++j) {
                const int x = left + j;
                if (x >= 0 && x < int(image->Width) && Row[size_t(j)]) dest[x] = Row[size_t(j)];
            }
        }
    }
    shape->Release();
}

void GMv_GenerateFontBitmaps(GMvFontPackParams* params, const std::vector<GMvFontResource*>& fonts,
                             GMvImageCreator* imageCreator, GMvState* renderConfig, GMvLog* log,
                             uint32_t* nextTextureId, GMemoryHeap* heap, bool threadedLoading)
{
    if (!params || !imageCreator || fonts.empty()) return;
    auto* config = dynamic_cast<GMvRenderConfig*>(renderConfig);
    GPtr<GMvFontGlyphPacker> packer = GPtr<GMvFontGlyphPacker>::Adopt(
        new GMvFontGlyphPacker(params, imageCreator, config, log, nextTextureId, heap, threadedLoading));
    packer->GenerateFontBitmaps(fonts);
}
