#include "movieplayer/textlayout/paragraph_formatter.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "movieplayer/wordwrap/ww_helper.h"

namespace {

using GlyphEntry = GMvTextLineBuffer::GlyphEntry;

constexpr wchar_t BulletChar = 0x2022;
constexpr int BulletAdvance = 300;
constexpr int BulletArea = 700;
constexpr float DefaultAscent = 960.0f;
constexpr float DefaultDescent = 64.0f;
constexpr int ImageGap = 40;
constexpr int JustifyMargin = 30;
constexpr uint32_t BreakModeAll = GMvWWHelper::Mode_AnyBreak;

// A message from a fixed format with data as its arguments only.
std::string FormatMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(size_t(n));
    }
    va_end(args);
    return out;
}

// Glyph advances and line heights count in whole twips, cut toward zero.
int TruncTwips(float v)
{
    const double t = std::trunc(double(v));
    if (!(t == t)) return 0;
    if (t >= 2147483647.0) return 2147483647;
    if (t <= -2147483648.0) return -2147483647 - 1;
    return int(t);
}

bool IsFormatterWhiteSpace(uint32_t ch)
{
    return ch == 0 || GMvWWHelper::IsWhiteSpace(ch);
}

bool IsWideBreaker(uint32_t ch)
{
    return GMvWWHelper::IsWide(ch) && !GMvWWHelper::IsHangul(ch);
}

}  // namespace

GMvTextDocView::FormatScratch* GMvParagraphFormatter::TakeScratch(GMvTextDocView* view)
{
    if (!view || view->Scratch.InUse) return nullptr;
    view->Scratch.InUse = true;
    return &view->Scratch;
}

GMvParagraphFormatter::GMvParagraphFormatter(GMvTextDocView* view, GMvTextLog* log)
    : pView(view), pLog(log), pScratch(TakeScratch(view)), TempGlyphs(pScratch ? pScratch->Glyphs : OwnGlyphs),
      TempData(pScratch ? pScratch->Data : OwnData)
{
}

GMvParagraphFormatter::~GMvParagraphFormatter()
{
    // A line left half-built (a failed insertion) still owns its references.
    const unsigned n = Cur.Inserter.GetGlyphIndex();
    if (n > 0 && !TempGlyphs.empty())
        GMvTextLineBuffer::ReleasePartOfLine(TempGlyphs.data(), n, TempData.data(),
                                             TempData.data() + Cur.Inserter.GetFormatDataIndex());
    if (!pScratch) return;
    // The scratch of a long paragraph is not kept with the view.
    if (pScratch->Glyphs.size() > kKeptScratchGlyphs) {
        GMvTextLineBuffer::GlyphArray().swap(pScratch->Glyphs);
        GMvTextLineBuffer::FormatDataArray().swap(pScratch->Data);
    }
    pScratch->InUse = false;
}

unsigned GMvParagraphFormatter::FontFlagsFor(const GMvTextFormat* fmt) const
{
    unsigned flags = 0;
    if (fmt && fmt->IsItalic()) flags |= GMvFont::FF_Italic;
    if (fmt && fmt->IsBold()) flags |= GMvFont::FF_Bold;
    if (pView->DoesUseDeviceFont()) flags |= GMvFont::FF_DeviceFont;
    return flags;
}

GString GMvParagraphFormatter::SearchLogFor(const GMvTextFormat* fmt, unsigned flags)
{
    GMvFontManager* fm = pView->GetFontManager();
    if (!fm || !fmt) return GString();
    GMvFontManager::FontSearchPathInfo info;
    GMvFontHandle* h =
        fm->CreateFontHandle(fmt->GetFontList().ToCStr(), flags, !fmt->IsSingleFontNameSet(), &info);
    if (h) h->Release();
    return GString(info.Info.ToCStr());
}

GMvFontHandle* GMvParagraphFormatter::FindFont(const GMvTextFormat* fmt, bool quiet)
{
    if (pPrevHandle && pPrevFormat && fmt && (pPrevFormat == fmt || pPrevFormat->IsFontSame(*fmt)))
        return pPrevHandle;
    GMvFontHandle* result = nullptr;
    auto it = FontCache.find(fmt);
    if (it != FontCache.end()) {
        result = it->second.GetPtr();
    } else {
        GPtr<GMvFontHandle> h;
        GMvFontManager* fm = pView->GetFontManager();
        const unsigned flags = FontFlagsFor(fmt);
        if (fmt && fmt->IsFontHandleSet() && fmt->HasFontHandle()) {
            h = fmt->GetFontHandle<GMvFontHandle>();
        } else if (fmt && fmt->IsFontListSet() && fm) {
            h = GPtr<GMvFontHandle>::Adopt(
                fm->CreateFontHandle(fmt->GetFontList().ToCStr(), flags, !fmt->IsSingleFontNameSet()));
        }
        if (!h) {
            if (!quiet && !pView->HasReported() && pLog) {
                GString path;
                if (GMvTextDocView::DocumentListener* l = pView->GetDocumentListener()) path = l->GetCharacterPath();
                const GString search = SearchLogFor(fmt, flags);
                const std::string msg = FormatMessage("Missing font \"%s\" in \"%s\". Search log:\n%s",
                                                      fmt ? fmt->GetFontList().ToCStr() : "", path.ToCStr(),
                                                      search.ToCStr());
                pLog->LogError(msg.c_str());
                pView->SetReported();
            }
            if (fm) h = GPtr<GMvFontHandle>::Adopt(fm->GetEmptyFont());
        }
        result = h.GetPtr();
        FontCache[fmt] = std::move(h);
    }
    pPrevFormat = fmt;
    pPrevHandle = result;
    return result;
}

