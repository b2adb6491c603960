#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "movieplayer/fonts/font_provider_ft2.h"
#include "movieplayer/kernel/heap_fixture.h"

namespace {

const char* const FtDejaVuPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const FtTestFontPath = DRASK_FIXTURES_DIR "/fonts/drasktest.ttf";

std::vector<uint8_t> ftReadFile(const char* path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// A reference face opened by the test itself, at the size it asks for.
struct FtReferenceFace {
    FT_Library Library = nullptr;
    FT_Face Face = nullptr;
    explicit FtReferenceFace(const char* path)
    {
        FT_Init_FreeType(&Library);
        FT_New_Face(Library, path, 0, &Face);
    }
    ~FtReferenceFace()
    {
        if (Face) FT_Done_Face(Face);
        if (Library) FT_Done_FreeType(Library);
    }
};

}  // namespace

class FT2Provider : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        Provider = new GMvFontProviderFT2(nullptr);
    }
    void TearDown() override
    {
        Provider->Release();
        GameHeapTest::TearDown();
    }
    GMvExternalFontFT2* Create(const char* name, unsigned flags = 0)
    {
        return static_cast<GMvExternalFontFT2*>(Provider->CreateFont(name, flags));
    }
    GMvFontProviderFT2* Provider = nullptr;
};


struct FtProviderLog : GLogSink {
    std::vector<std::string> Lines;
    void LogReaderError(const char* line) override { Lines.emplace_back(line); }
};

TEST_F(FT2Provider, MatchesNameAnyCaseAndStyleOnly)
{
    FtProviderLog log;
    Provider->SetLog(&log);
    Provider->MapFontToFile("Ledger", 0, FtTestFontPath);
    Provider->MapFontToFile("Missing", 0, "/nonexistent/font.ttf");
    Provider->MapFontToFile("Missing", 0, FtTestFontPath);  // never tried: the first match failed
    GMvFont* f = Create("ledger", GMvFont::FF_DeviceFont);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetName(), "Ledger");
    // The device flag and native hinting bit whatever was registered.
    EXPECT_EQ(f->GetFontFlags(), 0x30u);
    f->Release();
    EXPECT_EQ(Create("Ledger", GMvFont::FF_Bold), nullptr);
    EXPECT_EQ(Create("Ledger Wide"), nullptr);
    EXPECT_EQ(Create("Missing"), nullptr);

    // Memory mappings: bad data opens nothing.
    static const uint8_t junk[16] = {1, 2, 3};
    Provider->MapFontToMemory("Junk", 0, junk, sizeof(junk));
    EXPECT_EQ(Create("Junk"), nullptr);
    EXPECT_EQ(log.Lines, (std::vector<std::string>{
                             "Error: font 'Missing' did not open from /nonexistent/font.ttf (face 0)",
                             "Error: font 'Junk' did not open from memory (face 0)",
                         }));
    const std::vector<uint8_t> data = ftReadFile(FtTestFontPath);
    Provider->MapFontToMemory("Mem", GMvFont::FF_Bold | 0x0200 | 0x8000, data.data(), unsigned(data.size()));
    f = Create("MEM", GMvFont::FF_Bold);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetFontFlags(), unsigned(GMvFont::FF_Bold | 0x0200 | 0x30));
    f->Release();

    GMvFontNameTable names;
    Provider->LoadFontNames(names);
    EXPECT_EQ(names.GetSize(), 4u);
    EXPECT_NE(names.Get(GString("Missing")), nullptr);
}

TEST_F(FT2Provider, ProviderWithExternalLibraryLeavesItAlone)
{
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    auto* p = new GMvFontProviderFT2(lib);
    p->MapFontToFile("T", 0, FtTestFontPath);
    GMvFont* f = p->CreateFont("T", 0);
    ASSERT_NE(f, nullptr);
    p->Release();  // the font keeps the provider
    EXPECT_GT(f->GetAdvance(f->GetGlyphIndex('H')), 0.0f);
    f->Release();
    EXPECT_EQ(FT_Done_FreeType(lib), 0);
}

