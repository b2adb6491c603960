#include "movieplayer/kernel/num_format.h"

#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <limits>

#include "movieplayer/kernel/utf8_util.h"

namespace {
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsFlag(char c)
{
    return c == ' ' || c == '#' || c == '+' || c == '-';
}
}  // namespace

int G_ReadInteger(GStringDataPtr& text, int defaultValue, char separator)
{
    if (text.IsEmpty() || !IsDigit(text[0])) return defaultValue;
    long long v = 0;
    size_t i = 0;
    for (; i < text.Size && text[i] != separator && IsDigit(text[i]); ++i)
        if (v <= std::numeric_limits<int>::max()) v = v * 10 + (text[i] - '0');
    text.pStr += i;
    text.Size -= i;
    return v > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(v);
}

// ---- GNumericBase ----

GNumericBase::GNumericBase()
    : Precision(1),
      Width(1),
      PaddingChar(' '),
      SeparatorChar(0),
      ShowSign(0),
      UpperCase(1),
      Blank(0),
      AlignLeft(0),
      AltForm(0)
{
}

bool GNumericBase::LooksNumeric(const GStringDataPtr& field)
{
    return !field.IsEmpty() && (IsDigit(field[0]) || IsFlag(field[0]) || field[0] == '.');
}

bool GNumericBase::ReadNumeric(const GStringDataPtr& field)
{
    if (!LooksNumeric(field)) return false;
    GStringDataPtr f = field;
    while (!f.IsEmpty() && (IsFlag(f[0]) || f[0] == '0')) {
        switch (f[0]) {
            case ' ':
                Blank = 1;
                break;
            case '#':
                AltForm = 1;
                break;
            case '+':
                ShowSign = 1;
                break;
            case '-':
                AlignLeft = 1;
                break;
            default:
                PaddingChar = '0';
                break;
        }
        ++f.pStr;
        --f.Size;
    }
    if (!f.IsEmpty() && IsDigit(f[0])) SetWidth(unsigned(G_ReadInteger(f, 1, ':')));
    if (!f.IsEmpty() && f[0] == '.') {
        ++f.pStr;
        --f.Size;
        SetPrecision(unsigned(G_ReadInteger(f, 0, ':')));
    }
    return true;
}

// ---- GLongFormatter ----

void GLongFormatter::Parse(const GStringDataPtr& options)
{
    GStringDataPtr rest = options;
    while (!rest.IsEmpty()) {
        const GStringDataPtr field = rest.TakeField(':');
        if (field.IsEmpty()) continue;
        if (LooksNumeric(field)) {
            ReadNumeric(field);
        } else if (field.Equals("x") || field.Equals("X") || field.Equals("o")) {
            Base = field[0] == 'o' ? 8 : 16;
            if (field[0] != 'o') UpperCase = field[0] == 'X';
            GStringDataPtr next = rest;
            if (LooksNumeric(next.TakeField(':'))) ReadNumeric(rest.TakeField(':'));
        } else if (field.Equals("base")) {
            GStringDataPtr f = rest.TakeField(':');
            SetBase(unsigned(G_ReadInteger(f, 10, ':')));
            return;
        } else if (field.Equals("sep")) {
            const GStringDataPtr f = rest.TakeField(':');
            if (!f.IsEmpty()) SetSeparatorChar(f[0]);
            return;
        } else if (field.Equals("sw")) {
            if (pParent) ReplaceWith(pParent->MakeFormatter<GSwitchFormatter>(*pParent, int(uint32_t(Value))), rest);
            return;
        } else {
            const bool replaced = Signed ? ReplaceByLocale(field, rest, static_cast<long long>(Value))
                                         : ReplaceByLocale(field, rest, static_cast<unsigned long long>(Value));
            if (replaced) return;
        }
    }
}

