#include "movieplayer/textlayout/text_editor_kit.h"

#include <algorithm>
#include <cmath>

#include "movieplayer/kernel/timer.h"
#include "movieplayer/textlayout/styled_text.h"
#include "movieplayer/textlayout/text_clipboard_styled.h"

namespace {

using KitKeyMap = GMvTextKeyMap;
using KitGlyph = GMvTextLineBuffer::GlyphEntry;

bool IsKitSpace(wchar_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Letters and digits: ASCII exactly; beyond it everything except the Latin-1
// symbols and the punctuation and symbol blocks, which is close enough for
// picking a word under a double click.
bool IsKitWordChar(wchar_t c)
{
    if (IsKitSpace(c)) return false;
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xB2 && c <= 0xB3) || c == 0xB9;
    if (c == 0xD7 || c == 0xF7) return false;
    if (c >= 0x2000 && c <= 0x2BFF) return false;
    if (c >= 0x3000 && c <= 0x303F) return false;
    if (c >= 0xFF00 && c <= 0xFF0F) return false;
    return true;
}

// Float to int toward zero without undefined behaviour on huge values.
int KitTrunc(float v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 2147483520;
    if (v <= -2147483520.0f) return -2147483520;
    return int(v);
}

}  // namespace

GMvTextEditorKit::GMvTextEditorKit(GMvTextDocView* view) : pView(view) {}

GMvTextEditorKit* GMvTextEditorKit::CreateFor(GMvTextDocView& view)
{
    if (GMvTextEditorKit* kit = Of(view)) return kit;
    GPtr<GMvTextEditorKit> kit = GPtr<GMvTextEditorKit>::Adopt(new (view.OwnHeap()) GMvTextEditorKit(&view));
    if (kit) view.AttachEditor(kit.GetPtr());
    return kit.GetPtr();
}

GMvTextEditorKit* GMvTextEditorKit::Of(const GMvTextDocView& view)
{
    return dynamic_cast<GMvTextEditorKit*>(view.GetEditor());
}

GMvTextDocView::Editor::Composition GMvTextEditorKit::GetComposition() const
{
    Composition c;
    if (pComposition) {
        c.Text = pComposition->GetParagraph();
        c.Position = pComposition->GetPosition();
    }
    return c;
}

GMvTextEditorKit::~GMvTextEditorKit()
{
    if (pComposition) pComposition->DetachKit();
    pComposition = nullptr;
    pKeyMap = nullptr;
    pClipboard = nullptr;
}

uint32_t GMvTextEditorKit::NowMs() const
{
    if (pClock) return pClock->GetMilliseconds();
    return uint32_t(GTimer::GetTicks() / 1000);
}

unsigned GMvTextEditorKit::TextLength() const { return pView ? pView->GetLength() : 0; }

float GMvTextEditorKit::ToLineSpaceX(float viewX) const
{
    return viewX - pView->GetTextRect().Left;
}

void GMvTextEditorKit::ResetBlink(bool caretOn, bool hold)
{
    SetFlag(Flag_CursorBlink, caretOn && !IsReadOnly());
    BlinkTime = 0;
    SetFlag(Flag_HoldBlink, hold);
}

void GMvTextEditorKit::SetCursorPos(unsigned pos, bool updateSelection)
{
    if (!pView) return;
    if (pos == NoPosition) {
        CursorPos = NoPosition;
    } else {
        pos = std::min(pos, TextLength());
        ResetBlink(true, false);
        // The caret never sits inside an image that stands for several characters.
        if (pView->GetImageSubstitutor()) {
            unsigned glyphStart = 0;
            const KitGlyph* g = GetGlyphEntryAtIndex(pos, &glyphStart);
            if (g && g->GetLength() > 1 && pos != glyphStart)
                pos = (CursorPos == NoPosition || pos >= CursorPos) ? glyphStart + g->GetLength() : glyphStart;
        }
        CursorPos = pos;
        InvalidateCursorCache();
        Column = -1.0f;
        ScrollToPosition(CursorPos, true, IsWideCursor());
        pView->SetDefaultTextAndParaFormat(CursorPos);
    }
    if (!IsSelectable()) return;
    const unsigned b = pView->GetBeginSelection(), e = pView->GetEndSelection();
    if (updateSelection && (Flags & (Flag_MouseCaptured | Flag_ShiftPressed))) {
        if (e != CursorPos) pView->SetSelection(b, CursorPos);
    } else if (updateSelection) {
        if (!(b == e && e == CursorPos)) pView->SetSelection(CursorPos, CursorPos);
    } else {
        pView->SetSelection(CursorPos, CursorPos);
    }
}

void GMvTextEditorKit::SetSelection(unsigned start, unsigned end)
{
    if (!pView) return;
    if (!(IsReadOnly() && !IsSelectable())) SetCursorPos(end, IsSelectable());
    pView->SetSelection(start, end);
}

