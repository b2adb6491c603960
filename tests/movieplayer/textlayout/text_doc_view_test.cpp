// The document view: partial passes, auto-size, text auto-size, scroll
// limits, view-rectangle changes, editing commands, and the queries.

#include <string>
#include <vector>

#include "doc_view_fixture.h"
#include "movieplayer/textlayout/text_editor_kit.h"

namespace {

using DV = GMvTextDocView;

// Ten short lines; at 100 twips of font size a line is 100 twips high.
const wchar_t* const TenLines = L"a\na\na\na\na\na\na\na\na\na";

std::wstring Wide(const GString& s)
{
    std::wstring out;
    for (const char* p = s.ToCStr(); *p; ++p) out += wchar_t(*p);
    return out;
}

}  // namespace

class DocViewPassTest : public DocViewTest {};

TEST_F(DocViewPassTest, PartialPassReformatsOnlyTheEditedParagraph)
{
    GMvTextDocView* v = MakeView(20000, 50000, DV::Flags_Multiline);
    auto counter = GPtr<FormatCountListener>::Adopt(new FormatCountListener);
    v->SetDocumentListener(counter.GetPtr());
    v->SetText(L"one\ntwo\nthree\nfour\nfive");
    EXPECT_EQ(v->GetLinesCount(), 5u);
    EXPECT_EQ(counter->Chars, 23u);  // every paragraph, each but the last with its end
    counter->Chars = 0;
    v->InsertText(L"x", 1, 1);
    EXPECT_EQ(v->GetLinesCount(), 5u);
    EXPECT_EQ(counter->Chars, 5u);  // "oxne" and its end only
    // The later paragraphs' lines moved on by the inserted character.
    EXPECT_EQ(v->GetLineOffset(1), 5u);
    EXPECT_EQ(v->GetLineOffset(4), 20u);
    EXPECT_EQ(Wide(v->GetText()), L"oxne\ntwo\nthree\nfour\nfive");

    // Removing a whole paragraph drops its lines and moves the rest up.
    v->ReplaceText(L"", 5, 9, 0);
    const std::vector<LineView> lines = Lines(v);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].Pos, 5u);
    EXPECT_EQ(lines[1].Y, 1024);
    EXPECT_EQ(lines[3].Y, 3 * 1024);
}

// A font that only the view's own lines use lives through the passes that
// lay those lines out again, full or partial: it is not made anew for each
// pass, and the lines come out as a fresh view lays out the same text.
TEST_F(DocViewPassTest, FontsOfReplacedLinesAreNotMadeAgain)
{
    const uint8_t options = DV::Flags_Multiline | DV::Flags_WordWrap;
    GMvTextDocView* v = MakeView(6000, 50000, options);
    v->SetText(L"alpha beta gamma delta epsilon zeta eta theta iota kappa");
    ASSERT_GT(Lines(v).size(), 2u);
    const unsigned made = Provider->Created;
    EXPECT_EQ(made, 1u);
    v->SetViewRect(GRect<float>(0, 0, 5080, 50080));  // another width: a full pass
    ASSERT_GT(Lines(v).size(), 2u);
    v->InsertText(L"x", 1, 1);  // a partial pass over the only paragraph
    const std::vector<LineView> edited = Lines(v);
    EXPECT_EQ(Provider->Created, made);

    GMvTextDocView* fresh = MakeView(5000, 50000, options);
    fresh->SetText(L"axlpha beta gamma delta epsilon zeta eta theta iota kappa");
    const std::vector<LineView> expected = Lines(fresh);
    ASSERT_EQ(edited.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(edited[i].Pos, expected[i].Pos) << i;
        EXPECT_EQ(edited[i].Length, expected[i].Length) << i;
        EXPECT_EQ(edited[i].Width, expected[i].Width) << i;
        EXPECT_EQ(edited[i].Y, expected[i].Y) << i;
        EXPECT_EQ(edited[i].Advances, expected[i].Advances) << i;
    }
}

