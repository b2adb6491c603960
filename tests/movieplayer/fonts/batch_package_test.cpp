#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "movieplayer/display/display_context.h"
#include "movieplayer/fonts/font_cache_manager.h"
#include "movieplayer/fonts/glyph_cache_fakes.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/image_resource.h"
#include "movieplayer/renderer/image_info.h"
#include "movieplayer/renderer/render_config.h"

// A renderer that records the batches it is asked to draw.
class BpRecordingRenderer : public GcFakeRenderer {
public:
    struct Draw {
        std::vector<BitmapDesc> Rects;  // the drawn range
        int ListSize, Start, Count;
        const GTexture* Texture;
    };
    void SetCxform(const Cxform& cx) override
    {
        ++CxformCalls;
        LastCxform = cx;
    }
    void DrawBitmaps(BitmapDesc* bitmaps, int listSize, int startIndex, int count, const GTexture* texture,
                     const GMatrix2D&, CacheProvider* cache) override
    {
        EXPECT_NE(cache, nullptr);
        Draws.push_back({std::vector<BitmapDesc>(bitmaps + startIndex, bitmaps + startIndex + count), listSize,
                         startIndex, count, texture});
    }
    void ReleaseCachedData(CachedData* data, CachedDataType type) override
    {
        EXPECT_EQ(int(type), 3);
        data->pRenderer = nullptr;
        ++CacheReleases;
    }
    std::vector<Draw> Draws;
    int CxformCalls = 0;
    int CacheReleases = 0;
    Cxform LastCxform;
};

// Lines built by hand: each line has its glyph entries and one run.
class BpLines : public GMvTextLineSource {
public:
    struct TestLine {
        int32_t X = 0, Y = 0, Baseline = 0;
        std::vector<GMvLineGlyph> Glyphs;
        Run LineRun;
        bool Visible = true;
    };
    unsigned GetFirstLineIndex() const override { return First; }
    bool IsLineIndexValid(unsigned i) const override { return i < LinesData.size(); }
    bool WalksInvisibleLines() const override { return WalkHidden; }
    float GetVerticalOffset() const override { return 0; }
    bool IsLineVisible(unsigned i, float) const override { return LinesData[i].Visible; }
    bool GetLine(unsigned i, Line* line) override
    {
        TestLine& t = LinesData[i];
        line->OffsetX = t.X, line->OffsetY = t.Y, line->Baseline = t.Baseline;
        line->pGlyphs = t.Glyphs.data();
        line->NumGlyphs = unsigned(t.Glyphs.size());
        return true;
    }
    void GetRun(unsigned i, unsigned, Run* run) override { *run = LinesData[i].LineRun; }

    // One line of glyphs 0, 1, 2... at size px, each advancing 400 twips.
    TestLine& AddLine(GMvFontResource* font, unsigned count, unsigned px, uint16_t flags = GMvLineGlyph::Flag_RasterGlyph)
    {
        TestLine t;
        t.Y = int32_t(LinesData.size()) * 600;
        t.Baseline = 400;
        t.LineRun.pFont = font;
        t.LineRun.Color = GColor(0xFF102030u);
        for (unsigned i = 0; i < count; ++i)
            t.Glyphs.push_back(GMvLineGlyph{uint16_t(i % 10), 400, uint16_t(px), flags});
        LinesData.push_back(t);
        return LinesData.back();
    }
    unsigned CountFlag(uint16_t f) const
    {
        unsigned n = 0;
        for (const TestLine& l : LinesData)
            for (const GMvLineGlyph& g : l.Glyphs) n += (g.Flags & f) ? 1 : 0;
        return n;
    }

    std::vector<TestLine> LinesData;
    unsigned First = 0;
    bool WalkHidden = false;
};

