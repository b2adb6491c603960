#include "movieplayer/kernel/gjpeg.h"

#include <gtest/gtest.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/kernel/mem_file.h"

namespace {

using GjpegBytes = std::vector<uint8_t>;

// A smooth picture with some detail, as RGB rows.
GjpegBytes Picture(unsigned w, unsigned h, unsigned seed = 0)
{
    GjpegBytes p(size_t(w) * h * 3);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            uint8_t* px = &p[(size_t(y) * w + x) * 3];
            px[0] = uint8_t(x * 255 / std::max(1u, w - 1));
            px[1] = uint8_t(y * 255 / std::max(1u, h - 1));
            px[2] = uint8_t(128 + 100 * std::sin((x + seed) * 0.3) * std::cos(y * 0.2));
        }
    return p;
}

// libjpeg's own encoder, components bytes per pixel in the given space.
GjpegBytes Encode(const GjpegBytes& pixels, unsigned w, unsigned h, int components, J_COLOR_SPACE space, int quality)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = components;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    const unsigned stride = w * unsigned(components);
    for (unsigned y = 0; y < h; ++y) {
        JSAMPROW row = const_cast<JSAMPLE*>(&pixels[y * stride]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    GjpegBytes b(out, out + size);
    free(out);
    return b;
}
// Grey input takes one byte per pixel, colour three.
GjpegBytes Encode(const GjpegBytes& pixels, unsigned w, unsigned h, bool grey, int quality)
{
    return grey ? Encode(pixels, w, h, 1, JCS_GRAYSCALE, quality) : Encode(pixels, w, h, 3, JCS_RGB, quality);
}

// A tables-only stream and abbreviated image streams that rely on it.
struct SplitStreams {
    GjpegBytes Tables;
    std::vector<GjpegBytes> Images;
};
SplitStreams EncodeSplit(const std::vector<GjpegBytes>& pictures, unsigned w, unsigned h, int quality)
{
    SplitStreams s;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    jpeg_write_tables(&c);
    s.Tables.assign(out, out + size);
    free(out);
    for (const GjpegBytes& p : pictures) {
        out = nullptr;
        size = 0;
        jpeg_mem_dest(&c, &out, &size);
        jpeg_suppress_tables(&c, TRUE);
        jpeg_start_compress(&c, FALSE);
        for (unsigned y = 0; y < h; ++y) {
            JSAMPROW row = const_cast<JSAMPLE*>(&p[y * w * 3]);
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        s.Images.emplace_back(out, out + size);
        free(out);
    }
    jpeg_destroy_compress(&c);
    return s;
}

// libjpeg's own decoder, RGB out.
GjpegBytes Decode(const GjpegBytes& jpeg, unsigned* w = nullptr, unsigned* h = nullptr)
{
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    err.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), jpeg.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    GjpegBytes out(size_t(d.output_width) * d.output_height * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &out[size_t(d.output_scanline) * d.output_width * 3];
        jpeg_read_scanlines(&d, &row, 1);
    }
    if (w) *w = d.output_width;
    if (h) *h = d.output_height;
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

// A small picture whose frame header claims other sides: a few hundred bytes
// that, padded out with end markers, would decode into any size asked for.
GjpegBytes WithDeclaredSize(GjpegBytes jpeg, unsigned w, unsigned h)
{
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = uint8_t(h >> 8);
            jpeg[i + 6] = uint8_t(h);
            jpeg[i + 7] = uint8_t(w >> 8);
            jpeg[i + 8] = uint8_t(w);
            return jpeg;
        }
    return {};
}

struct RecordingLog : GLogSink {
    std::vector<std::string> Lines;
    void LogReaderError(const char* line) override { Lines.emplace_back(line); }
};

class GJpegTest : public GameHeapTest {
protected:
    void SetUp() override
    {
        GameHeapTest::SetUp();
        System = GJPEGSystem::CreateDefaultSystem();
        Support = new GMvJpegSupport;
    }
    void TearDown() override
    {
        Support->Release();
        System->Release();
        GameHeapTest::TearDown();
    }
    // The image's pixels without row padding.
    static GjpegBytes Pixels(const GImage* image)
    {
        GjpegBytes out;
        const unsigned bpp = GImageBase::GetBytesPerPixel(image->Format);
        for (unsigned y = 0; y < image->Height; ++y)
            out.insert(out.end(), image->GetScanline(y), image->GetScanline(y) + image->Width * bpp);
        return out;
    }
    GImage* ReadJpeg(const GjpegBytes& b)
    {
        MemFile* f = new MemFile(b);
        GImage* image = GImage::ReadJpeg(f, System);
        f->Release();
        return image;
    }

    GJPEGSystem* System = nullptr;
    GMvJpegSupport* Support = nullptr;
};

TEST_F(GJpegTest, DecodesAsLibjpegDoes)
{
    struct Case {
        unsigned W, H;
        bool Grey;
        int Quality;
    };
    const Case cases[] = {{37, 23, false, 75}, {64, 64, false, 95}, {5, 3, false, 20}, {33, 17, true, 80}};
    for (const Case& c : cases) {
        GjpegBytes pic = Picture(c.W, c.H);
        if (c.Grey)
            for (size_t i = 0; i < size_t(c.W) * c.H; ++i) pic[i] = pic[i * 3 + 2];
        const GjpegBytes jpeg = Encode(pic, c.W, c.H, c.Grey, c.Quality);
        // The image is not cleared before its rows are written: memory that
        // held other bytes must not show in the rows' padding.
        const unsigned size = GImageBase::GetPitch(GImageBase::Image_RGB_888, c.W) * c.H;
        std::vector<void*> dirty;
        for (int i = 0; i < 8; ++i) {
            dirty.push_back(GMemory::pGlobalHeap->Alloc(size));
            memset(dirty.back(), 0xAB, size);
        }
        for (void* p : dirty) GMemoryHeap::Free(p);
        GImage* image = ReadJpeg(jpeg);
        ASSERT_NE(image, nullptr) << c.W << "x" << c.H;
        EXPECT_EQ(image->Format, GImageBase::Image_RGB_888);
        EXPECT_EQ(image->Width, c.W);
        EXPECT_EQ(image->Height, c.H);
        EXPECT_EQ(Pixels(image), Decode(jpeg)) << c.W << "x" << c.H << (c.Grey ? " grey" : "");
        for (unsigned y = 0; y < c.H; ++y)
            for (unsigned x = c.W * 3; x < image->Pitch; ++x)
                EXPECT_EQ(image->GetScanline(y)[x], 0) << c.W << "x" << c.H << " row " << y << " byte " << x;
        image->Release();
    }
    EXPECT_EQ(Support->GetStateType(), 29u);
    GMvPNGSupport* png = new GMvPNGSupport;
    EXPECT_EQ(png->GetStateType(), 33u);
    png->Release();
}

TEST_F(GJpegTest, LeadingEndMarkerAndTruncatedStreams)
{
    const GjpegBytes jpeg = Encode(Picture(160, 120), 160, 120, false, 80);
    const GjpegBytes expect = Decode(jpeg);
    GjpegBytes odd = {0xFF, 0xD9, 0xFF, 0xD8};
    odd.insert(odd.end(), jpeg.begin(), jpeg.end());
    MemFile* f = new MemFile(odd);
    GImage* image = Support->ReadSwfJpeg2(f, nullptr);
    f->Release();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Pixels(image), expect);
    image->Release();

    // Cut mid-scan: the source ends with an end-of-image marker, as libjpeg's own
    // memory source does, so both decoders agree on the partial picture.
    const GjpegBytes cut(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 6 / 10));
    image = ReadJpeg(cut);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Height, 120u);
    EXPECT_EQ(Pixels(image), Decode(cut));
    image->Release();

    for (const GjpegBytes& bad : {GjpegBytes{}, GjpegBytes(100, 0x42), GjpegBytes(jpeg.begin(), jpeg.begin() + 20)})
        EXPECT_EQ(ReadJpeg(bad), nullptr);
}

