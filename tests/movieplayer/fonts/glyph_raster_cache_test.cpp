#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "movieplayer/fonts/glyph_cache_fakes.h"
#include "movieplayer/fonts/glyph_raster_cache.h"
#include "movieplayer/kernel/heap_fixture.h"

class GlyphRasterCache : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Renderer = new GcFakeRenderer();
        Font = new GcBoxFont(GMvFont::FF_HasLayout);
        Resource = GcMakeResource(Font);
        Box = GcMakeBox(0, -512, 512, 0);   // half an em square: 8 x 8 pixels at 16 px
        Empty = new GMvShapeNoStyles(242);  // a space: no paths
        Cache = new GMvGlyphRasterCache();
    }
    void TearDown() override
    {
        delete Cache;
        Empty->Release();
        Box->Release();
        Resource->Release();
        Font->Release();
        Renderer->Release();
        GameHeapTest::TearDown();
    }
    GMvGlyphParam Key(unsigned glyph, unsigned size = 16) const
    {
        GMvGlyphParam p;
        p.pFont = Resource;
        p.GlyphIndex = uint16_t(glyph);
        p.FontSize = uint8_t(size);
        return p;
    }
    GMvGlyphNode* Get(const GMvGlyphParam& p, const GMvShapeBase* shape, unsigned size16 = 256,
                      bool useRaster = false, GMvLog* log = nullptr)
    {
        return Cache->GetGlyph(Renderer, p, useRaster, shape, size16, log);
    }
    GcFakeTexture* Texture(unsigned i) const { return static_cast<GcFakeTexture*>(Cache->GetTexture(i)); }
    const GTexture::UpdateRect& LastRect(unsigned texture = 0) const
    {
        return Texture(texture)->Updates.back().Rects.back();
    }
    uint8_t Pixel(int x, int y) const { return Cache->GetUpdateImage()->GetScanline(unsigned(y))[x]; }

    GcFakeRenderer* Renderer = nullptr;
    GcBoxFont* Font = nullptr;
    GMvFontResource* Resource = nullptr;
    GMvShapeNoStyles* Box = nullptr;
    GMvShapeNoStyles* Empty = nullptr;
    GMvGlyphRasterCache* Cache = nullptr;
};

TEST_F(GlyphRasterCache, InitRoundsTexturesAndUpdateImage)
{
    struct Case {
        unsigned W, H, Count, UpdW, UpdH;
        unsigned TexW, TexH, TexCount, QueueW, ImageW;
    } cases[] = {
        {1000, 1000, 1, 256, 512, 1024, 1024, 1, 1000, 256},
        {10, 10, 40, 250, 64, 64, 64, 32, 10, 252},
        {64, 65, 2, 3, 8, 64, 128, 2, 64, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.W);
        Cache->Init(c.W, c.H, c.Count, 16, 2, c.UpdW, c.UpdH);
        EXPECT_EQ(Cache->TextureWidth, c.TexW);
        EXPECT_EQ(Cache->TextureHeight, c.TexH);
        EXPECT_EQ(Cache->MaxNumTextures, c.TexCount);
        EXPECT_EQ(Cache->GetSlotQueue().GetTextureWidth(), c.QueueW);
        EXPECT_FLOAT_EQ(Cache->ScaleU, 1.0f / float(c.TexW));
        ASSERT_NE(Cache->GetUpdateImage(), nullptr);
        EXPECT_EQ(Cache->GetUpdateImage()->Width, c.ImageW);
        EXPECT_EQ(Cache->GetUpdateImage()->Height, c.UpdH);
        EXPECT_EQ(Cache->TexUpdWidth, c.UpdW);
    }
}