void GMvParagraphFormatter::LogMissingGlyph(const GMvTextFormat* fmt, const GMvFont* font, uint32_t ch)
{
    if (!pLog || pView->HasReported()) return;
    GString path;
    if (GMvTextDocView::DocumentListener* l = pView->GetDocumentListener()) path = l->GetCharacterPath();
    const GString search = SearchLogFor(fmt, FontFlagsFor(fmt));
    const GString ranges = font ? font->GetCharRanges() : GString();
    // Only printable ASCII as the character itself: the low byte of a wider
    // code may be 0, which would end the message there.
    const char shown = ch >= 0x20 && ch < 0x7F ? char(ch) : '?';
    const std::string msg = FormatMessage(
        "Missing \"%s\" glyph '%c' (0x%x) in \"%s\".\nFont has %u glyphs, ranges %s.\nSearch log: \n%s",
        fmt ? fmt->GetFontList().ToCStr() : "", int(shown), unsigned(ch), path.ToCStr(),
        font ? font->GetGlyphShapeCount() : 0u, ranges.ToCStr(), search.ToCStr());
    pLog->LogError(msg.c_str());
    pView->SetReported();
}

float GMvParagraphFormatter::GetActualFontSize(const GMvTextFormat* fmt, const GMvFontHandle* h) const
{
    float size = fmt ? TwipsToPixels(float(fmt->GetFontSizeInTwips())) : 0.0f;
    if (h && h->GetFontScaleFactor() != 1.0f) size *= h->GetFontScaleFactor();
    if (pView->IsFontScaleSet()) size *= TwipsToPixels(float(pView->GetFontScaleTwips()));
    return size;
}

void GMvParagraphFormatter::EnsureCapacity(unsigned glyphs)
{
    if (TempGlyphs.size() < glyphs) TempGlyphs.resize(glyphs + 100);
    if (TempData.size() < 2 * glyphs) TempData.resize(2 * glyphs + 200);
}

void GMvParagraphFormatter::Rewind(const Cursor& to)
{
    Cur.Inserter.ResetTo(to.Inserter);
    const GMvTextLineBuffer::GlyphInserter ins = Cur.Inserter;
    Cur = to;
    Cur.Inserter = ins;
}

void GMvParagraphFormatter::InitCustomWordWrapping()
{
    GMvTextDocView::DocumentListener* l = pView->GetDocumentListener();
    CustomWrap = l && (l->HandlersMask & GMvTextDocView::DocumentListener::Mask_OnLineFormat);
    if (!CustomWrap) return;
    HookText.assign(pText, pText + TextSize);
    HookText.push_back(0);
}

void GMvParagraphFormatter::MergeComposition(const GMvTextParagraph& p)
{
    CompOffset = CompLength = 0;
    pCompPara = nullptr;
    const GMvTextDocView::Editor::Composition comp = pView->GetComposition();
    const unsigned length = comp.Length();
    if (length == 0 || !comp.Text->GetText()) return;
    if (pView->GetParagraphAt(comp.Position) != &p || comp.Position < ParaStart) return;
    const unsigned offset = comp.Position - ParaStart;
    if (offset > TextSize) return;
    // The composed characters are laid out as if they stood in the paragraph
    // at the composition's position; they are not part of the document.
    const wchar_t* composed = comp.Text->GetText();
    MergedText.assign(pText ? pText : L"", pText ? pText + offset : nullptr);
    MergedText.insert(MergedText.end(), composed, composed + length);
    if (pText) MergedText.insert(MergedText.end(), pText + offset, pText + TextSize);
    pText = MergedText.data();
    TextSize = unsigned(MergedText.size());
    CompOffset = offset;
    CompLength = length;
    pCompPara = comp.Text;
}

const GMvTextFormat* GMvParagraphFormatter::FormatAt(const GMvTextParagraph& p, unsigned pos) const
{
    if (CompLength == 0 || pos < CompOffset) return p.GetTextFormatPtr(pos);
    if (pos - CompOffset < CompLength) return pCompPara->GetTextFormatPtr(pos - CompOffset);
    return p.GetTextFormatPtr(pos - CompLength);
}

