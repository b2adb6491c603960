#include "movieplayer/textlayout/text_line_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "movieplayer/binding/font_manager.h"
#include "movieplayer/display/display_context.h"
#include "movieplayer/fonts/batch_package.h"
#include "movieplayer/fonts/font.h"
#include "movieplayer/fonts/font_cache_manager.h"
#include "movieplayer/fonts/texture_glyph.h"
#include "movieplayer/shape/shape.h"
#include "movieplayer/style/fill_style.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/textlayout/text_format.h"

namespace {

constexpr unsigned LineSlotAlign = alignof(GMvTextLineBuffer::GMvFormatDataEntry);

unsigned RoundUpToSlot(unsigned n) { return (n + LineSlotAlign - 1) & ~(LineSlotAlign - 1); }

// Truncation toward zero that saturates instead of overflowing.
int64_t LineTruncScaled(double v, double factor)
{
    const double r = std::trunc(v * factor);
    if (!(r == r)) return 0;
    if (r > 9.0e18) return int64_t(9.0e18);
    if (r < -9.0e18) return -int64_t(9.0e18);
    return int64_t(r);
}

}  // namespace

// ---- glyph entries ----

void GMvTextLineBuffer::GlyphEntry::SetAdvance(int a)
{
    const unsigned mag = a < 0 ? unsigned(-int64_t(a)) : unsigned(a);
    Advance = uint16_t(mag);
    if (a < 0)
        SetFlag(Flag_NegAdvance);
    else
        ClearFlag(Flag_NegAdvance);
}

void GMvTextLineBuffer::GlyphEntry::SetFontSize(float px)
{
    if (!(px > 0)) px = 0;
    const double sixteenths = std::trunc(double(px) * 16.0);
    unsigned v;
    if (px < 256.0f && std::fmod(sixteenths, 16.0) != 0) {
        v = unsigned(sixteenths);
        SetFlag(Flag_FractionalFontSize);
    } else {
        v = px >= 4096.0f ? 0xFFFu : unsigned(px);
        ClearFlag(Flag_FractionalFontSize);
    }
    SizeAndLength = uint16_t((SizeAndLength & 0xF000u) | (v & 0xFFFu));
}

// ---- lines ----

void GMvTextLineBuffer::Line::SetParagraphId(uint32_t id)
{
    if (IsShort())
        D.Short.ParagraphId = id;
    else
        D.Long.ParagraphId = id;
}

uint32_t GMvTextLineBuffer::Line::GetTextPos() const
{
    if (!IsShort()) return D.Long.TextPos;
    const uint32_t p = D.Short.TextPosAndLength & 0xFFFFFFu;
    return p == 0xFFFFFFu ? 0xFFFFFFFFu : p;
}

void GMvTextLineBuffer::Line::SetTextPos(uint32_t pos)
{
    if (IsShort())
        D.Short.TextPosAndLength = (D.Short.TextPosAndLength & 0xFF000000u) | (pos & 0xFFFFFFu);
    else
        D.Long.TextPos = pos;
}

unsigned GMvTextLineBuffer::Line::GetTextLength() const
{
    return IsShort() ? D.Short.TextPosAndLength >> 24 : D.Long.TextLength;
}

void GMvTextLineBuffer::Line::SetTextLength(unsigned n)
{
    if (IsShort())
        D.Short.TextPosAndLength = (D.Short.TextPosAndLength & 0xFFFFFFu) | ((n & 0xFFu) << 24);
    else
        D.Long.TextLength = n;
}

void GMvTextLineBuffer::Line::SetOffsetX(int32_t x)
{
    if (IsShort())
        D.Short.OffsetX = x;
    else
        D.Long.OffsetX = x;
}

void GMvTextLineBuffer::Line::SetOffsetY(int32_t y)
{
    if (IsShort())
        D.Short.OffsetY = y;
    else
        D.Long.OffsetY = y;
}

void GMvTextLineBuffer::Line::SetWidth(unsigned w)
{
    if (IsShort())
        D.Short.Width = uint16_t(w);
    else
        D.Long.Width = w;
}

void GMvTextLineBuffer::Line::SetHeight(unsigned h)
{
    if (IsShort())
        D.Short.Height = uint16_t(h);
    else
        D.Long.Height = h;
}

void GMvTextLineBuffer::Line::SetParagraphModId(unsigned id)
{
    if (IsShort())
        D.Short.ParagraphModId = uint16_t(id);
    else
        D.Long.ParagraphModId = uint16_t(id);
}

void GMvTextLineBuffer::Line::SetBaseLineOffset(unsigned b)
{
    if (IsShort())
        D.Short.BaseLine = uint16_t(b);
    else
        D.Long.BaseLine = uint16_t(b);
}

void GMvTextLineBuffer::Line::SetLeading(int l)
{
    if (IsShort())
        D.Short.Leading = int8_t(l);
    else
        D.Long.Leading = int16_t(l);
}

void GMvTextLineBuffer::Line::SetNumGlyphs(unsigned n)
{
    if (IsShort())
        D.Short.GlyphCount = uint8_t(n);
    else
        D.Long.GlyphCount = n;
}

GMvTextLineBuffer::GlyphEntry* GMvTextLineBuffer::Line::GetGlyphs()
{
    return reinterpret_cast<GlyphEntry*>(reinterpret_cast<uint8_t*>(this) +
                                         (IsShort() ? ShortFixedSize : LongFixedSize));
}

GMvTextLineBuffer::GMvFormatDataEntry* GMvTextLineBuffer::Line::GetFormatData()
{
    return reinterpret_cast<GMvFormatDataEntry*>(reinterpret_cast<uint8_t*>(this) +
                                                 GetFormatDataOffset(GetNumGlyphs(), GetLineType()));
}

unsigned GMvTextLineBuffer::Line::GetFormatDataCapacity() const
{
    const unsigned offset = GetFormatDataOffset(GetNumGlyphs(), GetLineType());
    const unsigned size = GetMemSize();
    return size > offset ? (size - offset) / unsigned(sizeof(GMvFormatDataEntry)) : 0;
}

bool GMvTextLineBuffer::Line::HasNewLine() const
{
    const unsigned n = GetNumGlyphs();
    if (n == 0) return false;
    const GlyphEntry& last = GetGlyphs()[n - 1];
    return last.IsNewLineChar() && last.GetLength() > 0;
}

