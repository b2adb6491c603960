#pragma once

// A style-sheet file's bytes into the CSS reader: the encoding is told by the
// file's signature (UTF-16 in either byte order, or UTF-8 with or without
// one), and files above a fixed size are refused rather than read.

#include <cstddef>
#include <cstdint>
#include <string>

#include "movieplayer/textlayout/css.h"

inline constexpr size_t GMvCSSFileMaxBytes = size_t(1) << 20;

// UTF-16 code units to wide characters: pairs combine, a lone surrogate
// becomes U+FFFD, an odd last byte is dropped.
void GMvDecodeCSSUTF16(const uint8_t* data, size_t size, bool bigEndian, std::wstring* out);

// Parses the file into styles; false for no data, an oversized file (one
// log line) or CSS that could not be read to its end.
bool GMvParseCSSFile(GMvTextStyleManager& styles, const uint8_t* data, size_t size, GMvTextLog* log);