class BatchPackage : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Make(GMvFontCacheManager::TextureConfig());
    }
    void Make(const GMvFontCacheManager::TextureConfig& config)
    {
        Drop();
        Manager = new GMvFontCacheManager(config, true, false);
        Engine = Manager->GetImpl();
        Font = new GcBoxFont();
        Resource = GcMakeResource(Font);
        Renderer = new BpRecordingRenderer();
        Config = new GMvRenderConfig(Renderer, 0);
        Ctx.pRenderConfig = Config;
        Ctx.pFontCacheManager = Manager;
        Ctx.pLog = &Log;
        Geom.VisibleRect = GRect<float>(-100000, -100000, 100000, 100000);
    }
    void Drop()
    {
        if (Package && Engine) Engine->ReleaseBatchPackage(Package);
        Package = nullptr;
        if (Manager) Manager->Release();
        if (Resource) Resource->Release();
        if (Font) Font->Release();
        if (Config) Config->Release();
        if (Renderer) Renderer->Release();
        Manager = nullptr, Resource = nullptr, Font = nullptr, Config = nullptr, Renderer = nullptr;
    }
    void TearDown() override
    {
        Drop();
        GameHeapTest::TearDown();
    }
    unsigned Textured() const { return Lines.CountFlag(GMvLineGlyph::Flag_RasterGlyph); }
    GMvBatchPackageData* Build(GMvBatchPackage* reuse = nullptr)
    {
        Package = Engine->CreateBatchPackage(nullptr, reuse ? reuse : Package, Lines, Ctx, Origin, &Geom, Param,
                                             Textured());
        EXPECT_NE(Package, nullptr);
        if (Package) CheckInvariants(*Package->pData);
        return Package ? Package->pData : nullptr;
    }
    static void CheckInvariants(const GMvBatchPackageData& d)
    {
        auto& batches = const_cast<GMvBatchPackageData::BatchTable&>(d.Batches);
        unsigned sum = 0;
        std::vector<std::pair<uint32_t, uint32_t>> runs;
        batches.ForEach([&](const GMvBatchPackageData::BatchInfoKey& k, const GMvBatchPackageData::BatchInfo& b) {
            EXPECT_EQ(k.pTexture, b.pTexture);
            EXPECT_EQ(b.Filled, b.Count);
            sum += b.Count;
            runs.push_back({b.Index, b.Count});
        });
        EXPECT_EQ(sum, d.GlyphVerifiers.size());
        EXPECT_EQ(sum, d.BitmapList.size());
        uint32_t next = 0;  // contiguous, in slot order
        for (auto& r : runs) {
            EXPECT_EQ(r.first, next);
            next += r.second;
        }
    }
    std::vector<GMvBatchPackageData::BatchInfo> BatchesOfLayer(unsigned layer)
    {
        std::vector<GMvBatchPackageData::BatchInfo> out;
        Package->pData->Batches.ForEach(
            [&](const GMvBatchPackageData::BatchInfoKey& k, const GMvBatchPackageData::BatchInfo& b) {
                if (k.Layer == layer) out.push_back(b);
            });
        return out;
    }
    void Display()
    {
        Renderer->Draws.clear();
        Engine->DisplayBatchPackage(Package, Ctx, GMatrix2D(), GRenderer::Cxform());
    }

    GMvFontCacheManager* Manager = nullptr;
    GMvFontCacheManagerImpl* Engine = nullptr;
    GcBoxFont* Font = nullptr;
    GMvFontResource* Resource = nullptr;
    BpRecordingRenderer* Renderer = nullptr;
    GMvRenderConfig* Config = nullptr;
    GcRecordingLog Log;
    GMvDisplayContext Ctx;
    GMvLineBufferGeometry Geom;
    GMvTextFieldParam Param;
    GPoint<float> Origin{0, 0};
    BpLines Lines;
    GMvBatchPackage* Package = nullptr;
};

TEST_F(BatchPackage, TextGlyphsFormOneBatchDrawnOnce)
{
    Lines.AddLine(Resource, 3, 20);
    Lines.AddLine(Resource, 2, 20);
    GMvBatchPackageData* d = Build();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GlyphVerifiers.size(), 5u);
    EXPECT_FALSE(d->HasOtherContent);
    EXPECT_FALSE(d->Incomplete);
    EXPECT_EQ(BatchesOfLayer(1).size(), 1u);
    EXPECT_EQ(Lines.CountFlag(GMvLineGlyph::Flag_RasterGlyph), 5u);
    Display();
    ASSERT_EQ(Renderer->Draws.size(), 1u);
    EXPECT_EQ(Renderer->Draws[0].Count, 5);
    EXPECT_EQ(Renderer->Draws[0].Texture, Engine->GetTexture(0));
    for (const auto& r : Renderer->Draws[0].Rects) {
        EXPECT_EQ(r.Color.Raw, 0xFF102030u);
        EXPECT_LT(r.Coords.Left, r.Coords.Right);
        EXPECT_LT(r.Coords.Top, r.Coords.Bottom);
    }
    // Pens advance: the second glyph sits 400 twips right of the first.
    EXPECT_FLOAT_EQ(Renderer->Draws[0].Rects[1].Coords.Left - Renderer->Draws[0].Rects[0].Coords.Left, 400.0f);
    // The images reached the texture before drawing.
    EXPECT_EQ(Engine->GetRasterCache().GetNumPendingUploads(), 0u);
    EXPECT_TRUE(Engine->VerifyBatchPackage(Package, Ctx, 0));
}

