// Raster glyphs of an installed font against the font engine's own
// anti-aliased rendering of the same outline, origins aligned.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdlib>

#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/fonts/glyph_cache_fakes.h"
#include "movieplayer/fonts/glyph_raster_cache.h"
#include "movieplayer/kernel/heap_fixture.h"

namespace {

const char* const RfDejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct RfDiff {
    int Max = 0;
    double Mean = 0;
    long Ink = 0;
};

}  // namespace

// The reference face; a fixture member, so not in the anonymous namespace.
struct GlyphRasterFtReference {
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
    GlyphRasterFtReference()
    {
        if (FT_Init_FreeType(&Library) == 0) FT_New_Face(Library, RfDejaVuPath, 0, &Face);
    }
    ~GlyphRasterFtReference()
    {
        if (Face) FT_Done_Face(Face);
        if (Library) FT_Done_FreeType(Library);
    }
};

class GlyphRasterFreeType : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        ASSERT_NE(Reference.Face, nullptr) << RfDejaVuPath;
        Provider = new GMvFontProviderFT2(nullptr);
        Provider->MapFontToFile("Plainface", 0, RfDejaVuPath);
        Font = Provider->CreateFont("Plainface", 0);
        ASSERT_NE(Font, nullptr);
        Resource = GcMakeResource(Font);
        Renderer = new GcFakeRenderer();
        Cache = new GMvGlyphRasterCache();
        Cache->Init(1024, 1024, 1, 64, 2, 256, 256);
    }
    void TearDown() override
    {
        delete Cache;
        if (Renderer) Renderer->Release();
        if (Resource) Resource->Release();
        if (Font) Font->Release();
        if (Provider) Provider->Release();
        GameHeapTest::TearDown();
    }

    // Both renderings of one character at px pixels, compared pixel by pixel
    // over the union of their boxes relative to the pen position.
    RfDiff Compare(char code, unsigned px)
    {
        RfDiff d;
        const unsigned index = Font->GetGlyphIndex(uint16_t(code));
        GMvShapeBase* outline = Font->GetGlyphShape(index, 0);
        EXPECT_NE(outline, nullptr);
        if (!outline) return d;
        GMvGlyphParam key;
        key.pFont = Resource;
        key.GlyphIndex = uint16_t(index);
        key.FontSize = uint8_t(px);
        key.Flags = GMvGlyphParam::FlagExactSize;
        GMvGlyphNode* node = Cache->GetGlyph(Renderer, key, false, outline, px * 16, nullptr);
        outline->Release();
        EXPECT_NE(node, nullptr);
        if (!node) return d;
        Cache->UpdateTextures(Renderer);
        const GTexture::UpdateRect& rect =
            static_cast<GcFakeTexture*>(Cache->GetTexture(0))->Updates.back().Rects.back();
        const GImage& image = *Cache->GetUpdateImage();
        // Our rectangle relative to the pen position.
        const int ourLeft = -(node->OriginX - node->X), ourTop = -(node->OriginY - node->Y);
        auto ours = [&](int gx, int gy) -> int {
            const int x = gx - ourLeft, y = gy - ourTop;
            if (x < 0 || y < 0 || x >= node->W || y >= node->H) return 0;
            return image.GetScanline(unsigned(rect.Src.Top + y))[rect.Src.Left + x];
        };

        FT_Set_Pixel_Sizes(Reference.Face, 0, px);
        EXPECT_EQ(FT_Load_Glyph(Reference.Face, FT_Get_Char_Index(Reference.Face, FT_ULong(code)), FT_LOAD_NO_HINTING),
                  0);
        EXPECT_EQ(FT_Render_Glyph(Reference.Face->glyph, FT_RENDER_MODE_NORMAL), 0);
        const FT_Bitmap& bm = Reference.Face->glyph->bitmap;
        const int refLeft = Reference.Face->glyph->bitmap_left, refTop = -Reference.Face->glyph->bitmap_top;
        auto theirs = [&](int gx, int gy) -> int {
            const int x = gx - refLeft, y = gy - refTop;
            if (x < 0 || y < 0 || x >= int(bm.width) || y >= int(bm.rows)) return 0;
            return bm.buffer[y * bm.pitch + x];
        };

        const int x0 = std::min(ourLeft, refLeft), y0 = std::min(ourTop, refTop);
        const int x1 = std::max(ourLeft + node->W, refLeft + int(bm.width));
        const int y1 = std::max(ourTop + node->H, refTop + int(bm.rows));
        long sum = 0, count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const int a = ours(x, y), b = theirs(x, y);
                d.Max = std::max(d.Max, std::abs(a - b));
                sum += std::abs(a - b);
                d.Ink += b;
                ++count;
            }
        d.Mean = count ? double(sum) / double(count) : 0;
        return d;
    }

    GlyphRasterFtReference Reference;
    GMvFontProviderFT2* Provider = nullptr;
    GMvFont* Font = nullptr;
    GMvFontResource* Resource = nullptr;
    GcFakeRenderer* Renderer = nullptr;
    GMvGlyphRasterCache* Cache = nullptr;
};

TEST_F(GlyphRasterFreeType, StraightGlyphsMatchPerPixel)
{
    for (unsigned px : {12u, 24u, 40u})
        for (char c : {'H', 'E', 'l', 'x'}) {
            SCOPED_TRACE(testing::Message() << c << " at " << px);
            const RfDiff d = Compare(c, px);
            EXPECT_GT(d.Ink, 0);
            // The provider's outlines are whole units of a 1024 em (floored),
            // which may move an edge by px / 1024 of a pixel: up to 10 levels
            // at 40 pixels. Beyond that, the two rasterisers agree within 8.
            const int quantum = int(std::ceil(255.0 * px / 1024.0));
            EXPECT_LE(d.Max, std::max(8, quantum));
        }
}

TEST_F(GlyphRasterFreeType, CurvedGlyphsMatchOnAverage)
{
    for (unsigned px : {12u, 24u, 40u})
        for (char c : {'O', 'S', 'e', 'g', '@'}) {
            SCOPED_TRACE(testing::Message() << c << " at " << px);
            const RfDiff d = Compare(c, px);
            EXPECT_GT(d.Ink, 0);
            EXPECT_LE(d.Mean, 3.0);
        }
}
