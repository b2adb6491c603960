// Variables files: the encodings (checked against the C library's iconv),
// the split into pairs and the decoding of each side.
#include <iconv.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/heap_fixture.h"
#include "movieplayer/kernel/mem_file.h"
#include "movieplayer/movie/load_variables.h"

namespace {

using LoadVarPairs = std::vector<std::pair<std::string, std::string>>;

LoadVarPairs ParseLoadVarBody(const std::string& body)
{
    std::vector<GMvLoadVariable> pairs;
    GMv_ParseLoadVariables(body.data(), body.size(), &pairs);
    LoadVarPairs out;
    for (const auto& p : pairs) out.emplace_back(p.Name, p.Value);
    return out;
}

// The reference: iconv from the given encoding to UTF-8.
std::string IconvToUtf8(const char* from, const std::vector<uint8_t>& bytes)
{
    iconv_t cd = iconv_open("UTF-8", from);
    EXPECT_NE(cd, iconv_t(-1));
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    size_t inLeft = bytes.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    EXPECT_NE(r, size_t(-1));
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

std::vector<uint8_t> Utf16Units(const std::vector<uint16_t>& units, bool bigEndian)
{
    std::vector<uint8_t> b;
    for (uint16_t u : units) {
        const uint8_t hi = uint8_t(u >> 8), lo = uint8_t(u & 0xFF);
        b.push_back(bigEndian ? hi : lo);
        b.push_back(bigEndian ? lo : hi);
    }
    return b;
}

bool ReadVarsFile(const std::vector<uint8_t>& bytes, std::string* text, int* length)
{
    MemFile file(bytes);
    GString data("untouched");
    const bool ok = GMv_ReadLoadVariables(&file, &data, length);
    *text = std::string(data.ToCStr(), data.GetSize());
    return ok;
}

}  // namespace

// Strings come from the movie heaps.
class LoadVariablesTest : public GameHeapTest {};

TEST_F(LoadVariablesTest, BodiesSplitBeforeDecoding)
{
    struct Case {
        const char* name;
        std::string body;
        LoadVarPairs pairs;
    };
    const std::vector<Case> cases = {
        {"escaped equals stays in the value", "a=1&b=x%3Dy&c", {{"a", "1"}, {"b", "x=y"}, {"c", ""}}},
        {"a second equals belongs to the value", "k=a=b", {{"k", "a=b"}}},
        {"empty pair between ampersands", "a=1&&b=2", {{"a", "1"}, {"", ""}, {"b", "2"}}},
        {"escaped ampersand stays in the value", "name=Tom%26Jerry", {{"name", "Tom&Jerry"}}},
        {"plus is a space", "t=a+b%2Bc", {{"t", "a b+c"}}},
        {"malformed and zero escapes stay text", "p=100%&q=%zz%4&r=a%00b", {{"p", "100%"}, {"q", "%zz%4"}, {"r", "a%00b"}}},
        {"carriage returns become line feeds", "m=a%0D%0Ab\r", {{"m", "a\n\nb\n"}}},
        {"last pair with an empty name is dropped", "a=1&=x", {{"a", "1"}}},
        {"a trailing ampersand keeps what came before", "a=1&", {{"a", "1"}}},
        {"escaped names", "%41%62=v", {{"Ab", "v"}}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseLoadVarBody(c.body), c.pairs) << c.name;
}

TEST_F(LoadVariablesTest, SpecialNamesAreRefused)
{
    for (const char* name : {"__proto__", "__resolve", "onEnterFrame", "ONENTERFRAME"})
        EXPECT_FALSE(GMv_IsLoadVariableNameAllowed(name)) << name;
    for (const char* name : {"", "proto", "onLoad", "a"}) EXPECT_TRUE(GMv_IsLoadVariableNameAllowed(name)) << name;
}

TEST_F(LoadVariablesTest, EncodingsMatchIconv)
{
    // "a=1&s=" then é, a character outside the basic plane and 中.
    const std::vector<uint16_t> units = {'a', '=', '1', '&', 's', '=', 0x00E9, 0xD83D, 0xDE00, 0x4E2D};
    for (bool bigEndian : {false, true}) {
        std::vector<uint8_t> file = bigEndian ? std::vector<uint8_t>{0xFE, 0xFF} : std::vector<uint8_t>{0xFF, 0xFE};
        const std::vector<uint8_t> body = Utf16Units(units, bigEndian);
        file.insert(file.end(), body.begin(), body.end());
        std::string text;
        int length = -1;
        ASSERT_TRUE(ReadVarsFile(file, &text, &length));
        EXPECT_EQ(length, int(file.size()));
        EXPECT_EQ(text, IconvToUtf8(bigEndian ? "UTF-16BE" : "UTF-16LE", body)) << bigEndian;
        EXPECT_EQ(ParseLoadVarBody(text), (LoadVarPairs{{"a", "1"}, {"s", "\xC3\xA9\xF0\x9F\x98\x80\xE4\xB8\xAD"}}));
        // A final odd byte is ignored.
        file.push_back('x');
        ASSERT_TRUE(ReadVarsFile(file, &text, &length));
        EXPECT_EQ(text, IconvToUtf8(bigEndian ? "UTF-16BE" : "UTF-16LE", body));
    }
    // UTF-8 with its signature: the signature goes, the rest as it stands.
    const std::string utf8 = "n=caf\xC3\xA9";
    std::vector<uint8_t> withBom = {0xEF, 0xBB, 0xBF};
    withBom.insert(withBom.end(), utf8.begin(), utf8.end());
    std::string text;
    int length = 0;
    ASSERT_TRUE(ReadVarsFile(withBom, &text, &length));
    EXPECT_EQ(text, IconvToUtf8("UTF-8", std::vector<uint8_t>(utf8.begin(), utf8.end())));
    ASSERT_TRUE(ReadVarsFile(std::vector<uint8_t>(utf8.begin(), utf8.end()), &text, &length));
    EXPECT_EQ(text, utf8);
}

TEST_F(LoadVariablesTest, LoneSurrogatesAndShortFiles)
{
    // A lone high surrogate, then a lone low one: each becomes U+FFFD.
    std::vector<uint8_t> file = {0xFF, 0xFE};
    const std::vector<uint8_t> body = Utf16Units({'a', 0xD800, 'b', 0xDC00}, false);
    file.insert(file.end(), body.begin(), body.end());
    std::string text;
    int length = 0;
    ASSERT_TRUE(ReadVarsFile(file, &text, &length));
    EXPECT_EQ(text, "a\xEF\xBF\xBD"
                    "b\xEF\xBF\xBD");
    // A signature alone gives no text; one byte is taken as it stands.
    ASSERT_TRUE(ReadVarsFile({0xFF, 0xFE}, &text, &length));
    EXPECT_EQ(text, "");
    ASSERT_TRUE(ReadVarsFile({'x'}, &text, &length));
    EXPECT_EQ(text, "x");
    // An empty file: false, the text untouched, length 0.
    length = -1;
    EXPECT_FALSE(ReadVarsFile({}, &text, &length));
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(length, 0);
}

TEST_F(LoadVariablesTest, ShortReadsAreRetriedAndFailuresReported)
{
    std::vector<uint8_t> bytes(100, 'a');
    bytes[1] = '=';
    MemFile trickle(bytes);
    trickle.MaxReadPerCall = 7;
    GString data;
    int length = 0;
    ASSERT_TRUE(GMv_ReadLoadVariables(&trickle, &data, &length));
    EXPECT_EQ(data.GetSize(), 100u);
    EXPECT_EQ(length, 100);
    EXPECT_FALSE(GMv_ReadLoadVariables(nullptr, &data, &length));
}
