// Style-sheet files: each signature picks its decoding; UTF-16 decoding is
// checked against the C library's iconv; empty and oversized files fail.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "movieplayer/textfields/css_file_reader.h"
#include "tests/movieplayer/textfields/utf16_bytes.h"
#include "tests/movieplayer/textlayout/text_fixture.h"

namespace {

class CssFileReaderTest : public TextHeapTest {};

class CssFileLog : public GMvTextLog {
public:
    void LogWarning(const char* message) override { Lines.push_back(message); }
    std::vector<std::string> Lines;
};

// iconv's reading of the bytes as wide characters; false when it refuses.
bool IconvWide(const std::string& bytes, const char* from, std::wstring* out)
{
    iconv_t cd = iconv_open("WCHAR_T", from);
    if (cd == iconv_t(-1)) return false;
    std::vector<wchar_t> buffer(bytes.size() + 4);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* outp = reinterpret_cast<char*>(buffer.data());
    size_t outLeft = buffer.size() * sizeof(wchar_t);
    const size_t r = iconv(cd, &in, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1)) return false;
    out->assign(buffer.data(), (reinterpret_cast<wchar_t*>(outp) - buffer.data()));
    return true;
}

const uint8_t* Bytes8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST_F(CssFileReaderTest, Utf16MatchesIconv)
{
    const std::u16string texts[] = {u"p{color:#FF0000}", u"a\u00e9\u4e2d", u"x\U0001F600y", u"\U00010000"};
    for (const std::u16string& t : texts)
        for (bool be : {false, true}) {
            const std::string bytes = Utf16Bytes(t, be);
            std::wstring ours, ref;
            GMvDecodeCSSUTF16(Bytes8(bytes), bytes.size(), be, &ours);
            ASSERT_TRUE(IconvWide(bytes, be ? "UTF-16BE" : "UTF-16LE", &ref));
            EXPECT_EQ(ours, ref) << be;
        }
    // Lone surrogates (iconv refuses them) become U+FFFD; an odd byte goes.
    const std::string lone = Utf16Bytes(u"a", false) + std::string("\x00\xD8", 2) + Utf16Bytes(u"b", false) +
                             std::string("\x00\xDC", 2) + "z";
    std::wstring ours;
    GMvDecodeCSSUTF16(Bytes8(lone), lone.size(), false, &ours);
    EXPECT_EQ(ours, std::wstring(L"a\uFFFDb\uFFFD"));
    std::wstring ref;
    EXPECT_FALSE(IconvWide(lone.substr(0, lone.size() - 1), "UTF-16LE", &ref));
}

TEST_F(CssFileReaderTest, SignaturesPickTheDecoding)
{
    const std::u16string css = u"p{color:#123456}";
    const std::string plain = "p{color:#123456}";
    struct Case {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"utf8", plain},
        {"utf8 signature", "\xEF\xBB\xBF" + plain},
        {"utf16le", "\xFF\xFE" + Utf16Bytes(css, false)},
        {"utf16be", "\xFE\xFF" + Utf16Bytes(css, true)},
    };
    for (const Case& c : cases) {
        GMvTextStyleManager styles;
        CssFileLog log;
        EXPECT_TRUE(GMvParseCSSFile(styles, Bytes8(c.Bytes), c.Bytes.size(), &log))
            << c.Name << " " << c.Bytes.size() << " " << (log.Lines.empty() ? "" : log.Lines[0]);
        const GMvTextStyle* p = styles.GetStyle(GMvTextStyleKey::KT_Tag, "p");
        ASSERT_NE(p, nullptr) << c.Name;
        EXPECT_EQ(p->TextFormat.GetColor() & 0xFFFFFFu, 0x123456u) << c.Name;
        EXPECT_EQ(styles.GetStyleCount(), 1u) << c.Name;
    }
}

TEST_F(CssFileReaderTest, EmptyAndOversizedFilesFail)
{
    GMvTextStyleManager styles;
    CssFileLog log;
    EXPECT_FALSE(GMvParseCSSFile(styles, nullptr, 0, &log));
    const std::string empty;
    EXPECT_FALSE(GMvParseCSSFile(styles, Bytes8(empty), 0, &log));
    EXPECT_TRUE(log.Lines.empty());
    std::string big(GMvCSSFileMaxBytes + 1, ' ');
    big.replace(0, 6, "p{x:1}");
    EXPECT_FALSE(GMvParseCSSFile(styles, Bytes8(big), big.size(), &log));
    EXPECT_EQ(log.Lines.size(), 1u);
    EXPECT_EQ(styles.GetStyleCount(), 0u);
    // Exactly at the limit is read.
    big.resize(GMvCSSFileMaxBytes);
    EXPECT_TRUE(GMvParseCSSFile(styles, Bytes8(big), big.size(), &log));
    EXPECT_EQ(styles.GetStyleCount(), 1u);
}

}  // namespace