TEST_F(BatchPackage, EntriesWithoutTextureGlyphs)
{
    struct Case {
        const char* Name;
        uint16_t Index, Flags;
        bool Other;
        size_t Records;
    };
    const Case cases[] = {
        {"textured", 1, GMvLineGlyph::Flag_RasterGlyph, false, 1},
        {"no glyph", GMvLineGlyph::NoGlyph, GMvLineGlyph::Flag_RasterGlyph, true, 0},
        {"not drawn", 1, GMvLineGlyph::Flag_RasterGlyph | GMvLineGlyph::Flag_Invisible, false, 0},
        {"vector", 1, 0, true, 0},
        {"no outline", 99, GMvLineGlyph::Flag_RasterGlyph, true, 0},
    };
    for (const Case& c : cases) {
        Lines.LinesData.clear();
        BpLines::TestLine& l = Lines.AddLine(Resource, 0, 20);
        l.Glyphs.push_back(GMvLineGlyph{c.Index, 400, 20, c.Flags});
        GMvBatchPackageData* d = Build();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->HasOtherContent, c.Other) << c.Name;
        EXPECT_EQ(d->GlyphVerifiers.size(), c.Records) << c.Name;
        Engine->ReleaseBatchPackage(Package);
        Package = nullptr;
    }
    // The glyph without outline fell back to vector drawing and left the
    // package incomplete; its texture flag is gone.
    EXPECT_EQ(Lines.CountFlag(GMvLineGlyph::Flag_RasterGlyph), 0u);
}

TEST_F(BatchPackage, ShadowPasses)
{
    struct Case {
        const char* Name;
        unsigned Textures;
        uint8_t ShadowFlags;
        size_t Records;
        size_t Layer0, Layer1;  // batches
    };
    const Case cases[] = {
        {"one texture: shared batch", 1, 0, 6, 1, 0},
        {"two textures: layer each", 2, 0, 6, 1, 1},
        {"knock-out: shadow only", 1, GMvGlyphParam::FlagKnockOut, 3, 1, 0},
        {"no source: shadow only", 2, GMvGlyphParam::FlagNoSource, 3, 1, 0},
    };
    for (const Case& c : cases) {
        GMvFontCacheManager::TextureConfig config;
        config.MaxNumTextures = c.Textures;
        Make(config);
        Lines.LinesData.clear();
        Lines.AddLine(Resource, 3, 20);
        Param.ShadowColor = 0x80FF0000u;
        Param.ShadowOffsetX = 40, Param.ShadowOffsetY = 60;
        Param.ShadowParam.Flags = c.ShadowFlags;
        GMvBatchPackageData* d = Build();
        ASSERT_NE(d, nullptr) << c.Name;
        EXPECT_EQ(d->GlyphVerifiers.size(), c.Records) << c.Name;
        EXPECT_EQ(BatchesOfLayer(0).size(), c.Layer0) << c.Name;
        EXPECT_EQ(BatchesOfLayer(1).size(), c.Layer1) << c.Name;
        EXPECT_EQ(Lines.CountFlag(GMvLineGlyph::Flag_ShadowPlaced), 3u) << c.Name;
        Display();
        // Shadow colour first, then text colour, whatever the batches.
        std::vector<uint32_t> colours;
        for (const auto& draw : Renderer->Draws)
            for (const auto& r : draw.Rects) colours.push_back(r.Color.Raw);
        ASSERT_EQ(colours.size(), c.Records) << c.Name;
        for (size_t i = 0; i < colours.size(); ++i)
            EXPECT_EQ(colours[i], i < 3 ? 0x80FF0000u : 0xFF102030u) << c.Name << " " << i;
        if (c.Records == 6) {
            const auto& all = Renderer->Draws;
            const auto& shadow = all[0].Rects[0];
            const auto& text = all.back().Rects.back().Coords.Left > 0 ? all.back().Rects[all.back().Rects.size() - 3]
                                                                        : all.back().Rects[0];
            EXPECT_FLOAT_EQ(shadow.Coords.Left - text.Coords.Left, 40.0f) << c.Name;
            EXPECT_FLOAT_EQ(shadow.Coords.Top - text.Coords.Top, 60.0f) << c.Name;
        }
        if (c.Textures == 1) {
            EXPECT_EQ(Renderer->Draws.size(), 1u) << c.Name;
        }
        Engine->ReleaseBatchPackage(Package);
        Package = nullptr;
        Param = GMvTextFieldParam();
    }
}

