// Arbitrary bytes through the URL escapes. Escaping keeps only the marks its
// mask keeps and writes three bytes for every other, unescaping the result
// gives the input back, and unescaping the raw input writes at most one byte
// per byte read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/script/url_escape.h"
#include "movieplayer/kernel/gstring.h"

namespace {

bool Kept(unsigned char c, bool path)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return path && (c == '.' || c == '/' || c == ':' || c == '\\');
}

void RoundTrip(const char* text, unsigned size, bool path)
{
    GString escaped;
    if (path)
        GASUrlEscape::EscapePath(text, size, &escaped);
    else
        GASUrlEscape::Escape(text, size, &escaped);
    unsigned expected = 0;
    for (unsigned i = 0; i < size; ++i) expected += Kept(static_cast<unsigned char>(text[i]), path) ? 1 : 3;
    CHECK(escaped.GetSize() == expected);
    for (unsigned i = 0; i < escaped.GetSize(); ++i) {
        const unsigned char c = static_cast<unsigned char>(escaped.ToCStr()[i]);
        CHECK(c == '%' || Kept(c, path));
    }
    GString back;
    GASUrlEscape::Unescape(escaped.ToCStr(), escaped.GetSize(), &back);
    CHECK(std::string(back.ToCStr(), back.GetSize()) == std::string(text, size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    mpfuzz::StartMemorySystem();
    if (size > (1u << 20)) return 0;
    // An exact copy, so that a read past the end is caught.
    std::string text(reinterpret_cast<const char*>(data), size);
    char* exact = new char[size ? size : 1];
    for (size_t i = 0; i < size; ++i) exact[i] = text[i];
    RoundTrip(exact, unsigned(size), false);
    RoundTrip(exact, unsigned(size), true);
    GString raw;
    GASUrlEscape::Unescape(exact, unsigned(size), &raw);
    CHECK(raw.GetSize() <= size);
    delete[] exact;
    return 0;
}
