#include <string>
#include <vector>

#include "movieplayer/renderer/null_renderer.h"
#include "movieplayer/textlayout/doc_view_fixture.h"
#include "movieplayer/textlayout/image_substitutor.h"
#include "movieplayer/textlayout/text_clipboard_styled.h"
#include "movieplayer/textlayout/text_editor_kit.h"

using Kit = GMvTextEditorKit;
using KMap = GMvTextKeyMap;

// A clock the test sets by hand.
class KitTestClock : public GMvTextEditorKit::Clock {
public:
    uint32_t GetMilliseconds() const override { return Now; }
    uint32_t Now = 0;
};

// Records what drawing the caret sends.
class CaretRecorder : public NullRendererBase {
public:
    struct Tris {
        int Base, Min, Vertices, Start, Triangles;
    };
    std::vector<int16_t> Vertices;
    std::vector<uint16_t> Indices;
    std::vector<Tris> Draws;
    std::vector<uint32_t> Fills;
    int LastVertexFormat = -1;

    void SetVertexData(const void* v, int count, VertexFormat format, CacheProvider*) override
    {
        if (!v) return;
        LastVertexFormat = int(format);
        Vertices.assign(static_cast<const int16_t*>(v), static_cast<const int16_t*>(v) + 2 * count);
    }
    void SetIndexData(const void* i, int count, IndexFormat, CacheProvider*) override
    {
        if (i) Indices.assign(static_cast<const uint16_t*>(i), static_cast<const uint16_t*>(i) + count);
    }
    void DrawIndexedTriList(int base, int minIndex, int vertices, int start, int triangles) override
    {
        Draws.push_back({base, minIndex, vertices, start, triangles});
    }
    void FillStyleColor(GColor c) override { Fills.push_back(c.Raw); }
};

class EditorKitTest : public DocViewTest {
protected:
    void SetUp() override
    {
        DocViewTest::SetUp();
        KeyMap = GPtr<KMap>::Adopt(new KMap);
        KeyMap->InitDefaultKeyMap();
        Clipboard = GPtr<GMvTextClipboard>::Adopt(new GMvTextClipboard);
    }
    void TearDown() override
    {
        KeyMap = nullptr;
        Clipboard = nullptr;
        DocViewTest::TearDown();
    }

    // An editable, selectable view of the text with the kit wired up.
    Kit* MakeKit(const wchar_t* text, float w = 20000, float h = 20000, uint8_t options = GMvTextDocView::Flags_Multiline)
    {
        View = MakeView(w, h, options);
        View->SetText(text);
        Kit* kit = GMvTextEditorKit::CreateFor(*View);
        kit->SetSelectable(true);
        kit->SetKeyMap(KeyMap.GetPtr());
        kit->SetClipboard(Clipboard.GetPtr());
        kit->SetClock(&Clock);
        View->ForceReformat();
        return kit;
    }
    std::wstring Text() const
    {
        GMvWStringBuffer b;
        View->GetStyledText()->GetText(&b);
        return b.ToWStr() ? std::wstring(b.ToWStr(), b.GetLength()) : std::wstring();
    }
    std::wstring ClipboardText() const
    {
        const GMvWStringBuffer& b = Clipboard->GetText();
        return b.ToWStr() ? std::wstring(b.ToWStr(), b.GetLength()) : std::wstring();
    }
    // Mouse coordinates of the caret position's left edge, mid-line, in the view's space.
    GPoint<float> PointOf(Kit* kit, unsigned pos)
    {
        GRect<float> r;
        EXPECT_TRUE(kit->CalcCursorRectOnScreen(pos, &r));
        return GPoint<float>(r.Left + 1, (r.Top + r.Bottom) / 2);
    }
    void Key(Kit* kit, int code, uint8_t mods = 0) { kit->OnKeyDown(code, GMvSpecialKeysState(mods)); }

    GPtr<KMap> KeyMap;
    GPtr<GMvTextClipboard> Clipboard;
    KitTestClock Clock;
    GMvTextDocView* View = nullptr;
};

