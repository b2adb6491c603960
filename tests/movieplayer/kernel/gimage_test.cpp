#include "movieplayer/kernel/gimage.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/kernel/mem_file.h"

namespace {

using Bytes = std::vector<uint8_t>;
using F = GImageBase;

class GImageTest : public GameHeapTest {
protected:
    static MemFile* FileOf(const Bytes& b) { return new MemFile(b); }
    // Reads through a fresh memory file and lets the file go.
    template <class R>
    static GImage* Through(const Bytes& b, R&& reader)
    {
        MemFile* f = FileOf(b);
        GImage* image = reader(f);
        f->Release();
        return image;
    }
    static Bytes Row(const GImage* image, unsigned y)
    {
        const uint8_t* r = image->GetScanline(y);
        return Bytes(r, r + image->Width * F::GetBytesPerPixel(image->Format));
    }
};

void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

TEST_F(GImageTest, PitchesLevelSizesAndLevels)
{
    EXPECT_EQ(F::GetPitch(F::Image_RGB_888, 5), 16u);
    EXPECT_EQ(F::GetPitch(F::Image_RGBA_8888, 5), 20u);
    EXPECT_EQ(F::GetPitch(F::Image_L_8, 5), 5u);
    EXPECT_EQ(F::GetPitch(F::Image_DXT1, 5), 0u);
    EXPECT_EQ(F::GetMipMapLevelSize(F::Image_DXT1, 1, 1), 8u);
    EXPECT_EQ(F::GetMipMapLevelSize(F::Image_DXT3, 10, 6), 96u);
    EXPECT_EQ(F::GetMipMapLevelSize(F::Image_RGB_888, 5, 3), 48u);

    GImage* image = GImage::CreateImage(F::Image_DXT1, 8, 8);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->DataSize, 32u);
    // Pretend the data holds four levels: 32 + 8 + 8 + 8 bytes.
    uint8_t* data = static_cast<uint8_t*>(GMemory::pGlobalHeap->Alloc(56));
    GMemoryHeap::Free(image->pData);
    image->pData = data;
    image->DataSize = 56;
    image->MipMapCount = 4;
    const unsigned offsets[] = {0, 32, 40, 48};
    const unsigned sides[] = {8, 4, 2, 1};
    for (unsigned level = 0; level < 4; ++level) {
        unsigned w = 0, h = 0;
        EXPECT_EQ(image->GetMipMapLevelData(level, &w, &h, nullptr), data + offsets[level]) << level;
        EXPECT_EQ(w, sides[level]);
        EXPECT_EQ(h, sides[level]);
    }
    EXPECT_EQ(image->GetMipMapLevelData(4, nullptr, nullptr, nullptr), nullptr) << "past the data";
    EXPECT_EQ(image->GetMipMapLevelData(5, nullptr, nullptr, nullptr), nullptr);
    image->Release();
    EXPECT_EQ(GImage::CreateImage(F::Image_RGB_888, 0, 4), nullptr);
}

// An image made for a reader that writes every row clears only the padding
// past each row's pixels; memory that held other bytes must not show there,
// or equal pictures would hash and compare unequal.
TEST_F(GImageTest, ImageForRowsClearsRowPadding)
{
    struct Case {
        F::ImageFormat Format;
        unsigned W, H;
        unsigned RowBytes;  // pixel bytes the reader writes; the rest must be zero
    };
    const Case cases[] = {
        {F::Image_RGB_888, 5, 3, 15}, {F::Image_RGB_888, 37, 23, 111}, {F::Image_RGB_888, 4, 2, 12},
        {F::Image_RGBA_8888, 7, 3, 28}, {F::Image_L_8, 9, 2, 9}, {F::Image_DXT1, 8, 8, 0},
    };
    for (const Case& c : cases) {
        GImage* cleared = GImage::CreateImage(c.Format, c.W, c.H);
        ASSERT_NE(cleared, nullptr);
        const unsigned size = cleared->DataSize;
        cleared->Release();
        // Blocks of the same size, dirtied and freed, for the new image to land on.
        std::vector<void*> dirty;
        for (int i = 0; i < 8; ++i) {
            dirty.push_back(GMemory::pGlobalHeap->Alloc(size));
            memset(dirty.back(), 0xAB, size);
        }
        for (void* p : dirty) GMemoryHeap::Free(p);

        GImage* image = GImage::CreateImageForRows(c.Format, c.W, c.H);
        ASSERT_NE(image, nullptr) << c.Format;
        EXPECT_EQ(image->Format, c.Format);
        EXPECT_EQ(image->DataSize, size);
        const unsigned rows = c.RowBytes ? c.H : 1, pitch = c.RowBytes ? image->Pitch : size;
        for (unsigned y = 0; y < rows; ++y)
            for (unsigned x = c.RowBytes; x < pitch; ++x)
                ASSERT_EQ(image->pData[y * pitch + x], 0) << c.Format << " " << c.W << " row " << y << " byte " << x;
        image->Release();
    }
    EXPECT_EQ(GImage::CreateImageForRows(F::Image_RGB_888, 0, 4), nullptr);
    EXPECT_EQ(GImage::CreateImageForRows(F::Image_RGB_888, 4, 0), nullptr);
}