void GLongFormatter::Convert()
{
    if (Converted) return;
    Converted = true;
    char* const end = Buffer + sizeof(Buffer) - 1;
    *end = 0;
    char* p = end;
    const bool negative = Signed && Value < 0;
    uint64_t mag = negative ? 0 - uint64_t(Value) : uint64_t(Value);
    const char* digits = UpperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    char pad = char(PaddingChar);
    unsigned count = 0;
    if (!(Precision == 0 && Value == 0) && Base >= 2 && Base <= 16) {
        do {
            if (Base == 10 && SeparatorChar && count > 0 && count % 3 == 0) *--p = char(SeparatorChar);
            *--p = digits[mag % Base];
            mag /= Base;
            ++count;
        } while (mag);
    }
    for (; count < Precision; ++count) *--p = '0';
    if (count == 0) pad = ' ';
    if (AltForm && Value != 0) {
        if (Base == 16) {
            *--p = UpperCase ? 'X' : 'x';
            *--p = '0';
        } else if (Base == 8) {
            *--p = '0';
        }
    }
    GLocaleProvider* lp = pParent ? pParent->GetLocaleProvider() : nullptr;
    if (Base == 10) {
        if (pad == '0') {
            const long target = long(Width) - ((ShowSign || Blank) ? 1 : 0);
            while (end - p < target) *--p = '0';
        }
        if (negative)
            *--p = lp ? lp->GetMinusSign() : '-';
        else if (ShowSign)
            *--p = lp ? lp->GetPlusSign() : '+';
    }
    if (Blank && !ShowSign) {
        pad = ' ';
        if (Signed && !negative) *--p = ' ';
    }
    const char fill = Base == 10 ? ' ' : pad;
    const long len = long(end - p);
    if (len < long(Width)) {
        if (AlignLeft) {
            // Move the text left to make room for the trailing fill.
            char* start = end - Width;
            memmove(start, p, size_t(len));
            memset(start + len, fill, size_t(long(Width) - len));
            p = start;
        } else {
            while (end - p < long(Width)) *--p = fill;
        }
    }
    ValueStr = p;
}

GStringDataPtr GLongFormatter::GetResult() const
{
    if (!ValueStr) return GStringDataPtr();
    return GStringDataPtr(ValueStr, size_t(Buffer + sizeof(Buffer) - 1 - ValueStr));
}

void GLongFormatter::InitString(char* buffer, unsigned size) const
{
    const GStringDataPtr s = GetResult();
    memcpy(buffer, s.pStr, s.Size < size ? s.Size : size);
}

// ---- GDoubleFormatter ----

void GDoubleFormatter::Parse(const GStringDataPtr& options)
{
    GStringDataPtr rest = options;
    while (!rest.IsEmpty()) {
        const GStringDataPtr field = rest.TakeField(':');
        if (field.IsEmpty()) continue;
        if (LooksNumeric(field)) {
            ReadNumeric(field);
        } else if (field.Size == 1 && strchr("feEgG", field[0])) {
            const char c = field[0];
            Type = c == 'f' ? kFixed : (c == 'e' || c == 'E') ? kExponent : kGeneral;
            UpperCase = c == 'E' || c == 'G';
            GStringDataPtr next = rest;
            if (LooksNumeric(next.TakeField(':'))) ReadNumeric(rest.TakeField(':'));
        } else if (field.Equals("sep")) {
            const GStringDataPtr f = rest.TakeField(':');
            if (!f.IsEmpty()) SetSeparatorChar(f[0]);
            return;
        } else if (field.Equals("sw")) {
            // Nearest integer, halves away from zero, saturated to int.
            const double r = std::round(Value);
            int v = 0;
            if (r >= 2147483647.0)
                v = 2147483647;
            else if (r <= -2147483648.0)
                v = int(-2147483647 - 1);
            else if (r == r)
                v = int(r);
            if (pParent) ReplaceWith(pParent->MakeFormatter<GSwitchFormatter>(*pParent, v), rest);
            return;
        } else if (ReplaceByLocale(field, rest, Value)) {
            return;
        }
    }
}