GMvTextLineBuffer::GlyphIterator GMvTextLineBuffer::Line::Begin() const { return GlyphIterator(*this, nullptr); }

GMvTextLineBuffer::GlyphIterator GMvTextLineBuffer::Line::Begin(const GMvTextHighlighter* highlighter) const
{
    return GlyphIterator(*this, highlighter);
}

void GMvTextLineBuffer::Line::Release()
{
    if (!HasRefs()) return;
    GMvFormatDataEntry* data = GetFormatData();
    ReleasePartOfLine(GetGlyphs(), GetNumGlyphs(), data, data + GetFormatDataCapacity());
    SetNumGlyphs(0);
}

// ---- glyph iterator ----

GMvTextLineBuffer::GlyphIterator::GlyphIterator(const Line& line, const GMvTextHighlighter* highlighter)
    : pGlyph(line.GetGlyphs()), pEnd(line.GetGlyphs() + line.GetNumGlyphs()), pFormatData(line.GetFormatData()),
      pFormatDataEnd(line.GetFormatData() + line.GetFormatDataCapacity())
{
    if (highlighter) HighlighterIter = highlighter->GetPosIterator(line.GetTextPos(), 0xFFFFFFFFu);
    UpdateDesc();
}

void GMvTextLineBuffer::GlyphIterator::UpdateDesc()
{
    pImage = nullptr;
    if (IsFinished()) return;
    const GlyphEntry& g = *pGlyph;
    if (g.HasFlag(GlyphEntry::Flag_NextFormat)) {
        // A record that claims more slots than it holds reads no further.
        if (g.HasFlag(GlyphEntry::Flag_FontHandle) && pFormatData < pFormatDataEnd) pFont = (pFormatData++)->pFont;
        if (g.HasFlag(GlyphEntry::Flag_Color) && pFormatData < pFormatDataEnd)
            Color = OrigColor = GColor((pFormatData++)->ColorV);
        if (g.HasFlag(GlyphEntry::Flag_Image) && pFormatData < pFormatDataEnd) pImage = (pFormatData++)->pImage;
    }
    if (g.HasFlag(GlyphEntry::Flag_Underline)) {
        Underline = GMvTextHighlightInfo::Underline_Single;
        UnderlineColor = Color;
    } else {
        Underline = GMvTextHighlightInfo::Underline_None;
    }
    if (!HighlighterIter.IsFinished()) {
        Color = OrigColor;
        if (g.GetLength() > 0 || g.HasFlag(GlyphEntry::Flag_WordWrapSeparator)) {
            const GMvTextHighlightInfo& info = HighlighterIter->Info;
            if (info.HasTextColor()) Color = info.TextColor;
            if (info.HasUnderlineStyle()) Underline = info.GetUnderlineStyle();
            UnderlineColor = info.HasUnderlineColor() ? info.UnderlineColor : Color;
        }
    }
}

GMvTextLineBuffer::GlyphIterator& GMvTextLineBuffer::GlyphIterator::operator++()
{
    if (IsFinished()) return *this;
    if (PendingChars == 0) PendingChars = pGlyph->GetLength();
    ++pGlyph;
    if (!IsFinished() && pGlyph->GetLength() > 0 && PendingChars != 0 && !HighlighterIter.IsFinished()) {
        HighlighterIter += PendingChars;
        PendingChars = 0;
    }
    UpdateDesc();
    return *this;
}

// ---- inserter ----

GMvTextLineBuffer::GMvFormatDataEntry* GMvTextLineBuffer::GlyphInserter::NextSlot()
{
    return FormatDataIndex < FormatDataCapacity ? &pFormatData[FormatDataIndex++] : nullptr;
}

bool GMvTextLineBuffer::GlyphInserter::AddFontHandle(GRefCountNTSImpl* font)
{
    GMvFormatDataEntry* slot = NextSlot();
    if (!slot) return false;
    slot->pFont = font;
    if (font) font->AddRef();
    return true;
}

bool GMvTextLineBuffer::GlyphInserter::AddColor(GColor color)
{
    GMvFormatDataEntry* slot = NextSlot();
    if (!slot) return false;
    slot->ColorV = color.Raw;
    return true;
}

bool GMvTextLineBuffer::GlyphInserter::AddImage(GMvTextImageDesc* image)
{
    GMvFormatDataEntry* slot = NextSlot();
    if (!slot) return false;
    slot->pImage = image;
    if (image) image->AddRef();
    return true;
}

void GMvTextLineBuffer::GlyphInserter::ResetTo(const GlyphInserter& saved)
{
    if (saved.GlyphIndex < GlyphIndex && GlyphsCount > 0) {
        ReleasePartOfLine(pGlyphs + saved.GlyphIndex, GlyphIndex - saved.GlyphIndex,
                          pFormatData + saved.FormatDataIndex, pFormatData + FormatDataIndex);
        // Entries left behind would otherwise still claim slots that later
        // glyphs reuse, and a release of the whole line would misread them.
        std::memset(static_cast<void*>(pGlyphs + saved.GlyphIndex), 0,
                    (GlyphIndex - saved.GlyphIndex) * sizeof(GlyphEntry));
    }
    pGlyphs = saved.pGlyphs;
    pFormatData = saved.pFormatData;
    GlyphIndex = saved.GlyphIndex;
    GlyphsCount = saved.GlyphsCount;
    FormatDataIndex = saved.FormatDataIndex;
}

// ---- allocator ----

GMvTextLineBuffer::Line* GMvTextLineBuffer::TextLineAllocator::AllocLine(unsigned size, LineType type)
{
    const unsigned fixed = type == Line_Short ? ShortFixedSize : LongFixedSize;
    if (size < fixed || size > Line::Header_SizeMask || !pHeap) return nullptr;
    GAllocDebugInfo info{324};
    void* p = pHeap->Alloc(size, LineSlotAlign, &info);
    if (!p) return nullptr;
    std::memset(p, 0, fixed);
    Line* line = static_cast<Line*>(p);
    line->D.Short.Header = size | Line::Header_HasRefs | (type == Line_Short ? Line::Header_Short : 0u);
    return line;
}