TEST_F(DocViewPassTest, AutoSizeGrowsFromTheAlignedEdge)
{
    struct Row {
        uint8_t Align;
        float Left, Right;
    };
    // Text "ab" is 1024 wide: the view becomes 1104 wide.
    const Row rows[] = {{DV::Align_Left, 1000, 2104}, {DV::Align_Right, 5000 - 1104, 5000},
                        {DV::Align_Center, 3000 - 552, 3000 + 552}};
    for (const Row& r : rows) {
        GMvTextDocView* v = MakeView(100, 100);
        v->SetViewRect(GRect<float>(1000, 0, 5000, 2000));
        v->SetAutoSizeX();
        v->SetAutoSizeAlignment(r.Align);
        v->SetText(L"ab");
        const GRect<float> got = v->GetViewRect();
        EXPECT_EQ(got.Left, r.Left) << int(r.Align);
        EXPECT_EQ(got.Right, r.Right) << int(r.Align);
    }
}

TEST_F(DocViewPassTest, ShrinkScalesByHalfUnlessLinesGetTooLow)
{
    struct Row {
        uint16_t Size;  // twips
        const wchar_t* Text;
        float InnerWidth;
        unsigned LineHeight;
    };
    const Row rows[] = {
        // 8 x 512 = 4096 in 2048: half; lines 1024 -> 512.
        {1024, L"abcdefgh", 2048, 512},
        // 40 x 100 = 4000 in 2000 would make 200-high lines 100: held at 120.
        {200, L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 2000, 120},
    };
    for (const Row& r : rows) {
        GMvTextDocView* v = MakeView(r.InnerWidth, 20000, 0, r.Size);
        v->SetTextAutoSize(DV::TextAutoSize_Shrink);
        v->SetText(r.Text);
        const std::vector<LineView> lines = Lines(v);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].Height, r.LineHeight) << r.Size;
    }
}

TEST_F(DocViewPassTest, VerticalScrollLimits)
{
    struct Row {
        const char* Name;
        std::wstring Text;
        bool Editable;
        unsigned MaxScroll;
    };
    const Row rows[] = {
        {"ten lines", TenLines, false, 7},
        {"empty last line, read-only", std::wstring(TenLines) + L"\n", false, 7},
        {"empty last line, editable", std::wstring(TenLines) + L"\n", true, 8},
    };
    for (const Row& r : rows) {
        GMvTextDocView* v = MakeView(5000, 350, DV::Flags_Multiline, 100);
        if (r.Editable) GMvTextEditorKit::CreateFor(*v);
        v->SetText(r.Text.c_str());
        EXPECT_EQ(v->GetMaxVScroll(), r.MaxScroll) << r.Name;
    }
    GMvTextDocView* v = MakeView(5000, 350, DV::Flags_Multiline, 100);
    v->SetText(TenLines);
    v->SetBottomVScroll(9);
    EXPECT_EQ(v->GetVScrollOffset(), 7u);
    EXPECT_EQ(v->GetBottomVScroll(), 9u);
    EXPECT_FALSE(v->SetVScrollOffset(12));  // clamped to 7: no change
    v->SetBottomVScroll(2);
    EXPECT_EQ(v->GetVScrollOffset(), 0u);
}

TEST_F(DocViewPassTest, ViewRectChangesThatCannotMoveBreaksRunNoPass)
{
    struct Row {
        const char* Name;
        uint8_t Options;
        GRect<float> NewRect;
        bool Pass;
    };
    const Row rows[] = {
        {"sub-twip width change, wrapping", DV::Flags_WordWrap, GRect<float>(0, 0, 2080.5f, 2080), false},
        {"wider, not wrapping", 0, GRect<float>(0, 0, 3080, 2080), false},
        {"narrower, wrapping", DV::Flags_WordWrap, GRect<float>(0, 0, 1980, 2080), true},
        {"taller", DV::Flags_WordWrap, GRect<float>(0, 0, 2080, 3080), false},
    };
    for (const Row& r : rows) {
        GMvTextDocView* v = MakeView(2000, 2000, r.Options);
        auto counter = GPtr<FormatCountListener>::Adopt(new FormatCountListener);
        v->SetDocumentListener(counter.GetPtr());
        v->SetText(L"ab cd ef");
        v->ForceReformat();
        const unsigned passes = counter->Passes;
        v->SetViewRect(r.NewRect);
        v->GetLinesCount();
        EXPECT_EQ(counter->Passes != passes, r.Pass) << r.Name;
    }
}

