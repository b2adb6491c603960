#include "tools/movie/movie_edit_text_writer.h"

#include <cstring>

namespace moviewriter {

std::vector<uint8_t> DefineEditTextBody(const EditText& e)
{
    Writer w;
    w.U16(e.id);
    w.Rect(e.xMin, e.xMax, e.yMin, e.yMax);
    const bool bits[16] = {e.hasText,  e.wordWrap,     e.multiline, e.password, e.readOnly, e.hasColor,
                           e.hasMaxLength, e.hasFont,  e.hasFontClass, e.autoSize, e.hasLayout, e.noSelect,
                           e.border,   e.wasStatic,    e.html,      e.useOutlines};
    for (bool b : bits) w.UB(1, b ? 1 : 0);
    if (e.hasFont) {
        w.U16(e.fontId);
        w.U16(e.fontHeight);
    }
    if (e.hasColor) w.Rgba(e.color[0], e.color[1], e.color[2], e.color[3]);
    if (e.hasMaxLength) w.U16(e.maxLength);
    if (e.hasLayout) {
        w.U8(e.align);
        w.U16(e.leftMargin);
        w.U16(e.rightMargin);
        w.U16(uint16_t(e.indent));
        w.U16(uint16_t(e.leading));
    }
    w.String(e.variable);
    if (e.hasText) w.String(e.text);
    return w.Take();
}

std::vector<uint8_t> CSMTextSettingsBody(uint16_t textId, uint8_t renderer, uint8_t gridFit, float thickness,
                                         float sharpness)
{
    Writer w;
    w.U16(textId);
    w.UB(2, renderer);
    w.UB(3, gridFit);
    w.UB(3, 0);
    uint32_t t = 0, s = 0;
    std::memcpy(&t, &thickness, 4);
    std::memcpy(&s, &sharpness, 4);
    w.U32(t);
    w.U32(s);
    w.U8(0);
    return w.Take();
}

}  // namespace moviewriter