void GMvTextEditorKit::NotifyChanged()
{
    if (GMvTextDocView::DocumentListener* l = pView->GetDocumentListener()) l->Editor_OnChanged();
}

unsigned GMvTextEditorKit::LineEndPos(unsigned line)
{
    bool newLine = false;
    const unsigned length = pView->GetLineLength(line, &newLine);
    const unsigned offset = pView->GetLineOffset(line);
    if (offset == NoPosition) return NoPosition;
    return offset + length - ((newLine && length > 0) ? 1 : 0);
}

bool GMvTextEditorKit::VerticalMove(int direction, bool page, unsigned* newPos, float* newColumn)
{
    GRect<float> r;
    unsigned line = 0;
    if (!CalcCursorRectOnScreen(CursorPos, &r, &line, nullptr, true)) return false;
    const unsigned lines = pView->GetLinesCount();
    const float x = Column >= 0 ? Column : r.Left;
    unsigned target = 0;
    bool toEdge = false;
    if (page) {
        const unsigned first = pView->GetVScrollOffset(), bottom = pView->GetBottomVScroll();
        const unsigned pageLines = bottom >= first ? bottom - first + 1 : 1;
        if (direction < 0) {
            toEdge = line < pageLines;
            target = toEdge ? 0 : line - pageLines;
        } else {
            toEdge = uint64_t(line) + pageLines >= lines;
            target = toEdge ? 0 : line + pageLines;
        }
        *newColumn = x;
    } else if (direction < 0) {
        toEdge = line == 0;
        target = toEdge ? 0 : line - 1;
        *newColumn = toEdge ? -1.0f : x;
    } else {
        toEdge = uint64_t(line) + 1 >= lines;
        target = toEdge ? 0 : line + 1;
        *newColumn = toEdge ? -1.0f : x;
    }
    if (toEdge) {
        *newPos = direction < 0 ? 0 : TextLength();
        return true;
    }
    const unsigned p = pView->GetCursorPosInLine(target, ToLineSpaceX(x));
    if (p == NoPosition) return false;
    *newPos = p;
    return true;
}

