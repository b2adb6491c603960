#include "movieplayer/style/fill_style.h"

#include <gtest/gtest.h>

#include "movieplayer/style/style_fixture.h"
#include "tools/movie/movie_style_writer.h"

namespace {

namespace mw = moviewriter;

constexpr uint8_t Marker = 0xA5;

mw::FillStyle Solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    mw::FillStyle s;
    s.type = 0x00;
    s.color = {r, g, b, a};
    return s;
}

mw::FillStyle Gradient(uint8_t type, std::vector<mw::GradientRecord> records, uint8_t spread = 0, uint8_t interp = 0)
{
    mw::FillStyle s;
    s.type = type;
    s.records = std::move(records);
    s.spread = spread;
    s.interpolation = interp;
    return s;
}

// Bytes of the styles followed by a marker, to show where reading stopped.
std::vector<uint8_t> FillBytes(const std::vector<mw::FillStyle>& styles, int tag)
{
    mw::Writer w;
    for (const auto& s : styles) mw::WriteFillStyle(w, s, tag);
    w.U8(Marker);
    return w.Take();
}

class FillStyleRead : public StyleTest {};

TEST_F(FillStyleRead, SolidColoursByTagAndTheirAlphaFlag)
{
    struct Case {
        int tag;
        uint8_t alpha;
        uint32_t color;
        uint8_t flags;
    };
    const Case cases[] = {
        {2, 10, 0xFF102030, 0},  // RGB: alpha is not written, reads 255
        {22, 254, 0xFF102030, 0}, {32, 255, 0xFF102030, 0}, {32, 254, 0xFE102030, 2}, {83, 0, 0x00102030, 2},
    };
    for (const Case& c : cases) {
        MemoryStyleReader reader(FillBytes({Solid(0x10, 0x20, 0x30, c.alpha)}, c.tag));
        GMvFillStyle style;
        style.Read(&reader, c.tag);
        EXPECT_TRUE(style.IsSolidFill());
        EXPECT_EQ(style.GetColor().Raw, c.color) << "tag " << c.tag;
        EXPECT_EQ(style.GetFlags(), c.flags) << "tag " << c.tag;
        EXPECT_EQ(reader.Stream->ReadU8(), Marker) << "tag " << c.tag;
    }
}

TEST_F(FillStyleRead, GradientHeaderByte)
{
    struct Case {
        uint8_t spread, interp, count;
        uint8_t headerByte;
        bool linearRGB;
    };
    const Case cases[] = {
        {0, 1, 2, 0x12, true},
        {0, 0, 2, 0x02, false},
        {3, 0, 3, 0xC3, false},
        {2, 3, 1, 0xB1, true},  // interpolation 3: only bit 4 is tested
    };
    for (const Case& c : cases) {
        std::vector<mw::GradientRecord> records;
        for (unsigned i = 0; i < c.count; ++i) records.push_back({uint8_t(i * 100), {uint8_t(i), 2, 3, 255}});
        const auto bytes = FillBytes({Gradient(0x10, records, c.spread, c.interp)}, 32);
        ASSERT_EQ(bytes[2], c.headerByte) << "writer layout";  // type, 1-byte identity matrix, header
        MemoryStyleReader reader(bytes);
        GMvFillStyle style;
        style.Read(&reader, 32);
        ASSERT_TRUE(style.IsGradientFill());
        const GMvGradientData* g = style.GetGradientData();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->GetRecordCount(), c.count);
        EXPECT_EQ(g->IsLinearRGB(), c.linearRGB);
        EXPECT_EQ((style.GetFlags() & 1) != 0, c.linearRGB);
        EXPECT_EQ((*g)[c.count - 1].Ratio, (c.count - 1) * 100);
        EXPECT_EQ((*g)[c.count - 1].Color.GetRed(), c.count - 1u);
        EXPECT_EQ(reader.Stream->ReadU8(), Marker);
    }
}