TEST_F(GJpegTest, SharedTablesServeLaterImageStreams)
{
    const unsigned w = 24, h = 16;
    const std::vector<GjpegBytes> pictures = {Picture(w, h, 0), Picture(w, h, 9)};
    const SplitStreams split = EncodeSplit(pictures, w, h, 70);
    // The movie: tables, then each image stream behind a few bytes of other tags.
    GjpegBytes movie = split.Tables;
    std::vector<size_t> at;
    for (const GjpegBytes& img : split.Images) {
        movie.insert(movie.end(), 6, 0xAA);
        at.push_back(movie.size());
        movie.insert(movie.end(), img.begin(), img.end());
    }
    MemFile* f = new MemFile(movie);
    GJPEGInput* tables = Support->CreateSwfJpeg2HeaderOnly(f);
    ASSERT_NE(tables, nullptr);
    EXPECT_FALSE(tables->IsErrorOccurred());
    EXPECT_TRUE(tables->FinishImage()) << "never started";
    for (size_t i = 0; i < pictures.size(); ++i) {
        f->Seek(int32_t(at[i]), GFile::Seek_Set);
        tables->DiscardPartialBuffer();
        GImage* image = Support->ReadSwfJpeg2WithTables(tables, nullptr);
        ASSERT_NE(image, nullptr) << i;
        // Whole streams with the same tables decode to the same pixels.
        GjpegBytes whole = split.Tables;
        whole.resize(whole.size() - 2);  // drop the tables' end marker
        whole.insert(whole.end(), split.Images[i].begin() + 2, split.Images[i].end());
        EXPECT_EQ(Pixels(image), Decode(whole)) << i;
        image->Release();
    }
    delete tables;
    f->Release();

    // The same header-only reading from bytes in memory.
    const GjpegBytes jpeg = Encode(Picture(9, 4), 9, 4, false, 90);
    GJPEGInput* in = System->CreateSwfJpeg2HeaderOnly(jpeg.data(), unsigned(jpeg.size()));
    ASSERT_NE(in, nullptr);
    GImage* image = Support->ReadSwfJpeg2WithTables(in, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Pixels(image), Decode(jpeg));
    image->Release();
    delete in;
}