TEST_F(FT2Provider, DejaVuMetricsEqualFreeTypeAt1024)
{
    Provider->MapFontToFile("DejaVu Sans", 0, FtDejaVuPath);
    GMvFont* f = Create("DejaVu Sans");
    ASSERT_NE(f, nullptr) << FtDejaVuPath;
    FtReferenceFace ref(FtDejaVuPath);
    ASSERT_NE(ref.Face, nullptr);
    const double u = ref.Face->units_per_EM;
    EXPECT_FLOAT_EQ(f->GetAscent(), float(ref.Face->ascender * 1024.0 / u));
    EXPECT_FLOAT_EQ(f->GetDescent(), float(-ref.Face->descender * 1024.0 / u));
    EXPECT_NEAR(f->GetLeading(), (ref.Face->height - ref.Face->ascender + ref.Face->descender) * 1024.0 / u, 1e-3);

    ASSERT_EQ(FT_Set_Pixel_Sizes(ref.Face, 1024, 1024), 0);
    for (unsigned code = 0; code < 128; ++code) {
        const unsigned index = f->GetGlyphIndex(uint16_t(code));
        ASSERT_NE(index, GMvFont::InvalidGlyph) << code;
        ASSERT_EQ(FT_Load_Glyph(ref.Face, FT_Get_Char_Index(ref.Face, code), FT_LOAD_NO_HINTING), 0);
        const FT_Glyph_Metrics& m = ref.Face->glyph->metrics;
        auto floor64 = [](long v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); };
        EXPECT_EQ(f->GetAdvance(index), float(floor64(m.horiAdvance + 32))) << code;
        GRect<float> box;
        f->GetGlyphBounds(index, &box);
        EXPECT_EQ(box.Left, float(floor64(m.horiBearingX))) << code;
        EXPECT_EQ(box.Top, float(-floor64(m.horiBearingY))) << code;
        EXPECT_EQ(box.Right, float(floor64(m.horiBearingX) + floor64(m.width))) << code;
        EXPECT_EQ(box.Bottom, float(floor64(m.height) - floor64(m.horiBearingY))) << code;
        EXPECT_EQ(f->GetGlyphWidth(index), box.Right - box.Left);
        EXPECT_EQ(f->GetGlyphHeight(index), box.Bottom - box.Top);
        EXPECT_EQ(f->GetGlyphIndex(uint16_t(code)), index);
    }
    f->Release();
}

TEST_F(FT2Provider, MissingCodeAndNoGlyphMetrics)
{
    Provider->MapFontToFile("T", 0, FtTestFontPath);
    GMvFont* f = Create("T");
    ASSERT_NE(f, nullptr);
    const unsigned missing = f->GetGlyphIndex(0x0416);
    EXPECT_NE(missing, GMvFont::InvalidGlyph);
    EXPECT_EQ(f->GetGlyphIndex(0x0416), missing);
    EXPECT_NE(f->GetGlyphIndex('H'), missing);
    EXPECT_EQ(f->GetGlyphShape(missing, 0), nullptr);  // glyph 0 is blank here
    const unsigned none = GMvFont::InvalidGlyph;
    EXPECT_EQ(f->GetAdvance(none), 512.0f);
    EXPECT_EQ(f->GetGlyphWidth(none), 512.0f);
    EXPECT_EQ(f->GetGlyphHeight(none), 1024.0f);
    GRect<float> box;
    f->GetGlyphBounds(none, &box);
    EXPECT_EQ(box.Left, 0.0f);
    EXPECT_EQ(box.Top, 0.0f);
    EXPECT_EQ(box.Right, 512.0f);
    EXPECT_EQ(box.Bottom, 1024.0f);
    EXPECT_EQ(f->GetGlyphShape(none, 0), nullptr);
    EXPECT_EQ(f->GetGlyphRaster(none, 12), nullptr);
    f->Release();
}

TEST_F(FT2Provider, KerningOfTheAuthoredPairSurvivesHintedShapes)
{
    Provider->MapFontToFile("T", 0, FtTestFontPath, 0, GMvHinting_All, GMvHinting_All, 24, 24);
    GMvFont* f = Create("T");
    ASSERT_NE(f, nullptr);
    FtReferenceFace ref(FtTestFontPath);
    ASSERT_TRUE(FT_HAS_KERNING(ref.Face));
    ASSERT_EQ(FT_Set_Pixel_Sizes(ref.Face, 1024, 1024), 0);
    FT_Vector d;
    ASSERT_EQ(FT_Get_Kerning(ref.Face, FT_Get_Char_Index(ref.Face, 'A'), FT_Get_Char_Index(ref.Face, 'V'),
                             FT_KERNING_DEFAULT, &d),
              0);
    const float before = f->GetKerningAdjustment('A', 'V');
    EXPECT_EQ(before, float(d.x >> 6));
    EXPECT_EQ(before, -80.0f);
    EXPECT_EQ(f->GetKerningAdjustment('V', 'A'), 0.0f);
    GMvShapeBase* s = f->GetGlyphShape(f->GetGlyphIndex('A'), 20);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(static_cast<GMvGlyphShapeFT2*>(s)->GetHintedGlyphSize(), 20);
    s->Release();
    EXPECT_EQ(f->GetKerningAdjustment('A', 'V'), before);
    f->Release();
}