TEST_F(FillStyleRead, GradientRecordAlphaAndFocalPoint)
{
    {  // DefineShape2 records carry no alpha.
        MemoryStyleReader reader(FillBytes({Gradient(0x12, {{0, {1, 2, 3, 7}}, {255, {4, 5, 6, 7}}})}, 22));
        GMvFillStyle style;
        style.Read(&reader, 22);
        EXPECT_EQ(style.GetFlags() & 2, 0);
        EXPECT_EQ((*style.GetGradientData())[1].Color.Raw, 0xFF040506u);
    }
    {
        MemoryStyleReader reader(FillBytes({Gradient(0x12, {{0, {1, 2, 3, 255}}, {255, {4, 5, 6, 254}}})}, 32));
        GMvFillStyle style;
        style.Read(&reader, 32);
        EXPECT_EQ(style.GetFlags() & 2, 2);
    }
    {
        mw::FillStyle focal = Gradient(0x13, {{0, {0, 0, 0, 255}}, {255, {9, 9, 9, 255}}});
        mw::Writer w;
        mw::WriteFillStyle(w, focal, 83);
        std::vector<uint8_t> bytes = w.Take();
        bytes.end()[-2] = 0x80;  // focal point bytes 0x80 0xFF: -128 / 256
        bytes.end()[-1] = 0xFF;
        bytes.push_back(Marker);
        MemoryStyleReader reader(bytes);
        GMvFillStyle style;
        style.Read(&reader, 83);
        EXPECT_EQ(style.GetGradientData()->GetFocalRatio(), -0.5f);
        EXPECT_EQ(reader.Stream->ReadU8(), Marker);
    }
}

TEST_F(FillStyleRead, GradientIdsInReadingOrderAndExportedImages)
{
    const auto bytes = FillBytes(
        {Gradient(0x10, {{0, {}}, {255, {}}}), Solid(1, 1, 1), Gradient(0x12, {{0, {}}}), Gradient(0x13, {{0, {}}})},
        32);
    {
        MemoryStyleReader reader(bytes);
        GMvFillStyle styles[4];
        for (auto& s : styles) s.Read(&reader, 32);
        EXPECT_EQ(reader.Added, (std::vector<uint32_t>{0x50000, 0x50001, 0x50002}));
        EXPECT_TRUE(reader.LookedUp.empty());
        ASSERT_EQ(reader.AddedData.size(), 3u);
        EXPECT_EQ(reader.AddedData[1].GetCreator(), &GMvGradientImageResourceCreator::Instance);
        EXPECT_EQ(reader.AddedData[1].GetPayload(), styles[2].GetGradientData());
        EXPECT_EQ(styles[2].GetImageHandle().GetBindIndex(), 1) << "the returned handle is taken";
        EXPECT_EQ(reader.Stream->ReadU8(), Marker);
    }
    {  // Gradient textures exported: images are looked up under the same ids.
        MemoryStyleReader reader(bytes);
        reader.Exported = true;
        GPtr<GMvImageResource> image = ImageResource(256, 1);
        reader.Resources[0x50001] = GMvResourceHandle(static_cast<GMvResource*>(image.GetPtr()));
        GMvFillStyle styles[4];
        for (auto& s : styles) s.Read(&reader, 32);
        EXPECT_EQ(reader.LookedUp, (std::vector<uint32_t>{0x50000, 0x50001, 0x50002}));
        EXPECT_TRUE(reader.Added.empty());
        EXPECT_EQ(styles[0].GetImageHandle().GetResourcePtr(), nullptr);
        EXPECT_EQ(styles[2].GetImageHandle().GetResourcePtr(), image.GetPtr());
    }
}