void GDoubleFormatter::Convert()
{
    if (Converted) return;
    Converted = true;
    char fmt[32];
    char* f = fmt;
    *f++ = '%';
    if (ShowSign) *f++ = '+';
    if (AltForm) *f++ = '#';
    if (Blank) *f++ = ' ';
    if (AlignLeft) *f++ = '-';
    if (PaddingChar == '0') *f++ = '0';
    if (Width != 1) f += snprintf(f, 4, "%u", unsigned(Width));
    f += snprintf(f, 5, ".%u", unsigned(Precision));
    *f++ = Type == kFixed ? 'f' : Type == kExponent ? (UpperCase ? 'E' : 'e') : (UpperCase ? 'G' : 'g');
    *f = 0;
    int n = snprintf(Buffer, sizeof(Buffer), fmt, Value);
    if (n < 0) n = 0;
    if (n >= int(sizeof(Buffer))) n = int(sizeof(Buffer)) - 1;
    // The process locale may have written a decimal comma.
    if (char* comma = static_cast<char*>(memchr(Buffer, ',', size_t(n)))) *comma = '.';
    ValueStr = Buffer;
    TextSize = unsigned(n);
}

void GDoubleFormatter::InitString(char* buffer, unsigned size) const
{
    if (!ValueStr) return;
    memcpy(buffer, ValueStr, TextSize < size ? TextSize : size);
}

// ---- printf-like formatting ----

namespace {

// One C conversion, printed by the C library itself so that every flag, width,
// precision and length means exactly what it means to printf.
class GPrintfFormatter : public GFormatter {
public:
    explicit GPrintfFormatter(GMsgFormat& parent) : GFormatter(parent) {}
    ~GPrintfFormatter() override
    {
        if (pText != Inline) GMemoryHeap::Free(pText);
    }
    GPrintfFormatter(const GPrintfFormatter&) = delete;
    GPrintfFormatter& operator=(const GPrintfFormatter&) = delete;

    // False when the C library refuses the conversion or a long result finds
    // no memory.
    template <class... V>
    bool Print(GMemoryHeap* heap, const char* directive, V... values)
    {
        const int n = snprintf(Inline, sizeof(Inline), directive, values...);
        if (n < 0) return false;
        if (size_t(n) >= sizeof(Inline)) {
            char* text = heap ? static_cast<char*>(heap->Alloc(unsigned(n) + 1)) : nullptr;
            if (!text) return false;
            snprintf(text, size_t(n) + 1, directive, values...);
            pText = text;
        }
        Size = size_t(n);
        return true;
    }
    // The process locale may have written a decimal comma.
    void PointForComma()
    {
        if (char* comma = static_cast<char*>(memchr(pText, ',', Size))) *comma = '.';
    }
    void Convert() override { Converted = true; }
    GStringDataPtr GetResult() const override { return GStringDataPtr(pText, Size); }

private:
    char Inline[48];
    char* pText = Inline;
    size_t Size = 0;
};

enum class LengthMod { None, Char, Short, Long, LongLong, Max, Size, PtrDiff, LongDouble };

template <class T>
bool Emit(GPrintfFormatter* f, GMemoryHeap* heap, const char* directive, const int* stars, int starCount, T value)
{
    switch (starCount) {
        case 0:
            return f->Print(heap, directive, value);
        case 1:
            return f->Print(heap, directive, stars[0], value);
        default:
            return f->Print(heap, directive, stars[0], stars[1], value);
    }
}

const char* LengthText(LengthMod m)
{
    switch (m) {
        case LengthMod::Char:
            return "hh";
        case LengthMod::Short:
            return "h";
        case LengthMod::Long:
            return "l";
        case LengthMod::LongLong:
            return "ll";
        case LengthMod::Max:
            return "j";
        case LengthMod::Size:
            return "z";
        case LengthMod::PtrDiff:
            return "t";
        case LengthMod::LongDouble:
            return "L";
        default:
            return "";
    }
}

}  // namespace