TEST_F(GImageTest, PixelSettersHashAndEquality)
{
    struct Case {
        F::ImageFormat Format;
        Bytes AfterRGBA, AfterAlpha, AfterLum;
    };
    const Case cases[] = {
        {F::Image_RGBA_8888, {0x11, 0x22, 0x33, 0x44}, {0x11, 0x22, 0x33, 0x99}, {0x77, 0x77, 0x77, 0x99}},
        {F::Image_RGB_888, {0x11, 0x22, 0x33}, {0x11, 0x22, 0x33}, {0x77, 0x77, 0x77}},
        {F::Image_L_8, {0x11}, {0x11}, {0x77}},
        {F::Image_A_8, {0x44}, {0x99}, {0x99}},
    };
    for (const Case& c : cases) {
        GImage* image = GImage::CreateImage(c.Format, 3, 2);
        ASSERT_NE(image, nullptr);
        const unsigned bpp = F::GetBytesPerPixel(c.Format);
        auto pixel = [&] { return Bytes(image->GetScanline(1) + 2 * bpp, image->GetScanline(1) + 3 * bpp); };
        image->SetPixelRGBA(2, 1, 0x44332211);
        EXPECT_EQ(pixel(), c.AfterRGBA) << c.Format;
        image->SetPixelAlpha(2, 1, 0x99);
        EXPECT_EQ(pixel(), c.AfterAlpha) << c.Format;
        image->SetPixelLum(2, 1, 0x77);
        EXPECT_EQ(pixel(), c.AfterLum) << c.Format;
        const uint32_t hash = image->ComputeHash();
        image->SetPixelRGBA(3, 1, 0xFFFFFFFF);  // outside: ignored
        image->SetPixelRGBA(0, 2, 0xFFFFFFFF);
        EXPECT_EQ(image->ComputeHash(), hash);
        image->Release();
    }

    // Against a reference computed in Python over the same bytes.
    GImage* a = GImage::CreateImage(F::Image_RGB_888, 3, 2);
    ASSERT_EQ(a->DataSize, 24u);
    for (unsigned i = 0; i < 24; ++i) a->pData[i] = uint8_t(i * 7 + 1);
    EXPECT_EQ(a->ComputeHash(), 0x0965F6D5u);

    GImage* b = new GImage;
    EXPECT_EQ(b->ComputeHash(), 0u);
    GImage* empty = new GImage;
    EXPECT_TRUE(*b == *empty);
    EXPECT_FALSE(*a == *b);
    b->CreateImageCopy(*a);
    EXPECT_TRUE(*a == *b);
    b->pData[23] ^= 1;
    EXPECT_FALSE(*a == *b);
    b->pData[23] ^= 1;
    b->ColorMap.PushBack(GColor(1, 2, 3));
    EXPECT_FALSE(*a == *b);
    a->Release();
    b->Release();
    empty->Release();
}

