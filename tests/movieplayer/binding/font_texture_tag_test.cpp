#include "movieplayer/binding/font_resource_creator.h"
#include "movieplayer/binding/font_texture_tag.h"

#include "movieplayer/fonts/font.h"
#include "movieplayer/binding/fake_font.h"
#include "movieplayer/fonts/texture_glyph.h"
#include "movieplayer/loader/tag_test_fixture.h"

using namespace moviewriter;

namespace {

// A stand-in font tag: id and glyph count.
void FontLoader(GMvLoadProcess* p, const GMvTagInfo&)
{
    const uint16_t id = p->GetStream()->ReadU16();
    const uint16_t glyphs = p->GetStream()->ReadU16();
    GMvFont* font = new FakeFont("f", 0, glyphs, glyphs > 0);
    p->AddFontDataResource(id, GMvFontResourceCreator::MakeData(font));
    font->Release();
}

std::vector<uint8_t> Font(uint16_t id, uint16_t glyphs)
{
    return {uint8_t(id), uint8_t(id >> 8), uint8_t(glyphs), uint8_t(glyphs >> 8)};
}

TextureGlyphRecord Glyph(float k)
{
    return {k, k + 0.1f, k + 0.2f, k + 0.3f, -k, k * 2};
}

class FontTextureTagTest : public TagLoadTest {
protected:
    void SetUp() override
    {
        TagLoadTest::SetUp();
        Tables.SWF[10] = FontLoader;
        Tables.GMV[2] = GMv_FontTextureInfoLoader;
    }
    GMvTextureGlyphData* GlyphData(uint32_t fontId) const
    {
        GMvFont* font = Data()->GetFontData(fontId);
        return font ? font->GetTextureGlyphData() : nullptr;
    }
};

TEST_F(FontTextureTagTest, TwoTexturesFeedOneGlyphData)
{
    FontTexture a;
    a.textureId = 0x60001;
    a.url = "fonts/t1.tga";
    a.width = 512, a.height = 256, a.padPixels = 4, a.nominalSize = 40;
    a.glyphs = {Glyph(1), Glyph(2)};
    a.fonts = {{5, {{0, 1}, {3, 0}}}};
    FontTexture b = a;
    b.textureId = 0x60002;
    b.url = "fonts/t2.tga";
    b.width = 64;
    b.glyphs = {Glyph(7)};
    b.fonts = {{5, {{1, 0}}}};
    Load({{10, Font(5, 4)}, {1002, FontTextureBody(a)}, {1002, FontTextureBody(b)}});

    GMvTextureGlyphData* data = GlyphData(5);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->IsCreatedFromFile());
    EXPECT_EQ(data->GetTextureGlyphCount(), 4u);
    // The first tag made the data; the second only added to it.
    EXPECT_EQ(data->NominalSize, 40);
    EXPECT_EQ(data->PadPixels, 4);
    EXPECT_EQ(data->TextureWidth, 512);
    EXPECT_EQ(data->TextureHeight, 256);
    ASSERT_EQ(data->GetTextures().size(), 2u);
    GMvResourceHandle h1, h2;
    ASSERT_TRUE(Data()->GetResourceHandle(&h1, 0x60001));
    ASSERT_TRUE(Data()->GetResourceHandle(&h2, 0x60002));
    EXPECT_EQ(data->GetTextures().at(0x60001).GetBindIndex(), h1.GetBindIndex());
    EXPECT_EQ(data->GetTextures().at(0x60002).GetBindIndex(), h2.GetBindIndex());
    // Font textures are image files of use 3.
    auto* info = PayloadOf<GMvImageFileInfo>(0x60002, &GMvImageFileResourceCreator::Instance);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->ImageUse, 3u);
    EXPECT_STREQ(info->Path.ToCStr(), "fonts/t2.tga");

    const GMvTextureGlyph* g0 = data->GetTextureGlyph(0);
    EXPECT_FLOAT_EQ(g0->UvBounds[0], 2.0f);
    EXPECT_FLOAT_EQ(g0->UvBounds[3], 2.3f);
    EXPECT_FLOAT_EQ(g0->UvOrigin[0], -2.0f);
    EXPECT_FLOAT_EQ(g0->UvOrigin[1], 4.0f);
    EXPECT_EQ(g0->ImageHandle.GetBindIndex(), h1.GetBindIndex());
    EXPECT_FLOAT_EQ(data->GetTextureGlyph(1)->UvBounds[0], 7.0f);
    EXPECT_EQ(data->GetTextureGlyph(1)->ImageHandle.GetBindIndex(), h2.GetBindIndex());
    EXPECT_EQ(data->GetTextureGlyph(2)->ImageHandle.GetBindIndex(), -1);  // untouched default
    EXPECT_FLOAT_EQ(data->GetTextureGlyph(3)->UvBounds[0], 1.0f);
}

