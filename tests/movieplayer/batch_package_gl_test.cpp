// A text line's batch package drawn by the real OpenGL 2 renderer (Xvfb with
// Mesa), read back and compared with the font engine's own unhinted renders
// placed at its advances.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "movieplayer/display/display_context.h"
#include "movieplayer/fonts/font_cache_manager.h"
#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/renderer/gl2/gl2_fixture.h"
#include "movieplayer/renderer/render_config.h"

namespace gl2test {
namespace {

const char* const BgDejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr unsigned BgPixels = 24;
constexpr float BgPenX = 4.0f, BgBaseline = 40.0f;  // pixels

class BgLine : public GMvTextLineSource {
public:
    unsigned GetFirstLineIndex() const override { return 0; }
    bool IsLineIndexValid(unsigned i) const override { return i < 1; }
    bool WalksInvisibleLines() const override { return false; }
    float GetVerticalOffset() const override { return 0; }
    bool IsLineVisible(unsigned, float) const override { return true; }
    bool GetLine(unsigned, Line* line) override
    {
        line->OffsetX = 0, line->OffsetY = 0, line->Baseline = 0;
        line->pGlyphs = Glyphs.data();
        line->NumGlyphs = unsigned(Glyphs.size());
        return true;
    }
    void GetRun(unsigned, unsigned, Run* run) override { *run = TheRun; }
    std::vector<GMvLineGlyph> Glyphs;
    Run TheRun;
};

class BatchPackageGL : public GL2Test {
protected:
    void SetUp() override
    {
        GL2Test::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(FT_Init_FreeType(&Library), 0);
        ASSERT_EQ(FT_New_Face(Library, BgDejaVuPath, 0, &Face), 0) << BgDejaVuPath;
        ASSERT_EQ(FT_Set_Pixel_Sizes(Face, 0, BgPixels), 0);
        Renderer = MakeRenderer();
        ASSERT_NE(Renderer, nullptr);
        Config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer, 0));
        Manager = new GMvFontCacheManager(true, false);
        ASSERT_NE(Manager->GetImpl(), nullptr);
        Provider = new GMvFontProviderFT2(nullptr);
        Provider->MapFontToFile("Plainface", 0, BgDejaVuPath);
        Font = Provider->CreateFont("Plainface", 0);
        ASSERT_NE(Font, nullptr);
        Resource = new GMvFontResource(Font, static_cast<GMvResourceBinding*>(nullptr));
        Ctx.pRenderConfig = Config.GetPtr();
        Ctx.pFontCacheManager = Manager;
        Ctx.ViewportMatrix = GMatrix2D(0.05f, 0, 0, 0, 0.05f, 0);
        Geom.VisibleRect = GRect<float>(0, 0, kSize * 20.0f, kSize * 20.0f);
        Param.TextParam.Flags = GMvGlyphParam::FlagExactSize;
        Param.TextParam.Flags2 = 1;  // no three-times oversampling
        Line.TheRun.pFont = Resource;
        Line.TheRun.Color = GColor(0xFFFFFFFFu);
    }
    void TearDown() override
    {
        if (Package) Manager->GetImpl()->ReleaseBatchPackage(Package);
        if (Manager) Manager->Release();
        if (Resource) Resource->Release();
        if (Font) Font->Release();
        if (Provider) Provider->Release();
        Config = nullptr;
        if (Face) FT_Done_Face(Face);
        if (Library) FT_Done_FreeType(Library);
        GL2Test::TearDown();
    }

    // The line's glyphs with the font engine's unhinted advances, in twips;
    // the pen positions in pixels that the reference uses.
    std::vector<float> SetText(const char* text)
    {
        std::vector<float> pens;
        float x = BgPenX;
        for (const char* c = text; *c; ++c) {
            const unsigned index = Font->GetGlyphIndex(uint16_t(*c));
            EXPECT_EQ(FT_Load_Char(Face, FT_ULong(*c), FT_LOAD_NO_HINTING), 0);
            const int advance = int(std::lround(double(Face->glyph->advance.x) / 64.0 * 20.0));
            Line.Glyphs.push_back(GMvLineGlyph{uint16_t(index), uint16_t(advance), uint16_t(BgPixels),
                                               GMvLineGlyph::Flag_RasterGlyph});
            pens.push_back(std::floor(x + 0.5f));
            x += float(advance) / 20.0f;
        }
        return pens;
    }

