#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movieplayer/textlayout/text_fixture.h"

#include "movieplayer/textlayout/sgml_parser.h"

namespace {

std::string Narrow(const wchar_t* s, unsigned n)
{
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        const uint32_t c = uint32_t(s[i]);
        if (c >= 32 && c < 127) {
            out += char(c);
        } else {
            char hex[16];
            snprintf(hex, sizeof(hex), "{%X}", c);
            out += hex;
        }
    }
    return out;
}

// Every token, with the items a reader would fetch.
std::vector<std::string> Events(const std::wstring& html, bool condense = false, bool readValues = true)
{
    GMvSGMLParser p(html.data(), unsigned(html.size()), condense);
    std::vector<std::string> out;
    const wchar_t* s;
    unsigned n;
    for (int guard = 0; guard < 100; ++guard) {
        switch (p.GetNext()) {
            case GMvSGMLParser::Tok_Stop:
                out.push_back("stop");
                return out;
            case GMvSGMLParser::Tok_EndOfInput:
                out.push_back("eof");
                return out;
            case GMvSGMLParser::Tok_StartTag:
                p.ParseStartElement(&s, &n);
                out.push_back("<" + Narrow(s, n) + ">");
                while (p.GetNextAttribute(&s, &n)) {
                    std::string a = "@" + Narrow(s, n);
                    if (readValues && p.GetNextAttributeValue(&s, &n)) a += "=" + Narrow(s, n);
                    out.push_back(a);
                }
                break;
            case GMvSGMLParser::Tok_Content:
                p.ParseContent(&s, &n);
                out.push_back("'" + Narrow(s, n) + "'");
                break;
            case GMvSGMLParser::Tok_EndTag:
                p.ParseEndElement(&s, &n);
                out.push_back("</" + Narrow(s, n) + ">");
                break;
            case GMvSGMLParser::Tok_EmptyElementEnd:
                out.push_back("/>");
                break;
        }
    }
    out.push_back("runaway");
    return out;
}

using Ev = std::vector<std::string>;

// The scratch buffer lives on the global heap.
class SgmlParserTest : public TextHeapTest {};

TEST_F(SgmlParserTest, CharacterReferences)
{
    struct Row {
        std::wstring Html;
        Ev Expected;
    };
    const Row rows[] = {
        {L"&AMP;&Lt;&gt;&QUOT;&Apos;&NBSP;", {"'&<>\"'{A0}'", "eof"}},
        {L"&amp", {"'&amp'", "eof"}},
        {L"a&amp b", {"'a&amp b'", "eof"}},
        {L"&#65", {"'A'", "eof"}},
        {L"&#x41", {"'A'", "eof"}},
        {L"&#X41;&#65;B", {"'AAB'", "eof"}},
        {L"&#65B", {"'&#65B'", "eof"}},
        {L"&#;&#x;&#", {"'&#;&#x;&#'", "eof"}},
        {L"&#4294967295;", {"'&#4294967295;'", "eof"}},
        // No reference may end the text early or produce a non-character.
        {L"a&#0;b&#xD800;&#x110000;&#99999999999;", {"'a{FFFD}b{FFFD}{FFFD}{FFFD}'", "eof"}},
        {L"&#x1F600;", {"'{1F600}'", "eof"}},
        {L"&lt;b&gt;x", {"'<b>x'", "eof"}},
        {L"<a href=\"&quot;&amp;&lt;\">", {"<a>", "@href=\"&<", "eof"}},
        // Values read in place and values with references, one after another.
        {L"<a href=\"ab&amp;cd\" target=\"t\" id=\"\" x='&lt;'>",
         {"<a>", "@href=ab&cd", "@target=t", "@id=", "@x=<", "eof"}},
        {L"<a b&amp;c=\"1\">", {"<a>", "@b&amp;c=1", "eof"}},
    };
    for (const Row& r : rows) EXPECT_EQ(Events(r.Html), r.Expected) << Narrow(r.Html.data(), unsigned(r.Html.size()));
}