TEST_F(GImageTest, ScanlineConversionTable)
{
    GImagePalette pal;
    const uint8_t e0[4] = {10, 20, 30, 40}, e1[4] = {90, 60, 30, 200};
    memcpy(pal.Entries[0], e0, 4);
    memcpy(pal.Entries[1], e1, 4);
    struct Case {
        F::ImageFormat From, To;
        Bytes In, Out;
        bool PaletteAlpha;
    };
    const Case cases[] = {
        {F::Image_RGBA_8888, F::Image_A_8, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 8}, false},
        {F::Image_RGBA_8888, F::Image_RGB_888, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 5, 6, 7}, false},
        {F::Image_RGB_888, F::Image_A_8, {10, 20, 33, 255, 255, 254}, {21, 254}, false},
        {F::Image_RGB_888, F::Image_RGBA_8888, {1, 2, 3}, {1, 2, 3, 255}, false},
        {F::Image_P_8, F::Image_RGBA_8888, {1, 0}, {90, 60, 30, 200, 10, 20, 30, 40}, false},
        {F::Image_P_8, F::Image_RGB_888, {1}, {90, 60, 30}, false},
        {F::Image_P_8, F::Image_A_8, {1, 0}, {60, 20}, false},
        {F::Image_P_8, F::Image_A_8, {1, 0}, {200, 40}, true},
        {F::Image_A_8, F::Image_RGB_888, {7}, {7, 7, 7}, false},
        {F::Image_A_8, F::Image_RGBA_8888, {7}, {255, 255, 255, 7}, false},
    };
    for (const Case& c : cases) {
        pal.HasAlpha = c.PaletteAlpha;
        Bytes out(c.Out.size(), 0xCD);
        ASSERT_TRUE(ConvertScanline(c.In.data(), F::GetBytesPerPixel(c.From) * 8, c.From, unsigned(c.In.size()),
                                    out.data(), F::GetBytesPerPixel(c.To) * 8, c.To, unsigned(out.size()), &pal))
            << c.From << " to " << c.To;
        EXPECT_EQ(out, c.Out) << c.From << " to " << c.To;
    }
    const std::pair<F::ImageFormat, F::ImageFormat> refused[] = {{F::Image_RGB_888, F::Image_L_8},
                                                                 {F::Image_L_8, F::Image_RGB_888},
                                                                 {F::Image_A_8, F::Image_P_8},
                                                                 {F::Image_RGBA_8888, F::Image_P_8},
                                                                 {F::Image_DXT1, F::Image_RGB_888}};
    uint8_t in[8] = {}, out[8];
    for (auto [from, to] : refused)
        EXPECT_FALSE(ConvertScanline(in, 8, from, 8, out, 8, to, 8, &pal)) << from << " to " << to;
}

// ---- DDS

struct DDSLayout {
    uint32_t Flags = 0x1007;  // caps, height, width, pixel format
    uint32_t Height = 2, Width = 2, PitchOrLinear = 0, Mips = 0;
    uint32_t PfFlags = 0x40;
    const char* FourCC = "\0\0\0\0";
    uint32_t Bits = 0, R = 0, G = 0, B = 0, A = 0;
};

