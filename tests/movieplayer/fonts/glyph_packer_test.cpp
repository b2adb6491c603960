// The rectangle packer and the static glyph textures it packs, with an image
// creator that records what it is asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "movieplayer/fonts/font.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/fonts/glyph_packer.h"
#include "movieplayer/fonts/rect_packer.h"
#include "movieplayer/fonts/texture_glyph.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/loader/image_creator.h"
#include "movieplayer/loader/image_resource.h"
#include "movieplayer/shape/shape.h"
#include "movieplayer/vector/path_data.h"

namespace {

struct PlacedRect {
    uint32_t x, y, w, h, id, pack;
};

std::vector<PlacedRect> Placed(const GRectPacker& p, const std::vector<std::pair<uint32_t, uint32_t>>& sizes)
{
    std::vector<PlacedRect> out;
    for (unsigned k = 0; k < p.GetNumPacks(); ++k)
        for (unsigned i = 0; i < p.GetPack(k).NumRects; ++i) {
            const auto& r = p.GetRect(p.GetPack(k), i);
            out.push_back({r.x, r.y, sizes[r.Id].first, sizes[r.Id].second, r.Id, k});
        }
    return out;
}

}  // namespace

// Glyph outlines given as boxes in font units (y down).
class PackerBoxFont : public GMvFont {
public:
    explicit PackerBoxFont(const std::vector<GRect<float>>& boxes)
    {
        for (const auto& b : boxes) {
            auto* shape = new GMvShapeNoStyles(242);
            GMvPathPacker packer;
            packer.Fill0 = 1;
            packer.SetMoveTo(int32_t(b.Left), int32_t(b.Top));
            packer.LineToAbs(int32_t(b.Right), int32_t(b.Top));
            packer.LineToAbs(int32_t(b.Right), int32_t(b.Bottom));
            packer.LineToAbs(int32_t(b.Left), int32_t(b.Bottom));
            packer.ClosePath();
            packer.Pack(shape->GetAllocator(), shape->GetPathsInfo());
            Shapes.push_back(shape);
        }
    }
    ~PackerBoxFont() override
    {
        for (auto* s : Shapes) s->Release();
    }
    GMvTextureGlyphData* GetTextureGlyphData() const override { return nullptr; }
    unsigned GetGlyphIndex(uint16_t) const override { return InvalidGlyph; }
    bool IsHintedVectorGlyph(unsigned, unsigned) const override { return false; }
    bool IsHintedRasterGlyph(unsigned, unsigned) const override { return false; }
    GMvShapeBase* GetGlyphShape(unsigned i, unsigned) override
    {
        if (i >= Shapes.size()) return nullptr;
        Shapes[i]->AddRef();
        return Shapes[i];
    }
    GMvGlyphRaster* GetGlyphRaster(unsigned, unsigned) override { return nullptr; }
    float GetAdvance(unsigned) const override { return 0; }
    float GetKerningAdjustment(unsigned, unsigned) const override { return 0; }
    float GetGlyphWidth(unsigned) const override { return 0; }
    float GetGlyphHeight(unsigned) const override { return 0; }
    GRect<float>& GetGlyphBounds(unsigned, GRect<float>* r) const override { return *r = GRect<float>(); }
    unsigned GetGlyphShapeCount() const override { return unsigned(Shapes.size()); }
    const char* GetName() const override { return "Boxes"; }

    std::vector<GMvShapeBase*> Shapes;
};

class PackerImageCreator : public GMvImageCreator {
public:
    struct Call {
        unsigned width, height, use;
        std::vector<uint8_t> pixels;
    };
    GImageInfoBase* CreateImage(const GMvImageCreateInfo& info) override
    {
        Call c{info.pImage->Width, info.pImage->Height, info.ResourceUse, {}};
        for (unsigned y = 0; y < c.height; ++y)
            c.pixels.insert(c.pixels.end(), info.pImage->GetScanline(y), info.pImage->GetScanline(y) + c.width);
        Calls.push_back(c);
        return nullptr;
    }
    std::vector<Call> Calls;
};


class GlyphPackerTest : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Creator = GPtr<PackerImageCreator>::Adopt(new PackerImageCreator);
        Params = GPtr<GMvFontPackParams>::Adopt(new GMvFontPackParams);
        GMvFontPackParams::TextureConfig c;
        c.NominalSize = 48, c.PadPixels = 2, c.TextureWidth = 256, c.TextureHeight = 256;
        Params->SetTextureConfig(c);
    }
    void TearDown() override
    {
        Resources.clear();
        Creator = nullptr;
        Params = nullptr;
        GameHeapTest::TearDown();
    }
    GMvFontResource* Font(const std::vector<GRect<float>>& boxes)
    {
        GPtr<PackerBoxFont> font = GPtr<PackerBoxFont>::Adopt(new PackerBoxFont(boxes));
        Resources.push_back(GPtr<GMvFontResource>::Adopt(
            new GMvFontResource(font.GetPtr(), static_cast<GMvResourceBinding*>(nullptr))));
        return Resources.back().GetPtr();
    }
    void Generate(uint32_t* ids)
    {
        std::vector<GMvFontResource*> fonts;
        for (auto& r : Resources) fonts.push_back(r.GetPtr());
        GMv_GenerateFontBitmaps(Params.GetPtr(), fonts, Creator.GetPtr(), nullptr, nullptr, ids, nullptr, false);
    }
    static const GMvTextureGlyph* Glyph(GMvFontResource* r, unsigned i)
    {
        return r->GetTextureGlyphData()->GetTextureGlyph(i);
    }

    GPtr<PackerImageCreator> Creator;
    GPtr<GMvFontPackParams> Params;
    std::vector<GPtr<GMvFontResource>> Resources;
};

