#include "movieplayer/fonts/texture_glyph.h"

#include "movieplayer/loader/binding.h"
#include "movieplayer/loader/image_resource.h"

namespace {

GMvResource* Resolve(const GMvResourceHandle& handle, const GMvResourceBinding* binding)
{
    if (!handle.IsIndex()) return handle.GetResourcePtr();
    if (!binding || handle.GetBindIndex() < 0) return nullptr;
    GMvResourceBindData data;
    // The binding's lookup reads directly once frozen, else under its lock.
    const_cast<GMvResourceBinding*>(binding)->GetResourceData(&data, unsigned(handle.GetBindIndex()));
    // The binding keeps its reference; the caller gets none.
    return data.pResource.GetPtr();
}

bool IsImage(GMvResource* resource)
{
    return resource && (resource->GetResourceTypeCode() >> 8) == GMvResource::RT_Image;
}

}  // namespace

GImageInfoBase* GMvTextureGlyph::GetImageInfo(const GMvResourceBinding* binding) const
{
    GMvResource* resource = Resolve(ImageHandle, binding);
    return IsImage(resource) ? static_cast<GMvImageResource*>(resource)->GetImageInfo() : nullptr;
}

const GMvTextureGlyph* GMvTextureGlyphData::GetTextureGlyph(unsigned glyphIndex) const
{
    static const GMvTextureGlyph Empty;
    return glyphIndex < TextureGlyphs.size() ? &TextureGlyphs[glyphIndex] : &Empty;
}

void GMvTextureGlyphData::AddTextureGlyph(unsigned glyphIndex, const GMvTextureGlyph& glyph)
{
    if (glyphIndex >= TextureGlyphs.size()) TextureGlyphs.resize(size_t(glyphIndex) + 1);
    TextureGlyphs[glyphIndex] = glyph;
}

void GMvTextureGlyphData::AddTexture(uint32_t textureId, GMvImageResource* image)
{
    Textures[textureId] = GMvResourceHandle(image);
}

void GMvTextureGlyphData::VisitTextureGlyphs(TextureGlyphVisitor* visitor)
{
    for (size_t i = 0; i < TextureGlyphs.size(); ++i) visitor->Visit(unsigned(i), &TextureGlyphs[i]);
}

void GMvTextureGlyphData::VisitTextures(TexturesVisitor* visitor, GMvResourceBinding* binding)
{
    for (auto& entry : Textures) {
        GMvResource* resource = Resolve(entry.second, binding);
        visitor->Visit(entry.first, IsImage(resource) ? static_cast<GMvImageResource*>(resource) : nullptr);
    }
}

void GMvTextureGlyphData::WipeTextureGlyphs()
{
    for (GMvTextureGlyph& g : TextureGlyphs) g = GMvTextureGlyph();
}