TEST_F(BatchPackage, ShadowGlyphHalfOutsideIsDropped)
{
    Lines.AddLine(Resource, 1, 20);
    Param.ShadowColor = 0xFF000000u;
    Param.ShadowParam.Flags = GMvGlyphParam::FlagKnockOut;
    Param.ShadowParam.BlurX = 16;  // one pixel: the clip widens by 20 twips each side
    GMvBatchPackageData* d = Build();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->BitmapList.size(), 1u);
    const GRect<float> full = d->BitmapList[0].Coords;
    const float w = full.Right - full.Left;
    ASSERT_GT(w, 60.0f);
    EXPECT_FLOAT_EQ(Geom.MaxBlurX, 1.0f);

    struct Case {
        float VisibleRight;  // from the glyph's left
        bool Kept;
    };
    for (const Case& c : {Case{0.5f, false}, Case{0.4f, false}, Case{0.75f, true}}) {
        Geom.VisibleRect = GRect<float>(full.Left - 1000, full.Top - 1000, full.Left + c.VisibleRight * w,
                                        full.Bottom + 1000);
        d = Build();
        ASSERT_NE(d, nullptr);
        const GRenderer::BitmapDesc& r = d->BitmapList[0];
        if (c.Kept) {
            EXPECT_FLOAT_EQ(r.Coords.Left, full.Left);
            EXPECT_FLOAT_EQ(r.Coords.Right, std::min(full.Right, Geom.VisibleRect.Right + 20.0f));
        } else {
            EXPECT_EQ(r.Coords.Left, Geom.VisibleRect.Left) << c.VisibleRight;
            EXPECT_EQ(r.Coords.Right, Geom.VisibleRect.Left) << c.VisibleRight;
            EXPECT_EQ(r.Coords.Top, Geom.VisibleRect.Top) << c.VisibleRight;
            EXPECT_EQ(r.TextureCoords.Right, r.TextureCoords.Left);
        }
    }
}

TEST_F(BatchPackage, SmallTextIsCachedAtRampSizeAndScaledDown)
{
    Lines.AddLine(Resource, 1, 10);
    GMvBatchPackageData* d = Build();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->GlyphVerifiers.size(), 1u);
    const GMvBatchPackageData::GlyphVerifier& v = d->GlyphVerifiers[0];
    EXPECT_EQ(v.GlyphParam.FontSize, 16);
    EXPECT_EQ(v.FontSize, 10);  // whole pixels once placed
    const GMvGlyphNode* n = v.pGlyph;
    ASSERT_NE(n, nullptr);
    // Rasterised at 16 px (256 sixteenths), drawn at 10.
    const float w = d->BitmapList[0].Coords.Right - d->BitmapList[0].Coords.Left;
    EXPECT_FLOAT_EQ(w, float(n->W - 2) * 20.0f * 10.0f * 16.0f / 256.0f);
    const float h = d->BitmapList[0].Coords.Bottom - d->BitmapList[0].Coords.Top;
    EXPECT_FLOAT_EQ(h, float(n->H - 2) * 20.0f * 10.0f * 16.0f / 256.0f);
    EXPECT_FLOAT_EQ(d->BitmapList[0].TextureCoords.Left, float(n->X + 1) * Engine->GetRasterCache().ScaleU);
}