    void Draw()
    {
        GMvFontCacheManagerImpl* engine = Manager->GetImpl();
        unsigned n = 0;
        for (const GMvLineGlyph& g : Line.Glyphs) n += (g.Flags & GMvLineGlyph::Flag_RasterGlyph) ? 1 : 0;
        Package = engine->CreateBatchPackage(nullptr, nullptr, Line, Ctx,
                                             GPoint<float>(BgPenX * 20.0f, BgBaseline * 20.0f), &Geom, Param, n);
        ASSERT_NE(Package, nullptr);
        ASSERT_NE(Package->pData, nullptr);
        ASSERT_FALSE(Package->pData->Incomplete);
        ASSERT_TRUE(engine->VerifyBatchPackage(Package, Ctx, 0));
        Begin();
        Clear(0, 0, 0);
        engine->DisplayBatchPackage(Package, Ctx, GMatrix2D(0.05f, 0, 0, 0, 0.05f, 0), GRenderer::Cxform());
        Renderer->EndDisplay();
        pglFinish();
    }

    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
    GPtr<GMvRenderConfig> Config;
    GMvFontCacheManager* Manager = nullptr;
    GMvFontProviderFT2* Provider = nullptr;
    GMvFont* Font = nullptr;
    GMvFontResource* Resource = nullptr;
    GMvDisplayContext Ctx;
    GMvLineBufferGeometry Geom;
    GMvTextFieldParam Param;
    BgLine Line;
    GMvBatchPackage* Package = nullptr;
};

TEST_F(BatchPackageGL, LineMatchesFontEngineRenders)
{
    const char* text = "Hxl";
    const std::vector<float> pens = SetText(text);
    Draw();
    if (HasFatalFailure()) return;

    // The reference: each glyph rendered unhinted and anti-aliased, added in.
    std::vector<int> ref(kSize * kSize, 0);
    for (size_t i = 0; text[i]; ++i) {
        ASSERT_EQ(FT_Load_Char(Face, FT_ULong(text[i]), FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
        const FT_Bitmap& bm = Face->glyph->bitmap;
        const int left = int(pens[i]) + Face->glyph->bitmap_left;
        const int top = int(BgBaseline) - Face->glyph->bitmap_top;
        for (unsigned y = 0; y < bm.rows; ++y)
            for (unsigned x = 0; x < bm.width; ++x) {
                const int px = left + int(x), py = top + int(y);
                if (px < 0 || py < 0 || px >= kSize || py >= kSize) continue;
                int& v = ref[size_t(py) * kSize + size_t(px)];
                v = std::min(255, v + bm.buffer[y * unsigned(bm.pitch) + x]);
            }
    }
    long sum = 0, ink = 0;
    int worst = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const RGBA p = Pixel(x, y);
            EXPECT_EQ(p.r, p.g);
            EXPECT_EQ(p.g, p.b);
            const int d = std::abs(p.r - ref[size_t(y) * kSize + size_t(x)]);
            sum += d;
            worst = std::max(worst, d);
            ink += p.r > 128 ? 1 : 0;
        }
    const double mean = double(sum) / double(kSize * kSize);
    EXPECT_GT(ink, 60) << "the text was drawn";
    EXPECT_LE(mean, 2.0);
    EXPECT_LE(worst, 24);
}

TEST_F(BatchPackageGL, BlurredShadowAppearsAtItsOffset)
{
    SetText("l");
    Param.ShadowColor = 0xFFFF0000u;  // red
    Param.ShadowParam.BlurX = Param.ShadowParam.BlurY = 16;
    Param.ShadowOffsetX = Param.ShadowOffsetY = 200;  // ten pixels
    Line.TheRun.Color = GColor(0xFF00FF00u);  // green text over it
    Draw();
    if (HasFatalFailure()) return;
    double sx = 0, sy = 0, sw = 0, tx = 0, ty = 0, tw = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const RGBA p = Pixel(x, y);
            EXPECT_EQ(p.b, 0);
            sx += x * p.r, sy += y * p.r, sw += p.r;
            tx += x * p.g, ty += y * p.g, tw += p.g;
        }
    ASSERT_GT(sw, 255.0 * 10) << "the shadow was drawn";
    ASSERT_GT(tw, 255.0 * 10) << "the text was drawn";
    // The text covers part of the shadow, so allow a little off centre.
    EXPECT_NEAR(sx / sw - tx / tw, 10.0, 1.5);
    EXPECT_NEAR(sy / sw - ty / tw, 10.0, 1.5);
}

}  // namespace
}  // namespace gl2test
