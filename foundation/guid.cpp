#include "foundation/guid.h"

#include <cstring>

namespace Util {

const cGUID cGUID::Empty;

cGUID::cGUID(int a, int b, int c, int d)
{
    const int parts[4] = {a, b, c, d};
    static_assert(sizeof(parts) == sizeof(mBytes));
    std::memcpy(mBytes, parts, sizeof(mBytes));
}

cGUID::cGUID(const unsigned char (&bytes)[16])
{
    std::memcpy(mBytes, bytes, sizeof(mBytes));
}

bool cGUID::operator==(const cGUID& other) const
{
    return std::memcmp(mBytes, other.mBytes, sizeof(mBytes)) == 0;
}

char* cGUID::ToString(char* out, uint32_t size) const
{
    if (out == nullptr || size == 0) return out;
    if (size == 1) {
        out[0] = '\0';
        return out;
    }
    static const char kDigits[] = "0123456789ABCDEF";
    char text[36];
    char* p = text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) *p++ = '-';
        *p++ = kDigits[mBytes[i] >> 4];
        *p++ = kDigits[mBytes[i] & 0x0F];
    }
    // A short buffer gets as much of the text as fits, still terminated.
    const uint32_t count = size > sizeof(text) ? uint32_t(sizeof(text)) : size - 1;
    std::memcpy(out, text, count);
    out[count] = '\0';
    return out + count;
}

}  // namespace Util