void GMvTextLineBuffer::TextLineAllocator::FreeLine(Line* line)
{
    if (!line) return;
    line->Release();
    GMemoryHeap::Free(line);
}

// ---- buffer ----

GMvTextLineBuffer::GMvTextLineBuffer(GMemoryHeap* heap) : LineAllocator(heap ? heap : GMemory::pGlobalHeap) {}

GMvTextLineBuffer::~GMvTextLineBuffer()
{
    ResetCache();
    Geom.InvalidateCache();
    ClearLines();
    ReleaseHeldLines();
}

unsigned GMvTextLineBuffer::GetFormatDataOffset(unsigned glyphs, LineType type)
{
    const unsigned fixed = type == Line_Short ? ShortFixedSize : LongFixedSize;
    return RoundUpToSlot(fixed + glyphs * unsigned(sizeof(GlyphEntry)));
}

unsigned GMvTextLineBuffer::CalcLineSize(unsigned glyphs, unsigned formatData, LineType type)
{
    return GetFormatDataOffset(glyphs, type) + formatData * unsigned(sizeof(GMvFormatDataEntry));
}

void GMvTextLineBuffer::ReleasePartOfLine(GlyphEntry* first, unsigned count, GMvFormatDataEntry* data,
                                          const GMvFormatDataEntry* dataEnd)
{
    for (unsigned i = 0; i < count; ++i) {
        const GlyphEntry& g = first[i];
        if (!g.HasFlag(GlyphEntry::Flag_NextFormat)) continue;
        if (g.HasFlag(GlyphEntry::Flag_FontHandle) && data < dataEnd) {
            if (data->pFont) data->pFont->Release();
            data->pFont = nullptr;
            ++data;
        }
        if (g.HasFlag(GlyphEntry::Flag_Color) && data < dataEnd) ++data;
        if (g.HasFlag(GlyphEntry::Flag_Image) && data < dataEnd) {
            if (data->pImage) data->pImage->Release();
            data->pImage = nullptr;
            ++data;
        }
    }
}

GMvTextLineBuffer::Line* GMvTextLineBuffer::InsertNewLine(unsigned index, unsigned glyphs, unsigned formatData,
                                                          LineType type)
{
    if (index > Lines.size()) return nullptr;
    if (type == Line_Short && glyphs > 0xFF) return nullptr;
    // Sizes must fit the header's 28 bits; refuse counts that would not.
    if (glyphs > (Line::Header_SizeMask >> 4) || formatData > (Line::Header_SizeMask >> 4)) return nullptr;
    Line* line = LineAllocator.AllocLine(CalcLineSize(glyphs, formatData, type), type);
    if (!line) return nullptr;
    line->SetNumGlyphs(glyphs);
    // Slots start empty so releasing a half-filled line is harmless.
    std::memset(static_cast<void*>(line->GetFormatData()), 0, formatData * sizeof(GMvFormatDataEntry));
    std::memset(static_cast<void*>(line->GetGlyphs()), 0, glyphs * sizeof(GlyphEntry));
    Lines.insert(Lines.begin() + index, line);
    return line;
}

void GMvTextLineBuffer::RemoveLines(unsigned index, unsigned count)
{
    if (index > Lines.size() || count > Lines.size() - index) return;
    if (HoldRemoved)
        HeldLines.insert(HeldLines.end(), Lines.begin() + index, Lines.begin() + index + count);
    else
        for (unsigned i = index; i < index + count; ++i) LineAllocator.FreeLine(Lines[i]);
    Lines.erase(Lines.begin() + index, Lines.begin() + index + count);
    if (Lines.empty() && Lines.capacity() >= 2 && !HoldRemoved) LineArray().swap(Lines);
}

void GMvTextLineBuffer::ReleaseHeldLines()
{
    HoldRemoved = false;
    for (Line* line : HeldLines) LineAllocator.FreeLine(line);
    HeldLines.clear();
    if (Lines.empty() && Lines.capacity() >= 2) LineArray().swap(Lines);
}

GMvTextLineBuffer::Line* GMvTextLineBuffer::GetLine(unsigned i)
{
    if (i >= Lines.size()) return nullptr;
    Geom.InvalidateCache();  // the caller may change it
    return Lines[i];
}

void GMvTextLineBuffer::Scale(float factor)
{
    const double f = factor;
    for (Line* line : Lines) {
        line->SetLeading(int(LineTruncScaled(line->GetLeading(), f)));
        line->SetWidth(unsigned(LineTruncScaled(line->GetWidth(), f)));
        line->SetHeight(unsigned(LineTruncScaled(line->GetHeight(), f)));
        line->SetBaseLineOffset(unsigned(LineTruncScaled(line->GetBaseLineOffset(), f)));
        line->SetOffsetX(int32_t(LineTruncScaled(line->GetOffsetX(), f)));
        line->SetOffsetY(int32_t(LineTruncScaled(line->GetOffsetY(), f)));
        GlyphEntry* g = line->GetGlyphs();
        for (unsigned i = 0, n = line->GetNumGlyphs(); i < n; ++i) {
            g[i].SetAdvance(int(LineTruncScaled(g[i].GetAdvance(), f)));
            g[i].SetFontSize(float(double(g[i].GetFontSize()) * f));
        }
    }
    Geom.InvalidateCache();
}

void GMvTextLineBuffer::SetFirstVisibleLine(unsigned line)
{
    Geom.FirstVisibleLinePos = line;
    Geom.InvalidateCache();
}

int GMvTextLineBuffer::GetVScrollOffsetInTwips() const
{
    const unsigned first = Geom.FirstVisibleLinePos;
    if (first == 0 || first >= Lines.size()) return 0;
    return Lines[first]->GetOffsetY() - Lines[0]->GetOffsetY();
}

unsigned GMvTextLineBuffer::GetMinLineHeight() const
{
    if (Lines.empty()) return 0;
    unsigned h = 0xFFFFFFFFu;
    for (const Line* line : Lines) h = std::min(h, line->GetHeight());
    return h;
}

