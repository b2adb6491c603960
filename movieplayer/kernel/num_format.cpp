#include "movieplayer/kernel/num_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>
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
        const char* directive = p;
        ++p;
        if (p < end && *p == '%') {
            text = p++;  // the second '%' starts the next text
            continue;
        }
        const char* options = p;
        while (p < end && (IsFlag(*p) || IsDigit(*p) || *p == '.')) ++p;
        const GStringDataPtr opts(options, size_t(p - options));
        int longs = 0;
        while (p < end && (*p == 'h' || *p == 'l' || *p == 'I')) {
            if (*p == 'l') ++longs;
            ++p;
        }
        if (p >= end) {
            text = directive;
            break;
        }
        const char conv = *p++;
        GFormatter* fmt = nullptr;
        switch (conv) {
            case 'd':
            case 'i': {
                GLongFormatter* f = longs ? MakeFormatter<GLongFormatter>(*this, va_arg(args, long long))
                                          : MakeFormatter<GLongFormatter>(*this, va_arg(args, int));
                if (f && !opts.IsEmpty()) f->Parse(opts);
                fmt = f;
                break;
            }
            case 'u':
            case 'x':
            case 'X':
            case 'o': {
                GLongFormatter* f = longs ? MakeFormatter<GLongFormatter>(*this, va_arg(args, unsigned long long))
                                          : MakeFormatter<GLongFormatter>(*this, va_arg(args, unsigned));
                if (f) {
                    if (!opts.IsEmpty()) f->Parse(opts);
                    if (conv != 'u') f->SetBase(conv == 'o' ? 8 : 16);
                    if (conv == 'x') f->SetUpperCase(false);
                }
                fmt = f;
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'g':
            case 'G': {
                GDoubleFormatter* f = MakeFormatter<GDoubleFormatter>(*this, va_arg(args, double));
                if (f) {
                    if (!opts.IsEmpty()) f->Parse(opts);
                    f->SetNotation(conv == 'f'                    ? GDoubleFormatter::kFixed
                                   : (conv == 'e' || conv == 'E') ? GDoubleFormatter::kExponent
                                                                  : GDoubleFormatter::kGeneral);
                    f->SetUpperCase(conv == 'E' || conv == 'G');
                }
                fmt = f;
                break;
            }
            case 's': {
                const char* s = va_arg(args, const char*);
                fmt = MakeFormatter<GStrFormatter>(*this, s ? s : "");
                break;
            }
            default:
                // Unknown conversions are kept as text; no argument is read.
                text = directive;
                continue;
        }
        if (fmt) AddFormatterRecord(fmt, true);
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
