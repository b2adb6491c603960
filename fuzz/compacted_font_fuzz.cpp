// Arbitrary bytes as the body (after the font id) of the exporter's compacted
// font tag, read through the load process into the compacted font class.
// Every query of the font must answer from inside its bytes: indices,
// advances, boxes, kerning, codes, the range text, and every glyph's outline,
// both as a shape and walked edge by edge with the glyph path iterator. A
// block that reads must lie inside the bytes that came.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/mp_fuzz_log.h"
#include "fuzz/mp_fuzz_support.h"
#include "movieplayer/fonts/font_compacted.h"
#include "movieplayer/loader/load_process.h"
#include "movieplayer/loader/resource_lib.h"
#include "movieplayer/shape/shape.h"

namespace {

GPtr<GMvFontDataCompactedGmv> gFont;

void CompactedLoader(GMvLoadProcess* p, const GMvTagInfo& info)
{
    p->GetStream()->ReadU16();
    gFont = GPtr<GMvFontDataCompactedGmv>::Adopt(new (p->GetLoadTaskData()->GetHeap()) GMvFontDataCompactedGmv());
    CHECK(gFont);
    gFont->Read(p, info);
}

void U16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Query(GMvFontDataCompactedGmv* font, size_t inputSize)
{
    const GMvCompactedFont& reader = font->GetCompactedFont();
    CHECK(font->GetBytes().size() <= inputSize);
    const unsigned count = font->GetGlyphShapeCount();
    // Eight bytes of glyph table per glyph.
    CHECK(size_t(count) * 8 <= font->GetBytes().size());
    if (const char* name = font->GetName()) CHECK(std::strlen(name) < font->GetBytes().size());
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
        CHECK((code >= 0) == (index < count));
        if (code >= 0) {
            const unsigned found = font->GetGlyphIndex(uint16_t(code));
            CHECK(found == GMvFont::InvalidGlyph || (found < count && font->GetCharValue(found) == code));
        }
        // The walk by hand: it ends, and never reports more edges than the
        // records could hold for each contour.
        GMvGlyphPathIterator it;
        if (index < count && reader.GetGlyphShape(index, &it)) {
            int edge[5];
            unsigned contours = 0;
            while (it.ContoursLeft > 0) {
                CHECK(it.EdgesLeft <= reader.GetGlyphTablePos() / 2);
                while (it.EdgesLeft > 0 && it.ReadEdge(edge)) sink = sink + float(edge[1]);
                it.NextContour();
                CHECK(++contours <= 32767);
            }
        }
    }
    for (unsigned code = 0; code < 0x200; code += 3) {
        const unsigned index = font->GetGlyphIndex(uint16_t(code));
        CHECK(index == GMvFont::InvalidGlyph || index < count);
        sink = sink + font->GetKerningAdjustment(code, code + 1) + font->GetKerningAdjustment(code | 0x10000, 0);
    }
    const GString ranges = font->GetCharRanges();
    CHECK(ranges.GetSize() <= 5 * 17 + 13);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    mpfuzz::StartMemorySystem();
    // Header: an empty frame rectangle, 24 fps, one frame; then the tag.
    std::vector<uint8_t> body = {0x00, 0x00, 0x18, 0x01, 0x00};
    U16(body, uint32_t(1005 << 6 | 0x3F));
    U16(body, uint32_t(size + 2));
    U16(body, uint32_t((size + 2) >> 16));
    U16(body, 1);  // the font id
    body.insert(body.end(), data, data + size);
    body.insert(body.end(), {0x40, 0x00, 0x00, 0x00});  // show frame, end
    std::vector<uint8_t> file = mpfuzz::MovieFile(body, 8);
    {
        GMvTagLoaderTables tables = GMvTagLoaderTables::Default();
        tables.GMV[5] = &CompactedLoader;
        mpfuzz::LoadedMovie load(file, {.Tables = &tables});
        if (load.Loaded) {
            CHECK(gFont);
            Query(gFont.GetPtr(), size);
            // A second block behind the first one reads from its own place.
            GMvCompactedFont next(&gFont->GetBytes());
            const unsigned length = GMvCompactedFont(&gFont->GetBytes()).AcquireFont(0);
            if (length) {
                CHECK(length <= gFont->GetBytes().size());
                const unsigned second = next.AcquireFont(length);
                CHECK(size_t(length) + second <= gFont->GetBytes().size());
            }
        }
        // The font goes before the movie data whose heap holds it.
        gFont = nullptr;
    }
    return 0;
}