bool GMvTextLineBuffer::IsLineVisible(unsigned index, float yOffset) const
{
    if (index >= Lines.size()) return false;
    const Line& line = *Lines[index];
    const float h = Geom.VisibleRect.Bottom - Geom.VisibleRect.Top + 20.0f;
    const unsigned first = Geom.FirstVisibleLinePos;
    if (index == first) return h >= float(line.GetOffsetY()) + yOffset;
    if (index < first) return false;
    return h >= float(line.GetOffsetY()) + float(line.GetHeight()) + yOffset;
}

bool GMvTextLineBuffer::IsPartiallyVisible(float yOffset) const
{
    const Line* line = GetLine(Geom.FirstVisibleLinePos);
    if (!line || line->GetWidth() == 0 || line->GetHeight() == 0) return false;
    const float h = Geom.VisibleRect.Bottom - Geom.VisibleRect.Top + 20.0f;
    const float top = float(line->GetOffsetY()) + yOffset;
    return top <= h && top + float(line->GetHeight()) > h;
}

GMvTextLineBuffer::Iterator GMvTextLineBuffer::FindLineByTextPos(uint32_t pos) const
{
    if (Lines.empty()) return Iterator();
    auto before = [](const Line* line, uint32_t p) {
        const uint64_t start = line->GetTextPos();
        return start + line->GetTextLength() <= p && start < p;
    };
    unsigned i = unsigned(std::lower_bound(Lines.begin(), Lines.end(), pos, before) - Lines.begin());
    if (i >= Lines.size()) i = unsigned(Lines.size() - 1);
    const uint64_t start = Lines[i]->GetTextPos();
    if (start <= pos && pos <= start + Lines[i]->GetTextLength())
        return Iterator(this, i, -float(GetVScrollOffsetInTwips()),
                        (Geom.Flags & GMvLineBufferGeometry::Flag_NoClipping) != 0);
    return Iterator();
}

namespace {

bool LineCoversY(const GMvTextLineBuffer::Line& line, float y)
{
    const float top = float(line.GetOffsetY());
    return y >= top && y < top + float(line.GetHeight()) + float(line.GetLeading());
}

}  // namespace

GMvTextLineBuffer::Iterator GMvTextLineBuffer::FindLineAtYOffset(float y) const
{
    if (Lines.empty()) return Iterator();
    auto before = [](const Line* line, float v) {
        return !LineCoversY(*line, v) && int64_t(double(v) - double(line->GetOffsetY())) > 0;
    };
    unsigned i = unsigned(std::lower_bound(Lines.begin(), Lines.end(), y, before) - Lines.begin());
    if (i >= Lines.size()) i = unsigned(Lines.size() - 1);
    if (!LineCoversY(*Lines[i], y)) return Iterator();
    return Iterator(this, i, -float(GetVScrollOffsetInTwips()),
                    (Geom.Flags & GMvLineBufferGeometry::Flag_NoClipping) != 0);
}

GMvTextLineBuffer::Iterator GMvTextLineBuffer::FindLineAtOffset(const GPoint<float>& p) const
{
    const Iterator found = FindLineAtYOffset(p.y);
    if (!found.IsValid()) return Iterator();
    const int32_t rowY = Lines[found.GetIndex()]->GetOffsetY();
    for (unsigned i = found.GetIndex(); i < Lines.size() && Lines[i]->GetOffsetY() == rowY; ++i) {
        const float x = float(Lines[i]->GetOffsetX());
        if (x <= p.x && p.x < x + float(Lines[i]->GetWidth()))
            return Iterator(this, i, -float(GetVScrollOffsetInTwips()),
                            (Geom.Flags & GMvLineBufferGeometry::Flag_NoClipping) != 0);
    }
    return Iterator();
}

// ---- drawing helpers ----

namespace {

// Truncation toward zero into 16 bits, saturating instead of wrapping.
int16_t LineToInt16(float v)
{
    if (!(v == v)) return 0;
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    return int16_t(v);
}

float LineRound(float v) { return std::floor(v + 0.5f); }

float LineClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Snaps (x, y) to the screen pixel grid and back, in whole twips.
GPoint<float> LineSnap(float x, float y, const GMatrix2D& toScreen, const GMatrix2D& fromScreen)
{
    GPoint<float> p, q;
    toScreen.Transform(&p, GPoint<float>(x, y));
    p.x = LineRound(p.x);
    p.y = LineRound(p.y);
    fromScreen.Transform(&q, p);
    return GPoint<float>(LineRound(q.x), LineRound(q.y));
}

}  // namespace

void GMv_RecalculateRectToFit16Bit(GMatrix2D& m, const GRect<float>& r, GRect<float>* out)
{
    m.M[0][2] += m.M[0][0] * r.Left + m.M[0][1] * r.Top;
    m.M[1][2] += m.M[1][0] * r.Left + m.M[1][1] * r.Top;
    float w = r.Right - r.Left, h = r.Bottom - r.Top, sx = 1.0f, sy = 1.0f;
    if (w > 32767.0f) {
        sx = w / 32767.0f;
        w = 32767.0f;
    }
    if (h > 32767.0f) {
        sy = h / 32767.0f;
        h = 32767.0f;
    }
    m.M[0][0] *= sx;
    m.M[1][0] *= sx;
    m.M[0][1] *= sy;
    m.M[1][1] *= sy;
    if (out) *out = GRect<float>(0, 0, w, h);
}

bool GMvTextLineBuffer::DrawMask(GRenderer* renderer, const GMatrix2D& m, const GRect<float>& r,
                                 GRenderer::SubmitMaskMode mode)
{
    if (!renderer) return false;
    renderer->BeginSubmitMask(mode);
    GMatrix2D m2 = m;
    GRect<float> q;
    GMv_RecalculateRectToFit16Bit(m2, r, &q);
    renderer->SetMatrix(m2);
    const int16_t l = LineToInt16(q.Left), t = LineToInt16(q.Top), rt = LineToInt16(q.Right),
                  b = LineToInt16(q.Bottom);
    const int16_t vertices[8] = {l, t, rt, t, l, b, rt, b};
    static const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    renderer->FillStyleColor(GColor(0xFFFFFFFFu));
    renderer->SetVertexData(vertices, 4, GRenderer::Vertex_XY16i, nullptr);
    renderer->SetIndexData(indices, 6, GRenderer::Index_16, nullptr);
    renderer->DrawIndexedTriList(0, 0, 4, 0, 2);
    renderer->SetVertexData(nullptr, 0, GRenderer::Vertex_None, nullptr);
    renderer->SetIndexData(nullptr, 0, GRenderer::Index_None, nullptr);
    renderer->EndSubmitMask();
    return true;
}

