#include "movieplayer/loader/bitmap_tags.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include "movieplayer/loader/tag_test_fixture.h"

using namespace moviewriter;

namespace {

std::vector<uint8_t> Pack(const std::vector<uint8_t>& raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

// JPEG streams made by the library itself: a whole file, or the tables and
// an abbreviated image that needs them.
struct JpegParts {
    std::vector<uint8_t> whole, tables, image;
};

std::vector<uint8_t> Drain(unsigned char* buffer, unsigned long size)
{
    std::vector<uint8_t> out(buffer, buffer + size);
    free(buffer);
    return out;
}

JpegParts EncodeJpeg(const std::vector<uint8_t>& rgb, unsigned w, unsigned h)
{
    JpegParts parts;
    for (int pass = 0; pass < 2; ++pass) {
        jpeg_compress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        c.image_width = w;
        c.image_height = h;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 100, TRUE);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        if (pass == 1) {
            jpeg_mem_dest(&c, &buffer, &size);
            jpeg_write_tables(&c);
            parts.tables = Drain(buffer, size);
            buffer = nullptr, size = 0;
            jpeg_suppress_tables(&c, TRUE);
        }
        jpeg_mem_dest(&c, &buffer, &size);
        jpeg_start_compress(&c, pass == 0);
        while (c.next_scanline < h) {
            JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(c.next_scanline) * w * 3]);
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        (pass == 0 ? parts.whole : parts.image) = Drain(buffer, size);
        jpeg_destroy_compress(&c);
    }
    return parts;
}