TEST_F(DocViewPassTest, EditCommands)
{
    GPtr<GMvStyledText> styled = GPtr<GMvStyledText>::Adopt(new GMvStyledText(Allocator.GetPtr()));
    styled->SetText(L"XYZ");
    struct Row {
        const char* Name;
        unsigned MaxLength;
        DV::CommandType Cmd;
        std::vector<unsigned> Args;  // positions
        unsigned Result;
        const wchar_t* Text;
    };
    const Row rows[] = {
        {"insert char", 0, DV::Cmd_InsertChar, {1}, 1, L"a!bcd"},
        {"insert char at max", 4, DV::Cmd_InsertChar, {1}, 0, L"abcd"},
        {"insert string", 0, DV::Cmd_InsertPlainText, {4}, 3, L"abcd123"},
        {"insert string cut", 6, DV::Cmd_InsertPlainText, {0}, 2, L"12abcd"},
        {"insert styled", 0, DV::Cmd_InsertStyledText, {2}, 3, L"abXYZcd"},
        {"insert styled cut", 5, DV::Cmd_InsertStyledText, {2}, 1, L"abXcd"},
        {"delete char", 0, DV::Cmd_DeleteChar, {1}, 1, L"acd"},
        {"delete char at no position", 0, DV::Cmd_DeleteChar, {~0u}, 0, L"abcd"},
        {"delete char past the end", 0, DV::Cmd_DeleteChar, {9}, 0, L"abcd"},
        {"delete range reversed", 0, DV::Cmd_DeleteText, {3, 1}, 2, L"ad"},
        {"replace by char", 0, DV::Cmd_ReplaceTextByChar, {1, 3}, 1, L"a!d"},
        {"replace by char over max", 3, DV::Cmd_ReplaceTextByChar, {1, 1}, 0, L"abcd"},
        {"replace by string cut", 5, DV::Cmd_ReplaceTextByPlainText, {1, 2}, 2, L"a12cd"},
        {"replace by styled", 0, DV::Cmd_ReplaceTextByStyledText, {0, 4}, 3, L"XYZ"},
        {"backspace", 0, DV::Cmd_BackspaceChar, {2}, 1, L"acd"},
        {"backspace at start", 0, DV::Cmd_BackspaceChar, {0}, 0, L"abcd"},
    };
    for (const Row& r : rows) {
        GMvTextDocView* v = MakeView(5000, 5000, DV::Flags_Multiline);
        v->SetText(L"abcd");
        v->SetMaxLength(r.MaxLength);
        const unsigned a0 = r.Args[0], a1 = r.Args.size() > 1 ? r.Args[1] : 0;
        unsigned got = 0;
        switch (r.Cmd) {
        case DV::Cmd_InsertChar: {
            DV::InsertCharCommand c{a0, L'!'};
            got = v->EditCommand(r.Cmd, &c);
            break;
        }
        case DV::Cmd_InsertPlainText: {
            DV::InsertPlainTextCommand c{a0, L"123", 3};
            got = v->EditCommand(r.Cmd, &c);
            break;
        }
        case DV::Cmd_InsertStyledText: {
            DV::InsertStyledTextCommand c{a0, styled.GetPtr()};
            got = v->EditCommand(r.Cmd, &c);
            break;
        }
        case DV::Cmd_DeleteChar:
        case DV::Cmd_BackspaceChar: {
            DV::DeleteCharCommand c{a0};
            got = v->EditCommand(r.Cmd, &c);
            break;
        }
        case DV::Cmd_DeleteText: {
            DV::DeleteTextCommand c{a0, a1};
            got = v->EditCommand(r.Cmd, &c);
            break;
        }
        case DV::Cmd_ReplaceTextByChar: {
            DV::ReplaceTextByCharCommand c{a0, a1, L'!'};
            got = v->EditCommand(r.Cmd, &c);
            break;
        }
        case DV::Cmd_ReplaceTextByPlainText: {
            DV::ReplaceTextByPlainTextCommand c{a0, a1, L"123", 3};
            got = v->EditCommand(r.Cmd, &c);
            break;
        }
        case DV::Cmd_ReplaceTextByStyledText: {
            DV::ReplaceTextByStyledTextCommand c{a0, a1, styled.GetPtr()};
            got = v->EditCommand(r.Cmd, &c);
            break;
        }
        }
        EXPECT_EQ(got, r.Result) << r.Name;
        EXPECT_EQ(Wide(v->GetText()), r.Text) << r.Name;
    }
    EXPECT_EQ(MakeView(100, 100)->EditCommand(DV::Cmd_InsertChar, nullptr), 0u);
}

