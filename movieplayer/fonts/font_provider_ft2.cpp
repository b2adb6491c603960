#include "movieplayer/fonts/font_provider_ft2.h"

#include "movieplayer/kernel/gstring.h"

namespace {

constexpr unsigned FtProviderMeasureSize = 1024;

}  // namespace

GMvFontProviderFT2::GMvFontProviderFT2(FT_Library library) : Library(library), ExternalLibrary(library != nullptr)
{
    if (!Library && FT_Init_FreeType(&Library) != 0) Library = nullptr;
}

GMvFontProviderFT2::~GMvFontProviderFT2()
{
    if (Library && !ExternalLibrary) FT_Done_FreeType(Library);
}

void GMvFontProviderFT2::MapFontToFile(const char* fontName, unsigned fontFlags, const char* fileName,
                                       unsigned faceIndex, GMvNativeHintingRange vectorRange,
                                       GMvNativeHintingRange rasterRange, unsigned maxVectorHintedSize,
                                       unsigned maxRasterHintedSize)
{
    FontType f;
    f.FontName = fontName ? fontName : "";
    f.FontFlags = (fontFlags & 0x303u) | 0x30u;
    f.FileName = fileName ? fileName : "";
    f.FaceIndex = faceIndex;
    f.VectorHintingRange = vectorRange;
    f.RasterHintingRange = rasterRange;
    f.MaxVectorHintedSize = maxVectorHintedSize;
    f.MaxRasterHintedSize = maxRasterHintedSize;
    GLock::Locker guard(&FreeTypeLock);
    Fonts.push_back(f);
}

void GMvFontProviderFT2::MapFontToMemory(const char* fontName, unsigned fontFlags, const uint8_t* fontData,
                                         unsigned dataSize, unsigned faceIndex, GMvNativeHintingRange vectorRange,
                                         GMvNativeHintingRange rasterRange, unsigned maxVectorHintedSize,
                                         unsigned maxRasterHintedSize)
{
    FontType f;
    f.FontName = fontName ? fontName : "";
    f.FontFlags = (fontFlags & 0x303u) | 0x30u;
    f.pFontData = fontData;
    f.FontDataSize = dataSize;
    f.FaceIndex = faceIndex;
    f.VectorHintingRange = vectorRange;
    f.RasterHintingRange = rasterRange;
    f.MaxVectorHintedSize = maxVectorHintedSize;
    f.MaxRasterHintedSize = maxRasterHintedSize;
    GLock::Locker guard(&FreeTypeLock);
    Fonts.push_back(f);
}

const GMvFontProviderFT2::FontType* GMvFontProviderFT2::FindMapped(const char* name, unsigned fontFlags) const
{
    for (const FontType& f : Fonts)
        if (GString::CompareNoCase(f.FontName.ToCStr(), name) == 0 &&
            (f.FontFlags & GMvFont::FF_Style_Mask) == (fontFlags & GMvFont::FF_Style_Mask))
            return &f;
    return nullptr;
}

const GMvFontProviderFT2::FontType* GMvFontProviderFT2::MapFromSystem(const char* name, unsigned fontFlags)
{
    if (!pMatcher || !*name) return nullptr;
    const unsigned style = fontFlags & GMvFont::FF_Style_Mask;
    GMvSystemFontFace face;
    if (!pMatcher->Match(name, (style & GMvFont::FF_Bold) != 0, (style & GMvFont::FF_Italic) != 0, &face))
        return nullptr;
    // A style the family lacks is made from its plain face by the font
    // manager, as for mapped fonts.
    const unsigned faceStyle = (face.Bold ? GMvFont::FF_Bold : 0u) | (face.Italic ? GMvFont::FF_Italic : 0u);
    if (faceStyle != style) return nullptr;
    FontType f;
    f.FontName = name;
    f.FontFlags = style | 0x30u;
    f.FileName = face.File.c_str();
    f.FaceIndex = face.FaceIndex;
    Fonts.push_back(f);
    return &Fonts.back();
}

GMvFont* GMvFontProviderFT2::CreateFont(const char* name, unsigned fontFlags)
{
    if (!Library || !name) return nullptr;
    // Loading threads and the player ask at once, a system match adds a
    // mapping, and opening a face changes the library: all under one lock.
    GLock::Locker guard(&FreeTypeLock);
    FontType f;
    {
        const FontType* found = FindMapped(name, fontFlags);
        if (!found) found = MapFromSystem(name, fontFlags);
        if (!found) return nullptr;
        f = *found;
    }
    auto* font = new GMvExternalFontFT2(this, Library, f);
    if (!font->IsValid()) {
        G_LogReaderError(pLog, "Error: font '%s' did not open from %s (face %u)", f.FontName.ToCStr(),
                         f.pFontData ? "memory" : f.FileName.ToCStr(), unsigned(f.FaceIndex));
        font->Release();
        return nullptr;
    }
    font->SetHinting(f.VectorHintingRange, f.RasterHintingRange, f.MaxVectorHintedSize, f.MaxRasterHintedSize);
    return font;
}