TEST_F(BatchPackage, ExactSizePensSnapUnlessRotated)
{
    // Twips to pixels on screen; the origin sits off the pixel grid.
    Ctx.ViewportMatrix = GMatrix2D(0.05f, 0, 0, 0, 0.05f, 0);
    Origin = GPoint<float>(7, 3);
    Param.TextParam.Flags = GMvGlyphParam::FlagExactSize;
    Param.TextParam.Flags2 = 1;  // no oversampling: pens may snap
    BpLines::TestLine& l = Lines.AddLine(Resource, 2, 20);
    l.Glyphs[0].Advance = 130;  // six and a half pixels
    l.Glyphs[0].Index = l.Glyphs[1].Index = 3;

    struct Case {
        const char* Name;
        float Angle;
        bool Snapped;
    };
    for (const Case& c : {Case{"straight", 0.0f, true}, Case{"half turn", float(M_PI), true},
                          Case{"rotated", 0.5f, false}}) {
        Geom.SourceTextMatrix = GMatrix2D(std::cos(c.Angle), -std::sin(c.Angle), 0, std::sin(c.Angle),
                                          std::cos(c.Angle), 0);
        GMvBatchPackageData* d = Build();
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->BitmapList.size(), 2u);
        const float step = d->BitmapList[1].Coords.Left - d->BitmapList[0].Coords.Left;
        if (c.Snapped)
            EXPECT_NE(step, 130.0f) << c.Name;
        else
            EXPECT_FLOAT_EQ(step, 130.0f) << c.Name;
        if (c.Angle == 0.0f) {
            // A straight glyph pen lands on a whole screen pixel.
            const float penX = (d->BitmapList[0].Coords.Left) * 0.05f;
            const float frac = penX - std::floor(penX);
            EXPECT_TRUE(frac < 1e-3f || frac > 1 - 1e-3f) << penX;
        }
    }
}


TEST_F(BatchPackage, PrerenderedGlyphsAreSizedFromTheirBox)
{
    GcFakeTexture* texture = static_cast<GcFakeTexture*>(Renderer->CreateTexture());
    GPtr<GImageInfoBase> info = GPtr<GImageInfoBase>::Adopt(new GImageInfo(texture, 256, 128));
    GPtr<GMvImageResource> image =
        GPtr<GMvImageResource>::Adopt(new GMvImageResource(info.GetPtr(), GMvResourceKey(), 3));
    GPtr<GMvTextureGlyphData> tgd = GPtr<GMvTextureGlyphData>::Adopt(new GMvTextureGlyphData(4));
    tgd->NominalSize = 48;
    GMvTextureGlyph tg;
    tg.ImageHandle = GMvResourceHandle(image.GetPtr());
    tg.UvBounds[0] = 0.1f, tg.UvBounds[1] = 0.2f, tg.UvBounds[2] = 0.3f, tg.UvBounds[3] = 0.5f;
    tg.UvOrigin[0] = 0.15f, tg.UvOrigin[1] = 0.45f;
    tgd->AddTextureGlyph(1, tg);
    GcBoxFont* font = new GcBoxFont();
    GMvFontResource* res = GcMakeResource(font);
    res->SetTextureGlyphData(tgd.GetPtr());

    BpLines::TestLine& l = Lines.AddLine(res, 0, 20);
    l.Glyphs.push_back(GMvLineGlyph{1, 400, 20, GMvLineGlyph::Flag_RasterGlyph});
    l.Glyphs.push_back(GMvLineGlyph{2, 400, 20, GMvLineGlyph::Flag_RasterGlyph});  // no image: vector
    GMvBatchPackageData* d = Build();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->GlyphVerifiers.size(), 1u);
    EXPECT_TRUE(d->HasOtherContent);
    EXPECT_FALSE(d->Incomplete);
    EXPECT_EQ(d->GlyphVerifiers[0].pGlyph, nullptr);
    EXPECT_EQ(d->GlyphVerifiers[0].pTexture, texture);
    const float t = 20.0f * 20.0f / 1024.0f, g = 1536.0f / 48.0f;
    const float sx = 256 * g * t, sy = 128 * g * t;
    const GRenderer::BitmapDesc& r = d->BitmapList[0];
    EXPECT_NEAR(r.Coords.Left, (0.1f - 0.15f) * sx, 1e-3);
    EXPECT_NEAR(r.Coords.Top, 400 + (0.2f - 0.45f) * sy, 1e-3);
    EXPECT_NEAR(r.Coords.Right, (0.3f - 0.15f) * sx, 1e-3);
    EXPECT_NEAR(r.Coords.Bottom, 400 + (0.5f - 0.45f) * sy, 1e-3);
    EXPECT_FLOAT_EQ(r.TextureCoords.Left, 0.1f);
    EXPECT_FLOAT_EQ(r.TextureCoords.Bottom, 0.5f);
    EXPECT_EQ(BatchesOfLayer(1).size(), 1u);
    for (float scale : {0.0f, 0.3f, 1.0f, 7.5f}) EXPECT_TRUE(Engine->VerifyBatchPackage(Package, Ctx, scale));

    Engine->ReleaseBatchPackage(Package);
    Package = nullptr;
    res->Release();
    font->Release();
    texture->Release();
}

