#include "movieplayer/textlayout/text_highlighter.h"

#include <algorithm>

#include "movieplayer/textlayout/text_line_buffer.h"

void GMvTextHighlightInfo::Prepend(const GMvTextHighlightInfo& other)
{
    if (other.HasUnderlineStyle()) SetUnderlineStyle(other.GetUnderlineStyle());
    if (other.HasBackgroundColor()) SetBackgroundColor(other.BackgroundColor);
    if (other.HasTextColor()) SetTextColor(other.TextColor);
    if (other.HasUnderlineColor()) SetUnderlineColor(other.UnderlineColor);
}

void GMvTextHighlightInfo::Append(const GMvTextHighlightInfo& other)
{
    if (!HasUnderlineStyle() && other.HasUnderlineStyle()) SetUnderlineStyle(other.GetUnderlineStyle());
    if (!HasBackgroundColor() && other.HasBackgroundColor()) SetBackgroundColor(other.BackgroundColor);
    if (!HasTextColor() && other.HasTextColor()) SetTextColor(other.TextColor);
    if (!HasUnderlineColor() && other.HasUnderlineColor()) SetUnderlineColor(other.UnderlineColor);
}

bool GMvTextHighlightInfo::IsEqualWithFlags(const GMvTextHighlightInfo& other, unsigned mask) const
{
    if ((mask & Flag_UnderlineStyleMask) && GetUnderlineStyle() != other.GetUnderlineStyle()) return false;
    auto same = [&](uint8_t flag, GColor a, GColor b) {
        if (!(mask & flag)) return true;
        const bool x = (Flags & flag) != 0, y = (other.Flags & flag) != 0;
        return x == y && (!x || a.Raw == b.Raw);
    };
    return same(Flag_BackgroundColor, BackgroundColor, other.BackgroundColor) &&
           same(Flag_TextColor, TextColor, other.TextColor) &&
           same(Flag_UnderlineColor, UnderlineColor, other.UnderlineColor);
}

// ---- position iterator ----

GMvTextHighlighterPosIterator::GMvTextHighlighterPosIterator(const GMvTextHighlighter* h, uint32_t start,
                                                             uint32_t end)
    : pHighlighter(h), CurPos(start), EndPos(h ? end : 0)
{
    Update();
}

GMvTextHighlighterPosIterator& GMvTextHighlighterPosIterator::operator+=(unsigned n)
{
    if (IsFinished() || n == 0) return *this;
    CurPos = n > EndPos - CurPos ? EndPos : CurPos + n;
    Update();
    return *this;
}

void GMvTextHighlighterPosIterator::Update()
{
    CurDesc = GMvTextHighlightDesc();
    if (IsFinished()) return;
    for (const GMvTextHighlightDesc& d : pHighlighter->Highlighters) {
        if (d.GlyphNum != 0 && d.ContainsAdjPos(CurPos)) CurDesc.Info.Prepend(d.Info);
    }
    CurDesc.AdjStartPos = CurPos;
    CurDesc.GlyphNum = 1;
}

// ---- range iterator ----

GMvTextHighlighterRangeIterator::GMvTextHighlighterRangeIterator(const GMvTextHighlighter* h, uint32_t start,
                                                                 unsigned mask)
    : pHighlighter(h), CurPos(start), Mask(mask)
{
    NextRange();
}

bool GMvTextHighlighterRangeIterator::IsFinished() const
{
    return !pHighlighter || Index >= pHighlighter->Highlighters.size() || CurRange.GlyphNum == 0;
}

GMvTextHighlighterRangeIterator& GMvTextHighlighterRangeIterator::operator++()
{
    if (!IsFinished()) NextRange();
    return *this;
}