TEST_F(DocViewPassTest, BackspaceAtABulletTurnsItOff)
{
    GMvTextDocView* v = MakeView(5000, 5000, DV::Flags_Multiline);
    v->SetText(L"ab\ncd");
    GMvTextParagraphFormat pf;
    pf.SetBullet(true);
    v->SetParagraphFormat(pf, 3, 4);
    Lines(v);
    DV::DeleteCharCommand c{3};
    EXPECT_EQ(v->EditCommand(DV::Cmd_BackspaceChar, &c), 0u);
    EXPECT_EQ(Wide(v->GetText()), L"ab\ncd");
    const GMvTextParagraphFormat* f = v->GetStyledText()->GetParagraph(1)->GetFormat();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsBulletSet());
    EXPECT_FALSE(f->IsBullet());
    EXPECT_EQ(Lines(v)[1].X, 0);  // laid out again without the bullet
    // Now a plain backspace joins the paragraphs.
    EXPECT_EQ(v->EditCommand(DV::Cmd_BackspaceChar, &c), 1u);
    EXPECT_EQ(Wide(v->GetText()), L"abcd");
}

class DocViewQueryTest : public DocViewTest {};

TEST_F(DocViewQueryTest, EmptyDocument)
{
    GMvTextDocView* v = MakeView(2000, 2000);
    v->SetText(L"");
    EXPECT_EQ(v->GetCursorPosAtPoint(100, 100), 0u);
    EXPECT_EQ(v->GetCharIndexAtPoint(100, 100), DV::NoPosition);
}

TEST_F(DocViewQueryTest, PointQueries)
{
    // "abc" then "def"; glyphs 512 wide, lines 1024 high, text at 40 twips.
    GMvTextDocView* v = MakeView(20000, 20000, DV::Flags_Multiline);
    v->SetText(L"abc\ndef");
    struct Row {
        const char* Name;
        float X, Y;
        unsigned Char, Line, Caret;
    };
    const Row rows[] = {
        {"first glyph", 40 + 10, 40 + 10, 0, 0, 0},
        {"just before the half", 40 + 512 + 255, 40 + 10, 1, 0, 1},
        {"just past the half", 40 + 512 + 257, 40 + 10, 1, 0, 2},
        {"past the line's end", 40 + 5000, 40 + 10, DV::NoPosition, 0, 3},
        {"second line", 40 + 600, 40 + 1030, 5, 1, 5},
        {"inside the inset", 40 + 10, 30, DV::NoPosition, DV::NoPosition, 0},
        {"below the text", 40 + 10, 40 + 5000, DV::NoPosition, DV::NoPosition, 4},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(v->GetCharIndexAtPoint(r.X, r.Y), r.Char) << r.Name;
        EXPECT_EQ(v->GetLineIndexAtPoint(r.X, r.Y), r.Line) << r.Name;
        EXPECT_EQ(v->GetCursorPosAtPoint(r.X, r.Y), r.Caret) << r.Name;
    }
    EXPECT_EQ(v->GetCursorPosInLine(7, 0), DV::NoPosition);
    EXPECT_EQ(v->GetCursorPosInLine(1, 1000), 6u);
}