void GMvParagraphFormatter::InitParagraph(const GMvTextParagraph& p)
{
    pPara = &p;
    pParaFormat = p.GetFormat();
    ParaStart = p.GetStartIndex();
    pText = p.GetText();
    TextSize = pText ? p.GetSize() : 0;
    MergeComposition(p);
    Separator = pView->GetStyledText()->GetSeparator();
    Cur = Cursor();
    Cur.Valid = true;
    LineStartCursor = HalfWidthCursor = BreakCursor = Cursor();
    InitCustomWordWrapping();
    const bool bullet = pParaFormat && pParaFormat->IsBulletSet() && pParaFormat->IsBullet();
    // One glyph per character, the bullet, and a hyphen the hook may add.
    const unsigned n = TextSize + (bullet ? 1u : 0u) + 2u;
    EnsureCapacity(n);
    Cur.Inserter = GMvTextLineBuffer::GlyphInserter(TempGlyphs.data(), unsigned(TempGlyphs.size()), TempData.data(),
                                                    unsigned(TempData.size()));
    LineTextPos = pView->TextPos2GlyphOffset(ParaStart);
    ParaWidest = 0;
    ParaHeight = 0;
    ParaStartY = RunningY;
    Phase = 1;
    InsertHyphen = false;
    ProposedBreak = 0;
    HookRewinds = 0;
    AvailableWidth = pLines ? pLines->GetVisibleRect().Right - pLines->GetVisibleRect().Left : 0.0f;
    pTabStops = nullptr;
    TabStopCount = 0;
}