bool GMvTextEditorKit::OnKeyDown(int keyCode, const GMvSpecialKeysState& keys)
{
    if (!pView) return false;
    const unsigned len = TextLength();
    const unsigned cursor = CursorPos;
    if (GMvTextDocView::DocumentListener* l = pView->GetDocumentListener())
        keyCode = int(l->Editor_OnKey(unsigned(keyCode)));
    const bool restoreShift = IsShiftPressed();
    unsigned selB = pView->GetBeginSelection(), selE = pView->GetEndSelection();
    // Without a selection yet, commands act at the caret.
    if (selB == NoPosition || selE == NoPosition) selB = selE = std::min(cursor, len);
    bool hasSel = selB != selE;
    const unsigned lo = std::min(selB, selE), hi = std::max(selB, selE);

    const KitKeyMap::KeyMapEntry* entry =
        pKeyMap ? pKeyMap->Find(unsigned(keyCode), keys, KitKeyMap::KeyDown) : nullptr;
    if (!entry || entry->Action > KitKeyMap::SelectAllText) return false;

    unsigned newPos = cursor;
    float newColumn = -1.0f;
    bool changed = false, early = false, beginSelection = false;
    const bool extend = IsShiftPressed();
    const bool selectable = IsSelectable();
    const bool rich = DoesUseRichClipboard();

    switch (entry->Action) {
    case KitKeyMap::BeginSelection:
        beginSelection = selectable;
        early = true;
        break;
    case KitKeyMap::MoveLeft: {
        unsigned p = cursor == NoPosition ? len : cursor;
        if (p > 0) --p;
        newPos = (extend || !hasSel) ? p : lo;
        break;
    }
    case KitKeyMap::MoveRight: {
        const unsigned p = cursor == NoPosition ? len : (cursor < len ? cursor + 1 : cursor);
        newPos = (extend || !hasSel) ? p : hi;
        break;
    }
    case KitKeyMap::MoveUp:
    case KitKeyMap::MoveDown: {
        const int dir = entry->Action == KitKeyMap::MoveUp ? -1 : 1;
        if (extend || !hasSel) {
            unsigned p = cursor;
            float col = -1.0f;
            if (VerticalMove(dir, false, &p, &col)) {
                newPos = p;
                newColumn = col;
            }
        } else {
            newPos = dir < 0 ? lo : hi;
        }
        break;
    }
    case KitKeyMap::MovePageUp:
    case KitKeyMap::MovePageDown: {
        unsigned p = cursor;
        float col = -1.0f;
        if (VerticalMove(entry->Action == KitKeyMap::MovePageUp ? -1 : 1, true, &p, &col)) {
            newPos = p;
            newColumn = col;
        }
        break;
    }
    case KitKeyMap::MoveLineStart:
    case KitKeyMap::MoveLineEnd: {
        const unsigned line = pView->GetLineIndexOfChar(cursor);
        if (line != NoPosition) {
            const unsigned p =
                entry->Action == KitKeyMap::MoveLineStart ? pView->GetLineOffset(line) : LineEndPos(line);
            if (p != NoPosition) newPos = p;
        }
        break;
    }
    case KitKeyMap::MovePageStart: {
        const unsigned p = pView->GetLineOffset(pView->GetVScrollOffset());
        if (p != NoPosition) newPos = p;
        break;
    }
    case KitKeyMap::MovePageEnd: {
        const unsigned p = LineEndPos(pView->GetBottomVScroll());
        if (p != NoPosition) newPos = p;
        break;
    }
    case KitKeyMap::MoveTextStart:
        newPos = 0;
        break;
    case KitKeyMap::MoveTextEnd:
        newPos = len;
        break;
    case KitKeyMap::DeleteBack:
    case KitKeyMap::DeleteForward: {
        if (IsReadOnly()) break;
        // An edit ends any Shift extension for its own caret move.
        SetFlag(Flag_ShiftPressed, false);
        if (hasSel) {
            GMvTextDocView::DeleteTextCommand c{lo, hi};
            pView->EditCommand(GMvTextDocView::Cmd_DeleteText, &c);
            newPos = lo;
            changed = true;
        } else if (cursor != NoPosition) {
            if (entry->Action == KitKeyMap::DeleteBack) {
                GMvTextDocView::DeleteCharCommand c{cursor};
                const unsigned n = pView->EditCommand(GMvTextDocView::Cmd_BackspaceChar, &c);
                newPos = cursor - std::min(n, cursor);
                changed = true;
                hasSel = false;
            } else if (cursor < len) {
                GMvTextDocView::DeleteCharCommand c{cursor};
                pView->EditCommand(GMvTextDocView::Cmd_DeleteChar, &c);
                changed = true;
            }
        }
        break;
    }
    case KitKeyMap::InsertNewLine: {
        if (IsReadOnly() || !pView->IsMultiline()) break;
        SetFlag(Flag_ShiftPressed, false);
        const wchar_t ch = pView->GetStyledText()->GetSeparator();
        unsigned at = lo, n = 0;
        if (!hasSel) {
            at = cursor == NoPosition ? len : cursor;
            GMvTextDocView::InsertCharCommand c{at, ch};
            n = pView->EditCommand(GMvTextDocView::Cmd_InsertChar, &c);
        } else {
            GMvTextDocView::ReplaceTextByCharCommand c{lo, hi, ch};
            n = pView->EditCommand(GMvTextDocView::Cmd_ReplaceTextByChar, &c);
        }
        newPos = at + n;
        changed = true;
        break;
    }
    case KitKeyMap::CopySelection:
        if (!pClipboard) break;
        SetFlag(Flag_ShiftPressed, false);
        CopyToClipboard(selB, selE, rich);
        early = true;
        break;
    case KitKeyMap::CutSelection:
        if (!pClipboard) break;
        // A password field gives nothing to the clipboard, so cutting would
        // only lose the text: it does nothing, like copying.
        if (pView->IsPasswordMode()) {
            early = true;
            break;
        }
        SetFlag(Flag_ShiftPressed, false);
        if (IsReadOnly()) {
            CopyToClipboard(selB, selE, rich);
            early = true;
            break;
        }
        CutToClipboard(selB, selE, rich);
        newPos = lo;
        changed = true;
        break;
    case KitKeyMap::PasteClipboard: {
        SetFlag(Flag_ShiftPressed, false);
        const unsigned n = PasteFromClipboard(selB, selE, rich);
        if (n != NoPosition) {
            newPos = n;
            changed = true;
        }
        break;
    }
    case KitKeyMap::SelectAllText:
        SetCursorPos(len, selectable);
        pView->SetSelection(0, len);
        early = true;
        break;
    default:
        early = true;
        break;
    }

    bool result = false;
    if (!early) {
        if (newPos != cursor) {
            SetCursorPos(newPos, selectable);
            Column = newColumn;
            result = true;
        } else if (!IsShiftPressed() && hasSel) {
            SetCursorPos(cursor, selectable);
            result = true;
        }
        if (changed) {
            if (!result) pView->SetDefaultTextAndParaFormat(cursor);
            NotifyChanged();
        }
    }
    if (restoreShift || beginSelection) SetFlag(Flag_ShiftPressed, true);
    return result;
}

