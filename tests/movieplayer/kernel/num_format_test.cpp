#include "movieplayer/kernel/num_format.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "movieplayer/kernel/heap_fixture.h"

namespace {

class GNumFormatTest : public GameHeapTest {};

template <class T>
std::string Long(T value, const char* options)
{
    GLongFormatter f(value);
    if (options) f.Parse(GStringDataPtr(options));
    f.Convert();
    const GStringDataPtr r = f.GetResult();
    return std::string(r.pStr, r.Size);
}

std::string Double(double value, const char* options)
{
    GDoubleFormatter f(value);
    if (options) f.Parse(GStringDataPtr(options));
    f.Convert();
    const GStringDataPtr r = f.GetResult();
    return std::string(r.pStr, r.Size);
}

template <class... Args>
std::string NumFormatFmt(const char* format, const Args&... args)
{
    GString out;
    G_Format(GMsgFormat::Sink(out), format, args...);
    return out.ToCStr();
}

TEST_F(GNumFormatTest, IntegerRows)
{
    const struct {
        long long Value;
        bool Signed;
        const char* Options;
        std::string Result;
    } rows[] = {
        {9, true, "02", "09"},
        {0, true, "02", "00"},
        {0, true, "+03", "+00"},
        {-5, true, "+03", "-05"},
        {-5, true, "03", "-005"},  // '0' padding first, then the sign
        {1234567, true, "sep:,", "1,234,567"},
        {-1234567, true, "sep:.", "-1.234.567"},
        {123, true, "sep:,", "123"},
        {-1, true, "x", "1"},  // magnitude, no sign outside base 10
        {4294967295LL, false, "x", "ffffffff"},
        {255, true, "x", "ff"},
        {255, true, "X", "FF"},
        {5, true, "02", "05"},
        {0xFF00, true, "X:.6", "00FF00"},
        {0, true, ".0", " "},
        {0, true, "3.0", "   "},
        {42, true, " ", " 42"},
        {-42, true, " ", "-42"},
        {42, true, " 05", " 0042"},
        {42, true, "-6", "42    "},
        {42, true, "6", "    42"},
        {255, true, "x:#", "0xff"},
        {255, true, "X:#", "0XFF"},
        {8, true, "o:#", "010"},
        {255, true, "x:06", "0000ff"},
        {255, true, "x:-06", "ff0000"},  // other bases fill with the padding character
        {5, true, "base:2", "101"},
        {35, true, "base:16", "23"},
        {5, true, "base:x", "5"},
        {7, true, "unknown:02", "07"},                // unknown fields are ignored
        {7, true, "40", std::string(30, ' ') + "7"},  // widths clamp to 31
    };
    for (const auto& r : rows) {
        const std::string got = r.Signed ? Long(int(r.Value), r.Options) : Long(unsigned(r.Value), r.Options);
        EXPECT_EQ(got, r.Result) << r.Value << " with " << r.Options;
    }
    EXPECT_EQ(Long(0x8000000000000000ULL, nullptr), "9223372036854775808");
    EXPECT_EQ(Long(~0ULL, "sep:,"), "18,446,744,073,709,551,615");
    EXPECT_EQ(Long(LLONG_MIN, nullptr), "-9223372036854775808");
    EXPECT_EQ(Long(~0ULL, "base:2"), std::string(64, '1'));
    EXPECT_EQ(Long(~0ULL, "base:2:-40"), std::string(64, '1'));  // options after base are ignored
    EXPECT_EQ(Long(1, "-31"), "1" + std::string(30, ' '));
    EXPECT_EQ(Long(1, ".40"), std::string(31, '0').replace(30, 1, "1"));
    EXPECT_EQ(Long(-1L, nullptr), "-1");
    EXPECT_EQ(Long(4000000000UL, nullptr), "4000000000");
}

// Integer options that mean the same as a C conversion.
TEST_F(GNumFormatTest, IntegersMatchTheCLibrary)
{
    const struct {
        const char* Options;
        const char* C;
        bool NonNegativeOnly;
    } signedRows[] = {
        {"", "%d", false},         {"5", "%5d", false},       {"-5", "%-5d", false},     {"+", "%+d", false},
        {".3", "%.3d", false},     {"8.3", "%8.3d", false},   {"-8.3", "%-8.3d", false}, {" ", "% d", false},
        {"+010", "%+010d", false}, {" 010", "% 010d", false}, {"010", "%010d", true},    {"sep:", "%d", false},
        {"31", "%31d", false},
    };
    const struct {
        const char* Options;
        const char* C;
    } unsignedRows[] = {
        {"", "%u"},     {"x", "%x"},      {"X", "%X"},        {"o", "%o"},      {"x:#", "%#x"}, {"X:#", "%#X"},
        {"o:#", "%#o"}, {"x:08", "%08x"}, {"X:-10", "%-10X"}, {"x:.6", "%.6x"}, {"12", "%12u"},
    };
    std::mt19937 rng(129);
    std::vector<int> values = {0, 1, -1, 5, -5, 42, -42, 999, 1000, 1234567, INT_MAX, INT_MIN};
    for (int i = 0; i < 300; ++i) values.push_back(int(rng()));
    char c[64];
    for (int v : values) {
        for (const auto& r : signedRows) {
            if (r.NonNegativeOnly && v < 0) continue;
            snprintf(c, sizeof c, r.C, v);
            ASSERT_EQ(Long(v, r.Options), c) << v << " with " << r.Options;
            snprintf(c, sizeof c, std::string(r.C).insert(std::strlen(r.C) - 1, "ll").c_str(),
                     (long long)v * 1000003LL);
            ASSERT_EQ(Long((long long)v * 1000003LL, r.Options), c) << v << " x 1000003 with " << r.Options;
        }
        for (const auto& r : unsignedRows) {
            snprintf(c, sizeof c, r.C, unsigned(v));
            ASSERT_EQ(Long(unsigned(v), r.Options), c) << unsigned(v) << " with " << r.Options;
        }
    }
}

TEST_F(GNumFormatTest, DoubleRows)
{
    EXPECT_EQ(Double(1.5, nullptr), "1.500000");
    EXPECT_EQ(Double(1.5, "4.4"), "1.5000");
    EXPECT_EQ(Double(1.5, ".40"), Double(1.5, ".31"));  // precision clamps to 31
    EXPECT_EQ(Double(2.0, "E"), "2.000000E+00");
    EXPECT_EQ(Double(2.0, "e:.2"), "2.00e+00");
    EXPECT_EQ(Double(0.0001, "G"), "0.0001");
    EXPECT_EQ(Double(1e-5, "G"), "1E-05");
    EXPECT_EQ(Double(-1.25, "f:+08.2"), "-0001.25");
    EXPECT_EQ(Double(1e308, nullptr).size(), 316u);
    EXPECT_EQ(Double(-1e308, "f:+#031.31").size(), 342u);
    EXPECT_EQ(NumFormatFmt("{0:.6} {1:.2} {2:X:.6}", 0.5, 12.345, 0xFF00), "0.500000 12.35 00FF00");
}

TEST_F(GNumFormatTest, DoublesMatchTheCLibrary)
{
    const struct {
        const char* Options;
        const char* C;
    } rows[] = {
        {"", "%f"},         {"e", "%e"},
        {"E", "%E"},        {"g", "%g"},
        {"G", "%G"},        {"4.4", "%4.4f"},
        {"+.3", "%+.3f"},   {"e:-12.2", "%-12.2e"},
        {"g:#.8", "%#.8g"}, {"f:012.3", "%012.3f"},
        {" .10", "% .10f"}, {".0", "%.0f"},
        {"#.0", "%#.0f"},   {"G:+20.15", "%+20.15G"},
        {"e:.31", "%.31e"}, {"31.17", "%31.17f"},
        {"g:0", "%0g"},
    };
    std::mt19937_64 rng(1290);
    std::uniform_real_distribution<double> exp10(-12, 12), unit(-1, 1);
    char c[400], viaPrintf[400];
    for (int i = 0; i < 10000; ++i) {
        double v;
        switch (i % 4) {
            case 0: {
                uint64_t bits = rng();
                memcpy(&v, &bits, sizeof v);
                if (!std::isfinite(v)) v = double(i);
                break;
            }
            case 1:
                v = unit(rng) * std::pow(10.0, exp10(rng));
                break;
            case 2:
                v = double(int64_t(rng() % 2000001) - 1000000) / 8;
                break;
            default: {
                const double specials[] = {0.0,
                                           -0.0,
                                           0.5,
                                           2.5,
                                           -2.5,
                                           1e308,
                                           -1e-308,
                                           5e-324,
                                           std::numeric_limits<double>::infinity(),
                                           -std::numeric_limits<double>::infinity(),
                                           std::nan(""),
                                           123456789.0};
                v = specials[(i / 4) % 12];
            }
        }
        for (const auto& r : rows) {
            snprintf(c, sizeof c, r.C, v);
            ASSERT_EQ(Double(v, r.Options), c) << v << " with " << r.Options;
            G_sprintf(viaPrintf, sizeof viaPrintf, r.C, v);
            ASSERT_STREQ(viaPrintf, c) << v << " with " << r.C;
        }
    }
}

TEST_F(GNumFormatTest, SprintfMatchesTheCLibrary)
{
    char ours[256], ref[256];
    const char* word = "text";
    const struct {
        const char* Format;
    } rows[] = {{"%d|%i|%u"}, {"%x/%X/%o"}, {"%5d|%-5d|%05d|%+d"}, {"%s=%s"}, {"%%%d%%"}, {"%ld|%lu|%lld|%llx"},
                {"%hd|%hu"},  {"plain"},    {"%.3f|%e|%G"}};
    for (int v : {0, 7, 255, 65535, 123456, INT_MAX}) {
        for (const auto& r : rows) {
            const std::string f = r.Format;
            unsigned n = 0;
            int m = 0;
            if (f == "%d|%i|%u") {
                n = G_sprintf(ours, sizeof ours, "%d|%i|%u", v, -v, unsigned(v));
                m = snprintf(ref, sizeof ref, "%d|%i|%u", v, -v, unsigned(v));
            } else if (f == "%x/%X/%o") {
                n = G_sprintf(ours, sizeof ours, "%x/%X/%o", unsigned(v), unsigned(v), unsigned(v));
                m = snprintf(ref, sizeof ref, "%x/%X/%o", unsigned(v), unsigned(v), unsigned(v));
            } else if (f == "%5d|%-5d|%05d|%+d") {
                n = G_sprintf(ours, sizeof ours, "%5d|%-5d|%05d|%+d", v, v, v, v);
                m = snprintf(ref, sizeof ref, "%5d|%-5d|%05d|%+d", v, v, v, v);
            } else if (f == "%s=%s") {
                n = G_sprintf(ours, sizeof ours, "%s=%s", word, "value");
                m = snprintf(ref, sizeof ref, "%s=%s", word, "value");
            } else if (f == "%%%d%%") {
                n = G_sprintf(ours, sizeof ours, "%%%d%%", v);
                m = snprintf(ref, sizeof ref, "%%%d%%", v);
            } else if (f == "%ld|%lu|%lld|%llx") {
                const long l = -long(v) * 100000L;
                n = G_sprintf(ours, sizeof ours, "%ld|%lu|%lld|%llx", l, (unsigned long)l, (long long)l,
                              (unsigned long long)l);
                m = snprintf(ref, sizeof ref, "%ld|%lu|%lld|%llx", l, (unsigned long)l, (long long)l,
                             (unsigned long long)l);
            } else if (f == "%hd|%hu") {
                n = G_sprintf(ours, sizeof ours, "%hd|%hu", short(v & 0x7FFF), (unsigned short)(v & 0x7FFF));
                m = snprintf(ref, sizeof ref, "%hd|%hu", short(v & 0x7FFF), (unsigned short)(v & 0x7FFF));
            } else if (f == "plain") {
                n = G_sprintf(ours, sizeof ours, "plain");
                m = snprintf(ref, sizeof ref, "plain");
            } else {
                n = G_sprintf(ours, sizeof ours, "%.3f|%e|%G", v / 7.0, v * 1e10, -v / 3.0);
                m = snprintf(ref, sizeof ref, "%.3f|%e|%G", v / 7.0, v * 1e10, -v / 3.0);
            }
            EXPECT_STREQ(ours, ref) << f;
            EXPECT_EQ(int(n), m) << f;
        }
    }
    char small[4];
    EXPECT_EQ(G_sprintf(small, sizeof small, "%s", "abcdef"), 3u);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(G_sprintf(small, 0, "%d", 5), 0u);

    GString s;
    EXPECT_EQ(G_SPrintF(GMsgFormat::Sink(s), "%d-%s", 12, "ab"), 5u);
    EXPECT_STREQ(s.ToCStr(), "12-ab");
}

TEST_F(GNumFormatTest, DecimalCommaLocaleStillPrintsAPoint)
{
    const std::string old = setlocale(LC_NUMERIC, nullptr);
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        const char* ci = getenv("CI");
        if (ci && strcmp(ci, "true") == 0) FAIL() << "locale de_DE.UTF-8 is missing (scripts/install-deps.sh makes it)";
        GTEST_SKIP() << "locale de_DE.UTF-8 is missing";
    }
    const std::string got = Double(1.5, nullptr);
    char buf[16];
    G_sprintf(buf, sizeof buf, "%.2f", 2.25);
    setlocale(LC_NUMERIC, old.c_str());
    EXPECT_EQ(got, "1.500000");
    EXPECT_STREQ(buf, "2.25");
}