TEST_F(GJpegTest, Jpeg3GivesOpaqueRgba)
{
    const GjpegBytes jpeg = Encode(Picture(8, 2), 8, 2, false, 85);
    MemFile* f = new MemFile(jpeg);
    GImage* image = Support->ReadSwfJpeg3(f, nullptr);
    f->Release();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Format, GImageBase::Image_RGBA_8888);
    const GjpegBytes rgb = Decode(jpeg);
    for (unsigned i = 0; i < 16; ++i) {
        EXPECT_EQ(image->pData[i * 4 + 3], 255) << i;
        EXPECT_EQ(GjpegBytes(image->pData + i * 4, image->pData + i * 4 + 3), GjpegBytes(&rgb[i * 3], &rgb[i * 3 + 3]))
            << i;
    }
    image->Release();
}

TEST_F(GJpegTest, WrittenJpegKeepsTheImage)
{
    const unsigned w = 96, h = 64;
    const GjpegBytes pic = Picture(w, h);
    GImage* image = GImage::CreateImage(GImageBase::Image_RGB_888, w, h);
    for (unsigned y = 0; y < h; ++y) memcpy(image->GetScanline(y), &pic[y * w * 3], w * 3);
    MemFile* out = new MemFile({}, true);
    ASSERT_TRUE(image->WriteJpeg(out, 90, System));
    unsigned dw = 0, dh = 0;
    const GjpegBytes back = Decode(out->Bytes, &dw, &dh);
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    double se = 0;
    for (size_t i = 0; i < pic.size(); ++i) se += (double(pic[i]) - back[i]) * (double(pic[i]) - back[i]);
    const double psnr = 10 * std::log10(255.0 * 255.0 / (se / double(pic.size())));
    EXPECT_GT(psnr, 35.0);
    out->Release();

    MemFile* readOnly = new MemFile({});
    EXPECT_FALSE(image->WriteJpeg(readOnly, 90, System));
    readOnly->Release();
    GImage* grey = GImage::CreateImage(GImageBase::Image_L_8, 4, 4);
    MemFile* sink = new MemFile({}, true);
    EXPECT_FALSE(grey->WriteJpeg(sink, 90, System)) << "RGB rows only";
    sink->Release();
    grey->Release();
    image->Release();
}

}  // namespace

