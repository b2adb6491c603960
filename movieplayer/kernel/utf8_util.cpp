#include "movieplayer/kernel/utf8_util.h"

#include <locale.h>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/memory_heap.h"
#include "movieplayer/kernel/utf8_case_tables.h"

namespace {

const uint32_t Replacement = 0xFFFD;

// Decodes at most count characters (-1: all) from text, never reading at or
// past end (null: up to the terminator).
int DecodeInto(wchar_t* buffer, const char* text, const char* end, int count)
{
    int n = 0;
    if (text) {
        while (count < 0 || n < count) {
            uint32_t c = GUTF8Util::DecodeNextCharBounded(&text, end);
            if (c == 0) break;
            buffer[n++] = wchar_t(c >= 0xFFFF ? Replacement : c);
        }
    }
    buffer[n] = 0;
    return n;
}

const char* EndOf(const char* text, int byteLength)
{
    return byteLength < 0 ? nullptr : text + byteLength;
}

}  // namespace

int GUTF8Util::GetEncodeCharSize(uint32_t code)
{
    if (code < 0x80) return 1;
    if (code < 0x800) return 2;
    if (code < 0x10000) return 3;
    if (code < 0x200000) return 4;
    if (code < 0x4000000) return 5;
    if (code < 0x80000000u) return 6;
    return 0;
}

uint32_t GUTF8Util::DecodeNextChar(const char** cursor)
{
    return DecodeNextCharBounded(cursor, nullptr);
}

uint32_t GUTF8Util::DecodeNextCharBounded(const char** cursor, const char* end)
{
    const char* p = *cursor;
    if (end && p >= end) return 0;
    const unsigned lead = static_cast<unsigned char>(*p);
    if (lead == 0) return 0;
    ++p;
    if (lead < 0x80) {
        *cursor = p;
        return lead;
    }
    int follow;
    uint32_t code;
    if ((lead & 0xE0) == 0xC0) {
        follow = 1;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        follow = 2;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        follow = 3;
        code = lead & 0x07;
    } else if ((lead & 0xFC) == 0xF8) {
        follow = 4;
        code = lead & 0x03;
    } else if ((lead & 0xFE) == 0xFC) {
        follow = 5;
        code = lead & 0x01;
    } else {
        *cursor = p;
        return Replacement;
    }
    for (int i = 0; i < follow; ++i) {
        if (end && p >= end) {
            *cursor = end;
            return Replacement;
        }
        const unsigned b = static_cast<unsigned char>(*p);
        if (b == 0) {
            *cursor = p;
            return 0;
        }
        if ((b & 0xC0) != 0x80) {
            *cursor = p;
            return Replacement;
        }
        code = (code << 6) | (b & 0x3F);
        ++p;
    }
    *cursor = p;
    switch (follow) {
        case 1:
            if (code < 0x80) return Replacement;
            break;
        case 2:
            if (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF)
                return Replacement;
            break;
        case 3:
            if (code <= 0xFFFF) return Replacement;
            break;
        case 4:
            if (code <= 0x1FFFFF) return Replacement;
            break;
        default:
            if (code <= 0x3FFFFFF) return Replacement;
            break;
    }
    return code;
}

