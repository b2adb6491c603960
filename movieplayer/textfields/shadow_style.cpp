#include "movieplayer/textfields/shadow_style.h"

#include <cmath>
#include <cstring>

#include "movieplayer/script/as_number_util.h"

namespace {

constexpr size_t MaxTokenLength = 23;

// Reads the characters up to delim into a number of twips; false when the
// string ends first or the token is too long.
bool ReadCoordinate(const char*& p, char delim, float* out)
{
    const char* end = std::strchr(p, delim);
    if (!end || size_t(end - p) > MaxTokenLength) return false;
    const std::string token(p, end);
    double value = 0;
    // Converted as script converts a string: what is not a number is NaN.
    if (!StringToNumber(&value, token.c_str())) value = std::nan("");
    *out = float(value) * 20.0f;
    p = end + 1;
    return true;
}

bool ParseInto(GMvShadowStyleDesc* desc, const char* text)
{
    desc->ShadowOffsets.clear();
    desc->TextOffsets.clear();
    std::vector<GMvShadowStyleDesc::Point>* current = nullptr;
    for (const char* p = text; *p;) {
        const char c = *p;
        if (c == 's' || c == 'S') {
            current = &desc->ShadowOffsets;
            ++p;
        } else if (c == 't' || c == 'T') {
            current = &desc->TextOffsets;
            ++p;
        } else if (c == '{' && current) {
            ++p;
            GMvShadowStyleDesc::Point pt;
            if (!ReadCoordinate(p, ',', &pt.x) || !ReadCoordinate(p, '}', &pt.y)) return false;
            current->push_back(pt);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

bool GMvParseShadowStyle(GMvShadowStyleDesc* desc, const char* text, uint32_t shadowRgb)
{
    desc->Color = 0xFF000000u | (shadowRgb & 0xFFFFFFu);
    if (!text) text = "";
    if (!ParseInto(desc, text)) {
        // The stored string parsed once, so it parses again.
        ParseInto(desc, desc->Style.c_str());
        return false;
    }
    if (*text) desc->Style = text;
    return true;
}