TEST_F(GNumFormatTest, ReadInteger)
{
    GStringDataPtr t("123:rest");
    EXPECT_EQ(G_ReadInteger(t, -1, ':'), 123);
    EXPECT_EQ(std::string(t.pStr, t.Size), ":rest");
    GStringDataPtr n("x12");
    EXPECT_EQ(G_ReadInteger(n, -1, ':'), -1);
    EXPECT_EQ(n.Size, 3u);
    GStringDataPtr big("99999999999999");
    EXPECT_EQ(G_ReadInteger(big, 0, ':'), INT_MAX);
    EXPECT_EQ(big.Size, 0u);
}

TEST_F(GNumFormatTest, StandaloneFormattersFillStrings)
{
    GLongFormatter f(-42);
    f.Convert();
    GString s(f, f.GetSize());
    EXPECT_STREQ(s.ToCStr(), "-42");
    GDoubleFormatter d(0.25);
    d.Parse(GStringDataPtr(".2"));
    d.Convert();
    GString t(d, d.GetSize());
    EXPECT_STREQ(t.ToCStr(), "0.25");
    GLongFormatter sw(3);
    sw.Parse(GStringDataPtr("sw:3:three"));  // without a message there is nothing to replace
    sw.Convert();
    EXPECT_EQ(sw.GetSize(), 1u);
}

// What the release checklist prints.
TEST_F(GNumFormatTest, Probe)
{
    char line[64];
    G_sprintf(line, sizeof line, "0x%08x", GString::BernsteinHashFunction("abc", 3, 5381));
    EXPECT_STREQ(line, "0x0b874b05");
    printf("hash of \"abc\" (seed 5381): %s\n", line);
    const std::string grouped = NumFormatFmt("{0:sep:,}", 1234567);
    EXPECT_EQ(grouped, "1,234,567");
    printf("1234567 with sep:, -> %s\n", grouped.c_str());
}

}  // namespace
