#include "movieplayer/script/url_escape.h"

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
    char chunk[256];
    unsigned used = 0;
    for (unsigned i = 0; i < length; ++i) {
        if (used >= 251) {
            out->AppendString(chunk, int(used));
            used = 0;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 128 && (mask[c / 32] & UrlMaskBit(c))) {
            chunk[used++] = char(c);
        } else {
            chunk[used++] = '%';
            chunk[used++] = hex[c >> 4];
            chunk[used++] = hex[c & 15];
        }
    }
    if (used) out->AppendString(chunk, int(used));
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
    char chunk[256];
    unsigned used = 0;
    for (unsigned i = 0; i < length;) {
        if (used >= 254) {
            out->AppendString(chunk, int(used));
            used = 0;
        }
        if (text[i] != '%') {
            chunk[used++] = formValue && text[i] == '+' ? ' ' : text[i];
            ++i;
            continue;
        }
        const int high = length - i >= 3 ? UrlHexValue(static_cast<unsigned char>(text[i + 1])) : -1;
        const int low = length - i >= 3 ? UrlHexValue(static_cast<unsigned char>(text[i + 2])) : -1;
        if (formValue) {
            if (high < 0 || low < 0 || high * 16 + low == 0) {
                chunk[used++] = text[i++];
                continue;
            }
            chunk[used++] = char(high * 16 + low);
            i += 3;
            continue;
        }
        // Fewer than two bytes after the "%": the sequence is dropped.
        if (length - i < 3) break;
        if (high >= 0 && low >= 0) chunk[used++] = char(high * 16 + low);
        i += 3;
    }
    if (used) out->AppendString(chunk, int(used));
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
