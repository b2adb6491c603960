#include "movieplayer/textlayout/text_doc_view.h"

#include <algorithm>
#include <cfloat>

#include "movieplayer/textlayout/paragraph_formatter.h"

namespace {

constexpr uint32_t SelectionId = 0x7FFFFFFFu;
constexpr float CaretRoom = 1200.0f;  // twips of room for the caret past the text
constexpr int MinScaledLineHeight = 120;

GRect<float> InsetRect(const GRect<float>& r, float d)
{
    return GRect<float>(r.Left + d, r.Top + d, r.Right - d, r.Bottom - d);
}

// Truncation of a rectangle's extent; extents beyond the int range (or NaN
// from the owner) saturate rather than convert undefinedly.
int64_t TruncExtent(float v)
{
    if (!(v == v)) return 0;
    if (v >= 9.0e18f) return int64_t(9.0e18);
    if (v <= -9.0e18f) return -int64_t(9.0e18);
    return int64_t(v);
}

bool SameRect(const GRect<float>& a, const GRect<float>& b)
{
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

}  // namespace

GMvTextDocView::GMvTextDocView(GMvTextAllocator* allocator, GMvFontManager* fontManager, GMvTextLog* log)
    : pFontManager(fontManager), LineBuffer(allocator ? allocator->GetHeap() : nullptr), pLog(log)
{
    GMemoryHeap* heap = OwnHeap();
    pDocument = GPtr<DocumentText>::Adopt(new (heap) DocumentText(this, allocator));
    pFilter = GPtr<GMvTextFilter>::Adopt(new (heap) GMvTextFilter);
    LineBuffer.SetVisibleRect(InsetRect(ViewRect, float(TextInset)));
}

// The view's parts share its heap: a movie's field counts whole against the
// movie's memory limit.
GMemoryHeap* GMvTextDocView::OwnHeap() const
{
    GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(this);
    return heap ? heap : GMemory::pGlobalHeap;
}

GMvTextDocView::~GMvTextDocView()
{
    Close();
}

void GMvTextDocView::Close()
{
    if (!pDocument) return;
    pDocument->DetachView();
    pDocument = nullptr;
    pDocumentListener = nullptr;
    pEditor = nullptr;
    LineBuffer.InvalidateCache();
    LineBuffer.ClearLines();
}

GMvTextParagraph* GMvTextDocView::GetParagraphAt(unsigned pos) const
{
    if (!pDocument) return nullptr;
    const int i = pDocument->GetParagraphByIndex(pos);
    return i >= 0 ? pDocument->GetParagraph(unsigned(i)) : nullptr;
}

GMvTextImageSubstitutor* GMvTextDocView::CreateImageSubstitutor()
{
    if (!pImageSubstitutor) pImageSubstitutor = std::make_unique<GMvTextImageSubstitutor>();
    return pImageSubstitutor.get();
}

// ---- text ----

void GMvTextDocView::SetText(const wchar_t* text, unsigned length)
{
    if (!pDocument) return;
    pDocument->SetText(text, length);
    OnDocumentChanged(0x106);
}

void GMvTextDocView::SetText(const char* utf8, unsigned byteLength)
{
    if (!pDocument) return;
    pDocument->SetText(utf8, byteLength);
    OnDocumentChanged(0x106);
}

void GMvTextDocView::ParseHtml(const wchar_t* text, unsigned length, bool condenseWhite,
                               GMvStyledText::HTMLImageTagInfoArray* images, const GMvTextStyleManager* styles,
                               const GMvTextFormat* tf, const GMvTextParagraphFormat* pf)
{
    if (!pDocument) return;
    pDocument->Clear();
    pDocument->ParseHtml(text, length, images, IsMultiline(), condenseWhite, styles, tf, pf, pLog);
    OnDocumentChanged(0x106);
}

void GMvTextDocView::AppendHtml(const wchar_t* text, unsigned length, bool condenseWhite,
                                GMvStyledText::HTMLImageTagInfoArray* images)
{
    if (!pDocument) return;
    pDocument->ParseHtml(text, length, images, IsMultiline(), condenseWhite, nullptr, nullptr, nullptr, pLog);
    OnDocumentChanged(6);
}

void GMvTextDocView::AppendText(const wchar_t* text, unsigned length)
{
    if (!pDocument) return;
    const GMvTextFormat* tf = nullptr;
    const GMvTextParagraphFormat* pf = nullptr;
    const unsigned len = pDocument->GetLength();
    if (len > 0) pDocument->GetTextAndParagraphFormat(&tf, &pf, len - 1);
    pDocument->AppendString(text, length, GMvStyledText::NLP_ReplaceCRLF, tf, pf);
    OnDocumentChanged(6);
}

void GMvTextDocView::InsertText(const wchar_t* text, unsigned pos, unsigned length)
{
    if (pDocument) pDocument->InsertString(text, pos, length, GMvStyledText::NLP_ReplaceCRLF);
}

void GMvTextDocView::ReplaceText(const wchar_t* text, unsigned begin, unsigned end, unsigned length)
{
    if (!pDocument) return;
    if (end >= begin && end != begin) pDocument->Remove(begin, end - begin);
    pDocument->InsertString(text, begin, length, GMvStyledText::NLP_ReplaceCRLF);
}

void GMvTextDocView::SetTextFormat(const GMvTextFormat& fmt, unsigned begin, unsigned end)
{
    if (!pDocument) return;
    RTFlags = uint8_t(RTFlags & ~State_Reported);
    pDocument->SetTextFormat(fmt, begin, end);
    OnDocumentChanged(1);
}

void GMvTextDocView::SetParagraphFormat(const GMvTextParagraphFormat& fmt, unsigned begin, unsigned end)
{
    if (!pDocument) return;
    pDocument->SetParagraphFormat(fmt, begin, end);
    OnDocumentChanged(1);
}

void GMvTextDocView::SetDefaultTextAndParaFormat(unsigned pos)
{
    if (!pDocument) return;
    unsigned inPara = 0;
    const int p = pDocument->GetParagraphByIndex(pos, &inPara);
    const unsigned at = (p >= 0 && inPara == 0) || pos == 0 ? pos : pos - 1;
    const GMvTextFormat* tf = nullptr;
    const GMvTextParagraphFormat* pf = nullptr;
    if (!pDocument->GetTextAndParagraphFormat(&tf, &pf, at)) return;
    if (tf) pDocument->SetDefaultTextFormat(tf);
    if (pf) pDocument->SetDefaultParagraphFormat(pf);
}

void GMvTextDocView::OnDocumentChanged(unsigned notifyMask)
{
    if (notifyMask & 0x100)
        SetReformatFull();
    else
        SetReformatPartial();
}

void GMvTextDocView::OnDocumentParagraphRemoving(const GMvTextParagraph& p)
{
    const unsigned n = LineBuffer.GetSize();
    unsigned i = 0;
    while (i < n && LineBuffer.GetLine(i)->GetParagraphId() != p.GetId()) ++i;
    for (; i < n && LineBuffer.GetLine(i)->GetParagraphId() == p.GetId(); ++i)
        LineBuffer.GetLine(i)->SetTextPos(NoPosition);
    SetReformatPartial();
}

unsigned GMvTextDocView::EditCommand(CommandType cmd, const void* params)
{
    if (!pDocument || !params) return 0;
    GMvStyledText& doc = *pDocument;
    const unsigned len = doc.GetLength();
    const unsigned maxLen = MaxLength;
    // Room left for new characters when `removed` characters go; unlimited without a maximum.
    auto room = [&](unsigned removed) -> unsigned {
        if (maxLen == 0) return ~0u;
        const unsigned remaining = len - std::min(removed, len);
        return maxLen > remaining ? maxLen - remaining : 0;
    };
    auto ordered = [&](unsigned a, unsigned b, unsigned* lo, unsigned* hi) {
        *lo = std::min(std::min(a, b), len);
        *hi = std::min(std::max(a, b), len);
    };
    switch (cmd) {
    case Cmd_InsertChar: {
        const auto& c = *static_cast<const InsertCharCommand*>(params);
        if (room(0) < 1) return 0;
        return doc.InsertString(&c.CharCode, c.PosAt, 1, GMvStyledText::NLP_ReplaceCRLF);
    }
    case Cmd_InsertPlainText: {
        const auto& c = *static_cast<const InsertPlainTextCommand*>(params);
        if (!c.pStr) return 0;
        unsigned count = c.Length == NoPosition ? GMvTextParagraph::TextBuffer::StrLen(c.pStr) : c.Length;
        count = std::min(count, room(0));
        if (count == 0) return 0;
        return doc.InsertString(c.pStr, c.PosAt, count, GMvStyledText::NLP_CompressCRLF);
    }
    case Cmd_InsertStyledText: {
        const auto& c = *static_cast<const InsertStyledTextCommand*>(params);
        if (!c.pText) return 0;
        const unsigned count = std::min(c.pText->GetLength(), room(0));
        if (count == 0) return 0;
        return doc.InsertStyledText(*c.pText, c.PosAt, count);
    }
    case Cmd_DeleteChar: {
        // Nothing removed reports nothing.
        const auto& c = *static_cast<const DeleteCharCommand*>(params);
        if (c.PosAt == NoPosition || c.PosAt >= len) return 0;
        doc.Remove(c.PosAt, 1);
        return 1;
    }
    case Cmd_DeleteText: {
        const auto& c = *static_cast<const DeleteTextCommand*>(params);
        unsigned b, e;
        ordered(c.BeginPos, c.EndPos, &b, &e);
        if (e <= b) return 0;
        doc.Remove(b, e - b);
        return e - b;
    }
    case Cmd_ReplaceTextByChar: {
        const auto& c = *static_cast<const ReplaceTextByCharCommand*>(params);
        unsigned b, e;
        ordered(c.BeginPos, c.EndPos, &b, &e);
        if (room(e - b) < 1) return 0;
        const unsigned n = doc.InsertString(&c.CharCode, b, 1, GMvStyledText::NLP_CompressCRLF);
        if (e > b) doc.Remove(b + n, e - b);
        return n;
    }
    case Cmd_ReplaceTextByPlainText: {
        const auto& c = *static_cast<const ReplaceTextByPlainTextCommand*>(params);
        unsigned b, e;
        ordered(c.BeginPos, c.EndPos, &b, &e);
        unsigned count = !c.pStr ? 0 : c.Length == NoPosition ? GMvTextParagraph::TextBuffer::StrLen(c.pStr) : c.Length;
        count = std::min(count, room(e - b));
        const unsigned n = count ? doc.InsertString(c.pStr, b, count, GMvStyledText::NLP_CompressCRLF) : 0;
        if (e > b) doc.Remove(b + n, e - b);
        return n;
    }
    case Cmd_ReplaceTextByStyledText: {
        const auto& c = *static_cast<const ReplaceTextByStyledTextCommand*>(params);
        unsigned b, e;
        ordered(c.BeginPos, c.EndPos, &b, &e);
        const unsigned count = c.pText ? std::min(c.pText->GetLength(), room(e - b)) : 0;
        const unsigned n = count ? doc.InsertStyledText(*c.pText, b, count) : 0;
        if (e > b) doc.Remove(b + n, e - b);
        return n;
    }
    case Cmd_BackspaceChar: {
        const auto& c = *static_cast<const DeleteCharCommand*>(params);
        if (c.PosAt > len) return 0;
        unsigned inPara = 0;
        const int pi = doc.GetParagraphByIndex(c.PosAt, &inPara);
        GMvTextParagraph* para = pi >= 0 ? doc.GetParagraph(unsigned(pi)) : nullptr;
        if (para && inPara == 0 && para->GetFormat()) {
            GMvTextParagraphFormat f(*para->GetFormat());
            bool changed = false;
            if (f.IsBulletSet() && f.IsBullet()) {
                f.SetBullet(false);
                changed = true;
            } else if (f.GetIndent() != 0 || f.GetBlockIndent() != 0) {
                f.SetIndent(0);
                f.SetBlockIndent(0);
                changed = true;
            }
            if (changed) {
                para->SetFormat(doc.GetAllocator(), f);
                SetReformatPartial();
                return 0;
            }
        }
        if (c.PosAt == 0) return 0;
        doc.Remove(c.PosAt - 1, 1);
        return 1;
    }
    }
    return 0;
}

// ---- options ----

void GMvTextDocView::SetFontScaleFactor(float f)
{
    if (f == 1.0f) {
        RTFlags = uint8_t(RTFlags & ~State_FontScaleSet);
        FontScale = uint16_t(PixelsToTwips(1));
    } else {
        RTFlags |= State_FontScaleSet;
        const float tw = PixelsToTwips(f);
        FontScale = tw > 0 && tw < 65536.0f ? uint16_t(tw) : uint16_t(0);
    }
    SetReformatFull();
}

// ---- the formatting pass ----

bool GMvTextDocView::ForceReformat()
{
    if (!IsReformatPending()) return false;
    Format();
    RTFlags = uint8_t(RTFlags & ~(State_PartialReformat | State_FullReformat));
    return true;
}

void GMvTextDocView::RealignLines()
{
    const GRect<float>& tr = LineBuffer.GetVisibleRect();
    const float w = tr.Right - tr.Left;
    for (unsigned i = 0; i < LineBuffer.GetSize(); ++i) {
        GMvTextLineBuffer::Line* l = LineBuffer.GetLine(i);
        int x = l->GetOffsetX();
        if (l->GetAlignment() == GMvTextLineBuffer::Line::Align_Right)
            x = std::max(0, GMvSatTwips(int64_t(RoundTwips(w)) - int64_t(l->GetWidth())));
        else if (l->GetAlignment() == GMvTextLineBuffer::Line::Align_Center)
            x = std::max(0, GMvSatTwips(int64_t(RoundTwips(w * 0.5f)) - int64_t(l->GetWidth() / 2)));
        if (x != l->GetOffsetX()) {
            l->SetOffsetX(x);
            LineBuffer.InvalidateCache();
        }
    }
}

void GMvTextDocView::Format()
{
    if (!pDocument) return;
    const unsigned oldMaxH = GetMaxHScrollValue();
    const unsigned oldMaxV = MaxVScroll;
    const bool full = (RTFlags & State_FullReformat) || GetTextAutoSize() != TextAutoSize_None;
    const bool editable = !IsReadOnly();
    // Lines taken out below are freed after the pass, so fonts that only
    // they used are found again rather than closed and opened.
    LineBuffer.HoldRemovedLines();
    if (full && LineBuffer.GetSize() > 0) {
        LineBuffer.ClearLines();
        LineBuffer.InvalidateCache();
    }

    GMvParagraphFormatter formatter(this, pLog);
    formatter.SetInsertionPoint(&LineBuffer, 0);
    int runningY = 0;
    int widest = 0;
    int textHeight = 0;
    uint64_t laidOut = 0;
    bool realign = false;
    const float textW = LineBuffer.GetVisibleRect().Right - LineBuffer.GetVisibleRect().Left;

    for (unsigned pi = 0; pi < pDocument->GetParagraphsCount(); ++pi) {
        const GMvTextParagraph* p = pDocument->GetParagraph(pi);
        unsigned idx = formatter.GetInsertionIndex();
        bool reused = false;
        while (!full) {
            GMvTextLineBuffer::Line* l = LineBuffer.GetLine(idx);
            if (!l) break;
            const uint32_t id = l->GetParagraphId();
            if (id == p->GetId() && l->GetParagraphModId() == p->GetModCounter()) {
                // Short records cannot take positions from 0xFFFFFF on: such
                // a paragraph is laid out again in the long layout.
                uint64_t pos = TextPos2GlyphOffset(p->GetStartIndex());
                bool fits = true;
                for (unsigned j = idx; fits; ++j) {
                    const GMvTextLineBuffer::Line* lj = LineBuffer.GetLine(j);
                    if (!lj || lj->GetParagraphId() != id) break;
                    if (lj->IsShort() && pos >= 0xFFFFFFu) fits = false;
                    pos += lj->GetTextLength();
                }
                if (fits) {
                    uint32_t at = TextPos2GlyphOffset(p->GetStartIndex());
                    for (; (l = LineBuffer.GetLine(idx)) != nullptr && l->GetParagraphId() == id; ++idx) {
                        if (l->GetTextPos() != at) l->SetTextPos(at);
                        if (l->GetOffsetY() != runningY) {
                            l->SetOffsetY(runningY);
                            LineBuffer.InvalidateCache();
                        }
                        // A left line's extent counts its margins and indent, as a
                        // fresh layout of the paragraph reports it; the text width
                        // must not depend on which paragraphs were reused.
                        const bool left = l->GetAlignment() == GMvTextLineBuffer::Line::Align_Left;
                        widest = std::max(widest, GMvSatTwips(int64_t(l->GetWidth()) + (left ? l->GetOffsetX() : 0)));
                        if (p->GetLength() > 0 || editable)
                            textHeight = GMvSatTwips(int64_t(l->GetOffsetY()) + l->GetHeight());
                        runningY = GMvSatTwips(int64_t(runningY) + l->GetHeight() + l->GetLeading());
                        if (IsAutoSizeX() && l->GetAlignment() != GMvTextLineBuffer::Line::Align_Left) {
                            const int x = l->GetAlignment() == GMvTextLineBuffer::Line::Align_Right
                                              ? std::max(0, GMvSatTwips(int64_t(RoundTwips(textW)) - int64_t(l->GetWidth())))
                                              : std::max(0, GMvSatTwips(int64_t(RoundTwips(textW * 0.5f)) - int64_t(l->GetWidth() / 2)));
                            if (x != l->GetOffsetX()) {
                                l->SetOffsetX(x);
                                LineBuffer.InvalidateCache();
                            }
                            realign = true;
                        }
                        at += l->GetTextLength();
                    }
                    formatter.SetInsertionPoint(&LineBuffer, idx);
                    reused = true;
                    break;
                }
            }
            // Lines of a removed paragraph, or of an older state of this one.
            if (l->GetTextPos() == NoPosition || id == p->GetId()) {
                unsigned end = idx;
                while (end < LineBuffer.GetSize() && LineBuffer.GetLine(end)->GetParagraphId() == id) ++end;
                LineBuffer.RemoveLines(idx, end - idx);
                LineBuffer.InvalidateCache();
                continue;
            }
            break;
        }
        if (reused) continue;
        formatter.SetRunningY(runningY);
        formatter.Format(*p);
        laidOut += p->GetLength();
        LineBuffer.InvalidateCache();
        widest = std::max(widest, formatter.GetParagraphWidth());
        if (p->GetLength() > 0 || editable)
            textHeight = GMvSatTwips(int64_t(formatter.GetParagraphStartY()) + formatter.GetParagraphHeight());
        runningY = formatter.GetRunningY();
        realign = realign || formatter.IsRealignNeeded();
    }
    const unsigned end = formatter.GetInsertionIndex();
    if (end < LineBuffer.GetSize()) {
        LineBuffer.RemoveLines(end, LineBuffer.GetSize() - end);
        LineBuffer.InvalidateCache();
    }
    LineBuffer.ReleaseHeldLines();
    TextWidth = unsigned(std::max(0, widest));
    TextHeight = unsigned(std::max(0, textHeight));
    ++FormatCounter;
    RTFlags = uint8_t(RTFlags & ~(State_PartialReformat | State_FullReformat));

    // Auto-size.
    bool heightAutoSized = false;
    if (IsAutoSizeX() || IsAutoSizeY()) {
        GRect<float> r = ViewRect;
        if (IsAutoSizeX()) {
            const float w = float(TextWidth + 80);
            if (GetAutoSizeAlignment() == Align_Right)
                r.Left = r.Right - w;
            else if (GetAutoSizeAlignment() == Align_Center)
                r.Left = r.Left + (r.Right - r.Left) * 0.5f - 0.5f * w;
            r.Right = r.Left + w;
        }
        if (IsAutoSizeY()) {
            const float h = float(TextHeight + 80);
            if (GetVAlignment() == VAlign_Bottom)
                r.Top = r.Bottom - h;
            else if (GetVAlignment() == VAlign_Center)
                r.Top = r.Top + (r.Bottom - r.Top) * 0.5f - 0.5f * h;
            r.Bottom = r.Top + h;
            heightAutoSized = true;
        }
        if (!SameRect(r, ViewRect)) SetViewRect(r, UseInternally);
    }

    // Text auto-size.
    uint8_t valign = GetVAlignment();
    const GRect<float> inner = InsetRect(ViewRect, float(TextInset));
    if (GetTextAutoSize() != TextAutoSize_None) {
        const float w = inner.Right - inner.Left, h = inner.Bottom - inner.Top;
        const float tw = float(TextWidth), th = float(TextHeight);
        float s;
        if (GetTextAutoSize() == TextAutoSize_Shrink) {
            const float sx = w < tw ? w / tw : 1.0f;
            const float sy = h < th ? h / th : 1.0f;
            s = std::min(sx, sy);
        } else {
            const float sx = tw < 20.0f ? FLT_MAX : w / tw;
            const float sy = th < 20.0f ? FLT_MAX : h / th;
            s = std::min(sx, sy);
            if (s == FLT_MAX) s = 1.0f;
        }
        if (s != 1.0f && s > 0.0f) {
            const unsigned m = LineBuffer.GetMinLineHeight();
            if (m > 0 && float(m) * s < float(MinScaledLineHeight)) s = float(MinScaledLineHeight) / float(m);
            TextWidth = unsigned(std::clamp<int64_t>(TruncExtent(tw * s), 0, 0x7FFFFFFF));
            TextHeight = unsigned(std::clamp<int64_t>(TruncExtent(th * s), 0, 0x7FFFFFFF));
            LineBuffer.Scale(s);
        }
        if (!IsMultiline() && valign == VAlign_None) valign = VAlign_Center;
    }

    // Vertical alignment.
    if (!heightAutoSized && valign != VAlign_None && !IsAutoSizeY()) {
        GRect<float> tr = inner;
        const float ih = inner.Bottom - inner.Top;
        if (ih > float(TextHeight)) {
            if (valign == VAlign_Bottom)
                tr.Top = inner.Bottom - float(TextHeight);
            else if (valign == VAlign_Center)
                tr.Top = inner.Top + (ih - float(TextHeight)) * 0.5f;
        }
        LineBuffer.SetVisibleRect(tr);
    }

    if (realign) RealignLines();

    // Scroll limits.
    const unsigned newMaxH = GetMaxHScrollValue();
    bool hClamped = false, vClamped = false;
    if (GetHScrollOffset() > newMaxH) {
        SetHScrollOffset(newMaxH);
        hClamped = true;
    }
    const unsigned newMaxV = GetMaxVScroll();
    if (GetVScrollOffset() > newMaxV) {
        SetVScrollOffset(newMaxV);
        vClamped = true;
    }
    const bool maxChanged = (!hClamped && newMaxH != oldMaxH) || (!vClamped && newMaxV != oldMaxV);
    if (DocumentListener* l = pDocumentListener.GetPtr()) {
        if (laidOut > 0) l->View_OnFormatted(*this, laidOut);
        if (maxChanged && (l->HandlersMask & DocumentListener::Mask_OnMaxScrollChanged)) l->View_OnMaxScrollChanged(*this);
        if (l->HandlersMask & DocumentListener::Mask_OnChanged) l->View_OnChanged(*this);
    }

    GMvLineBufferGeometry& geom = LineBuffer.GetGeometry();
    const bool fits = IsReadOnly() && float(TextWidth) <= ViewRect.Right - ViewRect.Left &&
                      float(TextHeight) <= ViewRect.Bottom - ViewRect.Top && GetHScrollOffset() == 0;
    geom.Flags = fits ? uint8_t(geom.Flags | GMvLineBufferGeometry::Flag_WholeTextFits)
                      : uint8_t(geom.Flags & ~GMvLineBufferGeometry::Flag_WholeTextFits);

    if (pHighlight) {
        const Editor::Composition c = GetComposition();
        pHighlight->Highlighter.UpdateGlyphIndices(c.Position, c.Length());
    }

    bool small = false;
    if (const GMvTextLineBuffer::Line* first = LineBuffer.GetLine(0)) {
        if (first->GetNumGlyphs() > 0 && first->GetGlyphs()[0].HasFlag(GMvTextLineBuffer::GlyphEntry::Flag_FontHandle)) {
            const auto* h = static_cast<const GMvFontHandle*>(first->GetFormatData()[0].pFont);
            const GMvFont* f = h ? h->GetFont() : nullptr;
            small = f && (f->GetFontFlags() & GMvFont::FF_SmallText);
        }
    }
    RTFlags = small ? uint8_t(RTFlags | State_SmallTextFont) : uint8_t(RTFlags & ~State_SmallTextFont);
}

void GMvTextDocView::SetViewRect(const GRect<float>& r, UseType use)
{
    if (SameRect(r, ViewRect)) return;
    const GRect<float> old = ViewRect;
    ViewRect = r;
    LineBuffer.SetVisibleRect(InsetRect(r, float(TextInset)));
    if (use == UseInternally) return;
    if (GetTextAutoSize() == TextAutoSize_None) {
        const int64_t ow = TruncExtent(old.Right - old.Left), nw = TruncExtent(r.Right - r.Left);
        const int64_t oh = TruncExtent(old.Bottom - old.Top), nh = TruncExtent(r.Bottom - r.Top);
        const bool noClipClear = (LineBuffer.GetGeometry().Flags & GMvLineBufferGeometry::Flag_WholeTextFits) == 0;
        bool anyAligned = false;
        if (ow != nw && pDocument) {
            for (unsigned i = 0; i < pDocument->GetParagraphsCount() && !anyAligned; ++i) {
                const GMvTextParagraphFormat* pf = pDocument->GetParagraph(i)->GetFormat();
                anyAligned = pf && pf->IsAlignmentSet() && pf->GetAlignment() != GMvTextParagraphFormat::Align_Left;
            }
        }
        const bool widthOk = ow == nw || (!IsWordWrap() && (nw >= ow || noClipClear) &&
                                          GetAutoSizeAlignment() == Align_Left && !anyAligned);
        const uint8_t va = GetVAlignment();
        const bool heightOk = oh == nh || ((va == VAlign_None || va == VAlign_Top) && (nh >= oh || noClipClear));
        if (widthOk && heightOk) {
            ++FormatCounter;
            SetHScrollOffset(GetHScrollOffset());
            SetVScrollOffset(GetVScrollOffset());
            LineBuffer.InvalidateCache();
            return;
        }
    }
    SetReformatFull();
}

// ---- scrolling ----

unsigned GMvTextDocView::GetMaxHScrollValue() const
{
    if (IsWordWrap()) return 0;
    const GRect<float>& tr = LineBuffer.GetVisibleRect();
    const float v = float(TextWidth) - (tr.Right - tr.Left) + (IsReadOnly() ? 0.0f : CaretRoom);
    return v > 0 ? unsigned(std::min<int64_t>(TruncExtent(v), 0xFFFFFFFFll)) : 0u;
}

unsigned GMvTextDocView::GetMaxHScroll()
{
    ForceReformat();
    return GetMaxHScrollValue();
}

unsigned GMvTextDocView::GetMaxVScroll()
{
    ForceReformat();
    if (MaxVScrollStamp == FormatCounter) return MaxVScroll;
    MaxVScrollStamp = FormatCounter;
    const unsigned n = LineBuffer.GetSize();
    if (n == 0) {
        MaxVScroll = 0;
        return 0;
    }
    unsigned start = n - 1;
    unsigned counted = 0;
    if (IsReadOnly() && n > 1 && LineBuffer.GetLine(start)->GetTextLength() == 0) {
        --start;
        counted = 1;
    }
    const GMvTextLineBuffer::Line* sl = LineBuffer.GetLine(start);
    const int64_t bottom = int64_t(sl->GetOffsetY()) + sl->GetHeight();
    const GRect<float>& tr = LineBuffer.GetVisibleRect();
    const int64_t h = TruncExtent(tr.Bottom - tr.Top);
    ++counted;
    for (unsigned i = start; i-- > 0;) {
        if (int64_t(LineBuffer.GetLine(i)->GetOffsetY()) >= bottom - h)
            ++counted;
        else
            break;
    }
    MaxVScroll = n > counted ? n - counted : 0;
    return MaxVScroll;
}

bool GMvTextDocView::SetHScrollOffset(unsigned twips)
{
    const unsigned v = std::min(twips, GetMaxHScroll());
    if (v == LineBuffer.GetHScrollOffset()) return false;
    LineBuffer.SetHScrollOffset(v);
    LineBuffer.InvalidateCache();
    if (pDocumentListener && (pDocumentListener->HandlersMask & DocumentListener::Mask_OnScroll))
        pDocumentListener->View_OnHScroll(*this, v);
    return true;
}

bool GMvTextDocView::SetVScrollOffset(unsigned line)
{
    const unsigned v = std::min(line, GetMaxVScroll());
    if (v == LineBuffer.GetFirstVisibleLineIndex()) return false;
    LineBuffer.SetFirstVisibleLine(v);
    LineBuffer.InvalidateCache();
    if (pDocumentListener && (pDocumentListener->HandlersMask & DocumentListener::Mask_OnScroll))
        pDocumentListener->View_OnVScroll(*this, v);
    return true;
}

unsigned GMvTextDocView::GetBottomVScroll()
{
    ForceReformat();
    const float yOffset = -float(LineBuffer.GetVScrollOffsetInTwips());
    unsigned i = LineBuffer.GetFirstVisibleLineIndex();
    unsigned last = i;
    for (; i < LineBuffer.GetSize() && LineBuffer.IsLineVisible(i, yOffset); ++i) last = i;
    return last;
}

void GMvTextDocView::SetBottomVScroll(unsigned line)
{
    ForceReformat();
    const unsigned n = LineBuffer.GetSize();
    if (n == 0) return;
    line = std::min(line, n - 1);
    const GMvTextLineBuffer::Line* l = LineBuffer.GetLine(line);
    int64_t bottom = int64_t(l->GetOffsetY()) + l->GetHeight() + std::max(0, l->GetLeading());
    const GRect<float>& tr = LineBuffer.GetVisibleRect();
    const int64_t h = TruncExtent(tr.Bottom - tr.Top);
    unsigned first = line;
    while (first > 0 && int64_t(LineBuffer.GetLine(first - 1)->GetOffsetY()) >= bottom - h) --first;
    SetVScrollOffset(first);
}

// ---- highlights ----

GMvTextDocView::HighlightDesc* GMvTextDocView::CreateHighlightDesc()
{
    if (!pHighlight) pHighlight = std::make_unique<HighlightDesc>();
    return pHighlight.get();
}

GMvTextHighlighter* GMvTextDocView::CreateHighlighterManager()
{
    return &CreateHighlightDesc()->Highlighter;
}

GMvTextHighlightDesc* GMvTextDocView::GetSelectionDesc()
{
    GMvTextHighlighter& h = CreateHighlightDesc()->Highlighter;
    if (GMvTextHighlightDesc* d = h.GetHighlighterPtr(SelectionId)) return d;
    GMvTextHighlightDesc d(0, 0);
    d.Id = SelectionId;
    d.Info.SetBackgroundColor(GColor(0xFF000000u));
    d.Info.SetTextColor(GColor(0xFFFFFFFFu));
    return h.CreateHighlighter(d);
}

const GMvTextHighlightDesc* GMvTextDocView::GetSelectionHighlighterDesc() const
{
    return pHighlight ? pHighlight->Highlighter.GetHighlighterPtr(SelectionId) : nullptr;
}

void GMvTextDocView::SetSelection(unsigned begin, unsigned end)
{
    BeginSelection = begin;
    EndSelection = end;
    GMvTextHighlightDesc* d = GetSelectionDesc();
    if (!d) return;
    const unsigned lo = std::min(begin, end), len = std::max(begin, end) - lo;
    if (d->StartPos != lo || d->Length != len) {
        d->StartPos = lo;
        d->Length = len;
        pHighlight->Highlighter.Invalidate();
    }
}

GColor GMvTextDocView::GetSelectionTextColor() const
{
    if (!pHighlight) return GColor(0xFFFFFFFFu);
    const GMvTextHighlightDesc* d = GetSelectionHighlighterDesc();
    return d && d->Info.HasTextColor() ? d->Info.TextColor : GColor(0);
}

GColor GMvTextDocView::GetSelectionBackgroundColor() const
{
    if (!pHighlight) return GColor(0xFF000000u);
    const GMvTextHighlightDesc* d = GetSelectionHighlighterDesc();
    return d && d->Info.HasBackgroundColor() ? d->Info.BackgroundColor : GColor(0);
}

void GMvTextDocView::SetSelectionTextColor(GColor c)
{
    GMvTextHighlightDesc* d = GetSelectionDesc();
    if (d && (!d->Info.HasTextColor() || d->Info.TextColor.Raw != c.Raw)) {
        d->Info.SetTextColor(c);
        pHighlight->Highlighter.Invalidate();
    }
}

void GMvTextDocView::SetSelectionBackgroundColor(GColor c)
{
    GMvTextHighlightDesc* d = GetSelectionDesc();
    if (d && (!d->Info.HasBackgroundColor() || d->Info.BackgroundColor.Raw != c.Raw)) {
        d->Info.SetBackgroundColor(c);
        pHighlight->Highlighter.Invalidate();
    }
}

bool GMvTextDocView::AddHighlight(GMvTextHighlightDesc* desc)
{
    if (!desc) return false;
    const bool ok = CreateHighlightDesc()->Highlighter.CreateNewHighlighter(desc) != nullptr;
    pHighlight->Highlighter.Invalidate();
    return ok;
}

bool GMvTextDocView::RemoveHighlight(uint32_t id)
{
    if (!pHighlight) return false;
    const bool ok = pHighlight->Highlighter.FreeHighlighter(id);
    pHighlight->Highlighter.Invalidate();
    return ok;
}

void GMvTextDocView::UpdateHighlight()
{
    if (pHighlight) pHighlight->Highlighter.Invalidate();
}
