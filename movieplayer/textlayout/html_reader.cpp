// The reader of the text fields' HTML dialect.

#include <cstring>

#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/textlayout/css.h"
#include "movieplayer/textlayout/sgml_parser.h"
#include "movieplayer/textlayout/styled_text.h"

namespace {

using Elem = GMvSGMLElementDesc;
using Attr = GMvSGMLAttributeDesc;

struct OpenElement : GNewOverrideBase<324> {
    OpenElement(const GMvTextFormat& tf, const GMvTextParagraphFormat& pf) : TextFormat(tf), ParagraphFormat(pf) {}
    const wchar_t* Name = nullptr;  // as written in the source
    unsigned NameLength = 0;
    const Elem* Row = nullptr;  // null for a tag outside the element table
    unsigned StartPos = 0;
    // A P closed inside this one ended the paragraph already.
    bool InnerParagraphEnded = false;
    GMvTextFormat TextFormat;
    GMvTextParagraphFormat ParagraphFormat;
};

// Owns the records; the stack never holds more than the open-element limit.
// Closed records are kept for reuse, so a tag costs no allocation once the
// stack has been as deep before.
class ElementStack {
public:
    explicit ElementStack(GMemoryHeap* heap) : pHeap(heap) {}
    ~ElementStack()
    {
        for (OpenElement* e : Records) delete e;
        for (OpenElement* e : Spare) delete e;
    }
    bool IsEmpty() const { return Records.IsEmpty(); }
    unsigned GetSize() const { return Records.GetSize(); }
    OpenElement* Top() const { return Records.IsEmpty() ? nullptr : Records.Back(); }
    // A new top record with the given formats, or null.
    OpenElement* Push(const GMvTextFormat& tf, const GMvTextParagraphFormat& pf)
    {
        OpenElement* e = nullptr;
        if (!Spare.IsEmpty()) {
            e = Spare.Back();
            Spare.PopBack();
            e->TextFormat = tf;
            e->ParagraphFormat = pf;
        } else {
            e = new (pHeap) OpenElement(tf, pf);
            if (!e) return nullptr;
        }
        if (!Records.PushBack(e)) {
            delete e;
            return nullptr;
        }
        return e;
    }
    // The record stays valid until the next Push.
    void Pop()
    {
        if (Records.IsEmpty()) return;
        OpenElement* e = Records.Back();
        Records.PopBack();
        if (!Spare.PushBack(e)) delete e;
    }
    // The record the next Push reuses, or null.
    const OpenElement* NextSpare() const { return Spare.IsEmpty() ? nullptr : Spare.Back(); }
    // Whether Pop keeps the top record without asking the heap for room.
    bool CanKeepClosed() const { return Spare.GetSize() < Spare.GetCapacity(); }
    template <class F>
    void ForEach(F&& f)
    {
        for (OpenElement* e : Records) f(*e);
    }

private:
    GMemoryHeap* pHeap;
    GArray<OpenElement*> Records;
    GArray<OpenElement*> Spare;
};

// The markup decoded from UTF-8, freed with the reader's frame.
struct HtmlWideText {
    HtmlWideText(GMemoryHeap* heap, unsigned count)
        : Data(heap ? static_cast<wchar_t*>(heap->Alloc(count * unsigned(sizeof(wchar_t)))) : nullptr)
    {
    }
    ~HtmlWideText() { GMemoryHeap::Free(Data); }
    HtmlWideText(const HtmlWideText&) = delete;
    HtmlWideText& operator=(const HtmlWideText&) = delete;
    wchar_t* Data;
};

// Spaces, tabs and line ends: the blank text between tags.
bool OnlyBlanks(const wchar_t* text, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        if (text[i] != ' ' && text[i] != 9 && text[i] != 10 && text[i] != 13) return false;
    return true;
}

bool SameNameNoCase(const wchar_t* a, unsigned na, const wchar_t* b, unsigned nb)
{
    if (na != nb) return false;
    for (unsigned i = 0; i < na; ++i) {
        wchar_t x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = wchar_t(x + 32);
        if (y >= 'A' && y <= 'Z') y = wchar_t(y + 32);
        if (x != y) return false;
    }
    return true;
}

// '#', optional blanks, then the hexadecimal digits up to the first other
// character (the last ones count); false without a digit.
bool ParseHashHex(const wchar_t* v, unsigned n, uint32_t* out)
{
    if (n == 0 || v[0] != '#') return false;
    unsigned i = 1;
    while (i < n && (v[i] == ' ' || v[i] == '\t')) ++i;
    const unsigned first = i;
    uint32_t value = 0, digit = 0;
    for (; i < n && GMvParseHexInt(v + i, 1, &digit); ++i) value = (value << 4) | digit;
    if (i == first) return false;
    *out = value;
    return true;
}

uint16_t SaturateU16(int32_t v)
{
    return v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : uint16_t(v);
}

int16_t SaturateS16(int32_t v)
{
    return v < -32768 ? int16_t(-32768) : v > 32767 ? int16_t(32767) : int16_t(v);
}

// Pixels into twips without leaving the 32-bit range.
int32_t PixelsToTwipsSaturated(int32_t px)
{
    const int64_t tw = int64_t(px) * 20;
    return tw > INT32_MAX ? INT32_MAX : tw < INT32_MIN ? INT32_MIN : int32_t(tw);
}

// SIZE: digits up to the first other character; "+N" and "-N" count from
// the size in force. The result stays within 1 .. 127; a sign or text
// without digits changes nothing.
bool ReadFontSize(const wchar_t* v, unsigned n, const GMvTextFormat& inForce, int32_t* out)
{
    unsigned i = 0;
    while (i < n && (v[i] == ' ' || v[i] == 9)) ++i;
    int sign = 0;
    if (i < n && (v[i] == '+' || v[i] == '-')) sign = v[i++] == '+' ? 1 : -1;
    const unsigned first = i;
    int64_t number = 0;
    for (; i < n && v[i] >= '0' && v[i] <= '9'; ++i)
        if (number < 1000) number = number * 10 + (v[i] - '0');
    if (i == first) return false;
    if (sign != 0) number = int64_t(inForce.GetFontSizeInTwips() / 20) + sign * number;
    *out = int32_t(number < 1 ? 1 : number > 127 ? 127 : number);
    return true;
}

void MergeStyle(const GMvTextStyle* style, GMvTextFormat* tf, GMvTextParagraphFormat* pf)
{
    if (!style) return;
    if (tf) *tf = tf->Merge(style->TextFormat);
    if (pf) *pf = pf->Merge(style->ParagraphFormat);
}

// An ALIGN value; others leave the alignment as it was.
void SetAlignmentFromValue(Attr::Kind value, GMvTextParagraphFormat* pf)
{
    switch (value) {
        case Attr::Attr_LEFT:
            pf->SetAlignment(GMvTextParagraphFormat::Align_Left);
            break;
        case Attr::Attr_RIGHT:
            pf->SetAlignment(GMvTextParagraphFormat::Align_Right);
            break;
        case Attr::Attr_CENTER:
            pf->SetAlignment(GMvTextParagraphFormat::Align_Center);
            break;
        case Attr::Attr_JUSTIFY:
            pf->SetAlignment(GMvTextParagraphFormat::Align_Justify);
            break;
        default:
            break;
    }
}

// TABSTOPS: optional '[', stops separated by ',', up to ']' or the end.
void ParseTabStops(const wchar_t* v, unsigned n, GMvTextParagraphFormat* pf)
{
    unsigned i = 0;
    while (i < n && GMvIsTextSpace(uint32_t(v[i]))) ++i;
    if (i < n && v[i] == '[') ++i;
    unsigned count = 1;
    for (unsigned k = i; k < n && v[k] != ']'; ++k)
        if (v[k] == ',') ++count;
    GArray<unsigned> stops;
    if (!stops.Resize(count)) return;
    for (unsigned k = 0; k < count; ++k) stops[k] = 0;
    for (unsigned k = 0; k < count;) {
        while (i < n && GMvIsTextSpace(uint32_t(v[i]))) ++i;
        uint64_t value = 0;
        for (; i < n && v[i] >= '0' && v[i] <= '9'; ++i) {
            value = value * 10 + unsigned(v[i] - '0');
            if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
        }
        stops[k++] = unsigned(value);
        while (i < n && GMvIsTextSpace(uint32_t(v[i]))) ++i;
        if (i < n && v[i] == ',') {
            ++i;
            continue;
        }
        break;  // ']', the end, or a character that ends the list early
    }
    pf->SetTabStops(count, stops.GetDataPtr());
}

}  // namespace