void GMvTextLineBuffer::DrawEmptyCharBox(GRenderer* renderer, const GMatrix2D& m, const GRenderer::Cxform& cx,
                                         GColor color)
{
    if (!renderer) return;
    renderer->SetCxform(cx);
    renderer->SetMatrix(m);
    renderer->LineStyleColor(cx.Transform(color));
    renderer->SetVertexData(EmptyCharBox, 5, GRenderer::Vertex_XY16i, nullptr);
    renderer->DrawLineStrip(0, 4);
    renderer->SetVertexData(nullptr, 0, GRenderer::Vertex_None, nullptr);
}

void GMvTextLineBuffer::GetUnderlineRects(float x, float y, float ph, float pw, const GRect<float>& clip, int length,
                                          GMvTextHighlightInfo::UnderlineStyle style, const GMatrix2D& toScreen,
                                          const GMatrix2D& fromScreen, std::vector<GRect<float>>* out)
{
    const float x1 = LineClamp(x, clip.Left, clip.Right), y1 = LineClamp(y, clip.Top, clip.Bottom);
    const float x2 = LineRound(LineClamp(x + float(length), clip.Left, clip.Right));
    const float y2 = LineRound(
        LineClamp(y + (style == GMvTextHighlightInfo::Underline_Thick ? 2 * ph : ph), clip.Top, clip.Bottom));
    // Each dot must move the pen forward, or a degenerate pixel size would
    // never end the run.
    auto dots = [&](float startX, float rowY, float dot, float height, bool snapY) {
        if (!(dot > 0)) return;
        for (float xx = startX; xx < x2;) {
            const GPoint<float> s = LineSnap(xx, rowY, toScreen, fromScreen);
            const float sy = snapY ? s.y : rowY;
            out->push_back(GRect<float>(s.x, sy, s.x + dot, snapY ? sy + height : height));
            const float next = s.x + 2 * dot;
            if (!(next > xx)) break;
            xx = next;
        }
    };
    switch (style) {
    case GMvTextHighlightInfo::Underline_Single:
    case GMvTextHighlightInfo::Underline_Thick:
        out->push_back(GRect<float>(x1, y1, x2, y2));
        break;
    case GMvTextHighlightInfo::Underline_Dotted:
        dots(x1, y1, 2 * pw, y2, false);
        break;
    case GMvTextHighlightInfo::Underline_DitheredSingle:
        dots(x1, y1, pw, y2, false);
        break;
    case GMvTextHighlightInfo::Underline_DitheredThick:
        dots(x1, y1, pw, ph, true);
        dots(x1 + pw, y1 + ph, pw, ph, true);
        break;
    default:
        break;
    }
}

// ---- the batch package's view of the lines ----

static_assert(sizeof(GMvLineGlyph) == sizeof(GMvTextLineBuffer::GlyphEntry) &&
                  offsetof(GMvLineGlyph, Flags) == offsetof(GMvTextLineBuffer::GlyphEntry, Flags) &&
                  offsetof(GMvLineGlyph, SizeAndLength) == offsetof(GMvTextLineBuffer::GlyphEntry, SizeAndLength),
              "the font cache reads glyph entries in place");

bool GMvTextLineBuffer::BatchLineSource::GetLine(unsigned index, GMvTextLineSource::Line* out)
{
    // The const lookup: the cache's scratch flags do not invalidate the batch.
    const GMvTextLineBuffer::Line* line = static_cast<const GMvTextLineBuffer*>(pBuffer)->GetLine(index);
    if (!line || !out) return false;
    out->OffsetX = line->GetOffsetX();
    out->OffsetY = line->GetOffsetY();
    out->Baseline = int32_t(line->GetBaseLineOffset());
    out->pGlyphs = reinterpret_cast<GMvLineGlyph*>(const_cast<GlyphEntry*>(line->GetGlyphs()));
    out->NumGlyphs = line->GetNumGlyphs();
    return true;
}

void GMvTextLineBuffer::BatchLineSource::GetRun(unsigned index, unsigned entry, Run* run)
{
    if (!run) return;
    *run = Run();
    const GMvTextLineBuffer::Line* line = static_cast<const GMvTextLineBuffer*>(pBuffer)->GetLine(index);
    if (!line || entry >= line->GetNumGlyphs()) return;
    // Entries come in order; anything else restarts the walk of the line.
    if (index != RunLine || entry < RunEntry) {
        Runs = line->Begin(pHighlighter);
        RunLine = index;
        RunEntry = 0;
    }
    while (RunEntry < entry && !Runs.IsFinished()) {
        ++Runs;
        ++RunEntry;
    }
    if (Runs.IsFinished()) return;
    if (const auto* handle = static_cast<const GMvFontHandle*>(Runs.GetFontHandle())) {
        run->pFont = handle->GetFontResource();
        run->OverrideFlags = uint8_t(handle->GetOverrideFlags());
    }
    run->Color = Runs.GetColor();
}

// ---- drawing ----

namespace {

bool LineSameMatrix(const GMatrix2D& a, const GMatrix2D& b)
{
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            if (a.M[r][c] != b.M[r][c]) return false;
    return true;
}

bool LineSameParam(const GMvTextFieldParam& a, const GMvTextFieldParam& b)
{
    return a.TextParam == b.TextParam && a.ShadowParam == b.ShadowParam && a.ShadowColor == b.ShadowColor &&
           a.ShadowOffsetX == b.ShadowOffsetX && a.ShadowOffsetY == b.ShadowOffsetY;
}

GMatrix2D LineLinear(const GMatrix2D& m)
{
    GMatrix2D r = m;
    r.M[0][2] = r.M[1][2] = 0;
    return r;
}

GMvFontResource* LineFontOf(const GMvTextLineBuffer::GlyphIterator& it)
{
    const auto* handle = static_cast<const GMvFontHandle*>(it.GetFontHandle());
    return handle ? handle->GetFontResource() : nullptr;
}

}  // namespace