// Caret moves: the key, where the caret and selection start, where they end.
TEST_F(EditorKitTest, CaretMovesByKey)
{
    struct Case {
        const char* Name;
        int Key;
        uint8_t Mods;
        unsigned Cursor, SelB, SelE;
        unsigned WantCursor, WantB, WantE;
    };
    // Lines: "abc\n" 0-3, "defgh\n" 4-9, "ij" 10-11; length 12.
    const Case cases[] = {
        {"left at 0 stays", 37, 0, 0, 0, 0, 0, 0, 0},
        {"right at the end stays", 39, 0, 12, 12, 12, 12, 12, 12},
        {"left collapses to the lower end", 37, 0, 6, 2, 6, 2, 2, 2},
        {"right collapses to the upper end", 39, 0, 2, 6, 2, 6, 6, 6},
        {"shift+left still moves one", 37, 1, 5, 5, 5, 4, 4, 4},
        {"up on the first line goes to 0", 38, 0, 2, 2, 2, 0, 0, 0},
        {"down on the last line goes to the end", 40, 0, 11, 11, 11, 12, 12, 12},
        {"down keeps the column", 40, 0, 2, 2, 2, 6, 6, 6},
        {"up collapses to the lower end", 38, 0, 7, 3, 7, 3, 3, 3},
        {"page up with few lines goes to 0", 33, 0, 7, 7, 7, 0, 0, 0},
        {"page down with few lines goes to the end", 34, 0, 2, 2, 2, 12, 12, 12},
        {"end stops before the break", 35, 0, 1, 1, 1, 3, 3, 3},
        {"end of the last line", 35, 0, 10, 10, 10, 12, 12, 12},
        {"home", 36, 0, 7, 7, 7, 4, 4, 4},
        {"ctrl+home", 36, 2, 7, 7, 7, 0, 0, 0},
        {"ctrl+end", 35, 2, 1, 1, 1, 12, 12, 12},
        {"ctrl+page up: first visible line", 33, 2, 7, 7, 7, 0, 0, 0},
        {"ctrl+page down: end of the last visible line", 34, 2, 1, 1, 1, 12, 12, 12},
        {"ctrl+a selects all", 65, 2, 5, 5, 5, 12, 0, 12},
        {"escape does nothing", 27, 0, 5, 5, 5, 5, 5, 5},
    };
    for (const Case& c : cases) {
        Kit* kit = MakeKit(L"abc\ndefgh\nij");
        ASSERT_EQ(View->GetLength(), 12u);
        kit->SetCursorPos(c.Cursor, false);
        View->SetSelection(c.SelB, c.SelE);
        Key(kit, c.Key, c.Mods);
        EXPECT_EQ(kit->GetCursorPos(), c.WantCursor) << c.Name;
        EXPECT_EQ(View->GetBeginSelection(), c.WantB) << c.Name;
        EXPECT_EQ(View->GetEndSelection(), c.WantE) << c.Name;
        EXPECT_EQ(Text(), L"abc\ndefgh\nij") << c.Name;
    }
}

