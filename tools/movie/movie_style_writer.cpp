#include "tools/movie/movie_style_writer.h"

namespace moviewriter {

void WriteColor(Writer& w, const Rgba& c, int shapeTag)
{
    if (shapeTag == 2 || shapeTag == 22)
        w.Rgb(c.r, c.g, c.b);
    else
        w.Rgba(c.r, c.g, c.b, c.a);
}

void WriteFillStyle(Writer& w, const FillStyle& style, int shapeTag)
{
    w.U8(style.type);
    if (style.type == 0x00) {
        WriteColor(w, style.color, shapeTag);
    } else if (style.type == 0x10 || style.type == 0x12 || style.type == 0x13) {
        w.WriteMatrix(style.matrix);
        w.U8(uint32_t((style.spread & 3) << 6) | uint32_t((style.interpolation & 3) << 4) |
             uint32_t(style.records.size() & 0x0F));
        for (const GradientRecord& r : style.records) {
            w.U8(r.ratio);
            WriteColor(w, r.color, shapeTag);
        }
        if (style.type == 0x13) w.U16(uint16_t(style.focal));
    } else if (style.type >= 0x40 && style.type <= 0x43) {
        w.U16(style.bitmapId);
        w.WriteMatrix(style.matrix);
    }
}

void WriteLineStyle(Writer& w, const LineStyle& style, int shapeTag)
{
    w.U16(style.width);
    if (shapeTag != 83) {
        WriteColor(w, style.color, shapeTag);
        return;
    }
    w.U16(style.flags);
    const bool miter = style.writeMiter < 0 ? (style.flags & 0x30) == 0x20 : style.writeMiter != 0;
    if (miter) w.U16(style.miterLimit);
    if (style.flags & 0x08)
        WriteFillStyle(w, style.fill, shapeTag);
    else
        WriteColor(w, style.color, shapeTag);
}

}  // namespace moviewriter
