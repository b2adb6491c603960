#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/string_builder.h"

namespace {

std::string Printed(const char* format, auto value)
{
    char text[256];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

TEST(StringBuilder, StartsEmptyAndTerminated)
{
    cStringBuilder b(256);
    EXPECT_STREQ(b.c_str(), "");
    EXPECT_EQ(b.Capacity(), 256u);
    EXPECT_EQ(b.FreeSpace(), 256u);
}

// Text doubles the capacity whenever at most one character is free.
TEST(StringBuilder, TextGrowthDoubles)
{
    struct Case {
        uint32_t capacity;
        size_t length;
        uint32_t expected_capacity;
    };
    for (const Case& c : {Case{256, 300, 512}, Case{4, 3, 4}, Case{4, 4, 8}, Case{1, 0, 1}, Case{1, 1, 2},
                          Case{256, 255, 256}, Case{256, 256, 512}, Case{0, 5, 8}}) {
        cStringBuilder b(c.capacity);
        const std::string text(c.length, 'x');
        b << text.c_str();
        EXPECT_EQ(b.Capacity(), c.expected_capacity) << c.capacity << "/" << c.length;
        EXPECT_EQ(b.c_str(), text);
        EXPECT_EQ(b.Length(), c.length);
    }
}

TEST(StringBuilder, StdStringGrowsToTwiceTheNeed)
{
    cStringBuilder b(16);
    b << "0123456789";
    b << std::string("abcdef");  // exactly the free space: no growth
    EXPECT_EQ(b.Capacity(), 16u);
    EXPECT_EQ(b.FreeSpace(), 0u);
    EXPECT_STREQ(b.c_str(), "0123456789abcdef");

    b << std::string("gh");  // 2 * (16 + 2)
    EXPECT_EQ(b.Capacity(), 36u);
    EXPECT_STREQ(b.c_str(), "0123456789abcdefgh");

    b << std::string("a\0b", 3);  // bytes are copied as they are
    EXPECT_EQ(b.Length(), 21u);
    EXPECT_EQ(std::string(b.c_str(), b.Length()), std::string("0123456789abcdefgha\0b", 21));
}

TEST(StringBuilder, NumbersKeep128FreeBeforePrinting)
{
    cStringBuilder b(256);
    b << std::string(156, 'x').c_str();  // 100 free
    b << 7;
    EXPECT_EQ(b.Capacity(), 2u * 156u + 256u);
    EXPECT_EQ(b.Length(), 157u);

    cStringBuilder exact(256);
    exact << std::string(128, 'x');  // 128 free: enough
    exact << 1.5f;
    EXPECT_EQ(exact.Capacity(), 256u);

    cStringBuilder short_by_one(256);
    short_by_one << std::string(129, 'x');
    short_by_one << 1u;
    EXPECT_EQ(short_by_one.Capacity(), 2u * 129u + 256u);
}

TEST(StringBuilder, NumberFormats)
{
    struct Case {
        std::string appended;
        std::string expected;
    };
    auto text = [](auto value) {
        cStringBuilder b(8);
        b << value;
        return std::string(b.c_str());
    };
    const Case cases[] = {
        {text(3.14159f), "3.14"},
        {text(1.0f), "1.00"},
        {text(-0.5f), "-0.50"},
        {text(0.005f), Printed("%2.2f", double(0.005f))},
        {text(FLT_MAX), Printed("%2.2f", double(FLT_MAX))},
        {text(-FLT_MAX), Printed("%2.2f", double(-FLT_MAX))},
        {text(0), "0"},
        {text(-42), "-42"},
        {text(INT_MIN), "-2147483648"},
        {text(7u), "7"},
        {text(2147483647u), "2147483647"},
        // Unsigned values print with the signed format.
        {text(2147483648u), "-2147483648"},
        {text(4294967295u), "-1"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.appended, c.expected);
}

TEST(StringBuilder, AppendsChain)
{
    cStringBuilder b(256);
    b << "x=" << 5 << ", y=" << 2.25f << std::string(" n=") << 3u;
    EXPECT_STREQ(b.c_str(), "x=5, y=2.25 n=3");
}

TEST(StringBuilder, ResetReusesTheBuffer)
{
    cStringBuilder b(4);
    b << "abcdefgh";
    const uint32_t capacity = b.Capacity();
    b.Reset();
    EXPECT_EQ(b.Length(), 0u);
    EXPECT_EQ(b.FreeSpace(), capacity);
    b << "";
    EXPECT_STREQ(b.c_str(), "");
    b << "z";
    EXPECT_STREQ(b.c_str(), "z");
    EXPECT_EQ(b.Capacity(), capacity);
}

TEST(StringBuilder, GrowAndReserveKeepTheText)
{
    cStringBuilder b(4);
    b << std::string("abcd");  // fills the buffer exactly
    b.Grow();
    EXPECT_EQ(b.Capacity(), 8u);
    EXPECT_STREQ(b.c_str(), "abcd");

    b << std::string("efgh");
    b.Reserve(100);  // a full buffer must stay terminated after moving
    EXPECT_EQ(b.Capacity(), 100u);
    EXPECT_STREQ(b.c_str(), "abcdefgh");

    b.Reserve(16);  // smaller than now: ignored
    EXPECT_EQ(b.Capacity(), 100u);
    EXPECT_STREQ(b.c_str(), "abcdefgh");
    b << "i";
    EXPECT_STREQ(b.c_str(), "abcdefghi");
}

// Random mixes of appends against std::string built with the same formats.
TEST(StringBuilder, MatchesReferenceOverRandomAppends)
{
    std::mt19937 rng(1234);
    for (uint32_t capacity : {1u, 3u, 256u}) {
        cStringBuilder b(capacity);
        std::string expected;
        for (int i = 0; i < 2000; ++i) {
            const uint32_t pick = rng() % 5;
            if (pick == 0) {
                const std::string text(rng() % 40, char('a' + rng() % 26));
                b << text.c_str();
                expected += text;
            } else if (pick == 1) {
                const std::string text(rng() % 300, char('A' + rng() % 26));
                b << text;
                expected += text;
            } else if (pick == 2) {
                const int value = int(rng());
                b << value;
                expected += Printed("%d", value);
            } else if (pick == 3) {
                const unsigned value = rng();
                b << value;
                expected += Printed("%d", int(value));
            } else {
                const float value = float(int(rng() % 2000000) - 1000000) / 64.0f;
                b << value;
                expected += Printed("%2.2f", double(value));
            }
            ASSERT_EQ(b.Length(), expected.size());
            ASSERT_LE(b.Length(), b.Capacity());
        }
        EXPECT_EQ(std::string(b.c_str()), expected);
    }
}

// Text from data goes into HTML with its markup characters as entities;
// every other byte, multi-byte UTF-8 and zeros included, stays.
TEST(StringBuilder, EscapedHtmlTurnsMarkupCharactersIntoEntities)
{
    using namespace std::string_view_literals;
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    const Case cases[] = {
        {"", ""},
        {"plain name_01", "plain name_01"},
        {"<b>", "&lt;b&gt;"},
        {"r&d", "r&amp;d"},
        {"&amp;", "&amp;amp;"},  // an entity in data is text, shown as typed
        {"\"q\" 'a'", "&quot;q&quot; &apos;a&apos;"},
        {"<font color='#f00'>x</font>", "&lt;font color=&apos;#f00&apos;&gt;x&lt;/font&gt;"},
        {"<a href=\"asfunction:f\">", "&lt;a href=&quot;asfunction:f&quot;&gt;"},
        {"\xC3\xA9<\xE2\x82\xAC", "\xC3\xA9&lt;\xE2\x82\xAC"},
        {"a\0<"sv, "a\0&lt;"sv},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in));
        EXPECT_EQ(Util::EscapeHtml(c.in), c.out);
        // In a builder the markup around it stays; a small one has to grow.
        cStringBuilder b(2);
        b << "<i>" << EscapedHtml(c.in) << "</i>" << 3;
        EXPECT_EQ(std::string(b.c_str(), b.Length()), "<i>" + std::string(c.out) + "</i>3");
    }
    cStringBuilder b(8);
    b << "[" << EscapedHtml(static_cast<const char*>(nullptr)) << EscapedHtml(std::string("<&>")) << "]";
    EXPECT_STREQ(b.c_str(), "[&lt;&amp;&gt;]");
}

// Decoding the five entities gives the text back, and the escaped text has
// no markup character left outside them.
TEST(StringBuilder, EscapedHtmlDecodesBackToItsInput)
{
    const std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    const char alphabet[] = "<>&\"';#ampltgquosx ";
    std::mt19937 rng(7);
    for (int round = 0; round < 500; ++round) {
        std::string text(rng() % 24, ' ');
        for (char& c : text) c = alphabet[rng() % (sizeof alphabet - 1)];
        const std::string escaped = Util::EscapeHtml(text);
        std::string decoded;
        for (size_t i = 0; i < escaped.size();) {
            const char c = escaped[i];
            ASSERT_TRUE(c != '<' && c != '>' && c != '"' && c != '\'') << escaped;
            if (c != '&') {
                decoded += c;
                ++i;
                continue;
            }
            bool matched = false;
            for (const auto& [entity, plain] : entities)
                if (std::string_view(escaped).substr(i, entity.size()) == entity) {
                    decoded += plain;
                    i += entity.size();
                    matched = true;
                    break;
                }
            ASSERT_TRUE(matched) << escaped;
        }
        EXPECT_EQ(decoded, text);
    }
}

}  // namespace