bool GMvTextEditorKit::OnKeyUp(int keyCode, const GMvSpecialKeysState& keys)
{
    if (pKeyMap) {
        const KitKeyMap::KeyMapEntry* e = pKeyMap->Find(unsigned(keyCode), keys, KitKeyMap::KeyUp);
        if (e && e->Action == KitKeyMap::EndSelection && IsSelectable() && IsShiftPressed())
            SetFlag(Flag_ShiftPressed, false);
    }
    return true;
}

bool GMvTextEditorKit::OnChar(unsigned ch)
{
    if (!pView || ch == 0 || IsMouseCaptured() || IsReadOnly() || int32_t(ch) < 32) return false;
    const unsigned len = TextLength();
    const unsigned cursor = CursorPos == NoPosition ? len : std::min(CursorPos, len);
    unsigned selB = pView->GetBeginSelection(), selE = pView->GetEndSelection();
    if (selB == NoPosition || selE == NoPosition) selB = selE = cursor;
    unsigned newPos = 0;
    if (selB == selE && !IsOverwriteMode()) {
        GMvTextDocView::InsertCharCommand c{cursor, wchar_t(ch)};
        newPos = cursor + pView->EditCommand(GMvTextDocView::Cmd_InsertChar, &c);
    } else {
        unsigned b = std::min(selB, selE), e = std::max(selB, selE);
        if (b == e) e = std::min(b + 1, len);
        GMvTextDocView::ReplaceTextByCharCommand c{b, e, wchar_t(ch)};
        newPos = b + pView->EditCommand(GMvTextDocView::Cmd_ReplaceTextByChar, &c);
    }
    bool result = false;
    if (!(newPos == CursorPos && newPos == selB && newPos == selE)) {
        SetCursorPos(newPos, false);
        result = true;
    }
    NotifyChanged();
    return result;
}

void GMvTextEditorKit::SelectWordOrParagraph(unsigned pos, bool paragraph)
{
    GMvStyledText* doc = pView->GetStyledText();
    unsigned offset = 0;
    const int pi = doc ? doc->GetParagraphByIndex(pos, &offset) : -1;
    const GMvTextParagraph* p = pi >= 0 ? doc->GetParagraph(unsigned(pi)) : nullptr;
    if (!p) return;
    const unsigned start = p->GetStartIndex(), plen = p->GetLength();
    unsigned b = 0, e = plen;
    if (!paragraph) {
        const wchar_t* text = p->GetText();
        b = e = std::min(offset, plen);
        if (text) {
            while (b > 0 && IsKitWordChar(text[b - 1])) --b;
            while (e < plen && IsKitWordChar(text[e])) ++e;
        }
    }
    SetCursorPos(start + e, IsSelectable());
    pView->SetSelection(start + b, start + e);
}

void GMvTextEditorKit::OnMouseDown(float x, float y, int buttons)
{
    if (!pView || !(buttons & 1)) return;
    const GRect<float>& vr = pView->GetViewRect();
    const float lx = std::floor(x - vr.Left), ly = std::floor(y - vr.Top);
    const uint32_t now = NowMs();
    // The difference is taken in 32 bits so a clock that wraps still counts.
    bool doubleClick = false, tripleClick = false;
    if (HasLastClick && lx == LastClickX && ly == LastClickY && uint32_t(now - LastClickTime) <= DoubleClickMs) {
        if (Flags & Flag_LastDoubleClick)
            tripleClick = true;
        else
            doubleClick = true;
        SetFlag(Flag_LastDoubleClick, true);
    } else {
        SetFlag(Flag_LastDoubleClick, false);
    }
    LastClickX = lx;
    LastClickY = ly;
    LastClickTime = now;
    HasLastClick = true;

    const unsigned pos = pView->GetCursorPosAtPoint(lx, ly);
    if (pos == NoPosition) return;
    SetCursorPos(pos, IsSelectable());
    if (!IsSelectable() || IsMouseCaptured()) return;
    SetFlag(Flag_MouseCaptured, true);
    if (doubleClick || tripleClick) {
        SelectWordOrParagraph(pos, tripleClick);
    } else if (!IsShiftPressed()) {
        pView->SetSelection(CursorPos, CursorPos);
    }
}

void GMvTextEditorKit::OnMouseMove(float x, float y)
{
    if (!pView || !IsMouseCaptured()) return;
    const GRect<float>& vr = pView->GetViewRect();
    LastClickX = std::floor(x - vr.Left);
    LastClickY = std::floor(y - vr.Top);
    const unsigned pos = pView->GetCursorPosAtPoint(LastClickX, LastClickY);
    if (pos == NoPosition) return;
    SetCursorPos(pos, IsSelectable());
    if (IsSelectable()) pView->SetSelection(pView->GetBeginSelection(), pos);
}