void GMvFontProviderFT2::LoadFontNames(GMvFontNameTable& names)
{
    GLock::Locker guard(&FreeTypeLock);
    for (const FontType& f : Fonts) names.Set(f.FontName, f.FontName);
}

GMvExternalFontFT2::GMvExternalFontFT2(GMvFontProviderFT2* provider, FT_Library library,
                                       const GMvFontProviderFT2::FontType& font)
    : pProvider(provider), Name(font.FontName)
{
    pProvider->AddRef();
    Flags = font.FontFlags;
    FT_Error err;
    if (font.pFontData)
        err = FT_New_Memory_Face(library, font.pFontData, FT_Long(font.FontDataSize), FT_Long(font.FaceIndex), &Face);
    else
        err = FT_New_Face(library, font.FileName.ToCStr(), FT_Long(font.FaceIndex), &Face);
    if (err != 0) {
        Face = nullptr;
        return;
    }
    FT_Set_Pixel_Sizes(Face, FtProviderMeasureSize, FtProviderMeasureSize);
    CurrentPixelSize = FtProviderMeasureSize;
    // Bitmap-only faces have no em; their line metrics stay 0.
    const float units = float(Face->units_per_EM);
    if (units > 0) {
        Ascent = float(Face->ascender) * 1024.0f / units;
        Descent = -float(Face->descender) * 1024.0f / units;
        Leading = float(Face->height) * 1024.0f / units - Ascent - Descent;
    }
}

GMvExternalFontFT2::~GMvExternalFontFT2()
{
    if (Face) {
        GLock::Locker guard(lock());
        FT_Done_Face(Face);
    }
    if (pRaster) pRaster->Release();
    // The provider holds the lock: it goes last.
    pProvider->Release();
}

void GMvExternalFontFT2::SetHinting(GMvNativeHintingRange vectorRange, GMvNativeHintingRange rasterRange,
                                    unsigned maxVectorHintedSize, unsigned maxRasterHintedSize)
{
    VectorHintingRange = vectorRange;
    RasterHintingRange = rasterRange;
    MaxVectorHintedSize = maxVectorHintedSize;
    MaxRasterHintedSize = maxRasterHintedSize;
}

bool GMvExternalFontFT2::setPixelSize(unsigned size) const
{
    if (CurrentPixelSize == size) return true;
    if (FT_Set_Pixel_Sizes(Face, size, size) != 0) {
        // The face's size is unknown now: set it again next time.
        CurrentPixelSize = 0;
        return false;
    }
    CurrentPixelSize = size;
    return true;
}

unsigned GMvExternalFontFT2::GetGlyphIndex(uint16_t code) const
{
    if (!Face) return InvalidGlyph;
    GLock::Locker guard(lock());
    auto it = CodeTable.find(code);
    if (it != CodeTable.end()) return it->second;
    if (!setPixelSize(FtProviderMeasureSize)) return InvalidGlyph;
    const FT_UInt ftIndex = FT_Get_Char_Index(Face, code);
    if (FT_Load_Glyph(Face, ftIndex, FT_LOAD_NO_HINTING) != 0) return InvalidGlyph;
    const FT_Glyph_Metrics& m = Face->glyph->metrics;
    GlyphType g;
    g.Code = code;
    g.FtIndex = ftIndex;
    g.Advance = float((m.horiAdvance + 32) >> 6);
    g.Left = float(m.horiBearingX >> 6);
    g.Top = float(-(m.horiBearingY >> 6));
    g.Right = g.Left + float(m.width >> 6);
    g.Bottom = float((m.height >> 6) - (m.horiBearingY >> 6));
    Glyphs.push_back(g);
    const unsigned index = unsigned(Glyphs.size() - 1);
    CodeTable.emplace(code, index);
    return index;
}

bool GMvExternalFontFT2::isHinted(unsigned glyphIndex, unsigned pixelSize, GMvNativeHintingRange range,
                                  unsigned maxSize) const
{
    GLock::Locker guard(lock());
    if (glyphIndex >= Glyphs.size() || pixelSize > maxSize || range == GMvHinting_None) return false;
    return range == GMvHinting_All || IsCJK(uint16_t(Glyphs[glyphIndex].Code));
}

bool GMvExternalFontFT2::IsHintedVectorGlyph(unsigned glyphIndex, unsigned pixelSize) const
{
    return isHinted(glyphIndex, pixelSize, VectorHintingRange, MaxVectorHintedSize);
}

bool GMvExternalFontFT2::IsHintedRasterGlyph(unsigned glyphIndex, unsigned pixelSize) const
{
    return isHinted(glyphIndex, pixelSize, RasterHintingRange, MaxRasterHintedSize);
}

