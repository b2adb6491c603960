#include <functional>
#include <random>
#include <string>
#include <vector>

#include "movieplayer/textlayout/html_fixture.h"

namespace {

using PF = GMvTextParagraphFormat;

class HtmlWriterTest : public HtmlTest {
protected:
    // The fixture's default format with changes applied.
    GMvTextFormat Format(const std::function<void(GMvTextFormat&)>& change = nullptr)
    {
        GMvTextFormat f(*Text->GetDefaultTextFormat());
        if (change) change(f);
        return f;
    }
    void Append(GMvStyledText* t, const wchar_t* s, const GMvTextFormat& f, const PF* pf = nullptr)
    {
        t->AppendString(s, unsigned(wcslen(s)), GMvStyledText::NLP_ReplaceCRLF, &f, pf);
    }
    static std::string Html(const GMvStyledText& t) { return t.GetHtml().ToCStr(); }
};

const char* const Font = "<FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" KERNING=\"0\">";

TEST_F(HtmlWriterTest, CanonicalOutput)
{
    struct Row {
        const char* Name;
        std::function<void(GMvStyledText*)> Build;
        std::string Expected;
    };
    const std::vector<Row> rows = {
        {"an empty text", [](GMvStyledText*) {}, ""},
        {"one empty paragraph", [this](GMvStyledText* t) { t->SetText(L""); }, ""},
        {"plain text with every escaped character",
         [this](GMvStyledText* t) { Append(t, L"a<b>&\"c'\u00A0\u00E9", Format()); },
         std::string("<P ALIGN=\"LEFT\">") + Font +
             "a&lt;b&gt;&amp;&quot;c&apos;&nbsp;\xC3\xA9</FONT></P>"},
        {"two paragraphs, the last empty one skipped", [this](GMvStyledText* t) { Append(t, L"a\nb\n", Format()); },
         std::string("<P ALIGN=\"LEFT\">") + Font +
             "a</FONT></P><P ALIGN=\"LEFT\">" + Font + "b</FONT></P>"},
        {"bold, italic and underline share one FONT",
         [this](GMvStyledText* t) {
             Append(t, L"a", Format([](GMvTextFormat& f) { f.SetBold(true); }));
             Append(t, L"b", Format([](GMvTextFormat& f) {
                        f.SetItalic(true);
                        f.SetUnderline(true);
                    }));
         },
         std::string("<P ALIGN=\"LEFT\">") + Font + "<B>a</B><I><U>b</U></I></FONT></P>"},
        {"a font change nests a FONT with what changed",
         [this](GMvStyledText* t) {
             Append(t, L"a", Format());
             Append(t, L"b", Format([](GMvTextFormat& f) {
                        f.SetColor(0xA1B2C3);
                        f.SetAlpha(0x80);
                        f.SetLetterSpacing(1.5f);
                        f.SetKerning(true);
                        f.SetFontSize(30);
                        f.SetFontList("Quillon,Sans");
                    }));
         },
         std::string("<P ALIGN=\"LEFT\">") + Font +
             "a<FONT FACE=\"Quillon,Sans\" SIZE=\"30\" COLOR=\"#A1B2C3\" LETTERSPACING=\"1.5\" ALPHA=\"#80\" "
             "KERNING=\"1\">b</FONT></FONT></P>"},
        {"attribute values are escaped like text",
         [this](GMvStyledText* t) {
             Append(t, L"x", Format([](GMvTextFormat& f) {
                        f.SetUrl("a\"><B x='1'>&");
                        f.SetFontList("A<\"B\">");
                    }));
         },
         "<P ALIGN=\"LEFT\"><FONT FACE=\"A&lt;&quot;B&quot;&gt;\" SIZE=\"12\" COLOR=\"#000000\" "
         "KERNING=\"0\"><A HREF=\"a&quot;&gt;&lt;B x=&apos;1&apos;&gt;&amp;\" TARGET=\"\">x</A></FONT></P>"},
        {"paragraph formats in their order",
         [this](GMvStyledText* t) {
             PF pf;
             pf.SetIndent(-3);
             pf.SetBlockIndent(4);
             pf.SetLeftMargin(5);
             pf.SetRightMargin(6);
             pf.SetLeading(-7);
             const unsigned stops[] = {10, 0, 30};
             pf.SetTabStops(3, stops);
             pf.SetAlignment(PF::Align_Center);
             Append(t, L"a\n", Format(), &pf);
             PF li;
             li.SetBullet(true);
             li.SetAlignment(PF::Align_Justify);
             // Merged into the empty last paragraph, which has the first format.
             Append(t, L"b", Format(), &li);
         },
         std::string("<TEXTFORMAT LEFTMARGIN=\"5\" RIGHTMARGIN=\"6\" INDENT=\"-3\" BLOCKINDENT=\"4\" LEADING=\"-7\" "
                     "TABSTOPS=\"10,0,30\"><P ALIGN=\"CENTER\">") +
             Font +
             "a</FONT></P></TEXTFORMAT><TEXTFORMAT LEFTMARGIN=\"5\" RIGHTMARGIN=\"6\" INDENT=\"-3\" BLOCKINDENT=\"4\" "
             "LEADING=\"-7\" TABSTOPS=\"10,0,30\"><LI>" +
             Font + "b</FONT></LI></TEXTFORMAT>"},
        {"values at their defaults write no TEXTFORMAT, and spacing in its shortest form",
         [this](GMvStyledText* t) {
             PF pf;
             pf.SetIndent(0);
             pf.SetLeading(0);
             pf.SetLeftMargin(0);
             pf.SetTabStops(0u, nullptr);
             pf.SetBullet(false);
             Append(t, L"a", Format([](GMvTextFormat& f) { f.SetLetterSpacingInTwips(0); }), &pf);
         },
         "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
         "KERNING=\"0\">a</FONT></P>"},
        {"runs of only a newline write no tags, but an empty line keeps its font",
         [this](GMvStyledText* t) {
             Append(t, L"a", Format([](GMvTextFormat& f) { f.SetBold(true); }));
             Append(t, L"\n\nb", Format([](GMvTextFormat& f) { f.SetFontSize(30); }));
         },
         std::string("<P ALIGN=\"LEFT\">") + Font +
             "<B>a</B></FONT></P><P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" "
             "SIZE=\"30\" COLOR=\"#000000\" KERNING=\"0\"></FONT></P><P ALIGN=\"LEFT\"><FONT "
             "FACE=\"Times New Roman\" SIZE=\"30\" COLOR=\"#000000\" KERNING=\"0\">b</FONT></P>"},
        {"a CR separator is not written",
         [this](GMvStyledText* t) {
             t->SetCRSeparator(true);
             Append(t, L"a\r\nb", Format());
         },
         std::string("<P ALIGN=\"LEFT\">") + Font +
             "a</FONT></P><P ALIGN=\"LEFT\">" + Font +
             "</FONT></P><P ALIGN=\"LEFT\">" + Font + "b</FONT></P>"},
        {"an image with a link",
         [this](GMvStyledText* t) {
             GMvStyledText::HTMLImageTagInfoArray images;
             const wchar_t* html =
                 L"<A HREF=\"l\">x<IMG SRC=\"p&quot;.png\" WIDTH=\"10\" HEIGHT=\"20\" VSPACE=\"-3\" "
                 L"HSPACE=\"4\" ID=\"i&amp;\" ALIGN=\"right\"></A><IMG SRC=\"q\">";
             t->ParseHtml(html, unsigned(wcslen(html)), &images);
             images.Clear();
         },
         std::string("<P ALIGN=\"LEFT\">") + Font +
             "<A HREF=\"l\" TARGET=\"\">x</A><A HREF=\"l\" TARGET=\"\"><IMG SRC=\"p&quot;.png\" WIDTH=\"10\" HEIGHT=\"20\" VSPACE=\"-3\" "
             "HSPACE=\"4\" ID=\"i&amp;\" ALIGN=\"right\"></A><IMG SRC=\"q\" "
             "ALIGN=\"baseline\"></FONT></P>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        GMvStyledText* t = New();
        r.Build(t);
        EXPECT_EQ(Html(*t), r.Expected);
    }
}

TEST_F(HtmlWriterTest, FontElementsNestAsTheRunsChange)
{
    using Change = std::function<void(GMvTextFormat&)>;
    const Change none;
    const Change red = [](GMvTextFormat& f) { f.SetColor(0xFF0000); };
    const Change big = [](GMvTextFormat& f) { f.SetFontSize(20); };
    const Change bigRed = [](GMvTextFormat& f) {
        f.SetFontSize(20);
        f.SetColor(0xFF0000);
    };
    struct Run {
        const wchar_t* Text;
        Change Apply;
    };
    struct Row {
        const char* Name;
        std::vector<Run> Runs;
        std::string Expected;  // the paragraph's content
    };
    const std::string font(Font);
    const std::vector<Row> rows = {
        {"one run changing only its colour", {{L"a", none}, {L"b", red}, {L"c", none}},
         font + "a<FONT COLOR=\"#FF0000\">b</FONT>c</FONT>"},
        {"neighbours with the same change share the inner element",
         {{L"a", none},
          {L"b", [](GMvTextFormat& f) {
               f.SetColor(0xFF0000);
               f.SetBold(true);
           }},
          {L"c", red}},
         font + "a<FONT COLOR=\"#FF0000\"><B>b</B>c</FONT></FONT>"},
        {"a further change nests deeper, and a return closes both",
         {{L"a", none}, {L"b", big}, {L"c", bigRed}, {L"d", big}, {L"e", none}},
         font + "a<FONT SIZE=\"20\">b<FONT COLOR=\"#FF0000\">c</FONT>d</FONT>e</FONT>"},
        {"a value changed again nests inside, never closing to open",
         {{L"a", none}, {L"b", big}, {L"c", [](GMvTextFormat& f) { f.SetFontSize(30); }}},
         font + "a<FONT SIZE=\"20\">b<FONT SIZE=\"30\">c</FONT></FONT></FONT>"},
        {"the first run's values are the outer element's",
         {{L"a", big}, {L"b", red}, {L"c", none}},
         "<FONT FACE=\"Times New Roman\" SIZE=\"20\" COLOR=\"#000000\" KERNING=\"0\">a<FONT SIZE=\"12\" "
         "COLOR=\"#FF0000\">b<FONT COLOR=\"#000000\">c</FONT></FONT></FONT>"},
        {"kerning and spacing are changes like any other",
         {{L"a", none},
          {L"b", [](GMvTextFormat& f) {
               f.SetKerning(true);
               f.SetLetterSpacingInTwips(-30);
           }}},
         font + "a<FONT LETTERSPACING=\"-1.5\" KERNING=\"1\">b</FONT></FONT>"},
        {"a face differing only in case is no change",
         {{L"a", none}, {L"b", [](GMvTextFormat& f) { f.SetFontList("TIMES NEW ROMAN"); }}}, font + "ab</FONT>"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Name);
        GMvStyledText* t = New();
        for (const Run& run : r.Runs) Append(t, run.Text, Format(run.Apply));
        EXPECT_EQ(Html(*t), "<P ALIGN=\"LEFT\">" + r.Expected + "</P>");
    }
    // Every paragraph starts its own nesting from a whole element.
    GMvStyledText* t = New();
    Append(t, L"a", Format());
    Append(t, L"b\nc", Format(red));
    EXPECT_EQ(Html(*t), std::string("<P ALIGN=\"LEFT\">") + Font + "a<FONT COLOR=\"#FF0000\">b</FONT></FONT></P>" +
                            "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#FF0000\" "
                            "KERNING=\"0\">c</FONT></P>");
}

// Random styled texts: GetHtml, read back, GetHtml again gives the same text.
TEST_F(HtmlWriterTest, RoundTripIsAFixedPoint)
{
    std::mt19937 rng(20261214u);
    auto pick = [&rng](unsigned n) { return unsigned(rng() % n); };
    const wchar_t alphabet[] = L"ab <>&\"'\u00A0\u00E9\u4E2D\t\n";
    const char* const urls[] = {"", "http://x/?a=1&b=2", "q\"<'>", "asfunction:f,1"};
    const char* const faces[] = {"Times New Roman", "Quillon", "A,B", "<\"&'>"};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        GMvStyledText* t = New();
        if (pick(4) == 0) t->SetCRSeparator(true);
        const unsigned pieces = 1 + pick(8);
        for (unsigned k = 0; k < pieces; ++k) {
            GMvTextFormat f = Format([&](GMvTextFormat& g) {
                g.SetBold(pick(2));
                g.SetItalic(pick(2));
                g.SetUnderline(pick(2));
                g.SetKerning(pick(2));
                // Each value is often a common one, so that runs share some
                // and FONT elements nest.
                g.SetColor(pick(2) ? rng() & 0xFFFFFF : 0x336699);
                // Alpha and letter spacing are set on every run: a run without
                // them takes them from the character before it when read.
                g.SetAlpha(pick(2) ? uint8_t(rng()) : 0xFF);
                g.SetLetterSpacingInTwips(pick(2) ? int16_t(int(pick(41)) * 10 - 200) : 0);
                g.SetFontSizeInTwips(uint16_t(20 * (pick(2) ? 1 + pick(100) : 12)));
                g.SetFontList(faces[pick(4)]);
                g.SetUrl(urls[pick(4)]);
            });
            PF pf;
            if (pick(2)) pf.SetIndent(int16_t(int(pick(50)) - 25));
            if (pick(2)) pf.SetLeading(int16_t(int(pick(50)) - 25));
            if (pick(2)) pf.SetLeftMargin(uint16_t(pick(50)));
            if (pick(3) == 0) {
                const unsigned stops[] = {pick(100), pick(100)};
                pf.SetTabStops(1 + pick(2), stops);
            }
            if (pick(3) == 0) pf.SetBullet(pick(2) != 0);
            if (pick(4)) pf.SetAlignment(PF::AlignType(pick(4)));
            std::wstring s;
            const unsigned n = 1 + pick(6);
            for (unsigned i = 0; i < n; ++i) s += alphabet[pick(sizeof(alphabet) / sizeof(wchar_t) - 1)];
            Append(t, s.c_str(), f, &pf);
        }
        const std::string first = Html(*t);
        GMvStyledText* back = New();
        back->SetCRSeparator(pick(2) != 0);
        const bool parsed = back->ParseHtml(first.c_str(), unsigned(first.size()), nullptr, true, false, nullptr,
                                            nullptr, nullptr, &Log);
        EXPECT_EQ(parsed, !first.empty());
        const std::string second = Html(*back);
        EXPECT_EQ(second, first);
        if (second != first) {
            size_t at = 0;
            while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
            ADD_FAILURE() << "differs at " << at << ": " << first.substr(at > 200 ? at - 200 : 0, 400) << "\n vs \n"
                          << second.substr(at > 200 ? at - 200 : 0, 400);
        }
        EXPECT_TRUE(Log.Messages.empty());
        // The characters come back too, but for the newline the last paragraph gains.
        std::wstring a = Whole(*t), b = Whole(*back);
        for (wchar_t& c : a)
            if (c == 13) c = 10;
        for (wchar_t& c : b)
            if (c == 13) c = 10;
        if (!a.empty() && a.back() != 10) a += L'\n';
        EXPECT_TRUE(b == a);
        // And so do the formats of the characters written.
        for (unsigned i = 0; i < t->GetLength() && i < back->GetLength(); ++i) {
            if (a[i] == 10) continue;
            const GMvTextFormat* x = FormatAt(*t, i);
            const GMvTextFormat* y = FormatAt(*back, i);
            ASSERT_TRUE(x && y);
            EXPECT_TRUE(x->IsHTMLFontTagSame(*y) && x->GetAlpha() == y->GetAlpha() &&
                        x->IsBold() == y->IsBold() && x->IsItalic() == y->IsItalic() &&
                        x->IsUnderline() == y->IsUnderline() &&
                        std::string(x->GetUrl().ToCStr()) == y->GetUrl().ToCStr())
                << "character " << i;
        }
    }
}

}  // namespace