bool GMvParagraphFormatter::Format(const GMvTextParagraph& p)
{
    if (!pLines) return false;
    InitParagraph(p);
    const GMvTextFormat* defaultFormat = pView->GetStyledText()->GetDefaultTextFormat();
    const bool bullet = pParaFormat && pParaFormat->IsBulletSet() && pParaFormat->IsBullet();
    if (bullet && TextSize > 0 && FormatAt(p, 0)) {
        const GMvTextFormat* fmt = FormatAt(p, 0);
        GMvFontHandle* h = FindFont(fmt, false);
        GMvFont* font = h ? h->GetFont() : nullptr;
        GlyphEntry& g = Cur.Inserter.GetGlyph();
        g = GlyphEntry{};
        const unsigned idx = font ? font->GetGlyphIndex(uint16_t(BulletChar)) : GMvFont::InvalidGlyph;
        g.SetIndex(idx == GMvFont::InvalidGlyph ? 0xFFFFu : idx);
        g.SetAdvance(BulletAdvance);
        g.SetFontSize(GetActualFontSize(fmt, h) * 2.0f / 3.0f);
        g.SetLength(0);
        g.SetFlag(GlyphEntry::Flag_NextFormat | GlyphEntry::Flag_FontHandle | GlyphEntry::Flag_Color);
        Cur.Inserter.AddFontHandle(h);
        Cur.Inserter.AddColor(GColor(fmt->GetColor()));
        Cur.LastFont = h;
        Cur.LastColor = fmt->GetColor();
        Cur.ColorWritten = true;
        ++Cur.Inserter;
        Cur.LeftOffset = BulletArea;
        Cur.LineWidth = BulletArea;
        Cur.FirstLineIndent = -BulletAdvance;
    } else {
        Cur.FirstLineIndent = pParaFormat ? PixelsToTwips(int(pParaFormat->GetIndent())) : 0;
    }
    if (pParaFormat) {
        Cur.LeftOffset += PixelsToTwips(int(pParaFormat->GetLeftMargin()) + int(pParaFormat->GetBlockIndent()));
        Cur.RightMargin = PixelsToTwips(int(pParaFormat->GetRightMargin()));
        pTabStops = pParaFormat->GetTabStops(&TabStopCount);
        if (!pTabStops) TabStopCount = 0;
    }
    // A negative indent never moves the first line left of the field.
    if (!bullet && Cur.FirstLineIndent < -Cur.LeftOffset) Cur.FirstLineIndent = -Cur.LeftOffset;

    const bool wordWrap = pView->IsWordWrap();
    const bool password = pView->IsPasswordMode();
    GMvTextImageSubstitutor* subst = pView->GetImageSubstitutor();
    const unsigned rewindLimit = MaxHookRewindsPerChar * TextSize + 16;
    bool ok = true;

    while (Cur.CharPos < TextSize) {
        if (HookRewinds > rewindLimit) CustomWrap = false;
        const unsigned pos = Cur.CharPos;
        uint32_t ch = uint32_t(pText[pos]);
        if (password && ch != 0) ch = '*';
        const GMvTextFormat* fmt = FormatAt(p, pos);
        if (!fmt) fmt = defaultFormat;

        // A break may come before this character.
        if (Phase == 1 && wordWrap && !Cur.PrevIsImage && Cur.PrevChar != 0) {
            const uint32_t prev = uint32_t(Cur.PrevChar);
            const bool opportunity = GMvWWHelper::IsWhiteSpace(prev) || prev == '-' || IsWideBreaker(ch) ||
                                     IsWideBreaker(prev);
            if (opportunity && !GMvWWHelper::FindCharWithFlags(BreakModeAll, ch, GMvWWHelper::Flag_NoBegin) &&
                !GMvWWHelper::FindCharWithFlags(BreakModeAll, prev, GMvWWHelper::Flag_NoEnd)) {
                BreakCursor = Cur;
            }
        }
        if (CustomWrap && Phase == 1) {
            if (Cur.LineWidth == 0 && !LineStartCursor.Valid) LineStartCursor = Cur;
            if (AvailableWidth * 0.5f < float(Cur.LineWidth) && !HalfWidthCursor.Valid) HalfWidthCursor = Cur;
        }

        unsigned consumed = 1;
        GMvTextImageDesc* image = nullptr;
        if (subst && !subst->IsEmpty()) {
            unsigned matched = 0;
            image = subst->FindImageDesc(pText + pos, TextSize - pos, &matched);
            if (image) consumed = std::max(1u, std::min(matched, TextSize - pos));
        }
        if (!image && ch != 0 && fmt && fmt->IsImageDescSet() && fmt->GetImageDesc()) image = fmt->GetImageDesc();

        GMvFontHandle* handle = nullptr;
        GMvFont* font = nullptr;
        float size = 0, scale = 0, advance = 0;
        unsigned glyph = GMvFont::InvalidGlyph;
        int prevAligned = 0, aligned = 0, visAdv = 0;
        bool isNewLine = false, isWhite = false, isNbsp = false, isTab = false;
        if (!image) {
            handle = FindFont(fmt, ch == 0);
            font = handle ? handle->GetFont() : nullptr;
            size = GetActualFontSize(fmt, handle);
            scale = PixelsToTwips(size) / 1024.0f;
            if (ch == uint32_t(Separator) || ch == 0) {
                isNewLine = true;
                if (font) {
                    glyph = font->GetGlyphIndex(32);
                    advance = font->GetAdvance(glyph) * 0.5f * scale;
                }
            } else if (ch == 9) {
                isTab = true;
            } else {
                // Codes beyond 16 bits have no glyph rather than another code's.
                if (font && ch <= 0xFFFF) glyph = font->GetGlyphIndex(uint16_t(ch));
                if (glyph == GMvFont::InvalidGlyph) LogMissingGlyph(fmt, font, ch);
                if (font) advance = font->GetAdvance(glyph) * scale;
            }
            isWhite = IsFormatterWhiteSpace(ch);
            isNbsp = ch == 0xA0;
            float kerning = 0;
            if (Cur.PrevGlyph >= 0 && Cur.PrevKerning && Cur.PrevFont)
                kerning = Cur.PrevFont->GetKerningAdjustment(unsigned(Cur.PrevChar), ch) * scale;
            prevAligned = TruncTwips(Cur.PrevAdvance + kerning);
            aligned = TruncTwips(advance);
            visAdv = isWhite ? 0 : aligned;
        } else {
            prevAligned = TruncTwips(Cur.PrevAdvance);
            aligned = AlignTwipsToPixel(float(image->ScreenWidth));
            advance = float(aligned + ImageGap);
            visAdv = aligned;
        }

        int x = GMvSatTwips(int64_t(prevAligned) + Cur.LineWidth);
        if (CheckWordWrap(float(visAdv), isWhite, x)) continue;

        if (Cur.Inserter.IsFinished()) {
            // Cannot happen with the sizing above; skip rather than overrun.
            Cur.CharPos += consumed;
            continue;
        }
        if (Cur.PrevGlyph >= 0) TempGlyphs[unsigned(Cur.PrevGlyph)].SetAdvance(prevAligned);
        GlyphEntry& g = Cur.Inserter.GetGlyph();
        g = GlyphEntry{};
        g.SetIndex(glyph == GMvFont::InvalidGlyph ? 0xFFFFu : glyph);
        unsigned length = 1;
        if (!image) {
            g.SetFontSize(size);
            if (handle != Cur.LastFont.GetPtr()) {
                Cur.Inserter.AddFontHandle(handle);
                g.SetFlag(GlyphEntry::Flag_NextFormat | GlyphEntry::Flag_FontHandle);
                Cur.LastFont = handle;
            }
            const uint32_t color = fmt ? fmt->GetColor() : 0xFF000000u;
            if (!Cur.ColorWritten || color != Cur.LastColor) {
                Cur.Inserter.AddColor(GColor(color));
                g.SetFlag(GlyphEntry::Flag_NextFormat | GlyphEntry::Flag_Color);
                Cur.LastColor = color;
                Cur.ColorWritten = true;
            }
            bool takeMetrics = true;
            if (isNewLine) {
                length = ch == 0 ? 0 : 1;
                g.SetFlag(GlyphEntry::Flag_NewLine | GlyphEntry::Flag_Invisible);
                aligned = 0;
                Cur.NewLineSeen = true;
                takeMetrics = pos == 0;
            } else if (isWhite || isNbsp) {
                g.SetFlag(GlyphEntry::Flag_WordSeparator);
                bool empty = glyph == GMvFont::InvalidGlyph || !font;
                if (!empty) {
                    GRect<float> b;
                    font->GetGlyphBounds(glyph, &b);
                    empty = b.Right <= b.Left || b.Bottom <= b.Top;
                }
                if (empty) g.SetFlag(GlyphEntry::Flag_Invisible);
                ++Cur.SpaceCount;
                if (isWhite) {
                    ++Cur.TrailingCount;
                } else {
                    Cur.TrailingCount = 0;
                    Cur.VisibleWidth = GMvSatTwips(int64_t(x) + visAdv);
                }
            } else {
                Cur.TrailingCount = 0;
                Cur.VisibleWidth = GMvSatTwips(int64_t(x) + visAdv);
            }
            if (takeMetrics && font) {
                const float asc = font->GetAscent() == 0 ? DefaultAscent : font->GetAscent();
                const float desc = font->GetDescent() == 0 ? DefaultDescent : font->GetDescent();
                Cur.MaxAscent = std::max(Cur.MaxAscent, asc * scale);
                Cur.MaxDescent = std::max(Cur.MaxDescent, desc * scale);
                Cur.MaxLeading = std::max(Cur.MaxLeading, font->GetLeading() * scale);
            }
            if (fmt && fmt->IsUnderline()) g.SetFlag(GlyphEntry::Flag_Underline);
            if (fmt && fmt->IsUrlSet()) g.SetFlag(GlyphEntry::Flag_Url);
            Cur.PrevKerning = fmt && fmt->IsKerning();
        } else {
            Cur.Inserter.AddImage(image);
            g.SetFlag(GlyphEntry::Flag_NextFormat | GlyphEntry::Flag_Image);
            length = consumed;
            Cur.PrevKerning = false;
            GPoint<float> origin;
            image->Matrix.Transform(&origin, GPoint<float>(0, 0));
            Cur.MaxAscent = std::max(Cur.MaxAscent, -origin.y);
            Cur.MaxDescent = std::max(Cur.MaxDescent, float(image->ScreenHeight) + origin.y);
            Cur.TrailingCount = 0;
            Cur.VisibleWidth = GMvSatTwips(int64_t(x) + visAdv);
            if (fmt && fmt->IsUrlSet()) g.SetFlag(GlyphEntry::Flag_Url);
        }
        if (isTab) {
            if (Cur.NextTabStop < TabStopCount) {
                const int stop = PixelsToTwips(int(pTabStops[Cur.NextTabStop++]));
                if (stop > x) advance = float(int64_t(stop) - x);
            } else {
                const int t = PixelsToTwips(8 * int(std::floor((2.0f * size + 8.0f) / 8.0f)));
                if (t > 0) advance = float(std::floor(double(int64_t(x) + t) / double(t)) * double(t) - double(x));
            }
        }
        if (CompLength && pos >= CompOffset && pos - CompOffset < CompLength) g.SetFlag(GlyphEntry::Flag_Composition);
        g.SetLength(length);
        Cur.CharsOnLine += length;
        Cur.PrevGlyph = int(Cur.Inserter.GetGlyphIndex());
        Cur.PrevChar = wchar_t(ch);
        Cur.LineWidth = x;
        Cur.PrevGlyphIndex = glyph;
        Cur.PrevAdvance = advance + ((fmt && fmt->IsLetterSpacingSet()) ? float(fmt->GetLetterSpacingInTwips()) : 0.0f);
        Cur.PrevAlignedAdvance = aligned;
        Cur.PrevFont = font;
        Cur.PrevIsImage = image != nullptr;
        ++Cur.Inserter;
        Cur.CharPos += consumed;
        Cur.HookCount += consumed;
    }
    ok = FinalizeLine();
    return ok;
}