// An image standing for ":)" is one stop for the caret: it lands before or
// after the image, in the direction it moves, never between its characters.
TEST_F(EditorKitTest, CaretSkipsOverAnImageOfSeveralCharacters)
{
    Kit* kit = MakeKit(L"a:)b");
    GPtr<GMvTextImageDesc> img = GPtr<GMvTextImageDesc>::Adopt(new GMvTextImageDesc);
    img->ScreenWidth = 600;
    img->ScreenHeight = 800;
    GMvTextImageSubstitutor::Element e;
    ASSERT_TRUE(e.Set(L":)", 2, img.GetPtr()));
    View->CreateImageSubstitutor()->AddImageDesc(e);
    View->SetText(L"a:)b");
    View->ForceReformat();
    struct Case {
        const char* Name;
        unsigned From;
        int Key;  // 0: SetCursorPos(To) instead of a key
        unsigned To, Want;
    };
    const Case cases[] = {
        {"right from before the image jumps past it", 1, 39, 0, 3},
        {"left from after the image jumps before it", 3, 37, 0, 1},
        {"placing inside it going forward ends after it", 0, 0, 2, 3},
        {"placing inside it going back ends before it", 4, 0, 2, 1},
        {"before and after it are stops", 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        kit->SetCursorPos(c.From, false);
        ASSERT_EQ(kit->GetCursorPos(), c.From) << c.Name;
        if (c.Key)
            Key(kit, c.Key);
        else
            kit->SetCursorPos(c.To, false);
        EXPECT_EQ(kit->GetCursorPos(), c.Want) << c.Name;
    }
}

TEST_F(EditorKitTest, VerticalMovesRememberTheFirstColumn)
{
    Kit* kit = MakeKit(L"abcdef\nab\nabcdef");
    kit->SetCursorPos(5, true);
    Key(kit, 40);  // down to the short line: its end
    EXPECT_EQ(kit->GetCursorPos(), 9u);
    Key(kit, 40);  // down again: back to the first column
    EXPECT_EQ(kit->GetCursorPos(), 15u);
    Key(kit, 38);
    Key(kit, 38);
    EXPECT_EQ(kit->GetCursorPos(), 5u);
    Key(kit, 37);  // a horizontal move forgets the column
    EXPECT_LT(kit->GetColumn(), 0.0f);
}

TEST_F(EditorKitTest, PageMovesByTheVisibleLines)
{
    std::wstring text;
    for (int i = 0; i < 20; ++i) text += L"line\n";
    Kit* kit = MakeKit(text.c_str(), 20000, 20000);
    GMvTextDocView::LineMetrics m;
    ASSERT_TRUE(View->GetLineMetrics(0, &m));
    // Room for about four lines.
    View->SetViewRect(GRect<float>(0, 0, 20080, 80 + 4.5f * float(m.Height)));
    kit->SetCursorPos(0, true);
    const unsigned page = View->GetBottomVScroll() - View->GetVScrollOffset() + 1;
    ASSERT_GE(page, 3u);
    Key(kit, 34);
    EXPECT_EQ(View->GetLineIndexOfChar(kit->GetCursorPos()), page);
    EXPECT_GE(View->GetBottomVScroll(), page);  // scrolled into view
    Key(kit, 33);
    EXPECT_EQ(kit->GetCursorPos(), 0u);
    EXPECT_EQ(View->GetVScrollOffset(), 0u);
}

// Editing keys and typed characters: the text and caret after.
TEST_F(EditorKitTest, EditingKeysAndTyping)
{
    struct Case {
        const char* Name;
        uint8_t Options;
        bool CR;
        bool Overwrite;
        unsigned Cursor, SelB, SelE;
        int Key;          // 0: type Char instead
        unsigned Char;
        const wchar_t* WantText;
        unsigned WantCursor;
    };
    const uint8_t ml = GMvTextDocView::Flags_Multiline;
    const Case cases[] = {
        {"enter inserts LF", ml, false, false, 2, 2, 2, 13, 0, L"ab\ncd", 3},
        {"enter replaces the selection", ml, false, false, 3, 1, 3, 13, 0, L"a\nd", 2},
        {"enter inserts CR with CR paragraphs", ml, true, false, 2, 2, 2, 13, 0, L"ab\rcd", 3},
        {"enter in a single-line field", 0, false, false, 2, 2, 2, 13, 0, L"abcd", 2},
        {"backspace", ml, false, false, 2, 2, 2, 8, 0, L"acd", 1},
        {"backspace at 0", ml, false, false, 0, 0, 0, 8, 0, L"abcd", 0},
        {"backspace removes the selection", ml, false, false, 3, 1, 3, 8, 0, L"ad", 1},
        {"delete", ml, false, false, 1, 1, 1, 46, 0, L"acd", 1},
        {"delete at the end", ml, false, false, 4, 4, 4, 46, 0, L"abcd", 4},
        {"typing inserts", ml, false, false, 2, 2, 2, 0, 'x', L"abxcd", 3},
        {"typing replaces the selection", ml, false, false, 3, 1, 3, 0, 'x', L"axd", 2},
        {"overwrite replaces the next char", ml, false, true, 1, 1, 1, 0, 'x', L"axcd", 2},
        {"overwrite at the end appends", ml, false, true, 4, 4, 4, 0, 'x', L"abcdx", 5},
        {"control characters are ignored", ml, false, false, 2, 2, 2, 0, 0x1F, L"abcd", 2},
        {"newline as a char is ignored", ml, false, false, 2, 2, 2, 0, 10, L"abcd", 2},
        {"a negative char is ignored", ml, false, false, 2, 2, 2, 0, 0x80000041u, L"abcd", 2},
    };
    for (const Case& c : cases) {
        Kit* kit = MakeKit(L"abcd", 20000, 20000, c.Options);
        if (c.CR) View->GetStyledText()->SetCRSeparator(true);
        kit->SetOverwriteMode(c.Overwrite);
        kit->SetCursorPos(c.Cursor, false);
        View->SetSelection(c.SelB, c.SelE);
        if (c.Key)
            Key(kit, c.Key);
        else
            kit->OnChar(c.Char);
        EXPECT_EQ(Text(), std::wstring(c.WantText)) << c.Name;
        EXPECT_EQ(kit->GetCursorPos(), c.WantCursor) << c.Name;
    }
}

TEST_F(EditorKitTest, ReadOnlyFieldsDoNotChange)
{
    Kit* kit = MakeKit(L"abcd");
    kit->SetReadOnly(true);
    kit->SetCursorPos(2, true);
    for (int key : {8, 46, 13}) Key(kit, key);
    EXPECT_FALSE(kit->OnChar('x'));
    Clipboard->SetText(L"zz", 2);
    Key(kit, 86, 2);
    EXPECT_EQ(Text(), L"abcd");
    // Cut on a read-only field only copies.
    View->SetSelection(1, 3);
    Key(kit, 88, 2);
    EXPECT_EQ(Text(), L"abcd");
    EXPECT_EQ(ClipboardText(), L"bc");
}

// Shift extends moves; an edit with Shift held does not extend afterwards,
// but the next arrow still does.
TEST_F(EditorKitTest, ShiftExtendsSelection)
{
    Kit* kit = MakeKit(L"abcdef");
    kit->SetCursorPos(1, true);
    Key(kit, 16, 1);  // Shift down
    Key(kit, 39, 1);
    Key(kit, 39, 1);
    EXPECT_EQ(View->GetBeginSelection(), 1u);
    EXPECT_EQ(View->GetEndSelection(), 3u);
    Key(kit, 8, 1);  // backspace removes "bc"
    EXPECT_EQ(Text(), L"adef");
    EXPECT_EQ(kit->GetCursorPos(), 1u);
    EXPECT_EQ(View->GetBeginSelection(), View->GetEndSelection());
    EXPECT_TRUE(kit->IsShiftPressed());
    Key(kit, 39, 1);
    EXPECT_EQ(View->GetBeginSelection(), 1u);
    EXPECT_EQ(View->GetEndSelection(), 2u);
    kit->OnKeyUp(16, GMvSpecialKeysState(0));  // Shift up
    EXPECT_FALSE(kit->IsShiftPressed());
    Key(kit, 39);
    EXPECT_EQ(View->GetBeginSelection(), View->GetEndSelection());

    // Shift and a click extend from the anchor.
    kit->SetCursorPos(1, true);
    Key(kit, 16, 1);
    const GPoint<float> p = PointOf(kit, 4);
    kit->OnMouseDown(p.x, p.y, 1);
    kit->OnMouseUp(p.x, p.y, 0);
    EXPECT_EQ(View->GetBeginSelection(), 1u);
    EXPECT_EQ(View->GetEndSelection(), 4u);
}

TEST_F(EditorKitTest, ClipboardCommands)
{
    Kit* kit = MakeKit(L"hello world");
    kit->SetCursorPos(0, true);
    View->SetSelection(0, 5);
    Key(kit, 67, 2);  // copy
    EXPECT_EQ(ClipboardText(), L"hello");
    EXPECT_EQ(View->GetEndSelection(), 5u);  // copying keeps the selection
    Key(kit, 88, 2);  // cut
    EXPECT_EQ(Text(), L" world");
    EXPECT_EQ(kit->GetCursorPos(), 0u);
    kit->SetCursorPos(6, true);
    Key(kit, 45, 1);  // Shift+Insert pastes
    EXPECT_EQ(Text(), L" worldhello");
    EXPECT_EQ(kit->GetCursorPos(), 11u);
    // Paste over a selection.
    View->SetSelection(1, 6);
    Key(kit, 86, 2);
    EXPECT_EQ(Text(), L" hellohello");
    // Nothing on the clipboard: nothing pasted.
    Clipboard->SetText(L"", 0);
    EXPECT_EQ(kit->PasteFromClipboard(0, 0, false), Kit::NoPosition);
    EXPECT_EQ(Text(), L" hellohello");
}

// A password field gives nothing to the clipboard, and cutting there would
// lose the text: both do nothing.
TEST_F(EditorKitTest, PasswordFieldsKeepTheirTextAndTheClipboard)
{
    Kit* kit = MakeKit(L"secret", 20000, 20000, GMvTextDocView::Flags_Password);
    Clipboard->SetText(L"before", 6);
    kit->SetCursorPos(0, true);
    View->SetSelection(0, 6);
    Key(kit, 67, 2);
    Key(kit, 88, 2);
    Key(kit, 46, 1);
    kit->CutToClipboard(0, 6, false);
    EXPECT_EQ(ClipboardText(), L"before");
    EXPECT_EQ(Text(), L"secret");
}

TEST_F(EditorKitTest, RichClipboardKeepsFormats)
{
    Kit* kit = MakeKit(L"boldplain");
    GMvTextFormat bold(Heap);
    bold.SetBold(true);
    View->SetTextFormat(bold, 0, 4);
    kit->SetUseRichClipboard(true);
    kit->CopyToClipboard(0, 4, true);
    ASSERT_NE(GMvTextClipboardStyle::GetStyledText(Clipboard.GetPtr()), nullptr);
    kit->PasteFromClipboard(9, 9, true);
    EXPECT_EQ(Text(), L"boldplainbold");
    const GMvTextFormat* tf = nullptr;
    ASSERT_TRUE(View->GetStyledText()->GetTextAndParagraphFormat(&tf, nullptr, 10));
    ASSERT_NE(tf, nullptr);
    EXPECT_TRUE(tf->IsBold());
    // A plain copy drops the styled half.
    kit->CopyToClipboard(4, 9, false);
    EXPECT_EQ(GMvTextClipboardStyle::GetStyledText(Clipboard.GetPtr()), nullptr);
}

// Double and triple clicks; the millisecond clock sits just below its wrap
// so the 300 ms window crosses it.
TEST_F(EditorKitTest, MultiClicksSelectWordsAndParagraphs)
{
    struct Case {
        const char* Name;
        uint32_t Gap;
        int Clicks;
        unsigned At;
        unsigned WantB, WantE;
    };
    // "one two\nthree  four": "two" is 4-7; the second paragraph 8-19, its spaces 13 and 14.
    const Case cases[] = {
        {"double click selects the word", 300, 2, 5, 4, 7},
        {"301 ms is two single clicks", 301, 2, 5, 5, 5},
        {"triple click selects the paragraph", 100, 3, 10, 8, 19},
        {"between two spaces: empty", 100, 2, 14, 14, 14},
        {"single click", 0, 1, 5, 5, 5},
    };
    for (const Case& c : cases) {
        Kit* kit = MakeKit(L"one two\nthree  four");
        const GPoint<float> p = PointOf(kit, c.At);
        Clock.Now = 0xFFFFFFFFu - 150;
        for (int i = 0; i < c.Clicks; ++i) {
            kit->OnMouseDown(p.x, p.y, 1);
            kit->OnMouseUp(p.x, p.y, 0);
            Clock.Now += c.Gap;
        }
        EXPECT_EQ(View->GetBeginSelection(), c.WantB) << c.Name;
        EXPECT_EQ(View->GetEndSelection(), c.WantE) << c.Name;
    }
}

TEST_F(EditorKitTest, DragSelectsAndAutoScrollsOneLinePerAdvance)
{
    std::wstring text;
    for (int i = 0; i < 20; ++i) text += L"line\n";
    Kit* kit = MakeKit(text.c_str());
    GMvTextDocView::LineMetrics m;
    ASSERT_TRUE(View->GetLineMetrics(0, &m));
    View->SetViewRect(GRect<float>(0, 0, 20080, 80 + 4.5f * float(m.Height)));
    View->SetVScrollOffset(10);
    ASSERT_EQ(View->GetVScrollOffset(), 10u);
    const unsigned start = View->GetLineOffset(11) + 2;
    const GPoint<float> p = PointOf(kit, start);
    kit->OnMouseDown(p.x, p.y, 1);
    EXPECT_TRUE(kit->IsMouseCaptured());
    kit->OnMouseMove(p.x, -100);  // above the view
    const unsigned first = View->GetVScrollOffset();
    for (unsigned i = 1; i <= 3; ++i) {
        kit->Advance(0.1 * i);
        EXPECT_EQ(View->GetVScrollOffset(), first - i) << i;
    }
    EXPECT_EQ(View->GetEndSelection(), kit->GetCursorPos());
    EXPECT_EQ(View->GetBeginSelection(), start);
    kit->OnMouseUp(p.x, -100, 0);
    EXPECT_FALSE(kit->IsMouseCaptured());
    const unsigned after = View->GetVScrollOffset();
    kit->Advance(1.0);
    EXPECT_EQ(View->GetVScrollOffset(), after);
}

TEST_F(EditorKitTest, CaretBlinksEveryHalfSecond)
{
    Kit* kit = MakeKit(L"abc");
    kit->ResetBlink(true, false);
    struct Step {
        double Time;
        bool On;
    };
    for (const Step& s : {Step{0.3, true}, Step{0.5, true}, Step{0.81, false}, Step{1.2, false}, Step{1.32, true}})
    {
        kit->Advance(s.Time);
        EXPECT_EQ(kit->IsCursorOn(), s.On) << s.Time;
    }
    kit->ResetBlink(true, true);  // held: the next period keeps it on
    kit->Advance(2.0);
    EXPECT_TRUE(kit->IsCursorOn());
    kit->Advance(2.6);
    EXPECT_FALSE(kit->IsCursorOn());
}

// Past the right edge, a left-aligned line scrolls so the caret stands 60 px
// inside it.
TEST_F(EditorKitTest, ScrollToPositionKeepsAMargin)
{
    Kit* kit = MakeKit(L"abcdefghijklmnopqrstuvwxyz", 4000, 2000, 0);
    EXPECT_EQ(View->GetHScrollOffset(), 0u);
    kit->SetCursorPos(12, true);
    ASSERT_GT(View->GetHScrollOffset(), 0u);
    GRect<float> r;
    ASSERT_TRUE(kit->CalcCursorRectOnScreen(12, &r));
    EXPECT_FLOAT_EQ(View->GetTextRect().Right - r.Left, 1200.0f);
    // Back to the start scrolls back to 0.
    kit->SetCursorPos(0, true);
    EXPECT_EQ(View->GetHScrollOffset(), 0u);
    // Inside the rectangle nothing scrolls.
    EXPECT_FALSE(kit->ScrollToPosition(2, true, false));
}

TEST_F(EditorKitTest, CaretIsOneSixteenBitQuad)
{
    Kit* kit = MakeKit(L"abc");
    kit->SetCursorColor(GColor(0xFF112233u));
    kit->SetCursorPos(2, true);
    kit->ResetBlink(true, false);
    CaretRecorder rec;
    Kit::DisplayContext ctx;
    ctx.pRenderer = &rec;
    ctx.ViewportMatrix = GMatrix2D(0.05f, 0, 0, 0, 0.05f, 0);  // twips to pixels
    kit->Display(ctx, GMatrix2D(), GRenderer::Cxform());
    ASSERT_EQ(rec.Draws.size(), 1u);
    EXPECT_EQ(rec.Draws[0].Vertices, 4);
    EXPECT_EQ(rec.Draws[0].Triangles, 2);
    EXPECT_EQ(rec.LastVertexFormat, int(GRenderer::Vertex_XY16i));
    EXPECT_EQ(rec.Indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
    ASSERT_EQ(rec.Vertices.size(), 8u);
    // One device pixel wide (20 twips), as high as the line.
    EXPECT_EQ(rec.Vertices[2] - rec.Vertices[0], 20);
    EXPECT_EQ(rec.Vertices[4], rec.Vertices[0]);
    EXPECT_GT(rec.Vertices[5], rec.Vertices[1]);
    ASSERT_EQ(rec.Fills.size(), 1u);

    // Off in the blink, read-only or wide: nothing.
    kit->Advance(0.6);
    ASSERT_FALSE(kit->IsCursorOn());
    kit->Display(ctx, GMatrix2D(), GRenderer::Cxform());
    EXPECT_EQ(rec.Draws.size(), 1u);
}

TEST_F(EditorKitTest, WideCursorIsAHighlight)
{
    Kit* kit = MakeKit(L"abc");
    kit->SetWideCursor(true);
    kit->SetCursorPos(1, true);
    kit->ResetBlink(true, false);
    kit->PreDisplay();
    const GMvTextHighlightDesc* d = View->CreateHighlighterManager()->GetHighlighterPtr(0x7FFFFFFE);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->StartPos, 1u);
    EXPECT_EQ(d->Length, 1u);
    EXPECT_EQ(d->Info.BackgroundColor.Raw, 0xFF000000u);
    EXPECT_EQ(d->Info.TextColor.Raw, 0xFFFFFFFFu);
    CaretRecorder rec;
    Kit::DisplayContext ctx;
    ctx.pRenderer = &rec;
    kit->Display(ctx, GMatrix2D(), GRenderer::Cxform());
    EXPECT_TRUE(rec.Draws.empty());
    kit->Advance(0.6);  // blink off: the cell goes
    kit->PreDisplay();
    EXPECT_EQ(View->CreateHighlighterManager()->GetHighlighterPtr(0x7FFFFFFE)->Length, 0u);
    kit->Advance(1.2);
    kit->PreDisplay();
    kit->ClearWideCursor();
    EXPECT_FALSE(kit->IsWideCursor());
    EXPECT_EQ(View->CreateHighlighterManager()->GetHighlighterPtr(0x7FFFFFFE)->Length, 0u);
}

TEST_F(EditorKitTest, FocusSwitchesSelectionColors)
{
    Kit* kit = MakeKit(L"abc");
    kit->SetActiveSelectionColors(GColor(0xFF0000FFu), GColor(0xFFFFFF00u));
    kit->OnSetFocus();
    EXPECT_EQ(View->GetSelectionBackgroundColor().Raw, 0xFF0000FFu);
    EXPECT_EQ(View->GetSelectionTextColor().Raw, 0xFFFFFF00u);
    Key(kit, 16, 1);
    kit->OnKillFocus();
    EXPECT_EQ(View->GetSelectionBackgroundColor().Raw, 0xFF808080u);
    EXPECT_FALSE(kit->IsShiftPressed());
    EXPECT_FALSE(kit->IsFocused());
}

TEST_F(EditorKitTest, DocumentChangesKeepTheCaretInTheText)
{
    Kit* kit = MakeKit(L"abcdef");
    kit->SetCursorPos(6, true);
    View->SetText(L"ab");
    kit->OnDocumentChanged(0);
    EXPECT_EQ(kit->GetCursorPos(), 2u);
    kit->OnDocumentChanged(0x100);
    EXPECT_EQ(kit->GetCursorPos(), 0u);
}

// The owner may replace a key before it is looked up, and hears of every edit.
class KitKeyListener : public GMvTextDocView::DocumentListener {
public:
    unsigned OnKey(unsigned key) { return key == 90 ? 8u : key; }  // Z acts as Backspace
    unsigned Editor_OnKey(unsigned key) override { return OnKey(key); }
    void Editor_OnChanged() override { ++Changes; }
    int Changes = 0;
};

TEST_F(EditorKitTest, ListenerRemapsKeysAndHearsEdits)
{
    Kit* kit = MakeKit(L"abc");
    GPtr<KitKeyListener> listener = GPtr<KitKeyListener>::Adopt(new KitKeyListener);
    View->SetDocumentListener(listener.GetPtr());
    kit->SetCursorPos(3, true);
    Key(kit, 90);
    EXPECT_EQ(Text(), L"ab");
    kit->OnChar('x');
    Key(kit, 37);  // a move is no edit
    EXPECT_EQ(Text(), L"abx");
    EXPECT_EQ(listener->Changes, 2);
    View->SetDocumentListener(nullptr);
}
