#include "fx/parallax.h"

namespace Rendering {

Vect2 CalculateParallaxShift(const Vect2& layerSize, float factor, const Vect2& levelSize, const Vect2& viewPosition,
                             const Vect2& viewSize, Vect2& scale)
{
    const float w = viewSize.x;
    const float h = viewSize.y;
    const Vect2 centre(viewPosition.x + w / 2.0f, viewPosition.y + h / 2.0f);
    const float ox = w / (w + 2.0f * factor);
    const float oy = h / (h + 2.0f * factor);
    scale = Vect2(ox * (levelSize.x + 2.0f * factor) / layerSize.x, oy * (levelSize.y + 2.0f * factor) / layerSize.y);
    return Vect2(centre.x - ox * (centre.x + factor), centre.y - oy * (centre.y + factor));
}

}  // namespace Rendering
