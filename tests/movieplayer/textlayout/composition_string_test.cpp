#include <string>
#include <vector>

#include "movieplayer/textlayout/composition_string.h"
#include "movieplayer/textlayout/doc_view_fixture.h"
#include "movieplayer/textlayout/text_editor_kit.h"

using CompGlyph = GMvTextLineBuffer::GlyphEntry;
using IME = GMvTextIMEStyle;

class CompositionTest : public DocViewTest {
protected:
    GMvTextEditorKit* MakeKit(const wchar_t* text, float w = 20000)
    {
        View = MakeView(w, 20000, GMvTextDocView::Flags_Multiline);
        View->SetText(text);
        GMvTextEditorKit* kit = GMvTextEditorKit::CreateFor(*View);
        View->ForceReformat();
        return kit;
    }
    // The flags of the glyphs of line i, as 'c' for composition glyphs and '.' else.
    std::string CompositionMarks(unsigned i)
    {
        View->ForceReformat();
        const GMvTextLineBuffer::Line* l = View->GetLineBuffer().GetLine(i);
        std::string out;
        if (!l) return out;
        for (unsigned g = 0; g < l->GetNumGlyphs(); ++g)
            out += l->GetGlyphs()[g].HasFlag(CompGlyph::Flag_Composition) ? 'c' : '.';
        return out;
    }

    GMvTextDocView* View = nullptr;
};

TEST_F(CompositionTest, PositionConversionsAroundTheComposition)
{
    GMvTextEditorKit* kit = MakeKit(L"abcdef");
    GMvTextCompositionString* comp = kit->CreateCompositionString();
    comp->SetPosition(3);
    // Empty: every conversion is the identity.
    for (unsigned t : {0u, 3u, 4u, 6u}) {
        EXPECT_EQ(kit->TextPos2GlyphPos(t), t);
        EXPECT_EQ(kit->TextPos2GlyphOffset(t), t);
        EXPECT_EQ(kit->GlyphPos2TextPos(t), t);
    }
    comp->SetText(L"XY");
    struct Row {
        unsigned In, Glyph, Offset, Text;  // TextPos2GlyphPos, TextPos2GlyphOffset, GlyphPos2TextPos
    };
    const Row rows[] = {
        {0, 0, 0, 0}, {2, 2, 2, 2}, {3, 5, 3, 3}, {4, 6, 6, 3}, {5, 7, 7, 3}, {6, 8, 8, 4}, {8, 10, 10, 6},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(kit->TextPos2GlyphPos(r.In), r.Glyph) << r.In;
        EXPECT_EQ(kit->TextPos2GlyphOffset(r.In), r.Offset) << r.In;
        EXPECT_EQ(kit->GlyphPos2TextPos(r.In), r.Text) << r.In;
    }
}

// The composed characters are laid out at its position inside the paragraph,
// flagged, and leave with the composition.
TEST_F(CompositionTest, ComposedGlyphsAreLaidOutAtThePosition)
{
    GMvTextEditorKit* kit = MakeKit(L"abcdef\nxyz");
    EXPECT_EQ(CompositionMarks(0), ".......");
    GMvTextCompositionString* comp = kit->CreateCompositionString();
    comp->SetPosition(3);
    comp->SetText(L"WW");
    EXPECT_EQ(CompositionMarks(0), "...cc....");
    const GMvTextLineBuffer::Line* l = View->GetLineBuffer().GetLine(0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->GetGlyphs()[3].GetAdvance(), 2048);  // laid out with the font
    // Document positions after the composition still find their lines.
    unsigned line = 0;
    GRect<float> r;
    ASSERT_TRUE(kit->CalcCursorRectInLineBuffer(8, &r, &line, nullptr, true));
    EXPECT_EQ(line, 1u);
    EXPECT_EQ(CompositionMarks(1), "....");
    // The caret after the composition stands after its glyphs when they count.
    GRect<float> plain, withComp;
    ASSERT_TRUE(kit->CalcCursorRectInLineBuffer(4, &plain, nullptr, nullptr, true));
    ASSERT_TRUE(kit->CalcCursorRectInLineBuffer(4, &withComp, nullptr, nullptr, false));
    EXPECT_LT(withComp.Left, plain.Left);

    comp->SetPosition(8);  // moves to the second paragraph
    EXPECT_EQ(CompositionMarks(0), ".......");
    EXPECT_EQ(CompositionMarks(1), ".cc...");
    kit->ReleaseCompositionString();
    EXPECT_EQ(kit->GetCompositionString(), nullptr);
    EXPECT_EQ(CompositionMarks(1), "....");
}

// The line queries the kit's Home, End and page keys use answer in document
// positions while a composition is open, as they do without one.
TEST_F(CompositionTest, LineQueriesAnswerInDocumentPositionsDuringAComposition)
{
    GMvTextEditorKit* kit = MakeKit(L"abc\ndefgh\nij");
    struct Answers {
        std::vector<unsigned> LineOfChar, Offset, Length;
    };
    auto ask = [this] {
        Answers a;
        for (unsigned pos = 0; pos <= 12; ++pos) a.LineOfChar.push_back(View->GetLineIndexOfChar(pos));
        for (unsigned line = 0; line < 3; ++line) {
            a.Offset.push_back(View->GetLineOffset(line));
            a.Length.push_back(View->GetLineLength(line, nullptr));
        }
        return a;
    };
    const Answers plain = ask();
    EXPECT_EQ(plain.Offset, (std::vector<unsigned>{0, 4, 10}));
    EXPECT_EQ(plain.Length, (std::vector<unsigned>{4, 6, 2}));
    GMvTextCompositionString* comp = kit->CreateCompositionString();
    for (unsigned at : {1u, 5u, 11u}) {
        comp->SetPosition(at);
        comp->SetText(L"XYZ");
        const Answers composing = ask();
        EXPECT_EQ(composing.LineOfChar, plain.LineOfChar) << at;
        EXPECT_EQ(composing.Offset, plain.Offset) << at;
        EXPECT_EQ(composing.Length, plain.Length) << at;
    }
}