void GMvTextEditorKit::OnMouseUp(float, float, int buttons)
{
    if (!(buttons & 1) && IsSelectable() && IsMouseCaptured()) SetFlag(Flag_MouseCaptured, false);
}

void GMvTextEditorKit::ApplySelectionColors(bool active)
{
    if (!pView) return;
    pView->SetSelectionBackgroundColor(active ? ActiveSelectionBkColor : InactiveSelectionBkColor);
    pView->SetSelectionTextColor(active ? ActiveSelectionTextColor : InactiveSelectionTextColor);
}

void GMvTextEditorKit::OnSetFocus()
{
    ApplySelectionColors(true);
    SetFlag(Flag_Focused, true);
}

void GMvTextEditorKit::OnKillFocus()
{
    ApplySelectionColors(false);
    SetFlag(Flag_Focused | Flag_ShiftPressed | Flag_MouseCaptured, false);
}

void GMvTextEditorKit::InvalidateSelectionColors() { ApplySelectionColors(IsFocused()); }

void GMvTextEditorKit::Advance(double time)
{
    const double delta = time - LastAdvanceTime;
    LastAdvanceTime = time;
    if (!IsReadOnly()) {
        const double acc = BlinkTime + delta;
        if (acc > 0.5) {
            if (!(Flags & Flag_HoldBlink)) Flags ^= Flag_CursorBlink;
            BlinkTime = 0;
            SetFlag(Flag_HoldBlink, false);
        } else {
            BlinkTime = acc;
        }
    }
    if (!pView || !IsMouseCaptured()) return;
    const GRect<float>& vr = pView->GetViewRect();
    const float my = LastClickY;
    const float mx = ToLineSpaceX(LastClickX + vr.Left);
    unsigned pos = NoPosition;
    if (my <= 0) {
        const unsigned first = pView->GetVScrollOffset();
        if (first > 0) pos = pView->GetCursorPosInLine(first - 1, mx);
    } else if (my >= vr.Bottom - vr.Top) {
        const unsigned bottom = pView->GetBottomVScroll();
        if (uint64_t(bottom) + 1 < pView->GetLinesCount()) pos = pView->GetCursorPosInLine(bottom + 1, mx);
    }
    if (pos != NoPosition && pos != CursorPos) SetCursorPos(pos, IsSelectable());
}

bool GMvTextEditorKit::CalcCursorRectInLineBuffer(unsigned pos, GRect<float>* rect, unsigned* lineIndex,
                                                  unsigned* glyphIndex, bool skipComposition,
                                                  GMvTextLineBuffer::Line::Alignment* alignment)
{
    if (!pView || pos == NoPosition) return false;
    pView->ForceReformat();
    // Lines count the composed characters. Skipping them, pos is a document
    // position whose caret stands before any composition at it; else pos
    // already counts them (a caret inside the composition).
    const unsigned glyphPos = skipComposition ? TextPos2GlyphOffset(pos) : pos;
    const GMvTextLineBuffer::Iterator it = pView->GetLineBuffer().FindLineByTextPos(glyphPos);
    if (!it.IsValid()) return false;
    const unsigned li = it.GetIndex();
    const GMvTextLineBuffer::Line* line = pView->GetLineBuffer().GetLine(li);
    if (!line) return false;
    if (alignment) *alignment = line->GetAlignment();
    const unsigned lineStart = line->GetTextPos();
    const unsigned offset = glyphPos >= lineStart ? glyphPos - lineStart : 0;
    const KitGlyph* g = line->GetGlyphs();
    const unsigned n = line->GetNumGlyphs();
    unsigned i = 0;
    float x = 0;
    while (i < n && g[i].GetLength() == 0 && !g[i].IsNewLineChar()) {
        x += float(g[i].GetAdvance());
        ++i;
    }
    unsigned chars = 0;
    while (i < n && chars < offset) {
        chars += g[i].GetLength();
        x += float(g[i].GetAdvance());
        ++i;
    }
    const float left = float(line->GetOffsetX()) + x, top = float(line->GetOffsetY());
    const float advance = i < n ? float(g[i].GetAdvance()) : 0.0f;
    if (rect) *rect = GRect<float>(left, top, left + advance, top + float(line->GetHeight()));
    if (lineIndex) *lineIndex = li;
    if (glyphIndex) *glyphIndex = i;
    return true;
}

bool GMvTextEditorKit::CalcCursorRectOnScreen(unsigned pos, GRect<float>* rect, unsigned* lineIndex,
                                              unsigned* glyphIndex, bool skipComposition,
                                              GMvTextLineBuffer::Line::Alignment* alignment)
{
    GRect<float> r;
    if (!CalcCursorRectInLineBuffer(pos, &r, lineIndex, glyphIndex, skipComposition, alignment)) return false;
    const GRect<float>& tr = pView->GetTextRect();
    const float dx = tr.Left - float(pView->GetHScrollOffset());
    const float dy = tr.Top - float(pView->GetLineBuffer().GetVScrollOffsetInTwips());
    if (rect) *rect = GRect<float>(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);
    return true;
}