void GMvTextHighlighterRangeIterator::NextRange()
{
    CurRange = GMvTextHighlightDesc();
    CurRange.Offset = -1;
    if (!pHighlighter) return;
    uint32_t p = CurPos;
    for (;;) {
        uint32_t next = 0xFFFFFFFFu;
        bool open = false;
        uint32_t rangeEnd = 0;
        for (const GMvTextHighlightDesc& d : pHighlighter->Highlighters) {
            if (!(d.Info.Flags & Mask) || d.GlyphNum == 0) continue;
            const uint32_t s = d.AdjStartPos, e = d.GetAdjEnd();
            if (s > p) {
                next = std::min(next, s);
                if (open && rangeEnd > next) rangeEnd = next;
            } else if (e <= p) {
                continue;
            } else if (!open) {
                CurRange = d;
                CurRange.AdjStartPos = p;
                rangeEnd = std::min(e, next);
                open = true;
            } else if ((d.Info.Flags & Mask) != Mask) {
                CurRange.Info.Prepend(d.Info);
                rangeEnd = std::min(rangeEnd, e);
                next = rangeEnd;
            }
        }
        if (open) CurRange.GlyphNum = rangeEnd - CurRange.AdjStartPos;
        p = next;
        if (open || next == 0xFFFFFFFFu) break;
    }
    CurPos = p;
}

// ---- highlighter ----

unsigned GMvTextHighlighter::LowerBound(uint32_t id) const
{
    return unsigned(std::lower_bound(Highlighters.begin(), Highlighters.end(), id,
                                     [](const GMvTextHighlightDesc& d, uint32_t v) { return d.Id < v; }) -
                    Highlighters.begin());
}

GMvTextHighlightDesc* GMvTextHighlighter::InsertById(const GMvTextHighlightDesc& desc)
{
    const unsigned i = LowerBound(desc.Id);
    Highlighters.insert(Highlighters.begin() + i, desc);
    return &Highlighters[i];
}

void GMvTextHighlighter::ReleaseStorageIfEmpty()
{
    if (Highlighters.empty() && Highlighters.capacity() >= 2) std::vector<GMvTextHighlightDesc>().swap(Highlighters);
}

GMvTextHighlightDesc* GMvTextHighlighter::CreateNewHighlighter(GMvTextHighlightDesc* desc)
{
    do {
        ++LastId;
    } while (GetHighlighterPtr(LastId));
    desc->Id = LastId;
    Invalidate();
    return InsertById(*desc);
}

GMvTextHighlightDesc* GMvTextHighlighter::CreateHighlighter(const GMvTextHighlightDesc& desc)
{
    Invalidate();
    if (GMvTextHighlightDesc* existing = GetHighlighterPtr(desc.Id)) return existing;
    return InsertById(desc);
}

GMvTextHighlightDesc* GMvTextHighlighter::GetHighlighterPtr(uint32_t id)
{
    const unsigned i = LowerBound(id);
    return i < Highlighters.size() && Highlighters[i].Id == id ? &Highlighters[i] : nullptr;
}

const GMvTextHighlightDesc* GMvTextHighlighter::GetHighlighterPtr(uint32_t id) const
{
    return const_cast<GMvTextHighlighter*>(this)->GetHighlighterPtr(id);
}

GMvTextHighlightDesc GMvTextHighlighter::GetHighlighter(uint32_t id) const
{
    const GMvTextHighlightDesc* d = GetHighlighterPtr(id);
    return d ? *d : GMvTextHighlightDesc();
}

bool GMvTextHighlighter::SetHighlighter(uint32_t id, const GMvTextHighlightInfo& info)
{
    GMvTextHighlightDesc* d = GetHighlighterPtr(id);
    if (!d) return false;
    d->Info = info;
    Invalidate();
    return true;
}

bool GMvTextHighlighter::FreeHighlighter(uint32_t id)
{
    GMvTextHighlightDesc* d = GetHighlighterPtr(id);
    if (!d) return false;
    Highlighters.erase(Highlighters.begin() + (d - Highlighters.data()));
    ReleaseStorageIfEmpty();
    Invalidate();
    return true;
}

