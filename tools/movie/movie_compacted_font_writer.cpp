#include "tools/movie/movie_compacted_font_writer.h"

#include "movieplayer/fonts/compacted_font_format.h"

namespace moviewriter {

std::vector<uint8_t> CompactedFontBlock(const CompactedFontDesc& font)
{
    std::vector<uint8_t> bytes;
    GMvFontCompactor c(&bytes);
    if (!c.StartFont(font.name.c_str(), font.flags, font.nominalSize, font.ascent, font.descent, font.leading))
        return bytes;
    for (const CompactedGlyph& g : font.glyphs) {
        c.StartGlyph();
        for (const CompactedGlyph::Step& s : g.steps) {
            if (s.kind == CompactedGlyph::Step::Move)
                c.MoveTo(s.x, s.y);
            else if (s.kind == CompactedGlyph::Step::Line)
                c.LineTo(s.x, s.y);
            else
                c.QuadTo(s.cx, s.cy, s.x, s.y);
        }
        c.EndGlyph(g.code, g.advance, font.merge);
    }
    for (const auto& k : font.kerning) c.AddKerningPair(k.first, k.second, k.adjustment);
    c.EndFont();
    return bytes;
}

std::vector<uint8_t> DefineCompactedFontBody(const CompactedFontDesc& font)
{
    std::vector<uint8_t> body = {uint8_t(font.id), uint8_t(font.id >> 8)};
    const std::vector<uint8_t> block = CompactedFontBlock(font);
    body.insert(body.end(), block.begin(), block.end());
    return body;
}

}  // namespace moviewriter