TEST_F(BatchPackage, VerificationFollowsScaleAndCache)
{
    Lines.AddLine(Resource, 2, 10);
    ASSERT_NE(Build(), nullptr);
    struct Case {
        float Scale;
        bool Valid;
    };
    // The records hold 10 px cached at 16: scales that still snap to 16 keep it.
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{1.2f, true}, Case{1.7f, false}, Case{2, false},
                          Case{0.5f, false}})
        EXPECT_EQ(Engine->VerifyBatchPackage(Package, Ctx, c.Scale), c.Valid) << c.Scale;

    // A node given to another glyph fails the key comparison.
    GMvGlyphNode* node = Package->pData->GlyphVerifiers[1].pGlyph;
    ASSERT_NE(node, nullptr);
    node->Param.GlyphIndex = 7;
    EXPECT_FALSE(Engine->VerifyBatchPackage(Package, Ctx, 0));
    node->Param.GlyphIndex = 1;
    EXPECT_TRUE(Engine->VerifyBatchPackage(Package, Ctx, 0));

    EXPECT_FALSE(Engine->VerifyBatchPackage(nullptr, Ctx, 0));
}

TEST_F(BatchPackage, FontDisposalFreesOnlyItsPackages)
{
    Lines.AddLine(Resource, 2, 20);
    ASSERT_NE(Build(), nullptr);
    GMvBatchPackage* first = Package;

    GcBoxFont* otherFont = new GcBoxFont();
    GMvFontResource* other = GcMakeResource(otherFont);
    BpLines otherLines;
    otherLines.AddLine(other, 2, 20);
    GMvBatchPackage* second =
        Engine->CreateBatchPackage(nullptr, nullptr, otherLines, Ctx, Origin, &Geom, Param, 2);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    EXPECT_EQ(Engine->GetNumLivePackages(), 2u);

    other->Release();  // the last reference: the engine is told
    EXPECT_EQ(second->pData, nullptr);
    EXPECT_NE(first->pData, nullptr);
    EXPECT_FALSE(Engine->VerifyBatchPackage(second, Ctx, 0));
    Renderer->Draws.clear();
    Engine->DisplayBatchPackage(second, Ctx, GMatrix2D(), GRenderer::Cxform());
    EXPECT_TRUE(Renderer->Draws.empty());
    EXPECT_TRUE(Engine->VerifyBatchPackage(first, Ctx, 0));

    Engine->ReleaseBatchPackage(second);
    EXPECT_EQ(Engine->GetNumLivePackages(), 1u);
    otherFont->Release();
}

TEST_F(BatchPackage, NewRendererFreesAllPackageData)
{
    Lines.AddLine(Resource, 2, 20);
    ASSERT_NE(Build(), nullptr);
    Display();  // the recording renderer now "holds" a cache of the list
    Package->pData->CacheData.pRenderer = Renderer;
    BpRecordingRenderer* second = new BpRecordingRenderer();
    GMvRenderConfig* config = new GMvRenderConfig(second, 0);
    GMvDisplayContext ctx2 = Ctx;
    ctx2.pRenderConfig = config;
    EXPECT_FALSE(Engine->VerifyBatchPackage(Package, ctx2, 0));
    EXPECT_EQ(Package->pData, nullptr);
    EXPECT_EQ(Renderer->CacheReleases, 1);
    // A rebuild reuses the record.
    GMvBatchPackage* again = Engine->CreateBatchPackage(nullptr, Package, Lines, ctx2, Origin, &Geom, Param, 2);
    EXPECT_EQ(again, Package);
    ASSERT_NE(again->pData, nullptr);
    EXPECT_EQ(again->pData->GlyphVerifiers.size(), 2u);
    Engine->ReleaseBatchPackage(Package);
    Package = nullptr;
    Manager->Release();  // drop the binding to the second renderer first
    Manager = nullptr;
    config->Release();
    second->Release();
}

