// Geometric questions asked of a formatted view: characters, lines and the
// caret under a point, character boxes, line metrics and text, links.

#include <algorithm>
#include <cstring>

#include "movieplayer/textlayout/text_doc_view.h"

namespace {

using GlyphEntry = GMvTextLineBuffer::GlyphEntry;

constexpr float QueryInset = float(GMvTextDocView::TextInset);

// Index of the glyph under xx (line space, twips), the characters before
// it and its left edge; false when xx lies past every glyph.
bool FindGlyphAt(const GMvTextLineBuffer::Line& line, float xx, unsigned* glyph, unsigned* chars)
{
    const GlyphEntry* g = line.GetGlyphs();
    float sum = 0;
    unsigned count = 0;
    for (unsigned i = 0; i < line.GetNumGlyphs(); ++i) {
        sum += float(g[i].GetAdvance());
        if (sum > xx) {
            *glyph = i;
            *chars = count;
            return true;
        }
        count += g[i].GetLength();
    }
    return false;
}

}  // namespace

GPoint<float> GMvTextDocView::ToTextSpace(float x, float y) const
{
    const GRect<float>& tr = LineBuffer.GetVisibleRect();
    return GPoint<float>(x - (tr.Left - ViewRect.Left),
                         y - (tr.Top - ViewRect.Top) + float(LineBuffer.GetVScrollOffsetInTwips()));
}

unsigned GMvTextDocView::GetCharIndexAtPoint(float x, float y)
{
    ForceReformat();
    const GPoint<float> p = ToTextSpace(x, y);
    const GMvTextLineBuffer::Iterator it = LineBuffer.FindLineAtYOffset(p.y);
    if (!it.IsValid()) return NoPosition;
    const GMvTextLineBuffer::Line& line = *it;
    // The horizontal scroll counts here as in every point query: without it
    // a scrolled field names the character that was under the point before
    // the scroll, and disagrees with the caret and link queries at the same
    // point (a click would select one character and follow another's link).
    const float ax = p.x + float(GetHScrollOffset());
    const float lx = float(line.GetOffsetX());
    if (ax < lx || ax > lx + float(line.GetWidth())) return NoPosition;
    unsigned glyph = 0, chars = 0;
    if (!FindGlyphAt(line, ax - lx, &glyph, &chars)) return NoPosition;
    return line.GetTextPos() + chars;
}

unsigned GMvTextDocView::GetLineIndexAtPoint(float x, float y)
{
    // The same text-space point as the character and caret queries, inset
    // included: otherwise a point 2 pixels above the text would report line
    // 0 while the character query at that point reports none.
    ForceReformat();
    const GMvTextLineBuffer::Iterator it = LineBuffer.FindLineAtYOffset(ToTextSpace(x, y).y);
    return it.IsValid() ? it.GetIndex() : NoPosition;
}

unsigned GMvTextDocView::GetCursorPosAtPoint(float x, float y)
{
    ForceReformat();
    const unsigned n = LineBuffer.GetSize();
    if (n == 0) return 0;
    const GRect<float>& tr = LineBuffer.GetVisibleRect();
    const float ay = y - (tr.Top - ViewRect.Top);
    const GPoint<float> p = ToTextSpace(x, y);
    const GMvTextLineBuffer::Iterator it = LineBuffer.FindLineAtYOffset(p.y);
    const unsigned line = it.IsValid() ? it.GetIndex() : (ay > 0 ? n - 1 : 0);
    const unsigned pos = GetCursorPosInLineByOffset(line, p.x);
    return pos == NoPosition ? 0 : pos;
}

unsigned GMvTextDocView::GetCursorPosInLine(unsigned line, float x)
{
    ForceReformat();
    if (line >= LineBuffer.GetSize()) return NoPosition;
    return GetCursorPosInLineByOffset(line, x);
}

unsigned GMvTextDocView::GetCursorPosInLineByOffset(unsigned lineIndex, float x) const
{
    const GMvTextLineBuffer::Line* line = LineBuffer.GetLine(lineIndex);
    if (!line) return NoPosition;
    const float xx = float(GetHScrollOffset()) + x - float(line->GetOffsetX());
    const GlyphEntry* g = line->GetGlyphs();
    float sum = 0;
    unsigned count = 0;
    for (unsigned i = 0; i < line->GetNumGlyphs(); ++i) {
        const float adv = float(g[i].GetAdvance());
        if (xx < sum + adv) {
            // Past the middle of a glyph the caret goes after it; never
            // after a new line, which would put it on the next line.
            if (xx - sum > adv * 0.5f && !g[i].IsNewLineChar()) count += g[i].GetLength();
            break;
        }
        if (!g[i].IsNewLineChar()) count += g[i].GetLength();
        sum += adv;
    }
    return line->GetTextPos() + count;
}

