#pragma once

// Placeholder of the game items' symbol and colour overrides until game items
// are built: the game-item packets copy them by value, so they live below the
// simulation. Only a symbol and what replaces it.

#include <cstdint>

#include "foundation/colour.h"

namespace Sim {

struct sSymbolOverride {
    bool operator==(const sSymbolOverride&) const = default;
    uint32_t mSymbol = 0;
    uint32_t mOverride = 0;
};

struct sColourOverride {
    bool operator==(const sColourOverride&) const = default;
    uint32_t mSymbol = 0;
    Colour mColour;
};

}  // namespace Sim