bool GMvParagraphFormatter::CheckWordWrap(float visibleAdvance, bool isWhite, int& x)
{
    bool brk = false;
    if (Phase == 1) {
        if (pView->IsWordWrap() && !isWhite) {
            const float right = visibleAdvance + float(x) + float(Cur.FirstLineIndent) + float(Cur.LeftOffset);
            brk = right > AvailableWidth - float(Cur.RightMargin);
        }
    } else {
        brk = Cur.HookCount == ProposedBreak;
    }
    if (!brk) return false;
    if (HandleCustomWordWrap()) return true;

    x = 0;
    bool rewound = false;
    if (BreakCursor.Valid) {
        const Cursor saved = BreakCursor;
        Rewind(saved);
        rewound = true;
    }
    BreakCursor = Cursor();
    if (Cur.PrevGlyph >= 0) TempGlyphs[unsigned(Cur.PrevGlyph)].SetFlag(GlyphEntry::Flag_WordWrapSeparator);
    FinalizeLine();
    ResetLineState();
    LineTextPos = pView->TextPos2GlyphOffset(ParaStart) + Cur.CharPos;
    return rewound;
}

void GMvParagraphFormatter::ResetLineState()
{
    Cur.PrevGlyph = -1;
    Cur.MaxAscent = Cur.MaxDescent = Cur.MaxLeading = 0;
    Cur.PrevAdvance = 0;
    Cur.PrevAlignedAdvance = 0;
    Cur.NewLineSeen = false;
    Cur.PrevKerning = false;
    Cur.PrevIsImage = false;
    Cur.PrevFont = nullptr;
    Cur.VisibleWidth = 0;
    Cur.LineWidth = 0;
    Cur.CharsOnLine = 0;
    Cur.SpaceCount = Cur.TrailingCount = 0;
    Cur.HookCount = 0;
    Cur.PrevChar = 0;
    Cur.NextTabStop = 0;
    // Saved points of the finished line never apply to the next one.
    LineStartCursor = Cursor();
    HalfWidthCursor = Cursor();
}

