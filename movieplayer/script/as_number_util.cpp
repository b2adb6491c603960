#include "movieplayer/script/as_number_util.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "movieplayer/kernel/float_convert.h"
#include "movieplayer/kernel/utf8_util.h"
#include "movieplayer/script/as_saturate.h"

namespace {

// The constants live as byte patterns so that their bits are exact whatever
// the compiler does with literals.
struct Bytes8 {
    uint64_t Bits;
    double Value() const
    {
        double d;
        std::memcpy(&d, &Bits, sizeof(d));
        return d;
    }
};
constexpr Bytes8 GMvNaN_Bytes{0xFFF8000000000000ull};
constexpr Bytes8 GMvPOSITIVE_INFINITY_Bytes{0x7FF0000000000000ull};
constexpr Bytes8 GMvNEGATIVE_INFINITY_Bytes{0xFFF0000000000000ull};
constexpr Bytes8 GMvMAX_VALUE_Bytes{0x7FEFFFFFFFFFFFFFull};
constexpr Bytes8 GMvMIN_VALUE_Bytes{0x0010000000000000ull};
constexpr Bytes8 GMvPOSITIVE_ZERO_Bytes{0x0000000000000000ull};
constexpr Bytes8 GMvNEGATIVE_ZERO_Bytes{0x8000000000000000ull};

const char* const PrecisionFormats[15] = {"%.1g", "%.2g",  "%.3g",  "%.4g",  "%.5g",  "%.6g",  "%.7g", "%.8g",
                                          "%.9g", "%.10g", "%.11g", "%.12g", "%.13g", "%.14g", "%.15g"};

uint64_t BitsOf(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof(bits));
    return bits;
}

// Digits of an unsigned pattern in a power-of-two radix, backwards from the
// buffer's end.
const char* PatternToString(uint32_t u, char* buffer, unsigned size, unsigned shift)
{
    static const char digits[] = "0123456789abcdef";
    if (size == 0) return "";
    char* p = buffer + size - 1;
    *p = 0;
    const uint32_t mask = (1u << shift) - 1;
    do {
        if (p == buffer) break;
        *--p = digits[u & mask];
        u >>= shift;
    } while (u != 0);
    return p;
}

// Digits of base 8 or 16 from text, kept to their low 32 bits as movies
// cut them; *end is set past the last digit.
uint32_t DigitsToU32(const char* text, const char** end, unsigned base)
{
    uint32_t v = 0;
    const char* p = text;
    for (;; ++p) {
        unsigned digit;
        const char c = *p;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            break;
        if (digit >= base) break;
        v = v * base + digit;
    }
    *end = p;
    return v;
}

}  // namespace