bool GMvStyledText::ParseHtml(const wchar_t* text, unsigned length, HTMLImageTagInfoArray* images, bool multiline,
                              bool condenseWhite, const GMvTextStyleManager* styles, const GMvTextFormat* textFormat,
                              const GMvTextParagraphFormat* paragraphFormat, GMvTextLog* log)
{
    if (!text) length = 0;
    if (length > GMvTextInputLimits::MaxCharacters) {
        length = GMvTextInputLimits::MaxCharacters;
        if (log) log->LogWarning("HTML text is longer than 1048576 characters; the rest is dropped.");
    }
    return ParseHtmlImpl(text, length, images, multiline, condenseWhite, styles, textFormat, paragraphFormat, log);
}

bool GMvStyledText::ParseHtml(const char* utf8, unsigned byteLength, HTMLImageTagInfoArray* images, bool multiline,
                              bool condenseWhite, const GMvTextStyleManager* styles, const GMvTextFormat* textFormat,
                              const GMvTextParagraphFormat* paragraphFormat, GMvTextLog* log)
{
    if (!utf8) byteLength = 0;
    const unsigned limit = GMvTextInputLimits::MaxCharacters;
    // At most one character per byte, and no more than the limit; left
    // uninitialised, as every slot read is written first.
    const unsigned room = (byteLength < limit ? byteLength : limit) + 1;
    HtmlWideText wide(GMemory::pGlobalHeap, room);
    if (!wide.Data) return false;
    const char* cur = utf8;
    const char* const end = utf8 + byteLength;
    wchar_t* out = wide.Data;
    wchar_t* const outEnd = wide.Data + limit;
    while (cur < end) {
        // Markup is mostly ASCII, which needs no decoder (0 still ends it):
        // its runs go eight bytes at a time while none has its top bit set
        // or is 0, then byte by byte, never past the character limit.
        const char* const stop = size_t(end - cur) < size_t(outEnd - out) ? end : cur + (outEnd - out);
        while (stop - cur >= 8) {
            uint64_t w;
            std::memcpy(&w, cur, 8);
            if (((w - 0x0101010101010101ull) | w) & 0x8080808080808080ull) break;
            for (int i = 0; i < 8; ++i) out[i] = wchar_t(static_cast<unsigned char>(cur[i]));
            cur += 8;
            out += 8;
        }
        while (cur < stop && static_cast<unsigned char>(*cur) - 1u < 0x7Fu)
            *out++ = wchar_t(static_cast<unsigned char>(*cur++));
        if (cur >= end) break;
        if (out >= outEnd) {
            if (log) log->LogWarning("HTML text is longer than 1048576 characters; the rest is dropped.");
            break;
        }
        // The decoder gets a cursor of its own, so that the run's stays in a register.
        const char* next = cur;
        const uint32_t c = GUTF8Util::DecodeNextCharBounded(&next, end);
        if (c == 0) break;
        cur = next;
        *out++ = wchar_t(c > 0xFFFE ? 0xFFFD : c);
    }
    const unsigned n = unsigned(out - wide.Data);
    wide.Data[n] = 0;
    return ParseHtmlImpl(wide.Data, n, images, multiline, condenseWhite, styles, textFormat, paragraphFormat, log);
}