bool GMvParagraphFormatter::HandleCustomWordWrap()
{
    if (!Cur.LastFont) return false;
    GMvTextDocView::DocumentListener* listener = pView->GetDocumentListener();
    if (Phase == 1 && CustomWrap && listener) {
        const Cursor& src = BreakCursor.Valid ? BreakCursor : Cur;
        const unsigned breakPoint = src.HookCount;
        float widthBefore = float(src.LineWidth + src.PrevAlignedAdvance);
        float lineWidth = float(Cur.LineWidth + Cur.PrevAlignedAdvance);
        float available = AvailableWidth;

        float hyphenWidth = 0;
        const GMvFontHandle* hf = src.LastFont ? src.LastFont.GetPtr() : Cur.LastFont.GetPtr();
        if (GMvFont* font = hf ? hf->GetFont() : nullptr) {
            const unsigned idx = font->GetGlyphIndex('-');
            if (idx != GMvFont::InvalidGlyph && idx > 0 && Cur.PrevGlyph >= 0) {
                const float size = TempGlyphs[unsigned(Cur.PrevGlyph)].GetFontSize();
                hyphenWidth = font->GetAdvance(idx) * PixelsToTwips(size) / 1024.0f;
            }
        }

        const unsigned lineStart = LineTextPos - pView->TextPos2GlyphOffset(ParaStart);
        HookWidths.assign(size_t(Cur.HookCount) + 1, 0.0f);
        const unsigned glyphs = Cur.Inserter.GetGlyphIndex();
        unsigned j = 0;
        for (; j < glyphs && TempGlyphs[j].GetLength() == 0; ++j) {
            const float adv = float(TempGlyphs[j].GetAdvance());
            available -= adv;
            lineWidth -= adv;
            widthBefore -= adv;
        }
        unsigned k = 0;
        float runX = 0;
        for (; j < glyphs; ++j) {
            const GlyphEntry& g = TempGlyphs[j];
            const unsigned c = g.GetLength();
            if (c == 1) {
                if (k < Cur.HookCount) HookWidths[k++] = runX;
            } else if (c > 1) {
                for (unsigned i = 0; i < c && k < Cur.HookCount; ++i) {
                    if (size_t(lineStart) + k < HookText.size()) HookText[lineStart + k] = 0xA0;
                    HookWidths[k++] = 0;
                }
            }
            runX += float(int(j) == Cur.PrevGlyph ? Cur.PrevAlignedAdvance : g.GetAdvance());
        }
        HookWidths[std::min<size_t>(k, HookWidths.size() - 1)] = runX;

        GMvTextDocView::LineFormatDesc d;
        d.TextChars = HookText.data();
        d.TextLength = TextSize;
        d.CharWidths = HookWidths.data();
        d.LineStart = lineStart;
        d.LineCharCount = Cur.HookCount;
        d.AvailableWidth = available;
        d.LineWidth = lineWidth;
        d.WidthBeforeBreak = widthBefore;
        d.HyphenWidth = hyphenWidth;
        uint8_t align = 0;
        if (pParaFormat && pParaFormat->IsAlignmentSet()) {
            switch (pParaFormat->GetAlignment()) {
            case GMvTextParagraphFormat::Align_Right: align = 1; break;
            case GMvTextParagraphFormat::Align_Center: align = 2; break;
            case GMvTextParagraphFormat::Align_Justify: align = 3; break;
            default: break;
            }
        }
        d.LineAlignment = align;
        d.BreakPoint = breakPoint;
        d.InsertHyphen = false;
        const bool changed = listener->View_OnLineFormat(*pView, d);
        if (changed) {
            InsertHyphen = d.InsertHyphen;
            if (d.BreakPoint != breakPoint) {
                const Cursor* to = nullptr;
                if (BreakCursor.Valid && d.BreakPoint > BreakCursor.HookCount)
                    to = &BreakCursor;
                else if (HalfWidthCursor.Valid && d.BreakPoint > HalfWidthCursor.HookCount)
                    to = &HalfWidthCursor;
                else if (LineStartCursor.Valid)
                    to = &LineStartCursor;
                if (to) {
                    const Cursor saved = *to;
                    Rewind(saved);
                    Phase = 2;
                    ProposedBreak = d.BreakPoint;
                    ++HookRewinds;
                }
            }
        }
        HalfWidthCursor = Cursor();
        LineStartCursor = Cursor();
        if (changed && Phase == 2) return true;
    } else if (Phase == 2) {
        BreakCursor = Cursor();
        Phase = 1;
    }
    if (InsertHyphen) {
        InsertHyphen = false;
        if (Cur.PrevGlyph < 0 || Cur.Inserter.IsFinished()) return false;
        GlyphEntry& prev = TempGlyphs[unsigned(Cur.PrevGlyph)];
        const int prevAdv = TruncTwips(Cur.PrevAdvance);
        prev.SetAdvance(prevAdv);
        GMvFont* font = Cur.LastFont->GetFont();
        const float size = prev.GetFontSize();
        const float scale = PixelsToTwips(size) / 1024.0f;
        const unsigned idx = font ? font->GetGlyphIndex('-') : GMvFont::InvalidGlyph;
        GlyphEntry& g = Cur.Inserter.GetGlyph();
        g = GlyphEntry{};
        g.SetIndex(idx == GMvFont::InvalidGlyph ? 0xFFFFu : idx);
        g.SetFontSize(size);
        g.SetLength(0);
        const int x = GMvSatTwips(int64_t(Cur.LineWidth) + prevAdv);
        float adv = 0;
        if (font) {
            GRect<float> b;
            font->GetGlyphBounds(idx, &b);
            adv = std::max(font->GetAdvance(idx) * scale, b.Right * scale + 20.0f);
        }
        const int hyphenAdv = TruncTwips(adv);
        Cur.LineWidth = x;
        Cur.PrevAdvance = float(hyphenAdv);
        Cur.PrevAlignedAdvance = hyphenAdv;
        Cur.TrailingCount = 0;
        Cur.VisibleWidth = GMvSatTwips(int64_t(hyphenAdv) + x);
        Cur.PrevGlyph = int(Cur.Inserter.GetGlyphIndex());
        ++Cur.Inserter;
    }
    return false;
}