void GMvTextLineBuffer::ResetCache()
{
    if (pPackage) {
        // The package goes back to the engine that made it.
        GMvFontCacheManagerImpl* owner = pPackage->pOwner ? pPackage->pOwner : pCacheManager;
        if (owner) owner->ReleaseBatchPackage(pPackage);
        pPackage = nullptr;
    }
}

void GMvTextLineBuffer::Display(GMvDisplayContext& ctx, const GMatrix2D& m, const GRenderer::Cxform& cxform,
                                bool advanced, const GMvTextFieldParam& paramIn,
                                const GMvTextHighlighter* highlighter)
{
    using Flags = GMvLineBufferGeometry;
    GMvTextFieldParam param = paramIn;
    GRenderer* renderer = ctx.GetRenderer();
    const GMatrix2D& vp = ctx.ViewportMatrix;
    const bool renderingMask = ctx.MaskDepth > 0;
    GMvFontCacheManagerImpl* cm = nullptr;
    bool dynamicCache = false;
    float maxRasterScale = 1.25f;
    unsigned steadyLimit = 0;
    if (ctx.pFontCacheManager) {
        cm = ctx.pFontCacheManager->GetImpl();
        dynamicCache = ctx.pFontCacheManager->RasterCacheEnabled;
        maxRasterScale = ctx.pFontCacheManager->RasterSizeFactor;
        steadyLimit = ctx.pFontCacheManager->StableFrameLimit;
    }
    if (cm != pCacheManager) {
        ResetCache();
        pCacheManager = cm;
    }

    // Scroll.
    const float hScroll = float(Geom.HScrollOffset);
    GMatrix2D scrolled = m;
    scrolled.Prepend(GMatrix2D(1, 0, -hScroll, 0, 1, 0));
    const float yOffset = -float(GetVScrollOffsetInTwips());

    // The text's vertical scale on screen, whatever its rotation.
    const float p1x = m.M[0][1], p1y = m.M[1][1], p2x = m.M[0][0], p2y = m.M[1][0];
    const double p2len = std::sqrt(double(p2x) * p2x + double(p2y) * p2y);
    const double h = p2len != 0 ? std::fabs(double(p2y) * p1x - double(p2x) * p1y) / p2len
                                : std::sqrt(double(p1x) * p1x + double(p1y) * p1y);
    const float heightRatio = std::max(0.001f, float(h * double(vp.GetYScale()) * 20.0));

    // Steady frames: a still text is redrawn once with advanced anti-aliasing.
    if (steadyLimit != 0 && !(param.TextParam.Flags & GMvGlyphParam::FlagExactSize)) {
        if (LineSameMatrix(m, Geom.SourceTextMatrix)) {
            if (advanced && Geom.SteadyCount < steadyLimit) ++Geom.SteadyCount;
        } else {
            Geom.SteadyCount = 0;
            if (Geom.Flags & Flags::Flag_Steady) {
                Geom.Flags &= uint8_t(~Flags::Flag_Steady);
                Geom.InvalidateCache();
            }
        }
        if (Geom.SteadyCount >= steadyLimit) {
            param.TextParam.Flags |= GMvGlyphParam::FlagExactSize;
            param.ShadowParam.Flags |= GMvGlyphParam::FlagExactSize;
            if (!(Geom.Flags & Flags::Flag_Steady)) Geom.Flags |= Flags::Flag_Steady | Flags::Flag_InvalidCache;
        }
    }

    // Matrix change.
    GMatrix2D batchMatrix = m;
    bool changed = false;
    // Advanced anti-aliasing is the exact-size bit: the owner asks for it, or steady mode forces it.
    const bool exactAA = (param.TextParam.Flags & GMvGlyphParam::FlagExactSize) != 0;
    if (exactAA) {
        bool snap = LineSameMatrix(m, Geom.SourceTextMatrix) && LineSameMatrix(vp, Geom.ViewportMatrix);
        if (!snap) {
            GMatrix2D before = LineLinear(Geom.SourceTextMatrix), after = LineLinear(m);
            before.Append(Geom.ViewportMatrix);
            after.Append(vp);
            const GRect<float>& r = Geom.VisibleRect;
            const GPoint<float> corners[3] = {{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}};
            float total = 0;
            for (const GPoint<float>& c : corners) {
                GPoint<float> a, b;
                before.Transform(&a, c);
                after.Transform(&b, c);
                total += std::fabs(a.x - b.x) + std::fabs(a.y - b.y);
            }
            if (total > 0.3f) {
                changed = true;
                Geom.SourceTextMatrix = m;
            } else {
                snap = true;
            }
        }
        if (snap) {
            // Moved in whole screen pixels from where the batch was built.
            batchMatrix = Geom.SourceTextMatrix;
            const float sx = vp.M[0][0], sy = vp.M[1][1];
            if (sx != 0 && sy != 0) {
                batchMatrix.M[0][2] = std::floor(sx * (m.M[0][2] - Geom.BatchOriginX) + 0.5f) / sx + Geom.BatchOriginX;
                batchMatrix.M[1][2] = std::floor(sy * (m.M[1][2] - Geom.BatchOriginY) + 0.5f) / sy + Geom.BatchOriginY;
            }
        }
    } else {
        changed = !LineSameMatrix(vp, Geom.ViewportMatrix) ||
                  ((Geom.Flags & Flags::Flag_CheckHeightRatio) && heightRatio != Geom.HeightRatio);
        Geom.SourceTextMatrix = m;
    }
    Geom.HeightRatio = heightRatio;
    Geom.ViewportMatrix = vp;

    bool underlineNeeded = highlighter && highlighter->HasUnderlineHighlight();
    if (highlighter && !highlighter->IsValid()) Geom.InvalidateCache();

    // Cache check.
    if (Geom.IsCacheInvalid() || changed || Geom.HScrollOffset != LastHScroll) {
        pUnderlineDrawing = nullptr;
    }
    const bool reuse = !Geom.IsCacheInvalid() && LineSameParam(param, Param) && !changed && pPackage && cm &&
                       !renderingMask && Geom.HScrollOffset == LastHScroll &&
                       cm->VerifyBatchPackage(pPackage, ctx, exactAA ? 0.0f : heightRatio);
    if (!reuse) {
        ResetCache();
        Geom.Flags &= uint8_t(~Flags::Flag_InvalidCache);
    }
    LastHScroll = Geom.HScrollOffset;

    const GRect<float>& view = Geom.VisibleRect;
    const bool noCulling = (Geom.Flags & Flags::Flag_NoClipping) != 0;
    auto forVisibleLines = [&](auto f) {
        for (unsigned i = Geom.FirstVisibleLinePos; i < Lines.size(); ++i) {
            if (!noCulling && !IsLineVisible(i, yOffset)) break;
            f(*Lines[i]);
        }
    };

    // Rebuild: sort the glyphs into raster and vector ones.
    if (!pPackage && !renderingMask) {
        Geom.Flags &= uint8_t(~(Flags::Flag_HasUnderline | Flags::Flag_CheckHeightRatio));
        unsigned rasterCount = 0;
        forVisibleLines([&](Line& line) {
            GlyphEntry* glyphs = line.GetGlyphs();
            unsigned e = 0;
            for (GlyphIterator it = line.Begin(); !it.IsFinished(); ++it, ++e) {
                GlyphEntry& g = glyphs[e];
                g.ClearFlag(GlyphEntry::Flag_RasterGlyph);
                if (it.IsUnderline()) Geom.Flags |= Flags::Flag_HasUnderline;
                if (g.GetIndex() == 0xFFFF || g.IsInvisible() || it.HasImage()) continue;
                const unsigned size = unsigned(g.GetFontSize());
                if (size == 0) continue;
                GMvFontResource* font = LineFontOf(it);
                GMvFont* f = font ? font->GetFont() : nullptr;
                bool raster = false;
                if (font && font->GetTextureGlyphData()) {
                    raster = float(font->GetTextureGlyphData()->NominalSize) * maxRasterScale >=
                                 float(size) * heightRatio ||
                             (f && (f->GetFontFlags() & GMvFont::FF_GlyphShapesStripped));
                    Geom.Flags |= Flags::Flag_CheckHeightRatio;
                } else if (f && dynamicCache && cm) {
                    GRect<float> bounds;
                    f->GetGlyphBounds(g.GetIndex(), &bounds);
                    raster = cm->GlyphFits(bounds, size, heightRatio, param.TextParam, maxRasterScale);
                }
                if (raster) {
                    g.SetFlag(GlyphEntry::Flag_RasterGlyph);
                    ++rasterCount;
                } else {
                    Geom.Flags |= Flags::Flag_CheckHeightRatio;
                }
            }
        });
        Param = param;
        if (cm) {
            Geom.Scale = heightRatio;
            BatchLineSource source(this, highlighter, Geom.FirstVisibleLinePos, yOffset, noCulling);
            pPackage = cm->CreateBatchPackage(LineAllocator.GetHeap(), nullptr, source, ctx,
                                              GPoint<float>(view.Left, view.Top + yOffset), &Geom, param,
                                              rasterCount);
        }
        Geom.BatchOriginX = m.M[0][2];
        Geom.BatchOriginY = m.M[1][2];
    }

    // Raster glyphs, outside any mask: the font cache clips them itself.
    bool vectorPass = true;
    if (cm && pPackage) {
        cm->DisplayBatchPackage(pPackage, ctx, batchMatrix, cxform);
        // Data freed under the package leave every other glyph to the vector pass.
        if (pPackage->pData && !pPackage->pData->HasOtherContent) vectorPass = false;
    }
    if (!renderer) return;

    // Vector glyphs.
    const GRenderer::SubmitMaskMode maskMode =
        ctx.MaskStackIndex > 0 ? GRenderer::Mask_Increment : GRenderer::Mask_Clear;
    bool masked = false;
    if (vectorPass && IsPartiallyVisible(yOffset)) masked = DrawMask(renderer, m, view, maskMode);
    const bool mayMask = !(Geom.Flags & (Flags::Flag_NoClipping | Flags::Flag_WholeTextFits));
    GMvFillStyle glyphFill;
    glyphFill.SetColor(GColor(0xFFFFFFFFu));
    if (vectorPass) forVisibleLines([&](Line& line) {
        float x = view.Left + float(line.GetOffsetX());
        const float y = view.Top + float(line.GetOffsetY()) + float(line.GetBaseLineOffset()) + yOffset;
        for (GlyphIterator it = line.Begin(highlighter); !it.IsFinished(); ++it) {
            const GlyphEntry& g = it.GetGlyph();
            const float advance = float(g.GetAdvance());
            const float penX = x;
            x += advance;
            if (g.HasFlag(GlyphEntry::Flag_RasterGlyph)) continue;
            if (g.IsInvisible() && !it.IsUnderline() && !it.HasImage()) continue;
            const float scale = g.GetFontSize() * 20.0f / 1024.0f;
            GMvFontResource* font = LineFontOf(it);
            GMvShapeBase* shape = nullptr;
            float width = 0;
            // An image takes its place on the line, clips and masks like a
            // glyph; its descriptor carries no shape to draw yet.
            if (it.HasImage()) {
                width = float(it.GetImage()->ScreenWidth);
            } else if (g.GetIndex() != 0xFFFF && font) {
                if (cm) {
                    const auto* handle = static_cast<const GMvFontHandle*>(it.GetFontHandle());
                    const unsigned style = handle->GetOverrideFlags();
                    const bool bold = (param.TextParam.Flags & GMvGlyphParam::FlagFauxBold) || (style & 2);
                    const bool italic = (param.TextParam.Flags & GMvGlyphParam::FlagFauxItalic) || (style & 1);
                    shape = cm->GetGlyphShape(font, g.GetIndex(), 0, bold, italic, ctx.pLog);
                    if (shape) width = scale * shape->GetBounds().Right;
                } else if (GMvFont* f = font->GetFont()) {
                    shape = f->GetGlyphShape(g.GetIndex(), 0);
                    if (shape) shape->AddRef();
                    GRect<float> b;
                    if (!noCulling) width = scale * f->GetGlyphBounds(g.GetIndex(), &b).Right;
                }
            }
            const float xs = penX - hScroll;
            if (!noCulling) {
                if (g.GetIndex() != 0xFFFF && xs + width <= view.Left) {
                    if (shape) shape->Release();
                    continue;
                }
                if (xs >= view.Right) {
                    if (shape) shape->Release();
                    break;
                }
            }
            if (it.IsUnderline()) {
                if (!g.IsNewLineChar()) underlineNeeded = true;
                if (g.IsInvisible()) {
                    if (shape) shape->Release();
                    continue;
                }
            }
            if (!masked && mayMask &&
                ((xs < view.Left && view.Left < xs + width) || (xs < view.Right && view.Right < xs + width)))
                masked = DrawMask(renderer, m, view, maskMode);
            if (it.HasImage()) {
                // The image's own coordinates are placed by its matrix at the pen.
                GMvShapeWithStyles* imageShape = it.GetImage()->GetImageShape();
                if (!imageShape) continue;
                GMatrix2D im = scrolled;
                im.Prepend(GMatrix2D(1, 0, penX, 0, 1, y));
                im.Prepend(it.GetImage()->Matrix);
                GMvDisplayParams dp;
                dp.pContext = &ctx;
                imageShape->GetFillAndLineStyles(&dp);
                dp.Mat = im;
                dp.Cx = cxform;
                imageShape->Display(dp, false, nullptr);
                continue;
            }
            GMatrix2D gm = scrolled;
            gm.Prepend(GMatrix2D(scale, 0, penX, 0, scale, y));
            GRenderer::Cxform cx = cxform;
            const GColor c = it.GetColor();
            if (c.Raw != 0) {
                GRenderer::Cxform tint;
                tint.M[0][0] = float((c.Raw >> 16) & 0xFF) / 255.0f;
                tint.M[1][0] = float((c.Raw >> 8) & 0xFF) / 255.0f;
                tint.M[2][0] = float(c.Raw & 0xFF) / 255.0f;
                tint.M[3][0] = float(c.Raw >> 24) / 255.0f;
                cx.Concatenate(tint);
            }
            if (g.GetIndex() == 0xFFFF) {
                DrawEmptyCharBox(renderer, gm, cxform, c);
                continue;
            }
            if (!shape) continue;
            shape->SetFlags(uint8_t(shape->GetFlags() | GMvShapeBase::Flags_NonZeroFill));
            GMvDisplayParams dp;
            dp.pContext = &ctx;
            dp.FillStyles = GMvStyleView<GMvFillStyle>(&glyphFill, 1);
            dp.Mat = gm;
            dp.Cx = cx;
            shape->Display(dp, false, nullptr);
            shape->Release();
        }
    });

    // Underlines last, inside the mask.
    if (underlineNeeded || (Geom.Flags & Flags::Flag_HasUnderline)) {
        if (!pUnderlineDrawing) buildUnderlines(scrolled, vp, yOffset, highlighter);
        if (pUnderlineDrawing) pUnderlineDrawing->Display(ctx, scrolled, cxform, GRenderer::Blend_Normal, false);
    }

    if (masked) {
        if (ctx.MaskStackIndex == 0)
            renderer->DisableMask();
        else
            DrawMask(renderer, m, view, GRenderer::Mask_Decrement);
    }
}