TEST_F(GlyphRasterCache, OneUpdatePerTexturePerFlushInProductionOrder)
{
    Cache->Init(256, 256, 2, 32, 2, 256, 256);
    std::vector<GMvGlyphNode*> nodes;
    for (unsigned g = 0; g < 3; ++g) nodes.push_back(Get(Key(g), Box));
    for (GMvGlyphNode* n : nodes) ASSERT_NE(n, nullptr);
    ASSERT_EQ(Renderer->Textures.size(), 1u);  // made on first use only
    GcFakeTexture* tex = Texture(0);
    EXPECT_EQ(tex->Width, 256);
    EXPECT_EQ(tex->Format, GImageBase::Image_A_8);
    EXPECT_EQ(tex->Mips, 0);
    EXPECT_TRUE(tex->Updates.empty());  // staged, not uploaded

    Cache->UpdateTextures(Renderer);
    ASSERT_EQ(tex->Updates.size(), 1u);
    const auto& call = tex->Updates[0];
    EXPECT_EQ(call.Image, Cache->GetUpdateImage());
    ASSERT_EQ(call.Rects.size(), 3u);
    int x = 0;
    for (unsigned i = 0; i < 3; ++i) {
        // Each staged rectangle follows the last on the shelf and lands at its node.
        EXPECT_EQ(call.Rects[i].Src.Left, x);
        EXPECT_EQ(call.Rects[i].Src.Top, 0);
        EXPECT_EQ(call.Rects[i].Src.Right - call.Rects[i].Src.Left, nodes[i]->W);
        EXPECT_EQ(call.Rects[i].Dest.x, nodes[i]->X);
        EXPECT_EQ(call.Rects[i].Dest.y, nodes[i]->Y);
        x = call.Rects[i].Src.Right;
    }
    // Nothing pending: a second flush uploads nothing.
    Cache->UpdateTextures(Renderer);
    EXPECT_EQ(tex->Updates.size(), 1u);
    // Hits produce nothing.
    EXPECT_EQ(Get(Key(1), Box), nodes[1]);
    EXPECT_EQ(Cache->GetNumRasterizedGlyphs(), 3u);
}

TEST_F(GlyphRasterCache, FullUpdateImageFlushesThenPlacesAtTopLeft)
{
    // 8 x 8 boxes with padding 2 and the cell bounds' extra column: 13 x 13 or so.
    Cache->Init(256, 256, 1, 32, 2, 32, 32);
    unsigned produced = 0;
    GcFakeTexture* tex = nullptr;
    while (produced < 20) {
        ASSERT_NE(Get(Key(produced), Box), nullptr);
        ++produced;
        tex = Texture(0);
        if (!tex->Updates.empty()) break;
    }
    ASSERT_FALSE(tex->Updates.empty());
    // Four fit the 32 x 32 image; the fifth flushed them first.
    EXPECT_EQ(tex->Updates[0].Rects.size(), produced - 1);
    Cache->UpdateTextures(Renderer);
    ASSERT_EQ(tex->Updates.size(), 2u);
    ASSERT_EQ(tex->Updates[1].Rects.size(), 1u);
    EXPECT_EQ(tex->Updates[1].Rects[0].Src.Left, 0);
    EXPECT_EQ(tex->Updates[1].Rects[0].Src.Top, 0);
}

TEST_F(GlyphRasterCache, ShelvesCompareConfiguredWidthNotImageWidth)
{
    Cache->Init(512, 512, 1, 48, 2, 250, 200);
    GPtr<GMvGlyphRaster> raster = GPtr<GMvGlyphRaster>::Adopt(new GMvGlyphRaster());
    Font->pRaster = raster;
    auto rasterOf = [&](unsigned width) {
        raster->Width = width;
        raster->Height = 4;
        raster->OriginX = 0;
        raster->OriginY = 4;
        raster->Raster.assign(size_t(width) * 4, 200);
    };
    struct Case {
        unsigned RasterWidth;  // plus 4 of padding
        int Left, Top;
    } cases[] = {{6, 0, 0}, {247, 0, 8}, {248, 0, 16}, {6, 0, 24}, {6, 10, 24}};
    unsigned glyph = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.RasterWidth);
        rasterOf(c.RasterWidth);
        GMvGlyphNode* node = Get(Key(glyph++), nullptr, 256, true);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->W, c.RasterWidth + 4);
    }
    Cache->UpdateTextures(Renderer);
    const auto& rects = Texture(0)->Updates.back().Rects;
    ASSERT_EQ(rects.size(), std::size(cases));
    for (unsigned i = 0; i < rects.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rects[i].Src.Left, cases[i].Left);
        EXPECT_EQ(rects[i].Src.Top, cases[i].Top);
    }
}

