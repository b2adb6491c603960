#include "movieplayer/fonts/font_map.h"

#include <cassert>

GMvFontMap::~GMvFontMap() {}

bool GMvFontMap::MapFont(const char* fontName, const char* newFontName, MapFontFlags flags, float scaleFactor)
{
    assert(!LookedUp && "font map filled after a search");
    if (!fontName) return false;
    const GString key(fontName);
    if (Table.Get(key)) return false;
    MapEntry e;
    e.Name = newFontName ? newFontName : "";
    e.ScaleFactor = scaleFactor;
    e.Flags = flags;
    return Table.Add(key, e);
}

bool GMvFontMap::MapFont(const wchar_t* fontName, const wchar_t* newFontName, MapFontFlags flags, float scaleFactor)
{
    if (!fontName) return false;
    const GString name(fontName), newName(newFontName ? newFontName : L"");
    return MapFont(name.ToCStr(), newName.ToCStr(), flags, scaleFactor);
}

bool GMvFontMap::GetFontMapping(MapEntry* entry, const char* fontName) const
{
    LookedUp = true;
    if (!fontName || !entry) return false;
    const MapEntry* e = Table.Get(GString(fontName));
    if (!e) return false;
    *entry = *e;
    return true;
}
