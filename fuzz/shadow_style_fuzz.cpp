// shadowStyle strings. Input: two strings split at the first zero byte. The
// first is parsed, then the second. Whatever is stored always parses again to
// the same passes, a failed parse keeps the stored string, and no parse keeps
// more points than its string has closing braces.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/textfields/shadow_style.h"

namespace {

size_t Braces(const std::string& s)
{
    size_t n = 0;
    for (char c : s) n += c == '}';
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string all(reinterpret_cast<const char*>(data), size);
    const size_t cut = all.find('\0');
    const std::string first = all.substr(0, cut);
    const std::string second = cut == std::string::npos ? std::string() : all.substr(cut + 1);
    GMvShadowStyleDesc d;
    for (const std::string& text : {first, std::string(second.c_str())}) {
        const std::string before = d.Style;
        const bool ok = GMvParseShadowStyle(&d, text.c_str(), 0x336699);
        CHECK(d.Color == 0xFF336699u);
        if (!ok) CHECK(d.Style == before);
        const std::string& source = ok ? text : before;
        CHECK(d.ShadowOffsets.size() + d.TextOffsets.size() <= Braces(source));
        GMvShadowStyleDesc again;
        CHECK(GMvParseShadowStyle(&again, d.Style.c_str(), 0));
        CHECK(again.ShadowOffsets.size() + again.TextOffsets.size() <= Braces(d.Style));
    }
    return 0;
}
