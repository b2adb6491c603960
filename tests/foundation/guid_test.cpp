#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/guid.h"

namespace {

const unsigned char kCounting[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const char kCountingText[] = "00010203-0405-0607-0809-0A0B0C0D0E0F";

std::string Text(const Util::cGUID& guid)
{
    char out[37];
    guid.ToString(out, sizeof(out));
    return out;
}

TEST(GUID, EmptyAndDefaultAreAllZero)
{
    EXPECT_EQ(Util::cGUID(), Util::cGUID::Empty);
    EXPECT_EQ(Text(Util::cGUID::Empty), "00000000-0000-0000-0000-000000000000");
}

TEST(GUID, TextIsUpperCaseBytesInStorageOrder)
{
    const Util::cGUID guid(kCounting);
    char out[37];
    char* end = guid.ToString(out, sizeof(out));
    EXPECT_STREQ(out, kCountingText);
    EXPECT_EQ(end, out + 36);

    EXPECT_EQ(Text(Util::cGUID(-1, -1, -1, -1)), "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF");
    const unsigned char mixed[16] = {0xAB, 0xCD, 0xEF, 0x12, 0x9F, 0xF9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0};
    EXPECT_EQ(Text(Util::cGUID(mixed)), "ABCDEF12-9FF9-0000-0000-0000000000A0");
}

TEST(GUID, IntegersAreStoredLittleEndianOneAfterAnother)
{
    const Util::cGUID from_ints(0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C);
    EXPECT_EQ(from_ints, Util::cGUID(kCounting));
    EXPECT_EQ(std::memcmp(from_ints.Bytes(), kCounting, 16), 0);
}

TEST(GUID, EqualityComparesEveryByte)
{
    const Util::cGUID base(kCounting);
    for (int i = 0; i < 16; ++i) {
        unsigned char bytes[16];
        std::memcpy(bytes, kCounting, 16);
        bytes[i] ^= 0x80;
        const Util::cGUID other(bytes);
        EXPECT_NE(base, other) << i;
        EXPECT_FALSE(base == other) << i;
    }
    EXPECT_EQ(base, Util::cGUID(kCounting));
    EXPECT_FALSE(base != Util::cGUID(kCounting));
}

// Short buffers get a truncated, terminated text and nothing past their end.
TEST(GUID, ToStringNeverWritesPastTheSize)
{
    const Util::cGUID guid(kCounting);
    for (uint32_t size = 0; size <= 40; ++size) {
        char out[48];
        std::memset(out, '#', sizeof(out));
        char* end = guid.ToString(out, size);
        const uint32_t written = size == 0 ? 0 : (size < 37 ? size : 37);
        for (uint32_t i = written; i < sizeof(out); ++i) ASSERT_EQ(out[i], '#') << size << " at " << i;
        if (size == 0) {
            EXPECT_EQ(end, out);
            continue;
        }
        const uint32_t length = written - 1;
        EXPECT_EQ(end, out + length) << size;
        EXPECT_EQ(out[length], '\0') << size;
        EXPECT_EQ(std::string(out), std::string(kCountingText, length)) << size;
    }
    EXPECT_EQ(guid.ToString(nullptr, 37), nullptr);
}

}  // namespace
