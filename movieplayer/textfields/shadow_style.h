#pragma once

// The shadowStyle passes of a text field: shadow passes drawn in the shadow
// colour, then the text passes. A string such as "s{1,1}t{0,0}" lists the
// offsets in pixels; they are kept in twips.

#include <cstdint>
#include <string>
#include <vector>

struct GMvShadowStyleDesc {
    struct Point {
        float x = 0, y = 0;
    };
    uint32_t Color = 0xFF000000u;  // alpha in the top byte, then red, green, blue
    std::string Style;             // the last string that parsed
    std::vector<Point> ShadowOffsets;
    std::vector<Point> TextOffsets;
};

// Sets the passes from text with the shadow colour's red, green and blue.
// A malformed string leaves the passes of the stored style (which always
// parses) and answers false; a good one replaces them, and is stored unless
// it is empty (which clears the passes and keeps the stored string).
bool GMvParseShadowStyle(GMvShadowStyleDesc* desc, const char* text, uint32_t shadowRgb);
