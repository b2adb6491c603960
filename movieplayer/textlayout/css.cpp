#include "movieplayer/textlayout/css.h"

#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/textlayout/sgml_parser.h"

namespace {

bool IsLetter(uint32_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    // Letters outside ASCII, taken broadly: selectors and names may use them.
    return c >= 0xC0 && c != 0xD7 && c != 0xF7 && !GMvIsTextSpace(c);
}

bool CssIsDigit(uint32_t c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(uint32_t c)
{
    return CssIsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Wide text into a UTF-8 string.
GString ToUtf8(const wchar_t* text, unsigned length)
{
    GString s;
    if (length) s.AppendString(text, int(length));
    return s;
}

// Decodes at most limit characters of UTF-8, stopping at a zero character;
// *cut tells whether characters were left over.
bool DecodeBounded(const char* utf8, unsigned byteLength, unsigned limit, GArray<wchar_t>* out, unsigned* count,
                   bool* cut)
{
    const unsigned room = (byteLength < limit ? byteLength : limit) + 1;
    if (!out->Resize(room)) return false;
    const char* cur = utf8;
    const char* end = utf8 + byteLength;
    unsigned n = 0;
    *cut = false;
    while (cur < end) {
        if (n >= limit) {
            *cut = true;
            break;
        }
        const uint32_t c = GUTF8Util::DecodeNextCharBounded(&cur, end);
        if (c == 0) break;
        (*out)[n++] = wchar_t(c > 0xFFFE ? 0xFFFD : c);
    }
    (*out)[n] = 0;
    *count = n;
    return true;
}

}  // namespace

// ---- styles and the style set ----

void GMvTextStyle::Reset()
{
    TextFormat = GMvTextFormat(TextFormat.GetStringHeap());
    ParagraphFormat = GMvTextParagraphFormat();
}

void GMvTextStyleKey::Set(KeyType type, const char* utf8, unsigned byteLength)
{
    Type = type;
    Name.AssignString(utf8, byteLength);
    Hash = GString::BernsteinHashFunction(Name.ToCStr(), Name.GetSize(), 5381) + uint32_t(type);
}

GMemoryHeap* GMvTextStyleManager::GetHeap() const
{
    GMemoryHeap* heap = GMemoryHeap::GetAllocHeap(this);
    return heap ? heap : GMemory::pGlobalHeap;
}

const GMvTextStyle* GMvTextStyleManager::GetStyle(GMvTextStyleKey::KeyType type, const GString& name) const
{
    return GetStyle(type, name.ToCStr(), int(name.GetSize()));
}

const GMvTextStyle* GMvTextStyleManager::GetStyle(GMvTextStyleKey::KeyType type, const wchar_t* name,
                                                  unsigned length) const
{
    const GString utf8 = ToUtf8(name, length);
    return GetStyle(type, utf8.ToCStr(), int(utf8.GetSize()));
}

const GMvTextStyle* GMvTextStyleManager::GetStyle(GMvTextStyleKey::KeyType type, const char* name, int byteLength) const
{
    if (!name) return nullptr;
    ScratchKey.Set(type, name, byteLength < 0 ? unsigned(std::strlen(name)) : unsigned(byteLength));
    GMvTextStyle* const* found = Styles.Get(ScratchKey);
    return found ? *found : nullptr;
}

GMvTextStyle* GMvTextStyleManager::GetStyle(const GMvTextStyleKey& key)
{
    GMvTextStyle** found = Styles.Get(key);
    return found ? *found : nullptr;
}

GMvTextStyle* GMvTextStyleManager::AddStyle(const GMvTextStyleKey& key, GMvTextStyle* style)
{
    if (!style) return nullptr;
    if (GMvTextStyle** found = Styles.Get(key)) {
        if (*found != style) delete *found;
        *found = style;
        return style;
    }
    if (!Styles.Add(key, style)) {
        delete style;
        return nullptr;
    }
    return style;
}

void GMvTextStyleManager::ClearStyle(GMvTextStyleKey::KeyType type, const char* name, int byteLength)
{
    if (!name) return;
    ScratchKey.Set(type, name, byteLength < 0 ? unsigned(std::strlen(name)) : unsigned(byteLength));
    if (GMvTextStyle** found = Styles.Get(ScratchKey)) {
        delete *found;
        Styles.Remove(ScratchKey);
    }
}

void GMvTextStyleManager::ClearStyles()
{
    Styles.ForEach([](const GMvTextStyleKey&, GMvTextStyle*& style) {
        delete style;
        style = nullptr;
    });
    Styles.Clear();
}

bool GMvTextStyleManager::ParseCSS(const wchar_t* text, unsigned length, GMvTextLog* log)
{
    if (!text) return length == 0;
    // Refused whole: a sheet cut at the limit would report success for
    // styles it never read.
    if (length > GMvTextInputLimits::MaxCharacters) {
        if (log) log->LogWarning("Style sheet text is longer than 1048576 characters; it is not parsed.");
        return false;
    }
    return ParseCSSImpl(text, length);
}

bool GMvTextStyleManager::ParseCSS(const char* utf8, unsigned byteLength, GMvTextLog* log)
{
    if (!utf8) return byteLength == 0;
    GArray<wchar_t> wide;
    unsigned count = 0;
    bool cut = false;
    if (!DecodeBounded(utf8, byteLength, GMvTextInputLimits::MaxCharacters, &wide, &count, &cut)) return false;
    if (cut) {
        if (log) log->LogWarning("Style sheet text is longer than 1048576 characters; it is not parsed.");
        return false;
    }
    return ParseCSSImpl(wide.GetDataPtr(), count);
}

bool GMvTextStyleManager::ParseCSSImpl(const wchar_t* text, unsigned length)
{
    TextStyleParserHandler handler(this);
    TextStyleParserHandler::GroupList group;
    CSSParser parser;
    return parser.Parse(text, length, &handler, &group);
}

// ---- tokenizer ----

CSSToken CSSTokenizer::GetNextToken()
{
    CSSToken t;
    t.Start = Pos;
    if (Pos >= End) return t;
    const uint32_t c = uint32_t(*Pos);
    if (GMvIsTextSpace(c)) {
        t.TokenKind = CSSToken::Tok_WhiteSpace;
        while (Pos < End && GMvIsTextSpace(uint32_t(*Pos))) ++Pos;
    } else if (IsLetter(c) || c == '.' || c == '_') {
        t.TokenKind = CSSToken::Tok_Identifier;
        ++Pos;
        while (Pos < End && (IsLetter(uint32_t(*Pos)) || CssIsDigit(uint32_t(*Pos)) || *Pos == '-' || *Pos == '_')) ++Pos;
    } else if (c == '"') {
        t.TokenKind = CSSToken::Tok_String;
        ++Pos;
        while (Pos < End && *Pos != '"') ++Pos;
        if (Pos < End) ++Pos;
    } else if (CssIsDigit(c)) {
        t.TokenKind = CSSToken::Tok_Number;
        while (Pos < End && (CssIsDigit(uint32_t(*Pos)) || *Pos == '.')) ++Pos;
    } else if (c == '#') {
        t.TokenKind = CSSToken::Tok_Hash;
        ++Pos;
        while (Pos < End && IsHexDigit(uint32_t(*Pos))) ++Pos;
    } else {
        switch (c) {
            case ',':
                t.TokenKind = CSSToken::Tok_Comma;
                break;
            case '{':
                t.TokenKind = CSSToken::Tok_OpenBrace;
                break;
            case '}':
                t.TokenKind = CSSToken::Tok_CloseBrace;
                break;
            case ';':
                t.TokenKind = CSSToken::Tok_Semicolon;
                break;
            case ':':
                t.TokenKind = CSSToken::Tok_Colon;
                break;
            default:
                t.TokenKind = CSSToken::Tok_Other;
                break;
        }
        ++Pos;
    }
    t.Length = unsigned(Pos - t.Start);
    return t;
}

// ---- parser ----

bool CSSParser::Parse(const wchar_t* text, unsigned length, CSSHandler* handler, void* context)
{
    enum { Selector, Block, Value } state = Selector;
    CSSTokenizer tokens(text, length);
    CSSToken property;
    CSSHandler::ValueTokens values;
    bool valueStarted = false;
    for (;;) {
        CSSToken t = tokens.GetNextToken();
        if (t.TokenKind == CSSToken::Tok_End) return true;
        switch (state) {
            case Selector: {
                if (t.TokenKind == CSSToken::Tok_WhiteSpace) break;
                if (t.TokenKind != CSSToken::Tok_Identifier) return false;
                CSSToken selector = t;
                CSSToken next = tokens.GetNextToken();
                if (next.TokenKind == CSSToken::Tok_Colon) {
                    const CSSToken pseudo = tokens.GetNextToken();
                    if (pseudo.TokenKind == CSSToken::Tok_End) return true;
                    if (pseudo.TokenKind != CSSToken::Tok_Identifier) return false;
                    selector.Length = unsigned(pseudo.Start + pseudo.Length - selector.Start);
                    next = tokens.GetNextToken();
                }
                if (next.TokenKind == CSSToken::Tok_End) return true;
                handler->OpenCSSSelectorBlock(selector, context);
                while (next.TokenKind == CSSToken::Tok_WhiteSpace) next = tokens.GetNextToken();
                if (next.TokenKind == CSSToken::Tok_End) return true;
                if (next.TokenKind == CSSToken::Tok_OpenBrace)
                    state = Block;
                else if (next.TokenKind != CSSToken::Tok_Comma)
                    return false;
                break;
            }
            case Block: {
                if (t.TokenKind == CSSToken::Tok_WhiteSpace) break;
                if (t.TokenKind == CSSToken::Tok_CloseBrace) {
                    handler->CloseCSSSelectorBlock(context);
                    state = Selector;
                    break;
                }
                if (t.TokenKind != CSSToken::Tok_Identifier) return false;
                property = t;
                CSSToken next = tokens.GetNextToken();
                while (next.TokenKind == CSSToken::Tok_WhiteSpace) next = tokens.GetNextToken();
                if (next.TokenKind == CSSToken::Tok_End) return true;
                if (next.TokenKind != CSSToken::Tok_Colon) return false;
                values.Resize(0);
                valueStarted = false;
                state = Value;
                break;
            }
            case Value:
                if (t.TokenKind == CSSToken::Tok_Semicolon || t.TokenKind == CSSToken::Tok_CloseBrace) {
                    handler->PushCSSSelectorProperty(property, values, context);
                    if (t.TokenKind == CSSToken::Tok_CloseBrace) {
                        handler->CloseCSSSelectorBlock(context);
                        state = Selector;
                    } else {
                        state = Block;
                    }
                    break;
                }
                if (!valueStarted && t.TokenKind == CSSToken::Tok_WhiteSpace) break;
                valueStarted = true;
                values.PushBack(t);
                break;
        }
    }
}

// ---- the style handler ----

namespace {

// The keyword text of a value token (an identifier, or a non-empty string
// without its quotes), or false.
bool KeywordOf(const CSSToken& t, const wchar_t** text, unsigned* length)
{
    if (t.TokenKind == CSSToken::Tok_Identifier) {
        *text = t.Start;
        *length = t.Length;
        return true;
    }
    if (t.TokenKind == CSSToken::Tok_String) {
        const bool closed = t.Length >= 2 && t.Start[t.Length - 1] == '"';
        const unsigned n = t.Length - 1 - (closed ? 1 : 0);
        if (n == 0) return false;
        *text = t.Start + 1;
        *length = n;
        return true;
    }
    return false;
}

// Pixels of a number value; false for zero, a non-number or one that does
// not parse.
bool PixelsOf(const CSSToken& t, float* px)
{
    if (t.TokenKind != CSSToken::Tok_Number) return false;
    float v = 0;
    if (!GMvParseFloat(t.Start, t.Length, &v) || v == 0.0f) return false;
    *px = v;
    return true;
}

template <class T>
T ClampPixels(float px, double lo, double hi)
{
    const double v = double(px);
    if (!(v > lo)) return T(lo);
    if (v >= hi) return T(hi);
    return T(v);
}

bool NameIs(const CSSToken& t, const char* name)
{
    unsigned i = 0;
    for (; name[i]; ++i)
        if (i >= t.Length || uint32_t(t.Start[i]) != uint8_t(name[i])) return false;
    return i == t.Length;
}

}  // namespace

void TextStyleParserHandler::OpenCSSSelectorBlock(const CSSToken& selector, void* context)
{
    GroupList* group = static_cast<GroupList*>(context);
    GMvTextStyleKey key;
    const bool isClass = selector.Length > 0 && selector.Start[0] == '.';
    const GString name =
        isClass ? ToUtf8(selector.Start + 1, selector.Length - 1) : ToUtf8(selector.Start, selector.Length);
    key.Set(isClass ? GMvTextStyleKey::KT_Class : GMvTextStyleKey::KT_Tag, name.ToCStr(), name.GetSize());
    GMvTextStyle* style = pManager->GetStyle(key);
    if (style) {
        // A later block for the same selector replaces the earlier one.
        style->Reset();
    } else {
        GMemoryHeap* heap = pManager->GetHeap();
        style = pManager->AddStyle(key, new (heap) GMvTextStyle(heap));
    }
    if (style) group->PushBack(style);
}

void TextStyleParserHandler::CloseCSSSelectorBlock(void* context)
{
    static_cast<GroupList*>(context)->Resize(0);
}

void TextStyleParserHandler::PushCSSSelectorProperty(const CSSToken& property, const ValueTokens& values, void* context)
{
    GroupList* group = static_cast<GroupList*>(context);
    if (values.IsEmpty() || group->IsEmpty()) return;
    const CSSToken& value =
        (values[0].TokenKind == CSSToken::Tok_WhiteSpace && values.GetSize() > 1) ? values[1] : values[0];
    const wchar_t* kw = nullptr;
    unsigned kwLength = 0;
    const bool isKeyword = KeywordOf(value, &kw, &kwLength);
    auto keywordIs = [&](const char* k) { return isKeyword && GMvStartsWithNoCase(kw, kwLength, k); };
    float px = 0;

    auto forEach = [group](auto&& apply) {
        for (GMvTextStyle* s : *group) apply(*s);
    };

    if (NameIs(property, "color")) {
        uint32_t rgb = 0;
        if (value.TokenKind == CSSToken::Tok_Hash && value.Length == 7 && GMvParseHexInt(value.Start + 1, 6, &rgb))
            forEach([rgb](GMvTextStyle& s) { s.TextFormat.SetColor(rgb & 0xFFFFFFu); });
    } else if (NameIs(property, "display")) {
        if (!isKeyword) return;
        GMvTextParagraphFormat::DisplayType d = GMvTextParagraphFormat::Display_Inline;
        if (keywordIs("block"))
            d = GMvTextParagraphFormat::Display_Block;
        else if (keywordIs("none"))
            d = GMvTextParagraphFormat::Display_None;
        forEach([d](GMvTextStyle& s) { s.ParagraphFormat.SetDisplay(d); });
    } else if (NameIs(property, "font-family")) {
        GString list;
        bool firstItem = true;
        unsigned i = 0;
        while (i <= values.GetSize()) {
            // One comma-separated item: its first token counts.
            while (i < values.GetSize() && values[i].TokenKind == CSSToken::Tok_WhiteSpace) ++i;
            const wchar_t* name = nullptr;
            unsigned nameLength = 0;
            if (i >= values.GetSize() || !KeywordOf(values[i], &name, &nameLength)) return;
            if (!firstItem) list.AppendString(",", 1);
            list.AppendString(name, int(nameLength));
            firstItem = false;
            while (i < values.GetSize() && values[i].TokenKind != CSSToken::Tok_Comma) ++i;
            if (i >= values.GetSize()) break;
            ++i;
        }
        forEach([&list](GMvTextStyle& s) { s.TextFormat.SetFontList(list); });
    } else if (NameIs(property, "font-size")) {
        if (PixelsOf(value, &px)) forEach([px](GMvTextStyle& s) { s.TextFormat.SetFontSize(px); });
    } else if (NameIs(property, "font-style")) {
        if (keywordIs("normal"))
            forEach([](GMvTextStyle& s) { s.TextFormat.SetItalic(false); });
        else if (keywordIs("italic"))
            forEach([](GMvTextStyle& s) { s.TextFormat.SetItalic(true); });
    } else if (NameIs(property, "font-weight")) {
        if (keywordIs("normal"))
            forEach([](GMvTextStyle& s) { s.TextFormat.SetBold(false); });
        else if (keywordIs("bold"))
            forEach([](GMvTextStyle& s) { s.TextFormat.SetBold(true); });
    } else if (NameIs(property, "kerning")) {
        if (keywordIs("true"))
            forEach([](GMvTextStyle& s) { s.TextFormat.SetKerning(true); });
        else if (keywordIs("false"))
            forEach([](GMvTextStyle& s) { s.TextFormat.SetKerning(false); });
    } else if (NameIs(property, "letter-spacing")) {
        if (PixelsOf(value, &px)) forEach([px](GMvTextStyle& s) { s.TextFormat.SetLetterSpacing(px); });
    } else if (NameIs(property, "margin-left")) {
        if (PixelsOf(value, &px)) {
            const uint16_t v = ClampPixels<uint16_t>(px, 0.0, 65535.0);
            forEach([v](GMvTextStyle& s) { s.ParagraphFormat.SetLeftMargin(v); });
        }
    } else if (NameIs(property, "margin-right")) {
        if (PixelsOf(value, &px)) {
            const uint16_t v = ClampPixels<uint16_t>(px, 0.0, 65535.0);
            forEach([v](GMvTextStyle& s) { s.ParagraphFormat.SetRightMargin(v); });
        }
    } else if (NameIs(property, "text-align")) {
        int a = -1;
        if (keywordIs("left"))
            a = GMvTextParagraphFormat::Align_Left;
        else if (keywordIs("center"))
            a = GMvTextParagraphFormat::Align_Center;
        else if (keywordIs("right"))
            a = GMvTextParagraphFormat::Align_Right;
        else if (keywordIs("justify"))
            a = GMvTextParagraphFormat::Align_Justify;
        if (a >= 0)
            forEach([a](GMvTextStyle& s) { s.ParagraphFormat.SetAlignment(GMvTextParagraphFormat::AlignType(a)); });
    } else if (NameIs(property, "text-decoration")) {
        if (keywordIs("none"))
            forEach([](GMvTextStyle& s) { s.TextFormat.SetUnderline(false); });
        else if (keywordIs("underline"))
            forEach([](GMvTextStyle& s) { s.TextFormat.SetUnderline(true); });
    } else if (NameIs(property, "text-indent")) {
        if (PixelsOf(value, &px)) {
            const int16_t v = ClampPixels<int16_t>(px, -32768.0, 32767.0);
            forEach([v](GMvTextStyle& s) { s.ParagraphFormat.SetIndent(v); });
        }
    }
}