bool GMvTextEditorKit::ScrollToPosition(unsigned pos, bool skipComposition, bool useGlyphWidth)
{
    if (!pView) return false;
    GRect<float> r;
    unsigned line = 0;
    GMvTextLineBuffer::Line::Alignment align = GMvTextLineBuffer::Line::Align_Left;
    if (!CalcCursorRectOnScreen(pos, &r, &line, nullptr, skipComposition, &align)) return false;
    if (!useGlyphWidth) r.Right = r.Left + 20;
    const GRect<float> tr = pView->GetTextRect();
    if (r.Right <= tr.Right && r.Bottom <= tr.Bottom && r.Left >= tr.Left && r.Top >= tr.Top) return false;
    if (pView->GetTextAutoSize() != GMvTextDocView::TextAutoSize_None) return false;

    bool scrolled = false;
    const int margin = align == GMvTextLineBuffer::Line::Align_Left ? 1200 : 0;
    const int h = int(std::min(pView->GetHScrollOffset(), 0x7FFFFFFFu));
    int hNew = h;
    if (r.Right > tr.Right) {
        hNew = h + KitTrunc(r.Left - tr.Right + float(margin));
        GRect<float> prev;
        if (pos > 0 && pView->GetExactCharBoundaries(&prev, pos - 1)) hNew = std::min(hNew, KitTrunc(prev.Left - 40));
        hNew = std::max(hNew, 0);
    } else if (r.Left < tr.Left) {
        hNew = std::max(h - KitTrunc(tr.Left - r.Left) - margin, 0);
    }
    if (hNew != h && (!pView->IsWordWrap() || hNew < h)) scrolled = pView->SetHScrollOffset(unsigned(hNew));

    if (line < pView->GetVScrollOffset()) {
        scrolled = pView->SetVScrollOffset(line) || scrolled;
    } else if (line > pView->GetBottomVScroll()) {
        const unsigned first = pView->GetVScrollOffset();
        pView->SetBottomVScroll(line);
        scrolled = scrolled || first != pView->GetVScrollOffset();
    }
    return scrolled;
}

const GMvTextLineBuffer::GlyphEntry* GMvTextEditorKit::GetGlyphEntryAtIndex(unsigned pos, unsigned* glyphStart)
{
    if (!pView || pos == NoPosition) return nullptr;
    pView->ForceReformat();
    const unsigned glyphPos = TextPos2GlyphOffset(pos);
    const GMvTextLineBuffer::Iterator it = pView->GetLineBuffer().FindLineByTextPos(glyphPos);
    const GMvTextLineBuffer::Line* line = it.IsValid() ? pView->GetLineBuffer().GetLine(it.GetIndex()) : nullptr;
    if (!line) return nullptr;
    const unsigned lineStart = line->GetTextPos();
    const unsigned offset = glyphPos >= lineStart ? glyphPos - lineStart : 0;
    const KitGlyph* g = line->GetGlyphs();
    const unsigned n = line->GetNumGlyphs();
    unsigned i = 0;
    while (i < n && g[i].GetLength() == 0 && !g[i].IsNewLineChar()) ++i;
    unsigned chars = 0;
    for (; i < n; ++i) {
        const unsigned next = chars + g[i].GetLength();
        if (next > offset) {
            if (glyphStart) *glyphStart = GlyphPos2TextPos(lineStart + chars);
            return &g[i];
        }
        chars = next;
    }
    return nullptr;
}

void GMvTextEditorKit::PreDisplay()
{
    if (!pView || IsReadOnly() || !IsWideCursor()) return;
    GMvTextHighlighter* h = pView->CreateHighlighterManager();
    if (!h) return;
    GMvTextHighlightDesc* d = h->GetHighlighterPtr(WideCursorHighlightId);
    if (!d) {
        GMvTextHighlightDesc fresh(0, 0);
        fresh.Id = WideCursorHighlightId;
        fresh.Offset = 0;
        fresh.Info.SetBackgroundColor(GColor(0xFF000000u));
        fresh.Info.SetTextColor(GColor(0xFFFFFFFFu));
        d = h->CreateHighlighter(fresh);
        if (!d) return;
    }
    const unsigned length = IsCursorOn() ? 1 : 0;
    if (d->StartPos != CursorPos || d->Length != length) {
        d->StartPos = CursorPos;
        d->Length = length;
        pView->UpdateHighlight();
    }
}