TEST_F(GlyphRasterCache, SpaceGetsClearedPaddedRectangleWithOrigin)
{
    Cache->Init(256, 256, 1, 32, 2, 64, 64);
    ASSERT_NE(Get(Key(0), Box), nullptr);
    Cache->UpdateTextures(Renderer);  // the box's pixels stay in the image
    ASSERT_GT(Pixel(6, 6), 0);

    GMvGlyphParam space = Key(1);
    space.BlurX = 16;  // one pixel more each side in x
    GMvGlyphNode* node = Get(space, Empty);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->W, 2 * 3 + 1);
    EXPECT_EQ(node->H, 2 * 2 + 1);
    EXPECT_EQ(node->OriginX, node->X + 3);
    EXPECT_EQ(node->OriginY, node->Y + 2);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(Pixel(x, y), 0) << x << "," << y;
}

TEST_F(GlyphRasterCache, BoxCoverageAndOrigin)
{
    Cache->Init(256, 256, 1, 32, 2, 64, 64);
    GMvGlyphNode* node = Get(Key(0), Box);
    ASSERT_NE(node, nullptr);
    // The box covers x 0..8, y -8..0 in pixels from the origin.
    const int ox = node->OriginX - node->X, oy = node->OriginY - node->Y;
    for (int y = -10; y < 2; ++y)
        for (int x = -2; x < 10; ++x) {
            const bool inside = x >= 0 && x < 8 && y >= -8 && y < 0;
            if (ox + x < 0 || oy + y < 0 || ox + x >= node->W || oy + y >= node->H) {
                EXPECT_FALSE(inside);
                continue;
            }
            EXPECT_EQ(Pixel(ox + x, oy + y), inside ? 255 : 0) << x << "," << y;
        }
}

TEST_F(GlyphRasterCache, BlurRadiiWidenTheBox)
{
    Cache->Init(256, 256, 1, 48, 2, 128, 128);
    const unsigned plainW = Get(Key(0), Box)->W;
    struct Case {
        uint8_t BlurX, Flags;
        unsigned Extra;
    } cases[] = {
        {1, 0, 2},    // 1/16 pixel: stack blur of radius 1
        {8, 0, 2},    // half a pixel rounds up
        {40, 0, 6},   // 2.5 -> 3
        {1, GMvGlyphParam::FlagFineBlur, 2},
    };
    unsigned glyph = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.BlurX));
        GMvGlyphParam p = Key(glyph++);
        p.BlurX = c.BlurX;
        p.Flags = c.Flags;
        GMvGlyphNode* node = Get(p, Box);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->W, plainW + c.Extra);
    }
    // A one-pixel stack blur softens the box's left edge.
    GMvGlyphParam p = Key(20);
    p.BlurX = 1;
    GMvGlyphNode* node = Get(p, Box);
    const int ox = node->OriginX - node->X, oy = node->OriginY - node->Y;
    const GTexture::UpdateRect* r = nullptr;
    Cache->UpdateTextures(Renderer);
    r = &LastRect();
    const int x0 = r->Src.Left + ox, y0 = r->Src.Top + oy - 4;
    EXPECT_GT(Pixel(x0 - 1, y0), 0);
    EXPECT_LT(Pixel(x0, y0), 255);
}

