// The paragraph formatter over a table-built font whose glyph scale is 1 at
// the default size, so advances in em units are twips.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "doc_view_fixture.h"
#include "movieplayer/textlayout/text_editor_kit.h"

namespace {

using GlyphEntry = GMvTextLineBuffer::GlyphEntry;
using WW = GMvTextDocView;

const GlyphEntry& GlyphOf(GMvTextDocView* v, unsigned line, unsigned glyph)
{
    v->ForceReformat();
    return v->GetLineBuffer().GetLine(line)->GetGlyphs()[glyph];
}

GMvTextParagraphFormat AlignedFormat(GMvTextParagraphFormat::AlignType a)
{
    GMvTextParagraphFormat pf;
    pf.SetAlignment(a);
    return pf;
}

// Answers the hook with a fixed break and records what it was shown.
class ScriptedHook : public GMvTextDocView::DocumentListener {
public:
    ScriptedHook(unsigned breakPoint, bool hyphen) : DocumentListener(Mask_OnLineFormat), Break(breakPoint), Hyphen(hyphen) {}
    bool View_OnLineFormat(GMvTextDocView&, GMvTextDocView::LineFormatDesc& d) override
    {
        ++Calls;
        if (Calls > 1) return false;
        SeenBreak = d.BreakPoint;
        SeenWidths.assign(d.CharWidths, d.CharWidths + d.LineCharCount + 1);
        d.BreakPoint = Break;
        d.InsertHyphen = Hyphen;
        return true;
    }
    unsigned Break;
    bool Hyphen;
    int Calls = 0;
    unsigned SeenBreak = 0;
    std::vector<float> SeenWidths;
};

}  // namespace

class FormatterTest : public DocViewTest {};

TEST_F(FormatterTest, EmptyTextAndLoneNewLineAreAsHighAsTheirFont)
{
    GMvTextDocView* v = MakeView(5000, 5000);
    v->SetText(L"");
    std::vector<LineView> lines = Lines(v);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Glyphs, 1u);
    EXPECT_EQ(lines[0].Height, 1024u);  // 960 + 64 when the font gives no metrics
    const GlyphEntry& g = GlyphOf(v, 0, 0);
    EXPECT_EQ(g.GetIndex(), unsigned(' '));
    EXPECT_EQ(g.GetLength(), 0u);
    EXPECT_TRUE(g.IsNewLineChar() && g.IsInvisible());
    EXPECT_EQ(v->GetTextHeight(), 0.0f);  // read-only: an empty paragraph adds no height
    GMvTextEditorKit::CreateFor(*v);
    v->SetText(L"");
    EXPECT_EQ(v->GetTextHeight(), 1024.0f);

    v->SetText(L"\n");
    lines = Lines(v);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Height, 1024u);
    EXPECT_EQ(lines[1].Height, 1024u);
}

TEST_F(FormatterTest, WordWrapBreaks)
{
    struct Row {
        const wchar_t* Text;
        float Width;
        std::vector<unsigned> Lengths;
        std::vector<unsigned> Heights;  // empty: not checked
    };
    const Row rows[] = {
        // The new line no longer fits after a word: a line of its own, 0 high.
        {L"abc\n", 1600, {3, 1, 0}, {1024, 0, 1024}},
        // Trailing spaces hang past the edge.
        {L"ab   cd", 1600, {5, 2}, {}},
        // A word longer than the line breaks before the first misfit.
        {L"abcdef", 1600, {3, 3}, {}},
        // Too wide for an empty line: that line stays empty.
        {L"W", 1600, {0, 1}, {0, 1024}},
        {L"aW", 1600, {1, 1}, {}},
        // After a hyphen.
        {L"ab-cd", 2000, {3, 2}, {}},
        // Between ideographs, but never before U+3002 ...
        {L"\u4e00\u4e8c\u4e09\u3002\u56db", 3100, {2, 3}, {}},
        // ... nor after U+300C.
        {L"\u4e00\u300c\u4e8c\u4e09", 2100, {1, 2, 1}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "width " << r.Width << " text length " << std::wcslen(r.Text));
        GMvTextDocView* v = MakeView(r.Width, 5000, WW::Flags_WordWrap | WW::Flags_Multiline);
        v->SetText(r.Text);
        EXPECT_EQ(LineLengths(v), r.Lengths);
        if (!r.Heights.empty()) {
            std::vector<unsigned> h;
            for (const LineView& l : Lines(v)) h.push_back(l.Height);
            EXPECT_EQ(h, r.Heights);
        }
    }
}