void GMvTextEditorKit::ClearWideCursor()
{
    SetFlag(Flag_WideCursor, false);
    if (!pView) return;
    GMvTextHighlighter* h = pView->CreateHighlighterManager();
    GMvTextHighlightDesc* d = h ? h->GetHighlighterPtr(WideCursorHighlightId) : nullptr;
    if (d && d->Length != 0) {
        d->Length = 0;
        pView->UpdateHighlight();
    }
}

void GMvTextEditorKit::Display(const DisplayContext& context, const GMatrix2D& matrix, const GRenderer::Cxform& cx)
{
    GRenderer* renderer = context.pRenderer;
    if (!pView || !renderer || !IsCursorOn() || IsReadOnly() || IsWideCursor() || CursorPos == NoPosition) return;
    unsigned line = 0;
    if (CursorStamp != pView->GetFormatCounter()) {
        unsigned p = CursorPos;
        if (pComposition && pComposition->GetLength() > 0) p += pComposition->GetCursorPosition();
        GRect<float> r;
        if (CalcCursorRectInLineBuffer(p, &r, &line)) {
            r.Right = r.Left;
            const GMvStyledText* doc = pView->GetStyledText();
            const GMvTextFormat* tf = doc ? doc->GetDefaultTextFormat() : nullptr;
            if (tf && tf->IsColorSet()) CursorColor = GColor(tf->GetColor() | 0xFF000000u);
            GMvTextHighlighter* h = pView->CreateHighlighterManager();
            if (h) {
                GMvTextHighlighterPosIterator it = h->GetPosIterator(CursorPos, CursorPos + 1);
                if (!it.IsFinished() && it->Info.HasTextColor()) CursorColor = it->Info.TextColor;
            }
        } else {
            r = GRect<float>(0, 0, 0, 0);
        }
        CursorRect = r;
        CursorStamp = pView->GetFormatCounter();
    }
    if (CursorRect.Bottom <= CursorRect.Top) return;
    line = pView->GetLineIndexOfChar(CursorPos);

    const GRect<float>& tr = pView->GetTextRect();
    GMvTextLineBuffer& lb = pView->GetLineBuffer();
    const float dx = tr.Left - float(pView->GetHScrollOffset());
    const float dy = tr.Top - float(lb.GetVScrollOffsetInTwips());
    GRect<float> r(CursorRect.Left + dx, CursorRect.Top + dy, CursorRect.Right + dx, CursorRect.Bottom + dy);
    if (r.Bottom > tr.Bottom && line != NoPosition && lb.IsLineVisible(line, -float(lb.GetVScrollOffsetInTwips())))
        r.Bottom = tr.Bottom;
    if (r.Left < tr.Left || r.Top < tr.Top || r.Right > tr.Right || r.Bottom > tr.Bottom) return;
    r.Right = r.Left + 20;

    GMatrix2D m = matrix;
    GRect<float> q;
    GMv_RecalculateRectToFit16Bit(m, r, &q);
    renderer->SetMatrix(m);
    renderer->SetCxform(cx);

    // Snap the caret to whole device pixels: one pixel wide.
    GPoint<float> local(0, 0), inView, onScreen;
    m.Transform(&inView, local);
    context.ViewportMatrix.Transform(&onScreen, inView);
    onScreen.x = std::floor(onScreen.x + 0.5f);
    GPoint<float> backView, leftLocal, rightLocal;
    context.ViewportMatrix.TransformByInverse(&backView, onScreen);
    m.TransformByInverse(&leftLocal, backView);
    onScreen.x += 1.0f;
    context.ViewportMatrix.TransformByInverse(&backView, onScreen);
    m.TransformByInverse(&rightLocal, backView);
    auto toX = [](float v) -> int16_t {
        const float f = std::floor(v + 0.5f);
        return int16_t(f != f ? 0.0f : std::clamp(f, -32768.0f, 32767.0f));
    };
    auto toY = [](float v) -> int16_t { return int16_t(v != v ? 0.0f : std::clamp(v, -32768.0f, 32767.0f)); };
    const int16_t l = toX(leftLocal.x), rt = toX(rightLocal.x), t = toY(q.Top), b = toY(q.Bottom);
    const int16_t vertices[8] = {l, t, rt, t, l, b, rt, b};
    static const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    renderer->FillStyleColor(cx.Transform(CursorColor));
    renderer->SetVertexData(vertices, 4, GRenderer::Vertex_XY16i, nullptr);
    renderer->SetIndexData(indices, 6, GRenderer::Index_16, nullptr);
    renderer->DrawIndexedTriList(0, 0, 4, 0, 2);
    renderer->SetVertexData(nullptr, 0, GRenderer::Vertex_None, nullptr);
    renderer->SetIndexData(nullptr, 0, GRenderer::Index_None, nullptr);
}

