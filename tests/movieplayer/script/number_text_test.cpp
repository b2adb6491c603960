// Number text: the constants, integer and double to text, and the parser of
// script number text, checked against the C library on random inputs.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "movieplayer/script/as_number_util.h"

namespace {

uint64_t Bits(double d)
{
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}

double FromBits(uint64_t b)
{
    double d;
    std::memcpy(&d, &b, 8);
    return d;
}

// Doubles of every magnitude: random bit patterns, integers near the 32-bit
// edges, and plain fractions.
double RandomDouble(std::mt19937_64& rng)
{
    switch (rng() % 4) {
    case 0: return FromBits(rng());
    case 1: return double(int64_t(rng() % 0x400000000ull) - 0x200000000ll) + double(rng() % 4) * 0.25;
    case 2: return std::ldexp(double(int64_t(rng() >> 11)) * ((rng() & 1) ? -1 : 1), int(rng() % 120) - 60);
    default: return double(int64_t(rng() % 2000001) - 1000000) / double(1 + rng() % 1000);
    }
}

std::string Str(double d, int radixOrPrecision)
{
    char buffer[64];
    return GASNumberUtil::ToString(d, buffer, sizeof(buffer), radixOrPrecision);
}

TEST(NumberUtil, ConstantsHaveTheirBytePatterns)
{
    const struct {
        double (*Fn)();
        uint64_t Pattern;
    } rows[] = {
        {GASNumberUtil::NaN, 0xFFF8000000000000ull},
        {GASNumberUtil::POSITIVE_INFINITY, 0x7FF0000000000000ull},
        {GASNumberUtil::NEGATIVE_INFINITY, 0xFFF0000000000000ull},
        {GASNumberUtil::MAX_VALUE, 0x7FEFFFFFFFFFFFFFull},
        {GASNumberUtil::MIN_VALUE, 0x0010000000000000ull},
        {GASNumberUtil::POSITIVE_ZERO, 0x0000000000000000ull},
        {GASNumberUtil::NEGATIVE_ZERO, 0x8000000000000000ull},
    };
    for (const auto& r : rows) EXPECT_EQ(Bits(r.Fn()), r.Pattern);
    EXPECT_EQ(GASNumberUtil::MAX_VALUE(), 1.7976931348623157e308);
    EXPECT_EQ(GASNumberUtil::MIN_VALUE(), 2.2250738585072014e-308);
    EXPECT_TRUE(GASNumberUtil::IsNEGATIVE_ZERO(-0.0));
    EXPECT_FALSE(GASNumberUtil::IsNEGATIVE_ZERO(0.0));
    EXPECT_TRUE(GASNumberUtil::IsPOSITIVE_ZERO(0.0));
    EXPECT_FALSE(GASNumberUtil::IsPOSITIVE_ZERO(-0.0));
    EXPECT_FALSE(GASNumberUtil::IsPOSITIVE_ZERO(5e-324));
}

TEST(NumberUtil, IntegersInEachRadixMatchPython)
{
    // Expected texts from Python's format() of the 32-bit pattern.
    const struct {
        int V;
        const char *Hex, *Oct, *Bin;
    } rows[] = {
        {0, "0", "0", "0"},
        {1, "1", "1", "1"},
        {5, "5", "5", "101"},
        {255, "ff", "377", "11111111"},
        {-1, "ffffffff", "37777777777", "11111111111111111111111111111111"},
        {-2147483647 - 1, "80000000", "20000000000", "10000000000000000000000000000000"},
        {2147483647, "7fffffff", "17777777777", "1111111111111111111111111111111"},
        {123456789, "75bcd15", "726746425", "111010110111100110100010101"},
        {-123456789, "f8a432eb", "37051031353", "11111000101001000011001011101011"},
        {4096, "1000", "10000", "1000000000000"},
        {-255, "ffffff01", "37777777401", "11111111111111111111111100000001"},
    };
    for (const auto& r : rows) {
        char buffer[64];
        EXPECT_STREQ(GASNumberUtil::IntToString(r.V, buffer, 64, 16), r.Hex) << r.V;
        EXPECT_STREQ(GASNumberUtil::IntToString(r.V, buffer, 64, 8), r.Oct) << r.V;
        EXPECT_STREQ(GASNumberUtil::IntToString(r.V, buffer, 64, 2), r.Bin) << r.V;
        EXPECT_EQ(Str(double(r.V), 16), r.Hex);
        char ref[32];
        std::snprintf(ref, sizeof(ref), "%d", r.V);
        EXPECT_STREQ(GASNumberUtil::IntToString(r.V, buffer, 64), ref);
        EXPECT_STREQ(GASNumberUtil::IntToString(r.V, buffer, 64, 7), ref);  // other radixes: decimal
    }
}

TEST(NumberUtil, IntegerTextStaysInsideSmallBuffers)
{
    // Guard bytes around the buffer catch a write past either end.
    for (unsigned size = 0; size <= 13; ++size) {
        char block[32];
        std::memset(block, '#', sizeof(block));
        char* buffer = block + 8;
        const char* text = GASNumberUtil::IntToString(-2147483647 - 1, buffer, size);
        const char* bin = GASNumberUtil::IntToString(-1, buffer, size, 2);
        (void)text;
        EXPECT_LE(std::strlen(bin), size ? size - 1 : 0u);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], '#');
        for (unsigned i = 8 + size; i < sizeof(block); ++i) EXPECT_EQ(block[i], '#') << size;
    }
    char buffer[64];
    EXPECT_STREQ(GASNumberUtil::IntToString(-2147483647 - 1, buffer, 12), "-2147483648");
    EXPECT_STREQ(GASNumberUtil::ToString(GASNumberUtil::NaN(), buffer, 3, 10), "Na");
}