TEST_F(FormatterTest, TrailingSpacesCountInTheWidthButNotInTheAlignment)
{
    GMvTextDocView* v = MakeView(1600, 5000, WW::Flags_WordWrap);
    v->SetText(L"ab   cd");
    std::vector<LineView> lines = Lines(v);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Width, 2560u);
    v->SetParagraphFormat(AlignedFormat(GMvTextParagraphFormat::Align_Right));
    lines = Lines(v);
    EXPECT_EQ(lines[0].Width, 1024u);
    EXPECT_EQ(lines[0].X, 1600 - 1024);
    EXPECT_TRUE(GlyphOf(v, 0, 4).HasFlag(GlyphEntry::Flag_WordWrapSeparator));
}

TEST_F(FormatterTest, AlignmentPlacesTheLine)
{
    struct Row {
        GMvTextParagraphFormat::AlignType Align;
        int X;
        unsigned Width;
    };
    const Row rows[] = {
        {GMvTextParagraphFormat::Align_Left, 0, 1024},
        {GMvTextParagraphFormat::Align_Right, 2000 - 1024, 1024},
        {GMvTextParagraphFormat::Align_Center, 1000 - 512, 1024},
    };
    for (const Row& r : rows) {
        GMvTextDocView* v = MakeView(2000, 5000);
        v->SetText(L"ab");
        v->SetParagraphFormat(AlignedFormat(r.Align));
        const std::vector<LineView> lines = Lines(v);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].X, r.X) << int(r.Align);
        EXPECT_EQ(lines[0].Width, r.Width) << int(r.Align);
    }
}

TEST_F(FormatterTest, TabStopsInOrderThenTheDefaultWidth)
{
    // 12 px: the default tab is 640 twips; 'a' is 120 twips at that size.
    GMvTextDocView* v = MakeView(20000, 5000, 0, 240);
    v->SetText(L"\t\t\t\ta");
    GMvTextParagraphFormat pf;
    const unsigned stops[] = {10, 5};
    pf.SetTabStops(2, stops);
    v->SetParagraphFormat(pf);
    const std::vector<LineView> lines = Lines(v);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_GE(lines[0].Advances.size(), 5u);
    // 0 -> 200 (stop 1); 200 is past stop 2 (100): advance 0, stop used up;
    // then 200 -> 640 and 640 -> 1280 by the default width.
    EXPECT_EQ(std::vector<int>(lines[0].Advances.begin(), lines[0].Advances.begin() + 5),
              (std::vector<int>{200, 0, 440, 640, 120}));
}

TEST_F(FormatterTest, BulletStandsLeftOfTheText)
{
    GMvTextDocView* v = MakeView(2500, 5000, WW::Flags_WordWrap);
    v->SetText(L"ab cd");
    GMvTextParagraphFormat pf;
    pf.SetBullet(true);
    v->SetParagraphFormat(pf);
    const std::vector<LineView> lines = Lines(v);
    ASSERT_EQ(lines.size(), 2u);
    const GlyphEntry& bullet = GlyphOf(v, 0, 0);
    EXPECT_EQ(bullet.GetIndex(), 0x2022u);
    EXPECT_EQ(bullet.GetLength(), 0u);
    EXPECT_EQ(bullet.GetAdvance(), 300);
    EXPECT_NEAR(bullet.GetFontSize(), 1024.0f / 20.0f * 2.0f / 3.0f, 1.0f / 16.0f);
    EXPECT_EQ(lines[0].X, 400);                         // left offset 700 - 300
    EXPECT_EQ(lines[0].X + bullet.GetAdvance(), 700);  // the text starts at 700
    EXPECT_EQ(lines[1].X, 700);
    EXPECT_EQ(lines[0].Length, 3u);
}

