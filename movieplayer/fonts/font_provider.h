#pragma once

// Stands in for the font provider (state type 20) until the FreeType provider
// is built: what font resources ask of it, a font by name and flags.

#include "movieplayer/loader/state_bag.h"

class GMvFont;

class GMvFontProvider : public GMvState {
public:
    static constexpr StateType State_FontProvider = StateType(20);
    GMvFontProvider() : GMvState(State_FontProvider) {}
    // A new font with one reference for the caller, or null.
    virtual GMvFont* CreateFont(const char* name, unsigned fontFlags) = 0;
};