void GMvTextHighlighter::Add(GMvTextHighlightDesc& desc)
{
    const uint32_t s = desc.StartPos, e = desc.StartPos + desc.Length;
    bool changed = false;
    for (GMvTextHighlightDesc& d : Highlighters) {
        const uint32_t b = d.StartPos, f = d.StartPos + d.Length;
        if (s < b && b < e) {
            d.StartPos = s;
            d.Length = std::max(e, f) - s;
        } else if (b <= s && s <= f && f < e) {
            d.Length = e - b;
        } else {
            continue;
        }
        d.AdjStartPos = d.StartPos;
        d.GlyphNum = d.Length;
        changed = true;
        Invalidate();
    }
    if (!changed) {
        desc.AdjStartPos = desc.StartPos;
        desc.GlyphNum = desc.Length;
        CreateNewHighlighter(&desc);
    }
}

void GMvTextHighlighter::Remove(const GMvTextHighlightDesc& desc)
{
    const uint32_t s = desc.StartPos, e = desc.StartPos + desc.Length;
    std::vector<GMvTextHighlightDesc> pieces;
    for (size_t i = 0; i < Highlighters.size();) {
        GMvTextHighlightDesc& d = Highlighters[i];
        const uint32_t b = d.StartPos, f = d.StartPos + d.Length;
        if (s <= b && b < e) {
            if (e < f) {
                d.StartPos = e;
                d.Length = f - e;
            } else {
                Highlighters.erase(Highlighters.begin() + i);
                continue;  // the next descriptor took this place
            }
        } else if (b < s && s < f) {
            d.Length = s - b;
            if (e < f) {
                GMvTextHighlightDesc piece = d;
                piece.StartPos = e;
                piece.Length = f - e;
                piece.AdjStartPos = piece.StartPos;
                piece.GlyphNum = piece.Length;
                pieces.push_back(piece);
            }
        }
        d.AdjStartPos = d.StartPos;
        d.GlyphNum = d.Length;
        ++i;
    }
    for (GMvTextHighlightDesc& piece : pieces) CreateNewHighlighter(&piece);
    ReleaseStorageIfEmpty();
    Invalidate();
}

void GMvTextHighlighter::SetSelectColor(const GColor& color)
{
    for (GMvTextHighlightDesc& d : Highlighters) d.Info.BackgroundColor = color;
    Invalidate();
}

bool GMvTextHighlighter::IsAnyCharSelected(uint32_t begin, uint32_t end) const
{
    for (const GMvTextHighlightDesc& d : Highlighters) {
        if (d.ContainsPos(begin) || (d.StartPos >= begin && d.StartPos < end)) return true;
    }
    return false;
}

bool GMvTextHighlighter::HasUnderlineHighlight() const
{
    if (UnderlineCache == 0) {
        const bool any = std::any_of(Highlighters.begin(), Highlighters.end(),
                                     [](const GMvTextHighlightDesc& d) { return d.Info.HasUnderlineStyle(); });
        UnderlineCache = any ? 1 : 255;
    }
    return UnderlineCache == 1;
}

void GMvTextHighlighter::UpdateGlyphIndices(uint32_t compositionPos, uint32_t compositionLength)
{
    CompositionPos = compositionLength ? compositionPos : 0;
    CompositionLen = compositionLength;
    const uint32_t cp = CompositionPos, c = CompositionLen;
    for (GMvTextHighlightDesc& d : Highlighters) {
        d.AdjStartPos = d.StartPos;
        d.GlyphNum = d.Length;
        if (c == 0) continue;
        if (d.Length > 0 && d.ContainsPos(cp)) {
            if (d.Offset < 0)
                d.GlyphNum = d.Length + c;
            else
                d.AdjStartPos = d.StartPos + uint32_t(d.Offset);
        } else if (cp < d.StartPos) {
            d.AdjStartPos = d.StartPos + c;
        }
    }
    Invalidate();
}