TEST_F(FT2Provider, HintedRastersEqualFreeTypeMono)
{
    Provider->MapFontToFile("DejaVu Sans", 0, FtDejaVuPath, 0, GMvHinting_None, GMvHinting_All, 0, 64);
    GMvFont* f = Create("DejaVu Sans");
    ASSERT_NE(f, nullptr);
    FtReferenceFace ref(FtDejaVuPath);
    for (unsigned size : {9u, 16u, 24u, 40u}) {
        ASSERT_EQ(FT_Set_Pixel_Sizes(ref.Face, size, size), 0);
        for (unsigned code : {unsigned('a'), unsigned('g'), unsigned('W'), unsigned('@'), unsigned('1')}) {
            const unsigned index = f->GetGlyphIndex(uint16_t(code));
            GMvGlyphRaster* r = f->GetGlyphRaster(index, size);
            ASSERT_NE(r, nullptr) << code << " " << size;
            ASSERT_EQ(FT_Load_Glyph(ref.Face, FT_Get_Char_Index(ref.Face, code), FT_LOAD_DEFAULT), 0);
            ASSERT_EQ(FT_Render_Glyph(ref.Face->glyph, FT_RENDER_MODE_MONO), 0);
            const FT_Bitmap& bm = ref.Face->glyph->bitmap;
            ASSERT_EQ(r->Width, bm.width);
            ASSERT_EQ(r->Height, bm.rows);
            EXPECT_EQ(r->OriginX, -ref.Face->glyph->bitmap_left);
            EXPECT_EQ(r->OriginY, ref.Face->glyph->bitmap_top);
            for (unsigned y = 0; y < bm.rows; ++y)
                for (unsigned x = 0; x < bm.width; ++x) {
                    const bool set = (bm.buffer[y * bm.pitch + x / 8] >> (7 - x % 8)) & 1;
                    ASSERT_EQ(r->Raster[y * r->Width + x], set ? 255 : 0) << code << " " << x << "," << y;
                }
        }
    }
    EXPECT_EQ(f->GetGlyphRaster(f->GetGlyphIndex('a'), 65), nullptr);
    f->Release();
}

TEST_F(FT2Provider, GameSettingsHintOnlyCJKRastersUpTo24)
{
    const std::vector<uint8_t> data = ftReadFile(FtTestFontPath);
    Provider->MapFontToMemory("T", 0, data.data(), unsigned(data.size()), 0, GMvHinting_None, GMvHinting_CJK, 24, 24);
    GMvFont* f = Create("T");
    ASSERT_NE(f, nullptr);
    const unsigned cjk = f->GetGlyphIndex(0x4E00), h = f->GetGlyphIndex('H');
    EXPECT_TRUE(f->IsHintedRasterGlyph(cjk, 24));
    EXPECT_NE(f->GetGlyphRaster(cjk, 24), nullptr);
    EXPECT_EQ(f->GetGlyphRaster(cjk, 25), nullptr);
    EXPECT_EQ(f->GetGlyphRaster(h, 12), nullptr);
    for (unsigned index : {cjk, h})
        for (unsigned size : {0u, 12u, 24u, 25u}) {
            EXPECT_FALSE(f->IsHintedVectorGlyph(index, size));
            GMvShapeBase* s = f->GetGlyphShape(index, size);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(static_cast<GMvGlyphShapeFT2*>(s)->GetHintedGlyphSize(), 0);
            s->Release();
        }
    f->Release();
}

TEST_F(FT2Provider, ConicGlyphBecomesCurves)
{
    Provider->MapFontToFile("T", 0, FtTestFontPath);
    GMvFont* f = Create("T");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Create(nullptr), nullptr);
    GMvShapeBase* s = f->GetGlyphShape(f->GetGlyphIndex('O'), 0);
    ASSERT_NE(s, nullptr);
    GMvShapeBase::PathsIterator* it = s->GetPathsIterator();
    GMvShapeBase::PathsIterator::StateInfo info;
    unsigned starts = 0, curves = 0, lines = 0;
    while (it->GetNext(&info)) {
        starts += info.St == GMvShapeBase::PathsIterator::State_PathStart;
        if (info.St == GMvShapeBase::PathsIterator::State_Edge) (info.Curve ? curves : lines)++;
    }
    it->Release();
    s->Release();
    EXPECT_EQ(starts, 2u);
    EXPECT_EQ(curves, 8u);
    EXPECT_EQ(lines, 0u);
    f->Release();
}
