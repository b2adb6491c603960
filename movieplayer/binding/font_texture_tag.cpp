#include "movieplayer/binding/font_texture_tag.h"

#include <cstring>
#include <vector>

#include "movieplayer/fonts/font.h"
#include "movieplayer/fonts/texture_glyph.h"
#include "movieplayer/loader/image_tags.h"

namespace {

float ReadFloat(GMvStream* in)
{
    const uint32_t bits = in->ReadU32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Records of a fixed size cannot outnumber the tag's bytes.
unsigned BoundCount(GMvStream* in, unsigned count, unsigned recordBytes)
{
    const unsigned most = in->GetTagBytesLeft() / recordBytes;
    return count < most ? count : most;
}

}  // namespace

void GMv_FontTextureInfoLoader(GMvLoadProcess* process, const GMvTagInfo& tagInfo)
{
    GMvStream* in = process->GetStream();
    GMvMovieDataDef::LoadTaskData* data = process->GetLoadTaskData();
    const uint32_t textureId = in->ReadU32();
    const unsigned format = in->ReadU16();
    GString url;
    in->ReadStringWithLength(&url);
    const unsigned width = in->ReadU16();
    const unsigned height = in->ReadU16();
    const unsigned padPixels = in->ReadU8();
    const unsigned nominalSize = in->ReadU16();
    process->LogParse("  FontTextureInfo: tagInfo.TagType = %d, id = 0x%X, fmt = %d, name = '%s', w = %d, h = %d\n",
                      tagInfo.TagType, textureId, format, url.ToCStr(), width, height);

    const GMvResourceHandle texture =
        GMv_CreateImageFileResourceHandle(process, textureId, url.ToCStr(), "", format, width, height);

    const unsigned glyphCount = BoundCount(in, in->ReadU16(), 24);
    process->LogParse("  PadPixels = %d, nominal glyph size = %d, numTexGlyphs = %d\n", padPixels, nominalSize,
                      glyphCount);
    std::vector<GMvTextureGlyph> glyphs(glyphCount);
    for (GMvTextureGlyph& g : glyphs) {
        g.ImageHandle = texture;
        for (float& v : g.UvBounds) v = ReadFloat(in);
        for (float& v : g.UvOrigin) v = ReadFloat(in);
    }

    const unsigned fontCount = BoundCount(in, in->ReadU16(), 4);
    process->LogParse("  NumFonts = %d\n", fontCount);
    for (unsigned f = 0; f < fontCount; ++f) {
        const uint32_t fontId = in->ReadU16();
        GMvFont* font = data->GetFontData(fontId);
        GMvTextureGlyphData* glyphData = font ? font->GetTextureGlyphData() : nullptr;
        if (font && !glyphData) {
            GPtr<GMvTextureGlyphData> created = GPtr<GMvTextureGlyphData>::Adopt(
                new GMvTextureGlyphData(font->GetGlyphShapeCount(), true));
            created->NominalSize = int(nominalSize);
            created->PadPixels = int(padPixels);
            created->TextureWidth = int(width);
            created->TextureHeight = int(height);
            font->SetTextureGlyphData(created.GetPtr());
            glyphData = created.GetPtr();
        }
        // A texture whose file name was refused has no handle to add.
        if (glyphData && (texture.IsIndex() || texture.GetResourcePtr())) glyphData->AddTexture(textureId, texture);

        const unsigned entries = BoundCount(in, in->ReadU16(), 4);
        for (unsigned e = 0; e < entries; ++e) {
            const unsigned glyphIndex = in->ReadU16();
            const unsigned texGlyphIndex = in->ReadU16();
            // Entries naming a record the tag does not hold, or a glyph the
            // font does not have, are skipped.
            if (glyphData && texGlyphIndex < glyphs.size() && glyphIndex < font->GetGlyphShapeCount())
                glyphData->AddTextureGlyph(glyphIndex, glyphs[texGlyphIndex]);
        }
    }
    process->LogParse("\n");
}