Bytes MakeDDS(const DDSLayout& s, const Bytes& data)
{
    Bytes b(128, 0);
    memcpy(b.data(), "DDS ", 4);
    Put32(b, 4, 124);
    Put32(b, 8, s.Flags);
    Put32(b, 12, s.Height);
    Put32(b, 16, s.Width);
    Put32(b, 20, s.PitchOrLinear);
    Put32(b, 28, s.Mips);
    Put32(b, 76, 32);
    Put32(b, 80, s.PfFlags);
    memcpy(b.data() + 84, s.FourCC, 4);
    Put32(b, 88, s.Bits);
    Put32(b, 92, s.R);
    Put32(b, 96, s.G);
    Put32(b, 100, s.B);
    Put32(b, 104, s.A);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST_F(GImageTest, DDSFormatsFromFileAndMemory)
{
    DDSLayout rgba;
    rgba.PfFlags = 0x41;
    rgba.Bits = 32, rgba.R = 0xFF0000, rgba.G = 0xFF00, rgba.B = 0xFF, rgba.A = 0xFF000000;
    DDSLayout rgb = rgba;
    rgb.PfFlags = 0x40, rgb.Bits = 24, rgb.A = 0;
    rgb.Flags |= 8, rgb.PitchOrLinear = 8;  // rows padded to 8 bytes
    DDSLayout alpha;
    alpha.PfFlags = 2, alpha.Bits = 8;
    DDSLayout noAlpha = rgba;
    noAlpha.PfFlags = 0x40;
    struct Case {
        const char* Name;
        DDSLayout Layout;
        Bytes Data;
        F::ImageFormat Format;
        Bytes Row0;
    };
    const Case cases[] = {
        {"32-bit masks",
         rgba,
         {0x33, 0x22, 0x11, 0x44, 3, 2, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0},
         F::Image_RGBA_8888,
         {0x11, 0x22, 0x33, 0x44, 1, 2, 3, 4}},
        {"32-bit no alpha flag",
         noAlpha,
         {0x33, 0x22, 0x11, 0x44, 3, 2, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0},
         F::Image_RGBA_8888,
         {0x11, 0x22, 0x33, 255, 1, 2, 3, 255}},
        {"24-bit with pitch",
         rgb,
         {0x33, 0x22, 0x11, 3, 2, 1, 9, 9, 0, 0, 0, 0, 0, 0, 9, 9},
         F::Image_RGB_888,
         {0x11, 0x22, 0x33, 1, 2, 3}},
        {"alpha only", alpha, {5, 6, 7, 8}, F::Image_A_8, {5, 6}},
    };
    for (const Case& c : cases) {
        const Bytes file = MakeDDS(c.Layout, c.Data);
        for (bool memory : {false, true}) {
            GImage* image = memory ? GImage::ReadDDSFromMemory(file.data(), unsigned(file.size()))
                                   : Through(file, [](GFile* f) { return GImage::ReadDDS(f); });
            ASSERT_NE(image, nullptr) << c.Name;
            EXPECT_EQ(image->Format, c.Format) << c.Name;
            EXPECT_EQ(image->Width, 2u);
            EXPECT_EQ(Row(image, 0), c.Row0) << c.Name << (memory ? " memory" : " file");
            image->Release();
        }
    }
}

TEST_F(GImageTest, DDSBlockFormatsAndRefusals)
{
    const std::pair<const char*, F::ImageFormat> blocks[] = {
        {"DXT1", F::Image_DXT1}, {"DXT3", F::Image_DXT3}, {"DXT5", F::Image_DXT5}};
    for (auto [code, format] : blocks) {
        DDSLayout s;
        s.Width = s.Height = 8;
        s.PfFlags = 4;
        s.FourCC = code;
        s.Flags |= 0x20000;
        s.Mips = 4;
        const unsigned block = format == F::Image_DXT1 ? 8 : 16;
        const Bytes whole = MakeDDS(s, Bytes((4 + 1 + 1 + 1) * block, 0x5A));
        GImage* image = GImage::ReadDDSFromMemory(whole.data(), unsigned(whole.size()));
        ASSERT_NE(image, nullptr) << code;
        EXPECT_EQ(image->Format, format);
        EXPECT_EQ(image->MipMapCount, 4u);
        image->Release();
        // One byte short of the last level.
        const Bytes shortData = MakeDDS(s, Bytes(7 * block - 1, 0x5A));
        EXPECT_EQ(GImage::ReadDDSFromMemory(shortData.data(), unsigned(shortData.size())), nullptr) << code;
        // More levels than an 8 x 8 image has: clamped to 4.
        s.Mips = 30;
        const Bytes many = MakeDDS(s, Bytes(7 * block, 0x5A));
        image = GImage::ReadDDSFromMemory(many.data(), unsigned(many.size()));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->MipMapCount, 4u);
        image->Release();
    }
    DDSLayout dxt2;
    dxt2.PfFlags = 4, dxt2.FourCC = "DXT2";
    DDSLayout linearNoHeight;
    linearNoHeight.Flags = 0x81005;  // linear size, no height
    linearNoHeight.PitchOrLinear = 64, linearNoHeight.PfFlags = 4, linearNoHeight.FourCC = "DXT1";
    DDSLayout huge;
    huge.Width = 20000, huge.PfFlags = 2, huge.Bits = 8;
    DDSLayout wideRows;  // a pitch that walks past the data
    wideRows.Flags |= 8, wideRows.PitchOrLinear = 1000, wideRows.PfFlags = 2, wideRows.Bits = 8;
    const std::pair<const char*, Bytes> refused[] = {
        {"DXT2", MakeDDS(dxt2, Bytes(64, 0))},
        {"linear size without height", MakeDDS(linearNoHeight, Bytes(64, 0))},
        {"side above 16384", MakeDDS(huge, Bytes(64, 0))},
        {"pitch past the data", MakeDDS(wideRows, Bytes(64, 0))},
        {"16-bit", MakeDDS(
                       [] {
                           DDSLayout s;
                           s.Bits = 16;
                           return s;
                       }(),
                       Bytes(64, 0))},
    };
    for (const auto& [name, bytes] : refused) {
        EXPECT_EQ(GImage::ReadDDSFromMemory(bytes.data(), unsigned(bytes.size())), nullptr) << name;
        EXPECT_EQ(Through(bytes, [](GFile* f) { return GImage::ReadDDS(f); }), nullptr) << name;
    }
    Bytes badMagic = MakeDDS(DDSLayout(), Bytes(16, 0));
    badMagic[3] = 'X';
    EXPECT_EQ(GImage::ReadDDSFromMemory(badMagic.data(), unsigned(badMagic.size())), nullptr);
    Bytes cut = MakeDDS(DDSLayout(), {});
    cut.resize(100);
    EXPECT_EQ(Through(cut, [](GFile* f) { return GImage::ReadDDS(f); }), nullptr);
}