TEST_F(FormatterTest, JustifyStretchesTheLastLineOfTheTextOnly)
{
    GMvTextDocView* v = MakeView(10000, 5000, WW::Flags_WordWrap | WW::Flags_Multiline);
    v->SetText(L"a b\na b");
    v->SetParagraphFormat(AlignedFormat(GMvTextParagraphFormat::Align_Justify));
    const std::vector<LineView> lines = Lines(v);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Advances[1], 512);  // ends in a new line: not stretched
    const int extra = (10000 - 30) - 1536;
    EXPECT_EQ(lines[1].Advances[1], 512 + extra);
    EXPECT_EQ(lines[1].Width, 1536u + unsigned(extra));
}

TEST_F(FormatterTest, GlyphAdvancesFromFormats)
{
    struct Row {
        const char* Name;
        const wchar_t* Text;
        bool Kerning;
        float LetterSpacingPx;
        int FirstAdvance;
    };
    const Row rows[] = {
        {"plain", L"AV", false, 0, 512},
        {"kerning", L"AV", true, 0, 412},
        {"letter spacing", L"ab", false, 2, 552},
        {"both", L"AV", true, 2, 452},
    };
    for (const Row& r : rows) {
        GMvTextDocView* v = MakeView(20000, 5000);
        v->SetText(r.Text);
        GMvTextFormat tf(Heap);
        tf.SetKerning(r.Kerning);
        if (r.LetterSpacingPx != 0) tf.SetLetterSpacing(r.LetterSpacingPx);
        v->SetTextFormat(tf, 0, 2);
        const std::vector<LineView> lines = Lines(v);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].Advances[0], r.FirstAdvance) << r.Name;
    }
}

TEST_F(FormatterTest, SubstitutedImageIsOneGlyphForItsPattern)
{
    GMvTextDocView* v = MakeView(20000, 5000);
    GPtr<GMvTextImageDesc> img = GPtr<GMvTextImageDesc>::Adopt(new GMvTextImageDesc);
    img->ScreenWidth = 600;
    img->ScreenHeight = 800;
    img->Matrix.M[1][2] = -700;  // the image's top 700 twips above the baseline
    GMvTextImageSubstitutor::Element e;
    ASSERT_TRUE(e.Set(L":)", 2, img.GetPtr()));
    v->CreateImageSubstitutor()->AddImageDesc(e);
    v->SetText(L"a:)b");
    const std::vector<LineView> lines = Lines(v);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].Glyphs, 4u);  // a, image, b, the null
    const GlyphEntry& g = GlyphOf(v, 0, 1);
    EXPECT_TRUE(g.HasFlag(GlyphEntry::Flag_Image));
    EXPECT_EQ(g.GetLength(), 2u);
    EXPECT_EQ(g.GetAdvance(), 640);  // width + 2 px
    EXPECT_EQ(lines[0].Height, 960u + 100u);
    EXPECT_EQ(lines[0].Length, 4u);
}

TEST_F(FormatterTest, PasswordAndCodesBeyondSixteenBits)
{
    GMvTextDocView* v = MakeView(20000, 5000);
    v->SetPasswordMode(true);
    v->SetText(L"ab");
    EXPECT_EQ(GlyphOf(v, 0, 0).GetIndex(), unsigned('*'));
    EXPECT_EQ(GlyphOf(v, 0, 1).GetIndex(), unsigned('*'));
    EXPECT_EQ(GlyphOf(v, 0, 2).GetIndex(), unsigned(' '));  // the null is not masked

    // U+1F600 must not draw the glyph of U+F600, which the font has.
    GMvTextDocView* w = MakeView(20000, 5000);
    const wchar_t text[] = {wchar_t(0x1F600), 0};
    w->SetText(text);
    ASSERT_EQ(Lines(w).size(), 1u);
    EXPECT_EQ(GlyphOf(w, 0, 0).GetIndex(), 0xFFFFu);
    ASSERT_EQ(Log.Lines.size(), 1u);
    EXPECT_NE(Log.Lines[0].find("glyph '?' (0x1f600) in \"\".\nFont has"), std::string::npos) << Log.Lines[0];
}