TEST(NumberUtil, DoublesToTextTable)
{
    const struct {
        double D;
        int RadixOrPrecision;
        const char* Text;
    } rows[] = {
        {3.0, 10, "3"},
        {-0.0, 10, "0"},
        {10.5, 10, "10.5"},
        {0.1, 10, "0.1"},
        {-0.5, 10, "-0.5"},
        {1e-7, 10, "1e-07"},
        {1e21, 10, "1e+21"},
        {2147483648.0, 10, "2147483648"},
        {123456789.123, -4, "1.235e+08"},
        {1234567.0, -6, "1234567"},  // integers print whole under a precision request
        {1.0 / 3, -1, "0.3"},
        {1.0 / 3, -20, "0.33333333333333"},  // above 14: 14 digits
        {1.0 / 3, 0, "0.33333333333333"},    // precision 0: the default
        {255.9, 16, "ff"},
        {-1.0, 16, "ffffffff"},
        {5.0, 2, "101"},
        {std::nan(""), 10, "NaN"},
        {-std::nan(""), 16, "NaN"},
        {HUGE_VAL, 10, "Infinity"},
        {-HUGE_VAL, 2, "-Infinity"},
        // Outside 32 bits a radix prints the pattern 0x80000000 at either end.
        {1e10, 16, "80000000"},
        {-1e10, 16, "80000000"},
        {2147483648.0, 2, "10000000000000000000000000000000"},
        {2147483647.9, 16, "7fffffff"},
    };
    for (const auto& r : rows) EXPECT_EQ(Str(r.D, r.RadixOrPrecision), r.Text) << r.D << " " << r.RadixOrPrecision;
}

TEST(NumberUtil, DoublesMatchPrintfOnRandomValues)
{
    std::mt19937_64 rng(87);
    for (int i = 0; i < 100000; ++i) {
        const double d = RandomDouble(rng);
        if (!std::isfinite(d)) continue;
        const int precision = (i % 3 == 0) ? int(rng() % 14) + 1 : 0;
        char ref[64];
        if (d >= -2147483648.0 && d <= 2147483647.0 && double(int32_t(d)) == d)
            std::snprintf(ref, sizeof(ref), "%d", int32_t(d));
        else if (precision)
            std::snprintf(ref, sizeof(ref), "%.*g", precision, d);
        else
            std::snprintf(ref, sizeof(ref), "%.14g", d);
        ASSERT_EQ(Str(d, precision ? -precision : 10), ref) << std::hexfloat << d << " precision " << precision;
    }
}

TEST(NumberUtil, DecimalCommaLocaleStillPrintsPoint)
{
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.utf8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no decimal-comma locale installed";
    char probe[16];
    std::snprintf(probe, sizeof(probe), "%.1f", 1.5);
    const std::string a = Str(10.5, 10);
    const std::string b = Str(-1.25e-9, 10);
    double parsed = 0;
    const bool ok = StringToNumber(&parsed, "2.5");
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_STREQ(probe, "1,5");  // the locale really uses a comma
    EXPECT_EQ(a, "10.5");
    EXPECT_EQ(b, "-1.25e-09");
    EXPECT_TRUE(ok);
    EXPECT_EQ(parsed, 2.5);
}