TEST_F(FillStyleRead, BitmapFillsAndTheRepeatingSet)
{
    std::vector<mw::FillStyle> styles;
    for (uint8_t type : {0x40, 0x41, 0x42, 0x43}) {
        mw::FillStyle s;
        s.type = type;
        s.bitmapId = uint16_t(type);  // ids 64..67
        s.matrix.hasScale = true;
        s.matrix.scaleX = s.matrix.scaleY = 20 << 16;
        s.matrix.translateX = 100;
        styles.push_back(s);
    }
    mw::FillStyle missing;
    missing.type = 0x40;
    missing.bitmapId = 999;
    styles.push_back(missing);
    MemoryStyleReader reader(FillBytes(styles, 32));
    for (int id = 0x40; id <= 0x43; ++id) reader.Resources[uint32_t(id)] = GMvResourceHandle(id - 0x40 + 10);
    GMvFillStyle read[5];
    for (auto& s : read) s.Read(&reader, 32);
    EXPECT_EQ(reader.Repeating, (std::vector<int>{10, 12})) << "0x40 and 0x42 repeat";
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(read[i].IsImageFill());
        EXPECT_EQ(read[i].GetImageHandle().GetBindIndex(), 10 + i);
        EXPECT_EQ(read[i].GetFlags(), 2);
        EXPECT_EQ(read[i].GetFillMatrix().M[0][0], 20.0f);
        EXPECT_EQ(read[i].GetFillMatrix().M[0][2], 100.0f);
    }
    EXPECT_EQ(read[4].GetImageHandle().GetResourcePtr(), nullptr);
    EXPECT_FALSE(read[4].GetImageHandle().IsIndex());
    EXPECT_EQ(reader.Stream->ReadU8(), Marker);
}

// Line styles.

TEST_F(FillStyleRead, LineStyles)
{
    struct Case {
        const char* name;
        int tag;
        mw::LineStyle line;
        uint16_t flags;
        float miter;
        uint32_t color;
        bool complexFill;
    };
    mw::LineStyle plain;
    plain.width = 40;
    plain.color = {1, 2, 3, 4};
    mw::LineStyle miterFill = plain;
    miterFill.flags = 0x0028;
    miterFill.miterLimit = 0x0180;
    miterFill.fill = Solid(9, 8, 7, 6);
    mw::LineStyle join3 = plain;
    join3.flags = 0x0030;
    join3.miterLimit = 0x0300;
    join3.writeMiter = 1;
    mw::LineStyle gradientFill = plain;
    gradientFill.flags = 0x0008 | 0x0010;
    gradientFill.fill = Gradient(0x10, {{0, {50, 60, 70, 80}}, {255, {0, 0, 0, 255}}});
    mw::LineStyle emptyGradient = plain;
    emptyGradient.flags = 0x0008;
    emptyGradient.fill = Gradient(0x12, {});
    const Case cases[] = {
        {"RGB", 22, plain, 0, 1.0f, 0xFF010203, false},
        {"RGBA", 32, plain, 0, 1.0f, 0x04010203, false},
        {"shape4 colour", 83, plain, 0, 1.0f, 0x04010203, false},
        {"miter and fill", 83, miterFill, 0x0028, 1.5f, 0x06090807, true},
        {"join 3 reads a miter", 83, join3, 0x0030, 3.0f, 0x04010203, false},
        {"gradient fill colour", 83, gradientFill, 0x0018, 1.0f, 0x50323C46, true},
        {"gradient without records", 83, emptyGradient, 0x0008, 1.0f, 0, true},
    };
    for (const Case& c : cases) {
        mw::Writer w;
        mw::WriteLineStyle(w, c.line, c.tag);
        w.U8(Marker);
        MemoryStyleReader reader(w.Take());
        GMvLineStyle style;
        style.Read(&reader, c.tag);
        EXPECT_EQ(style.GetWidth(), 40u) << c.name;
        EXPECT_EQ(style.GetStyleFlags(), c.flags) << c.name;
        EXPECT_EQ(style.GetMiterFactor(), c.miter) << c.name;
        EXPECT_EQ(style.GetColor().Raw, c.color) << c.name;
        EXPECT_EQ(style.GetComplexFill() != nullptr, c.complexFill) << c.name;
        EXPECT_EQ(reader.Stream->ReadU8(), Marker) << c.name;
    }
    mw::Writer w;
    mw::WriteLineStyle(w, join3, 83);
    MemoryStyleReader reader(w.Take());
    GMvLineStyle style;
    style.Read(&reader, 83);
    EXPECT_EQ(style.GetJoin(), 3u);
}