// The library's own decoding of a whole file, as the reference.
std::vector<uint8_t> DecodeJpeg(const std::vector<uint8_t>& bytes)
{
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, bytes.data(), (unsigned long)bytes.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    std::vector<uint8_t> rgb(size_t(d.output_width) * d.output_height * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &rgb[size_t(d.output_scanline) * d.output_width * 3];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return rgb;
}

std::vector<uint8_t> Id(uint16_t id, const std::vector<uint8_t>& rest)
{
    std::vector<uint8_t> out;
    out.reserve(2 + rest.size());
    out.push_back(uint8_t(id));
    out.push_back(uint8_t(id >> 8));
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

class BitmapTagsTest : public TagLoadTest {
protected:
    void SetUp() override
    {
        TagLoadTest::SetUp();
        Tables.SWF[6] = GMv_DefineBitsJpegLoader;
        Tables.SWF[8] = GMv_JpegTablesLoader;
        Tables.SWF[20] = GMv_DefineBitsLossless2Loader;
        Tables.SWF[21] = GMv_DefineBitsJpeg2Loader;
        Tables.SWF[35] = GMv_DefineBitsJpeg3Loader;
        Tables.SWF[36] = GMv_DefineBitsLossless2Loader;
        GMvJpegSupport* jpeg = new GMvJpegSupport;
        Impl->SetState(GMvState_JpegSupport, jpeg);
        jpeg->Release();
        LoadFlags = 0x80;  // images stay deferred data even with a load-time creator
    }
    GImage* Image(uint32_t id) const { return PayloadOf<GImage>(id, &GMvImageResourceCreator::Instance); }
    // Registered, but empty.
    bool IsNullImage(uint32_t id) const
    {
        const GMvResourceData* d = DataOf(id);
        return d && !d->GetCreator() && !d->GetPayload();
    }
    std::vector<uint8_t> Pixel(GImage* image, unsigned x, unsigned y) const
    {
        const unsigned bpp = image->Format == GImage::Image_RGBA_8888 ? 4 : 3;
        const uint8_t* p = image->GetScanline(y) + x * bpp;
        return std::vector<uint8_t>(p, p + bpp);
    }
};

using Px = std::vector<uint8_t>;

TEST_F(BitmapTagsTest, ColourMappedRowsArePaddedAndIndicesClamped)
{
    // Width 5: index rows of 8 bytes. Index 9 lies beyond the three entries.
    std::vector<uint8_t> rgbTable = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    std::vector<uint8_t> rgbaTable = {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0};
    std::vector<uint8_t> rows = {0, 1, 2, 9, 1, 0xEE, 0xEE, 0xEE,  // padding never read as pixels
                                 2, 2, 0, 0, 1, 0xEE, 0xEE, 0xEE};
    auto data = [&](const std::vector<uint8_t>& table) {
        std::vector<uint8_t> raw = table;
        raw.insert(raw.end(), rows.begin(), rows.end());
        return Pack(raw);
    };
    Load({{20, LosslessBody(1, 3, 5, 2, 2, data(rgbTable))}, {36, LosslessBody(2, 3, 5, 2, 2, data(rgbaTable))}});
    GImage* rgb = Image(1);
    ASSERT_NE(rgb, nullptr);
    ASSERT_EQ(rgb->Format, GImage::Image_RGB_888);
    EXPECT_EQ(Pixel(rgb, 0, 0), (Px{10, 20, 30}));
    EXPECT_EQ(Pixel(rgb, 3, 0), (Px{70, 80, 90}));
    EXPECT_EQ(Pixel(rgb, 4, 0), (Px{40, 50, 60}));
    EXPECT_EQ(Pixel(rgb, 0, 1), (Px{70, 80, 90}));
    EXPECT_EQ(Pixel(rgb, 4, 1), (Px{40, 50, 60}));
    GImage* rgba = Image(2);
    ASSERT_NE(rgba, nullptr);
    ASSERT_EQ(rgba->Format, GImage::Image_RGBA_8888);
    EXPECT_EQ(Pixel(rgba, 1, 0), (Px{40, 50, 60, 128}));  // table entries unchanged
    EXPECT_EQ(Pixel(rgba, 3, 0), (Px{70, 80, 90, 0}));
}

TEST_F(BitmapTagsTest, FifteenBitPixels)
{
    // Width 3: rows of 8 bytes.
    std::vector<uint8_t> raw = {0x1F, 0x7C, 0xFF, 0x7F, 0x00, 0x00, 0xEE, 0xEE};
    Load({{20, LosslessBody(1, 4, 3, 1, 0, Pack(raw))}, {36, LosslessBody(2, 4, 3, 1, 0, Pack(raw))}});
    ASSERT_NE(Image(1), nullptr);
    ASSERT_NE(Image(2), nullptr);
    EXPECT_EQ(Pixel(Image(1), 0, 0), (Px{0xF8, 0x00, 0xF8}));
    EXPECT_EQ(Pixel(Image(1), 1, 0), (Px{0xF8, 0xF8, 0xF8}));
    EXPECT_EQ(Pixel(Image(1), 2, 0), (Px{0, 0, 0}));
    EXPECT_EQ(Pixel(Image(2), 0, 0), (Px{0xF8, 0x00, 0xF8, 255}));
}

TEST_F(BitmapTagsTest, ThirtyTwoBitPixelsUndoPremultipliedAlpha)
{
    // Bytes are reserved/alpha, red, green, blue.
    std::vector<uint8_t> raw = {
        128, 128, 64, 0,  // half alpha: channels double
        100, 200, 0, 50,  // red above alpha: clamped to alpha first
        255, 255, 0, 0,   // opaque red
        0, 0, 0, 0,       // clear, beside the opaque red
    };
    Load({{20, LosslessBody(1, 5, 4, 1, 0, Pack(raw))}, {36, LosslessBody(2, 5, 4, 1, 0, Pack(raw))}});
    ASSERT_NE(Image(1), nullptr);
    EXPECT_EQ(Pixel(Image(1), 0, 0), (Px{128, 64, 0}));
    EXPECT_EQ(Pixel(Image(1), 1, 0), (Px{200, 0, 50}));
    GImage* rgba = Image(2);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(Pixel(rgba, 0, 0), (Px{255, 127, 0, 128}));  // 128 * 510 >> 8, 64 * 510 >> 8
    EXPECT_EQ(Pixel(rgba, 1, 0), (Px{254, 0, 127, 100}));  // min(200, 100) * 652 >> 8
    EXPECT_EQ(Pixel(rgba, 2, 0), (Px{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(rgba, 3, 0), (Px{255, 0, 0, 0}));  // takes its neighbour's colour, stays clear
}

TEST_F(BitmapTagsTest, UndoTableAndFilterAgainstDirectSums)
{
    EXPECT_EQ(GMv_UndoPremultiplyTable[0], 65280);
    EXPECT_EQ(GMv_UndoPremultiplyTable[1], 65280);
    EXPECT_EQ(GMv_UndoPremultiplyTable[128], 510);
    EXPECT_EQ(GMv_UndoPremultiplyTable[255], 256);
    // A random image with many nearly clear pixels, checked against sums
    // written out pixel by pixel.
    const unsigned w = 7, h = 5;
    GPtr<GImage> image = GPtr<GImage>::Adopt(GImage::CreateImage(GImage::Image_RGBA_8888, w, h));
    ASSERT_TRUE(image);
    srand(7);
    for (unsigned i = 0; i < w * h * 4; ++i) image->pData[i] = uint8_t(rand() % 3 == 0 ? rand() % 16 : rand() % 256);
    std::vector<uint8_t> before(image->pData, image->pData + w * h * 4);
    GMv_UndoAndFilterPremultiplied(image.GetPtr());
    auto at = [&](int x, int y, int c) -> unsigned {
        return x < 0 || y < 0 || x >= int(w) || y >= int(h) ? 0u : before[(y * w + x) * 4 + c];
    };
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const unsigned a = at(x, y, 3);
            unsigned sa = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) sa += at(int(x) + dx, int(y) + dy, 3);
            for (int c = 0; c < 4; ++c) {
                unsigned expect = at(x, y, c);
                if (c < 3 && a > 15) {
                    expect = std::min(expect, a) * (65280 / a) / 256;
                } else if (c < 3 && sa > 0) {
                    unsigned s = 0;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) s += at(int(x) + dx, int(y) + dy, c);
                    expect = std::min(255u, s * 256 / sa);
                }
                EXPECT_EQ(image->pData[(y * w + x) * 4 + c], expect) << x << "," << y << " channel " << c;
            }
        }
}

TEST_F(BitmapTagsTest, LosslessMatchesIndependentlyPackedPixels)
{
    const unsigned w = 17, h = 9;
    std::vector<uint8_t> raw(w * h * 4);
    srand(3);
    for (auto& b : raw) b = uint8_t(rand());
    Load({{20, LosslessBody(4, 5, w, h, 0, Pack(raw))}});
    GImage* image = Image(4);
    ASSERT_NE(image, nullptr);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            ASSERT_EQ(Pixel(image, x, y), (Px(raw.begin() + (y * w + x) * 4 + 1, raw.begin() + (y * w + x) * 4 + 4)));
}

TEST_F(BitmapTagsTest, TruncatedPayloadKeepsWhatInflated)
{
    // Stored (level 0) blocks inflate byte for byte, so a cut payload gives
    // back exactly its first bytes.
    const unsigned w = 4, h = 64;
    std::vector<uint8_t> raw(w * h * 4);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t(1 + i % 200);
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(size);
    ASSERT_EQ(compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 0), Z_OK);
    packed.resize(size / 2);
    Load({{20, LosslessBody(1, 5, w, h, 0, packed)}, {20, LosslessBody(2, 5, 1, 1, 0, Pack({0, 7, 8, 9}))}});
    GImage* image = Image(1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Pixel(image, 0, 0), (Px{raw[1], raw[2], raw[3]}));
    EXPECT_EQ(Pixel(image, 3, 9), (Px(raw.begin() + (9 * w + 3) * 4 + 1, raw.begin() + (9 * w + 3) * 4 + 4)));
    EXPECT_EQ(Pixel(image, 3, h - 1), (Px{0, 0, 0}));
    ASSERT_NE(Image(2), nullptr);  // the next tag reads from its own start
    EXPECT_EQ(Pixel(Image(2), 0, 0), (Px{7, 8, 9}));
}

