#include "movieplayer/textlayout/sgml_parser.h"

#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "movieplayer/textlayout/css.h"

namespace {

uint32_t LowerAscii(uint32_t c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// <0, 0, >0 as the wide name orders against the ASCII name, both lower-cased.
int CompareNoCase(const wchar_t* name, unsigned length, const char* ascii)
{
    unsigned i = 0;
    for (; i < length && ascii[i]; ++i) {
        const uint32_t a = LowerAscii(uint32_t(name[i]));
        const uint32_t b = LowerAscii(uint8_t(ascii[i]));
        if (a != b) return a < b ? -1 : 1;
    }
    if (i < length) return 1;
    return ascii[i] ? -1 : 0;
}

// A name of up to 16 ASCII characters, upper-cased, in two words with the
// first character highest: the words order as the names do.
struct PackedName {
    uint64_t High = 0, Low = 0;
};

constexpr bool operator<(const PackedName& a, const PackedName& b)
{
    return a.High < b.High || (a.High == b.High && a.Low < b.Low);
}

constexpr bool operator==(const PackedName& a, const PackedName& b)
{
    return a.High == b.High && a.Low == b.Low;
}

// False for a name that no row can have: empty, longer than 16, or with a
// character outside ASCII, or 0.
template <class C>
constexpr bool PackName(const C* name, unsigned length, PackedName* out)
{
    if (length == 0 || length > 16) return false;
    uint8_t bytes[16] = {};
    for (unsigned i = 0; i < length; ++i) {
        const uint32_t c = uint32_t(name[i]);
        if (c - 1u >= 0x7Fu) return false;
        bytes[i] = uint8_t(c - 'a' < 26u ? c - ('a' - 'A') : c);
    }
    auto word = [&bytes](unsigned at) {
        uint64_t w = 0;
        if (std::is_constant_evaluated()) {
            for (unsigned i = 0; i < 8; ++i) w = (w << 8) | bytes[at + i];
        } else {
            std::memcpy(&w, bytes + at, 8);
            if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
        }
        return w;
    };
    out->High = word(0);
    out->Low = word(8);
    return true;
}

constexpr unsigned NameLength(const char* name)
{
    unsigned n = 0;
    while (name[n]) ++n;
    return n;
}

// The rows' names packed, in the rows' (alphabetical) order.
template <size_t N, class Row>
constexpr std::array<PackedName, N> PackRows(const Row (&rows)[N])
{
    std::array<PackedName, N> packed{};
    for (size_t i = 0; i < N; ++i) PackName(rows[i].Name, NameLength(rows[i].Name), &packed[i]);
    return packed;
}

template <class Row, size_t N>
const Row* FindRow(const Row (&rows)[N], const std::array<PackedName, N>& packed, const wchar_t* name, unsigned length)
{
    PackedName key;
    if (!PackName(name, length, &key)) return nullptr;
    size_t lo = 0, hi = N;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (packed[mid] == key) return &rows[mid];
        if (key < packed[mid])
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

constexpr GMvSGMLElementDesc Elements[] = {
    {"A", GMvSGMLElementDesc::Elem_A, false},    {"B", GMvSGMLElementDesc::Elem_B, false},
    {"BR", GMvSGMLElementDesc::Elem_BR, true},   {"FONT", GMvSGMLElementDesc::Elem_FONT, false},
    {"I", GMvSGMLElementDesc::Elem_I, false},    {"IMG", GMvSGMLElementDesc::Elem_IMG, true},
    {"LI", GMvSGMLElementDesc::Elem_LI, false},  {"P", GMvSGMLElementDesc::Elem_P, false},
    {"SBR", GMvSGMLElementDesc::Elem_BR, true},  {"SPAN", GMvSGMLElementDesc::Elem_SPAN, false},
    {"TAB", GMvSGMLElementDesc::Elem_TAB, true}, {"TEXTFORMAT", GMvSGMLElementDesc::Elem_TEXTFORMAT, false},
    {"U", GMvSGMLElementDesc::Elem_U, false},
};

constexpr GMvSGMLAttributeDesc Attributes[] = {
    {"ALIGN", GMvSGMLAttributeDesc::Attr_ALIGN},
    {"ALPHA", GMvSGMLAttributeDesc::Attr_ALPHA},
    {"BASELINE", GMvSGMLAttributeDesc::Attr_BASELINE},
    {"BLOCKINDENT", GMvSGMLAttributeDesc::Attr_BLOCKINDENT},
    {"CENTER", GMvSGMLAttributeDesc::Attr_CENTER},
    {"CLASS", GMvSGMLAttributeDesc::Attr_CLASS},
    {"COLOR", GMvSGMLAttributeDesc::Attr_COLOR},
    {"FACE", GMvSGMLAttributeDesc::Attr_FACE},
    {"HEIGHT", GMvSGMLAttributeDesc::Attr_HEIGHT},
    {"HREF", GMvSGMLAttributeDesc::Attr_HREF},
    {"HSPACE", GMvSGMLAttributeDesc::Attr_HSPACE},
    {"ID", GMvSGMLAttributeDesc::Attr_ID},
    {"INDENT", GMvSGMLAttributeDesc::Attr_INDENT},
    {"JUSTIFY", GMvSGMLAttributeDesc::Attr_JUSTIFY},
    {"KERNING", GMvSGMLAttributeDesc::Attr_KERNING},
    {"LEADING", GMvSGMLAttributeDesc::Attr_LEADING},
    {"LEFT", GMvSGMLAttributeDesc::Attr_LEFT},
    {"LEFTMARGIN", GMvSGMLAttributeDesc::Attr_LEFTMARGIN},
    {"LETTERSPACING", GMvSGMLAttributeDesc::Attr_LETTERSPACING},
    {"RIGHT", GMvSGMLAttributeDesc::Attr_RIGHT},
    {"RIGHTMARGIN", GMvSGMLAttributeDesc::Attr_RIGHTMARGIN},
    {"SIZE", GMvSGMLAttributeDesc::Attr_SIZE},
    {"SRC", GMvSGMLAttributeDesc::Attr_SRC},
    {"TABSTOPS", GMvSGMLAttributeDesc::Attr_TABSTOPS},
    {"TARGET", GMvSGMLAttributeDesc::Attr_TARGET},
    {"VSPACE", GMvSGMLAttributeDesc::Attr_VSPACE},
    {"WIDTH", GMvSGMLAttributeDesc::Attr_WIDTH},
};

constexpr std::array<PackedName, std::size(Elements)> PackedElements = PackRows(Elements);
constexpr std::array<PackedName, std::size(Attributes)> PackedAttributes = PackRows(Attributes);

// The lookup halves the tables: their names must be in order, and every one
// must have packed (an unpacked row would be a zero, out of order).
template <size_t N>
constexpr bool StrictlyOrdered(const std::array<PackedName, N>& packed)
{
    for (size_t i = 1; i < N; ++i)
        if (!(packed[i - 1] < packed[i])) return false;
    return N > 0 && !(packed[0] == PackedName{});
}
static_assert(StrictlyOrdered(PackedElements), "element names out of order");
static_assert(StrictlyOrdered(PackedAttributes), "attribute names out of order");

bool IsDigit(uint32_t c)
{
    return c >= '0' && c <= '9';
}

int HexValue(uint32_t c)
{
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    return -1;
}

bool IsAlnum(uint32_t c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsNameEnd(uint32_t c)
{
    return c == 0 || c == '/' || c == '<' || c == '=' || c == '>' || GMvIsTextSpace(c);
}

struct NamedReference {
    const char* Text;
    unsigned Length;
    wchar_t Value;
};
const NamedReference NamedReferences[] = {
    {"&quot;", 6, 0x22}, {"&apos;", 6, 0x27}, {"&nbsp;", 6, 0xA0},
    {"&amp;", 5, '&'},   {"&lt;", 4, '<'},    {"&gt;", 4, '>'},
};

}  // namespace

bool GMvIsTextSpace(uint32_t c)
{
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0xA0) return false;
    return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x3000;
}

bool GMvStartsWithNoCase(const wchar_t* text, unsigned count, const char* keyword)
{
    unsigned i = 0;
    for (; keyword[i]; ++i)
        if (i >= count || LowerAscii(uint32_t(text[i])) != LowerAscii(uint8_t(keyword[i]))) return false;
    return true;
}

bool GMvEqualsNoCase(const wchar_t* text, unsigned count, const char* name)
{
    return CompareNoCase(text, count, name) == 0;
}

const GMvSGMLElementDesc* GMvSGMLElementDesc::FindElem(const wchar_t* name, unsigned length)
{
    return FindRow(Elements, PackedElements, name, length);
}

GMvSGMLAttributeDesc::Kind GMvSGMLAttributeDesc::Find(const wchar_t* name, unsigned length)
{
    const GMvSGMLAttributeDesc* row = FindRow(Attributes, PackedAttributes, name, length);
    return row ? row->AttrKind : Attr_Unknown;
}

// ---- numbers ----

bool GMvParseInt(const wchar_t* text, unsigned count, int32_t* out)
{
    if (count == 0) return false;
    unsigned i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    int64_t v = 0;
    for (; i < count; ++i) {
        if (!IsDigit(uint32_t(text[i]))) return false;
        // Saturates: an overlong number stays at the largest value.
        if (v < 0x80000000LL) v = v * 10 + (text[i] - '0');
    }
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    *out = int32_t(v);
    return true;
}

bool GMvParseFloat(const wchar_t* text, unsigned count, float* out)
{
    if (count == 0) return false;
    unsigned i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    double v = 0;
    for (; i < count && IsDigit(uint32_t(text[i])); ++i) v = v * 10.0 + double(text[i] - '0');
    if (i < count && (text[i] == '.' || text[i] == ',')) {
        double scale = 0.1;
        for (++i; i < count && IsDigit(uint32_t(text[i])); ++i) {
            v += double(text[i] - '0') * scale;
            scale /= 10.0;
        }
    }
    if (i < count) return false;
    *out = float(negative ? -v : v);
    return true;
}

bool GMvParseHexInt(const wchar_t* text, unsigned count, uint32_t* out)
{
    if (count == 0) return false;
    uint32_t v = 0;
    for (unsigned i = 0; i < count; ++i) {
        const int d = HexValue(uint32_t(text[i]));
        if (d < 0) return false;
        v = (v << 4) | uint32_t(d);
    }
    *out = v;
    return true;
}

// ---- tokenizer ----

GMvSGMLParser::GMvSGMLParser(const wchar_t* text, unsigned length, bool condenseWhite)
    : Pos(text), End(text + length), CondenseWhite(condenseWhite)
{
    if (!text) End = Pos;
}

void GMvSGMLParser::SkipSpace()
{
    while (Pos < End && GMvIsTextSpace(uint32_t(*Pos))) ++Pos;
}

void GMvSGMLParser::ReadName(const wchar_t** name, unsigned* length)
{
    const wchar_t* start = Pos;
    while (Pos < End && !IsNameEnd(uint32_t(*Pos))) ++Pos;
    *name = start;
    *length = unsigned(Pos - start);
}

void GMvSGMLParser::SkipComment()
{
    // Ends at a '>' after at least two '-'; anything but '-' and '>' resets.
    unsigned dashes = 0;
    while (Pos < End) {
        const wchar_t c = *Pos++;
        if (c == '-') {
            if (dashes < 2) ++dashes;
        } else if (c == '>') {
            if (dashes >= 2) return;
        } else {
            dashes = 0;
        }
    }
}

bool GMvSGMLParser::ReadReference(uint32_t* value, unsigned* length) const
{
    const size_t remain = size_t(End - Pos);
    for (const NamedReference& r : NamedReferences) {
        if (remain < r.Length) continue;
        if (GMvStartsWithNoCase(Pos, r.Length, r.Text)) {
            *value = uint32_t(r.Value);
            *length = r.Length;
            return true;
        }
    }
    if (remain < 2 || Pos[1] != '#') return false;
    size_t i = 2;
    unsigned base = 10;
    if (i < remain && (Pos[i] == 'x' || Pos[i] == 'X')) {
        base = 16;
        ++i;
    }
    const size_t first = i;
    uint64_t v = 0;
    for (; i < remain && Pos[i] != ';'; ++i) {
        const int d = base == 16 ? HexValue(uint32_t(Pos[i])) : (IsDigit(uint32_t(Pos[i])) ? Pos[i] - '0' : -1);
        if (d < 0) return false;
        v = v * base + unsigned(d);
        if (v > 0x100000000ull) v = 0x100000000ull;  // beyond any character; kept from wrapping back
    }
    if (i == first || v == 0xFFFFFFFFull) return false;
    if (i < remain) ++i;  // the ';'
    // A zero would end the insertion and drop the rest of the text; surrogates
    // and values past the last code point are no characters.
    if (v == 0 || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) v = 0xFFFD;
    *value = uint32_t(v);
    *length = unsigned(i);
    return true;
}

bool GMvSGMLParser::ScratchGrowPush(wchar_t c)
{
    const unsigned grown = Scratch.GetSize() < 64 ? 64 : Scratch.GetSize() * 2;
    if (grown <= Scratch.GetSize() || !Scratch.Resize(grown)) return false;
    Scratch[ScratchLength++] = c;
    return true;
}

void GMvSGMLParser::AfterTagName()
{
    if (Pos < End && *Pos == '>') {
        ++Pos;
        State = S_Initial;
    } else if (Pos < End && *Pos == '/') {
        State = S_TagEnd;
    } else {
        SkipSpace();
        State = S_InTag;
    }
}

void GMvSGMLParser::AfterValue()
{
    SkipSpace();
    if (Pos >= End || *Pos == '>' || *Pos == '/')
        State = S_TagEnd;
    else
        State = S_InTag;
}

bool GMvSGMLParser::ReadQuotedValue()
{
    ScratchLength = 0;
    Value = nullptr;
    ValueLength = 0;
    if (Pos >= End) {
        State = S_Stop;
        return false;
    }
    if (*Pos != '"' && *Pos != '\'') {
        // Hand-written markup leaves quotes out (color=red): the value runs
        // to the next space or '>', and the text after the tag is kept.
        UnquotedValue = true;
        while (Pos < End && *Pos != '>' && *Pos != 0 && !GMvIsTextSpace(uint32_t(*Pos))) {
            uint32_t v = uint32_t(*Pos);
            unsigned n = 1;
            if (*Pos == '&' && !ReadReference(&v, &n)) v = uint32_t(*Pos), n = 1;
            Pos += n;
            if (!ScratchPush(wchar_t(v))) break;
        }
        Value = Scratch.GetDataPtr();
        ValueLength = ScratchLength;
        return true;
    }
    const wchar_t quote = *Pos++;
    // A value without references is handed out in place.
    const wchar_t* start = Pos;
    while (Pos < End && *Pos != quote && *Pos != '&' && *Pos != 0) ++Pos;
    if (Pos < End && *Pos == quote) {
        Value = start;
        ValueLength = unsigned(Pos - start);
        ++Pos;
        return true;
    }
    for (const wchar_t* c = start; c < Pos; ++c) {
        if (!ScratchPush(*c)) {
            State = S_Stop;
            return false;
        }
    }
    while (Pos < End) {
        const wchar_t c = *Pos;
        if (c == quote) {
            ++Pos;
            Value = Scratch.GetDataPtr();
            ValueLength = ScratchLength;
            return true;
        }
        if (c == 0) break;
        uint32_t v = uint32_t(c);
        unsigned n = 1;
        if (c == '&' && !ReadReference(&v, &n)) v = uint32_t(c), n = 1;
        Pos += n;
        if (!ScratchPush(wchar_t(v))) break;
    }
    State = S_Stop;
    return false;
}

void GMvSGMLParser::SkipAttributes()
{
    const wchar_t* name;
    unsigned length;
    while (GetNextAttribute(&name, &length)) {
    }
}

bool GMvSGMLParser::ParseStartElement(const wchar_t** name, unsigned* length)
{
    if (State != S_StartTagName) return false;
    ReadName(name, length);
    AfterTagName();
    return true;
}

bool GMvSGMLParser::GetNextAttribute(const wchar_t** name, unsigned* length)
{
    if (State == S_AttrValue) {
        // The caller did not want the last value: step over it.
        if (!ReadQuotedValue()) return false;
        AfterValue();
    }
    while (State == S_InTag) {
        SkipSpace();
        if (Pos >= End || *Pos == '>' || *Pos == '/') {
            State = S_TagEnd;
            return false;
        }
        const wchar_t* n;
        unsigned l;
        ReadName(&n, &l);
        if (l == 0) {
            State = S_Stop;
            return false;
        }
        SkipSpace();
        if (Pos < End && *Pos == '=') {
            ++Pos;
            SkipSpace();
            State = S_AttrValue;
            *name = n;
            *length = l;
            return true;
        }
        // A name without a value is dropped, and the next run of letters and
        // digits with its value goes with it.
        while (Pos < End && IsAlnum(uint32_t(*Pos))) ++Pos;
        SkipSpace();
        if (Pos < End && *Pos == '=') {
            ++Pos;
            SkipSpace();
            if (!ReadQuotedValue()) return false;
        }
        AfterValue();
    }
    return false;
}

bool GMvSGMLParser::GetNextAttributeValue(const wchar_t** value, unsigned* length)
{
    if (State != S_AttrValue) return false;
    if (!ReadQuotedValue()) return false;
    *value = Value;
    *length = ValueLength;
    AfterValue();
    return true;
}

bool GMvSGMLParser::ParseContent(const wchar_t** text, unsigned* length)
{
    if (State != S_Content) return false;
    ScratchLength = 0;
    // Text without references or white space to condense is handed out in place.
    const wchar_t* start = Pos;
    while (Pos < End && *Pos != '<' && *Pos != 0 && *Pos != '&' && !(CondenseWhite && GMvIsTextSpace(uint32_t(*Pos))))
        ++Pos;
    if (Pos >= End || *Pos == '<' || *Pos == 0) {
        State = S_Initial;
        *text = start;
        *length = unsigned(Pos - start);
        return true;
    }
    for (const wchar_t* c = start; c < Pos; ++c)
        if (!ScratchPush(*c)) break;
    bool lastSpace = false;
    while (Pos < End) {
        const wchar_t c = *Pos;
        if (c == '<' || c == 0) break;
        uint32_t v = uint32_t(c);
        unsigned n = 1;
        if (c == '&' && !ReadReference(&v, &n)) v = uint32_t(c), n = 1;
        Pos += n;
        if (CondenseWhite && GMvIsTextSpace(v)) {
            if (!lastSpace && !ScratchPush(L' ')) break;
            lastSpace = true;
            continue;
        }
        lastSpace = false;
        if (!ScratchPush(wchar_t(v))) break;
    }
    State = S_Initial;
    *text = ScratchLength ? Scratch.GetDataPtr() : Pos;
    *length = ScratchLength;
    return true;
}

bool GMvSGMLParser::ParseEndElement(const wchar_t** name, unsigned* length)
{
    if (State != S_EndTagName) return false;
    ReadName(name, length);
    if (Pos < End && *Pos == '>') {
        ++Pos;
        State = S_Initial;
    } else {
        State = S_Stop;
    }
    return true;
}

GMvSGMLParser::TokenKind GMvSGMLParser::GetNext()
{
    const wchar_t* name;
    unsigned length;
    switch (State) {
        case S_StartTagName:
            ParseStartElement(&name, &length);
            SkipAttributes();
            break;
        case S_InTag:
        case S_AttrValue:
            SkipAttributes();
            break;
        case S_Content:
            ParseContent(&name, &length);
            break;
        case S_EndTagName:
            ParseEndElement(&name, &length);
            break;
        default:
            break;
    }
    if (State == S_Stop) return Tok_Stop;
    if (State == S_TagEnd) {
        State = S_Initial;
        if (Pos < End && *Pos == '/') {
            ++Pos;
            if (Pos < End && *Pos == '>') {
                ++Pos;
                return Tok_EmptyElementEnd;
            }
            State = S_Stop;
            return Tok_Stop;
        }
        if (Pos < End && *Pos == '>') ++Pos;
    }
    for (;;) {
        if (Pos >= End) {
            State = S_Eof;
            return Tok_EndOfInput;
        }
        const wchar_t c = *Pos;
        if (c == '<') {
            ++Pos;
            if (Pos < End && *Pos == '!') {
                ++Pos;
                SkipComment();
                continue;
            }
            if (Pos < End && *Pos == '/') {
                ++Pos;
                State = S_EndTagName;
                return Tok_EndTag;
            }
            State = S_StartTagName;
            return Tok_StartTag;
        }
        if (c == 0) {
            State = S_Stop;
            return Tok_Stop;
        }
        State = S_Content;
        return Tok_Content;
    }
}