void GUTF8Util::EncodeChar(char* buffer, int* offset, uint32_t code)
{
    const int n = GetEncodeCharSize(code);
    if (n == 0) return;
    char* out = buffer + *offset;
    if (n == 1) {
        out[0] = char(code);
    } else {
        static const unsigned char leads[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
        for (int i = n - 1; i > 0; --i) {
            out[i] = char(0x80 | (code & 0x3F));
            code >>= 6;
        }
        out[0] = char(leads[n] | code);
    }
    *offset += n;
}

int GUTF8Util::GetLength(const char* text, int byteLength)
{
    if (!text || (byteLength < 0 && byteLength != -1) || byteLength == 0) return 0;
    const char* end = EndOf(text, byteLength);
    int n = 0;
    while (DecodeNextCharBounded(&text, end) != 0) ++n;
    return n;
}

int GUTF8Util::GetByteIndex(int charIndex, const char* text, int byteLength)
{
    if (!text || byteLength == 0 || (byteLength < 0 && byteLength != -1)) return 0;
    const char* start = text;
    const char* end = EndOf(text, byteLength);
    for (int i = 0; i < charIndex; ++i)
        if (DecodeNextCharBounded(&text, end) == 0) break;
    return int(text - start);
}

uint32_t GUTF8Util::GetCharAt(int charIndex, const char* text, int byteLength)
{
    if (!text || charIndex < 0) return 0;
    if (byteLength == -1) {
        uint32_t c = 0;
        for (int i = 0; i <= charIndex; ++i)
            if ((c = DecodeNextChar(&text)) == 0) return 0;
        return c;
    }
    if (byteLength <= 0) return 0;
    const char* end = text + byteLength;
    uint32_t last = 0;
    for (int i = 0; i <= charIndex; ++i) {
        const uint32_t c = DecodeNextCharBounded(&text, end);
        if (c == 0) break;
        last = c;
    }
    return last;
}

int GUTF8Util::GetEncodeStringSize(const wchar_t* text, int count)
{
    if (!text) return 0;
    int size = 0;
    for (int i = 0; (count < 0 || i < count) && text[i] != 0; ++i) size += GetEncodeCharSize(uint32_t(text[i]));
    return size;
}

int GUTF8Util::EncodeString(char* buffer, const wchar_t* text, int count)
{
    int offset = 0;
    if (text)
        for (int i = 0; (count < 0 || i < count) && text[i] != 0; ++i) EncodeChar(buffer, &offset, uint32_t(text[i]));
    buffer[offset] = 0;
    return offset;
}

int GUTF8Util::DecodeString(wchar_t* buffer, const char* text, int count)
{
    return DecodeInto(buffer, text, nullptr, count);
}

bool GUTF8Util::IsValid(const char* text, int byteLength)
{
    if (!text) return byteLength <= 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const size_t size = byteLength < 0 ? strlen(text) : size_t(byteLength);
    const unsigned char* end = p + size;
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int follow;
        uint32_t code, min;
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
            code = c & 0x1F;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            follow = 2;
            code = c & 0x0F;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            code = c & 0x07;
            min = 0x10000;
        } else {
            return false;
        }
        if (end - p <= follow) return false;
        for (int i = 1; i <= follow; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        p += follow + 1;
    }
    return true;
}

// ---- wide and C strings ----

size_t G_wcslen(const wchar_t* text)
{
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}

