#include "movieplayer/kernel/utf8_util.h"

#include <gtest/gtest.h>

#include <iconv.h>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/kernel/utf8_case_tables.h"

namespace {

std::vector<uint32_t> DecodeAll(const char* text)
{
    std::vector<uint32_t> out;
    for (int guard = 0; guard < 64; ++guard) {
        const uint32_t c = GUTF8Util::DecodeNextChar(&text);
        if (c == 0) break;
        out.push_back(c);
    }
    return out;
}

TEST(GUTF8Util, DecodeEdgeTable)
{
    const uint32_t R = 0xFFFD;
    const struct {
        const char* Bytes;
        std::vector<uint32_t> Codes;
    } cases[] = {
        {"\xC3\x28", {R, 0x28}},
        {"\xE2\x82", {}},  // cut by the terminator: end of text
        {"\x80"
         "A",
         {R, 'A'}},
        {"\xC0\x80", {R}},
        {"\xED\xA0\x80", {R}},
        {"\xEF\xBF\xBF", {R}},
        {"\xEF\xBF\xBE", {R}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xE2\x28\xA1", {R, '(', R}},
        {"\xFE\xFF"
         "b",
         {R, R, 'b'}},
        {"\xE0\x9F\xBF", {R}},  // over-long three bytes
        {"\xF0\x8F\xBF\xBF", {R}},
        // The lenient six-byte form: values beyond 0x10FFFF decode.
        {"\xF4\x90\x80\x80", {0x110000}},
        {"\xF7\xBF\xBF\xBF", {0x1FFFFF}},
        {"\xF8\x88\x80\x80\x80", {0x200000}},
        {"\xF8\x87\xBF\xBF\xBF", {R}},
        {"\xFD\xBF\xBF\xBF\xBF\xBF", {0x7FFFFFFF}},
        {"\xFC\x83\xBF\xBF\xBF\xBF", {R}},
        {"a\xC3\xA9z", {'a', 0xE9, 'z'}},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeAll(c.Bytes), c.Codes) << c.Bytes;

    // The cursor rests on a byte that breaks a sequence, and on the terminator.
    const char* text = "\xC3(";
    EXPECT_EQ(GUTF8Util::DecodeNextChar(&text), 0xFFFDu);
    EXPECT_EQ(*text, '(');
    const char* cut = "\xE2\x82";
    EXPECT_EQ(GUTF8Util::DecodeNextChar(&cut), 0u);
    EXPECT_EQ(*cut, 0);
}

TEST(GUTF8Util, EncodeSizesAndLimits)
{
    const struct {
        uint32_t Code;
        int Size;
    } sizes[] = {{0, 1},         {0x7F, 1},       {0x80, 2},       {0x7FF, 2},     {0x800, 3},
                 {0xFFFF, 3},    {0x10000, 4},    {0x1FFFFF, 4},   {0x200000, 5},  {0x3FFFFFF, 5},
                 {0x4000000, 6}, {0x7FFFFFFF, 6}, {0x80000000, 0}, {0xFFFFFFFF, 0}};
    for (const auto& s : sizes) EXPECT_EQ(GUTF8Util::GetEncodeCharSize(s.Code), s.Size) << std::hex << s.Code;

    char buf[8] = {};
    int offset = 0;
    GUTF8Util::EncodeChar(buf, &offset, 0x7FFFFFFF);
    EXPECT_EQ(offset, 6);
    EXPECT_EQ(std::string(buf, 6), "\xFD\xBF\xBF\xBF\xBF\xBF");
    GUTF8Util::EncodeChar(buf, &offset, 0x80000000u);
    EXPECT_EQ(offset, 6);
}

TEST(GUTF8Util, EveryCodePointRoundTrips)
{
    char buf[8];
    for (uint32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        int n = 0;
        GUTF8Util::EncodeChar(buf, &n, cp);
        buf[n] = 0;
        ASSERT_EQ(n, GUTF8Util::GetEncodeCharSize(cp));
        ASSERT_TRUE(GUTF8Util::IsValid(buf, n)) << std::hex << cp;
        const char* p = buf;
        const uint32_t back = GUTF8Util::DecodeNextChar(&p);
        // The decoder turns the two noncharacters at the end of the first
        // plane into U+FFFD.
        ASSERT_EQ(back, (cp == 0xFFFE || cp == 0xFFFF) ? 0xFFFDu : cp) << std::hex << cp;
        ASSERT_EQ(p, buf + n);
    }
}

// UCS-4 code points to UTF-8 and back through the C library's converter.
struct Iconv {
    iconv_t Cd;
    Iconv(const char* to, const char* from) : Cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (Cd != iconv_t(-1)) iconv_close(Cd);
    }
    std::string Run(const void* in, size_t size)
    {
        std::string out(size * 4 + 16, '\0');
        char* src = const_cast<char*>(static_cast<const char*>(in));
        char* dst = out.data();
        size_t left = size, room = out.size();
        if (iconv(Cd, &src, &left, &dst, &room) == size_t(-1)) return "<error>";
        out.resize(out.size() - room);
        return out;
    }
};

TEST(GUTF8Util, RandomTextsDecodeAsTheConverterDoes)
{
    Iconv toUtf8("UTF-8", "UCS-4LE"), toUcs4("UCS-4LE", "UTF-8");
    ASSERT_NE(toUtf8.Cd, iconv_t(-1));
    ASSERT_NE(toUcs4.Cd, iconv_t(-1));
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> lenDist(1, 40), band(0, 3);
    for (int t = 0; t < 10000; ++t) {
        std::vector<uint32_t> cps(size_t(lenDist(rng)));
        for (auto& cp : cps) {
            static const uint32_t lo[] = {1, 0x80, 0x800, 0x10000}, hi[] = {0x7F, 0x7FF, 0xFFFD, 0x10FFFF};
            const int b = band(rng);
            do {
                cp = std::uniform_int_distribution<uint32_t>(lo[b], hi[b])(rng);
            } while (cp >= 0xD800 && cp <= 0xDFFF);
        }
        const std::string utf8 = toUtf8.Run(cps.data(), cps.size() * 4);
        ASSERT_NE(utf8, "<error>");
        const std::string ucs4 = toUcs4.Run(utf8.data(), utf8.size());
        std::vector<uint32_t> expected(ucs4.size() / 4);
        memcpy(expected.data(), ucs4.data(), ucs4.size());
        std::vector<uint32_t> got;
        const char* p = utf8.c_str();
        while (uint32_t c = GUTF8Util::DecodeNextChar(&p)) got.push_back(c);
        ASSERT_EQ(got, expected) << "text " << t;
        ASSERT_EQ(GUTF8Util::GetLength(utf8.c_str()), int(expected.size()));
        ASSERT_TRUE(GUTF8Util::IsValid(utf8.c_str()));
    }
}

TEST(GUTF8Util, StrictCheckForOutsideText)
{
    const struct {
        const char* Bytes;
        int Length;
        bool Valid;
    } cases[] = {
        {"", -1, true},
        {"plain", -1, true},
        {"\xC3\xA9", -1, true},
        {"\xEF\xBF\xBF", -1, true},
        {"\xF4\x8F\xBF\xBF", -1, true},
        {"a\0b", 3, true},
        {"\xC3\xA9", 1, false},  // cut by the length
        {"\xC3", -1, false},
        {"\xE2\x82", -1, false},
        {"\x80", -1, false},
        {"\xC0\x80", -1, false},
        {"\xC1\xBF", -1, false},
        {"\xE0\x9F\xBF", -1, false},
        {"\xF0\x8F\xBF\xBF", -1, false},
        {"\xED\xA0\x80", -1, false},
        {"\xED\xBF\xBF", -1, false},
        {"\xF4\x90\x80\x80", -1, false},
        {"\xF7\xBF\xBF\xBF", -1, false},
        {"\xF8\x88\x80\x80\x80", -1, false},
        {"\xFD\xBF\xBF\xBF\xBF\xBF", -1, false},
        {"\xFE", -1, false},
        {"ok\xC3(", -1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(GUTF8Util::IsValid(c.Bytes, c.Length), c.Valid) << c.Bytes;
    // What the lenient decoder accepts, the strict check refuses.
    const char* five = "\xF8\x88\x80\x80\x80";
    EXPECT_EQ(GUTF8Util::DecodeNextChar(&five), 0x200000u);
    EXPECT_FALSE(GUTF8Util::IsValid("\xF8\x88\x80\x80\x80"));
}

TEST(GUTF8Util, CountingAndIndexing)
{
    const char* text =
        "a\xC3\xA9\xE2\x82\xAC"
        "b";  // a, e-acute, euro, b: 7 bytes
    EXPECT_EQ(GUTF8Util::GetLength(text), 4);
    EXPECT_EQ(GUTF8Util::GetLength(text, 7), 4);
    EXPECT_EQ(GUTF8Util::GetLength(text, 2), 2);  // the cut character counts
    EXPECT_EQ(GUTF8Util::GetLength("\xC3\xA9", 1), 1);
    EXPECT_EQ(GUTF8Util::GetLength(text, 0), 0);
    EXPECT_EQ(GUTF8Util::GetLength(nullptr), 0);

    EXPECT_EQ(GUTF8Util::GetByteIndex(0, text), 0);
    EXPECT_EQ(GUTF8Util::GetByteIndex(2, text), 3);
    EXPECT_EQ(GUTF8Util::GetByteIndex(3, text), 6);
    EXPECT_EQ(GUTF8Util::GetByteIndex(9, text), 7);
    EXPECT_EQ(GUTF8Util::GetByteIndex(9, text, 4), 4);

    EXPECT_EQ(GUTF8Util::GetCharAt(1, text), 0xE9u);
    EXPECT_EQ(GUTF8Util::GetCharAt(2, text), 0x20ACu);
    EXPECT_EQ(GUTF8Util::GetCharAt(4, text), 0u);
    EXPECT_EQ(GUTF8Util::GetCharAt(9, text, 7), uint32_t('b'));  // past the length: the last character
    EXPECT_EQ(GUTF8Util::GetCharAt(0, text, 0), 0u);
}

TEST(GUTF8Util, WideStrings)
{
    const wchar_t wide[] = {'a', 0xE9, 0x20AC, 0x1F600, 0};
    EXPECT_EQ(GUTF8Util::GetEncodeStringSize(wide), 1 + 2 + 3 + 4);
    EXPECT_EQ(GUTF8Util::GetEncodeStringSize(wide, 2), 3);
    EXPECT_EQ(GUTF8Util::GetEncodeStringSize(wide, 0), 0);
    char buf[16];
    EXPECT_EQ(GUTF8Util::EncodeString(buf, wide), 10);
    EXPECT_STREQ(buf, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(GUTF8Util::EncodeString(buf, wide, 2), 3);
    EXPECT_EQ(buf[3], 0);

    wchar_t out[8];
    EXPECT_EQ(GUTF8Util::DecodeString(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 4);
    const wchar_t expected[] = {'a', 0xE9, 0x20AC, 0xFFFD, 0};  // four-byte characters do not fit
    EXPECT_EQ(memcmp(out, expected, sizeof(expected)), 0);
    EXPECT_EQ(GUTF8Util::DecodeString(out, "abc", 2), 2);
    EXPECT_EQ(out[2], 0);
}

TEST(GWideFunctions, CopyCatCompare)
{
    wchar_t dest[6];
    for (auto& c : dest) c = L'#';
    G_wcscpy(dest, 3, L"12345");
    EXPECT_EQ(std::wstring(dest, 4), L"123#");  // no terminator when cut
    G_wcscpy(dest, 6, L"ab");
    EXPECT_EQ(std::wstring(dest, 4), std::wstring(L"ab\0#", 4));

    for (auto& c : dest) c = L'#';
    G_wcsncpy(dest, 6, L"ab", 4);  // two characters, then two zeros
    EXPECT_EQ(std::wstring(dest, 5), std::wstring(L"ab\0\0#", 5));
    for (auto& c : dest) c = L'#';
    G_wcsncpy(dest, 6, L"abcdef", 3);  // three characters and one zero
    EXPECT_EQ(std::wstring(dest, 5), std::wstring(L"abc\0#", 5));
    for (auto& c : dest) c = L'#';
    G_wcsncpy(dest, 2, L"abcdef", 4);
    EXPECT_EQ(std::wstring(dest, 3), L"ab#");

    wchar_t cat[6] = L"ab";
    G_wcscat(cat, 6, L"cd");
    EXPECT_EQ(std::wstring(cat), L"abcd");
    wchar_t cut[6] = L"ab";
    cut[5] = L'#';
    G_wcscat(cut, 5, L"cdefg");  // three characters fit, no terminator
    EXPECT_EQ(std::wstring(cut, 6), std::wstring(L"abcde#", 6));

    EXPECT_EQ(G_wcslen(L"four"), 4u);
    EXPECT_EQ(G_wcslen(nullptr), 0u);
    const wchar_t* words[] = {L"", L"a", L"abc", L"ABC", L"abd", L"Zeta", L"zeta", L"ab"};
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const wchar_t* a : words)
        for (const wchar_t* b : words) {
            EXPECT_EQ(sign(G_wcscmp(a, b)), sign(wcscmp(a, b)));
            EXPECT_EQ(sign(G_wcsicmp(a, b)), sign(wcscasecmp(a, b)));
        }
    const char* narrow[] = {"", "a", "abc", "ABC", "abd", "Zeta", "zeta", "ab", "[", "_"};
    for (const char* a : narrow)
        for (const char* b : narrow) {
            EXPECT_EQ(sign(G_stricmp(a, b)), sign(strcasecmp(a, b))) << a << " " << b;
            EXPECT_EQ(sign(G_strnicmp(a, b, 2)), sign(strncasecmp(a, b, 2))) << a << " " << b;
        }
    // Letters outside ASCII fold through the movie player's own tables.
    EXPECT_EQ(G_wcsicmp(L"\x00C9t\x00C9", L"\x00E9t\x00E9"), 0);
}

// Switches LC_NUMERIC for a scope.
class NumericLocale {
public:
    explicit NumericLocale(const char* name) : Old(setlocale(LC_NUMERIC, nullptr))
    {
        Ok = setlocale(LC_NUMERIC, name) != nullptr;
    }
    ~NumericLocale() { setlocale(LC_NUMERIC, Old.c_str()); }
    bool Ok;

private:
    std::string Old;
};

bool SameDouble(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || memcmp(&a, &b, sizeof a) == 0;
}

TEST(GStrtod, MatchesTheCLocaleAlsoUnderADecimalComma)
{
    const char* texts[] = {"1.5",
                           "  -2.25e3xyz",
                           "+.5",
                           "1e-310",
                           "0x1p3",
                           "inf",
                           "-Infinity",
                           "nan",
                           "1,5",
                           "",
                           "abc",
                           "1e400",
                           "-1e400",
                           "  12abc",
                           "-0",
                           "0.1",
                           "1.",
                           ".",
                           "3.14159265358979323846",
                           "2.2250738585072014e-308",
                           "1e+",
                           "4.9e-324",
                           "0x.8",
                           "  \t7"};
    struct Ref {
        double Value;
        long End;
    };
    std::vector<Ref> refs;
    {
        NumericLocale c("C");
        ASSERT_TRUE(c.Ok);
        for (const char* t : texts) {
            char* end = nullptr;
            const double v = strtod(t, &end);
            refs.push_back({v, long(end - t)});
            char* gEnd = nullptr;
            EXPECT_TRUE(SameDouble(G_strtod(t, &gEnd), v)) << t;
            EXPECT_EQ(gEnd - t, end - t) << t;
        }
    }
    NumericLocale comma("de_DE.UTF-8");
    if (!comma.Ok) {
        const char* ci = getenv("CI");
        if (ci && strcmp(ci, "true") == 0) FAIL() << "locale de_DE.UTF-8 is missing (scripts/install-deps.sh makes it)";
        GTEST_SKIP() << "locale de_DE.UTF-8 is missing";
    }
    ASSERT_EQ(strtod("1.5", nullptr), 1.0) << "the decimal-comma locale is not in effect";
    for (size_t i = 0; i < refs.size(); ++i) {
        char* end = nullptr;
        EXPECT_TRUE(SameDouble(G_strtod(texts[i], &end), refs[i].Value)) << texts[i];
        EXPECT_EQ(end - texts[i], refs[i].End) << texts[i];
    }
    EXPECT_EQ(G_strtod("1.5", nullptr), 1.5);
}

// ---- case tables ----

bool PassesFilter(const uint16_t* filter, unsigned c)
{
    const unsigned word = filter[c >> 8];
    if (word == 0) return false;
    if (word == 1) return true;
    return (filter[word + ((c >> 4) & 15)] >> (c & 15)) & 1;
}

struct CaseTable {
    const uint16_t* Pairs;
    const uint16_t* Filter;
    unsigned FilterSize;
    unsigned Count;
    wchar_t (*Map)(wchar_t);
};

CaseTable Upper()
{
    using namespace GUTF8CaseTables;
    return {UpperPairs, UpperFilter, UpperFilterSize, UpperPairCount, G_towupper};
}
CaseTable Lower()
{
    using namespace GUTF8CaseTables;
    return {LowerPairs, LowerFilter, LowerFilterSize, LowerPairCount, G_towlower};
}

TEST(GCaseTables, PairCountsPerPage)
{
    const struct {
        unsigned Page, Upper, Lower;
    } pages[] = {{0x00, 57, 56}, {0x01, 103, 122}, {0x02, 30, 12}, {0x03, 41, 40}, {0x04, 110, 110}, {0x05, 38, 38},
                 {0x10, 0, 38},  {0x1E, 120, 120}, {0x1F, 69, 69}, {0x21, 16, 16}, {0x24, 26, 26},   {0xFF, 26, 26}};
    for (int dir = 0; dir < 2; ++dir) {
        const CaseTable t = dir == 0 ? Upper() : Lower();
        std::vector<unsigned> perPage(256, 0);
        unsigned n = 0;
        for (; t.Pairs[2 * n] != 0xFFFF; ++n) {
            if (n > 0) {
                ASSERT_LT(t.Pairs[2 * (n - 1)], t.Pairs[2 * n]);
            }
            ++perPage[t.Pairs[2 * n] >> 8];
        }
        EXPECT_EQ(t.Pairs[2 * n + 1], 0);
        EXPECT_EQ(n, t.Count);
        EXPECT_EQ(n, dir == 0 ? 636u : 673u);
        unsigned listed = 0;
        for (const auto& p : pages) {
            EXPECT_EQ(perPage[p.Page], dir == 0 ? p.Upper : p.Lower) << (dir ? "lower" : "upper") << " page " << p.Page;
            listed += perPage[p.Page];
        }
        EXPECT_EQ(listed, n);
    }
}

TEST(GCaseTables, TellingRows)
{
    const struct {
        wchar_t (*Map)(wchar_t);
        wchar_t In, Out;
    } rows[] = {
        {G_towupper, 0xFF, 0x178},      {G_towupper, 0x131, 0x131},     {G_towupper, 0xB5, 0xB5},
        {G_towupper, 0x17F, 0x17F},     {G_towupper, 0x345, 0x345},     {G_towupper, 0x3C2, 0x3A3},
        {G_towupper, 'a', 'A'},         {G_towupper, 'A', 'A'},         {G_towupper, 0xFF41, 0xFF21},
        {G_towlower, 0x130, 0x130},     {G_towlower, 0x10A0, 0x10D0},   {G_towlower, 0x10C5, 0x10F5},
        {G_towlower, 0x1C5, 0x1C5},     {G_towlower, 0x2126, 0x2126},   {G_towlower, 0x212A, 0x212A},
        {G_towlower, 0x212B, 0x212B},   {G_towlower, 'Z', 'z'},         {G_towlower, 0x178, 0xFF},
        {G_towupper, 0x1F600, 0x1F600}, {G_towlower, 0x10400, 0x10400}, {G_towupper, -5, -5},
    };
    for (const auto& r : rows) EXPECT_EQ(r.Map(r.In), r.Out) << std::hex << unsigned(r.In);
}

TEST(GCaseTables, FilterAndPairsAgreeForEveryCode)
{
    for (int dir = 0; dir < 2; ++dir) {
        const CaseTable t = dir == 0 ? Upper() : Lower();
        std::vector<int> mapped(65536, -1);
        for (unsigned i = 0; i < t.Count; ++i) mapped[t.Pairs[2 * i]] = t.Pairs[2 * i + 1];
        for (unsigned i = 0; i < 256; ++i) ASSERT_TRUE(t.Filter[i] < t.FilterSize);
        for (unsigned c = 0; c < 65536; ++c) {
            ASSERT_EQ(PassesFilter(t.Filter, c), mapped[c] >= 0) << std::hex << c;
            ASSERT_EQ(unsigned(t.Map(wchar_t(c))), mapped[c] >= 0 ? unsigned(mapped[c]) : c) << std::hex << c;
        }
    }
}

TEST(GCaseTables, PairsAgreeWithTheCLibrary)
{
    const char* old = setlocale(LC_CTYPE, nullptr);
    const std::string saved = old ? old : "C";
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (int dir = 0; dir < 2; ++dir) {
        const CaseTable t = dir == 0 ? Upper() : Lower();
        for (unsigned i = 0; i < t.Count; ++i) {
            const unsigned c = t.Pairs[2 * i];
            if (c >= 0x10A0 && c <= 0x10C5) continue;  // these tables keep the older Georgian pairing
            const wint_t ref = dir == 0 ? towupper(c) : towlower(c);
            EXPECT_EQ(unsigned(ref), unsigned(t.Pairs[2 * i + 1])) << std::hex << c;
        }
    }
    setlocale(LC_CTYPE, saved.c_str());
}

// ---- wide buffer ----

class GMvWStringBufferTest : public GameHeapTest {};

TEST_F(GMvWStringBufferTest, ReserveThenHeap)
{
    wchar_t reserve[8];
    GMvWStringBuffer b(reserve, 8);
    b = L"short";
    EXPECT_EQ(b.ToWStr(), reserve);
    EXPECT_EQ(b.GetLength(), 5u);
    b = L"much longer text";
    EXPECT_NE(b.ToWStr(), reserve);
    EXPECT_EQ(std::wstring(b.ToWStr()), L"much longer text");
    EXPECT_EQ(GMemoryHeap::GetAllocHeap(b.ToWStr()), Global);
    const wchar_t* heapText = b.ToWStr();
    b = L"abc";  // shrinking keeps the storage
    EXPECT_EQ(b.ToWStr(), heapText);
    EXPECT_EQ(std::wstring(b.ToWStr()), L"abc");

    b.SetString("a\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(b.GetLength(), 3u);
    EXPECT_EQ(std::wstring(b.ToWStr()), std::wstring(L"a\x00E9\x20AC"));
    b = GString("x\xC3\xA9y");
    EXPECT_EQ(b.GetLength(), 3u);
    EXPECT_EQ(std::wstring(b.ToWStr()), std::wstring(L"x\x00E9y"));
    b = "plain";
    EXPECT_EQ(std::wstring(b.ToWStr()), L"plain");
}

TEST_F(GMvWStringBufferTest, StripTrailingNewLinesAndCopies)
{
    GMvWStringBuffer b;
    b = L"ab\r\n";
    b.StripTrailingNewLines();
    EXPECT_EQ(b.GetLength(), 2u);
    EXPECT_EQ(std::wstring(b.ToWStr()), L"ab");

    b = L"xy\n";
    GMvWStringBuffer copy(b);  // counts the terminator as one more character
    EXPECT_EQ(copy.GetLength(), 4u);
    copy.StripTrailingNewLines();
    EXPECT_EQ(copy.GetLength(), 3u);
    EXPECT_EQ(std::wstring(copy.ToWStr()), L"xy");

    GMvWStringBuffer empty;
    EXPECT_EQ(empty.ToWStr(), nullptr);
    empty.StripTrailingNewLines();
    GMvWStringBuffer emptyCopy(empty);
    EXPECT_EQ(emptyCopy.GetLength(), 0u);
    b = L"\n\n";
    b.StripTrailingNewLines();
    EXPECT_EQ(b.GetLength(), 0u);
}

}  // namespace