void GMvTextLineBuffer::buildUnderlines(const GMatrix2D& scrolled, const GMatrix2D& viewport, float yOffset,
                                        const GMvTextHighlighter* highlighter)
{
    pUnderlineDrawing = GPtr<GMvDrawingContext>::Adopt(new GMvDrawingContext);
    const GRect<float>& view = Geom.VisibleRect;
    const float hScroll = float(Geom.HScrollOffset);
    const GRect<float> clip(view.Left + hScroll, view.Top, view.Right + hScroll, view.Bottom);
    GMatrix2D toScreen = viewport, fromScreen;
    toScreen.Prepend(scrolled);
    fromScreen.SetInverse(toScreen);
    const bool noCulling = (Geom.Flags & GMvLineBufferGeometry::Flag_NoClipping) != 0;
    for (unsigned li = Geom.FirstVisibleLinePos; li < Lines.size(); ++li) {
        if (!noCulling && !IsLineVisible(li, yOffset)) break;
        const Line& line = *Lines[li];
        float x = view.Left + float(line.GetOffsetX());
        const float y = view.Top + float(line.GetOffsetY());
        bool started = false;
        float uy = 0, pw = 0, ph = 0, runStart = 0;
        int length = 0;
        unsigned lastI = 0;
        GMvTextHighlightInfo::UnderlineStyle runStyle = GMvTextHighlightInfo::Underline_None;
        GColor runColor;
        auto emit = [&] {
            DrawUnderline(*pUnderlineDrawing, runStart, uy, ph, pw, clip, length, runStyle, runColor, toScreen,
                          fromScreen);
        };
        unsigned i = 0;
        for (GlyphIterator it = line.Begin(highlighter); !it.IsFinished(); ++it, ++i) {
            const GlyphEntry& g = it.GetGlyph();
            const int a = g.GetAdvance();
            if (!it.IsUnderline() || it.HasImage() || g.IsNewLineChar()) {
                x += float(a);
                continue;
            }
            const float xs = x - hScroll;
            if (xs >= view.Right) break;
            if (xs + float(a) < view.Left) {
                x += float(a);
                continue;
            }
            if (!started) {
                started = true;
                uy = y + yOffset + float(line.GetBaseLineOffset()) +
                     (float(line.GetHeight()) - float(line.GetBaseLineOffset())) * 0.5f;
                const GPoint<float> p = LineSnap(x, uy, toScreen, fromScreen);
                x = LineRound(p.x);
                uy = LineRound(p.y);
                GPoint<float> s, q;
                toScreen.Transform(&s, GPoint<float>(x, uy));
                s.x = LineRound(s.x) + 1, s.y = LineRound(s.y) + 1;
                fromScreen.Transform(&q, s);
                pw = LineRound(q.x) - x;
                ph = LineRound(q.y) - uy;
                runStart = x;
            }
            if (length > 0 && (it.GetUnderlineColor().Raw != runColor.Raw || it.GetUnderlineStyle() != runStyle ||
                               i != lastI + 1)) {
                emit();
                runStart = x;
                length = 0;
            }
            if (length == 0) runStart = x;
            length += a;
            runStyle = it.GetUnderlineStyle();
            runColor = it.GetUnderlineColor();
            lastI = i;
            x += float(a);
        }
        if (length > 0) emit();
    }
}
