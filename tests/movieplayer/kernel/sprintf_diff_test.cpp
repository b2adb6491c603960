// G_sprintf and G_SPrintF against the C library's snprintf: a table of
// formats, then random directives whose arguments must never shift.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/kernel/num_format.h"

namespace {

class GSprintfDiffTest : public GameHeapTest {};

// Compares ours with snprintf into a buffer of `size` bytes; the C result is
// made in a large buffer and cut, as G_sprintf stores at most size - 1.
template <class... A>
::testing::AssertionResult Same(size_t size, const char* format, A... args)
{
    char ref[2048];
    const int m = snprintf(ref, sizeof ref, format, args...);
    if (m < 0 || size_t(m) >= sizeof ref) return ::testing::AssertionFailure() << "reference failed: " << format;
    const size_t stored = size ? std::min(size_t(m), size - 1) : 0;
    char ours[2048];
    memset(ours, 0x5A, sizeof ours);
    const unsigned n = G_sprintf(ours, size, format, args...);
    if (n != stored) return ::testing::AssertionFailure() << format << ": stored " << n << ", C " << stored;
    if (size && (memcmp(ours, ref, stored) != 0 || ours[stored] != 0))
        return ::testing::AssertionFailure() << format << ": \"" << std::string(ours, stored) << "\" vs C \""
                                             << std::string(ref, stored) << "\"";
    if (ours[size] != 0x5A) return ::testing::AssertionFailure() << format << ": wrote past " << size;
    GString s;
    const unsigned whole = G_SPrintF(GMsgFormat::Sink(s), format, args...);
    if (whole != unsigned(m) || memcmp(s.ToCStr(), ref, size_t(m)) != 0)
        return ::testing::AssertionFailure() << format << ": G_SPrintF gives \"" << std::string(s.ToCStr(), whole)
                                             << "\" vs C \"" << std::string(ref, size_t(m)) << "\"";
    return ::testing::AssertionSuccess();
}

TEST_F(GSprintfDiffTest, TableMatchesTheCLibrary)
{
    EXPECT_TRUE(Same(100, "%c%s", 'x', "abc"));
    EXPECT_TRUE(Same(100, "%c=%d", 'x', 5));
    EXPECT_TRUE(Same(100, "[%8s|%-8s|%.2s|%-8.3s|%08.3s]", "abc", "abc", "abc", "abcdef", "ab"));
    EXPECT_TRUE(Same(100, "%+u|% u|%+5u", 7u, 7u, 4000000000u));
    EXPECT_TRUE(Same(100, "%08.3d|%08.3d|%-08d|%.0d|%5.0d|", 42, -42, 42, 0, 0));
    EXPECT_TRUE(Same(100, "%04d|%+04d|% 04d|%04x", -5, 5, 5, 0xAu));
    EXPECT_TRUE(Same(200, "%40d|%-35x|%.35d|%33.32o|%#40X", 12345, 0xBEEFu, -7, 8u, 0xFFu));
    EXPECT_TRUE(Same(200, "%*d|%-*d|%*d|%.*d|%.*f", 6, 1, 6, 2, -6, 3, 4, 5, 2, 3.14159));
    EXPECT_TRUE(Same(100, "%#o|%#x|%#X|%#.3o|%#x", 8u, 255u, 255u, 8u, 0u));
    EXPECT_TRUE(Same(100, "%hhd|%hhu|%hd|%hu", 300, 300u, 70000, 70000u));
    EXPECT_TRUE(Same(100, "%ld|%lu|%lld|%llx|%qd|%Ld", -3L, 3UL, LLONG_MIN, ULLONG_MAX, 9LL, -9LL));
    EXPECT_TRUE(Same(100, "%zu|%zd|%jd|%td", size_t(12), ptrdiff_t(-12), intmax_t(-1), ptrdiff_t(5)));
    EXPECT_TRUE(Same(100, "%f|%e|%E|%g|%G|%F", 1.5, -2.5e-10, 1e100, 1e-5, 123456789.0, -0.0));
    EXPECT_TRUE(Same(300, "%40.20f|%-#12g|%+a|%A|%Lf", 1.0 / 3.0, 2.0, 1.0, -0.5, 1.25L));
    EXPECT_TRUE(Same(300, "%f|%e|%g|%5.1f", std::numeric_limits<double>::infinity(), -HUGE_VAL,
                     std::numeric_limits<double>::quiet_NaN(), 1e300));
    EXPECT_TRUE(Same(100, "%p|%%|%c%c", static_cast<void*>(this), 'a', 'b'));
    EXPECT_TRUE(Same(100, "%lc|%ls|%5.2ls", wint_t('w'), L"wide", L"wide"));
    EXPECT_TRUE(Same(5, "%s and %d", "abcdef", 7));
    EXPECT_TRUE(Same(1, "%d", 123));
    EXPECT_TRUE(Same(100, "%c|%d", 0, 9));  // the NUL is stored like any character
}

// The conversions that C would not print safely end the text, and never read
// some other argument in their place.
TEST_F(GSprintfDiffTest, UnknownConversionsEndTheText)
{
    char b[64];
    const struct {
        const char* Format;
        const char* Expect;
    } rows[] = {
        {"a%yb%d", "a"}, {"x=%n%d", "x="}, {"tail %", "tail "}, {"tail %5", "tail "}, {"%d%'d", "7"}, {"%-5k|%s", ""},
    };
    for (const auto& r : rows) {
        int n = 0;
        const unsigned stored = G_sprintf(b, sizeof b, r.Format, 7, &n);
        EXPECT_STREQ(b, r.Expect) << r.Format;
        EXPECT_EQ(stored, strlen(r.Expect)) << r.Format;
        EXPECT_EQ(n, 0) << r.Format;
    }
    // I64 and I32 read the widths they name.
    const std::string sized = "%I64d|%I32u|%Iu";  // not checked as a literal
    EXPECT_EQ(G_sprintf(b, sizeof b, sized.c_str(), -5LL, 6u, size_t(7)), 6u);
    EXPECT_STREQ(b, "-5|6|7");
    // A '%' conversion with flags prints one '%' and reads nothing, as in C.
    const std::string percent = "a%5%b%d";
    EXPECT_EQ(G_sprintf(b, sizeof b, percent.c_str(), 9), 4u);
    EXPECT_STREQ(b, "a%b9");
}

// ---- random directives

std::string RandomDirective(std::mt19937& rng, const char* convs, const char* length, int& stars, bool allowStars)
{
    std::string d = "%";
    static const char flags[] = "-+ #0";
    for (int i = int(rng() % 4); i > 0; --i) d += flags[rng() % 5];
    stars = 0;
    switch (rng() % 4) {
        case 0:
            break;
        case 1:
            if (allowStars) {
                d += '*';
                ++stars;
                break;
            }
            [[fallthrough]];
        default:
            d += std::to_string(rng() % 45);
    }
    switch (rng() % 4) {
        case 0:
            d += '.';
            break;
        case 1:
            if (allowStars) {
                d += ".*";
                ++stars;
                break;
            }
            [[fallthrough]];
        case 2:
            d += '.' + std::to_string(rng() % 45);
            break;
        default:
            break;
    }
    d += length;
    d += convs[rng() % strlen(convs)];
    return d;
}

enum Kind { kInt, kUnsigned, kLong, kULongLong, kDouble, kString, kChar, kKinds };

std::string DirectiveOf(Kind k, std::mt19937& rng, int& stars, bool allowStars)
{
    static const char* shortLengths[] = {"", "h", "hh"};
    switch (k) {
        case kInt:
            return RandomDirective(rng, "di", shortLengths[rng() % 3], stars, allowStars);
        case kUnsigned:
            return RandomDirective(rng, "uoxX", shortLengths[rng() % 3], stars, allowStars);
        case kLong:
            return RandomDirective(rng, "di", "l", stars, allowStars);
        case kULongLong:
            return RandomDirective(rng, "uoxX", "ll", stars, allowStars);
        case kDouble:
            return RandomDirective(rng, "eEfFgGaA", "", stars, allowStars);
        case kString:
            return RandomDirective(rng, "s", "", stars, allowStars);
        default:
            return RandomDirective(rng, "c", "", stars, allowStars);
    }
}

// Calls f with a random value of the kind.
template <class F>
void WithValue(Kind k, std::mt19937& rng, F&& f)
{
    static const char* words[] = {"", "a", "word", "a longer piece of text that is over thirty-one bytes long"};
    static const double doubles[] = {0.0, -0.0, 1.0, -1.5, 0.1, 123456.789, 1e-7, 9.999995, 1e21, -2.5e-300, 1e300};
    const int shift = int(rng() % 32);
    switch (k) {
        case kInt:
            return f(int(rng()) >> shift);
        case kUnsigned:
            return f(unsigned(rng()) >> shift);
        case kLong:
            return f(long((uint64_t(rng()) << 32 | rng())) >> (shift * 2));
        case kULongLong:
            return f((uint64_t(rng()) << 32 | rng()) >> (shift * 2));
        case kDouble:
            return f(rng() % 2 ? doubles[rng() % std::size(doubles)] : std::ldexp(double(int(rng())), int(rng() % 80) - 60));
        case kString:
            return f(words[rng() % std::size(words)]);
        default:
            return f(int(32 + rng() % 95));
    }
}

// Calls f with the star arguments (widths and precisions, negative ones too).
template <class F>
void WithStars(int stars, std::mt19937& rng, F&& f)
{
    const int a = int(rng() % 90) - 45, b = int(rng() % 50) - 5;
    if (stars == 0)
        f();
    else if (stars == 1)
        f(a);
    else
        f(a, b);
}

TEST_F(GSprintfDiffTest, RandomFormatsMatchTheCLibrary)
{
    std::mt19937 rng(20261213);
    int failures = 0;
    for (int i = 0; i < 20000 && failures < 10; ++i) {
        const Kind k1 = Kind(rng() % kKinds), k2 = Kind(rng() % kKinds);
        int stars = 0, none = 0;
        const std::string d1 = DirectiveOf(k1, rng, stars, true);
        const std::string d2 = DirectiveOf(k2, rng, none, false);
        // A fixed last conversion shows any argument read from the wrong slot.
        const std::string format = "<" + d1 + "|" + d2 + "|%s>";
        const size_t size = rng() % 3 == 0 ? 1 + rng() % 40 : 1024;
        WithStars(stars, rng, [&](auto... s) {
            WithValue(k1, rng, [&](auto v1) {
                WithValue(k2, rng, [&](auto v2) {
                    const auto r = Same(size, format.c_str(), s..., v1, v2, "end");
                    if (!r) ++failures;
                    EXPECT_TRUE(r) << "format " << format << " size " << size;
                });
            });
        });
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
