#pragma once

// Tag bodies of the image, font texture, export and import tags, for tests
// and fuzz seeds. Each answers the body only; wrap it with Writer::Tag.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace moviewriter {

// 1001 (16-bit id) and 1009 (32-bit id).
std::vector<uint8_t> ExternalImageBody(uint16_t id, uint16_t format, uint16_t width, uint16_t height,
                                       const std::string& exportName, const std::string& url);
std::vector<uint8_t> ExternalImage2Body(uint32_t id, uint16_t format, uint16_t width, uint16_t height,
                                        const std::string& exportName, const std::string& url);
// 1003.
std::vector<uint8_t> GradientImageBody(uint16_t gradientId, uint16_t format, uint16_t size, const std::string& url);
// 1008.
std::vector<uint8_t> SubImageBody(uint16_t id, uint16_t imageId, uint16_t left, uint16_t top, uint16_t right,
                                  uint16_t bottom);

// 56: (id, name) pairs. 57 and 71: the URL, then (id, name) pairs.
std::vector<uint8_t> ExportBody(const std::vector<std::pair<uint16_t, std::string>>& assets);
std::vector<uint8_t> ImportBody(int code, const std::string& url,
                                const std::vector<std::pair<uint16_t, std::string>>& assets);

// 1002.
struct TextureGlyphRecord {
    float uvLeft = 0, uvTop = 0, uvRight = 0, uvBottom = 0, originX = 0, originY = 0;
};
struct FontTextureFont {
    uint16_t fontId = 0;
    std::vector<std::pair<uint16_t, uint16_t>> entries;  // glyph index, texture glyph index
};
struct FontTexture {
    uint32_t textureId = 0;
    uint16_t format = 0;
    std::string url;
    uint16_t width = 256, height = 256;
    uint8_t padPixels = 2;
    uint16_t nominalSize = 32;
    std::vector<TextureGlyphRecord> glyphs;
    std::vector<FontTextureFont> fonts;
};
std::vector<uint8_t> FontTextureBody(const FontTexture& texture);

// 20 and 36: id, format, size, for format 3 the colour count minus one, then
// the packed data as given (already zlib-compressed by the caller).
std::vector<uint8_t> LosslessBody(uint16_t id, uint8_t format, uint16_t width, uint16_t height, int colourCountMinusOne,
                                  const std::vector<uint8_t>& packed);
// 36 in format 5: a width x height bitmap of one 32-bit colour (bytes in
// the tag's order: alpha, red, green, blue), zlib-packed here.
std::vector<uint8_t> SolidLosslessBody(uint16_t id, uint16_t width, uint16_t height, uint8_t alpha, uint8_t red,
                                       uint8_t green, uint8_t blue);
// 35: id, JPEG size, JPEG bytes, packed alpha plane.
std::vector<uint8_t> Jpeg3Body(uint16_t id, const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& packedAlpha);

}  // namespace moviewriter