namespace {

bool BackgroundRectEmpty(const GRect<float>& r) { return !(r.Left < r.Right && r.Top < r.Bottom); }

void EmitBackgroundRect(const GRect<float>& r, const GRect<float>& view, const GMvTextHighlightDesc& range,
                        std::vector<GMvTextBackgroundRect>* out)
{
    if (!(r.Bottom >= view.Top && r.Top <= view.Bottom && r.Left <= view.Right && r.Right >= view.Left)) return;
    const GRect<float> cut(std::max(r.Left, view.Left), std::max(r.Top, view.Top), std::min(r.Right, view.Right),
                           std::min(r.Bottom, view.Bottom));
    if (BackgroundRectEmpty(cut)) return;
    out->push_back({cut, range.Info.HasBackgroundColor() ? range.Info.BackgroundColor.Raw : 0u});
}

}  // namespace

void GMvTextHighlighter::GetBackgroundRects(const GMvTextLineBuffer& lines, const GRect<float>& view, unsigned start,
                                            float hScroll, float vScroll,
                                            std::vector<GMvTextBackgroundRect>* out) const
{
    const float yOffset = -float(lines.GetVScrollOffsetInTwips());
    for (auto range = GetRangeIterator(start, 0xFFFFFFFFu); !range.IsFinished(); ++range) {
        const uint32_t adjStart = range->AdjStartPos;
        uint64_t remaining = range->GlyphNum;
        GRect<float> prev;
        for (auto it = lines.FindLineByTextPos(adjStart); it.IsValid() && remaining != 0; ++it) {
            if (!lines.IsLineVisible(it.GetIndex(), yOffset)) continue;
            const GMvTextLineBuffer::Line& line = *it;
            const uint32_t textPos = line.GetTextPos();
            unsigned skip = 0;
            const GMvTextLineBuffer::GlyphEntry* glyphs = line.GetGlyphs();
            const unsigned n = line.GetNumGlyphs();
            if (adjStart <= textPos || textPos == 0xFFFFFFFFu) {
                remaining = uint64_t(adjStart) + range->GlyphNum - textPos;
            } else {
                int64_t before = int64_t(adjStart) - textPos;
                for (unsigned i = 0; i < n && before > 0; ++i) {
                    if (glyphs[i].GetLength() == 0) continue;
                    before -= glyphs[i].GetLength();
                    ++skip;
                }
            }
            float x = 0, left = 0, right = 0, depth = 0;
            bool first = true;
            unsigned k = 0;
            for (unsigned i = 0; i < n && remaining != 0; ++i) {
                const float a = float(glyphs[i].GetAdvance());
                const unsigned len = glyphs[i].GetLength();
                if (k >= skip) {
                    if (first) {
                        left = x;
                        right = x + a;
                        depth = float(line.GetHeight()) + float(std::max(line.GetLeading(), 0));
                        first = false;
                    } else {
                        left = std::min(left, std::min(x, x + a));
                        right = std::max(right, std::max(x, x + a));
                    }
                    remaining = len > remaining ? 0 : remaining - len;
                }
                if (len > 0) ++k;
                x += a;
            }
            GRect<float> r;
            if (!first) {
                const float dx = float(line.GetOffsetX()) + view.Left - hScroll;
                r.Left = left + dx;
                r.Right = right + dx;
                r.Top = float(line.GetOffsetY()) + view.Top - vScroll;
                r.Bottom = r.Top + depth;
            }
            if (!BackgroundRectEmpty(prev)) {
                if (prev.Bottom < r.Top && r.Top <= prev.Bottom + 20.0f && r.Right >= prev.Left &&
                    r.Left <= prev.Right)
                    prev.Bottom = r.Top;
                EmitBackgroundRect(prev, view, *range, out);
            }
            prev = r;
        }
        if (!BackgroundRectEmpty(prev)) EmitBackgroundRect(prev, view, *range, out);
    }
}
