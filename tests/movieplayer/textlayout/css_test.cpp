#include <functional>
#include <string>
#include <vector>

#include "movieplayer/textlayout/css.h"
#include "movieplayer/textlayout/text_fixture.h"

namespace {

using Key = GMvTextStyleKey;

class CssTest : public TextHeapTest {};

std::string CssNarrow(const wchar_t* s, unsigned n)
{
    std::string out;
    for (unsigned i = 0; i < n; ++i) out += s[i] < 128 ? char(s[i]) : '?';
    return out;
}

// Each token as "kind:text".
std::vector<std::string> Tokens(const std::wstring& css)
{
    static const char* Names[] = {"end", "ws", "id", "str", "num", "hash", ",", "{", "}", ";", ":", "other"};
    std::vector<std::string> out;
    CSSTokenizer t(css.data(), unsigned(css.size()));
    for (int guard = 0; guard < 100; ++guard) {
        const CSSToken tok = t.GetNextToken();
        if (tok.TokenKind == CSSToken::Tok_End) break;
        out.push_back(std::string(Names[tok.TokenKind]) + ":" + CssNarrow(tok.Start, tok.Length));
    }
    return out;
}

TEST_F(CssTest, TokenKinds)
{
    struct Row {
        const wchar_t* Css;
        std::vector<std::string> Expected;
    };
    const Row rows[] = {
        {L"p", {"id:p"}},
        {L".note-2_x", {"id:.note-2_x"}},
        {L"_a", {"id:_a"}},
        {L" \t\n\u3000x", {"ws: \t\n?", "id:x"}},
        {L"\"Times New Roman\"", {"str:\"Times New Roman\""}},
        {L"\"open", {"str:\"open"}},
        {L"'a'", {"other:'", "id:a", "other:'"}},
        {L"12.5px", {"num:12.5", "id:px"}},
        {L"-3", {"other:-", "num:3"}},
        {L"#F00bar", {"hash:#F00ba", "id:r"}},
        {L"#", {"hash:#"}},
        {L",{};:", {",:,", "{:{", "}:}", ";:;", ":::"}},
        {L"/*c*/", {"other:/", "other:*", "id:c", "other:*", "other:/"}},
        {L"a:link", {"id:a", ":::", "id:link"}},
        {L"", {}},
    };
    for (const Row& r : rows) EXPECT_EQ(Tokens(r.Css), r.Expected) << CssNarrow(r.Css, unsigned(wcslen(r.Css)));
}

// What a handler is told, as text.
class RecordingHandler : public CSSHandler {
public:
    void OpenCSSSelectorBlock(const CSSToken& s, void*) override { Log += "open(" + CssNarrow(s.Start, s.Length) + ")"; }
    void CloseCSSSelectorBlock(void*) override { Log += "close"; }
    void PushCSSSelectorProperty(const CSSToken& p, const ValueTokens& v, void*) override
    {
        Log += "push(" + CssNarrow(p.Start, p.Length) + "=";
        for (const CSSToken& t : v) Log += "[" + CssNarrow(t.Start, t.Length) + "]";
        Log += ")";
    }
    std::string Log;
};

TEST_F(CssTest, ParserCallsTheHandlerInOrder)
{
    struct Row {
        const wchar_t* Css;
        bool Ok;
        const char* Log;
    };
    const Row rows[] = {
        {L"p { color : #FF0000 ; }", true, "open(p)push(color=[#FF0000][ ])close"},
        {L"p,.a{x:1 2}", true, "open(p)open(.a)push(x=[1][ ][2])close"},
        {L"a:hover{}", true, "open(a:hover)close"},
        {L"a :hover{}", false, "open(a)"},
        {L"a: hover{}", false, ""},
        {L"p{x:}", true, "open(p)push(x=)close"},
        {L"p{x:1", true, "open(p)"},
        {L"* {}", false, ""},
        {L"p q {}", false, "open(p)"},
        {L"p{1:2}", false, "open(p)"},
        {L"p{x 1}", false, "open(p)"},
        {L"", true, ""},
    };
    for (const Row& r : rows) {
        RecordingHandler h;
        CSSParser parser;
        EXPECT_EQ(parser.Parse(r.Css, unsigned(wcslen(r.Css)), &h, nullptr), r.Ok) << CssNarrow(r.Css, 20);
        EXPECT_EQ(h.Log, r.Log) << CssNarrow(r.Css, unsigned(wcslen(r.Css)));
    }
}

TEST_F(CssTest, EdgeCases)
{
    using Check = std::function<void(GMvTextStyleManager&)>;
    struct Row {
        const char* Name;
        const char* Css;
        bool Ok;
        Check Expect;
    };
    const Row rows[] = {
        {"a later block for p replaces the earlier one", "p { color: #FF0000; }\np { font-size: 12; }", true,
         [](GMvTextStyleManager& m) {
             const GMvTextStyle* p = m.GetStyle(Key::KT_Tag, "p");
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->TextFormat.GetFontSizeInTwips(), 240);
             EXPECT_FALSE(p->TextFormat.IsColorSet());
             EXPECT_EQ(m.GetStyleCount(), 1u);
         }},
        {"a group gives both selectors the properties", "p, .note { font-weight: bold; }", true,
         [](GMvTextStyleManager& m) {
             ASSERT_NE(m.GetStyle(Key::KT_Tag, "p"), nullptr);
             ASSERT_NE(m.GetStyle(Key::KT_Class, "note"), nullptr);
             EXPECT_TRUE(m.GetStyle(Key::KT_Tag, "p")->TextFormat.IsBold());
             EXPECT_TRUE(m.GetStyle(Key::KT_Class, "note")->TextFormat.IsBold());
             EXPECT_EQ(m.GetStyle(Key::KT_Tag, "note"), nullptr);
         }},
        {"a:link is a tag style of that name", "a:link { text-decoration: underline; }", true,
         [](GMvTextStyleManager& m) {
             ASSERT_NE(m.GetStyle(Key::KT_Tag, "a:link"), nullptr);
             EXPECT_TRUE(m.GetStyle(Key::KT_Tag, "a:link")->TextFormat.IsUnderline());
             EXPECT_EQ(m.GetStyle(Key::KT_Tag, "a"), nullptr);
         }},
        {"white space inside a pseudo-class fails", "a :link { text-decoration: underline; }", false,
         [](GMvTextStyleManager& m) { EXPECT_EQ(m.GetStyle(Key::KT_Tag, "a:link"), nullptr); }},
        {"a comment fails but keeps earlier styles", "p { color: #00FF00; }\n/* note */\nq { color: #0000FF; }", false,
         [](GMvTextStyleManager& m) {
             ASSERT_NE(m.GetStyle(Key::KT_Tag, "p"), nullptr);
             EXPECT_EQ(m.GetStyle(Key::KT_Tag, "p")->TextFormat.GetColor() & 0xFFFFFF, 0x00FF00u);
             EXPECT_EQ(m.GetStyle(Key::KT_Tag, "q"), nullptr);
         }},
        {"a block cut off by an error keeps what it pushed", "p { font-style: italic; color: #123456 ! x; 1 }", false,
         [](GMvTextStyleManager& m) {
             const GMvTextStyle* p = m.GetStyle(Key::KT_Tag, "p");
             ASSERT_NE(p, nullptr);
             EXPECT_TRUE(p->TextFormat.IsItalic());
             EXPECT_EQ(p->TextFormat.GetColor() & 0xFFFFFF, 0x123456u);
         }},
        {"COLOR is unknown but BOLD matches", "p { COLOR: #FF0000; font-weight: BOLD; }", true,
         [](GMvTextStyleManager& m) {
             const GMvTextStyle* p = m.GetStyle(Key::KT_Tag, "p");
             ASSERT_NE(p, nullptr);
             EXPECT_FALSE(p->TextFormat.IsColorSet());
             EXPECT_TRUE(p->TextFormat.IsBoldSet() && p->TextFormat.IsBold());
         }},
        {"selectors are case-sensitive", "P { font-weight: bold; }", true,
         [](GMvTextStyleManager& m) {
             EXPECT_EQ(m.GetStyle(Key::KT_Tag, "p"), nullptr);
             EXPECT_NE(m.GetStyle(Key::KT_Tag, "P"), nullptr);
         }},
        {"12px and 12pt are both 12 pixels", ".a { font-size: 12px; } .b { font-size: 12pt; }", true,
         [](GMvTextStyleManager& m) {
             EXPECT_EQ(m.GetStyle(Key::KT_Class, "a")->TextFormat.GetFontSizeInTwips(), 240);
             EXPECT_EQ(m.GetStyle(Key::KT_Class, "b")->TextFormat.GetFontSizeInTwips(), 240);
         }},
        {"font-size 0 leaves the size unset", "p { font-size: 0; }", true,
         [](GMvTextStyleManager& m) { EXPECT_FALSE(m.GetStyle(Key::KT_Tag, "p")->TextFormat.IsFontSizeSet()); }},
        {"#F00 is ignored", "p { color: #F00; }", true,
         [](GMvTextStyleManager& m) { EXPECT_FALSE(m.GetStyle(Key::KT_Tag, "p")->TextFormat.IsColorSet()); }},
        {"font-family quoted keeps the whole name", "p { font-family: \"Times New Roman\", Quillon; }", true,
         [](GMvTextStyleManager& m) {
             EXPECT_STREQ(m.GetStyle(Key::KT_Tag, "p")->TextFormat.GetFontList().ToCStr(), "Times New Roman,Quillon");
         }},
        {"font-family unquoted keeps the first word", "p { font-family: Times New Roman; }", true,
         [](GMvTextStyleManager& m) {
             EXPECT_STREQ(m.GetStyle(Key::KT_Tag, "p")->TextFormat.GetFontList().ToCStr(), "Times");
         }},
        {"font-family in apostrophes is ignored", "p { font-family: 'Times New Roman'; }", true,
         [](GMvTextStyleManager& m) { EXPECT_FALSE(m.GetStyle(Key::KT_Tag, "p")->TextFormat.IsFontListSet()); }},
        {"an empty value is skipped and the next property read", "p { color:; font-style: italic; kerning:  }", true,
         [](GMvTextStyleManager& m) {
             const GMvTextStyle* p = m.GetStyle(Key::KT_Tag, "p");
             EXPECT_FALSE(p->TextFormat.IsColorSet());
             EXPECT_TRUE(p->TextFormat.IsItalic());
             EXPECT_FALSE(p->TextFormat.IsKerningSet());
         }},
        {"an empty text succeeds and adds nothing", "", true,
         [](GMvTextStyleManager& m) { EXPECT_EQ(m.GetStyleCount(), 0u); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        GMvTextStyleManager m;
        EXPECT_EQ(m.ParseCSS(r.Css, unsigned(strlen(r.Css))), r.Ok);
        r.Expect(m);
    }
}

TEST_F(CssTest, EachProperty)
{
    using Check = std::function<void(const GMvTextStyle&)>;
    struct Row {
        const char* Css;
        Check Expect;
    };
    const Row rows[] = {
        {"color: #A0b1C2",
         [](const GMvTextStyle& s) {
             EXPECT_TRUE(s.TextFormat.IsColorSet());
             EXPECT_EQ(s.TextFormat.GetColor(), 0xFFA0B1C2u);  // alpha kept
         }},
        {"display: none",
         [](const GMvTextStyle& s) {
             EXPECT_TRUE(s.ParagraphFormat.IsDisplaySet());
             EXPECT_EQ(s.ParagraphFormat.GetDisplay(), GMvTextParagraphFormat::Display_None);
         }},
        {"display: Blocky",
         [](const GMvTextStyle& s) {
             EXPECT_EQ(s.ParagraphFormat.GetDisplay(), GMvTextParagraphFormat::Display_Block);
         }},
        {"display: \"table\"",
         [](const GMvTextStyle& s) {
             EXPECT_TRUE(s.ParagraphFormat.IsDisplaySet());
             EXPECT_EQ(s.ParagraphFormat.GetDisplay(), GMvTextParagraphFormat::Display_Inline);
         }},
        {"font-family: Marrow , \"Ledger Wide\"",
         [](const GMvTextStyle& s) { EXPECT_STREQ(s.TextFormat.GetFontList().ToCStr(), "Marrow,Ledger Wide"); }},
        {"font-family: Marrow, 12", [](const GMvTextStyle& s) { EXPECT_FALSE(s.TextFormat.IsFontListSet()); }},
        {"font-size: 3276.8", [](const GMvTextStyle& s) { EXPECT_EQ(s.TextFormat.GetFontSizeInTwips(), 0xFFFF); }},
        {"font-size: 10.57", [](const GMvTextStyle& s) { EXPECT_EQ(s.TextFormat.GetFontSizeInTwips(), 211); }},
        {"font-style: italic", [](const GMvTextStyle& s) { EXPECT_TRUE(s.TextFormat.IsItalic()); }},
        {"font-style: normal",
         [](const GMvTextStyle& s) {
             EXPECT_TRUE(s.TextFormat.IsItalicSet());
             EXPECT_FALSE(s.TextFormat.IsItalic());
         }},
        {"font-weight: 700", [](const GMvTextStyle& s) { EXPECT_FALSE(s.TextFormat.IsBoldSet()); }},
        {"font-weight: bold", [](const GMvTextStyle& s) { EXPECT_TRUE(s.TextFormat.IsBold()); }},
        {"kerning: TRUE", [](const GMvTextStyle& s) { EXPECT_TRUE(s.TextFormat.IsKerning()); }},
        {"kerning: false",
         [](const GMvTextStyle& s) {
             EXPECT_TRUE(s.TextFormat.IsKerningSet());
             EXPECT_FALSE(s.TextFormat.IsKerning());
         }},
        {"letter-spacing: 1.25", [](const GMvTextStyle& s) { EXPECT_EQ(s.TextFormat.GetLetterSpacingInTwips(), 25); }},
        {"letter-spacing: 5000",
         [](const GMvTextStyle& s) {
             EXPECT_EQ(s.TextFormat.GetLetterSpacingInTwips(), 32767);  // saturates, never wraps negative
         }},
        {"margin-left: 7.9px",
         [](const GMvTextStyle& s) {
             EXPECT_TRUE(s.ParagraphFormat.IsLeftMarginSet());
             EXPECT_EQ(s.ParagraphFormat.GetLeftMargin(), 7);
         }},
        {"margin-right: 99999", [](const GMvTextStyle& s) { EXPECT_EQ(s.ParagraphFormat.GetRightMargin(), 65535); }},
        {"margin-right: -4", [](const GMvTextStyle& s) { EXPECT_FALSE(s.ParagraphFormat.IsRightMarginSet()); }},
        {"text-align: center",
         [](const GMvTextStyle& s) {
             EXPECT_TRUE(s.ParagraphFormat.IsAlignmentSet());
             EXPECT_EQ(s.ParagraphFormat.GetAlignment(), GMvTextParagraphFormat::Align_Center);
         }},
        {"text-align: justify",
         [](const GMvTextStyle& s) {
             EXPECT_EQ(s.ParagraphFormat.GetAlignment(), GMvTextParagraphFormat::Align_Justify);
         }},
        {"text-align: middle", [](const GMvTextStyle& s) { EXPECT_FALSE(s.ParagraphFormat.IsAlignmentSet()); }},
        {"text-decoration: underline", [](const GMvTextStyle& s) { EXPECT_TRUE(s.TextFormat.IsUnderline()); }},
        {"text-decoration: none",
         [](const GMvTextStyle& s) {
             EXPECT_TRUE(s.TextFormat.IsUnderlineSet());
             EXPECT_FALSE(s.TextFormat.IsUnderline());
         }},
        {"text-indent: 12",
         [](const GMvTextStyle& s) {
             EXPECT_TRUE(s.ParagraphFormat.IsIndentSet());
             EXPECT_EQ(s.ParagraphFormat.GetIndent(), 12);
         }},
        {"text-indent: 1.2.3", [](const GMvTextStyle& s) { EXPECT_FALSE(s.ParagraphFormat.IsIndentSet()); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Css);
        GMvTextStyleManager m;
        const std::string css = std::string(".s { ") + r.Css + "; }";
        EXPECT_TRUE(m.ParseCSS(css.c_str(), unsigned(css.size())));
        const GMvTextStyle* s = m.GetStyle(Key::KT_Class, "s");
        ASSERT_NE(s, nullptr);
        r.Expect(*s);
    }
}

class RecordingLog : public GMvTextLog {
public:
    void LogWarning(const char* message) override { Messages.push_back(message); }
    std::vector<std::string> Messages;
};

TEST_F(CssTest, StyleSetKeepsAndClearsStylesAndBoundsItsInput)
{
    GMvTextStyleManager m;
    ASSERT_TRUE(m.ParseCSS(L"p{color:#010203}.p{font-size:9}", 31));
    EXPECT_EQ(m.GetStyleCount(), 2u);
    // Tag and class styles of one name are different keys.
    EXPECT_NE(m.GetStyle(Key::KT_Tag, L"p", 1), m.GetStyle(Key::KT_Class, L"p", 1));
    // A second parse adds to the set.
    ASSERT_TRUE(m.ParseCSS(".q{kerning:true}", 16));
    EXPECT_EQ(m.GetStyleCount(), 3u);
    m.ClearStyle(Key::KT_Class, "p");
    EXPECT_EQ(m.GetStyle(Key::KT_Class, "p"), nullptr);
    EXPECT_NE(m.GetStyle(Key::KT_Tag, "p"), nullptr);
    m.ClearStyle(Key::KT_Class, "absent");
    m.ClearStyles();
    EXPECT_EQ(m.GetStyleCount(), 0u);

    // More than the character limit: refused whole with one warning, so no
    // style is taken from a sheet that was not read to its end.
    std::string css(GMvTextInputLimits::MaxCharacters - 3, ' ');
    css += "p{font-weight:bold}";
    for (int i = 0; i < 3; ++i) css += " q{kerning:true}";
    RecordingLog log;
    EXPECT_FALSE(m.ParseCSS(css.c_str(), unsigned(css.size()), &log));
    EXPECT_EQ(m.GetStyleCount(), 0u);
    EXPECT_EQ(log.Messages.size(), 1u);
    std::wstring wide(css.begin(), css.end());
    RecordingLog wideLog;
    EXPECT_FALSE(m.ParseCSS(wide.c_str(), unsigned(wide.size()), &wideLog));
    EXPECT_EQ(wideLog.Messages.size(), 1u);
    EXPECT_EQ(m.GetStyleCount(), 0u);
    // At the limit exactly, all of it is read.
    std::string full(GMvTextInputLimits::MaxCharacters - 16, ' ');
    full += "q{kerning:true}";
    ASSERT_EQ(full.size(), size_t(GMvTextInputLimits::MaxCharacters) - 1);
    EXPECT_TRUE(m.ParseCSS(full.c_str(), unsigned(full.size()), &log));
    EXPECT_NE(m.GetStyle(Key::KT_Tag, "q"), nullptr);
}

}  // namespace