TEST_F(DocViewQueryTest, EveryPointQueryAppliesTheHorizontalScroll)
{
    GMvTextDocView* v = MakeView(1000, 2000);
    GMvTextEditorKit::CreateFor(*v);
    v->SetText(L"abcdefgh");
    ASSERT_TRUE(v->SetHScrollOffset(1024));
    const float x = 40 + 10, y = 40 + 10;  // over 'c' once scrolled
    EXPECT_EQ(v->GetCharIndexAtPoint(x, y), 2u);
    EXPECT_EQ(v->GetCursorPosAtPoint(x, y), 2u);
    // A link over the scrolled glyph answers like the character query.
    GMvTextFormat link(Heap);
    link.SetUrl("u");
    v->SetTextFormat(link, 2, 3);
    EXPECT_TRUE(v->IsUrlAtPoint(x, y));
    EXPECT_FALSE(v->IsUrlAtPoint(x + 512, y));
}

TEST_F(DocViewQueryTest, LinkRangeSpansTouchingRunsOfTheSameUrl)
{
    GMvTextDocView* v = MakeView(20000, 2000);
    v->SetText(L"ab cd ef gh ij");
    GMvTextFormat u(Heap), bold(Heap), other(Heap);
    u.SetUrl("u");
    bold.SetBold(true);
    other.SetUrl("v");
    v->SetTextFormat(u, 0, 5);
    v->SetTextFormat(bold, 3, 5);  // a second run, same link
    v->SetTextFormat(u, 9, 11);    // the same link, not touching
    v->SetTextFormat(other, 6, 8);
    struct Row {
        unsigned Char;
        bool Link;
        GRange Range;
    };
    const Row rows[] = {
        {0, true, GRange(0, 5)}, {4, true, GRange(0, 5)}, {5, false, GRange()}, {7, true, GRange(6, 2)},
        {10, true, GRange(9, 2)},
    };
    for (const Row& r : rows) {
        GRange got(-5, 99);
        const float x = 40 + 512.0f * float(r.Char) + 100;
        EXPECT_EQ(v->IsUrlAtPoint(x, 50, &got), r.Link) << r.Char;
        if (r.Link) {
            EXPECT_EQ(got.Index, r.Range.Index) << r.Char;
            EXPECT_EQ(got.Length, r.Range.Length) << r.Char;
        }
    }
}

TEST_F(DocViewQueryTest, CharacterBoxes)
{
    GMvTextDocView* v = MakeView(20000, 20000, DV::Flags_Multiline);
    v->SetText(L"ab\ncd");
    GRect<float> r;
    ASSERT_TRUE(v->GetCharBoundaries(&r, 1));
    EXPECT_EQ(r.Left, 40 + 512.0f);
    EXPECT_EQ(r.Right, 40 + 1024.0f);
    EXPECT_EQ(r.Top, 40.0f);
    EXPECT_EQ(r.Bottom, 40 + 1024.0f);
    ASSERT_TRUE(v->GetCharBoundaries(&r, 3));  // 'c' opens the second line
    EXPECT_EQ(r.Left, 40.0f);
    EXPECT_EQ(r.Top, 40 + 1024.0f);
    EXPECT_FALSE(v->GetCharBoundaries(&r, 2));  // the new line
    EXPECT_FALSE(v->GetCharBoundaries(&r, 5));  // the text's length
    EXPECT_FALSE(v->GetCharBoundaries(nullptr, 0));

    // Exact boxes from the glyph bounds (0, -700, 512, 0) at about scale 1
    // (the size is kept in sixteenths of a pixel); the fake font reports no
    // ascent, so the box starts at the baseline.
    ASSERT_TRUE(v->GetExactCharBoundaries(&r, 0));
    EXPECT_EQ(r.Left, 40.0f);
    EXPECT_NEAR(r.Right, 40 + 512.0f, 0.5f);
    EXPECT_EQ(r.Top, 40 + 960.0f);
    ASSERT_TRUE(v->GetExactCharBoundaries(&r, 2));  // a new line: a third of its box
    EXPECT_EQ(r.Left, 40 + 1024.0f);
    EXPECT_EQ(r.Right, r.Left);  // the space glyph's box is empty
    ASSERT_TRUE(v->GetExactCharBoundaries(&r, 5));  // the length itself is allowed
    ASSERT_FALSE(v->GetExactCharBoundaries(&r, 6));
}