TEST(GlyphPackParams, TextureConfigIsKeptUsable)
{
    const struct {
        int nominal, pad, height;
        int wantNominal, wantPad;
    } cases[] = {{2, 3, 1024, 4, 3}, {3, 3, 1024, 4, 3}, {600, 3, 1024, 512, 3}, {512, 3, 1024, 512, 3},
                 {48, -1, 1024, 48, 4}, {48, 0, 1024, 48, 4}, {48, 1, 64, 32, 1}};
    for (const auto& c : cases) {
        GMvFontPackParams p;
        GMvFontPackParams::TextureConfig config;
        config.NominalSize = c.nominal, config.PadPixels = c.pad, config.TextureHeight = c.height;
        p.SetTextureConfig(config);
        EXPECT_EQ(p.GetTextureConfig().NominalSize, c.wantNominal) << c.nominal;
        EXPECT_EQ(p.GetTextureConfig().PadPixels, c.wantPad) << c.pad;
    }
    EXPECT_FLOAT_EQ(GMvFontPackParams::GetTextureGlyphMaxHeight(nullptr), 32.0f);
}

TEST(RectPacker, ThreeRectanglesGoWhereTheyShould)
{
    GRectPacker p;
    const std::vector<std::pair<uint32_t, uint32_t>> sizes = {{10, 20}, {30, 20}, {5, 40}};
    for (uint32_t i = 0; i < sizes.size(); ++i) p.AddRect(sizes[i].first, sizes[i].second, i);
    p.Pack();
    ASSERT_EQ(p.GetNumPacks(), 1u);
    const auto placed = Placed(p, sizes);
    ASSERT_EQ(placed.size(), 3u);
    const uint32_t expect[3][3] = {{2, 0, 0}, {1, 5, 0}, {0, 35, 0}};  // id, x, y in placement order
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(placed[size_t(i)].id, expect[i][0]);
        EXPECT_EQ(placed[size_t(i)].x, expect[i][1]);
        EXPECT_EQ(placed[size_t(i)].y, expect[i][2]);
    }
}

TEST(RectPacker, RandomSetsNeverOverlapAndLoseNothing)
{
    std::mt19937 rng(7);
    GRectPacker p;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const uint32_t bw = 32 + rng() % 200, bh = 32 + rng() % 200;
        p.SetWidth(bw);
        p.SetHeight(bh);
        p.Clear();
        std::vector<std::pair<uint32_t, uint32_t>> sizes;
        const unsigned n = 1 + rng() % 150;
        for (uint32_t i = 0; i < n; ++i) {
            // Now and then empty or too big for a bin.
            sizes.push_back({rng() % 12 == 0 ? 0 : 1 + rng() % (bw + 8), 1 + rng() % (bh / 2 + 4)});
            p.AddRect(sizes.back().first, sizes.back().second, i);
        }
        p.Pack();
        const auto placed = Placed(p, sizes);
        std::vector<int> seen(n, 0);
        for (const auto& r : placed) {
            ++seen[r.id];
            EXPECT_LE(r.x + r.w, bw);
            EXPECT_LE(r.y + r.h, bh);
        }
        for (unsigned i = 0; i < p.GetNumFailed(); ++i) ++seen[p.GetFailed(i)];
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(seen[i], 1) << i;
            const bool fits = sizes[i].first > 0 && sizes[i].first <= bw && sizes[i].second <= bh;
            if (fits) {
                EXPECT_TRUE(std::any_of(placed.begin(), placed.end(), [&](const auto& r) { return r.id == i; }));
            }
        }
        // Brute force: no two rectangles of one pack share a pixel.
        for (size_t a = 0; a < placed.size(); ++a)
            for (size_t b = a + 1; b < placed.size(); ++b) {
                const auto &u = placed[a], &v = placed[b];
                if (u.pack != v.pack) continue;
                const bool apart = u.x + u.w <= v.x || v.x + v.w <= u.x || u.y + u.h <= v.y || v.y + v.h <= u.y;
                EXPECT_TRUE(apart) << u.id << " " << v.id;
            }
    }
}