TEST_F(GlyphRasterCache, FontRasterIsCopiedUnblurred)
{
    Cache->Init(256, 256, 1, 48, 2, 64, 64);
    GPtr<GMvGlyphRaster> raster = GPtr<GMvGlyphRaster>::Adopt(new GMvGlyphRaster());
    raster->Width = 3;
    raster->Height = 2;
    raster->OriginX = 1;
    raster->OriginY = 2;
    raster->Raster = {10, 20, 30, 40, 50, 60};
    Font->pRaster = raster;
    GMvGlyphParam p = Key(0);
    p.BlurX = p.BlurY = 32;
    p.BlurStrength = 40;
    p.Flags = GMvGlyphParam::FlagKnockOut;
    GMvGlyphNode* node = Get(p, Box, 256, true);
    ASSERT_NE(node, nullptr);
    const unsigned pad = 2 + 2;
    EXPECT_EQ(node->W, 3 + 2 * pad);
    EXPECT_EQ(node->H, 2 + 2 * pad);
    EXPECT_EQ(node->OriginX - node->X, int(pad) + 1);
    EXPECT_EQ(node->OriginY - node->Y, int(pad) + 2);
    for (unsigned y = 0; y < node->H; ++y)
        for (unsigned x = 0; x < node->W; ++x) {
            const bool in = x >= pad && x < pad + 3 && y >= pad && y < pad + 2;
            EXPECT_EQ(Pixel(int(x), int(y)), in ? raster->Raster[(y - pad) * 3 + (x - pad)] : 0);
        }
    // A raster that claims more rows than it holds is not read.
    raster->Height = 50;
    EXPECT_EQ(Get(Key(1), nullptr, 256, true), nullptr);
}

TEST_F(GlyphRasterCache, AutoFitNeedsMoreThanSixPixels)
{
    Cache->Init(256, 256, 1, 48, 2, 128, 128);
    GcRecordingLog log;
    GMvGlyphParam p = Key(0);
    p.Flags = GMvGlyphParam::FlagExactSize | GMvGlyphParam::FlagAutoFit;
    // The fitter asks the font for its hinting letters only when it may fit;
    // this font has none and says so.
    ASSERT_NE(Get(p, Box, 96, false, &log), nullptr);
    EXPECT_TRUE(log.Lines.empty());
    p.GlyphIndex = 1;
    ASSERT_NE(Get(p, Box, 97, false, &log), nullptr);
    ASSERT_EQ(log.Lines.size(), 1u);
    EXPECT_NE(log.Lines[0].find("Auto-Hinting is disabled"), std::string::npos);
}

TEST_F(GlyphRasterCache, TextureEventsEvictAndReleaseTextures)
{
    Cache->Init(256, 256, 1, 32, 2, 64, 64);
    ASSERT_NE(Get(Key(0), Box), nullptr);
    ASSERT_NE(Get(Key(1), Box), nullptr);
    GcFakeTexture* tex = Texture(0);
    ASSERT_EQ(tex->Handlers.size(), 1u);

    tex->Raise(GTexture::Change_DataChanged);
    EXPECT_EQ(Cache->GetSlotQueue().GetNumGlyphs(), 2u);

    tex->Raise(GTexture::Change_DataLost);  // evicted, texture kept, uploads dropped
    EXPECT_EQ(Cache->GetSlotQueue().GetNumGlyphs(), 0u);
    EXPECT_EQ(Cache->GetNumPendingUploads(), 0u);
    EXPECT_EQ(Cache->GetTexture(0), tex);
    Cache->UpdateTextures(Renderer);
    EXPECT_TRUE(tex->Updates.empty());

    ASSERT_NE(Get(Key(0), Box), nullptr);
    EXPECT_EQ(Renderer->CreateCalls, 1);
    tex->Raise(GTexture::Change_RendererReleased);
    EXPECT_EQ(Cache->GetTexture(0), nullptr);
    EXPECT_TRUE(tex->Handlers.empty());
    EXPECT_EQ(Cache->GetSlotQueue().GetNumGlyphs(), 0u);

    ASSERT_NE(Get(Key(0), Box), nullptr);
    EXPECT_EQ(Renderer->CreateCalls, 2);
    EXPECT_NE(Cache->GetTexture(0), tex);
    EXPECT_EQ(Cache->GetTexture(7), nullptr);
}

