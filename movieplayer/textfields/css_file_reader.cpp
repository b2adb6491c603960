#include "movieplayer/textfields/css_file_reader.h"

#include <cstdio>

void GMvDecodeCSSUTF16(const uint8_t* data, size_t size, bool bigEndian, std::wstring* out)
{
    out->clear();
    if (!data) return;
    const size_t units = size / 2;
    out->reserve(units);
    auto unit = [&](size_t i) {
        const uint8_t a = data[2 * i], b = data[2 * i + 1];
        return bigEndian ? uint32_t(a << 8 | b) : uint32_t(b << 8 | a);
    };
    for (size_t i = 0; i < units; ++i) {
        const uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const uint32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out->push_back(wchar_t(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)));
                ++i;
                continue;
            }
        }
        out->push_back(u >= 0xD800 && u <= 0xDFFF ? wchar_t(0xFFFD) : wchar_t(u));
    }
}

bool GMvParseCSSFile(GMvTextStyleManager& styles, const uint8_t* data, size_t size, GMvTextLog* log)
{
    if (!data || size == 0) return false;
    if (size > GMvCSSFileMaxBytes) {
        if (log) {
            char line[128];
            // The load queue stops reading one byte past the limit, so the
            // size says only that the file is longer.
            std::snprintf(line, sizeof line, "Style sheet of more than %zu bytes refused: the limit is %zu bytes",
                          size - 1, GMvCSSFileMaxBytes);
            log->LogWarning(line);
        }
        return false;
    }
    if (size >= 2) {
        const uint32_t first = uint32_t(data[0] | data[1] << 8);
        if (first == 0xFEFF || first == 0xFFFE) {
            std::wstring text;
            GMvDecodeCSSUTF16(data + 2, size - 2, first == 0xFFFE, &text);
            return styles.ParseCSS(text.data(), unsigned(text.size()), log);
        }
    }
    if (size > 2 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        data += 3;
        size -= 3;
    }
    return styles.ParseCSS(reinterpret_cast<const char*>(data), unsigned(size), log);
}