GMvShapeBase* GMvExternalFontFT2::GetGlyphShape(unsigned glyphIndex, unsigned pixelSize)
{
    if (!Face) return nullptr;
    GLock::Locker guard(lock());
    if (glyphIndex >= Glyphs.size()) return nullptr;
    unsigned hintedSize = pixelSize;
    if (pixelSize == 0 || !IsHintedVectorGlyph(glyphIndex, pixelSize)) hintedSize = 0;
    // The shape records the hinted size in one byte.
    if (hintedSize > 255) hintedSize = 0;
    if (!setPixelSize(hintedSize ? hintedSize : FtProviderMeasureSize)) return nullptr;
    if (FT_Load_Glyph(Face, Glyphs[glyphIndex].FtIndex, FT_LOAD_DEFAULT) != 0) return nullptr;
    if (Face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
    GMvGlyphShapeFT2* shape = GMvFT2Helper::CreateShape(242, uint8_t(hintedSize));
    if (!decomposeGlyphOutline(GMvFTOutline::FromFreeType(Face->glyph->outline), shape)) {
        GMvFT2Helper::ReleaseShape(shape);
        return nullptr;
    }
    return shape;
}

GMvGlyphRaster* GMvExternalFontFT2::GetGlyphRaster(unsigned glyphIndex, unsigned pixelSize)
{
    if (!Face) return nullptr;
    GLock::Locker guard(lock());
    if (!IsHintedRasterGlyph(glyphIndex, pixelSize)) return nullptr;
    if (!setPixelSize(pixelSize)) return nullptr;
    if (FT_Load_Glyph(Face, Glyphs[glyphIndex].FtIndex, FT_LOAD_DEFAULT) != 0) return nullptr;
    if (FT_Render_Glyph(Face->glyph, FT_RENDER_MODE_MONO) != 0) return nullptr;
    const FT_Bitmap& bm = Face->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO) return nullptr;
    if (!pRaster) pRaster = new GMvGlyphRaster();
    pRaster->Width = bm.width;
    pRaster->Height = bm.rows;
    pRaster->OriginX = -Face->glyph->bitmap_left;
    pRaster->OriginY = Face->glyph->bitmap_top;
    pRaster->Raster.assign(size_t(bm.width) * bm.rows, 0);
    const int pitch = bm.pitch;
    for (unsigned y = 0; y < bm.rows; ++y) {
        // A negative pitch means the rows run upwards in memory.
        const unsigned char* row = pitch >= 0 ? bm.buffer + size_t(y) * unsigned(pitch)
                                              : bm.buffer + (int64_t(bm.rows) - 1 - y) * -int64_t(pitch);
        uint8_t* dst = &pRaster->Raster[size_t(y) * bm.width];
        for (unsigned x = 0; x < bm.width; ++x) dst[x] = (row[x >> 3] & (0x80u >> (x & 7))) ? 255 : 0;
    }
    return pRaster;
}

float GMvExternalFontFT2::GetAdvance(unsigned glyphIndex) const
{
    GLock::Locker guard(lock());
    return glyphIndex < Glyphs.size() ? Glyphs[glyphIndex].Advance : 512.0f;
}

float GMvExternalFontFT2::GetKerningAdjustment(unsigned lastCode, unsigned thisCode) const
{
    if (!Face || !FT_HAS_KERNING(Face)) return 0;
    GLock::Locker guard(lock());
    if (!setPixelSize(FtProviderMeasureSize)) return 0;
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(Face, FT_Get_Char_Index(Face, lastCode), FT_Get_Char_Index(Face, thisCode), FT_KERNING_DEFAULT,
                       &delta) != 0)
        return 0;
    return float(delta.x >> 6);
}

float GMvExternalFontFT2::GetGlyphWidth(unsigned glyphIndex) const
{
    GLock::Locker guard(lock());
    if (glyphIndex >= Glyphs.size()) return 512.0f;
    return Glyphs[glyphIndex].Right - Glyphs[glyphIndex].Left;
}

float GMvExternalFontFT2::GetGlyphHeight(unsigned glyphIndex) const
{
    GLock::Locker guard(lock());
    if (glyphIndex >= Glyphs.size()) return 1024.0f;
    return Glyphs[glyphIndex].Bottom - Glyphs[glyphIndex].Top;
}

GRect<float>& GMvExternalFontFT2::GetGlyphBounds(unsigned glyphIndex, GRect<float>* bounds) const
{
    GLock::Locker guard(lock());
    if (glyphIndex >= Glyphs.size())
        *bounds = GRect<float>(0, 0, 512, 1024);
    else {
        const GlyphType& g = Glyphs[glyphIndex];
        *bounds = GRect<float>(g.Left, g.Top, g.Right, g.Bottom);
    }
    return *bounds;
}