namespace {
// Hands out one given texture first, then ordinary ones.
struct RcGivingRenderer : GcFakeRenderer {
    GTexture* Given = nullptr;
    GTexture* CreateTexture() override
    {
        GTexture* t = Given;
        Given = nullptr;
        return t ? t : GcFakeRenderer::CreateTexture();
    }
};
}  // namespace

TEST_F(GlyphRasterCache, FailedProductionGivesTheReservationBack)
{
    Cache->Init(256, 256, 1, 32, 2, 64, 64);
    // Texture creation fails once.
    Renderer->FailCreates = 1;
    EXPECT_EQ(Get(Key(0), Box), nullptr);
    EXPECT_EQ(Cache->GetSlotQueue().FindGlyph(Key(0)), nullptr);
    EXPECT_EQ(Cache->GetSlotQueue().ComputeUsedArea(), 0u);
    EXPECT_EQ(Cache->GetNumPendingUploads(), 0u);
    ASSERT_NE(Get(Key(0), Box), nullptr);  // produced again, not a stale hit
    EXPECT_EQ(Cache->GetNumRasterizedGlyphs(), 1u);
    EXPECT_EQ(Cache->GetNumPendingUploads(), 1u);

    // Texture set-up fails once.
    Cache->Clear();
    RcGivingRenderer giver;
    auto* bad = new GcFakeTexture(&giver);
    bad->FailInit = true;
    giver.Given = bad;
    EXPECT_EQ(Cache->GetGlyph(&giver, Key(0), false, Box, 256, nullptr), nullptr);
    EXPECT_EQ(Cache->GetSlotQueue().FindGlyph(Key(0)), nullptr);
    EXPECT_EQ(Cache->GetTexture(0), nullptr);
    ASSERT_NE(Cache->GetGlyph(&giver, Key(0), false, Box, 256, nullptr), nullptr);
    EXPECT_EQ(giver.CreateCalls, 1);
    Cache->Clear();
}

TEST_F(GlyphRasterCache, GlyphTallerThanUpdateImageFails)
{
    Cache->Init(256, 256, 1, 48, 2, 64, 8);
    EXPECT_EQ(Get(Key(0), Box), nullptr);
    EXPECT_EQ(Cache->GetSlotQueue().GetNumGlyphs(), 0u);
    // Without Init nothing is made.
    GMvGlyphRasterCache fresh;
    EXPECT_EQ(fresh.GetGlyph(Renderer, Key(0), false, Box, 256, nullptr), nullptr);
}

