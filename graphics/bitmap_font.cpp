#include "graphics/bitmap_font.h"

#include <cstdio>

#include "foundation/file_util.h"

namespace {

void ReadFloat(const TiXmlElement* e, const char* name, float& out)
{
    double v;
    if (e->QueryDoubleAttribute(name, &v) == TIXML_SUCCESS) out = float(v);
}

// "%f<sep>%f": fields that do not parse stay 0.
void ReadPair(const TiXmlElement* e, const char* name, const char* format, float& a, float& b)
{
    a = b = 0;
    const char* text = e->Attribute(name);
    if (!text) return;
    float x = 0, y = 0;
    int n = std::sscanf(text, format, &x, &y);
    if (n >= 1) a = x;
    if (n >= 2) b = y;
}

}  // namespace

bool cBitmapFont::LoadFontDescription(const char* path)
{
    TiXmlDocument doc;
    if (!path || !Util::LoadXMLFile(path, doc)) return false;
    const TiXmlElement* font = doc.FirstChildElement("font");
    if (!font) return false;
    ReadFloat(font, "size", mSize);
    ReadFloat(font, "base", mBase);
    ReadFloat(font, "height", mHeight);

    const TiXmlElement* bitmaps = font->FirstChildElement("bitmaps");
    if (!bitmaps) return false;
    for (const TiXmlElement* b = bitmaps->FirstChildElement("bitmap"); b; b = b->NextSiblingElement("bitmap")) {
        int id = 0;
        b->QueryIntAttribute("id", &id);
        sBitMapInfo& info = mBitmaps[uint32_t(id)];
        ReadPair(b, "size", "%fx%f", info.width, info.height);
        const char* name = b->Attribute("name");
        info.name = name ? name : "";
    }

    const TiXmlElement* glyphs = font->FirstChildElement("glyphs");
    if (!glyphs) return false;
    for (const TiXmlElement* g = glyphs->FirstChildElement("glyph"); g; g = g->NextSiblingElement("glyph")) {
        const char* ch = g->Attribute("ch");
        if (!ch || !ch[0]) continue;
        int bm = 0;
        g->QueryIntAttribute("bm", &bm);
        auto it = mBitmaps.find(uint32_t(bm));
        if (it == mBitmaps.end()) return false;
        float x, y, w, h;
        ReadPair(g, "origin", "%f,%f", x, y);
        ReadPair(g, "size", "%fx%f", w, h);
        float advance = 0;
        ReadFloat(g, "aw", advance);
        const float W = it->second.width, H = it->second.height;
        sGlyph& glyph = mGlyphs[static_cast<unsigned char>(ch[0])];
        // A bitmap without a size gives no rectangle rather than infinities.
        glyph.left = W > 0 ? x / W : 0;
        glyph.top = H > 0 ? y / H : 0;
        glyph.right = W > 0 ? (x + w) / W : 0;
        glyph.bottom = H > 0 ? (y + h) / H : 0;
        glyph.advance = advance;
        glyph.width = w;
        glyph.height = h;
    }
    return true;
}

cBitmapFontManager::~cBitmapFontManager()
{
    for (auto& [id, font] : mFonts) delete font;
}

bool cBitmapFontManager::LoadFont(unsigned id, const char* path)
{
    if (mFonts.count(id)) return true;
    cBitmapFont* font = new cBitmapFont();
    if (!font->LoadFontDescription(path)) {
        delete font;
        return false;
    }
    mFonts[id] = font;
    return true;
}

cBitmapFont* cBitmapFontManager::GetFont(unsigned id) const
{
    auto it = mFonts.find(id);
    return it == mFonts.end() ? nullptr : it->second;
}