namespace GASNumberUtil {

double NaN() { return GMvNaN_Bytes.Value(); }
double POSITIVE_INFINITY() { return GMvPOSITIVE_INFINITY_Bytes.Value(); }
double NEGATIVE_INFINITY() { return GMvNEGATIVE_INFINITY_Bytes.Value(); }
double MAX_VALUE() { return GMvMAX_VALUE_Bytes.Value(); }
double MIN_VALUE() { return GMvMIN_VALUE_Bytes.Value(); }
double POSITIVE_ZERO() { return GMvPOSITIVE_ZERO_Bytes.Value(); }
double NEGATIVE_ZERO() { return GMvNEGATIVE_ZERO_Bytes.Value(); }

bool IsNEGATIVE_ZERO(double d) { return BitsOf(d) == GMvNEGATIVE_ZERO_Bytes.Bits; }
bool IsPOSITIVE_ZERO(double d) { return BitsOf(d) == GMvPOSITIVE_ZERO_Bytes.Bits; }

const char* IntToString(int v, char* buffer, unsigned size)
{
    if (size == 0) return "";
    char* p = buffer + size - 1;
    *p = 0;
    // The magnitude as unsigned, so that the most negative value has one.
    uint32_t u = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
    do {
        if (p == buffer) return p;
        *--p = char('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (v < 0 && p != buffer) *--p = '-';
    return p;
}

const char* IntToString(int v, char* buffer, unsigned size, int radix)
{
    switch (radix) {
    case 16: return PatternToString(uint32_t(v), buffer, size, 4);
    case 8: {
        // Octal digits are three bits: not a shift of whole nibbles, but the
        // same backwards walk works.
        if (size == 0) return "";
        uint32_t u = uint32_t(v);
        char* p = buffer + size - 1;
        *p = 0;
        do {
            if (p == buffer) break;
            *--p = char('0' + (u & 7));
            u >>= 3;
        } while (u != 0);
        return p;
    }
    case 2: return PatternToString(uint32_t(v), buffer, size, 1);
    default: return IntToString(v, buffer, size);
    }
}

const char* ToString(double d, char* buffer, unsigned size, int radixOrPrecision)
{
    const char* format = "%.14g";
    int radix = radixOrPrecision;
    if (radixOrPrecision <= 0) {
        const int precision = radixOrPrecision == INT32_MIN ? 0 : -radixOrPrecision;
        if (precision >= 1 && precision <= 15) format = PrecisionFormats[precision - 1];
        radix = 10;
    }
    if (size == 0) return "";
    if (std::isnan(d)) return G_strcpy(buffer, size, "NaN");
    if (std::isinf(d)) return G_strcpy(buffer, size, d > 0 ? "Infinity" : "-Infinity");
    // Outside 32 bits the pattern is 0x80000000, as the processor's own
    // conversion gives, at either end.
    if (radix != 10) return IntToString(GASDoubleToInt32(d), buffer, size, radix);
    if (d >= -2147483648.0 && d <= 2147483647.0) {
        const int32_t i = int32_t(d);
        if (double(i) == d) return IntToString(i, buffer, size);
    }
    std::snprintf(buffer, size, format, d);
    // A decimal comma of the process locale never reaches scripts.
    for (char* p = buffer; *p; ++p) {
        if (*p == ',' || *p == '.') {
            *p = '.';
            break;
        }
    }
    return buffer;
}

}  // namespace GASNumberUtil

namespace {

bool IsBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The decimal number that starts text (blanks, a sign, digits, a fraction,
// an exponent): its end, or text when no digit starts it. Only this form:
// the C parser's words ("inf", "nan") and hexadecimal forms are no numbers
// to scripts.
const char* DecimalPrefixEnd(const char* text)
{
    const char* p = text;
    while (IsBlank(*p)) ++p;
    if (*p == '-' || *p == '+') ++p;
    bool digits = false;
    while (IsDigit(*p)) {
        ++p;
        digits = true;
    }
    if (*p == '.') {
        ++p;
        while (IsDigit(*p)) {
            ++p;
            digits = true;
        }
    }
    if (!digits) return text;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '-' || *q == '+') ++q;
        if (IsDigit(*q)) {
            while (IsDigit(*q)) ++q;
            p = q;
        }
    }
    return p;
}

// The decimal number that starts text, parsed; *end past it (text when none).
double ParseDecimalPrefix(const char* text, const char** end)
{
    *end = DecimalPrefixEnd(text);
    if (*end == text) return 0;
    // strtod on a copy: it would read on past the prefix into a hexadecimal
    // form or a word.
    char buffer[128];
    const size_t n = size_t(*end - text);
    if (n < sizeof(buffer)) {
        std::memcpy(buffer, text, n);
        buffer[n] = 0;
        return G_strtod(buffer, nullptr);
    }
    std::string copy(text, n);
    return G_strtod(copy.c_str(), nullptr);
}

// Whether decimal digits (or the point) start the text after its white
// space and one sign: the C parser's words ("inf", "nan") and hexadecimal
// fractions are no numbers to scripts.
bool StartsAsDecimal(const char* s)
{
    while (IsBlank(*s)) ++s;
    if (*s == '-' || *s == '+') ++s;
    return IsDigit(*s) || *s == '.';
}

// From version 6 on: "0x" hexadecimal (a sign may follow the prefix), octal
// after an optional sign when only octal digits follow the 0, else decimal.
// Hexadecimal and octal are cut to their low 32 bits, read as signed.
bool ParseCurrentForm(double* out, const char* text)
{
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const char* p = text + 2;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        const char* end = p;
        const uint32_t u = DigitsToU32(p, &end, 16);
        *out = double(int32_t(negative ? 0u - u : u));
        return end > p && *end == 0;
    }
    char* end = nullptr;
    const char* consumedFrom = text;
    if (text[std::strcspn(text, ".Ee")] != 0) {
        *out = G_strtod(text, &end);
    } else {
        const char* r = text;
        const bool negative = *r == '-';
        if (*r == '-' || *r == '+') ++r;
        consumedFrom = r;
        if (r[0] == '0' && r[std::strspn(r, "01234567")] == 0) {
            const char* octalEnd = r;
            const uint32_t u = DigitsToU32(r, &octalEnd, 8);
            *out = double(int32_t(negative ? 0u - u : u));
            return true;
        }
        *out = G_strtod(r, &end) * (negative ? -1 : 1);
    }
    return end && end > consumedFrom && *end == 0 && StartsAsDecimal(text);
}

}  // namespace

bool StringToNumber(double* out, const char* text, unsigned version)
{
    *out = 0;
    if (!text) return false;
    const char* end = text;
    // Version 4 reads the leading decimal number and 0 when there is none.
    if (version >= 1 && version <= 4) {
        *out = ParseDecimalPrefix(text, &end);
        return true;
    }
    // Version 5 knows no hexadecimal or octal text.
    if (version == 5) {
        *out = ParseDecimalPrefix(text, &end);
        return end != text && *end == 0;
    }
    return ParseCurrentForm(out, text);
}

char* G_strcpy(char* dst, unsigned size, const char* src)
{
    if (!dst || size == 0) return dst;
    unsigned n = 0;
    if (src)
        for (; n + 1 < size && src[n]; ++n) dst[n] = src[n];
    dst[n] = 0;
    return dst;
}
