#pragma once

// A looping level layer's scroll. The layer packets carry it by value, so it
// lives below the level, which names it LoopLayerTiles::LoopOffset.

#include <cstdint>

#include "foundation/maths.h"

namespace Sim {

struct sLoopOffset {
    int32_t x = 0;  // whole tiles scrolled
    int32_t y = 0;
    Vect2 remainder;  // the part of a tile beyond them
};

}  // namespace Sim