TEST_F(FormatterTest, MissingFontAndGlyphAreReportedOncePerFormatChange)
{
    GMvTextDocView* v = MakeView(20000, 5000, 0, UnitSize, "Nope");
    v->SetText(L"a~b");
    Lines(v);
    ASSERT_EQ(Log.Lines.size(), 1u);
    EXPECT_EQ(Log.Lines[0].rfind("Missing font \"Nope\" in \"\". Search log:\n", 0), 0u) << Log.Lines[0];
    v->SetText(L"a~c");
    Lines(v);
    EXPECT_EQ(Log.Lines.size(), 1u);

    // A format change clears the flag: the glyph that font lacks is next.
    GMvTextFormat fake(Heap);
    fake.SetFontList("Fake");
    v->SetTextFormat(fake, 0, 3);
    Lines(v);
    ASSERT_EQ(Log.Lines.size(), 2u);
    EXPECT_EQ(Log.Lines[1].rfind("Missing \"Fake\" glyph '~' (0x7e) in \"\".\nFont has 65503 glyphs, ranges 20-FFFE.", 0),
              0u)
        << Log.Lines[1];
    v->SetText(L"~~");
    Lines(v);
    EXPECT_EQ(Log.Lines.size(), 2u);
}

TEST_F(FormatterTest, LineHookMovesTheBreakAndAddsAHyphen)
{
    struct Row {
        const char* Name;
        const wchar_t* Text;
        float Width;
        unsigned Break;
        bool Hyphen;
        std::vector<unsigned> Lengths;
        unsigned FirstGlyphs;
        unsigned FirstWidth;
        unsigned SeenBreak;
        std::vector<float> SeenWidths;
    };
    const std::vector<float> abcd = {0, 512, 1024, 1536};
    const Row rows[] = {
        // Earlier than any saved point: back to the line's start.
        {"back to the line start", L"abcd", 1600, 2, false, {2, 2}, 2, 1024, 3, abcd},
        {"with a hyphen", L"abcd", 1600, 2, true, {2, 2}, 3, 1024 + 403, 3, abcd},  // the hyphen's 403.x cut
        // Past the half-width point: from the cursor saved there.
        {"from the half-width point", L"abcdefgh", 3600, 6, false, {6, 2}, 6, 3072, 7,
         {0, 512, 1024, 1536, 2048, 2560, 3072, 3584}},
        // Past the formatter's own break: from the break cursor on.
        {"past the break cursor", L"ab cdef", 2600, 4, false, {4, 3}, 4, 2048, 3, {0, 512, 1024, 1536, 2048, 2560}},
    };
    for (const Row& r : rows) {
        GMvTextDocView* v = MakeView(r.Width, 5000, WW::Flags_WordWrap);
        GPtr<ScriptedHook> hook = GPtr<ScriptedHook>::Adopt(new ScriptedHook(r.Break, r.Hyphen));
        v->SetDocumentListener(hook.GetPtr());
        v->SetText(r.Text);
        const std::vector<LineView> lines = Lines(v);
        EXPECT_EQ(LineLengths(v), r.Lengths) << r.Name;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].Glyphs, r.FirstGlyphs) << r.Name;
        EXPECT_EQ(lines[0].Width, r.FirstWidth) << r.Name;
        EXPECT_EQ(hook->SeenBreak, r.SeenBreak) << r.Name;
        EXPECT_EQ(hook->SeenWidths, r.SeenWidths) << r.Name;
        const GlyphEntry& last = GlyphOf(v, 0, lines[0].Glyphs - 1);
        EXPECT_TRUE(last.HasFlag(GlyphEntry::Flag_WordWrapSeparator)) << r.Name;
        EXPECT_EQ(last.GetIndex() == unsigned('-') && last.GetLength() == 0, r.Hyphen) << r.Name;
    }
}

