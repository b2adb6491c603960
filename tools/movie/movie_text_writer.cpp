#include "tools/movie/movie_text_writer.h"

namespace moviewriter {

namespace {

unsigned TextUnsignedBits(uint32_t v)
{
    unsigned n = 0;
    while (n < 32 && (v >> n)) ++n;
    return n;
}

unsigned TextSignedBits(int32_t v)
{
    // One more than the magnitude's bits, for the sign.
    const uint32_t m = v < 0 ? ~uint32_t(v) : uint32_t(v);
    return TextUnsignedBits(m) + 1;
}

}  // namespace

std::vector<uint8_t> DefineTextBody(int tag, const StaticText& t)
{
    unsigned gb = t.glyphBits, ab = t.advanceBits;
    if (gb == 0 || ab == 0)
        for (const TextRun& r : t.runs)
            for (const TextGlyph& g : r.glyphs) {
                if (t.glyphBits == 0 && TextUnsignedBits(g.index) > gb) gb = TextUnsignedBits(g.index);
                if (t.advanceBits == 0 && TextSignedBits(g.advance) > ab) ab = TextSignedBits(g.advance);
            }
    Writer w;
    w.U16(t.id);
    w.Rect(t.xMin, t.xMax, t.yMin, t.yMax);
    w.WriteMatrix(t.matrix);
    w.U8(gb);
    w.U8(ab);
    for (const TextRun& r : t.runs) {
        const uint8_t style = uint8_t(0x80 | (r.fontId ? 0x08 : 0) | (r.color ? 0x04 : 0) | (r.y ? 0x02 : 0) |
                                      (r.x ? 0x01 : 0));
        w.U8(style);
        if (r.fontId) w.U16(*r.fontId);
        if (r.color) {
            if (tag == 11)
                w.Rgb((*r.color)[0], (*r.color)[1], (*r.color)[2]);
            else
                w.Rgba((*r.color)[0], (*r.color)[1], (*r.color)[2], (*r.color)[3]);
        }
        if (r.x) w.U16(uint16_t(*r.x));
        if (r.y) w.U16(uint16_t(*r.y));
        if (r.fontId) w.U16(r.height);
        w.U8(uint32_t(r.glyphs.size()));
        for (const TextGlyph& g : r.glyphs) {
            w.UB(int(gb), g.index);
            w.SB(int(ab), g.advance);
        }
        w.Align();
    }
    w.U8(0);
    return w.Take();
}

}  // namespace moviewriter