TEST_F(GlyphPackerTest, EqualOutlinesShareOneImageAndTheTextureShrinks)
{
    // 'O' and '0' drawn alike, and a bar; 1536 units render at 48 pixels.
    GMvFontResource* font = Font({{0, -640, 320, 0}, {0, -640, 320, 0}, {0, -320, 64, 0}});
    uint32_t ids = 500;
    Generate(&ids);
    ASSERT_EQ(Creator->Calls.size(), 1u);
    EXPECT_EQ(ids, 501u);
    const auto& call = Creator->Calls[0];
    EXPECT_EQ(call.use, 3u);
    // Boxes of 10 x 20 and 2 x 10 pixels with 2 around: 14 x 24 and 6 x 14.
    EXPECT_EQ(call.width, 32u);
    EXPECT_EQ(call.height, 32u);
    const GMvTextureGlyph* o = Glyph(font, 0);
    const GMvTextureGlyph* zero = Glyph(font, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(o->UvBounds[i], zero->UvBounds[i]);
    EXPECT_EQ(o->UvBounds[2] - o->UvBounds[0], 14.0f / 32.0f);
    EXPECT_EQ(o->UvBounds[3] - o->UvBounds[1], 24.0f / 32.0f);
    // The pen position sits pad pixels in from the left and bottom of the box.
    EXPECT_EQ(o->UvOrigin[0], o->UvBounds[0] + 2.0f / 32.0f);
    EXPECT_EQ(o->UvOrigin[1], o->UvBounds[3] - 2.0f / 32.0f);
    EXPECT_EQ(font->GetTextureGlyphData()->GetTextures().size(), 1u);
    EXPECT_EQ(font->GetTextureGlyphData()->GetTextures().count(500), 1u);
    // The box inside the padding is covered, the padding is not.
    const int x0 = int(o->UvBounds[0] * 32), y0 = int(o->UvBounds[1] * 32);
    auto at = [&](int x, int y) { return call.pixels[size_t(y) * 32 + size_t(x)]; };
    EXPECT_EQ(at(x0 + 5, y0 + 10), 255);
    EXPECT_EQ(at(x0 + 2, y0 + 2), 255);
    EXPECT_EQ(at(x0 + 1, y0 + 10), 0);
    EXPECT_EQ(at(x0 + 12, y0 + 10), 0);
}

TEST_F(GlyphPackerTest, SeparateTexturesOversizedGlyphsAndTextureIds)
{
    GMvFontResource* a = Font({{0, -640, 320, 0}, {0, -9000, 320, 0}});  // the second is 281 pixels tall
    GMvFontResource* b = Font({{0, -320, 320, 0}});
    for (bool separate : {false, true}) {
        SCOPED_TRACE(separate);
        Creator->Calls.clear();
        for (auto& r : Resources) r->SetTextureGlyphData(nullptr);
        Params->UseSeparateTextures = separate;
        uint32_t ids = 7;
        Generate(&ids);
        ASSERT_EQ(Creator->Calls.size(), separate ? 2u : 1u);
        EXPECT_EQ(ids, separate ? 9u : 8u);
        EXPECT_EQ(b->GetTextureGlyphData()->GetTextures().count(separate ? 8 : 7), 1u);
        EXPECT_EQ(a->GetTextureGlyphData()->GetTextures().count(7), 1u);
        // The tall glyph has no texture; the others do.
        EXPECT_TRUE(Glyph(a, 1)->ImageHandle.GetResourcePtr() == nullptr);
        EXPECT_FALSE(Glyph(a, 0)->ImageHandle.GetResourcePtr() == nullptr);
        EXPECT_FALSE(Glyph(b, 0)->ImageHandle.GetResourcePtr() == nullptr);
        // Without the switch both share the first texture and sit apart.
        if (!separate) {
            EXPECT_NE(Glyph(a, 0)->UvBounds[0] + Glyph(a, 0)->UvBounds[1],
                      Glyph(b, 0)->UvBounds[0] + Glyph(b, 0)->UvBounds[1]);
        }
    }
    // A font that has texture glyphs already is not packed again.
    Creator->Calls.clear();
    uint32_t ids = 0;
    Generate(&ids);
    EXPECT_TRUE(Creator->Calls.empty());
}

TEST_F(GlyphPackerTest, NothingWithoutParamsOrCreatorAndFontsOverTheLimitStay)
{
    GMvFontResource* font = Font({{0, -640, 320, 0}, {0, -64, 32, 0}});
    std::vector<GMvFontResource*> fonts = {font};
    uint32_t ids = 0;
    GMv_GenerateFontBitmaps(nullptr, fonts, Creator.GetPtr(), nullptr, nullptr, &ids, nullptr, false);
    GMv_GenerateFontBitmaps(Params.GetPtr(), fonts, nullptr, nullptr, nullptr, &ids, nullptr, false);
    EXPECT_EQ(font->GetTextureGlyphData(), nullptr);
    Params->GlyphCountLimit = 1;
    Generate(&ids);
    EXPECT_EQ(font->GetTextureGlyphData(), nullptr);
    Params->GlyphCountLimit = 2;
    Generate(&ids);
    ASSERT_NE(font->GetTextureGlyphData(), nullptr);
    EXPECT_EQ(font->GetTextureGlyphData()->NominalSize, 48);
    EXPECT_EQ(ids, 1u);
}