TEST_F(DocViewQueryTest, LineQueries)
{
    GMvTextDocView* v = MakeView(1600, 20000, DV::Flags_WordWrap | DV::Flags_Multiline);
    v->SetText(L"ab cd\nef");
    // Lines: "ab " | "cd\n" | "ef".
    struct Row {
        unsigned Line;
        unsigned Offset, Length;
        bool NewLine;
        std::wstring Text;
    };
    const Row rows[] = {{0, 0, 3, false, L"ab "}, {1, 3, 3, true, L"cd\n"}, {2, 6, 2, false, L"ef"}};
    for (const Row& r : rows) {
        EXPECT_EQ(v->GetLineOffset(r.Line), r.Offset) << r.Line;
        bool nl = !r.NewLine;
        EXPECT_EQ(v->GetLineLength(r.Line, &nl), r.Length) << r.Line;
        EXPECT_EQ(nl, r.NewLine) << r.Line;
        unsigned len = 0;
        const wchar_t* t = v->GetLineText(r.Line, &len);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(std::wstring(t, len), r.Text) << r.Line;
        EXPECT_EQ(v->GetLineIndexOfChar(r.Offset), r.Line);
    }
    unsigned len = 0;
    EXPECT_EQ(v->GetLineText(3, &len), nullptr);
    EXPECT_EQ(v->GetLineText(0, nullptr), nullptr);
    bool nl = true;
    EXPECT_EQ(v->GetLineLength(3, &nl), DV::NoPosition);
    EXPECT_FALSE(nl);
    EXPECT_EQ(v->GetLineOffset(3), DV::NoPosition);
    EXPECT_EQ(v->GetFirstCharInParagraph(7), 6u);
    EXPECT_EQ(v->GetFirstCharInParagraph(4), 0u);
    EXPECT_EQ(v->GetFirstCharInParagraph(99), DV::NoPosition);
    DV::LineMetrics m;
    ASSERT_TRUE(v->GetLineMetrics(1, &m));
    EXPECT_EQ(m.Height, 1024u);
    EXPECT_EQ(m.Ascent, 960u);
    EXPECT_EQ(m.Descent, 64u);
    EXPECT_EQ(m.Width, 1024u);  // "cd": a trailing new line adds nothing
    EXPECT_FALSE(v->GetLineMetrics(3, &m));
    EXPECT_FALSE(v->GetLineMetrics(0, nullptr));
}

namespace {

// Records the view's notifications in order.
class NotifyRecorder : public GMvTextDocView::DocumentListener {
public:
    NotifyRecorder() : DocumentListener(Mask_OnScroll | Mask_OnMaxScrollChanged | Mask_OnChanged) {}
    void View_OnHScroll(GMvTextDocView&, unsigned v) override { Events.push_back("h" + std::to_string(v)); }
    void View_OnVScroll(GMvTextDocView&, unsigned v) override { Events.push_back("v" + std::to_string(v)); }
    void View_OnMaxScrollChanged(GMvTextDocView&) override { Events.push_back("max"); }
    void View_OnChanged(GMvTextDocView&) override { Events.push_back("changed"); }
    std::vector<std::string> Events;
};

}  // namespace

TEST_F(DocViewPassTest, ListenerHearsScrollsAndMaximumChanges)
{
    GMvTextDocView* v = MakeView(5000, 350, DV::Flags_Multiline, 100);
    GPtr<NotifyRecorder> rec = GPtr<NotifyRecorder>::Adopt(new NotifyRecorder);
    v->SetDocumentListener(rec.GetPtr());
    v->SetText(TenLines);
    v->ForceReformat();
    EXPECT_EQ(rec->Events, (std::vector<std::string>{"max", "changed"}));
    rec->Events.clear();
    EXPECT_TRUE(v->SetVScrollOffset(5));
    EXPECT_FALSE(v->SetVScrollOffset(5));
    // Shorter text: the offset is clamped, which reports the scroll instead.
    v->SetText(L"a\na\na\na\na");
    v->ForceReformat();
    EXPECT_EQ(rec->Events, (std::vector<std::string>{"v5", "v2", "changed"}));
}