void GMvTextEditorKit::OnDocumentChanged(unsigned notifyMask)
{
    if (notifyMask & (0x002 | 0x100)) {
        if (!(IsReadOnly() && !IsSelectable())) SetCursorPos(0, IsSelectable());
    } else if (CursorPos == NoPosition || CursorPos > TextLength()) {
        SetCursorPos(TextLength(), IsSelectable());
    }
}

void GMvTextEditorKit::CopyToClipboard(unsigned start, unsigned end, bool rich)
{
    if (!pView || !pClipboard || pView->IsPasswordMode()) return;
    GMvStyledText* doc = pView->GetStyledText();
    if (!doc) return;
    const unsigned len = doc->GetLength();
    unsigned b = std::min(std::min(start, end), len), e = std::min(std::max(start, end), len);
    GMvWStringBuffer text;
    doc->GetText(&text, b, e);
    const wchar_t* chars = text.ToWStr() ? text.ToWStr() : L"";
    if (rich) {
        GPtr<GMvStyledText> copy = GPtr<GMvStyledText>::Adopt(doc->CopyStyledText(b, e));
        GMvTextClipboardStyle::SetTextAndStyledText(pClipboard.GetPtr(), chars, text.GetLength(), copy.GetPtr());
    } else {
        pClipboard->SetText(chars, text.GetLength());
    }
}

void GMvTextEditorKit::CutToClipboard(unsigned start, unsigned end, bool rich)
{
    if (!pView || !pClipboard) return;
    // Nothing reaches the clipboard from a password field, so nothing is removed either.
    if (pView->IsPasswordMode()) return;
    GMvStyledText* doc = pView->GetStyledText();
    if (!doc) return;
    const unsigned len = doc->GetLength();
    unsigned b = std::min(std::min(start, end), len), e = std::min(std::max(start, end), len);
    CopyToClipboard(b, e, rich);
    if (!IsReadOnly() && e > b) {
        GMvTextDocView::DeleteTextCommand c{b, e};
        pView->EditCommand(GMvTextDocView::Cmd_DeleteText, &c);
    }
}

unsigned GMvTextEditorKit::PasteFromClipboard(unsigned start, unsigned end, bool rich)
{
    if (!pView || IsReadOnly() || !pClipboard) return NoPosition;
    const unsigned len = TextLength();
    unsigned b = std::min(std::min(start, end), len), e = std::min(std::max(start, end), len);
    unsigned n = 0;
    const GMvStyledText* styled = rich ? GMvTextClipboardStyle::GetStyledText(pClipboard.GetPtr()) : nullptr;
    if (styled) {
        if (styled->GetLength() == 0) return NoPosition;
        SetFlag(Flag_ShiftPressed, false);
        if (b == e) {
            GMvTextDocView::InsertStyledTextCommand c{b, styled};
            n = pView->EditCommand(GMvTextDocView::Cmd_InsertStyledText, &c);
        } else {
            GMvTextDocView::ReplaceTextByStyledTextCommand c{b, e, styled};
            n = pView->EditCommand(GMvTextDocView::Cmd_ReplaceTextByStyledText, &c);
        }
    } else {
        const GMvWStringBuffer& text = pClipboard->GetText();
        if (text.GetLength() == 0 || !text.ToWStr()) return NoPosition;
        SetFlag(Flag_ShiftPressed, false);
        if (b == e) {
            GMvTextDocView::InsertPlainTextCommand c{b, text.ToWStr(), text.GetLength()};
            n = pView->EditCommand(GMvTextDocView::Cmd_InsertPlainText, &c);
        } else {
            GMvTextDocView::ReplaceTextByPlainTextCommand c{b, e, text.ToWStr(), text.GetLength()};
            n = pView->EditCommand(GMvTextDocView::Cmd_ReplaceTextByPlainText, &c);
        }
    }
    return b + n;
}

GMvTextCompositionString* GMvTextEditorKit::CreateCompositionString()
{
    if (pComposition) pComposition->DetachKit();
    pComposition = GPtr<GMvTextCompositionString>::Adopt(new GMvTextCompositionString(this));
    return pComposition.GetPtr();
}

void GMvTextEditorKit::ReleaseCompositionString()
{
    GPtr<GMvTextCompositionString> keep = pComposition;
    pComposition = nullptr;
    if (keep) {
        keep->Reformat();
        keep->DetachKit();
    }
}

unsigned GMvTextEditorKit::TextPos2GlyphPos(unsigned t) const
{
    return GetComposition().TextPos2GlyphPos(t);
}

unsigned GMvTextEditorKit::TextPos2GlyphOffset(unsigned t) const
{
    return GetComposition().TextPos2GlyphOffset(t);
}

unsigned GMvTextEditorKit::GlyphPos2TextPos(unsigned g) const
{
    return GetComposition().GlyphPos2TextPos(g);
}