TEST_F(FillStyleRead, LineStyleCopiesOwnTheirComplexFill)
{
    GMvLineStyle a;
    a.Width = 7;
    GMvFillStyle* fill = a.CreateComplexFill();
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(a.CreateComplexFill(), fill);
    fill->SetColor(GColor(0x11223344u));
    GMvLineStyle b(a);
    ASSERT_NE(b.GetComplexFill(), nullptr);
    EXPECT_NE(b.GetComplexFill(), a.GetComplexFill());
    EXPECT_EQ(b.GetComplexFill()->GetColor().Raw, 0x11223344u);
    GMvLineStyle c;
    c = b;
    EXPECT_EQ(c.Width, 7u);
    EXPECT_NE(c.GetComplexFill(), b.GetComplexFill());
    c.Apply(Renderer.GetPtr());
    EXPECT_EQ(Renderer->LineColors.size(), 1u);
}

// Fill textures and the renderer fill.

class FillTextureTest : public StyleTest {
protected:
    GMvFillStyle GradientStyle(uint8_t type)
    {
        GPtr<GMvGradientData> g = GPtr<GMvGradientData>::Adopt(new GMvGradientData(type, 2, false));
        (*g)[0].Ratio = 0;
        (*g)[0].Color = GColor(0xFF000000u);
        (*g)[1].Ratio = 255;
        (*g)[1].Color = GColor(0xFFFFFFFFu);
        GMvFillStyle s;
        s.SetGradientFill(type, g.GetPtr(), GMatrix2D());
        return s;
    }
};

