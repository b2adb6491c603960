#pragma once

// The placement of a parallax layer in the world. The renderer draws level
// layers with it and the simulation culls layer effects with it, so both
// agree on where a layer's effects are.

#include "foundation/maths.h"

namespace Rendering {

// Shift and (through `scale`) scale that place a layer's coordinates in the
// world: world = shift + scale * local. `levelSize` is the level's size in pixels.
Vect2 CalculateParallaxShift(const Vect2& layerSize, float factor, const Vect2& levelSize, const Vect2& viewPosition,
                             const Vect2& viewSize, Vect2& scale);

}  // namespace Rendering
