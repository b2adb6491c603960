#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/hash.h"

namespace {

struct NamedHash {
    const char* name;
    uint32_t hash;
};

// Values computed once with an independent script of the recurrence
// (signed bytes, only A-Z folded, h * 65599 + c modulo 2^32).
const NamedHash kNames[] = {
    {"", 0x00000000u},
    {"a", 0x00000061u},
    {"abc", 0x3025F862u},
    {"ABC", 0x3025F862u},
    {"idle", 0x46F5C7B4u},
    {"IDLE", 0x46F5C7B4u},
    {"\xC3\xA9", 0xFFC2F0A6u},
    {"Drask", 0x70950E0Bu},
    {"dRASK", 0x70950E0Bu},
    {"drask_mp", 0x9D954657u},
    {"attributes/characters/drask.lua", 0xFD9915A8u},
    {"textures/Splats/splats.xml", 0x78097B81u},
    {"LoadBaseDraskResources", 0x335E3F71u},
    {"Z@[`{", 0x2D891130u},     // neighbours of the letter ranges are not folded
    {"\xC3\x84", 0xFFC2F081u},  // upper-case A with diaeresis...
    {"\xC3\xA4", 0xFFC2F0A1u},  // ...and lower-case: bytes above 0x7F never fold
    {"\xFF\x80\x7F", 0xFF01D17Eu},
    {"Caf\xC3\xA9 Cr\xC3\xA8me", 0x38BD17FEu},
    {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 0x2A650800u},
};

}  // namespace

TEST(HashI, MatchesReferenceTableUnderEveryName)
{
    for (const NamedHash& entry : kNames) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(Util::HashI(entry.name), entry.hash);
        EXPECT_EQ(Util::Hash(entry.name), entry.hash);
        EXPECT_EQ(Util::StaticInitHash(entry.name), entry.hash);
    }
    EXPECT_NE(Util::HashI("\xC3\x84"), Util::HashI("\xC3\xA4"));
    EXPECT_EQ(Util::HashI(nullptr), 0u);
}

TEST(HashWide, FoldsNothing)
{
    EXPECT_EQ(Util::Hash(L""), 0u);
    EXPECT_EQ(Util::Hash(L"ABC"), 0x20440042u);
    EXPECT_NE(Util::Hash(L"ABC"), Util::HashI("ABC"));
    EXPECT_EQ(Util::Hash(L"abc"), Util::HashI("abc"));
    EXPECT_EQ(Util::Hash(L"Hello"), 0xAB45B912u);
    EXPECT_EQ(Util::Hash(L"\u00C4\u00E4"), 0x00C43120u);
    // Units above 16 bits enter whole.
    EXPECT_EQ(Util::Hash(L"\U0001F600x"), 0xF67B8A78u);
}

TEST(HashHooks, LookUpPrintsProduction)
{
    Util::CreateHashes();
    Util::FlushHashes();
    Util::DeleteHashes();
    EXPECT_STREQ(Util::LookUpHash(Util::HashI("idle")), "PRODUCTION");
    EXPECT_STREQ(Util::LookUpHash(0), "PRODUCTION");
}

TEST(CaseCopy, CopiesAtMostSizeMinusOneAndTerminates)
{
    struct Case {
        const char* src;
        int size;
        const char* lower;
        const char* upper;
    };
    const Case cases[] = {
        {"ABCDEF", 4, "abc", "ABC"},
        {"ABCDEF", 1, "", ""},
        {"ABCDEF", 0, "", ""},
        {"MiXeD/Path_01.LUA", 64, "mixed/path_01.lua", "MIXED/PATH_01.LUA"},
        {"ab", 3, "ab", "AB"},
        {"@[`{\xC3\x84\xC3\xA4", 64, "@[`{\xC3\x84\xC3\xA4", "@[`{\xC3\x84\xC3\xA4"},
        {"", 8, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.src) + " size " + std::to_string(c.size));
        for (int upper = 0; upper < 2; ++upper) {
            char dst[80];
            std::memset(dst, 'X', sizeof(dst));
            const int copied = upper ? Util::ToUpper(c.src, dst, c.size) : Util::ToLower(c.src, dst, c.size);
            const char* expected = upper ? c.upper : c.lower;
            EXPECT_EQ(copied, static_cast<int>(std::strlen(expected)));
            EXPECT_STREQ(dst, expected);
            EXPECT_EQ(dst[copied + 1], 'X') << "wrote past the terminator";
        }
    }
}