TEST_F(FontTextureTagTest, RecordsAfterOddOnesStayReadable)
{
    FontTexture t;
    t.textureId = 0x60003;
    t.url = "t.tga";
    t.glyphs = {Glyph(1)};
    t.fonts = {
        {99, {{0, 0}, {1, 0}}},          // no such font: entries skipped
        {6, {}},                         // zero entries: the texture is still added
        {7, {{9, 0}, {0, 5}, {1, 0}}},  // glyph 9 beyond the font, record 5 beyond the tag
    };
    Load({{10, Font(6, 2)}, {10, Font(7, 2)}, {1002, FontTextureBody(t)}});
    ASSERT_NE(GlyphData(6), nullptr);
    EXPECT_EQ(GlyphData(6)->GetTextures().size(), 1u);
    GMvTextureGlyphData* seven = GlyphData(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->GetTextures().size(), 1u);
    EXPECT_FLOAT_EQ(seven->GetTextureGlyph(0)->UvBounds[0], 0.0f);
    EXPECT_FLOAT_EQ(seven->GetTextureGlyph(1)->UvBounds[0], 1.0f);
    EXPECT_EQ(Data()->GetLoadState(), GMvMovieDataDef::LS_LoadFinished);
}

TEST_F(FontTextureTagTest, NoRecordsMeansNoGlyphs)
{
    FontTexture t;
    t.textureId = 0x60004;
    t.url = "t.tga";
    t.fonts = {{8, {{0, 0}, {1, 1}}}};
    Load({{10, Font(8, 2)}, {1002, FontTextureBody(t)}});
    ASSERT_NE(GlyphData(8), nullptr);
    for (unsigned i = 0; i < 2; ++i) EXPECT_EQ(GlyphData(8)->GetTextureGlyph(i)->ImageHandle.GetBindIndex(), -1);
}

TEST_F(FontTextureTagTest, RefusedTextureNameAddsNoTexture)
{
    FontTexture t;
    t.textureId = 0x60005;
    t.url = "../t.tga";
    t.fonts = {{8, {}}};
    Load({{10, Font(8, 2)}, {1002, FontTextureBody(t)}});
    EXPECT_EQ(ErrorsContaining("refused the file name"), 1u);
    ASSERT_NE(GlyphData(8), nullptr);
    EXPECT_TRUE(GlyphData(8)->GetTextures().empty());
}

TEST_F(FontTextureTagTest, CountsBeyondTheTagAreCut)
{
    // Claims 60000 glyph records and holds none.
    Writer w;
    w.U32(0x60006);
    w.U16(0);
    w.StringWithLength("t.tga");
    w.U16(8), w.U16(8), w.U8(1), w.U16(12);
    w.U16(60000);
    Load({{10, Font(8, 2)}, {1002, w.Take()}});
    EXPECT_EQ(Data()->GetLoadState(), GMvMovieDataDef::LS_LoadFinished);
    EXPECT_EQ(GlyphData(8), nullptr);
}

}  // namespace