TEST_F(GlyphRasterCache, CalcGlyphParamSizesAndBlur)
{
    Cache->Init(1024, 1024, 1, 48, 2, 256, 512);  // room 48 - 4 - 2 = 42
    struct Case {
        const char* What;
        float ScreenSize;
        unsigned Size;
        float Scale, GlyphHeight;
        uint8_t Flags, BlurX, BlurY;
        unsigned Size16, RasterScale;
        uint8_t OutFlags, OutBlurX, OutBlurY;
    } cases[] = {
        {"fits", 20, 20, 1, 1024, GMvGlyphParam::FlagExactSize | GMvGlyphParam::FlagAutoFit, 0, 0, 320, 256, 3, 0,
         0},
        {"half", 84, 84, 1, 1024, GMvGlyphParam::FlagExactSize | GMvGlyphParam::FlagAutoFit, 0, 0, 672, 128, 1, 0,
         0},
        {"blur capped", 10, 10, 2, 512, GMvGlyphParam::FlagExactSize, 255, 128, 160, 256, 1, 252, 252},
        {"blur on whole pixels", 18, 18, 1, 512, 0, 0, 36, 256, 227, 0, 0, 36},
        {"fine blur keeps size", 18, 18, 1, 512, GMvGlyphParam::FlagFineBlur, 0, 36, 288, 256, 0x80, 0, 36},
        {"cached larger than shown", 10, 20, 1, 512, GMvGlyphParam::FlagExactSize, 16, 0, 320, 256, 1, 32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        GMvGlyphParam text;
        text.Flags = c.Flags;
        text.BlurX = c.BlurX;
        text.BlurY = c.BlurY;
        GMvGlyphParam out = Key(0);
        unsigned short size16 = 0, scale = 0;
        Cache->CalcGlyphParam(c.ScreenSize, c.Size, c.Scale, c.GlyphHeight, text, &out, &size16, &scale);
        EXPECT_EQ(size16, c.Size16);
        EXPECT_EQ(scale, c.RasterScale);
        EXPECT_EQ(out.Flags, c.OutFlags);
        EXPECT_EQ(out.BlurX, c.OutBlurX);
        EXPECT_EQ(out.BlurY, c.OutBlurY);
        EXPECT_EQ(out.FontSize, c.Size);
        EXPECT_EQ(out.BlurStrength, 16);
    }
}

namespace {
struct RcCountingVisitor : GMvGlyphCacheVisitor {
    std::vector<std::pair<GMvGlyphParam, const GTexture*>> Seen;
    void Visit(const GMvGlyphParam& p, const GRect<float>&, const GTexture* t) override { Seen.emplace_back(p, t); }
};
}  // namespace

TEST_F(GlyphRasterCache, VisitAndCleanUpFont)
{
    Cache->Init(256, 256, 1, 32, 2, 64, 64);
    for (unsigned g = 0; g < 3; ++g) ASSERT_NE(Get(Key(g), Box), nullptr);
    RcCountingVisitor v;
    Cache->VisitGlyphs(&v);
    ASSERT_EQ(v.Seen.size(), 3u);  // in no particular order
    for (const auto& s : v.Seen) EXPECT_EQ(s.second, Cache->GetTexture(0));
    Cache->CleanUpFont(Resource);
    EXPECT_EQ(Cache->GetSlotQueue().GetNumGlyphs(), 0u);
    EXPECT_EQ(Cache->GetNumPendingUploads(), 3u);  // uploads stay queued
}

// A texture with room for four glyph slots: hits through GetGlyph decide
// which glyphs the next ones evict, the least recently drawn first.
TEST_F(GlyphRasterCache, HitsKeepGlyphsFromEviction)
{
    Cache->Init(52, 16, 1, 16, 2, 256, 256);  // 13 x 13 per glyph, one band
    for (unsigned g = 0; g < 4; ++g) ASSERT_NE(Get(Key(g), Box), nullptr);
    ASSERT_EQ(Cache->GetSlotQueue().GetNumSlots(), 4u);
    for (unsigned g : {2u, 0u, 2u}) ASSERT_NE(Get(Key(g), nullptr), nullptr);  // hits need no outline
    EXPECT_EQ(Cache->GetNumRasterizedGlyphs(), 4u);

    std::vector<unsigned> evicted;
    for (unsigned g = 4; g < 8; ++g) {
        ASSERT_NE(Get(Key(g), Box), nullptr);
        for (unsigned old = 0; old < 4; ++old)
            if (std::find(evicted.begin(), evicted.end(), old) == evicted.end() &&
                !Cache->GetSlotQueue().FindGlyph(Key(old)))
                evicted.push_back(old);
        ASSERT_EQ(evicted.size(), g - 3) << "one glyph per new glyph";
    }
    EXPECT_EQ(evicted, (std::vector<unsigned>{1, 3, 0, 2}));
}