// The parser written out with the C library, for comparison.
bool ReferenceParse(double* out, const char* text)
{
    // The low 32 bits (the texts here are too short to pass 64).
    const auto u32 = [](const char* s, char** end, int base) { return uint32_t(std::strtoull(s, end, base)); };
    char* end = nullptr;
    const char* from = text;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // A sign may follow the prefix; then hexadecimal digits only.
        from = text + 2;
        const bool negative = *from == '-';
        if (*from == '-' || *from == '+') ++from;
        if (!std::isxdigit(static_cast<unsigned char>(*from))) {
            *out = 0;
            return false;
        }
        const bool secondPrefix = from[0] == '0' && (from[1] == 'x' || from[1] == 'X');
        const uint32_t u = secondPrefix ? 0 : u32(from, &end, 16);
        *out = double(int32_t(negative ? 0u - u : u));
        return !secondPrefix && *end == 0;
    } else if (std::strchr(text, '.') || std::strchr(text, 'e') || std::strchr(text, 'E')) {
        *out = std::strtod(text, &end);
    } else {
        int sign = 1;
        if (*from == '-' || *from == '+') sign = *from++ == '-' ? -1 : 1;
        bool octal = from[0] == '0';
        for (const char* p = from; octal && *p; ++p) octal = *p >= '0' && *p <= '7';
        if (octal)
            *out = double(int32_t(uint32_t(int64_t(sign) * int64_t(u32(from, &end, 8)))));
        else
            *out = std::strtod(from, &end) * sign;
    }
    // The C parser's words ("inf", "nan") and hexadecimal fractions are no
    // numbers to scripts: digits or the point come first after the sign.
    const char* first = text;
    while (std::isspace(static_cast<unsigned char>(*first))) ++first;
    if (*first == '-' || *first == '+') ++first;
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const bool decimal = (*first >= '0' && *first <= '9') || *first == '.';
    return end > from && *end == 0 && (hex || decimal);
}

TEST(StringToNumber, Table)
{
    const struct {
        const char* Text;
        bool Ok;
        double Value;
    } rows[] = {
        {"0x1A", true, 26},
        {"0x10", true, 16},
        {"0XfF", true, 255},
        {"0xFFFFFFFF", true, -1},
        {"0x80000000", true, -2147483648.0},
        {"0x100000000", true, 0},  // cut to the low 32 bits
        {"0x1999999981ffffff", true, -2113929217},
        {"0x-10", true, -16},
        {"0x+10", true, 16},
        {"0x10.5", false, 16},
        {"0777", true, 511},
        {"012", true, 10},
        {"-012", true, -10},
        {"+012", true, 10},
        {"077777777777", true, -1},  // octal is cut to 32 bits too
        {"-037777777777", true, 1},
        {"0400000000012", true, 10},
        {"0", true, 0},
        {"08", true, 8},
        {"1e3", true, 1000},
        {"  7", true, 7},
        {"-5", true, -5},
        {"3.25", true, 3.25},
        {"-Infinity", false, -HUGE_VAL},  // a word, not a number
        {"inf", false, HUGE_VAL},
        {"7 ", false, 7},
        {"12px", false, 12},
        {"", false, 0},
        {"0x", false, 0},
        {"-", false, -0.0},
        {"abc", false, 0},
        {"1e", false, 1},
    };
    for (const auto& r : rows) {
        double d = 12345;
        EXPECT_EQ(StringToNumber(&d, r.Text), r.Ok) << '"' << r.Text << '"';
        EXPECT_EQ(d, r.Value) << '"' << r.Text << '"';
    }
    double d = 1;
    EXPECT_TRUE(StringToNumber(&d, "-0"));
    EXPECT_FALSE(std::signbit(d));  // octal zero is an integer: no sign
    EXPECT_TRUE(StringToNumber(&d, "-0.0"));
    EXPECT_TRUE(std::signbit(d));
    EXPECT_FALSE(StringToNumber(&d, "nan"));
}

TEST(StringToNumber, MatchesTheCLibraryOnRandomText)
{
    static const char alphabet[] = "0123456789abcdefxXeE.+- \tinfINFty";
    std::mt19937_64 rng(870);
    for (int i = 0; i < 100000; ++i) {
        std::string text;
        const int n = int(rng() % 12);
        if (rng() % 3 == 0) text = (rng() & 1) ? "0x" : "0";
        for (int k = 0; k < n; ++k) text += alphabet[rng() % (sizeof(alphabet) - 1)];
        double got = 0, want = 0;
        const bool ok = StringToNumber(&got, text.c_str());
        const bool wantOk = ReferenceParse(&want, text.c_str());
        ASSERT_EQ(ok, wantOk) << '"' << text << '"';
        if (!std::isnan(want)) ASSERT_EQ(Bits(got), Bits(want)) << '"' << text << '"';
        else ASSERT_TRUE(std::isnan(got));
    }
}

TEST(NumberUtil, StrcpyHonoursItsSize)
{
    char block[12];
    std::memset(block, '#', sizeof(block));
    G_strcpy(block, 4, "Infinity");
    EXPECT_STREQ(block, "Inf");
    EXPECT_EQ(block[4], '#');
    G_strcpy(block, 0, "x");
    EXPECT_STREQ(block, "Inf");
    G_strcpy(block, 12, "NaN");
    EXPECT_STREQ(block, "NaN");
}

}  // namespace