TEST_F(BitmapTagsTest, RefusedAndUnreadableBitmapsRegisterNull)
{
    Load({{36, LosslessBody(1, 5, 65535, 65535, 0, Pack({1, 2, 3}))},  // beyond the maximum
          {36, LosslessBody(2, 5, 8000, 8000, 0, Pack({1, 2, 3}))},    // far beyond its payload
          {20, LosslessBody(3, 7, 3, 2, 0, Pack({1, 2, 3}))},          // unknown format: clear pixels
          {20, LosslessBody(5, 5, 2, 2, 0, {1, 2, 3, 4, 5})},          // not zlib data
          {20, LosslessBody(6, 4, 0, 4, 0, Pack({1, 2}))},             // no pixels
          {20, LosslessBody(7, 9, 8000, 8000, 0, {})}});                 // unknown format, huge claim
    EXPECT_TRUE(IsNullImage(1));
    EXPECT_TRUE(IsNullImage(2));
    EXPECT_TRUE(IsNullImage(7));
    EXPECT_EQ(ErrorsContaining("refused"), 3u);
    ASSERT_NE(Image(3), nullptr);
    EXPECT_EQ(Image(3)->Width, 3u);
    EXPECT_EQ(Pixel(Image(3), 2, 1), (Px{0, 0, 0}));
    EXPECT_NE(Image(5), nullptr);  // what inflated before the error stays
    EXPECT_TRUE(IsNullImage(6));
    EXPECT_EQ(Data()->GetLoadState(), GMvMovieDataDef::LS_LoadFinished);
}