// Line records count the characters of an open composition; callers ask and
// are answered in document positions, as GetLineText converts.
unsigned GMvTextDocView::GetLineIndexOfChar(unsigned pos)
{
    ForceReformat();
    const GMvTextLineBuffer::Iterator it = LineBuffer.FindLineByTextPos(TextPos2GlyphPos(pos));
    return it.IsValid() ? it.GetIndex() : NoPosition;
}

bool GMvTextDocView::GetCharBoundaries(GRect<float>* out, unsigned pos)
{
    if (!out || !pDocument) return false;
    ForceReformat();
    if (pos >= pDocument->GetLength()) return false;
    GMvTextLineBuffer::Iterator it = LineBuffer.FindLineByTextPos(pos);
    if (!it.IsValid()) return false;
    // A position at a line's end belongs to the next line.
    if (pos - it->GetTextPos() >= it->GetTextLength()) {
        const GMvTextLineBuffer::Line* next = LineBuffer.GetLine(it.GetIndex() + 1);
        if (!next || next->GetTextPos() != pos) return false;
        ++it;
    }
    const GMvTextLineBuffer::Line& line = *it;
    const unsigned k = pos - line.GetTextPos();
    const GlyphEntry* g = line.GetGlyphs();
    float sum = 0;
    unsigned count = 0;
    for (unsigned i = 0; i < line.GetNumGlyphs(); ++i) {
        if (g[i].GetLength() > 0 && count == k) {
            if (g[i].IsNewLineChar()) return false;
            out->Left = sum + QueryInset;
            out->Right = out->Left + float(g[i].GetAdvance());
            out->Top = float(line.GetOffsetY()) + QueryInset;
            out->Bottom = out->Top + float(line.GetHeight());
            return true;
        }
        count += g[i].GetLength();
        sum += float(g[i].GetAdvance());
        if (count > k) return false;
    }
    return false;
}

bool GMvTextDocView::GetExactCharBoundaries(GRect<float>* out, unsigned pos)
{
    if (!out || !pDocument) return false;
    ForceReformat();
    if (pos > pDocument->GetLength()) return false;
    GMvTextLineBuffer::Iterator it = LineBuffer.FindLineByTextPos(pos);
    if (!it.IsValid()) return false;
    if (pos - it->GetTextPos() >= it->GetTextLength()) {
        const GMvTextLineBuffer::Line* next = LineBuffer.GetLine(it.GetIndex() + 1);
        if (next && next->GetTextPos() == pos) ++it;
    }
    const GMvTextLineBuffer::Line& line = *it;
    const unsigned k = pos - line.GetTextPos();
    float sum = 0;
    unsigned count = 0;
    for (GMvTextLineBuffer::GlyphIterator gi = line.Begin(); !gi.IsFinished(); ++gi) {
        const GlyphEntry& g = gi.GetGlyph();
        // The null that ends the text stands for no character but has a box.
        const bool target = count == k && (g.GetLength() > 0 || g.IsNewLineChar());
        if (target) {
            if (gi.HasImage()) {
                const GMvTextImageDesc* img = gi.GetImage();
                out->Left = sum + QueryInset - float(img->BaseLineX);
                out->Right = out->Left + float(img->ScreenWidth);
                out->Top = float(line.GetOffsetY()) + QueryInset - float(img->BaseLineY);
                out->Bottom = out->Top + float(img->ScreenHeight);
                return true;
            }
            const auto* h = static_cast<const GMvFontHandle*>(gi.GetFontHandle());
            const GMvFont* font = h ? h->GetFont() : nullptr;
            if (!font) return false;
            const float scale = PixelsToTwips(g.GetFontSize()) / 1024.0f;
            GRect<float> b;
            font->GetGlyphBounds(g.GetIndex() == 0xFFFF ? GMvFont::InvalidGlyph : g.GetIndex(), &b);
            if (g.IsNewLineChar()) b.Right = b.Left + (b.Right - b.Left) / 3.0f;
            out->Left = b.Left * scale + sum + QueryInset;
            out->Right = b.Right * scale + sum + QueryInset;
            out->Top = float(line.GetOffsetY()) + float(line.GetBaseLineOffset()) - scale * font->GetAscent() +
                       QueryInset;
            out->Bottom = out->Top + scale * (font->GetAscent() + font->GetDescent());
            return true;
        }
        count += g.GetLength();
        sum += float(g.GetAdvance());
        if (count > k) return false;
    }
    return false;
}

