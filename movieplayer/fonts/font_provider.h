#pragma once

// The font provider (state type 20): fonts made from outside the movies,
// by name and style, when neither a movie nor the font library has them.

#include <cstring>

#include "movieplayer/kernel/containers.h"
#include "movieplayer/kernel/gstring.h"
#include "movieplayer/loader/state_bag.h"

class GMvFont;

// Font names for listing; a name is a key once.
struct GMvFontNameEqual {
    bool operator()(const GString& a, const GString& b) const { return std::strcmp(a.ToCStr(), b.ToCStr()) == 0; }
};
using GMvFontNameTable = GHash<GString, GString, GStringHashFunctor, GMvFontNameEqual>;

class GMvFontProvider : public GMvState {
public:
    GMvFontProvider() : GMvState(GMvState_FontProvider) {}
    // A new font with one reference for the caller, or null.
    virtual GMvFont* CreateFont(const char* name, unsigned fontFlags) = 0;
    // Adds every font name the provider knows.
    virtual void LoadFontNames(GMvFontNameTable&) {}
};