namespace {

// Every path that reads a JPEG file into an image.
struct ReadPath {
    const char* Name;
    GImage* (*Read)(GJPEGSystem*, GMvJpegSupport*, GFile*, GLogSink*);
};
const ReadPath kReadPaths[] = {
    {"ReadJpeg",
     [](GJPEGSystem* sys, GMvJpegSupport*, GFile* f, GLogSink* log) { return GImage::ReadJpeg(f, sys, nullptr, log); }},
    {"ReadSwfJpeg2",
     [](GJPEGSystem*, GMvJpegSupport* sup, GFile* f, GLogSink* log) { return sup->ReadSwfJpeg2(f, nullptr, log); }},
    {"ReadSwfJpeg3",
     [](GJPEGSystem*, GMvJpegSupport* sup, GFile* f, GLogSink* log) { return sup->ReadSwfJpeg3(f, nullptr, log); }},
    {"ReadSwfJpeg2WithTables",
     [](GJPEGSystem*, GMvJpegSupport* sup, GFile* f, GLogSink* log) {
         GJPEGInput* in = sup->CreateSwfJpeg2HeaderOnly(f, log);
         GImage* image = in ? sup->ReadSwfJpeg2WithTables(in, nullptr) : nullptr;
         delete in;
         return image;
     }},
};

// Every JPEG path refuses a stream whose declared pixels its bytes cannot hold
// (or whose sides pass the cap) with one line naming the file, before any
// memory is set aside for the pixels.
TEST_F(GJpegTest, ImpossibleSizesAreRefusedBeforeAllocating)
{
    const GjpegBytes small = Encode(Picture(16, 16), 16, 16, false, 75);
    const GjpegBytes huge = WithDeclaredSize(small, 16000, 16000);
    ASSERT_FALSE(huge.empty());
    EXPECT_LT(huge.size(), 1000u) << "the small file stays small";
    const GjpegBytes wide = WithDeclaredSize(small, 20000, 8);
    const GjpegBytes legit = Encode(Picture(300, 200), 300, 200, false, 75);

    for (const GjpegBytes* b : {&huge, &wide}) {
        const std::string sides = b == &huge ? "16000 x 16000" : "20000 x 8";
        const unsigned before = Global->GetTotalFootprint();
        for (const ReadPath& p : kReadPaths) {
            RecordingLog log;
            MemFile* f = new MemFile(*b);
            GImage* image = p.Read(System, Support, f, &log);
            f->Release();
            EXPECT_EQ(image, nullptr) << p.Name << " " << sides;
            if (image) image->Release();
            ASSERT_EQ(log.Lines.size(), 1u) << p.Name << " " << sides;
            EXPECT_NE(log.Lines[0].find("'mem'"), std::string::npos) << log.Lines[0];
            EXPECT_NE(log.Lines[0].find(sides), std::string::npos) << log.Lines[0];
        }
        RecordingLog log;
        GJPEGInput* in = System->CreateSwfJpeg2HeaderOnly(b->data(), unsigned(b->size()), &log);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(Support->ReadSwfJpeg2WithTables(in, nullptr), nullptr);
        delete in;
        EXPECT_EQ(log.Lines.size(), 1u);
        // A 16000 x 16000 image would have taken 733 MiB.
        EXPECT_LT(Global->GetTotalFootprint(), before + (4u << 20)) << sides;
    }

    // A real picture of that size class still reads, whole or cut where its
    // bytes still cover every block.
    RecordingLog log;
    MemFile* f = new MemFile(legit);
    GImage* image = GImage::ReadJpeg(f, System, nullptr, &log);
    f->Release();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Pixels(image), Decode(legit));
    image->Release();
    const GjpegBytes cut(legit.begin(), legit.begin() + long(legit.size() / 2));
    f = new MemFile(cut);
    image = Support->ReadSwfJpeg3(f, nullptr, &log);
    f->Release();
    ASSERT_NE(image, nullptr);
    image->Release();
    EXPECT_TRUE(log.Lines.empty());

    // A broken stream says so too.
    f = new MemFile(GjpegBytes(legit.begin(), legit.begin() + 20));
    EXPECT_EQ(GImage::ReadJpeg(f, System, nullptr, &log), nullptr);
    f->Release();
    ASSERT_EQ(log.Lines.size(), 1u);
    EXPECT_NE(log.Lines[0].find("'mem'"), std::string::npos) << log.Lines[0];
}

// The readers make an image whose rows they fill without clearing it first,
// so a stream they cannot turn into three bytes a pixel must give no image: a
// four-component (CMYK) one is refused by every path, with one line.
TEST_F(GJpegTest, AFourComponentStreamIsRefusedByEveryPath)
{
    GjpegBytes cmyk(size_t(12) * 5 * 4);
    for (size_t i = 0; i < cmyk.size(); ++i) cmyk[i] = uint8_t(i * 7);
    const GjpegBytes jpeg = Encode(cmyk, 12, 5, 4, JCS_CMYK, 80);
    for (const ReadPath& p : kReadPaths) {
        RecordingLog log;
        MemFile* f = new MemFile(jpeg);
        GImage* image = p.Read(System, Support, f, &log);
        f->Release();
        EXPECT_EQ(image, nullptr) << p.Name;
        if (image) image->Release();
        ASSERT_EQ(log.Lines.size(), 1u) << p.Name;
        EXPECT_NE(log.Lines[0].find("'mem'"), std::string::npos) << log.Lines[0];
    }
}

}  // namespace
