#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "movieplayer/wordwrap/ww_helper.h"

namespace {

// The no-break rows as published for the table, parsed independently.
const char* const kBreakRowsText =
    "058A:1 2010:1 2012:1 2013:1 2014:1 2018:2 2019:1 201C:2 201D:1 2024:1 2025:1 2026:1 2027:1 2032:1 2033:1 "
    "2035:2 20A7:2 2103:1 2109:1 2116:2 2122:1 2212:2 2213:2 2574:1 266F:2 3001:1 3002:1 3005:1 3008:2 3009:1 "
    "300A:2 300B:1 300C:2 300D:1 300E:2 300F:1 3010:2 3011:1 3012:2 3014:2 3015:1 301C:1 301D:2 301E:1 301F:1 "
    "3041:1 3043:1 3045:1 3047:1 3049:1 3063:1 3083:1 3085:1 3087:1 308E:1 309B:1 309C:1 309D:1 309E:1 30A1:1 "
    "30A3:1 30A5:1 30A7:1 30A9:1 30C3:1 30E3:1 30E5:1 30E7:1 30EE:1 30F5:1 30F6:1 30FB:1 30FC:1 30FD:1 30FE:1 "
    "FDFC:1 FE50:1 FE51:1 FE52:1 FE54:1 FE55:1 FE56:1 FE57:1 FE59:2 FE5A:1 FE5B:2 FE5C:1 FE5D:2 FE5E:1 FE6A:1 "
    "FF01:1 FF04:2 FF05:1 FF08:2 FF09:1 FF0C:1 FF0E:1 FF1A:1 FF1B:1 FF1F:1 FF20:2 FF3B:2 FF3D:1 FF5B:2 FF5D:1 "
    "FF61:1 FF64:1 FFE0:3 FFE1:2 FFE5:2 FFE6:2";

TEST(WWHelper, BreakTableMatchesPublishedRows)
{
    std::istringstream in(kBreakRowsText);
    std::vector<GMvWWHelper::CharBreakInfo> rows;
    std::string tok;
    while (in >> tok) {
        const size_t colon = tok.find(':');
        rows.push_back({uint32_t(std::stoul(tok.substr(0, colon), nullptr, 16)),
                        uint8_t(std::stoul(tok.substr(colon + 1)))});
    }
    ASSERT_EQ(rows.size(), 111u);
    ASSERT_EQ(GMvWWHelper::CharBreakInfoCount, 111u);
    for (unsigned i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(GMvWWHelper::CharBreakInfoArray[i].Char, rows[i].Char) << i;
        EXPECT_EQ(GMvWWHelper::CharBreakInfoArray[i].Flags, rows[i].Flags) << i;
        if (i) {
            EXPECT_LT(GMvWWHelper::CharBreakInfoArray[i - 1].Char, GMvWWHelper::CharBreakInfoArray[i].Char);
        }
    }
    // The bisection finds every row, and nothing between rows.
    for (const auto& r : rows) {
        EXPECT_TRUE(GMvWWHelper::FindCharWithFlags(GMvWWHelper::Mode_NoBreakTable, r.Char, r.Flags)) << r.Char;
        EXPECT_FALSE(GMvWWHelper::FindCharWithFlags(GMvWWHelper::Mode_NoBreakTable, r.Char, 3u & ~r.Flags));
        EXPECT_FALSE(GMvWWHelper::FindCharWithFlags(GMvWWHelper::Mode_NoBreakTable, r.Char + 0x10000, 3));
    }
    EXPECT_FALSE(GMvWWHelper::FindCharWithFlags(GMvWWHelper::Mode_NoBreakTable, 0x3000, 3));
    EXPECT_FALSE(GMvWWHelper::FindCharWithFlags(GMvWWHelper::Mode_NoBreakTable, 0, 3));
    EXPECT_FALSE(GMvWWHelper::FindCharWithFlags(GMvWWHelper::Mode_NoBreakTable, 0xFFFFFFFFu, 3));
    // Without its mode bit the table is never consulted.
    EXPECT_FALSE(GMvWWHelper::FindCharWithFlags(GMvWWHelper::Mode_Break | GMvWWHelper::Mode_KeepHangul, 0x3001, 3));
}

TEST(WWHelper, ModeConstants)
{
    EXPECT_EQ(GMvWWHelper::Mode_Break, 1u);
    EXPECT_EQ(GMvWWHelper::Mode_NoBreakTable, 2u);
    EXPECT_EQ(GMvWWHelper::Mode_KeepHangul, 4u);
    EXPECT_EQ(GMvWWHelper::Mode_Hyphenation, 8u);
}

TEST(WWHelper, CharacterClassesAtTheirEdges)
{
    struct Row {
        uint32_t ch;
        bool ws, hangul, wide;
    };
    const Row rows[] = {
        {9, true, false, false},        {10, false, false, false},     {13, true, false, false},
        {32, true, false, false},       {0x3000, true, false, true},   {0xA0, false, false, false},
        {0x10FF, false, false, false},  {0x1100, false, true, true},   {0x11FF, false, true, true},
        {0x1200, false, false, false},  {0x2FFF, false, false, false}, {0x3130, false, true, true},
        {0x318F, false, true, true},    {0xAC00, false, true, true},   {0xD7A3, false, true, true},
        {0xD7A4, false, false, true},   {0xD7AF, false, false, true},  {0xD7B0, false, false, false},
        {0xF8FF, false, false, false},  {0xF900, false, false, true},  {0xFAFF, false, false, true},
        {0xFB00, false, false, false},  {0xFF00, false, false, true},  {0xFFDC, false, false, true},
        {0xFFDD, false, false, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(GMvWWHelper::IsWhiteSpace(r.ch), r.ws) << std::hex << r.ch;
        EXPECT_EQ(GMvWWHelper::IsHangul(r.ch), r.hangul) << std::hex << r.ch;
        EXPECT_EQ(GMvWWHelper::IsWide(r.ch), r.wide) << std::hex << r.ch;
    }
}

TEST(WWHelper, FindWordWrapPos)
{
    constexpr uint32_t B = GMvWWHelper::Mode_Break, T = GMvWWHelper::Mode_NoBreakTable,
                       H = GMvWWHelper::Mode_KeepHangul, Y = GMvWWHelper::Mode_Hyphenation;
    struct Case {
        const char* name;
        uint32_t mode;
        std::wstring text;
        unsigned start, length;
        int expected;
    };
    const Case cases[] = {
        {"mode 0", 0, L"abc def", 0, 5, -1},
        {"hyphenation only", Y, L"abc def", 0, 5, -1},
        {"empty line", B, L"abc def", 0, 0, -1},
        {"after a space", B, L"abc def", 0, 5, 4},
        {"table bit alone enables", T, L"abc def", 0, 5, 4},
        {"one character", B, L"x", 0, 1, 0},
        {"one character mid-text", B, L"abc", 1, 1, 0},
        {"line start offset", B, L"xx abc def", 3, 5, 4},
        {"no break in a word", B, L"abcdef", 0, 4, 3},
        {"after a hyphen", B, L"ab-cd", 0, 4, 3},
        {"trailing spaces go back to the word break", B, L"ab cd  x", 0, 7, 3},
        {"spaces after a wide character stay", B, L"\x65E5  ab", 0, 3, 3},
        {"only whitespace, text goes on", B, L"   abc", 0, 3, 3},
        {"only whitespace, text ends", B, L"   ", 0, 3, 2},
        {"only whitespace, then one newline", B, L" \t \nabc", 0, 3, 4},
        {"only whitespace, two newlines", B, L"   \n\nab", 0, 3, 4},
        {"ideographic space is whitespace", B, L"\x3000\x3000" L"ab", 0, 2, 2},
        {"NUL before never breaks", B, std::wstring(L"a\0b", 3), 0, 3, 2},
        {"wide characters", B, L"\x65E5\x672C\x8A9E", 0, 2, 1},
        {"wide after Latin", B, L"ab\x65E5", 0, 3, 2},
        {"U+3001 begins without the table", B, L"\x3042\x3044\x3001\x3046", 0, 3, 2},
        {"U+3001 never begins with the table", B | T, L"\x3042\x3044\x3001\x3046", 0, 3, 1},
        {"U+FF09 begins without the table", B, L"\x3042\x3044\xFF09\x3046", 0, 3, 2},
        {"U+FF09 never begins with the table", B | T, L"\x3042\x3044\xFF09\x3046", 0, 3, 1},
        {"U+FF08 never ends with the table", B | T, L"\x3042\xFF08\x3044", 0, 3, 1},
        {"Hangul split without bit 4", B, L"ab \xAC00\xB098\xB2E4", 0, 5, 4},
        {"Hangul whole with bit 4", B | H, L"ab \xAC00\xB098\xB2E4", 0, 5, 3},
        {"Hangul whole with bit 4 alone", H, L"ab \xAC00\xB098\xB2E4", 0, 5, 3},
        {"Hangul run then Latin stays whole", H, L"x \xAC00" L"a", 0, 4, 2},
        {"other wide beside Hangul breaks", H, L"\xAC00\x65E5", 0, 2, 1},
        {"line longer than the text is clamped", B, L"abc def", 0, 100, 4},
        {"line start past the text", B, L"abc", 5, 2, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GMvWWHelper::FindWordWrapPos(c.mode, 12345, c.text.data(), unsigned(c.text.size()), c.start,
                                               c.length),
                  c.expected)
            << c.name;
    }
    EXPECT_EQ(GMvWWHelper::FindWordWrapPos(B, 0, nullptr, 5, 0, 3), -1);
}

// Whatever the break, two Hangul syllables in a row are never separated in
// mode 4, and a character from the no-begin set never starts a line with
// the table on (the fallback aside, which only a line without any break
// opportunity reaches).
TEST(WWHelper, SweepKeepsItsPromises)
{
    const std::wstring text = L"\xAC00\xB098 \xB2E4\xB77C\xB9C8 ab-c \x3042\x3001\x3044\xFF09 \xBC14\xC0AC x";
    const unsigned len = unsigned(text.size());
    for (unsigned start = 0; start < len; ++start) {
        for (unsigned n = 2; start + n <= len; ++n) {
            const int h = GMvWWHelper::FindWordWrapPos(GMvWWHelper::Mode_KeepHangul, 0, text.data(), len, start, n);
            ASSERT_GE(h, 0);
            ASSERT_LT(unsigned(h), len - start);
            if (h > 0 && unsigned(h) != n - 1) {
                EXPECT_FALSE(GMvWWHelper::IsHangul(text[start + h]) && GMvWWHelper::IsHangul(text[start + h - 1]))
                    << start << "+" << n;
            }
            const int t = GMvWWHelper::FindWordWrapPos(GMvWWHelper::Mode_Break | GMvWWHelper::Mode_NoBreakTable, 0,
                                                       text.data(), len, start, n);
            if (t > 0 && unsigned(t) != n - 1) {
                EXPECT_FALSE(GMvWWHelper::FindCharWithFlags(GMvWWHelper::Mode_NoBreakTable, text[start + t],
                                                            GMvWWHelper::Flag_NoBegin))
                    << start << "+" << n;
            }
        }
    }
}

}  // namespace