bool GMvParagraphFormatter::FinalizeLine()
{
    GlyphEntry* last = Cur.PrevGlyph >= 0 ? &TempGlyphs[unsigned(Cur.PrevGlyph)] : nullptr;
    if (last) last->SetAdvance(TruncTwips(Cur.PrevAdvance));
    int lineWidth =
        GMvSatTwips(int64_t(Cur.LineWidth) + (Cur.LastFont ? Cur.PrevAlignedAdvance : TruncTwips(Cur.PrevAdvance)));
    int visible = Cur.VisibleWidth;
    const bool alignSet = pParaFormat && pParaFormat->IsAlignmentSet();
    const GMvTextParagraphFormat::AlignType align =
        pParaFormat ? pParaFormat->GetAlignment() : GMvTextParagraphFormat::Align_Left;
    if (alignSet && (align == GMvTextParagraphFormat::Align_Right || align == GMvTextParagraphFormat::Align_Center)) {
        lineWidth = GMvSatTwips(int64_t(lineWidth) + Cur.RightMargin);
        visible = GMvSatTwips(int64_t(visible) + Cur.RightMargin);
    }
    const float leading = (pParaFormat && pParaFormat->IsLeadingSet())
                              ? PixelsToTwips(float(pParaFormat->GetLeading()))
                              : Cur.MaxLeading;
    const int height = std::max(0, TruncTwips(Cur.MaxAscent + Cur.MaxDescent));
    const int lead = RoundTwips(leading);
    lineWidth = std::max(0, lineWidth);
    visible = std::max(0, visible);

    const unsigned glyphCount = Cur.Inserter.GetGlyphIndex();
    const unsigned dataCount = Cur.Inserter.GetFormatDataIndex();
    // Positions from 0xFFFFFF on do not fit the short record's 24 bits.
    const bool longLayout = pView->GetTextAutoSize() != GMvTextDocView::TextAutoSize_None || Cur.CharsOnLine >= 256 ||
                            glyphCount >= 256 || lead < -128 || lead > 127 || height >= 65536 ||
                            lineWidth >= 65536 || visible >= 65536 || LineTextPos >= 0xFFFFFFu;
    GMvTextLineBuffer::Line* line =
        pLines->InsertNewLine(LineIndex, glyphCount, dataCount,
                              longLayout ? GMvTextLineBuffer::Line_Long : GMvTextLineBuffer::Line_Short);
    bool ok = true;
    if (!line) {
        if (glyphCount)
            GMvTextLineBuffer::ReleasePartOfLine(TempGlyphs.data(), glyphCount, TempData.data(),
                                                 TempData.data() + dataCount);
        if (pLog) pLog->LogError("Text layout: a line could not be allocated; the text is cut there.");
        ok = false;
    } else {
        ++LineIndex;
        line->SetParagraphId(pPara->GetId());
        line->SetParagraphModId(pPara->GetModCounter());
        if (glyphCount) std::memcpy(static_cast<void*>(line->GetGlyphs()), TempGlyphs.data(), glyphCount * sizeof(GlyphEntry));
        if (dataCount)
            std::memcpy(static_cast<void*>(line->GetFormatData()), TempData.data(),
                        dataCount * sizeof(GMvTextLineBuffer::GMvFormatDataEntry));
        line->SetTextPos(LineTextPos);
        line->SetTextLength(Cur.CharsOnLine);
        line->SetBaseLineOffset(unsigned(std::min(65535.0f, std::max(0.0f, Cur.MaxAscent))));

        const bool endsWithNewLine = last && last->IsNewLineChar() && last->GetLength() > 0;
        if (!endsWithNewLine && pView->IsWordWrap() && Cur.SpaceCount != Cur.TrailingCount && alignSet &&
            align == GMvTextParagraphFormat::Align_Justify) {
            const int extra = GMvSatTwips(int64_t(AlignTwipsToPixel(std::trunc(AvailableWidth - float(JustifyMargin)))) -
                                          Cur.RightMargin - Cur.FirstLineIndent - Cur.LeftOffset - visible);
            if (extra > 0) {
                const int per = int(unsigned(extra) / (Cur.SpaceCount - Cur.TrailingCount));
                GlyphEntry* glyphs = line->GetGlyphs();
                for (unsigned i = 0; i < glyphCount; ++i)
                    if (glyphs[i].HasFlag(GlyphEntry::Flag_WordSeparator))
                        glyphs[i].SetAdvance(glyphs[i].GetAdvance() + per);
                lineWidth = GMvSatTwips(int64_t(lineWidth) + extra);
            }
        }
        int xOffset = Cur.LeftOffset + Cur.FirstLineIndent;
        unsigned width = unsigned(lineWidth);
        GMvTextLineBuffer::Line::Alignment lineAlign = GMvTextLineBuffer::Line::Align_Left;
        if (align == GMvTextParagraphFormat::Align_Right) {
            lineAlign = GMvTextLineBuffer::Line::Align_Right;
            width = unsigned(visible);
            xOffset = std::max(0, GMvSatTwips(int64_t(RoundTwips(AvailableWidth)) - visible));
        } else if (align == GMvTextParagraphFormat::Align_Center) {
            lineAlign = GMvTextLineBuffer::Line::Align_Center;
            width = unsigned(visible);
            xOffset = std::max(0, RoundTwips((AvailableWidth - float(Cur.LeftOffset)) * 0.5f - float(visible / 2)) +
                                      Cur.LeftOffset);
        }
        if (lineAlign != GMvTextLineBuffer::Line::Align_Left &&
            (pView->IsAutoSizeX() || pView->GetTextAutoSize() != GMvTextDocView::TextAutoSize_None))
            RealignNeeded = true;
        line->SetAlignment(lineAlign);
        line->SetOffset(xOffset, RunningY);
        line->SetWidth(width);
        line->SetHeight(unsigned(height));
        line->SetLeading(lead);
    }
    std::memset(static_cast<void*>(TempGlyphs.data()), 0, glyphCount * sizeof(GlyphEntry));

    const bool aligned = align == GMvTextParagraphFormat::Align_Right || align == GMvTextParagraphFormat::Align_Center;
    const int measured = aligned && pView->DoAlignedLinesSkipTrailingSpaces() ? visible : lineWidth;
    ParaWidest = std::max(ParaWidest, GMvSatTwips(int64_t(Cur.LeftOffset) + Cur.FirstLineIndent + measured));
    RunningY = GMvSatTwips(int64_t(RunningY) + RoundTwips(leading + float(height)));
    // The text's height counts the last line's leading too.
    ParaHeight = GMvSatTwips(int64_t(RunningY) - ParaStartY);

    Cur.FirstLineIndent = 0;
    Cur.Inserter = GMvTextLineBuffer::GlyphInserter(TempGlyphs.data(), unsigned(TempGlyphs.size()), TempData.data(),
                                                    unsigned(TempData.size()));
    Cur.LastFont = nullptr;
    Cur.LastColor = 0;
    Cur.ColorWritten = false;
    return ok;
}