TEST_F(CompositionTest, DefaultStylesAndUseStyles)
{
    const IME d = GMvTextCompositionString::GetDefaultStyles();
    EXPECT_EQ(d.PresenceMask, 0x1F);
    struct Row {
        IME::Category Cat;
        uint8_t Flags;
        uint32_t Background, Text, Underline;
    };
    const Row rows[] = {
        {IME::SC_CompositionSegment, 0x03, 0, 0, 0},
        {IME::SC_ClauseSegment, 0x02, 0, 0, 0},
        {IME::SC_ConvertedSegment, 0x01, 0, 0, 0},
        {IME::SC_PhraseLengthAdj, 0x18, 0xFF000000u, 0xFFFFFFFFu, 0},
        {IME::SC_LowConfSegment, 0x21, 0, 0, 0x0000FF00u},
    };
    for (const Row& r : rows) {
        const GMvTextHighlightInfo& s = d.GetElement(r.Cat);
        EXPECT_EQ(s.Flags, r.Flags) << r.Cat;
        if (s.HasBackgroundColor()) {
            EXPECT_EQ(s.BackgroundColor.Raw, r.Background) << r.Cat;
        }
        if (s.HasTextColor()) {
            EXPECT_EQ(s.TextColor.Raw, r.Text) << r.Cat;
        }
        if (s.HasUnderlineColor()) {
            EXPECT_EQ(s.UnderlineColor.Raw, r.Underline) << r.Cat;
        }
    }

    GMvTextEditorKit* kit = MakeKit(L"abc");
    GMvTextCompositionString* comp = kit->CreateCompositionString();
    IME mine;
    for (unsigned c = 0; c < IME::SC_MaxNum; ++c) {
        GMvTextHighlightInfo i;
        i.SetTextColor(GColor(0xFF000000u + c));
        mine.HighlightStyles[c] = i;
    }
    mine.PresenceMask = 0x04;
    comp->UseStyles(mine);
    for (unsigned c = 0; c < IME::SC_MaxNum; ++c) {
        const auto cat = IME::Category(c);
        const bool changed = c == IME::SC_ConvertedSegment;
        EXPECT_EQ(comp->GetStyles().GetElement(cat).Flags, changed ? 0x10 : d.GetElement(cat).Flags) << c;
    }
    EXPECT_EQ(comp->GetStyles().PresenceMask, 0x1F);
}

TEST_F(CompositionTest, TenClausesAndNewTextClearsThem)
{
    GMvTextEditorKit* kit = MakeKit(L"abcdef");
    GMvTextCompositionString* comp = kit->CreateCompositionString();
    comp->SetPosition(2);
    comp->SetText(L"0123456789AB");
    GMvTextHighlighter* h = View->CreateHighlighterManager();
    const unsigned before = h->GetSize();
    for (unsigned i = 0; i < 11; ++i) comp->HighlightText(i, 1, IME::SC_ClauseSegment);
    EXPECT_EQ(comp->GetHighlightCount(), 10u);
    EXPECT_EQ(h->GetSize(), before);  // the eleventh made nothing new
    for (unsigned i = 0; i < 10; ++i) {
        const GMvTextHighlightDesc* d = h->GetHighlighterPtr(comp->GetHighlightId(i));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->StartPos, 2u);
        EXPECT_EQ(d->Offset, int32_t(i));
        EXPECT_EQ(d->Length, 1u);
        EXPECT_EQ(d->Info.Flags, 0x02);
    }
    EXPECT_TRUE(comp->HasHighlighting());
    comp->SetText(L"new");
    EXPECT_FALSE(comp->HasHighlighting());
    EXPECT_EQ(comp->GetHighlightCount(), 0u);
    for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(h->GetHighlighterPtr(comp->GetHighlightId(i))->Length, 0u);
    // Highlighting works again after new text; a clause of length 0 is kept.
    comp->HighlightText(0, 0, IME::SC_ConvertedSegment);
    EXPECT_EQ(comp->GetHighlightCount(), 1u);
    // Releasing frees the ids.
    const uint32_t id = comp->GetHighlightId(0);
    kit->ReleaseCompositionString();
    EXPECT_EQ(h->GetHighlighterPtr(id), nullptr);
}

TEST_F(CompositionTest, CursorInsideTheCompositionScrollsIntoView)
{
    GMvTextEditorKit* kit = MakeKit(L"abcdef", 2000);
    View->SetOptions(0);  // single line, so it scrolls sideways
    View->ForceReformat();
    GMvTextCompositionString* comp = kit->CreateCompositionString();
    comp->SetPosition(6);
    comp->SetText(L"ghijklmn");
    EXPECT_EQ(View->GetHScrollOffset(), 0u);
    comp->SetCursorPosition(8);
    EXPECT_GT(View->GetHScrollOffset(), 0u);
    EXPECT_EQ(comp->GetCursorPosition(), 8u);
    // Outside any paragraph the composition lays nothing out and says so.
    comp->SetPosition(1000);
    EXPECT_EQ(comp->GetSourceParagraph(), nullptr);
}