TEST_F(DocViewPassTest, VerticalAlignmentMovesTheTextRectangle)
{
    struct Row {
        uint8_t VAlign;
        float Top;
    };
    // Inner rectangle 40..2040, text 1024 high.
    const Row rows[] = {{DV::VAlign_None, 40}, {DV::VAlign_Top, 40}, {DV::VAlign_Bottom, 2040 - 1024},
                        {DV::VAlign_Center, 40 + 488}};
    for (const Row& r : rows) {
        GMvTextDocView* v = MakeView(2000, 2000);
        v->SetVAlignment(r.VAlign);
        v->SetText(L"ab");
        v->ForceReformat();
        EXPECT_EQ(v->GetTextRect().Top, r.Top) << int(r.VAlign);
        EXPECT_EQ(v->GetCharIndexAtPoint(40 + 10, r.Top + 10), 0u) << int(r.VAlign);
    }
}

TEST_F(DocViewPassTest, SelectionHighlightAndItsColours)
{
    GMvTextDocView* v = MakeView(5000, 5000);
    EXPECT_EQ(v->GetSelectionHighlighterDesc(), nullptr);
    EXPECT_EQ(v->GetSelectionBackgroundColor().Raw, 0xFF000000u);
    EXPECT_EQ(v->GetSelectionTextColor().Raw, 0xFFFFFFFFu);
    v->SetSelection(7, 3);
    const GMvTextHighlightDesc* d = v->GetSelectionHighlighterDesc();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->StartPos, 3u);
    EXPECT_EQ(d->Length, 4u);
    EXPECT_EQ(v->GetBeginSelection(), 7u);
    v->SetSelectionBackgroundColor(GColor(0xFF336699u));
    EXPECT_EQ(v->GetSelectionBackgroundColor().Raw, 0xFF336699u);
    EXPECT_EQ(v->GetSelectionTextColor().Raw, 0xFFFFFFFFu);
    EXPECT_FALSE(v->RemoveHighlight(12345));
    GMvTextHighlightDesc extra(0, 2);
    EXPECT_TRUE(v->AddHighlight(&extra));
    EXPECT_TRUE(v->RemoveHighlight(extra.Id));
}

TEST_F(DocViewPassTest, AppendedTextAndHtmlKeepEarlierParagraphs)
{
    GMvTextDocView* v = MakeView(20000, 20000, DV::Flags_Multiline);
    auto counter = GPtr<FormatCountListener>::Adopt(new FormatCountListener);
    v->SetDocumentListener(counter.GetPtr());
    v->SetText(L"one");
    v->ForceReformat();
    counter->Chars = 0;
    v->AppendText(L"\ntwo");
    v->AppendHtml(L"<p>three</p>");
    EXPECT_EQ(Wide(v->GetText()), L"one\ntwothree\n");
    EXPECT_EQ(v->GetLinesCount(), 3u);
    EXPECT_EQ(Lines(v)[1].Length, 9u);
    EXPECT_GE(counter->Chars, 1u);
}

// The view replaces its text on every HTML reading: the same HTML gives the
// same plain text each time, with either paragraph separator.
TEST_F(DocViewPassTest, ReadingTheSameHtmlAgainGivesTheSameText)
{
    struct Row {
        const wchar_t* Html;
        bool CRSeparator;
        const char* Plain;
    };
    const Row rows[] = {
        {L"<p>hello</p><p></p>", true, "hello\r\r"},
        {L"<p>hello</p><p></p>", false, "hello\n\n"},
        {L"<p><b>hello</b></p><p></p>", true, "hello\r\r"},
        {L"<li>x</li>", true, "x\r"},
        {L"a<br>b", true, "a\rb"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.Html, r.Html + wcslen(r.Html)) + (r.CRSeparator ? " CR" : " LF"));
        DV* v = MakeView(2000, 2000, DV::Flags_Multiline);
        v->GetStyledText()->SetCRSeparator(r.CRSeparator);
        for (int pass = 0; pass < 3; ++pass) {
            v->ParseHtml(r.Html, unsigned(wcslen(r.Html)));
            EXPECT_STREQ(v->GetText().ToCStr(), r.Plain) << pass;
            v->Format();
        }
    }
}
