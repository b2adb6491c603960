#pragma once

// Writes the bodies of the text-field tags: DefineEditText from its fields
// (each optional block present when its flag is set) and CSMTextSettings.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/movie/movie_writer.h"

namespace moviewriter {

struct EditText {
    uint16_t id = 1;
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // twips
    // The sixteen flag bits as the tag orders them.
    bool wordWrap = false, multiline = false, password = false, readOnly = false;
    bool autoSize = false, noSelect = false, border = false, wasStatic = false, html = false;
    bool useOutlines = false, hasFontClass = false;
    bool hasFont = false;
    uint16_t fontId = 0, fontHeight = 0;
    bool hasColor = false;
    uint8_t color[4] = {0, 0, 0, 255};
    bool hasMaxLength = false;
    uint16_t maxLength = 0;
    bool hasLayout = false;
    uint8_t align = 0;
    uint16_t leftMargin = 0, rightMargin = 0;
    int16_t indent = 0, leading = 0;
    std::string variable;
    bool hasText = false;
    std::string text;
};

std::vector<uint8_t> DefineEditTextBody(const EditText& e);
// Thickness and sharpness are written as the bits of 32-bit floats.
std::vector<uint8_t> CSMTextSettingsBody(uint16_t textId, uint8_t renderer, uint8_t gridFit, float thickness,
                                         float sharpness);

inline void DefineEditText(Writer& w, const EditText& e) { w.Tag(37, DefineEditTextBody(e)); }
inline void CSMTextSettings(Writer& w, uint16_t textId, uint8_t renderer = 1, uint8_t gridFit = 1)
{
    w.Tag(74, CSMTextSettingsBody(textId, renderer, gridFit, 0.0f, 0.0f));
}

}  // namespace moviewriter