TEST(GetUnits, SwitchesToMegabytesAboveSixtyFourMegabytesAndAKilobyte)
{
    struct Case {
        unsigned bytes;
        unsigned value;
        const char* unit;
    };
    const Case cases[] = {
        {0, 0, "KB"},         {1023, 0, "KB"},        {1024, 1, "KB"}, {67108864, 65536, "KB"}, {67109887, 65536, "KB"},
        {67109888, 64, "MB"}, {UINT_MAX, 4095, "MB"},
    };
    for (const Case& c : cases) {
        const char* unit = nullptr;
        EXPECT_EQ(Util::GetUnits(c.bytes, unit), c.value) << c.bytes;
        EXPECT_STREQ(unit, c.unit) << c.bytes;
    }
}

TEST(PrintTabs, WritesThatManyTabs)
{
    testing::internal::CaptureStdout();
    Util::PrintTabs(3);
    Util::PrintTabs(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\t\t\t");
}

TEST(Crc32, CheckValueAndEmpty)
{
    EXPECT_EQ(Util::GenerateCRC32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Util::GenerateCRC32("", 0), 0u);
    EXPECT_EQ(Util::GenerateCRC32(nullptr, 0), 0u);
}

TEST(Crc32, AgreesWithZlibOnRandomBuffers)
{
    std::mt19937 random(20261212);
    std::vector<unsigned char> buffer(70000);
    for (unsigned char& byte : buffer) byte = static_cast<unsigned char>(random());
    for (unsigned length : {1u, 2u, 3u, 7u, 64u, 255u, 256u, 1000u, 4097u, 70000u}) {
        const unsigned offset = random() % 16;
        const unsigned size = std::min<unsigned>(length, buffer.size() - offset);
        const uLong expected = crc32(crc32(0L, Z_NULL, 0), buffer.data() + offset, size);
        EXPECT_EQ(Util::GenerateCRC32(buffer.data() + offset, size), static_cast<uint32_t>(expected)) << length;
    }
}

TEST(Utf8ToWide, ConvertsOneUnitPerCodePoint)
{
    struct Case {
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"", L""},
        {"Drask", L"Drask"},
        {"caf\xC3\xA9", L"caf\u00E9"},
        {"\xE2\x82\xAC", L"\u20AC"},
        {"\xF0\x9F\x98\x80!", L"\U0001F600!"},
        {std::string("ab\0cd", 5), L"ab"},  // the conversion ends at the first NUL
    };
    for (const Case& c : cases) {
        std::wstring out = L"stale";
        Util::UTF8_To_UTF16(c.utf8, out);
        EXPECT_EQ(out, c.wide) << c.utf8;
    }
}

TEST(Utf8ToWide, MalformedInputBecomesReplacementWithoutOverrun)
{
    struct Case {
        const char* name;
        std::string utf8;
    };
    const Case cases[] = {
        {"lone continuation", "a\x80z"},
        {"truncated at end, two bytes", "a\xC3"},
        {"truncated at end, three bytes", "a\xE2\x82"},
        {"truncated at end, four bytes", "a\xF0\x9F\x98"},
        {"truncated before ASCII", "a\xE2z"},
        {"overlong slash", "a\xC0\xAFz"},
        {"surrogate", "a\xED\xA0\x80z"},
        {"beyond U+10FFFF", "a\xF4\x90\x80\x80z"},
        {"invalid lead", "a\xFFz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An exactly sized heap copy lets the address sanitizer see any overrun.
        std::string input(c.utf8.begin(), c.utf8.end());
        input.shrink_to_fit();
        std::wstring out;
        Util::UTF8_To_UTF16(input, out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.front(), L'a');
        EXPECT_NE(out.find(L'?'), std::wstring::npos);
        EXPECT_LE(out.size(), input.size());
        for (wchar_t unit : out) EXPECT_TRUE(unit == L'a' || unit == L'z' || unit == L'?') << int(unit);
    }
}

TEST(SnwprintfS, FormatsOrReportsOverflow)
{
    wchar_t buffer[8];
    EXPECT_EQ(_snwprintf_s(buffer, 8, 7, L"P%d-%ls", 1, L"ab"), 5);
    EXPECT_EQ(std::wstring(buffer), L"P1-ab");
    EXPECT_EQ(_snwprintf_s(buffer, 8, 7, L"%ls", L"much too long"), -1);
}
