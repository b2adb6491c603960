#pragma once

// Standing in until fonts are built: the font states a movie's font managers
// share. Only the change test the frame cycle makes is here.

#include "movieplayer/kernel/refcount.h"

class GMvStateBag;

class GMvFontManagerStates : public GRefCountBase<GMvFontManagerStates, 2> {
public:
    explicit GMvFontManagerStates(GMvStateBag* bag) : pBag(bag) {}

    // Stores the four states (each held); not 0 when the font map, the font
    // provider or the translator differs from the one held before. A new
    // font library alone changes nothing that resolved fonts depend on.
    int CheckStateChange(GMvState* fontLib, GMvState* fontMap, GMvState* fontProvider, GMvState* translator)
    {
        const int changed = (fontMap != pFontMap.GetPtr() || fontProvider != pFontProvider.GetPtr() ||
                             translator != pTranslator.GetPtr())
                                ? 1
                                : 0;
        pFontLib = fontLib;
        pFontMap = fontMap;
        pFontProvider = fontProvider;
        pTranslator = translator;
        return changed;
    }
    GMvState* GetFontLib() const { return pFontLib.GetPtr(); }
    GMvState* GetFontMap() const { return pFontMap.GetPtr(); }
    GMvState* GetFontProvider() const { return pFontProvider.GetPtr(); }
    GMvState* GetTranslator() const { return pTranslator.GetPtr(); }

private:
    GMvStateBag* pBag;  // the root's; not held
    GPtr<GMvState> pFontLib, pFontMap, pFontProvider, pTranslator;
};