TEST_F(FormatterTest, TranslatorWrapModes)
{
    struct Row {
        const char* Name;
        uint32_t Mode;
        const wchar_t* Text;
        float Width;
        std::vector<unsigned> Lengths;
        std::vector<bool> Hyphens;
    };
    const Row rows[] = {
        {"breaks and table", 7, L"\u4e00\u4e8c\u4e09\u3002\u56db", 3100, {2, 3}, {false, false}},
        {"vowel hyphenation", 8, L"bacdefg", 2100, {2, 3, 2}, {true, true, false}},
    };
    for (const Row& r : rows) {
        GMvTextDocView* v = MakeView(r.Width, 5000, WW::Flags_WordWrap);
        GPtr<GMvTranslator> t = GPtr<GMvTranslator>::Adopt(new GMvTranslator(r.Mode));
        GPtr<TranslatorHookListener> hook = GPtr<TranslatorHookListener>::Adopt(new TranslatorHookListener(t.GetPtr()));
        v->SetDocumentListener(hook.GetPtr());
        v->SetText(r.Text);
        const std::vector<LineView> lines = Lines(v);
        EXPECT_EQ(LineLengths(v), r.Lengths) << r.Name;
        for (unsigned i = 0; i < lines.size() && i < r.Hyphens.size(); ++i) {
            const GlyphEntry& last = GlyphOf(v, i, lines[i].Glyphs - 1);
            EXPECT_EQ(last.GetIndex() == unsigned('-') && last.GetLength() == 0, r.Hyphens[i]) << r.Name << " line " << i;
        }
    }
}

TEST_F(FormatterTest, PositionsPastTwentyFourBitsTakeTheLongLayout)
{
    struct Row {
        unsigned Start;
        bool Short;
    };
    const Row rows[] = {{0xFFFFF0u, true}, {0xFFFFFEu, true}, {0xFFFFFFu, false}, {0x1000005u, false}};
    GMvTextDocView* v = MakeView(20000, 5000);
    for (const Row& r : rows) {
        GMvTextParagraph* p = Allocator->AllocateParagraph();
        ASSERT_NE(p, nullptr);
        p->SetText(Allocator.GetPtr(), L"ab");
        p->SetStartIndex(r.Start);
        GMvTextLineBuffer lines(Heap);
        lines.SetVisibleRect(GRect<float>(0, 0, 20000, 5000));
        {
            GMvParagraphFormatter f(v, &Log);
            f.SetInsertionPoint(&lines, 0);
            ASSERT_TRUE(f.Format(*p));
        }
        ASSERT_EQ(lines.GetSize(), 1u);
        EXPECT_EQ(lines.GetLine(0)->IsShort(), r.Short) << std::hex << r.Start;
        EXPECT_EQ(lines.GetLine(0)->GetTextPos(), r.Start) << std::hex << r.Start;
        p->GetTextBuffer().Free(Allocator.GetPtr());
        delete p;
    }
}

TEST_F(FormatterTest, HugeTextSaturatesInsteadOfOverflowing)
{
    // 64 times the em: every 'W' is 131,072 twips; 20,000 of them pass the
    // int range, and a huge view rectangle passes it too.
    GMvTextDocView* v = MakeView(3.0e12f, 5000, 0, 65535);
    v->SetText(std::wstring(20000, L'W').c_str());
    const std::vector<LineView> lines = Lines(v);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(v->GetLineBuffer().GetLine(0)->IsShort());
    EXPECT_GT(lines[0].Width, 0x3FFF0000u);
    EXPECT_EQ(v->GetMaxVScroll(), 0u);
    v->SetViewRect(GRect<float>(0, 0, std::nanf(""), 1.0e30f));
    EXPECT_EQ(v->GetLinesCount(), 1u);
}