TEST_F(SgmlParserTest, Markup)
{
    struct Row {
        std::wstring Html;
        Ev Expected;
    };
    const Row rows[] = {
        {L"a<b>c</b>", {"'a'", "<b>", "'c'", "</b>", "eof"}},
        {L"<P ALIGN = 'left'  CLASS=\"x\" >", {"<P>", "@ALIGN=left", "@CLASS=x", "eof"}},
        {L"<a href='x\"y'>", {"<a>", "@href=x\"y", "eof"}},
        // Comments run to a '>' after two '-'; a lone '-' does not end them.
        {L"a<!-- x -->b", {"'a'", "'b'", "eof"}},
        {L"a<!-- x -> y -->b", {"'a'", "'b'", "eof"}},
        {L"a<!---->b<!-->c", {"'a'", "'b'", "'c'", "eof"}},
        {L"a<!DOCTYPE x>b<!-- c -->d", {"'a'", "'d'", "eof"}},
        {L"a<!-- never closed", {"'a'", "eof"}},
        // A bare value runs to the next space or '>'.
        {L"<font size=3 color=\"#FF0000\">x", {"<font>", "@size=3", "@color=#FF0000", "'x'", "eof"}},
        {L"<font color=red>x</font>y", {"<font>", "@color=red", "'x'", "</font>", "'y'", "eof"}},
        {L"<a href=a&amp;b>", {"<a>", "@href=a&b", "eof"}},
        {L"<font size=\"3>x", {"<font>", "@size", "stop"}},
        // A name without a value swallows the next name and its value.
        {L"<font size color=\"#FF0000\" face=\"A\">x", {"<font>", "@face=A", "'x'", "eof"}},
        {L"<p foo>x", {"<p>", "'x'", "eof"}},
        {L"<br/>x<br />", {"<br>", "/>", "'x'", "<br>", "/>", "eof"}},
        {L"<p/ x>", {"<p>", "stop"}},
        {L"<p a=\"1\"/>", {"<p>", "@a=1", "/>", "eof"}},
        {L"</b >x", {"</b>", "stop"}},
        {L"x</b", {"'x'", "</b>", "stop"}},
        {L"< b>x", {"<>", "'x'", "eof"}},
        {L"<a =\"1\">", {"<a>", "stop"}},
        {L"<b<i>", {"<b>", "stop"}},
        {std::wstring(L"a\0b", 3), {"'a'", "stop"}},
        {std::wstring(L"<a x=\"1\0\">", 9), {"<a>", "@x", "stop"}},
        {L"<b", {"<b>", "eof"}},
        {L"", {"eof"}},
    };
    for (const Row& r : rows) EXPECT_EQ(Events(r.Html), r.Expected) << Narrow(r.Html.data(), unsigned(r.Html.size()));
}

TEST_F(SgmlParserTest, UnreadItemsAreSkipped)
{
    // A caller that fetches no values still gets the same token stream.
    EXPECT_EQ(Events(L"<a x=\"1\" y='>' z=\"2\">t</a>", false, false),
              (Ev{"<a>", "@x", "@y", "@z", "'t'", "</a>", "eof"}));
    GMvSGMLParser p(L"<a x=\"1\">t<br/></a", 18);
    EXPECT_EQ(p.GetNext(), GMvSGMLParser::Tok_StartTag);
    EXPECT_EQ(p.GetNext(), GMvSGMLParser::Tok_Content);
    EXPECT_EQ(p.GetNext(), GMvSGMLParser::Tok_StartTag);
    EXPECT_EQ(p.GetNext(), GMvSGMLParser::Tok_EmptyElementEnd);
    EXPECT_EQ(p.GetNext(), GMvSGMLParser::Tok_EndTag);
    EXPECT_EQ(p.GetNext(), GMvSGMLParser::Tok_Stop);
    EXPECT_EQ(p.GetNext(), GMvSGMLParser::Tok_Stop);
}

TEST_F(SgmlParserTest, CondensedWhiteSpace)
{
    EXPECT_EQ(Events(L"a \n\t b&nbsp;\u3000c", true), (Ev{"'a b c'", "eof"}));
    EXPECT_EQ(Events(L"a \n b")[0], "'a {A} b'");
}