bool GMvTextDocView::GetLineMetrics(unsigned lineIndex, LineMetrics* out)
{
    if (!out) return false;
    ForceReformat();
    const GMvTextLineBuffer::Line* line = LineBuffer.GetLine(lineIndex);
    if (!line) return false;
    out->Width = line->GetWidth();
    out->Height = line->GetHeight();
    out->Ascent = line->GetBaseLineOffset();
    out->Descent = line->GetHeight() > line->GetBaseLineOffset() ? line->GetHeight() - line->GetBaseLineOffset() : 0;
    out->FirstCharXOffset = line->GetOffsetX();
    out->Leading = line->GetLeading();
    return true;
}

const wchar_t* GMvTextDocView::GetLineText(unsigned lineIndex, unsigned* length)
{
    if (!length || !pDocument) return nullptr;
    ForceReformat();
    const GMvTextLineBuffer::Line* line = LineBuffer.GetLine(lineIndex);
    if (!line || line->GetTextPos() == NoPosition) return nullptr;
    // Line positions count composition characters; the paragraph does not.
    const unsigned pos = GlyphPos2TextPos(line->GetTextPos());
    unsigned inPara = 0;
    const int pi = pDocument->GetParagraphByIndex(pos, &inPara);
    const GMvTextParagraph* para = pi >= 0 ? pDocument->GetParagraph(unsigned(pi)) : nullptr;
    if (!para || !para->GetText() || inPara > para->GetSize()) return nullptr;
    *length = std::min(line->GetTextLength(), para->GetSize() - inPara);
    return para->GetText() + inPara;
}

unsigned GMvTextDocView::GetLineLength(unsigned lineIndex, bool* endsWithNewLine)
{
    ForceReformat();
    const GMvTextLineBuffer::Line* line = LineBuffer.GetLine(lineIndex);
    if (endsWithNewLine) *endsWithNewLine = line && line->HasNewLine();
    if (!line) return NoPosition;
    return GlyphPos2TextPos(line->GetTextPos() + line->GetTextLength()) - GlyphPos2TextPos(line->GetTextPos());
}

unsigned GMvTextDocView::GetLineOffset(unsigned lineIndex)
{
    ForceReformat();
    const GMvTextLineBuffer::Line* line = LineBuffer.GetLine(lineIndex);
    return line ? GlyphPos2TextPos(line->GetTextPos()) : NoPosition;
}

unsigned GMvTextDocView::GetFirstCharInParagraph(unsigned pos)
{
    if (!pDocument) return NoPosition;
    ForceReformat();
    unsigned inPara = 0;
    if (pDocument->GetParagraphByIndex(pos, &inPara) < 0) return NoPosition;
    return pos - inPara;
}

bool GMvTextDocView::IsUrlAtPoint(float x, float y, GRange* range)
{
    if (!pDocument) return false;
    ForceReformat();
    const GPoint<float> p = ToTextSpace(x, y);
    const GMvTextLineBuffer::Iterator it = LineBuffer.FindLineAtYOffset(p.y);
    if (!it.IsValid()) return false;
    const GMvTextLineBuffer::Line& line = *it;
    const float ax = p.x + float(GetHScrollOffset());
    const float lx = float(line.GetOffsetX());
    if (ax < lx || ax > lx + float(line.GetWidth())) return false;
    unsigned glyph = 0, chars = 0;
    if (!FindGlyphAt(line, ax - lx, &glyph, &chars)) return false;
    if (!line.GetGlyphs()[glyph].HasFlag(GlyphEntry::Flag_Url)) return false;
    if (!range) return true;

    *range = GRange(0, 0);
    const unsigned pos = GlyphPos2TextPos(line.GetTextPos() + chars);
    unsigned inPara = 0;
    const int pi = pDocument->GetParagraphByIndex(pos, &inPara);
    const GMvTextParagraph* para = pi >= 0 ? pDocument->GetParagraph(unsigned(pi)) : nullptr;
    const GMvTextFormat* own = para ? para->GetTextFormatPtr(inPara) : nullptr;
    if (!own || !own->IsUrlSet()) return true;
    const char* url = own->GetUrl().ToCStr();
    const GMvTextParagraph::FormatRunArray& runs = para->GetFormatRuns();
    const int64_t start = para->GetStartIndex();
    for (unsigned i = 0; i < runs.Count(); ++i) {
        const auto& run = runs[i];
        const int64_t runStart = start + run.Index;
        const int64_t rangeEnd = int64_t(range->Index) + range->Length;
        const GMvTextFormat* f = run.Data.GetPtr();
        if (f && f->IsUrlSet() && std::strcmp(f->GetUrl().ToCStr(), url) == 0) {
            if (runStart <= rangeEnd) {
                range->Length += run.Length;
            } else {
                if (int64_t(pos) < runStart) break;
                *range = GRange(int32_t(runStart), run.Length);
            }
        } else {
            if (int64_t(pos) < runStart) break;
            *range = GRange(0, 0);
        }
    }
    return true;
}
