#pragma once

// Placeholder of the tint table until tints are built: the boot job creates
// it, and it only checks that "tints.lua" is there.

#include "foundation/singleton.h"

class cTintManager : public cSingleton<cTintManager> {
public:
    cTintManager();
    bool IsLoaded() const { return mLoaded; }

private:
    bool mLoaded = false;
};
