#pragma once

// The bytes of UTF-16 text in either byte order, as a style-sheet file holds it.

#include <string>

inline std::string Utf16Bytes(const std::u16string& s, bool bigEndian)
{
    std::string out;
    for (char16_t c : s) {
        const char hi = char(c >> 8), lo = char(c & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}
