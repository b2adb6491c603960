// The canonical HTML form of a styled text.

#include <cstdio>

#include "movieplayer/textlayout/styled_text.h"

namespace {

class HtmlOut {
public:
    explicit HtmlOut(GMemoryHeap* heap) : Buffer(heap) {}
    void Raw(const char* s) { Buffer.AppendString(s, -1); }
    void Raw(const char* s, unsigned n) { Buffer.AppendString(s, int(n)); }
    template <class... A>
    void Format(const char* format, A... args)
    {
        char text[64];
        const int n = std::snprintf(text, sizeof(text), format, args...);
        if (n > 0) Raw(text, unsigned(n) < sizeof(text) ? unsigned(n) : unsigned(sizeof(text) - 1));
    }
    // One character of text, escaped.
    void Char(uint32_t c)
    {
        switch (c) {
            case '"':
                Raw("&quot;");
                break;
            case '&':
                Raw("&amp;");
                break;
            case '\'':
                Raw("&apos;");
                break;
            case '<':
                Raw("&lt;");
                break;
            case '>':
                Raw("&gt;");
                break;
            case 0xA0:
                Raw("&nbsp;");
                break;
            default:
                Buffer.AppendChar(c);
                break;
        }
    }
    // An attribute value, escaped like text: a '"' or '<' in a link must not
    // end the attribute or open a tag when the text is read back.
    void Attribute(const char* name, const GString& value)
    {
        Raw(" ");
        Raw(name);
        Raw("=\"");
        const char* p = value.ToCStr();
        const char* end = p + value.GetSize();
        while (p < end) {
            const char* at = p;
            const uint32_t c = GString::GetNextChar(&p);
            if (c == 0 || p <= at) break;
            Char(c);
        }
        Raw("\"");
    }
    GString Result() const { return GString(Buffer); }

private:
    GStringBuffer Buffer;
};

const char* AlignName(GMvTextParagraphFormat::AlignType a)
{
    switch (a) {
        case GMvTextParagraphFormat::Align_Right:
            return "RIGHT";
        case GMvTextParagraphFormat::Align_Justify:
            return "JUSTIFY";
        case GMvTextParagraphFormat::Align_Center:
            return "CENTER";
        default:
            return "LEFT";
    }
}

const char* ImageAlignName(uint8_t a)
{
    switch (a) {
        case 0:
            return "baseline";
        case 1:
            return "right";
        case 2:
            return "left";
        default:
            return "";
    }
}

bool IsWritten(wchar_t c)
{
    return c != 0 && c != 10 && c != 13;
}

bool AnyWritten(const wchar_t* text, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        if (IsWritten(text[i])) return true;
    return false;
}

void WriteChars(HtmlOut& out, const wchar_t* text, unsigned n)
{
    for (unsigned i = 0; i < n; ++i) {
        if (IsWritten(text[i])) out.Char(uint32_t(text[i]));
    }
}

void WriteFontTag(HtmlOut& out, const GMvTextFormat& f)
{
    out.Raw("<FONT");
    if (f.IsFontListSet()) out.Attribute("FACE", f.GetFontList());
    if (f.IsFontSizeSet()) out.Format(" SIZE=\"%u\"", unsigned(f.GetFontSizeInTwips() / 20));
    if (f.IsColorSet()) out.Format(" COLOR=\"#%06X\"", unsigned(f.GetColor() & 0xFFFFFFu));
    if (f.IsLetterSpacingSet()) out.Format(" LETTERSPACING=\"%g\"", double(f.GetLetterSpacingInTwips()) / 20.0);
    if (f.IsAlphaSet()) out.Format(" ALPHA=\"#%02X\"", unsigned(f.GetAlpha()));
    out.Format(" KERNING=\"%s\">", f.IsKerning() ? "1" : "0");
}

}  // namespace