// ---- TGA

Bytes MakeTga(unsigned mapType, unsigned imageType, unsigned mapLength, unsigned entryBits, unsigned w, unsigned h,
              unsigned depth, unsigned descriptor, const Bytes& map, const Bytes& pixels, unsigned idLength = 0)
{
    Bytes b(18, 0);
    b[0] = uint8_t(idLength);
    b[1] = uint8_t(mapType);
    b[2] = uint8_t(imageType);
    b[5] = uint8_t(mapLength), b[6] = uint8_t(mapLength >> 8);
    b[7] = uint8_t(entryBits);
    b[12] = uint8_t(w), b[13] = uint8_t(w >> 8);
    b[14] = uint8_t(h), b[15] = uint8_t(h >> 8);
    b[16] = uint8_t(depth);
    b[17] = uint8_t(descriptor);
    b.insert(b.end(), idLength, 'i');
    b.insert(b.end(), map.begin(), map.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

TEST_F(GImageTest, TgaOrientationDepthsAndColourMaps)
{
    auto read = [&](const Bytes& b, F::ImageFormat format) {
        return Through(b, [&](GFile* f) { return GImage::ReadTga(f, format); });
    };
    // File rows: (B, G, R) per pixel; row A then row B.
    const Bytes rows24 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    GImage* top = read(MakeTga(0, 2, 0, 0, 2, 2, 24, 0x20, {}, rows24, 5), F::Image_None);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->Format, F::Image_RGB_888);
    EXPECT_EQ(Row(top, 0), Bytes({3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(Row(top, 1), Bytes({9, 8, 7, 12, 11, 10}));
    GImage* bottom = read(MakeTga(0, 2, 0, 0, 2, 2, 24, 0, {}, rows24), F::Image_None);
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(Row(bottom, 0), Bytes({9, 8, 7, 12, 11, 10})) << "the file's second row on top";
    GImage* avg = read(MakeTga(0, 2, 0, 0, 2, 2, 24, 0x20, {}, rows24), F::Image_A_8);
    ASSERT_NE(avg, nullptr);
    EXPECT_EQ(Row(avg, 0), Bytes({2, 5}));
    GImage* rgba = read(MakeTga(0, 2, 0, 0, 1, 1, 32, 0x28, {}, {1, 2, 3, 4}), F::Image_None);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(Row(rgba, 0), Bytes({3, 2, 1, 4}));
    for (GImage* i : {top, bottom, avg, rgba}) i->Release();

    // Colour maps of 256 entries: entries (B, G, R[, A]) = (i, 255 - i, 7[, i / 2]).
    for (unsigned bits : {24u, 32u}) {
        Bytes map;
        for (unsigned i = 0; i < 256; ++i) {
            map.insert(map.end(), {uint8_t(i), uint8_t(255 - i), 7});
            if (bits == 32) map.push_back(uint8_t(i / 2));
        }
        const Bytes tga = MakeTga(1, 1, 256, bits, 2, 1, 8, 0x20, map, {10, 200});
        GImage* image = read(tga, F::Image_None);
        ASSERT_NE(image, nullptr) << bits;
        if (bits == 24) {
            EXPECT_EQ(image->Format, F::Image_RGB_888);
            EXPECT_EQ(Row(image, 0), Bytes({7, 245, 10, 7, 55, 200}));
        } else {
            EXPECT_EQ(image->Format, F::Image_RGBA_8888);
            EXPECT_EQ(Row(image, 0), Bytes({7, 245, 10, 5, 7, 55, 200, 100}));
        }
        image->Release();
        GImage* indexed = read(tga, F::Image_P_8);
        ASSERT_NE(indexed, nullptr);
        EXPECT_EQ(Row(indexed, 0), Bytes({10, 200}));
        ASSERT_EQ(indexed->ColorMap.GetSize(), 256u);
        EXPECT_EQ(indexed->ColorMap[10].Raw, GColor(7, 245, 10, bits == 32 ? 5 : 255).Raw);
        GImage* expanded = indexed->ConvertImage(F::Image_RGB_888);
        ASSERT_NE(expanded, nullptr);
        EXPECT_EQ(Row(expanded, 0), Bytes({7, 245, 10, 7, 55, 200}));
        expanded->Release();
        indexed->Release();
    }
    const Bytes bigMap(300 * 3, 1);
    EXPECT_EQ(read(MakeTga(1, 1, 300, 24, 1, 1, 8, 0x20, bigMap, {0}), F::Image_None), nullptr) << "300 entries";
    const struct {
        const char* Name;
        Bytes File;
        F::ImageFormat Format;
    } refused[] = {
        {"run-length true colour", MakeTga(0, 10, 0, 0, 1, 1, 24, 0x20, {}, {1, 2, 3}), F::Image_None},
        {"run-length mapped", MakeTga(1, 9, 1, 24, 1, 1, 8, 0x20, {1, 2, 3}, {0}), F::Image_None},
        {"16-bit", MakeTga(0, 2, 0, 0, 1, 1, 16, 0x20, {}, {1, 2}), F::Image_None},
        {"entry size 16", MakeTga(1, 1, 1, 16, 1, 1, 8, 0x20, {1, 2}, {0}), F::Image_None},
        {"short rows", MakeTga(0, 2, 0, 0, 2, 2, 24, 0x20, {}, {1, 2, 3, 4, 5, 6, 7}), F::Image_None},
        {"format 8 asked", MakeTga(0, 2, 0, 0, 1, 1, 24, 0x20, {}, {1, 2, 3}), F::Image_L_8},
        {"index from true colour", MakeTga(0, 2, 0, 0, 1, 1, 24, 0x20, {}, {1, 2, 3}), F::Image_P_8},
        {"header only", Bytes(10, 0), F::Image_None},
        {"side above 16384", MakeTga(0, 2, 0, 0, 20000, 1, 24, 0x20, {}, Bytes(60000, 1)), F::Image_None},
    };
    for (const auto& r : refused) EXPECT_EQ(read(r.File, r.Format), nullptr) << r.Name;
}

TEST_F(GImageTest, WrittenTgaReadsBackEqual)
{
    for (F::ImageFormat format : {F::Image_RGB_888, F::Image_RGBA_8888, F::Image_A_8}) {
        GImage* image = GImage::CreateImage(format, 5, 3);
        for (unsigned i = 0; i < image->DataSize; ++i) image->pData[i] = uint8_t(i * 13 + 5);
        if (format == F::Image_RGB_888)  // the row padding is not part of the file
            for (unsigned y = 0; y < 3; ++y) memset(image->GetScanline(y) + 15, 0, 1);
        MemFile* out = new MemFile({}, true);
        ASSERT_TRUE(image->WriteTga(out)) << format;
        GImage* back = Through(out->Bytes, [&](GFile* f) { return GImage::ReadTga(f, format); });
        ASSERT_NE(back, nullptr) << format;
        EXPECT_TRUE(*back == *image) << format;
        back->Release();
        out->Release();
        image->Release();
    }
    MemFile* readOnly = new MemFile({});
    GImage* image = GImage::CreateImage(F::Image_RGB_888, 2, 2);
    EXPECT_FALSE(image->WriteTga(readOnly));
    image->Release();
    readOnly->Release();
}

// ---- PNG, written by libpng itself

struct PngLayout {
    PngLayout(int colorType, int bitDepth, unsigned w, unsigned h, Bytes pixels, Bytes palette = {})
        : ColorType(colorType),
          BitDepth(bitDepth),
          Width(w),
          Height(h),
          Pixels(std::move(pixels)),
          Palette(std::move(palette))
    {
    }
    int ColorType;
    int BitDepth = 8;
    unsigned Width = 3, Height = 2;
    Bytes Pixels;   // packed rows as libpng takes them
    Bytes Palette;  // RGB triples
    bool Trns = false;
    unsigned TrnsGrey = 0;
    double Gamma = 0;
};

void PngToVector(png_structp png, png_bytep data, png_size_t n)
{
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

Bytes LibpngWrite(const PngLayout& s)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngToVector, nullptr);
    png_set_IHDR(png, info, s.Width, s.Height, s.BitDepth, s.ColorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (size_t i = 0; i + 2 < s.Palette.size(); i += 3)
        palette.push_back({s.Palette[i], s.Palette[i + 1], s.Palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_color_16 trns = {};
    trns.gray = png_uint_16(s.TrnsGrey);
    if (s.Trns) png_set_tRNS(png, info, nullptr, 0, &trns);
    if (s.Gamma > 0) png_set_gAMA(png, info, s.Gamma);
    png_write_info(png, info);
    const size_t rowBytes = s.Pixels.size() / s.Height;
    for (unsigned y = 0; y < s.Height; ++y) png_write_row(png, s.Pixels.data() + y * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST_F(GImageTest, PngVariantsGiveTheExpectedPixels)
{
    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    const Bytes grey = {0, 100, 255, 7, 100, 9};
    struct Case {
        const char* Name;
        PngLayout Layout;
        F::ImageFormat Format;
        Bytes Row0, Row1;
    };
    Bytes rgba;
    for (unsigned i = 0; i < 24; ++i) rgba.push_back(uint8_t(i * 10));
    Bytes rgb16;
    for (uint8_t b : rgb) rgb16.insert(rgb16.end(), {b, uint8_t(255 - b)});
    PngLayout trns{PNG_COLOR_TYPE_GRAY, 8, 3, 2, grey};
    trns.Trns = true, trns.TrnsGrey = 100;
    PngLayout pal{PNG_COLOR_TYPE_PALETTE, 8, 3, 2, {0, 1, 2, 2, 1, 0}, {10, 20, 30, 40, 50, 60, 70, 80, 90}};
    PngLayout gamma{PNG_COLOR_TYPE_RGB, 8, 1, 1, {128, 0, 255}};
    gamma.Gamma = 1.0;
    const Case cases[] = {
        {"rgb",
         {PNG_COLOR_TYPE_RGB, 8, 3, 2, rgb},
         F::Image_RGB_888,
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         {10, 11, 12, 13, 14, 15, 16, 17, 18}},
        {"rgba",
         {PNG_COLOR_TYPE_RGB_ALPHA, 8, 3, 2, rgba},
         F::Image_RGBA_8888,
         Bytes(rgba.begin(), rgba.begin() + 12),
         Bytes(rgba.begin() + 12, rgba.end())},
        {"grey",
         {PNG_COLOR_TYPE_GRAY, 8, 3, 2, grey},
         F::Image_RGB_888,
         {0, 0, 0, 100, 100, 100, 255, 255, 255},
         {7, 7, 7, 100, 100, 100, 9, 9, 9}},
        {"grey + tRNS",
         trns,
         F::Image_RGBA_8888,
         {0, 0, 0, 255, 100, 100, 100, 0, 255, 255, 255, 255},
         {7, 7, 7, 255, 100, 100, 100, 0, 9, 9, 9, 255}},
        {"palette", pal, F::Image_RGB_888, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {70, 80, 90, 40, 50, 60, 10, 20, 30}},
        {"16-bit",
         {PNG_COLOR_TYPE_RGB, 16, 3, 2, rgb16},
         F::Image_RGB_888,
         {1, 2, 3, 4, 5, 6, 7, 8, 9},
         {10, 11, 12, 13, 14, 15, 16, 17, 18}},
    };
    for (const Case& c : cases) {
        const Bytes file = LibpngWrite(c.Layout);
        ASSERT_FALSE(file.empty()) << c.Name;
        GImage* image = Through(file, [](GFile* f) { return GImage::ReadPng(f); });
        ASSERT_NE(image, nullptr) << c.Name;
        EXPECT_EQ(image->Format, c.Format) << c.Name;
        EXPECT_EQ(Row(image, 0), c.Row0) << c.Name;
        EXPECT_EQ(Row(image, 1), c.Row1) << c.Name;
        image->Release();
    }
    // A linear file shown on a 2.2 screen: v' = 255 (v / 255)^(1 / 2.2).
    GImage* g = Through(LibpngWrite(gamma), [](GFile* f) { return GImage::ReadPng(f); });
    ASSERT_NE(g, nullptr);
    EXPECT_NEAR(g->pData[0], 255 * std::pow(128 / 255.0, 1 / 2.2), 1.0);
    EXPECT_EQ(g->pData[1], 0);
    EXPECT_EQ(g->pData[2], 255);
    g->Release();
}

TEST_F(GImageTest, WrittenPngReadsBackAndBadFilesFail)
{
    for (F::ImageFormat format : {F::Image_RGB_888, F::Image_RGBA_8888, F::Image_L_8, F::Image_A_8}) {
        GImage* image = GImage::CreateImage(format, 7, 5);
        for (unsigned i = 0; i < image->DataSize; ++i) image->pData[i] = uint8_t(i * 31 + 3);
        MemFile* out = new MemFile({}, true);
        ASSERT_TRUE(image->WritePng(out)) << format;
        GImage* back = Through(out->Bytes, [](GFile* f) { return GImage::ReadPng(f); });
        ASSERT_NE(back, nullptr) << format;
        // Grey comes back as RGB, alpha as white with that alpha.
        F::ImageFormat expect =
            format == F::Image_RGBA_8888 || format == F::Image_A_8 ? F::Image_RGBA_8888 : F::Image_RGB_888;
        GImage* ref = format == F::Image_L_8 ? nullptr : image->ConvertImage(expect);
        if (format == F::Image_L_8) {
            ref = GImage::CreateImage(F::Image_RGB_888, 7, 5);
            for (unsigned y = 0; y < 5; ++y)
                for (unsigned x = 0; x < 7; ++x) ref->SetPixelLum(x, y, image->GetScanline(y)[x]);
        }
        EXPECT_EQ(back->Format, expect);
        for (unsigned y = 0; y < 5; ++y) EXPECT_EQ(Row(back, y), Row(ref, y)) << format << " row " << y;
        ref->Release();
        back->Release();
        out->Release();
        image->Release();
    }
    const Bytes good = LibpngWrite({PNG_COLOR_TYPE_RGB, 8, 3, 2, Bytes(18, 9)});
    Bytes truncated(good.begin(), good.begin() + good.size() / 2);
    Bytes badSig = good;
    badSig[1] = 'Q';
    Bytes corrupt = good;
    corrupt[40] ^= 0xFF;
    PngLayout wide{PNG_COLOR_TYPE_GRAY, 8, 20000, 1, Bytes(20000, 1)};
    for (const Bytes& b : {truncated, badSig, corrupt, LibpngWrite(wide), Bytes(5, 0x89)})
        EXPECT_EQ(Through(b, [](GFile* f) { return GImage::ReadPng(f); }), nullptr);
}

}  // namespace
