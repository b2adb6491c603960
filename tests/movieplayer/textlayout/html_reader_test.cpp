#include <functional>
#include <string>
#include <vector>

#include "movieplayer/textlayout/html_fixture.h"

namespace {

using PF = GMvTextParagraphFormat;

class HtmlReaderTest : public HtmlTest {
protected:
    struct Options {
        bool Multiline = true;
        bool Condense = false;
        const char* Css = nullptr;
        bool Images = false;
    };
    bool Parse(GMvStyledText* t, const std::wstring& html) { return Parse(t, html, Options()); }
    bool Parse(GMvStyledText* t, const std::wstring& html, const Options& o)
    {
        if (o.Css) {
            Styles = std::make_unique<GMvTextStyleManager>();
            Styles->ParseCSS(o.Css, unsigned(strlen(o.Css)));
        }
        return t->ParseHtml(html.data(), unsigned(html.size()), o.Images ? &Images : nullptr, o.Multiline, o.Condense,
                            o.Css ? Styles.get() : nullptr, nullptr, nullptr, &Log);
    }

    void TearDown() override
    {
        Styles.reset();
        Images.Clear();
        HtmlTest::TearDown();
    }

    std::unique_ptr<GMvTextStyleManager> Styles;
    GMvStyledText::HTMLImageTagInfoArray Images;
};

using Check = std::function<void(const GMvStyledText&, const GMvStyledText::HTMLImageTagInfoArray&)>;
struct Case {
    const char* Name;
    std::wstring Html;
    std::vector<std::wstring> Paragraphs;
    Check Expect;
    bool Multiline = true;
    bool Condense = false;
    const char* Css = nullptr;
    bool Images = false;
};

const Check Nothing = [](const GMvStyledText&, const GMvStyledText::HTMLImageTagInfoArray&) {};

TEST_F(HtmlReaderTest, Cases)
{
    std::vector<Case> cases = {
        {"references in any case, &amp without ';'",
         L"&AMP;&Lt;x&amp y&#65z&#x41;&#X41",
         {L"&<x&amp y&#65zAA$"},
         Nothing},
        // A P inside an open one goes on in its paragraph.
        {"P a P b end P, multiline", L"<P>a<P>b</P>", {L"ab\n", L"$"}, Nothing},
        {"P inside P, both ended", L"<P>a<P>b</P></P>", {L"ab\n", L"$"}, Nothing},
        {"P a P b end P, single line", L"<P>a<P>b</P>", {L"ab$"}, Nothing, false},
        {"a stray end of I is ignored",
         L"<B>x</I>y</B>z",
         {L"xyz$"},
         [](const GMvStyledText& t, auto&) { EXPECT_EQ(BoldMap(t), "bbn"); }},
        {"the end of P closes the B inside it",
         L"<P><B>x</P>y",
         {L"x\n", L"y$"},
         [](const GMvStyledText& t, auto&) { EXPECT_EQ(BoldMap(t), "bbn"); }},
        {"condensed white space", L"a  \n b", {L"a b$"}, Nothing, true, true},
        {"a P holding only a space is empty when condensed", L"<P> </P>", {L"\n", L"$"}, Nothing, true, true},
        {"without condensing a line feed breaks", L"a\nb", {L"a\n", L"b$"}, Nothing},
        {"FONT SIZE +4 and -2 count from the size in force, COLOR #F00",
         L"<FONT SIZE=\"+4\">a<FONT SIZE=\"-2\" COLOR=\"#F00\">b",
         {L"ab$"},
         [](const GMvStyledText& t, auto&) {
             EXPECT_EQ(FormatAt(t, 0)->GetFontSizeInTwips(), 320);
             EXPECT_EQ(FormatAt(t, 1)->GetFontSizeInTwips(), 280);
             EXPECT_EQ(FormatAt(t, 1)->GetColor() & 0xFFFFFF, 0x000F00u);
         }},
        {"FONT attributes",
         L"<FONT LETTERSPACING=\"1,5\" KERNING=\"0\">b</FONT>"
         L"<FONT FACE=\"A,B\" ALPHA=\"#80\" KERNING=\"2\" LETTERSPACING=\"1.25\">a</FONT>"
         L"<FONT LETTERSPACING=\"5000\" SIZE=\"4000\">c</FONT>",
         {L"bac$"},
         [](const GMvStyledText& t, auto&) {
             const GMvTextFormat* a = FormatAt(t, 1);
             EXPECT_STREQ(a->GetFontList().ToCStr(), "A,B");
             EXPECT_EQ(a->GetAlpha(), 0x80);
             EXPECT_TRUE(a->IsKerningSet() && a->IsKerning());
             EXPECT_EQ(a->GetLetterSpacingInTwips(), 25);
             EXPECT_EQ(FormatAt(t, 0)->GetLetterSpacingInTwips(), 30);
             EXPECT_TRUE(FormatAt(t, 0)->IsKerningSet());
             EXPECT_FALSE(FormatAt(t, 0)->IsKerning());
             // Wide spacing saturates instead of wrapping to a negative value.
             EXPECT_EQ(FormatAt(t, 2)->GetLetterSpacingInTwips(), 32767);
             // Sizes stay within 1 .. 127 pixels.
             EXPECT_EQ(FormatAt(t, 2)->GetFontSizeInTwips(), 127 * 20);
         }},
        {"an unquoted value runs to the next space or '>' and the text goes on",
         L"ab<FONT SIZE=30 COLOR=#FF0000>x</FONT>y<FONT COLOR=#00FF00>z",
         {L"abxyz$"},
         [](const GMvStyledText& t, auto&) {
             EXPECT_EQ(FormatAt(t, 2)->GetFontSizeInTwips(), 600);
             EXPECT_EQ(FormatAt(t, 2)->GetColor() & 0xFFFFFF, 0xFF0000u);
             EXPECT_EQ(FormatAt(t, 3)->GetColor(), FormatAt(t, 0)->GetColor());
             EXPECT_EQ(FormatAt(t, 4)->GetColor() & 0xFFFFFF, 0x00FF00u);
         }},
        {"an attribute without value swallows COLOR",
         L"<FONT SIZE COLOR=\"#FF0000\">x",
         {L"x$"},
         [](const GMvStyledText& t, auto&) { EXPECT_EQ(FormatAt(t, 0)->GetColor() & 0xFFFFFF, 0u); }},
        {"an unclosed comment drops the rest", L"a<!-- b <B>c</B>", {L"a$"}, Nothing},
        {"a single '-' does not end a comment", L"a<!-- b -> c -->d", {L"ad$"}, Nothing},
        {"BR and SBR break lines only with multiline", L"a<BR>b<SBR/>c", {L"a\n", L"b\n", L"c$"}, Nothing},
        {"BR on a single line", L"a<BR>b", {L"ab$"}, Nothing, false},
        {"TAB", L"a<TAB>b", {L"a\tb$"}, Nothing},
        {"A sets the link and the link flag",
         L"<A HREF=\"u\" TARGET=\"_blank\">x</A>y",
         {L"xy$"},
         [](const GMvStyledText& t, auto&) {
             EXPECT_STREQ(FormatAt(t, 0)->GetUrl().ToCStr(), "u");
             EXPECT_FALSE(FormatAt(t, 1)->IsUrlSet());
             EXPECT_TRUE(t.MayHaveUrl());
         }},
        {"P ALIGN and B I U",
         L"<P ALIGN=\"center\"><I><U>a</U></I></P><P ALIGN=\"middle\">b</P>",
         {L"a\n", L"b\n", L"$"},
         [](const GMvStyledText& t, auto&) {
             EXPECT_EQ(ParagraphFormatAt(t, 0)->GetAlignment(), PF::Align_Center);
             EXPECT_TRUE(FormatAt(t, 0)->IsItalic() && FormatAt(t, 0)->IsUnderline());
             EXPECT_FALSE(ParagraphFormatAt(t, 2)->IsAlignmentSet());
         }},
        {"LI makes bulleted paragraphs",
         L"x<LI>a</LI><LI>b</LI>",
         {L"x\n", L"a\n", L"b\n", L"$"},
         [](const GMvStyledText& t, auto&) {
             EXPECT_FALSE(ParagraphFormatAt(t, 0)->IsBullet());
             EXPECT_TRUE(ParagraphFormatAt(t, 2)->IsBulletSet() && ParagraphFormatAt(t, 2)->IsBullet());
             EXPECT_TRUE(ParagraphFormatAt(t, 4)->IsBullet());
         }},
        {"LI reads ALIGN as the writer writes it",
         L"<LI ALIGN=\"right\">a</LI>",
         {L"a\n", L"$"},
         [](const GMvStyledText& t, auto&) {
             EXPECT_EQ(ParagraphFormatAt(t, 0)->GetAlignment(), PF::Align_Right);
             EXPECT_TRUE(ParagraphFormatAt(t, 0)->IsBullet());
         }},
        {"KERNING 0 after kerned text is off",
         L"<FONT KERNING=\"1\">a</FONT><FONT KERNING=\"0\">b</FONT>",
         {L"ab$"},
         [](const GMvStyledText& t, auto&) {
             EXPECT_TRUE(FormatAt(t, 0)->IsKerning());
             EXPECT_FALSE(FormatAt(t, 1)->IsKerning());
         }},
        {"TEXTFORMAT with TABSTOPS [10,,30]",
         L"<TEXTFORMAT INDENT=\"-5\" BLOCKINDENT=\"3\" LEADING=\"-2\" LEFTMARGIN=\"4\" RIGHTMARGIN=\"-1\" "
         L"TABSTOPS=\"[10,,30]\"><P>a</P></TEXTFORMAT>",
         {L"a\n", L"$"},
         [](const GMvStyledText& t, auto&) {
             const PF* pf = ParagraphFormatAt(t, 0);
             EXPECT_EQ(pf->GetIndent(), -5);
             EXPECT_EQ(pf->GetBlockIndent(), 3);
             EXPECT_EQ(pf->GetLeading(), -2);
             EXPECT_EQ(pf->GetLeftMargin(), 4);
             EXPECT_FALSE(pf->IsRightMarginSet());
             unsigned n = 0;
             const unsigned* stops = pf->GetTabStops(&n);
             ASSERT_EQ(n, 3u);
             EXPECT_EQ(stops[0], 10u);
             EXPECT_EQ(stops[1], 0u);
             EXPECT_EQ(stops[2], 30u);
         }},
        {"TABSTOPS without brackets, and cut short",
         L"<TEXTFORMAT TABSTOPS=\" 5 , 6,x,7\"><P>a</P></TEXTFORMAT>",
         {L"a\n", L"$"},
         [](const GMvStyledText& t, auto&) {
             unsigned n = 0;
             const unsigned* stops = ParagraphFormatAt(t, 0)->GetTabStops(&n);
             ASSERT_EQ(n, 4u);
             EXPECT_EQ(stops[0], 5u);
             EXPECT_EQ(stops[1], 6u);
             EXPECT_EQ(stops[2], 0u);
             EXPECT_EQ(stops[3], 0u);
         }},
        {"IMG without a list adds nothing",
         L"a<IMG SRC=\"p.png\">b",
         {L"ab$"},
         [](const GMvStyledText&, const GMvStyledText::HTMLImageTagInfoArray& images) {
             EXPECT_EQ(images.GetSize(), 0u);
         }},
        {"IMG with a list",
         L"<A HREF=\"l\">a<IMG SRC=\"p.png\" ID=\"i\" WIDTH=\"10\" HEIGHT=\"-1\" VSPACE=\"-2\" "
         L"HSPACE=\"3\" ALIGN=\"left\"></A>b",
         {L"a b$"},
         [](const GMvStyledText& t, const GMvStyledText::HTMLImageTagInfoArray& images) {
             ASSERT_EQ(images.GetSize(), 1u);
             const GMvStyledText::HTMLImageTagInfo& i = images[0];
             EXPECT_STREQ(i.Url.ToCStr(), "p.png");
             EXPECT_STREQ(i.Id.ToCStr(), "i");
             EXPECT_EQ(i.Width, 200u);
             EXPECT_EQ(i.Height, 0u);
             EXPECT_EQ(i.VSpace, -40);
             EXPECT_EQ(i.HSpace, 60);
             EXPECT_EQ(i.Alignment, 2);
             EXPECT_EQ(i.ParaId, t.GetParagraph(0)->GetId());
             ASSERT_NE(i.ImageDesc.GetPtr(), nullptr);
             EXPECT_EQ(i.ImageDesc->ScreenWidth, 200u);
             EXPECT_EQ(i.ImageDesc->ParaId, 0xFFFFFFFFu);
             EXPECT_STREQ(i.ImageDesc->Url.ToCStr(), "p.png");
             const GMvTextFormat* img = FormatAt(t, 1);
             EXPECT_EQ(img->GetImageDesc(), i.ImageDesc.GetPtr());
             EXPECT_STREQ(img->GetUrl().ToCStr(), "l");
             // Text after the image carries no image, and typing neither.
             EXPECT_EQ(FormatAt(t, 0)->GetImageDesc(), nullptr);
             EXPECT_EQ(FormatAt(t, 2)->GetImageDesc(), nullptr);
             EXPECT_EQ(t.GetDefaultTextFormat()->GetImageDesc(), nullptr);
         },
         true,
         false,
         nullptr,
         true},
        {"CSS tag and class styles",
         L"<P CLASS=\"big\">a</P><P ALIGN=\"left\" CLASS=\"big\">b</P><SPAN CLASS=\"red\">c</SPAN>",
         {L"a\n", L"b\n", L"c$"},
         [](const GMvStyledText& t, auto&) {
             EXPECT_EQ(FormatAt(t, 0)->GetFontSizeInTwips(), 400);
             EXPECT_TRUE(FormatAt(t, 0)->IsItalic());  // the tag style of P
             EXPECT_EQ(ParagraphFormatAt(t, 0)->GetAlignment(), PF::Align_Right);
             // A later CLASS overrides an ALIGN.
             EXPECT_EQ(ParagraphFormatAt(t, 2)->GetAlignment(), PF::Align_Right);
             EXPECT_EQ(FormatAt(t, 4)->GetColor() & 0xFFFFFF, 0xFF0000u);
             EXPECT_FALSE(ParagraphFormatAt(t, 4)->IsAlignmentSet());
         },
         true,
         false,
         "P{font-style:italic} .big{font-size:20;text-align:right} .red{color:#FF0000;text-align:center}"},
        {"CSS on A and a:link",
         L"<A>a</A><A HREF=\"u\">b</A>",
         {L"ab$"},
         [](const GMvStyledText& t, auto&) {
             EXPECT_TRUE(FormatAt(t, 0)->IsBold());
             EXPECT_FALSE(FormatAt(t, 0)->IsUnderline());
             EXPECT_TRUE(FormatAt(t, 1)->IsBold() && FormatAt(t, 1)->IsUnderline());
         },
         true,
         false,
         "a{font-weight:bold} a:link{text-decoration:underline}"},
        {"CSS styles for unknown tags, display none and block",
         L"x<secret>hidden</secret>y<para>z</para>w",
         {L"x\n", L"yz\n", L"w$"},
         [](const GMvStyledText& t, auto&) { EXPECT_TRUE(FormatAt(t, 3)->IsBold()); },
         true,
         false,
         "secret{display:none} para{display:block;font-weight:bold}"},
        {"unknown tags without styles are plain", L"x<secret>hidden</secret>y", {L"xhiddeny$"}, Nothing},
        {"trailing empty lines take the last format",
         L"<B>a</B><BR><BR>",
         {L"a\n", L"\n", L"$"},
         [](const GMvStyledText& t, auto&) {
             const GMvTextFormat* f = nullptr;
             t.GetTextAndParagraphFormat(&f, nullptr, 2);
             EXPECT_TRUE(t.GetParagraph(1)->GetTextFormatPtr(0)->IsBoldSet());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Images.Clear();
        GMvStyledText* t = New();
        Options o;
        o.Multiline = c.Multiline;
        o.Condense = c.Condense;
        o.Css = c.Css;
        o.Images = c.Images;
        EXPECT_TRUE(Parse(t, c.Html, o));
        EXPECT_EQ(Paragraphs(*t), c.Paragraphs);
        c.Expect(*t, Images);
    }
}

TEST_F(HtmlReaderTest, StopsAreKeptButReported)
{
    // The text read before the malformed tag stays, and one warning says so.
    EXPECT_TRUE(Parse(Text, L"<B>ab</B><FONT SIZE=\"3>c"));
    EXPECT_EQ(Paragraphs(*Text), (std::vector<std::wstring>{L"ab$"}));
    ASSERT_EQ(Log.Messages.size(), 1u);
    Log.Messages.clear();
    // Bare attribute values keep all the text and are reported once.
    GMvStyledText* bare = New();
    EXPECT_TRUE(Parse(bare, L"<font color=red>x</font>y<font size=3>z</font>"));
    EXPECT_EQ(Paragraphs(*bare), (std::vector<std::wstring>{L"xyz$"}));
    EXPECT_EQ(Log.Messages.size(), 1u);
    Log.Messages.clear();
    GMvStyledText* clean = New();
    EXPECT_TRUE(Parse(clean, L"<B>ab</B>"));
    EXPECT_TRUE(Log.Messages.empty());
    // Empty input is the one failure, and still leaves a terminated text.
    GMvStyledText* empty = New();
    EXPECT_FALSE(empty->ParseHtml(L"", 0));
    EXPECT_EQ(Paragraphs(*empty), (std::vector<std::wstring>{L"$"}));
    // The text is appended after what is there.
    Text->SetText(L"x\n");
    EXPECT_TRUE(Parse(Text, L"<B>y</B>"));
    EXPECT_EQ(Paragraphs(*Text), (std::vector<std::wstring>{L"x\n", L"y$"}));
}

TEST_F(HtmlReaderTest, TextOfOnlyLineEndsIsDroppedWhereAsked)
{
    struct Row {
        std::wstring Html;
        bool Drop;
        std::vector<std::wstring> Paragraphs;
    };
    const std::vector<Row> rows = {
        {L"\n", false, {L"\n", L"$"}},
        {L"\r\n", true, {L"$"}},
        {L"\n\r\r", true, {L"$"}},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        GMvStyledText* t = New();
        t->SetHtmlDropsBlankText(rows[i].Drop);
        EXPECT_TRUE(Parse(t, rows[i].Html));
        EXPECT_EQ(Paragraphs(*t), rows[i].Paragraphs) << "row " << i;
    }
}

TEST_F(HtmlReaderTest, NestingAndLengthAreBounded)
{
    // Deeper than the open-element limit: the extra tags open nothing, one warning.
    std::wstring html;
    for (int i = 0; i < 300; ++i) html += L"<U>";
    html += L"<B>x</B>";
    for (int i = 0; i < 300; ++i) html += L"</U>";
    html += L"y";
    EXPECT_TRUE(Parse(Text, html));
    EXPECT_EQ(Paragraphs(*Text), (std::vector<std::wstring>{L"xy$"}));
    EXPECT_FALSE(FormatAt(*Text, 0)->IsBold());
    EXPECT_TRUE(FormatAt(*Text, 0)->IsUnderline());
    EXPECT_FALSE(FormatAt(*Text, 1)->IsUnderline());
    ASSERT_EQ(Log.Messages.size(), 1u);

    // More than 1 Mi characters: the rest is dropped, one warning, both forms.
    Log.Messages.clear();
    std::string big(GMvTextInputLimits::MaxCharacters - 2, 'a');
    big += "<B>bcd</B>";
    GMvStyledText* narrow = New();
    EXPECT_TRUE(
        narrow->ParseHtml(big.c_str(), unsigned(big.size()), nullptr, true, false, nullptr, nullptr, nullptr, &Log));
    EXPECT_EQ(narrow->GetLength(), GMvTextInputLimits::MaxCharacters - 2);
    std::wstring wide(big.begin(), big.end());
    GMvStyledText* w = New();
    EXPECT_TRUE(Parse(w, wide));
    EXPECT_EQ(w->GetLength(), GMvTextInputLimits::MaxCharacters - 2);
    EXPECT_EQ(Log.Messages.size(), 2u);
}

TEST_F(HtmlReaderTest, Utf8FormAndDefaultFormats)
{
    const char* html = "<P>\xC3\xA9t\xC3\xA9 &#x1F600;</P><B>x";
    EXPECT_TRUE(Text->ParseHtml(html, unsigned(strlen(html))));
    EXPECT_EQ(Whole(*Text), std::wstring(L"\u00E9t\u00E9 \U0001F600\nx"));
    // The last open record's formats become the defaults for typing.
    EXPECT_TRUE(Text->GetDefaultTextFormat()->IsBold());

    GMvStyledText* t = New();
    GMvTextFormat base(Heap);
    base.SetFontSize(30);
    base.SetUrl("outer");
    GMvTextParagraphFormat para;
    para.SetLeftMargin(9);
    EXPECT_TRUE(t->ParseHtml(L"a", 1, nullptr, true, false, nullptr, &base, &para));
    EXPECT_EQ(FormatAt(*t, 0)->GetFontSizeInTwips(), 600);
    EXPECT_FALSE(FormatAt(*t, 0)->IsUrlSet());  // the base format drops the link
    EXPECT_EQ(ParagraphFormatAt(*t, 0)->GetLeftMargin(), 9);
}

// ASCII runs are copied a block at a time: characters that are not ASCII,
// and a 0 that ends the text, must read the same wherever they fall.
TEST_F(HtmlReaderTest, Utf8FormReadsTheSameAtEveryOffset)
{
    struct Insert {
        const char* Utf8;
        const wchar_t* Wide;
    };
    const Insert inserts[] = {{"\xC3\xA9", L"\u00E9"}, {"\xE2\x82\xAC", L"\u20AC"}, {"\xF0\x9F\x98\x80", L"\uFFFD"}};
    for (unsigned at = 0; at < 18; ++at) {
        SCOPED_TRACE(at);
        for (const Insert& in : inserts) {
            const std::string html = std::string(at, 'a') + in.Utf8 + std::string(17 - at, 'b');
            GMvStyledText* t = New();
            EXPECT_TRUE(t->ParseHtml(html.c_str(), unsigned(html.size())));
            EXPECT_EQ(Whole(*t), std::wstring(at, L'a') + in.Wide + std::wstring(17 - at, L'b'));
        }
        const std::string withZero = std::string(at, 'a') + '\0' + std::string(17 - at, 'b');
        GMvStyledText* t = New();
        EXPECT_EQ(t->ParseHtml(withZero.c_str(), unsigned(withZero.size())), at > 0);
        EXPECT_EQ(Whole(*t), std::wstring(at, L'a'));
    }
}

// Reading remembers recent format merges in the allocator. A document with
// more formats than the pool holds (so that it flushes while reading), read
// three times into texts that share the allocator, must give the same runs
// as a fresh allocator each time, and only pooled formats.
TEST_F(HtmlReaderTest, ReadingWithRememberedMergesGivesTheSameRuns)
{
    std::wstring html;
    for (int i = 0; i < 160; ++i) {
        wchar_t font[96];
        swprintf(font, 96, L"<P><FONT FACE=\"%ls\" COLOR=\"#%06X\">", i % 2 ? L"Quillon" : L"QUILLON",
                 unsigned(i * 0x010203));
        html += font;
        html += L"a <B>b</B> c <I>d</I> <A HREF=\"http://x/";
        html += wchar_t(L'a' + i % 3);
        html += L"\">e</A> f<BR>g <U>h</U></FONT></P>";
    }
    auto runs = [](const GMvStyledText& t) {
        std::vector<std::pair<unsigned, const GMvTextFormat*>> out;
        for (unsigned i = 0; i < t.GetParagraphsCount(); ++i)
            for (auto it = t.GetParagraph(i)->GetIterator(); !it.IsFinished(); ++it)
                out.push_back({(*it).Length, (*it).pFormat});
        return out;
    };
    GMvStyledText* first = New();
    ASSERT_TRUE(Parse(first, html));
    const auto expected = runs(*first);
    ASSERT_GT(expected.size(), 1400u);
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        GMvTextAllocator* fresh = new (Heap) GMvTextAllocator(Heap);
        GMvStyledText* alone = new (Heap) GMvStyledText(fresh);
        GMvTextFormat f(Heap);
        f.InitByDefaultValues();
        alone->SetDefaultTextFormat(f);
        GMvStyledText* shared = New();
        ASSERT_TRUE(Parse(alone, html));
        ASSERT_TRUE(Parse(shared, html));
        const auto a = runs(*alone), b = runs(*shared);
        ASSERT_EQ(a.size(), expected.size());
        ASSERT_EQ(b.size(), expected.size());
        for (size_t k = 0; k < a.size(); ++k) {
            ASSERT_EQ(a[k].first, expected[k].first) << k;
            ASSERT_EQ(b[k].first, expected[k].first) << k;
            ASSERT_TRUE(a[k].second && b[k].second) << k;
            ASSERT_TRUE(*a[k].second == *expected[k].second) << k;
            // Texts sharing an allocator share its interned formats.
            ASSERT_EQ(b[k].second, expected[k].second) << k;
            ASSERT_TRUE(fresh->IsPooled(a[k].second)) << k;
            ASSERT_TRUE(Allocator->IsPooled(b[k].second)) << k;
        }
        alone->Release();
        fresh->Release();
    }
}

}  // namespace

namespace {

// Reading the same HTML again, after the text was cleared, gives the same
// paragraphs as the first reading.
TEST_F(HtmlReaderTest, ReadingAgainAfterClearGivesTheSameText)
{
    struct Row {
        const wchar_t* Html;
        std::vector<std::wstring> Paragraphs;
    };
    const Row rows[] = {
        {L"<p>hello</p><p></p>", {L"hello\n", L"\n", L"$"}},
        {L"<P>a<P>b</P>", {L"ab\n", L"$"}},
        {L"<p></p>", {L"\n", L"$"}},
        {L"<li>x</li><li></li>", {L"x\n", L"\n", L"$"}},
        {L"a<br><b></b>", {L"a\n", L"$"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.Html, r.Html + wcslen(r.Html)));
        GMvStyledText* t = New();
        const std::string utf8(r.Html, r.Html + wcslen(r.Html));
        for (int pass = 0; pass < 4; ++pass) {
            SCOPED_TRACE(pass);
            t->Clear();
            // Wide and UTF-8 forms in turn.
            if (pass % 2)
                EXPECT_TRUE(t->ParseHtml(utf8.c_str(), unsigned(utf8.size())));
            else
                EXPECT_TRUE(Parse(t, r.Html));
            EXPECT_EQ(Paragraphs(*t), r.Paragraphs);
        }
    }
}

}  // namespace