GString GMvStyledText::GetHtml() const
{
    HtmlOut out(OwnHeap());
    const unsigned count = Paragraphs.GetSize();
    for (unsigned k = 0; k < count; ++k) {
        const GMvTextParagraph* p = Paragraphs[k];
        if (k + 1 == count && p->GetLength() == 0) break;
        const GMvTextParagraphFormat empty;
        const GMvTextParagraphFormat& pf = p->GetFormat() ? *p->GetFormat() : empty;

        // Only what differs from the defaults is written, and no element
        // at all when nothing does.
        unsigned stopCount = 0;
        const unsigned* stops = pf.IsTabStopsSet() ? pf.GetTabStops(&stopCount) : nullptr;
        const bool indent = pf.IsIndentSet() && pf.GetIndent() != 0;
        const bool blockIndent = pf.IsBlockIndentSet() && pf.GetBlockIndent() != 0;
        const bool leftMargin = pf.IsLeftMarginSet() && pf.GetLeftMargin() != 0;
        const bool rightMargin = pf.IsRightMarginSet() && pf.GetRightMargin() != 0;
        const bool leading = pf.IsLeadingSet() && pf.GetLeading() != 0;
        const bool textFormat = indent || blockIndent || leftMargin || rightMargin || leading || stopCount > 0;
        if (textFormat) {
            out.Raw("<TEXTFORMAT");
            if (indent) out.Format(" INDENT=\"%d\"", int(pf.GetIndent()));
            if (blockIndent) out.Format(" BLOCKINDENT=\"%u\"", unsigned(pf.GetBlockIndent()));
            if (leftMargin) out.Format(" LEFTMARGIN=\"%u\"", unsigned(pf.GetLeftMargin()));
            if (rightMargin) out.Format(" RIGHTMARGIN=\"%u\"", unsigned(pf.GetRightMargin()));
            if (leading) out.Format(" LEADING=\"%d\"", int(pf.GetLeading()));
            if (stopCount > 0) {
                out.Raw(" TABSTOPS=\"");
                for (unsigned i = 0; stops && i < stopCount; ++i) out.Format(i ? ",%u" : "%u", stops[i]);
                out.Raw("\"");
            }
            out.Raw(">");
        }
        const bool bullet = pf.IsBulletSet() && pf.IsBullet();
        const char* block = bullet ? "LI" : "P";
        if (bullet)
            out.Raw("<LI>");
        else
            out.Format("<P ALIGN=\"%s\">", AlignName(pf.GetAlignment()));

        // A run of only the newline or the terminator would write nothing but
        // tags. Such runs are left out, so the text reads back to the same
        // HTML; a paragraph with nothing else keeps its run, whose FONT gives
        // the empty line its font when read back.
        const bool hasText = AnyWritten(p->GetText(), p->GetSize());
        bool fontOpen = false;
        const GMvTextFormat* previous = nullptr;
        for (GMvTextParagraph::FormatRunIterator it = p->GetIterator(); !it.IsFinished(); ++it) {
            const GMvTextParagraph::FormatRunView& run = *it;
            const GMvTextFormat* f = run.pFormat;
            const unsigned length =
                run.pText && run.Index < p->GetSize()
                    ? (run.Length < p->GetSize() - run.Index ? run.Length : p->GetSize() - run.Index)
                    : 0;
            if (!f) {
                WriteChars(out, run.pText, length);
                continue;
            }
            const bool imageRun = f->IsImageDescSet() && f->GetImageDesc();
            if (hasText && !imageRun && !AnyWritten(run.pText, length)) continue;
            if (imageRun) {
                const GMvTextHTMLImageTagDesc* d = f->GetImageDesc();
                const bool link = f->IsUrlSet();
                if (link) {
                    out.Raw("<A");
                    out.Attribute("HREF", f->GetUrl());
                    out.Raw(">");
                }
                out.Raw("<IMG");
                out.Attribute("SRC", d->Url);
                if (d->ScreenWidth) out.Format(" WIDTH=\"%u\"", d->ScreenWidth / 20);
                if (d->ScreenHeight) out.Format(" HEIGHT=\"%u\"", d->ScreenHeight / 20);
                if (d->VSpace) out.Format(" VSPACE=\"%d\"", d->VSpace / 20);
                if (d->HSpace) out.Format(" HSPACE=\"%d\"", d->HSpace / 20);
                if (!d->Id.IsEmpty()) out.Attribute("ID", d->Id);
                out.Format(" ALIGN=\"%s\">", ImageAlignName(d->Alignment));
                if (link) out.Raw("</A>");
                continue;
            }
            if (fontOpen && previous && !previous->IsHTMLFontTagSame(*f)) {
                out.Raw("</FONT>");
                fontOpen = false;
            }
            if (!fontOpen) {
                WriteFontTag(out, *f);
                fontOpen = true;
            }
            const bool link = f->IsUrlSet();
            if (link) {
                out.Raw("<A");
                out.Attribute("HREF", f->GetUrl());
                out.Raw(">");
            }
            if (f->IsBold()) out.Raw("<B>");
            if (f->IsItalic()) out.Raw("<I>");
            if (f->IsUnderline()) out.Raw("<U>");
            WriteChars(out, run.pText, length);
            if (f->IsUnderline()) out.Raw("</U>");
            if (f->IsItalic()) out.Raw("</I>");
            if (f->IsBold()) out.Raw("</B>");
            if (link) out.Raw("</A>");
            previous = f;
        }
        if (fontOpen) out.Raw("</FONT>");
        out.Raw("</");
        out.Raw(block);
        out.Raw(">");
        if (textFormat) out.Raw("</TEXTFORMAT>");
    }
    return out.Result();
}