TEST_F(BatchPackage, RefillWithoutGlyphsEmptiesThePackage)
{
    Lines.AddLine(Resource, 3, 20);
    Param.ShadowColor = 0xFF000000u;
    ASSERT_NE(Build(), nullptr);
    ASSERT_EQ(Package->pData->GlyphVerifiers.size(), 6u);
    GMvBatchPackage* kept = Package;
    Param.ShadowColor = 0;
    for (auto& g : Lines.LinesData[0].Glyphs) g.Flags = 0;  // all vector now
    GMvBatchPackageData* d = Build(kept);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Package, kept);
    EXPECT_EQ(d->GlyphVerifiers.size(), 0u);
    EXPECT_EQ(d->Batches.GetSize(), 0u);
    EXPECT_TRUE(d->HasOtherContent);
    Display();
    EXPECT_TRUE(Renderer->Draws.empty());
}

TEST_F(BatchPackage, PackageOfAnotherEngineIsReplaced)
{
    Lines.AddLine(Resource, 2, 20);
    ASSERT_NE(Build(), nullptr);
    GMvBatchPackage* foreign = Package;

    GMvFontCacheManager* otherManager = new GMvFontCacheManager(true, false);
    GMvFontCacheManagerImpl* other = otherManager->GetImpl();
    GMvDisplayContext ctx2 = Ctx;
    ctx2.pFontCacheManager = otherManager;
    GMvBatchPackage* mine = other->CreateBatchPackage(nullptr, foreign, Lines, ctx2, Origin, &Geom, Param, 2);
    ASSERT_NE(mine, nullptr);
    EXPECT_NE(mine, foreign);
    EXPECT_EQ(mine->pOwner, other);
    EXPECT_EQ(foreign->pOwner, Engine);
    EXPECT_EQ(foreign->pData, nullptr);
    EXPECT_FALSE(other->VerifyBatchPackage(foreign, ctx2, 0));
    EXPECT_TRUE(other->VerifyBatchPackage(mine, ctx2, 0));
    other->ReleaseBatchPackage(mine);
    other->ReleaseBatchPackage(foreign);  // another engine's: only its data
    EXPECT_EQ(Engine->GetNumLivePackages(), 1u);
    otherManager->Release();
}

TEST_F(BatchPackage, FullCacheLeavesPackageIncompleteAndWarnsOnce)
{
    GMvFontCacheManager::TextureConfig config;
    config.TextureWidth = 64, config.TextureHeight = 64;
    Make(config);
    Lines.AddLine(Resource, 10, 40);
    for (unsigned i = 0; i < 10; ++i) Lines.LinesData[0].Glyphs[i].Index = uint16_t(i);
    GMvBatchPackageData* d = Build();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->Incomplete);
    EXPECT_TRUE(d->HasOtherContent);
    EXPECT_GT(d->GlyphVerifiers.size(), 0u);
    EXPECT_LT(Lines.CountFlag(GMvLineGlyph::Flag_RasterGlyph), 10u);
    EXPECT_TRUE(Geom.Flags & GMvLineBufferGeometry::Flag_HasVectorGlyphs);
    ASSERT_EQ(Log.Lines.size(), 1u);
    EXPECT_EQ(Log.Lines[0], GMvFontCacheManagerImpl::RasterWarning);
    EXPECT_FALSE(Engine->VerifyBatchPackage(Package, Ctx, 0));
}

TEST_F(BatchPackage, GlyphFits)
{
    const GRect<float> em(0, -1024, 600, 0);
    struct Case {
        const char* Name;
        unsigned Size;
        float Scale;
        uint8_t Flags, BlurX;
        bool Fits;
    };
    const Case cases[] = {
        {"36 px, one em is 37 high", 36, 1, GMvGlyphParam::FlagExactSize, 0, true},
        {"45 px, 46 high", 45, 1, GMvGlyphParam::FlagExactSize, 0, false},
        {"30 px snaps to 36", 30, 1, 0, 0, true},
        {"41 px snaps to 45", 41, 1, 0, 0, false},
        {"scaled up past the slot", 20, 3, 0, 0, false},
        {"blurred always fits", 200, 4, 0, 16, true},
    };
    for (const Case& c : cases) {
        GMvGlyphParam p;
        p.Flags = c.Flags;
        p.BlurX = c.BlurX;
        EXPECT_EQ(Engine->GlyphFits(em, c.Size, c.Scale, p, 1.0f), c.Fits) << c.Name;
    }
    GMvGlyphParam exact;
    exact.Flags = GMvGlyphParam::FlagExactSize;
    EXPECT_TRUE(Engine->GlyphFits(em, 45, 1, exact, 1.25f));  // the factor widens the room
}

