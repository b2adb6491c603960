#include "tools/movie/movie_image_writer.h"

#include <zlib.h>

#include <cstring>

#include "tools/movie/movie_writer.h"

namespace moviewriter {

namespace {

void F32(Writer& w, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    w.U32(bits);
}

void ExternalTail(Writer& w, uint16_t format, uint16_t width, uint16_t height, const std::string& exportName,
                  const std::string& url)
{
    w.U16(format);
    w.U16(width);
    w.U16(height);
    w.StringWithLength(exportName);
    w.StringWithLength(url);
}

}  // namespace

std::vector<uint8_t> ExternalImageBody(uint16_t id, uint16_t format, uint16_t width, uint16_t height,
                                       const std::string& exportName, const std::string& url)
{
    Writer w;
    w.U16(id);
    ExternalTail(w, format, width, height, exportName, url);
    return w.Take();
}

std::vector<uint8_t> ExternalImage2Body(uint32_t id, uint16_t format, uint16_t width, uint16_t height,
                                        const std::string& exportName, const std::string& url)
{
    Writer w;
    w.U32(id);
    ExternalTail(w, format, width, height, exportName, url);
    return w.Take();
}

std::vector<uint8_t> GradientImageBody(uint16_t gradientId, uint16_t format, uint16_t size, const std::string& url)
{
    Writer w;
    w.U16(gradientId);
    w.U16(format);
    w.U16(size);
    w.StringWithLength(url);
    return w.Take();
}

std::vector<uint8_t> SubImageBody(uint16_t id, uint16_t imageId, uint16_t left, uint16_t top, uint16_t right,
                                  uint16_t bottom)
{
    Writer w;
    for (uint16_t v : {id, imageId, left, top, right, bottom}) w.U16(v);
    return w.Take();
}

std::vector<uint8_t> ExportBody(const std::vector<std::pair<uint16_t, std::string>>& assets)
{
    Writer w;
    w.U16(uint32_t(assets.size()));
    for (const auto& [id, name] : assets) {
        w.U16(id);
        w.String(name);
    }
    return w.Take();
}

std::vector<uint8_t> ImportBody(int code, const std::string& url,
                                const std::vector<std::pair<uint16_t, std::string>>& assets)
{
    Writer w;
    w.String(url);
    if (code == 71) {
        w.U8(1);
        w.U8(0);
    }
    w.U16(uint32_t(assets.size()));
    for (const auto& [id, name] : assets) {
        w.U16(id);
        w.String(name);
    }
    return w.Take();
}

std::vector<uint8_t> FontTextureBody(const FontTexture& t)
{
    Writer w;
    w.U32(t.textureId);
    w.U16(t.format);
    w.StringWithLength(t.url);
    w.U16(t.width);
    w.U16(t.height);
    w.U8(t.padPixels);
    w.U16(t.nominalSize);
    w.U16(uint32_t(t.glyphs.size()));
    for (const auto& g : t.glyphs)
        for (float v : {g.uvLeft, g.uvTop, g.uvRight, g.uvBottom, g.originX, g.originY}) F32(w, v);
    w.U16(uint32_t(t.fonts.size()));
    for (const auto& f : t.fonts) {
        w.U16(f.fontId);
        w.U16(uint32_t(f.entries.size()));
        for (const auto& [glyph, texGlyph] : f.entries) {
            w.U16(glyph);
            w.U16(texGlyph);
        }
    }
    return w.Take();
}

std::vector<uint8_t> LosslessBody(uint16_t id, uint8_t format, uint16_t width, uint16_t height, int colourCountMinusOne,
                                  const std::vector<uint8_t>& packed)
{
    Writer w;
    w.U16(id);
    w.U8(format);
    w.U16(width);
    w.U16(height);
    if (format == 3) w.U8(uint32_t(colourCountMinusOne));
    w.Raw(packed);
    return w.Take();
}

std::vector<uint8_t> SolidLosslessBody(uint16_t id, uint16_t width, uint16_t height, uint8_t alpha, uint8_t red,
                                       uint8_t green, uint8_t blue)
{
    std::vector<uint8_t> argb;
    argb.reserve(size_t(width) * height * 4);
    for (size_t i = 0; i < size_t(width) * height; ++i) argb.insert(argb.end(), {alpha, red, green, blue});
    uLongf size = compressBound(uLong(argb.size()));
    std::vector<uint8_t> packed(size);
    if (compress(packed.data(), &size, argb.data(), uLong(argb.size())) != Z_OK) return {};
    packed.resize(size);
    return LosslessBody(id, 5, width, height, 0, packed);
}

std::vector<uint8_t> Jpeg3Body(uint16_t id, const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& packedAlpha)
{
    Writer w;
    w.U16(id);
    w.U32(uint32_t(jpeg.size()));
    w.Raw(jpeg);
    w.Raw(packedAlpha);
    return w.Take();
}

}  // namespace moviewriter