TEST_F(FillTextureTest, GradientSquareMapsToTextureSpace)
{
    struct Case {
        uint8_t type;
        float x, y, u, v;
    };
    const Case cases[] = {
        {0x10, 0, 0, 0.5f, 0.0f},     {0x12, 0, 0, 0.5f, 0.5f},          {0x13, 0, 0, 0.5f, 0.5f},
        {0x10, 16384, 0, 1.0f, 0.0f}, {0x12, -16384, 16384, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        GMvFillStyle style = GradientStyle(c.type);
        GRenderer::FillTexture fill;
        ASSERT_TRUE(style.GetFillTexture(&fill, Context, 1.0f)) << int(c.type);
        EXPECT_NE(fill.pTexture, nullptr);
        EXPECT_EQ(fill.WrapMode, GRenderer::Wrap_Clamp);
        EXPECT_EQ(fill.SampleMode, GRenderer::Sample_Linear);
        const GPoint<float> uv = Apply(fill.TextureMatrix, c.x, c.y);
        EXPECT_FLOAT_EQ(uv.x, c.u) << int(c.type);
        EXPECT_FLOAT_EQ(uv.y, c.v) << int(c.type);
    }
}

TEST_F(FillTextureTest, GradientMatricesComposeFillThenOptionalThenScale)
{
    GMvFillStyle style = GradientStyle(0x10);
    // A fill matrix of scale 0.5 (gradient square of 16384 twips), moved by 100 px.
    GPtr<GMvGradientData> g(style.GetGradientData());
    style.SetGradientFill(0x10, g.GetPtr(), GMatrix2D(0.5f, 0, 100, 0, 0.5f, 0));
    EXPECT_EQ(style.GetFillMatrix().M[0][2], 2000.0f) << "translation in pixels becomes twips";
    EXPECT_EQ(style.GetFillMatrix().M[0][0], 0.5f);
    const GMatrix2D optional(2, 0, 0, 0, 2, 0);
    GRenderer::FillTexture fill;
    ASSERT_TRUE(style.GetFillTexture(&fill, Context, 4.0f, &optional));
    // Vertex x = 1000 is 4000 after the scale, 2000 - 4000 = -2000... inverse of (2 x fill): x / 2 / 0.5 - 2000.
    const float shape = 1000.0f * 4.0f;
    const float square = (shape / 2.0f - 2000.0f) / 0.5f;
    EXPECT_FLOAT_EQ(Apply(fill.TextureMatrix, 1000.0f, 0).x, square / 32768.0f + 0.5f);
}

TEST_F(FillTextureTest, GradientImageIsMadeOnceAndSharedBetweenEqualStyles)
{
    GMvFillStyle a = GradientStyle(0x12);
    GMvFillStyle b = GradientStyle(0x12);
    GRenderer::FillTexture fa, fb, fa2;
    ASSERT_TRUE(a.GetFillTexture(&fa, Context, 1.0f));
    ASSERT_TRUE(b.GetFillTexture(&fb, Context, 1.0f));
    ASSERT_TRUE(a.GetFillTexture(&fa2, Context, 1.0f));
    EXPECT_EQ(fa.pTexture, fb.pTexture);
    EXPECT_EQ(fa2.pTexture, fa.pTexture);
    EXPECT_EQ(Renderer->CreateTextureCalls, 1);
    ASSERT_NE(a.GetImageHandle().GetResourcePtr(), nullptr);
    EXPECT_EQ(a.GetImageHandle().GetResourcePtr(), b.GetImageHandle().GetResourcePtr());

    // Without a library nothing can be made, and the next draw tries again.
    GMvFillStyle c = GradientStyle(0x10);
    GMvDisplayContext noLib = Context;
    noLib.pWeakLib = nullptr;
    GRenderer::FillTexture fc;
    EXPECT_FALSE(c.GetFillTexture(&fc, noLib, 1.0f));
    EXPECT_TRUE(c.GetFillTexture(&fc, Context, 1.0f));
}

TEST_F(FillTextureTest, BindingIndexHandlesResolveThroughTheBinding)
{
    MemoryStyleReader reader(FillBytes({Gradient(0x10, {{0, {}}, {255, {255, 255, 255, 255}}})}, 32));
    GMvFillStyle style;
    style.Read(&reader, 32);
    ASSERT_TRUE(style.GetImageHandle().IsIndex());
    GRenderer::FillTexture fill;
    EXPECT_FALSE(style.GetFillTexture(&fill, Context, 1.0f)) << "an unbound index is not made here";
    EXPECT_EQ(Renderer->CreateTextureCalls, 0);

    GMvResourceBindData bound;
    bound.pResource = ImageResource(256, 1).GetPtr();
    ASSERT_TRUE(Binding->SetBindData(0, bound));
    Binding->Freeze();
    ASSERT_TRUE(style.GetFillTexture(&fill, Context, 1.0f));
    EXPECT_EQ(Renderer->CreateTextureCalls, 1);
    EXPECT_EQ(style.GetImageInfo(Context), static_cast<GMvImageResource*>(bound.pResource.GetPtr())->GetImageInfo());
}

TEST_F(FillTextureTest, BitmapWrapAndSampleModes)
{
    struct Case {
        uint8_t type;
        GRenderer::BitmapWrapMode wrap;
        GRenderer::BitmapSampleMode sample;
    };
    const Case cases[] = {
        {0x40, GRenderer::Wrap_Repeat, GRenderer::Sample_Linear},
        {0x41, GRenderer::Wrap_Clamp, GRenderer::Sample_Linear},
        {0x42, GRenderer::Wrap_Repeat, GRenderer::Sample_Point},
        {0x43, GRenderer::Wrap_Clamp, GRenderer::Sample_Point},
        {0x44, GRenderer::Wrap_Repeat, GRenderer::Sample_Linear},
    };
    GPtr<GMvImageResource> image = ImageResource(64, 32);
    for (const Case& c : cases) {
        GMvFillStyle style;
        style.SetImageFill(c.type, image.GetPtr(), GMatrix2D());
        GRenderer::FillTexture fill;
        ASSERT_TRUE(style.GetFillTexture(&fill, Context, 1.0f)) << int(c.type);
        EXPECT_EQ(fill.WrapMode, c.wrap) << int(c.type);
        EXPECT_EQ(fill.SampleMode, c.sample) << int(c.type);
        // Image pixels are 20 twips; (32, 16) px is the centre of the 64 x 32 image.
        const GPoint<float> uv = Apply(fill.TextureMatrix, 640.0f, 320.0f);
        EXPECT_FLOAT_EQ(uv.x, 0.5f);
        EXPECT_FLOAT_EQ(uv.y, 0.5f);
    }
}

TEST_F(FillTextureTest, SubImageRectanglesShiftBitmapCoordinates)
{
    GPtr<GMvImageResource> base = ImageResource(100, 50);
    GPtr<GSubImageInfo> sub =
        GPtr<GSubImageInfo>::Adopt(base->GetImageInfo()->CreateSubImage(GRect<int>(10, 20, 40, 50), nullptr));
    GPtr<GMvImageResource> part =
        GPtr<GMvImageResource>::Adopt(new GMvImageResource(sub.GetPtr(), GMvResourceKey(), 1));
    GMvFillStyle style;
    style.SetImageFill(0x41, part.GetPtr(), GMatrix2D());
    GRenderer::FillTexture fill;
    ASSERT_TRUE(style.GetFillTexture(&fill, Context, 2.0f));
    // Vertex (50, 0) at scale 2 is 100 twips = 5 px into the part, 15 px into the base.
    const GPoint<float> uv = Apply(fill.TextureMatrix, 50.0f, 0.0f);
    EXPECT_FLOAT_EQ(uv.x, 15.0f / 100.0f);
    EXPECT_FLOAT_EQ(uv.y, 20.0f / 50.0f);
}

TEST_F(FillTextureTest, MissingOrEmptyImagesGiveNoTexture)
{
    GMvFillStyle none;
    none.SetImageFill(0x40, nullptr, GMatrix2D());
    GRenderer::FillTexture fill;
    EXPECT_FALSE(none.GetFillTexture(&fill, Context, 1.0f));

    // A zero-sized image has nothing to divide by: no texture, none made.
    GPtr<GImageInfo> empty = GPtr<GImageInfo>::Adopt(new GImageInfo(static_cast<GImage*>(nullptr), false));
    GPtr<GMvImageResource> zero =
        GPtr<GMvImageResource>::Adopt(new GMvImageResource(empty.GetPtr(), GMvResourceKey(), 1));
    GMvFillStyle style;
    style.SetImageFill(0x41, zero.GetPtr(), GMatrix2D());
    EXPECT_FALSE(style.GetFillTexture(&fill, Context, 1.0f));
    EXPECT_EQ(Renderer->CreateTextureCalls, 0);

    GMvFillStyle solid;
    EXPECT_FALSE(solid.GetFillTexture(&fill, Context, 1.0f));
    GMvDisplayContext noRenderer;
    GMvFillStyle image;
    image.SetImageFill(0x40, ImageResource(2, 2).GetPtr(), GMatrix2D());
    EXPECT_FALSE(image.GetFillTexture(&fill, noRenderer, 1.0f));
}

TEST_F(FillTextureTest, ApplySetsColourOrBitmapOrNothing)
{
    GMvFillStyle solid;
    solid.SetColor(GColor(0x80102030u));
    solid.Apply(Context, 1.0f);
    ASSERT_EQ(Renderer->FillColors.size(), 1u);
    EXPECT_EQ(Renderer->FillColors[0], 0x80102030u);

    GMvFillStyle gradient = GradientStyle(0x12);
    gradient.Apply(Context, 1.0f);
    ASSERT_EQ(Renderer->Bitmaps.size(), 1u);
    EXPECT_NE(Renderer->Bitmaps[0].pTexture, nullptr);

    GMvFillStyle missing;
    missing.SetImageFill(0x41, nullptr, GMatrix2D());
    missing.Apply(Context, 1.0f);
    EXPECT_EQ(Renderer->FillCalls(), 2u) << "no texture: the renderer's fill is left alone";
}

// Copies, fill changes and morph blends.

TEST_F(FillTextureTest, CopiesShareGradientsAndSetGradientFillKeepsTheSameOne)
{
    GMvFillStyle a = GradientStyle(0x10);
    GMvGradientData* g = a.GetGradientData();
    EXPECT_EQ(g->GetRefCount(), 1);
    {
        GMvFillStyle b(a);
        GMvFillStyle c;
        c = b;
        EXPECT_EQ(g->GetRefCount(), 3);
        c.SetFillType(0x00);
        EXPECT_EQ(g->GetRefCount(), 2);
        EXPECT_EQ(c.GetGradientData(), nullptr);
    }
    EXPECT_EQ(g->GetRefCount(), 1);
    a.SetGradientFill(0x12, g, GMatrix2D(1, 0, 3, 0, 1, 4));
    EXPECT_EQ(a.GetFillType(), 0x10) << "same gradient: only the matrix changes";
    EXPECT_EQ(g->GetRefCount(), 1);
    EXPECT_EQ(a.GetFillMatrix().M[1][2], 80.0f);
}

TEST_F(FillTextureTest, SetLerpBlendsSolidsGradientsAndBitmaps)
{
    GMvFillStyle red, blue, out;
    red.SetColor(GColor(0xFFFF0000u));
    blue.SetColor(GColor(0x000000FFu));
    out.SetLerp(red, blue, 0.5f);
    EXPECT_EQ(out.GetColor().Raw, GColor::Blend(GColor(0xFFFF0000u), GColor(0x000000FFu), 0.5f).Raw);

    // Start with three records, end with two: only two blend.
    GPtr<GMvGradientData> g3 = GPtr<GMvGradientData>::Adopt(new GMvGradientData(0x13, 3, true));
    GPtr<GMvGradientData> g2 = GPtr<GMvGradientData>::Adopt(new GMvGradientData(0x13, 2, false));
    for (unsigned i = 0; i < 3; ++i) (*g3)[i].Ratio = uint8_t(i * 10), (*g3)[i].Color = GColor(0xFF000000u);
    (*g2)[0].Ratio = 100, (*g2)[0].Color = GColor(0xFFFFFFFFu);
    (*g2)[1].Ratio = 255, (*g2)[1].Color = GColor(0xFFFFFFFFu);
    g3->SetFocalRatio(-1.0f);
    g2->SetFocalRatio(1.0f);
    GMvFillStyle start, end, morph;
    start.SetGradientFill(0x13, g3.GetPtr(), GMatrix2D(1, 0, 0, 0, 1, 0));
    end.SetGradientFill(0x13, g2.GetPtr(), GMatrix2D(3, 0, 10, 0, 3, 0));
    GRenderer::FillTexture fill;
    ASSERT_TRUE(start.GetFillTexture(&fill, Context, 1.0f));  // gives start an image handle
    const int startRefs = g3->GetRefCount();
    for (float t : {0.25f, 0.75f}) {
        morph.SetLerp(start, end, t);
        const GMvGradientData* m = morph.GetGradientData();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetRecordCount(), 2u);
        EXPECT_EQ((*m)[0].Ratio, unsigned(100.0f * t + 0.5f));
        EXPECT_EQ((*m)[1].Ratio, unsigned(10.0f + 245.0f * t + 0.5f));
        EXPECT_EQ((*m)[1].Color.Raw, GColor::Blend(GColor(0xFF000000u), GColor(0xFFFFFFFFu), t).Raw);
        EXPECT_FLOAT_EQ(m->GetFocalRatio(), -1.0f + 2.0f * t);
        EXPECT_FALSE(m->IsLinearRGB()) << "the flag comes from the start style's flags";
        EXPECT_EQ(morph.GetImageHandle().GetResourcePtr(), nullptr) << "the blend gets its own image";
        EXPECT_FLOAT_EQ(morph.GetFillMatrix().M[0][0], 1.0f + 2.0f * t);
        EXPECT_FLOAT_EQ(morph.GetFillMatrix().M[0][2], 200.0f * t);
    }
    EXPECT_EQ(g3->GetRefCount(), startRefs) << "blends make gradients of their own";

    GPtr<GMvImageResource> image = ImageResource(4, 4);
    GMvFillStyle bitmapA, bitmapB, blended;
    bitmapA.SetImageFill(0x41, image.GetPtr(), GMatrix2D());
    bitmapB.SetImageFill(0x41, nullptr, GMatrix2D(2, 0, 0, 0, 2, 0));
    blended.SetLerp(bitmapA, bitmapB, 1.0f);
    EXPECT_EQ(blended.GetImageHandle().GetResourcePtr(), image.GetPtr());
    EXPECT_FLOAT_EQ(blended.GetFillMatrix().M[1][1], 40.0f);
}

}  // namespace
