#include "movieplayer/script/url_escape.h"

#include <cstdint>
#include <cstring>

#include "movieplayer/kernel/gstring.h"
#include "movieplayer/script/as_string_manager.h"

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

// Each rule gives its output bytes one at a time to put: the same walk sizes
// the result and then writes it, straight into the string that keeps it.
template <class Put>
void EscapeBytes(const char* text, unsigned length, const unsigned* mask, Put&& put)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    for (unsigned i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 128 && (mask[c / 32] & UrlMaskBit(c))) {
            put(char(c));
        } else {
            put('%');
            put(hex[c >> 4]);
            put(hex[c & 15]);
        }
    }
}

// Both decodings share one walk; form values differ only in "+" and in
// keeping what does not decode to a non-zero byte.
template <class Put>
void UnescapeBytes(const char* text, unsigned length, bool formValue, Put&& put)
{
    for (unsigned i = 0; i < length;) {
        if (text[i] != '%') {
            put(formValue && text[i] == '+' ? ' ' : text[i]);
            ++i;
            continue;
        }
        const int high = length - i >= 3 ? UrlHexValue(static_cast<unsigned char>(text[i + 1])) : -1;
        const int low = length - i >= 3 ? UrlHexValue(static_cast<unsigned char>(text[i + 2])) : -1;
        if (formValue) {
            if (high < 0 || low < 0 || high * 16 + low == 0) {
                put(text[i++]);
                continue;
            }
            put(char(high * 16 + low));
            i += 3;
            continue;
        }
        // Fewer than two bytes after the "%": the sequence is dropped.
        if (length - i < 3) break;
        if (high >= 0 && low >= 0) put(char(high * 16 + low));
        i += 3;
    }
}

// One rule over one text; Size is its result's length, counted on making.
// The text must not change until the result is written.
class UrlResult final : public GString::InitStruct {
public:
    UrlResult(const char* text, unsigned length, const unsigned* mask, bool formValue)
        : Text(text), Length(text ? length : 0), Mask(mask), FormValue(formValue)
    {
        Walk([this](char) { ++Size; });
    }
    void InitString(char* buffer, unsigned size) const override
    {
        char* const end = buffer + size;
        Walk([&buffer, end](char c) {
            if (buffer != end) *buffer++ = c;
        });
    }
    uint64_t Size = 0;

private:
    template <class Put>
    void Walk(Put&& put) const
    {
        if (Mask)
            EscapeBytes(Text, Length, Mask, put);
        else
            UnescapeBytes(Text, Length, FormValue, put);
    }
    const char* Text;
    unsigned Length;
    const unsigned* Mask;  // null: unescape
    bool FormValue;
};

// Appends the result to out in one new block; a string that would pass the
// longest a string may be is left as it was, as appending leaves it.
void AppendResult(const UrlResult& result, GString* out)
{
    if (!out || result.Size == 0) return;
    const unsigned head = out->GetSize();
    if (head + result.Size > 0x7FFFFFFFu) return;
    struct Joined final : GString::InitStruct {
        Joined(const GString& h, const UrlResult& t) : Head(h), Tail(t) {}
        void InitString(char* buffer, unsigned size) const override
        {
            memcpy(buffer, Head.ToCStr(), Head.GetSize());
            Tail.InitString(buffer + Head.GetSize(), size - Head.GetSize());
        }
        const GString& Head;
        const UrlResult& Tail;
    };
    out->AssignString(Joined(*out, result), unsigned(head + result.Size));
}

GASString InternResult(GASStringManager* strings, const UrlResult& result)
{
    return GASString(strings->CreateStringNode(result, result.Size));
}

}  // namespace

void GASUrlEscape::EscapeWithMask(const char* text, unsigned length, GString* out, const unsigned* mask)
{
    if (!mask) return;
    AppendResult(UrlResult(text, length, mask, false), out);
}

void GASUrlEscape::Escape(const char* text, unsigned length, GString* out)
{
    EscapeWithMask(text, length, out, EscapeMasks().Plain);
}

void GASUrlEscape::EscapePath(const char* text, unsigned length, GString* out)
{
    EscapeWithMask(text, length, out, EscapeMasks().Path);
}

void GASUrlEscape::Unescape(const char* text, unsigned length, GString* out)
{
    AppendResult(UrlResult(text, length, nullptr, false), out);
}

void GASUrlEscape::UnescapeFormValue(const char* text, unsigned length, GString* out)
{
    AppendResult(UrlResult(text, length, nullptr, true), out);
}

GASString GASUrlEscape::EscapeString(GASStringManager* strings, const char* text, unsigned length)
{
    return InternResult(strings, UrlResult(text, length, EscapeMasks().Plain, false));
}

GASString GASUrlEscape::UnescapeString(GASStringManager* strings, const char* text, unsigned length)
{
    return InternResult(strings, UrlResult(text, length, nullptr, false));
}
