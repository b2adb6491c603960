#include "tools/movie/movie_font_writer.h"

#include "tools/movie/movie_writer.h"

namespace moviewriter {

std::vector<uint8_t> DefineFontBody(uint16_t id, const std::vector<std::vector<uint8_t>>& glyphs,
                                    const std::optional<std::vector<uint16_t>>& offsets)
{
    Writer w;
    w.U16(id);
    std::vector<uint16_t> table;
    if (offsets) {
        table = *offsets;
    } else {
        uint32_t at = uint32_t(2 * glyphs.size());
        for (const auto& g : glyphs) {
            table.push_back(uint16_t(at));
            at += uint32_t(g.size());
        }
    }
    for (uint16_t o : table) w.U16(o);
    for (const auto& g : glyphs) w.Raw(g);
    return w.Take();
}

std::vector<uint8_t> DefineFont2Body(const Font2& f)
{
    Writer w;
    w.U16(f.id);
    w.UB(1, f.hasLayout);
    w.UB(1, f.shiftJis);
    w.UB(1, f.smallText);
    w.UB(1, f.ansi);
    w.UB(1, f.wideOffsets);
    w.UB(1, f.wideCodes);
    w.UB(1, f.italic);
    w.UB(1, f.bold);
    w.U8(f.language);
    w.StringWithLength(f.name);
    const uint32_t count = f.glyphCount ? *f.glyphCount : uint32_t(f.glyphs.size());
    w.U16(count);
    auto offset = [&](uint32_t v) { f.wideOffsets ? w.U32(v) : w.U16(v); };
    const uint32_t size = f.wideOffsets ? 4 : 2;

    std::vector<uint32_t> offsets;
    uint32_t codeOffset;
    if (f.stripped) {
        if (count > 0) offsets.push_back(0);
        codeOffset = uint32_t(offsets.size() + 1) * size;
    } else {
        uint32_t at = (count + 1) * size;
        for (const auto& g : f.glyphs) {
            offsets.push_back(at);
            at += uint32_t(g.size());
        }
        codeOffset = at;
    }
    if (f.offsets) offsets = *f.offsets;
    for (uint32_t o : offsets) offset(o);
    offset(f.codeTableOffset ? *f.codeTableOffset : codeOffset);
    if (!f.stripped)
        for (const auto& g : f.glyphs) w.Raw(g);
    for (uint16_t c : f.codes) f.wideCodes ? w.U16(c) : w.U8(c);
    if (f.hasLayout) {
        w.U16(uint16_t(f.ascent));
        w.U16(uint16_t(f.descent));
        w.U16(uint16_t(f.leading));
        for (uint16_t a : f.advances) w.U16(a);
        for (const auto& b : f.bounds) {
            w.Rect(b[0], b[1], b[2], b[3]);
            w.Align();
        }
        w.U16(f.kerningCount ? *f.kerningCount : uint16_t(f.kerning.size()));
        for (const KerningRecord& k : f.kerning) {
            if (f.wideCodes) {
                w.U16(k.left);
                w.U16(k.right);
            } else {
                w.U8(k.left);
                w.U8(k.right);
            }
            w.U16(uint16_t(k.adjustment));
        }
    }
    return w.Take();
}

std::vector<uint8_t> DefineFontInfoBody(int tag, const FontInfo& info)
{
    Writer w;
    w.U16(info.id);
    w.StringWithLength(info.name);
    w.UB(2, 0);
    w.UB(1, info.smallText);
    w.UB(1, info.shiftJis);
    w.UB(1, info.ansi);
    w.UB(1, info.italic);
    w.UB(1, info.bold);
    w.UB(1, info.wideCodes);
    if (tag == 62) w.U8(info.language);
    for (uint16_t c : info.codes) info.wideCodes ? w.U16(c) : w.U8(c);
    return w.Take();
}

}  // namespace moviewriter
