// The canonical HTML form of a styled text.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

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
        Attribute(name, value.ToCStr(), unsigned(value.GetSize()));
    }
    void Attribute(const char* name, const char* value, unsigned size)
    {
        Raw(" ");
        Raw(name);
        Raw("=\"");
        const char* p = value;
        const char* end = p + size;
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

// The FONT attributes of a run, in the order they are written, as their
// written values: runs whose values read back the same share an element.
struct FontAttributes {
    enum { Face, Size, Color, LetterSpacing, Alpha, Kerning, Count };
    bool Set[Count] = {};
    std::string Value[Count];

    static bool Same(unsigned i, const std::string& a, const std::string& b)
    {
        if (i != Face) return a == b;
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    }
};

template <class T>
std::string Printed(const char* format, T v)
{
    char text[32];
    const int n = std::snprintf(text, sizeof(text), format, v);
    return n > 0 ? std::string(text, size_t(n) < sizeof(text) ? size_t(n) : sizeof(text) - 1) : std::string();
}

FontAttributes FontAttributesOf(const GMvTextFormat& f)
{
    FontAttributes a;
    auto set = [&a](unsigned i, std::string v) {
        a.Set[i] = true;
        a.Value[i] = std::move(v);
    };
    if (f.IsFontListSet()) set(FontAttributes::Face, std::string(f.GetFontList().ToCStr(), f.GetFontList().GetSize()));
    if (f.IsFontSizeSet()) set(FontAttributes::Size, Printed("%u", unsigned(f.GetFontSizeInTwips() / 20)));
    if (f.IsColorSet()) set(FontAttributes::Color, Printed("#%06X", unsigned(f.GetColor() & 0xFFFFFFu)));
    if (f.IsLetterSpacingSet())
        set(FontAttributes::LetterSpacing, Printed("%g", double(f.GetLetterSpacingInTwips()) / 20.0));
    if (f.IsAlphaSet()) set(FontAttributes::Alpha, Printed("#%02X", unsigned(f.GetAlpha())));
    // Always written, so that text read back never takes kerning from outside.
    set(FontAttributes::Kerning, f.IsKerning() ? "1" : "0");
    return a;
}

// FONT elements nest as the runs change: the first run of a paragraph opens
// one with all its attributes; a later run whose values are those in force
// inside an open element closes the elements within that one, and any other
// run opens an inner one with only what it changes. All close at the
// paragraph's end.
class FontNesting {
public:
    explicit FontNesting(HtmlOut& out) : Out(out) {}
    void Enter(const GMvTextFormat& f)
    {
        const FontAttributes run = FontAttributesOf(f);
        for (size_t depth = Open.size(); depth > 0; --depth) {
            if (InForce(depth, run)) {
                CloseTo(depth);
                return;
            }
        }
        FontAttributes changed;
        bool any = false;
        for (unsigned i = 0; i < FontAttributes::Count; ++i) {
            const std::string* now = Current(i);
            if (run.Set[i] && !(now && FontAttributes::Same(i, *now, run.Value[i]))) {
                changed.Set[i] = true;
                changed.Value[i] = run.Value[i];
                any = true;
            }
        }
        if (any) Push(changed);
    }
    void CloseAll() { CloseTo(0); }

private:
    // Whether the run's values are those in force inside the first depth
    // elements; a value the run does not set cannot be written, so it
    // matches any.
    bool InForce(size_t depth, const FontAttributes& run) const
    {
        for (unsigned i = 0; i < FontAttributes::Count; ++i) {
            if (!run.Set[i]) continue;
            const std::string* now = Current(i, depth);
            if (!now || !FontAttributes::Same(i, *now, run.Value[i])) return false;
        }
        return true;
    }
    const std::string* Current(unsigned i) const { return Current(i, Open.size()); }
    const std::string* Current(unsigned i, size_t depth) const
    {
        for (size_t k = depth; k-- > 0;)
            if (Open[k].Set[i]) return &Open[k].Value[i];
        return nullptr;
    }
    void CloseTo(size_t depth)
    {
        for (; Open.size() > depth; Open.pop_back()) Out.Raw("</FONT>");
    }
    void Push(const FontAttributes& a)
    {
        static const char* const names[FontAttributes::Count] = {"FACE",          "SIZE",  "COLOR",
                                                                 "LETTERSPACING", "ALPHA", "KERNING"};
        Out.Raw("<FONT");
        for (unsigned i = 0; i < FontAttributes::Count; ++i)
            if (a.Set[i]) Out.Attribute(names[i], a.Value[i].data(), unsigned(a.Value[i].size()));
        Out.Raw(">");
        Open.push_back(a);
    }

    HtmlOut& Out;
    std::vector<FontAttributes> Open;
};

// Formats keep no link target, and a link is written with an empty one.
void OpenLink(HtmlOut& out, const GString& url)
{
    out.Raw("<A");
    out.Attribute("HREF", url);
    out.Raw(" TARGET=\"\">");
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
            if (leftMargin) out.Format(" LEFTMARGIN=\"%u\"", unsigned(pf.GetLeftMargin()));
            if (rightMargin) out.Format(" RIGHTMARGIN=\"%u\"", unsigned(pf.GetRightMargin()));
            if (indent) out.Format(" INDENT=\"%d\"", int(pf.GetIndent()));
            if (blockIndent) out.Format(" BLOCKINDENT=\"%u\"", unsigned(pf.GetBlockIndent()));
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
        FontNesting fonts(out);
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
                if (link) OpenLink(out, f->GetUrl());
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
            fonts.Enter(*f);
            const bool link = f->IsUrlSet();
            if (link) OpenLink(out, f->GetUrl());
            if (f->IsBold()) out.Raw("<B>");
            if (f->IsItalic()) out.Raw("<I>");
            if (f->IsUnderline()) out.Raw("<U>");
            WriteChars(out, run.pText, length);
            if (f->IsUnderline()) out.Raw("</U>");
            if (f->IsItalic()) out.Raw("</I>");
            if (f->IsBold()) out.Raw("</B>");
            if (link) out.Raw("</A>");
        }
        fonts.CloseAll();
        out.Raw("</");
        out.Raw(block);
        out.Raw(">");
        if (textFormat) out.Raw("</TEXTFORMAT>");
    }
    return out.Result();
}