int G_wcscmp(const wchar_t* a, const wchar_t* b)
{
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

int G_wcsicmp(const wchar_t* a, const wchar_t* b)
{
    for (;; ++a, ++b) {
        const wchar_t x = G_towlower(*a), y = G_towlower(*b);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

namespace {
int FoldAscii(char c)
{
    const int u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? u + 32 : u;
}
}  // namespace

int G_strnicmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const int x = FoldAscii(a[i]), y = FoldAscii(b[i]);
        if (x != y) return x - y;
        if (x == 0) return 0;
    }
    return 0;
}

int G_stricmp(const char* a, const char* b)
{
    return G_strnicmp(a, b, size_t(-1));
}

wchar_t* G_wcscpy(wchar_t* dest, size_t destSize, const wchar_t* src)
{
    const size_t len = G_wcslen(src) + 1;
    const size_t n = len < destSize ? len : destSize;
    if (n) memmove(dest, src, n * sizeof(wchar_t));
    return dest;
}

wchar_t* G_wcsncpy(wchar_t* dest, size_t destSize, const wchar_t* src, size_t count)
{
    const size_t len = G_wcslen(src);
    size_t n = destSize < count ? destSize : count;
    if (len < n) n = len;
    if (n) memmove(dest, src, n * sizeof(wchar_t));
    if (len < count) {
        size_t zeros = count - len;
        if (zeros > destSize - n) zeros = destSize - n;
        for (size_t i = 0; i < zeros; ++i) dest[n + i] = 0;
    } else if (n < destSize) {
        dest[n] = 0;
    }
    return dest;
}

wchar_t* G_wcscat(wchar_t* dest, size_t destSize, const wchar_t* src)
{
    const size_t a = G_wcslen(dest), b = G_wcslen(src);
    if (a >= destSize) return dest;
    const size_t n = a + b + 1 < destSize ? b + 1 : destSize - a;
    memmove(dest + a, src, n * sizeof(wchar_t));
    return dest;
}

double G_strtod(const char* text, char** end)
{
    // One "C" locale object for the process: '.' whatever LC_NUMERIC says.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (cLocale) return strtod_l(text, end, cLocale);
    return strtod(text, end);
}

namespace {
wchar_t MapCase(wchar_t code, const uint16_t* filter, const uint16_t* pairs, unsigned count)
{
    if (code < 0 || code > 0xFFFF) return code;
    const unsigned c = unsigned(code);
    const unsigned word = filter[c >> 8];
    if (word == 0) return code;
    if (word != 1 && !((filter[word + ((c >> 4) & 15)] >> (c & 15)) & 1)) return code;
    unsigned lo = 0, n = count;
    while (n > 0) {
        const unsigned half = n / 2;
        if (pairs[2 * (lo + half)] < c) {
            lo += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    return (lo < count && pairs[2 * lo] == c) ? wchar_t(pairs[2 * lo + 1]) : code;
}
}  // namespace

wchar_t G_towupper(wchar_t code)
{
    using namespace GUTF8CaseTables;
    return MapCase(code, UpperFilter, UpperPairs, UpperPairCount);
}

wchar_t G_towlower(wchar_t code)
{
    using namespace GUTF8CaseTables;
    return MapCase(code, LowerFilter, LowerPairs, LowerPairCount);
}

uint32_t G_NameLowerChar(uint32_t c)
{
    switch (c) {
    case 0x01C5:
    case 0x01C8:
    case 0x01CB:
    case 0x01F2: return c + 1;
    case 0x1FBC:
    case 0x1FCC:
    case 0x1FFC: return c - 9;
    default: break;
    }
    if (c >= 0x1F88 && c <= 0x1FAF && (c & 0x8)) return c - 8;
    return uint32_t(G_towlower(wchar_t(c)));
}

// ---- GMvWStringBuffer ----

GMvWStringBuffer::GMvWStringBuffer(const GMvWStringBuffer& other)
{
    if (other.pText && Resize(other.Length + 1)) memcpy(pText, other.pText, (other.Length + 1) * sizeof(wchar_t));
}

GMvWStringBuffer::~GMvWStringBuffer()
{
    if (pText && pText != pReserve) GMemoryHeap::Free(pText);
}

bool GMvWStringBuffer::Resize(unsigned n)
{
    if (Length >= n || n < ReserveSize) {
        if (pText) pText[n] = 0;
        Length = n;
        return true;
    }
    if (!GMemory::pGlobalHeap || n >= 0xFFFFFFFFu / sizeof(wchar_t)) return false;
    auto* text = static_cast<wchar_t*>(GMemory::pGlobalHeap->Alloc(unsigned((n + 1) * sizeof(wchar_t))));
    if (!text) return false;
    if (pText) memcpy(text, pText, (Length + 1) * sizeof(wchar_t));
    text[n] = 0;
    if (pText && pText != pReserve) GMemoryHeap::Free(pText);
    pText = text;
    Length = n;
    return true;
}

void GMvWStringBuffer::SetString(const wchar_t* text, unsigned length)
{
    if (length == unsigned(-1)) length = unsigned(G_wcslen(text));
    if (!text) length = 0;
    if (!Resize(length)) return;
    if (length) memmove(pText, text, length * sizeof(wchar_t));
}

void GMvWStringBuffer::SetString(const char* utf8, unsigned byteLength)
{
    if (!utf8)
        byteLength = 0;
    else if (byteLength == unsigned(-1))
        byteLength = unsigned(strlen(utf8));
    if (!Resize(byteLength) || !pText) return;
    // The length is what was decoded, not the bytes it came from.
    Length = unsigned(DecodeInto(pText, utf8, utf8 + byteLength, int(byteLength)));
}

GMvWStringBuffer& GMvWStringBuffer::operator=(const wchar_t* text)
{
    SetString(text, unsigned(-1));
    return *this;
}

GMvWStringBuffer& GMvWStringBuffer::operator=(const GMvWStringBuffer& other)
{
    if (this != &other) SetString(other.pText, other.pText ? other.Length : 0);
    return *this;
}

GMvWStringBuffer& GMvWStringBuffer::operator=(const char* utf8)
{
    const int n = GUTF8Util::GetLength(utf8);
    if (Resize(unsigned(n)) && pText) DecodeInto(pText, utf8, nullptr, n);
    return *this;
}

GMvWStringBuffer& GMvWStringBuffer::operator=(const GString& text)
{
    const unsigned n = text.GetLength();
    if (Resize(n) && pText) DecodeInto(pText, text.ToCStr(), text.ToCStr() + text.GetSize(), int(n));
    return *this;
}

void GMvWStringBuffer::StripTrailingNewLines()
{
    if (!pText || Length == 0) return;
    int i = int(Length) - 1;
    if (pText[i] == 0 && i > 0) --i;
    for (; i >= 0 && (pText[i] == 10 || pText[i] == 13); --i) {
        pText[i] = 0;
        --Length;
    }
}