bool GMvStyledText::ParseHtmlImpl(const wchar_t* text, unsigned length, HTMLImageTagInfoArray* images, bool multiline,
                                  bool condenseWhite, const GMvTextStyleManager* styles,
                                  const GMvTextFormat* textFormat, const GMvTextParagraphFormat* paragraphFormat,
                                  GMvTextLog* log)
{
    if (length == 0) {
        EnsureTermNull();
        return false;
    }
    GMemoryHeap* heap = OwnHeap();
    GMvTextAllocator* alloc = GetAllocator();
    // Copies: the defaults may change while reading (an IMG resets them).
    const GMvTextFormat defaultFormat(textFormat ? *textFormat : *pDefaultTextFormat);
    const GMvTextParagraphFormat defaultParagraph(paragraphFormat ? *paragraphFormat : *pDefaultParagraphFormat);
    // The format of the last text or tag: it points at that record's format
    // (copied out when the record closes), which spares a copy per tag.
    GMvTextFormat lastFormatStore(defaultFormat);
    GMvTextFormat* lastFormat = &lastFormatStore;
    GMvTextFormat baseFormat(defaultFormat);
    baseFormat.SetUrl(GString());
    const GMvTextParagraphFormat baseParagraph(defaultParagraph);

    ElementStack stack(heap);
    unsigned openParagraphs = 0;
    bool depthWarned = false;
    bool lastWasEmptyElement = false;
    bool lastWasParagraphEnd = false;
    const wchar_t separator = GetSeparator();

    auto topText = [&]() -> GMvTextFormat& { return stack.IsEmpty() ? baseFormat : stack.Top()->TextFormat; };
    auto topParagraph = [&]() -> const GMvTextParagraphFormat& {
        return stack.IsEmpty() ? baseParagraph : stack.Top()->ParagraphFormat;
    };
    // The line ended keeps the format of the element that ends it, also
    // when it holds nothing else (an empty LI stays a bullet).
    // The next line starts in the base format, not the ended element's.
    auto appendNewLine = [&](const GMvTextParagraphFormat& pf) {
        AppendString(&separator, 1, NLP_ReplaceCRLF, lastFormat, &pf);
        GMvTextParagraph* next = GetLastParagraph();
        const GPtr<GMvTextParagraphFormat> follow =
            GPtr<GMvTextParagraphFormat>::Adopt(alloc->AllocateParagraphFormat(baseParagraph));
        if (next && next->GetLength() == 0 && follow) next->SetFormat(follow.GetPtr());
    };
    auto keepLastFormat = [&]() {
        lastFormatStore = *lastFormat;
        lastFormat = &lastFormatStore;
    };
    // A closed record's format stays the last format until its record is
    // reused, so most tags close without copying it out.
    auto popRecord = [&]() {
        if (stack.Top() && lastFormat == &stack.Top()->TextFormat && !stack.CanKeepClosed()) keepLastFormat();
        stack.Pop();
    };
    auto pushRecord = [&]() {
        if (const OpenElement* reused = stack.NextSpare())
            if (lastFormat == &reused->TextFormat) keepLastFormat();
        return stack.Push(topText(), topParagraph());
    };
    auto lastParagraphEmpty = [&]() {
        const GMvTextParagraph* p = GetLastParagraph();
        return !p || p->GetLength() == 0;
    };
    auto tagStyle = [&](const wchar_t* name, unsigned n) {
        return styles ? styles->GetStyle(GMvTextStyleKey::KT_Tag, name, n) : nullptr;
    };
    auto classStyle = [&](const wchar_t* name, unsigned n) {
        return styles ? styles->GetStyle(GMvTextStyleKey::KT_Class, name, n) : nullptr;
    };

    GMvSGMLParser parser(text, length, condenseWhite);
    const wchar_t* name = nullptr;
    unsigned nameLength = 0;
    const wchar_t* value = nullptr;
    unsigned valueLength = 0;

    auto readImage = [&]() {
        HTMLImageTagInfo info;
        if (Paragraphs.IsEmpty()) AppendNewParagraph(&baseParagraph);
        if (const GMvTextParagraph* last = GetLastParagraph()) info.ParaId = last->GetId();
        while (parser.GetNextAttribute(&name, &nameLength)) {
            const Attr::Kind kind = Attr::Find(name, nameLength);
            if (kind == Attr::Attr_Unknown || !parser.GetNextAttributeValue(&value, &valueLength)) continue;
            int32_t v = 0;
            switch (kind) {
                case Attr::Attr_SRC:
                    info.Url = GString();
                    info.Url.AppendString(value, int(valueLength));
                    break;
                case Attr::Attr_ID:
                    info.Id = GString();
                    info.Id.AppendString(value, int(valueLength));
                    break;
                case Attr::Attr_WIDTH:
                    if (GMvParseInt(value, valueLength, &v) && v >= 0) info.Width = unsigned(PixelsToTwipsSaturated(v));
                    break;
                case Attr::Attr_HEIGHT:
                    if (GMvParseInt(value, valueLength, &v) && v >= 0)
                        info.Height = unsigned(PixelsToTwipsSaturated(v));
                    break;
                case Attr::Attr_VSPACE:
                    if (GMvParseInt(value, valueLength, &v)) info.VSpace = PixelsToTwipsSaturated(v);
                    break;
                case Attr::Attr_HSPACE:
                    if (GMvParseInt(value, valueLength, &v)) info.HSpace = PixelsToTwipsSaturated(v);
                    break;
                case Attr::Attr_ALIGN: {
                    const Attr::Kind a = Attr::Find(value, valueLength);
                    if (a == Attr::Attr_LEFT)
                        info.Alignment = 2;
                    else if (a == Attr::Attr_RIGHT)
                        info.Alignment = 1;
                    else if (a == Attr::Attr_BASELINE)
                        info.Alignment = 0;
                    break;
                }
                default:
                    break;
            }
        }
        GMvTextHTMLImageTagDesc* desc = new (heap) GMvTextHTMLImageTagDesc(heap);
        if (!desc) return;
        info.ImageDesc = GPtr<GMvTextHTMLImageTagDesc>::Adopt(desc);
        desc->ScreenWidth = info.Width;
        desc->ScreenHeight = info.Height;
        desc->VSpace = info.VSpace;
        desc->HSpace = info.HSpace;
        desc->Url = info.Url;
        desc->Id = info.Id;
        desc->Alignment = info.Alignment;
        if (!images->PushBack(info)) return;

        GMvTextFormat imageFormat(baseFormat);
        imageFormat.SetImageDesc(desc);
        if (topText().IsUrlSet()) imageFormat.SetUrl(topText().GetUrl());
        const wchar_t space = L' ';
        AppendString(&space, 1, NLP_ReplaceCRLF, &imageFormat, &topParagraph());
        // Text after the image must not carry it: every format that text can
        // be appended with keeps the image bit without an image.
        baseFormat.SetImageDesc(nullptr);
        lastFormat->SetImageDesc(nullptr);
        stack.ForEach([](OpenElement& e) { e.TextFormat.SetImageDesc(nullptr); });
        SetDefaultTextFormat(topText());
    };

    // ALIGN of P and LI (the writer puts it on both, and a bulleted paragraph
    // must read its alignment back too); CLASS only where classes is set.
    auto readParagraphAttributes = [&](GMvTextFormat& tf, GMvTextParagraphFormat& pf, bool classes) {
        while (parser.GetNextAttribute(&name, &nameLength)) {
            const Attr::Kind a = Attr::Find(name, nameLength);
            const bool wanted = a == Attr::Attr_ALIGN || (classes && a == Attr::Attr_CLASS);
            if (!wanted || !parser.GetNextAttributeValue(&value, &valueLength)) continue;
            if (a == Attr::Attr_CLASS)
                MergeStyle(classStyle(value, valueLength), &tf, &pf);
            else
                SetAlignmentFromValue(Attr::Find(value, valueLength), &pf);
        }
    };

    bool stopped = false;
    for (;;) {
        const GMvSGMLParser::TokenKind token = parser.GetNext();
        if (token == GMvSGMLParser::Tok_Stop) {
            stopped = true;
            break;
        }
        if (token == GMvSGMLParser::Tok_EndOfInput) break;

        const bool afterParagraphEnd = lastWasParagraphEnd;
        lastWasParagraphEnd = false;
        if (token == GMvSGMLParser::Tok_Content) {
            lastWasEmptyElement = false;
            if (!parser.ParseContent(&value, &valueLength) || valueLength == 0) continue;
            if ((RTFlags & Flags_HtmlDropsBlankText) && OnlyBlanks(value, valueLength)) continue;
            if (condenseWhite) {
                // Condensed text starts no line with white space, and the
                // blank text after a paragraph's end is markup layout.
                if (afterParagraphEnd && OnlyBlanks(value, valueLength)) continue;
                if (value[0] == L' ' && lastParagraphEmpty()) {
                    ++value;
                    --valueLength;
                }
                if (valueLength == 0) continue;
            }
            AppendString(value, valueLength, NLP_ReplaceCRLF, &topText(), &topParagraph());
            lastFormat = &topText();
            continue;
        }

        if (token == GMvSGMLParser::Tok_StartTag) {
            if (!parser.ParseStartElement(&name, &nameLength)) continue;
            const Elem* row = Elem::FindElem(name, nameLength);
            if (row && row->EmptyElement) {
                lastWasEmptyElement = true;
                switch (row->ElemKind) {
                    case Elem::Elem_TAB: {
                        const wchar_t tab = 9;
                        AppendString(&tab, 1, NLP_ReplaceCRLF);
                        break;
                    }
                    case Elem::Elem_BR:
                        if (multiline) appendNewLine(topParagraph());
                        break;
                    case Elem::Elem_IMG:
                        if (images) readImage();
                        break;
                    default:
                        break;
                }
                continue;
            }
            lastWasEmptyElement = false;
            if (stack.GetSize() >= GMvTextInputLimits::MaxOpenElements) {
                if (!depthWarned && log)
                    log->LogWarning("HTML elements nested deeper than 256; deeper tags are ignored.");
                depthWarned = true;
                continue;
            }
            OpenElement* e = pushRecord();
            if (!e) continue;
            e->Name = name;
            e->NameLength = nameLength;
            e->Row = row;
            e->StartPos = GetLength();
            e->InnerParagraphEnded = false;
            GMvTextFormat& tf = e->TextFormat;
            GMvTextParagraphFormat& pf = e->ParagraphFormat;
            const Elem::Kind kind = row ? row->ElemKind : Elem::Elem_Unknown;
            switch (kind) {
                case Elem::Elem_A:
                    while (parser.GetNextAttribute(&name, &nameLength)) {
                        if (Attr::Find(name, nameLength) != Attr::Attr_HREF) continue;
                        if (!parser.GetNextAttributeValue(&value, &valueLength)) continue;
                        tf.SetUrl(value, int(valueLength));
                        RTFlags |= Flags_MayHaveUrl;
                    }
                    if (styles) {
                        MergeStyle(styles->GetStyle(GMvTextStyleKey::KT_Tag, "a"), &tf, nullptr);
                        if (tf.IsUrlSet())
                            MergeStyle(styles->GetStyle(GMvTextStyleKey::KT_Tag, "a:link"), &tf, nullptr);
                    }
                    break;
                case Elem::Elem_B:
                    tf.SetBold(true);
                    break;
                case Elem::Elem_I:
                    tf.SetItalic(true);
                    break;
                case Elem::Elem_U:
                    tf.SetUnderline(true);
                    break;
                case Elem::Elem_FONT:
                    while (parser.GetNextAttribute(&name, &nameLength)) {
                        const Attr::Kind a = Attr::Find(name, nameLength);
                        if (a == Attr::Attr_Unknown || !parser.GetNextAttributeValue(&value, &valueLength)) continue;
                        uint32_t hex = 0;
                        int32_t v = 0;
                        float px = 0;
                        switch (a) {
                            case Attr::Attr_COLOR:
                                if (ParseHashHex(value, valueLength, &hex)) tf.SetColor(hex & 0xFFFFFFu);
                                break;
                            case Attr::Attr_ALPHA:
                                if (ParseHashHex(value, valueLength, &hex)) tf.SetAlpha(uint8_t(hex & 0xFF));
                                break;
                            case Attr::Attr_FACE:
                                tf.SetFontList(value, int(valueLength));
                                break;
                            case Attr::Attr_SIZE:
                                if (ReadFontSize(value, valueLength, tf, &v)) tf.SetFontSize(float(v));
                                break;
                            case Attr::Attr_LETTERSPACING:
                                // Saturates at the 16-bit twips range instead of wrapping.
                                if (GMvParseFloat(value, valueLength, &px)) tf.SetLetterSpacing(px);
                                break;
                            case Attr::Attr_KERNING:
                                // 0 turns kerning off rather than leaving it unset: an
                                // unset flag would let appended text take the kerning
                                // of the character before it, so the writer's
                                // KERNING="0" would not read back as written.
                                if (GMvParseInt(value, valueLength, &v) && v >= 0) tf.SetKerning(v != 0);
                                break;
                            default:
                                break;
                        }
                    }
                    break;
                case Elem::Elem_P:
                    // A P inside an open one goes on in its paragraph.
                    if (Paragraphs.IsEmpty()) AppendNewParagraph(&baseParagraph);
                    MergeStyle(tagStyle(e->Name, e->NameLength), &tf, &pf);
                    readParagraphAttributes(tf, pf, true);
                    if (lastParagraphEmpty())
                        if (GMvTextParagraph* last = GetLastParagraph()) last->SetFormat(alloc, pf);
                    ++openParagraphs;
                    break;
                case Elem::Elem_LI:
                    pf.SetBullet(true);
                    MergeStyle(tagStyle(e->Name, e->NameLength), &tf, &pf);
                    readParagraphAttributes(tf, pf, false);
                    // A single-line field has one paragraph: text begun
                    // outside the LI keeps its paragraph's format.
                    if (Paragraphs.IsEmpty())
                        AppendNewParagraph(&pf);
                    else if (!lastParagraphEmpty() && multiline)
                        appendNewLine(topParagraph());
                    if (multiline || lastParagraphEmpty())
                        if (GMvTextParagraph* last = GetLastParagraph()) last->SetFormat(alloc, pf);
                    break;
                case Elem::Elem_SPAN:
                    while (parser.GetNextAttribute(&name, &nameLength)) {
                        if (Attr::Find(name, nameLength) != Attr::Attr_CLASS) continue;
                        if (parser.GetNextAttributeValue(&value, &valueLength))
                            MergeStyle(classStyle(value, valueLength), &tf, nullptr);
                    }
                    break;
                case Elem::Elem_TEXTFORMAT:
                    while (parser.GetNextAttribute(&name, &nameLength)) {
                        const Attr::Kind a = Attr::Find(name, nameLength);
                        if (a == Attr::Attr_Unknown || !parser.GetNextAttributeValue(&value, &valueLength)) continue;
                        if (a == Attr::Attr_TABSTOPS) {
                            ParseTabStops(value, valueLength, &pf);
                            continue;
                        }
                        int32_t v = 0;
                        if (!GMvParseInt(value, valueLength, &v)) continue;
                        switch (a) {
                            case Attr::Attr_BLOCKINDENT:
                                if (v >= 0) pf.SetBlockIndent(SaturateU16(v));
                                break;
                            case Attr::Attr_INDENT:
                                pf.SetIndent(SaturateS16(v));
                                break;
                            case Attr::Attr_LEADING:
                                pf.SetLeading(SaturateS16(v));
                                break;
                            case Attr::Attr_LEFTMARGIN:
                                if (v >= 0) pf.SetLeftMargin(SaturateU16(v));
                                break;
                            case Attr::Attr_RIGHTMARGIN:
                                if (v >= 0) pf.SetRightMargin(SaturateU16(v));
                                break;
                            default:
                                break;
                        }
                    }
                    break;
                default:
                    // Tags outside the table carry their CSS tag style and nothing else.
                    MergeStyle(tagStyle(e->Name, e->NameLength), &tf, &pf);
                    break;
            }
            lastFormat = &tf;
            continue;
        }

        // An end tag, or "/>" closing the start tag just read.
        const bool emptyEnd = token == GMvSGMLParser::Tok_EmptyElementEnd;
        if (emptyEnd && lastWasEmptyElement) {
            lastWasEmptyElement = false;
            continue;
        }
        lastWasEmptyElement = false;
        if (!emptyEnd && !parser.ParseEndElement(&name, &nameLength)) continue;
        if (stack.IsEmpty()) continue;
        if (!emptyEnd && !SameNameNoCase(name, nameLength, stack.Top()->Name, stack.Top()->NameLength)) {
            const Elem* row = Elem::FindElem(name, nameLength);
            if (!row || (row->ElemKind != Elem::Elem_P && row->ElemKind != Elem::Elem_LI) || openParagraphs == 0)
                continue;
            // The end of a P or LI also closes what was left open inside it.
            while (!stack.IsEmpty() && !(stack.Top()->Row && stack.Top()->Row->ElemKind == row->ElemKind)) popRecord();
            if (stack.IsEmpty()) continue;
        }
        OpenElement* top = stack.Top();
        const Elem::Kind kind = top->Row ? top->Row->ElemKind : Elem::Elem_Unknown;
        const unsigned start = top->StartPos;
        const bool unknownWithStyles = !top->Row && styles;
        const GMvTextParagraphFormat::DisplayType display = top->ParagraphFormat.GetDisplay();
        const bool innerParagraphEnded = top->InnerParagraphEnded;
        // Copied before the record can be reused.
        const GMvTextParagraphFormat closedParagraph(top->ParagraphFormat);
        popRecord();
        if (kind == Elem::Elem_LI) {
            if (multiline) appendNewLine(closedParagraph);
        } else if (kind == Elem::Elem_P) {
            --openParagraphs;
            // An outer P whose inner ones ended the paragraph adds no line
            // of its own.
            if (!emptyEnd && multiline && !innerParagraphEnded) appendNewLine(closedParagraph);
            lastWasParagraphEnd = true;
            OpenElement* outer = nullptr;
            stack.ForEach([&outer](OpenElement& e) {
                if (e.Row && e.Row->ElemKind == Elem::Elem_P) outer = &e;
            });
            if (outer) outer->InnerParagraphEnded = true;
        } else if (unknownWithStyles) {
            if (display == GMvTextParagraphFormat::Display_Block) {
                if (multiline) appendNewLine(closedParagraph);
            } else if (display == GMvTextParagraphFormat::Display_None) {
                const unsigned end = GetLength();
                if (multiline) appendNewLine(closedParagraph);
                if (end > start) Remove(start, end - start);
            }
        }
    }

    if (stopped && log) log->LogWarning("HTML text stopped early at malformed markup; the text read so far is kept.");
    if (parser.HasUnquotedValue() && log)
        log->LogWarning("HTML attribute value without quotes; read up to the next space or '>'.");

    if (!stack.IsEmpty()) {
        SetDefaultTextFormat(stack.Top()->TextFormat);
        SetDefaultParagraphFormat(stack.Top()->ParagraphFormat);
        lastFormat = &stack.Top()->TextFormat;
    } else {
        SetDefaultTextFormat(baseFormat);
        SetDefaultParagraphFormat(baseParagraph);
    }
    EnsureTermNull();
    if (lastParagraphEmpty()) {
        // Trailing empty lines take the last format, so typing there uses it.
        for (unsigned k = Paragraphs.GetSize(); k-- > 0;) {
            GMvTextParagraph* p = Paragraphs[k];
            if (p->GetLength() > 1) break;
            p->SetTextFormat(alloc, *lastFormat, 0, p->GetSize());
        }
    }
    return true;
}
