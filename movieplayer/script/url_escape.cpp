#include "movieplayer/script/url_escape.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "movieplayer/kernel/gstring.h"

namespace {

// The keep-masks: bit (c mod 32) of word (c div 32) keeps byte c.
constexpr unsigned UrlMaskBit(unsigned c) { return 1u << (c % 32); }
struct UrlEscapeMasks {
    unsigned Plain[4] = {};
    unsigned Path[4] = {};
    UrlEscapeMasks()
    {
        auto keep = [](unsigned* m, unsigned c) { m[c / 32] |= UrlMaskBit(c); };
        for (unsigned c = '0'; c <= '9'; ++c) keep(Plain, c);
        for (unsigned c = 'A'; c <= 'Z'; ++c) keep(Plain, c);
        for (unsigned c = 'a'; c <= 'z'; ++c) keep(Plain, c);
        for (unsigned w = 0; w < 4; ++w) Path[w] = Plain[w];
        for (unsigned c : {unsigned('.'), unsigned('/'), unsigned(':'), unsigned('\\')}) keep(Path, c);
    }
};
const UrlEscapeMasks& EscapeMasks()
{
    static const UrlEscapeMasks masks;
    return masks;
}

// A hex digit's value; -1 for any other byte.
int UrlHexValue(unsigned char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

void GASUrlEscape::EscapeWithMask(const char* text, unsigned length, GString* out, const unsigned* mask)
{
    if (!out || !mask || (!text && length)) return;
    static constexpr char hex[] = "0123456789ABCDEF";
    // One growing buffer, appended once: appending piece by piece to the
    // string copies all of it each time.
    std::string result;
    result.reserve(length);
    for (unsigned i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 128 && (mask[c / 32] & UrlMaskBit(c))) {
            result.push_back(char(c));
        } else {
            const char escaped[3] = {'%', hex[c >> 4], hex[c & 15]};
            result.append(escaped, 3);
        }
    }
    if (!result.empty()) out->AppendString(result.data(), int(std::min<size_t>(result.size(), INT32_MAX)));
}

void GASUrlEscape::Escape(const char* text, unsigned length, GString* out)
{
    EscapeWithMask(text, length, out, EscapeMasks().Plain);
}

void GASUrlEscape::EscapePath(const char* text, unsigned length, GString* out)
{
    EscapeWithMask(text, length, out, EscapeMasks().Path);
}

namespace {

// Both decodings share one loop; form values differ only in "+" and in
// keeping what does not decode to a non-zero byte.
void UnescapeBytes(const char* text, unsigned length, GString* out, bool formValue)
{
    if (!out || (!text && length)) return;
    std::string result;
    result.reserve(length);
    for (unsigned i = 0; i < length;) {
        if (text[i] != '%') {
            result.push_back(formValue && text[i] == '+' ? ' ' : text[i]);
            ++i;
            continue;
        }
        const int high = length - i >= 3 ? UrlHexValue(static_cast<unsigned char>(text[i + 1])) : -1;
        const int low = length - i >= 3 ? UrlHexValue(static_cast<unsigned char>(text[i + 2])) : -1;
        if (formValue) {
            if (high < 0 || low < 0 || high * 16 + low == 0) {
                result.push_back(text[i++]);
                continue;
            }
            result.push_back(char(high * 16 + low));
            i += 3;
            continue;
        }
        // Fewer than two bytes after the "%": the sequence is dropped.
        if (length - i < 3) break;
        if (high >= 0 && low >= 0) result.push_back(char(high * 16 + low));
        i += 3;
    }
    if (!result.empty()) out->AppendString(result.data(), int(result.size()));
}

}  // namespace

void GASUrlEscape::Unescape(const char* text, unsigned length, GString* out)
{
    UnescapeBytes(text, length, out, false);
}

void GASUrlEscape::UnescapeFormValue(const char* text, unsigned length, GString* out)
{
    UnescapeBytes(text, length, out, true);
}
