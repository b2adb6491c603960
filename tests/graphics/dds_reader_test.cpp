// Our DDS reader against files written independently by a Python script.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include "dds_fixtures.h"
#include "graphics/dds_reader.h"
#include "log_capture.h"

namespace {

using Rendering::DdsImage;
using Rendering::ReadDds;
using gfxtest::ReadFixture;

const gfxtest::DdsFixture kFixtures[] = {
    {"dxt1_64x32", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT},
    {"dxt3_16x16", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT},
    {"dxt5_256", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
    {"bgra_8x4", GL_BGRA, GL_RGBA},
    {"bgrx_4x4", GL_BGRA, GL_RGB},
    {"bgr_5x3", GL_BGR, GL_RGB},
    {"dxt1_nomips", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT},
    {"bgra_one_level", GL_BGRA, GL_RGBA},
};

TEST(DdsReader, LevelsMatchTheWritersTable)
{
    for (const auto& f : kFixtures) {
        std::vector<uint8_t> bytes = ReadFixture(std::string(f.stem) + ".dds");
        ASSERT_FALSE(bytes.empty()) << f.stem;
        DdsImage image;
        ASSERT_TRUE(ReadDds(bytes.data(), bytes.size(), image, f.stem)) << f.stem;
        EXPECT_EQ(image.glFormat, f.glFormat) << f.stem;
        EXPECT_EQ(image.internalFormat, f.internalFormat) << f.stem;
        EXPECT_EQ(image.glType, image.compressed ? 0u : unsigned(GL_UNSIGNED_BYTE)) << f.stem;
        auto reference = gfxtest::ReferenceLevels(f.stem);
        ASSERT_FALSE(reference.empty()) << f.stem;
        EXPECT_TRUE(image.levels == reference) << f.stem;
        // Every file is exactly its header and its levels.
        const auto& last = image.levels.back();
        EXPECT_EQ(last.offset + last.size, bytes.size()) << f.stem;
    }
}

TEST(DdsReader, TheDxt5ChainOf256PixelsNeverGoesBelowOneBlock)
{
    std::vector<uint8_t> bytes = ReadFixture("dxt5_256.dds");
    DdsImage image;
    ASSERT_TRUE(ReadDds(bytes.data(), bytes.size(), image));
    std::vector<uint32_t> sizes;
    for (const auto& l : image.levels) sizes.push_back(l.size);
    EXPECT_EQ(sizes, (std::vector<uint32_t>{65536, 16384, 4096, 1024, 256, 64, 16, 16, 16}));
    // 64x32: the short side stays at 1 while the long one still halves.
    bytes = ReadFixture("dxt1_64x32.dds");
    ASSERT_TRUE(ReadDds(bytes.data(), bytes.size(), image));
    ASSERT_EQ(image.levels.size(), 7u);
    EXPECT_EQ(image.levels[5].width, 2u);
    EXPECT_EQ(image.levels[5].height, 1u);
    EXPECT_EQ(image.levels[6].width, 1u);
    EXPECT_EQ(image.levels[6].height, 1u);
    EXPECT_EQ(image.levels[6].size, 8u);
}

TEST(DdsReader, RefusesBadFilesWithALoadLine)
{
    struct Case {
        const char* file;
        const char* why;
    } cases[] = {
        {"bad_too_many_levels.dds", "more levels than the image has"},
        {"bad_fourcc.dds", "unsupported compression"},
        {"bad_header.dds", "shorter than its header"},
    };
    for (const Case& c : cases) {
        gfxtest::LogCapture log(db::LOAD_ID);
        std::vector<uint8_t> bytes = ReadFixture(c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        DdsImage image;
        EXPECT_FALSE(ReadDds(bytes.data(), bytes.size(), image, c.file)) << c.file;
        EXPECT_TRUE(image.levels.empty()) << c.file;
        EXPECT_EQ(log.Count(c.why), 1) << c.file;
    }
    DdsImage image;
    EXPECT_FALSE(ReadDds(nullptr, 0, image));
}

TEST(DdsReader, EveryTruncationIsRefused)
{
    gfxtest::LogCapture log(db::LOAD_ID);
    for (const char* name : {"dxt1_64x32.dds", "bgr_5x3.dds", "bgra_8x4.dds"}) {
        std::vector<uint8_t> bytes = ReadFixture(name);
        ASSERT_FALSE(bytes.empty());
        for (size_t n = 0; n < bytes.size(); ++n) {
            // A copy of exactly n bytes, so the sanitizer sees any read past it.
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
            DdsImage image;
            EXPECT_FALSE(ReadDds(cut.data(), cut.size(), image, name)) << name << " cut to " << n;
        }
    }
}

TEST(DdsReader, HeaderFieldsThatAreRefused)
{
    std::vector<uint8_t> good = ReadFixture("bgra_8x4.dds");
    auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"magic", 0, 0x12345678},       {"header size", 4, 100},        {"zero height", 12, 0},
        {"zero width", 16, 0},          {"huge width", 16, 1u << 20},   {"pixel format size", 76, 0},
        {"cube map", 112, 0x200 | 0xFE00}, {"16-bit pixels", 88, 16},    {"odd masks", 92, 0xFF},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        put(b, c.at, c.value);
        DdsImage image;
        EXPECT_FALSE(ReadDds(b.data(), b.size(), image)) << c.what;
    }
    // A mip count of 0 with the count flag set is one level.
    std::vector<uint8_t> b = good;
    put(b, 28, 0);
    DdsImage image;
    ASSERT_TRUE(ReadDds(b.data(), b.size(), image));
    EXPECT_EQ(image.levels.size(), 1u);
}

}  // namespace