// Each conversion reads exactly the argument C would read for it, so later
// arguments never shift. A conversion it cannot print safely ("%n", unknown
// letters, an unfinished directive) ends the formatting there.
void GMsgFormat::FormatF(const GStringDataPtr& format, va_list args)
{
    const char* p = format.pStr;
    const char* const end = p + format.Size;
    const char* text = p;
    while (p < end) {
        if (*p != '%') {
            ++p;
            continue;
        }
        AddStringRecord(text, size_t(p - text));
        ++p;
        if (p < end && *p == '%') {
            text = p++;  // the second '%' starts the next text
            continue;
        }
        // Flags, width and precision are copied as written; '*' reads an int.
        const char* flagsStart = p;
        int stars[2];
        int starCount = 0;
        while (p < end && (IsFlag(*p) || *p == '0')) ++p;
        if (p < end && *p == '*') {
            stars[starCount++] = va_arg(args, int);
            ++p;
        } else {
            while (p < end && IsDigit(*p)) ++p;
        }
        if (p < end && *p == '.') {
            ++p;
            if (p < end && *p == '*') {
                stars[starCount++] = va_arg(args, int);
                ++p;
            } else {
                while (p < end && IsDigit(*p)) ++p;
            }
        }
        const size_t flagsSize = size_t(p - flagsStart);
        LengthMod len = LengthMod::None;
        if (p < end) {
            switch (*p) {
                case 'h':
                    ++p;
                    len = LengthMod::Short;
                    if (p < end && *p == 'h') {
                        ++p;
                        len = LengthMod::Char;
                    }
                    break;
                case 'l':
                    ++p;
                    len = LengthMod::Long;
                    if (p < end && *p == 'l') {
                        ++p;
                        len = LengthMod::LongLong;
                    }
                    break;
                case 'q':
                    ++p;
                    len = LengthMod::LongLong;
                    break;
                case 'L':
                    ++p;
                    len = LengthMod::LongDouble;
                    break;
                case 'j':
                    ++p;
                    len = LengthMod::Max;
                    break;
                case 'z':
                case 'Z':
                    ++p;
                    len = LengthMod::Size;
                    break;
                case 't':
                    ++p;
                    len = LengthMod::PtrDiff;
                    break;
                case 'I':  // I64, I32 or I (pointer-sized)
                    ++p;
                    len = LengthMod::Size;
                    if (end - p >= 2 && p[0] == '6' && p[1] == '4') {
                        p += 2;
                        len = LengthMod::LongLong;
                    } else if (end - p >= 2 && p[0] == '3' && p[1] == '2') {
                        p += 2;
                        len = LengthMod::None;
                    }
                    break;
                default:
                    break;
            }
        }
        char directive[80];
        if (p >= end || flagsSize > 64) {
            text = p = end;
            break;
        }
        const char conv = *p++;
        if (conv == '%') {  // "%5%" prints one '%', as in C
            text = p - 1;
            continue;
        }
        GMemoryHeap* heap = pFormatterHeap ? pFormatterHeap : GMemory::pGlobalHeap;
        GPrintfFormatter* f = nullptr;
        bool ok = false;
        auto make = [&](LengthMod m) {
            directive[0] = '%';
            memcpy(directive + 1, flagsStart, flagsSize);
            const char* lt = LengthText(m);
            const size_t lsize = strlen(lt);
            memcpy(directive + 1 + flagsSize, lt, lsize);
            directive[1 + flagsSize + lsize] = conv;
            directive[2 + flagsSize + lsize] = 0;
            f = MakeFormatter<GPrintfFormatter>(*this);
        };
        switch (conv) {
            case 'd':
            case 'i':
                make(len == LengthMod::LongDouble ? LengthMod::LongLong : len);
                if (!f) break;
                switch (len) {
                    case LengthMod::Long:
                        ok = Emit(f, heap, directive, stars, starCount, va_arg(args, long));
                        break;
                    case LengthMod::LongLong:
                    case LengthMod::LongDouble:
                        ok = Emit(f, heap, directive, stars, starCount, va_arg(args, long long));
                        break;
                    case LengthMod::Max:
                        ok = Emit(f, heap, directive, stars, starCount, va_arg(args, intmax_t));
                        break;
                    case LengthMod::Size:
                    case LengthMod::PtrDiff:
                        ok = Emit(f, heap, directive, stars, starCount, va_arg(args, ptrdiff_t));
                        break;
                    default:  // char and short arrive promoted to int
                        ok = Emit(f, heap, directive, stars, starCount, va_arg(args, int));
                        break;
                }
                break;
            case 'u':
            case 'o':
            case 'x':
            case 'X':
                make(len == LengthMod::LongDouble ? LengthMod::LongLong : len);
                if (!f) break;
                switch (len) {
                    case LengthMod::Long:
                        ok = Emit(f, heap, directive, stars, starCount, va_arg(args, unsigned long));
                        break;
                    case LengthMod::LongLong:
                    case LengthMod::LongDouble:
                        ok = Emit(f, heap, directive, stars, starCount, va_arg(args, unsigned long long));
                        break;
                    case LengthMod::Max:
                        ok = Emit(f, heap, directive, stars, starCount, va_arg(args, uintmax_t));
                        break;
                    case LengthMod::Size:
                    case LengthMod::PtrDiff:
                        ok = Emit(f, heap, directive, stars, starCount, va_arg(args, size_t));
                        break;
                    default:
                        ok = Emit(f, heap, directive, stars, starCount, va_arg(args, unsigned));
                        break;
                }
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                if (len == LengthMod::LongDouble) {
                    make(len);
                    if (f) ok = Emit(f, heap, directive, stars, starCount, va_arg(args, long double));
                } else {
                    make(LengthMod::None);
                    if (f) ok = Emit(f, heap, directive, stars, starCount, va_arg(args, double));
                }
                if (ok) f->PointForComma();
                break;
            case 'c':
                if (len == LengthMod::Long) {
                    make(len);
                    if (f) ok = Emit(f, heap, directive, stars, starCount, va_arg(args, wint_t));
                } else {
                    make(LengthMod::None);
                    if (f) ok = Emit(f, heap, directive, stars, starCount, va_arg(args, int));
                }
                break;
            case 's':
                if (len == LengthMod::Long) {
                    const wchar_t* s = va_arg(args, const wchar_t*);
                    make(len);
                    if (f) ok = Emit(f, heap, directive, stars, starCount, s ? s : L"");
                } else {
                    const char* s = va_arg(args, const char*);
                    make(LengthMod::None);
                    if (f) ok = Emit(f, heap, directive, stars, starCount, s ? s : "");
                }
                break;
            case 'p':
                make(LengthMod::None);
                if (f) ok = Emit(f, heap, directive, stars, starCount, va_arg(args, void*));
                break;
            default:
                break;  // "%n" and letters of unknown argument types
        }
        if (!ok) {
            if (f) AddFormatterRecord(f, true);  // owned: the record list frees it
            text = p = end;
            break;
        }
        AddFormatterRecord(f, true);
        text = p;
    }
    AddStringRecord(text, size_t(p - text));
    MakeString();
}

unsigned G_SPrintF(const GMsgFormat::Sink& sink, const char* format, ...)
{
    GMsgFormat f(sink);
    va_list args;
    va_start(args, format);
    f.FormatF(GStringDataPtr(format), args);
    va_end(args);
    return f.GetResultSize();
}

unsigned G_sprintf(char* buffer, size_t size, const char* format, ...)
{
    if (!buffer || size == 0) return 0;
    GMsgFormat f(GMsgFormat::Sink(buffer, size));
    va_list args;
    va_start(args, format);
    f.FormatF(GStringDataPtr(format), args);
    va_end(args);
    return f.GetResultSize() < size - 1 ? f.GetResultSize() : unsigned(size - 1);
}
