// Arbitrary bytes as the body of a font tag, then of a font-information tag,
// in a small movie read through the load process. The first input byte picks
// the font tag (DefineFont, DefineFont2 or DefineFont3) and the information
// tag (DefineFontInfo or DefineFontInfo2), the next two give the length of
// the font body; the rest is the two bodies. Reading never claims more glyph
// slots or advances than the tag's bytes can justify, and every query of the
// font and of a font resource made from it answers without leaving its
// tables: indices, advances, boxes, outlines, codes, kerning, the range text
// and the hinting tops.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/mp_fuzz_log.h"
#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/fonts/font_data.h"
#include "movieplayer/fonts/font_resource.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/resource_lib.h"

namespace {

const int kFontCodes[] = {10, 48, 75};
const int kInfoCodes[] = {13, 62};

GPtr<GMvFontData> gFont;
size_t gFontBodySize = 0;

void FontLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    p->GetStream()->ReadU16();
    gFont = GPtr<GMvFontData>::Adopt(new (p->GetLoadTaskData()->GetHeap()) GMvFontData());
    CHECK(gFont);
    gFont->Read(p, info);
}

void InfoLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    p->GetStream()->ReadU16();
    if (gFont) gFont->ReadFontInfo(p->GetStream(), info.TagType);
}

void U16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Tag(std::vector<uint8_t>& out, int code, const uint8_t* body, size_t size)
{
    U16(out, uint32_t(code << 6 | 0x3F));
    U16(out, uint32_t(size + 2));
    U16(out, uint32_t((size + 2) >> 16));
    U16(out, 1);  // the font id
    out.insert(out.end(), body, body + size);
}

void Query(GMvFontData* font)
{
    const unsigned count = font->GetGlyphShapeCount();
    // Every slot stands for at least one byte of the tag.
    CHECK(count <= gFontBodySize);
    CHECK(font->GetAdvanceTable().size() <= count);
    if (const char* name = font->GetName()) CHECK(std::strlen(name) < 256);
    volatile float sink = 0;
    for (unsigned i = 0; i <= count + 1; ++i) {
        const unsigned index = i == count + 1 ? GMvFont::InvalidGlyph : i;
        sink = sink + font->GetAdvance(index) + font->GetGlyphWidth(index) + font->GetGlyphHeight(index);
        GRect<float> r;
        font->GetGlyphBounds(index, &r);
        sink = sink + r.Left + r.Bottom;
        if (GMvShapeBase* shape = font->GetGlyphShape(index, 24)) {
            CHECK(index < count);
            GRect<float> b;
            shape->ComputeBound(&b);
            shape->Release();
        }
        const int code = font->GetCharValue(index);
        if (code >= 0) CHECK(font->GetGlyphIndex(uint16_t(code)) < count);
    }
    for (unsigned code = 0; code < 0x200; code += 7) {
        const unsigned index = font->GetGlyphIndex(uint16_t(code));
        CHECK(index == GMvFont::InvalidGlyph || index < count);
        sink = sink + font->GetKerningAdjustment(code, code + 1) + font->GetKerningAdjustment(code | 0x10000, 0);
    }
    const GString ranges = font->GetCharRanges();
    // Five items at most, each "0x....-0x....", and the truncation note.
    CHECK(ranges.GetSize() <= 5 * 17 + 13);
    CHECK(font->HasVectorOrRasterGlyphs() == (font->GetCharRanges().GetSize() > 0));

    GPtr<GMvFontResource> resource =
        GPtr<GMvFontResource>::Adopt(new GMvFontResource(font, static_cast<GMvResourceBinding*>(nullptr)));
    GPtr<mpfuzz::QuietLog> log = GPtr<mpfuzz::QuietLog>::Adopt(new mpfuzz::QuietLog);
    const uint16_t lower = resource->GetLowerCaseTop(log.GetPtr());
    const uint16_t upper = resource->GetUpperCaseTop(nullptr);
    CHECK((lower == 0xFFFF) == (upper == 0xFFFF));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    mpfuzz::StartMemorySystem();
    const int fontCode = kFontCodes[data[0] % 3];
    const int infoCode = kInfoCodes[(data[0] >> 2) & 1];
    const bool withInfo = (data[0] & 8) != 0;
    data += 3, size -= 3;
    const size_t split = std::min<size_t>(size, size_t(data[-2]) | size_t(data[-1]) << 8);
    gFontBodySize = split;

    // Header: an empty frame rectangle, 24 fps, one frame.
    std::vector<uint8_t> body = {0x00, 0x00, 0x18, 0x01, 0x00};
    Tag(body, fontCode, data, split);
    if (withInfo) Tag(body, infoCode, data + split, size - split);
    body.insert(body.end(), {0x40, 0x00, 0x00, 0x00});  // show frame, end
    std::vector<uint8_t> file = mpfuzz::MovieFile(body, 8);
    {
        GMvTagLoaderTables tables = GMvTagLoaderTables::Default();
        for (int code : kFontCodes) tables.SWF[code] = &FontLoader;
        for (int code : kInfoCodes) tables.SWF[code] = &InfoLoader;
        mpfuzz::LoadedMovie load(file, {.Tables = &tables});
        if (load.Loaded) {
            if (gFont) Query(gFont.GetPtr());
        }
        // The font goes before the movie data whose heap holds it.
        gFont = nullptr;
    }
    return 0;
}