TEST_F(SgmlParserTest, Numbers)
{
    struct IntRow {
        const wchar_t* Text;
        bool Ok;
        int32_t Value;
    };
    const IntRow ints[] = {{L"12", true, 12}, {L"+3", true, 3},  {L"-3", true, -3}, {L"-", true, 0},
                           {L"", false, 0},   {L"1x", false, 0}, {L" 1", false, 0}, {L"99999999999", true, INT32_MAX}};
    for (const IntRow& r : ints) {
        int32_t v = 0;
        EXPECT_EQ(GMvParseInt(r.Text, unsigned(wcslen(r.Text)), &v), r.Ok) << Narrow(r.Text, unsigned(wcslen(r.Text)));
        if (r.Ok) {
            EXPECT_EQ(v, r.Value);
        }
    }
    struct FloatRow {
        const wchar_t* Text;
        bool Ok;
        float Value;
    };
    const FloatRow floats[] = {{L"1.25", true, 1.25f}, {L"1,5", true, 1.5f}, {L"-2.", true, -2.0f},
                               {L".5", true, 0.5f},    {L"1.2.3", false, 0}, {L"", false, 0}};
    for (const FloatRow& r : floats) {
        float v = 0;
        EXPECT_EQ(GMvParseFloat(r.Text, unsigned(wcslen(r.Text)), &v), r.Ok);
        if (r.Ok) {
            EXPECT_FLOAT_EQ(v, r.Value);
        }
    }
    uint32_t h = 0;
    EXPECT_TRUE(GMvParseHexInt(L"fF00", 4, &h));
    EXPECT_EQ(h, 0xFF00u);
    EXPECT_TRUE(GMvParseHexInt(L"123456789", 9, &h));
    EXPECT_EQ(h, 0x23456789u);
    EXPECT_FALSE(GMvParseHexInt(L"12g", 3, &h));
    EXPECT_FALSE(GMvParseHexInt(L"", 0, &h));
}

TEST_F(SgmlParserTest, ElementAndAttributeTables)
{
    const char* elements[] = {"A", "B", "BR", "FONT", "I", "IMG", "LI", "P", "SBR", "SPAN", "TAB", "TEXTFORMAT", "U"};
    for (const char* e : elements) {
        std::wstring lower;
        for (const char* c = e; *c; ++c) lower += wchar_t(tolower(*c));
        const GMvSGMLElementDesc* row = GMvSGMLElementDesc::FindElem(lower.data(), unsigned(lower.size()));
        ASSERT_NE(row, nullptr) << e;
        EXPECT_STREQ(row->Name, e);
    }
    EXPECT_EQ(GMvSGMLElementDesc::FindElem(L"sbr", 3)->ElemKind, GMvSGMLElementDesc::Elem_BR);
    // Names that only look like a row come last: a character past ASCII
    // whose low byte is a row's letter, a 0 inside, a name running on.
    using Attr = GMvSGMLAttributeDesc;
    const std::pair<std::wstring, GMvSGMLElementDesc::Kind> elementRows[] = {
        {L"BRx", GMvSGMLElementDesc::Elem_Unknown},
        {L"", GMvSGMLElementDesc::Elem_Unknown},
        {L"\u0141", GMvSGMLElementDesc::Elem_Unknown},
        {L"\u0142r", GMvSGMLElementDesc::Elem_Unknown},
        {std::wstring(L"B\0", 2), GMvSGMLElementDesc::Elem_Unknown},
    };
    for (const auto& [name, kind] : elementRows) {
        const GMvSGMLElementDesc* row = GMvSGMLElementDesc::FindElem(name.data(), unsigned(name.size()));
        EXPECT_EQ(row ? row->ElemKind : GMvSGMLElementDesc::Elem_Unknown, kind)
            << Narrow(name.data(), unsigned(name.size()));
    }
    const std::pair<std::wstring, Attr::Kind> attributeRows[] = {
        {L"letterSpacing", Attr::Attr_LETTERSPACING},
        {L"leftmargin", Attr::Attr_LEFTMARGIN},
        {L"width", Attr::Attr_WIDTH},
        {L"widths", Attr::Attr_Unknown},
        {L"widt\u0168", Attr::Attr_Unknown},
        {L"letterspacingabc", Attr::Attr_Unknown},
        {L"letterspacingabcd", Attr::Attr_Unknown},
        {std::wstring(L"LEFTMARGIN\0", 11), Attr::Attr_Unknown},
    };
    for (const auto& [name, kind] : attributeRows)
        EXPECT_EQ(Attr::Find(name.data(), unsigned(name.size())), kind) << Narrow(name.data(), unsigned(name.size()));
}

}  // namespace