TEST_F(BitmapTagsTest, MissingStatesRegisterNullAfterTheirError)
{
    Impl->SetState(GMvState_ZlibSupport, nullptr);
    Impl->SetState(GMvState_JpegSupport, nullptr);
    Load({{36, LosslessBody(1, 5, 1, 1, 0, Pack({1, 2, 3, 4}))},
          {35, Id(2, {0, 0, 0, 0})},
          {21, Id(3, {})},
          {6, Id(4, {})}});
    for (uint32_t id : {1, 2, 3, 4}) EXPECT_TRUE(IsNullImage(id)) << id;
    EXPECT_TRUE(Log->Has(16, "Error: GMvZlibState is not set - can't load zipped image data\n"));
    EXPECT_TRUE(Log->Has(16, "Error: Jpeg system is not installed - can't load jpeg image data\n"));
    EXPECT_EQ(ErrorsContaining("zipped image data"), 2u);
}

std::vector<uint8_t> Gradient(unsigned w, unsigned h)
{
    std::vector<uint8_t> rgb(w * h * 3);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(y * w + x) * 3];
            p[0] = uint8_t(x * 16), p[1] = uint8_t(y * 32), p[2] = 200;
        }
    return rgb;
}

void ExpectClose(GImage* image, const std::vector<uint8_t>& rgb, unsigned w, unsigned h)
{
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->Width, w);
    ASSERT_EQ(image->Height, h);
    const unsigned bpp = image->Format == GImage::Image_RGBA_8888 ? 4 : 3;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(image->GetScanline(y)[x * bpp + c], rgb[(y * w + x) * 3 + c], 1) << x << "," << y;
}

TEST_F(BitmapTagsTest, JpegImagesWithAndWithoutSharedTables)
{
    const unsigned w = 16, h = 8;
    const JpegParts jpeg = EncodeJpeg(Gradient(w, h), w, h);
    const std::vector<uint8_t> rgb = DecodeJpeg(jpeg.whole);
    Load({{21, Id(1, jpeg.whole)}, {8, jpeg.tables}, {6, Id(2, jpeg.image)}, {21, Id(3, jpeg.whole)}});
    ExpectClose(Image(1), rgb, w, h);
    ExpectClose(Image(2), rgb, w, h);
    ExpectClose(Image(3), rgb, w, h);  // the stream resumed at the tag end
    EXPECT_NE(Process->GetJpegTables(), nullptr);
}

TEST_F(BitmapTagsTest, EmptyTablesTagLeavesNoTables)
{
    Load({{8, {}}});
    EXPECT_EQ(Process->GetJpegTables(), nullptr);
}

TEST_F(BitmapTagsTest, JpegWithAlphaPlane)
{
    const unsigned w = 8, h = 8;
    std::vector<uint8_t> rgb(w * h * 3);
    for (unsigned i = 0; i < w * h; ++i) rgb[i * 3] = 128, rgb[i * 3 + 1] = 64, rgb[i * 3 + 2] = 0;
    const JpegParts jpeg = EncodeJpeg(rgb, w, h);
    std::vector<uint8_t> alpha(w * h, 128);
    alpha[0] = 255;
    std::vector<uint8_t> body = Jpeg3Body(7, jpeg.whole, Pack(alpha));
    // A JPEG that does not decode: no image, its alpha plane is never read.
    std::vector<uint8_t> junk(40, 0x55);
    Load({{35, body}, {35, Jpeg3Body(8, junk, Pack(alpha))}, {35, Id(9, {0xFF, 0xFF, 0xFF, 0x7F})}, {35, body}});
    GImage* image = Image(7);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->Format, GImage::Image_RGBA_8888);
    EXPECT_EQ(image->GetScanline(0)[3], 255);
    EXPECT_EQ(image->GetScanline(3)[4 * 5 + 3], 128);
    // Premultiplied 128 at alpha 128 reads back as full red.
    EXPECT_NEAR(image->GetScanline(3)[4 * 5], 255, 4);
    EXPECT_NEAR(image->GetScanline(3)[4 * 5 + 1], 127, 4);
    EXPECT_TRUE(IsNullImage(8));
    EXPECT_TRUE(IsNullImage(9));
    EXPECT_NE(Image(7), nullptr);
}

}  // namespace
