#pragma once

// The font map (state type 21): a request for one font name is served by
// another font, with a chosen style and a scale factor.

#include <atomic>
#include <cstdint>

#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/kernel/refcount.h"

class GMvFontMap : public GMvState {
public:
    enum MapFontFlags : uint32_t {
        MFF_Original = 0x10,  // keep the request's style, fake nothing
        MFF_Normal = 0x00,
        MFF_Italic = 0x01,
        MFF_Bold = 0x02,
        MFF_BoldItalic = 0x03,
        MFF_FauxItalic = 0x04,
        MFF_FauxBold = 0x08,
        MFF_NoAutoFit = 0x20,
    };

    struct MapEntry {
        GString Name;
        float ScaleFactor = 1.0f;
        MapFontFlags Flags = MFF_Original;
    };

    GMvFontMap() : GMvState(GMvState_FontMap) {}
    ~GMvFontMap() override;

    // False when the name is null or already mapped (the first mapping wins).
    // Fill the map before movies search it: it has no lock, so a mapping
    // added after the first lookup asserts in debug builds.
    bool MapFont(const char* fontName, const char* newFontName, MapFontFlags flags = MFF_Original,
                 float scaleFactor = 1.0f);
    bool MapFont(const wchar_t* fontName, const wchar_t* newFontName, MapFontFlags flags = MFF_Original,
                 float scaleFactor = 1.0f);
    // Names compare without regard to case.
    bool GetFontMapping(MapEntry* entry, const char* fontName) const;

private:
    GHash<GString, MapEntry, GStringHashIFunctor, GStringEqualI> Table;
    // Set by searches that may run on a loading job and the main thread at once.
    mutable std::atomic<bool> LookedUp{false};
};
