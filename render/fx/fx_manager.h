#pragma once

// Placeholder of the effect system's services until effects and the renderer
// are built: spawning an effect by name and the parallax shift of a level
// layer. Simulation code takes an FXManager from its owner, so tests hand in
// a recording fake.

#include <cstdint>

#include "foundation/maths.h"
#include "render/fx/fx_object.h"

namespace FX {

class FXManager {
public:
    virtual ~FXManager() = default;

    // A new effect for the name hash; not alive when the effect is unknown.
    virtual FXObject SpawnFX(unsigned nameHash, const FXSpawnParams& params) = 0;

    // The screen shift of a parallax layer (layer size, factor, level size in
    // pixels, view position, view size) and, through `scale`, its scale.
    virtual Vect2 CalculateParallaxShift(const Vect2& layerSize, float factor, const Vect2& levelSize,
                                         const Vect2& viewPosition, const Vect2& viewSize, Vect2& scale) const = 0;
};

}  // namespace FX