TEST(BatchPackageClip, Rectangles)
{
    const GRect<float> clip(0, 0, 100, 100);
    struct Case {
        const char* Name;
        GRect<float> In, Out, Tex;
        bool Kept;
    };
    const Case cases[] = {
        {"inside", {10, 10, 20, 20}, {10, 10, 20, 20}, {0, 0, 1, 1}, true},
        {"touching edge", {100, 10, 120, 20}, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
        {"outside", {-50, 10, -20, 20}, {0, 0, 0, 0}, {0, 0, 0, 0}, false},
        {"left half away", {-10, 10, 10, 20}, {0, 10, 10, 20}, {0.5f, 0, 1, 1}, true},
        {"bottom quarter away", {10, 60, 20, 140}, {10, 60, 20, 100}, {0, 0, 1, 0.5f}, true},
    };
    for (const Case& c : cases) {
        GRenderer::BitmapDesc d;
        d.Coords = c.In;
        d.TextureCoords = GRect<float>(0, 0, 1, 1);
        d.Color = GColor(0x12345678u);
        EXPECT_EQ(GMv_ClipBitmapDesc(&d, clip), c.Kept) << c.Name;
        EXPECT_FLOAT_EQ(d.Coords.Left, c.Out.Left) << c.Name;
        EXPECT_FLOAT_EQ(d.Coords.Top, c.Out.Top) << c.Name;
        EXPECT_FLOAT_EQ(d.Coords.Right, c.Out.Right) << c.Name;
        EXPECT_FLOAT_EQ(d.Coords.Bottom, c.Out.Bottom) << c.Name;
        EXPECT_FLOAT_EQ(d.TextureCoords.Left, c.Tex.Left) << c.Name;
        EXPECT_FLOAT_EQ(d.TextureCoords.Top, c.Tex.Top) << c.Name;
        EXPECT_FLOAT_EQ(d.TextureCoords.Right, c.Tex.Right) << c.Name;
        EXPECT_FLOAT_EQ(d.TextureCoords.Bottom, c.Tex.Bottom) << c.Name;
        EXPECT_EQ(d.Color.Raw, 0x12345678u) << c.Name;
    }
}

TEST_F(BatchPackage, VerifyAndDisplayWaitForTheEngineLock)
{
    Lines.AddLine(Resource, 2, 20);
    ASSERT_NE(Build(), nullptr);
    for (int which = 0; which < 2; ++which) {
        std::atomic<bool> done{false};
        std::thread t;
        {
            GLock::Locker lock(Engine->GetLock());
            t = std::thread([&] {
                if (which == 0)
                    Engine->VerifyBatchPackage(Package, Ctx, 0);
                else
                    Engine->DisplayBatchPackage(Package, Ctx, GMatrix2D(), GRenderer::Cxform());
                done = true;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(done.load()) << which;
        }
        t.join();
        EXPECT_TRUE(done.load()) << which;
    }
}

TEST_F(BatchPackage, LineWalkStopsAtFirstHiddenLine)
{
    struct Case {
        const char* Name;
        unsigned First;
        bool WalkHidden;
        size_t Records;
    };
    const Case cases[] = {
        {"from line 0, stop at hidden line 2", 0, false, 4},
        {"from line 1", 1, false, 2},
        {"hidden lines walked", 0, true, 8},
        {"first line past the end", 9, false, 0},
    };
    for (const Case& c : cases) {
        Lines.LinesData.clear();
        for (int i = 0; i < 4; ++i) Lines.AddLine(Resource, 2, 20);
        Lines.LinesData[2].Visible = false;
        Lines.First = c.First;
        Lines.WalkHidden = c.WalkHidden;
        GMvBatchPackageData* d = Build();
        ASSERT_NE(d, nullptr) << c.Name;
        EXPECT_EQ(d->GlyphVerifiers.size(), c.Records) << c.Name;
    }
}
