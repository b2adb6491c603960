#include "graphics/post_effects_placeholder.h"

#include <atomic>

namespace QGraphics {

namespace {
std::atomic<bool> gBloom{false};
std::atomic<bool> gDisplacements{false};
std::atomic<bool> gZoomBlur{false};
}  // namespace

void BloomEnable(bool enabled)
{
    gBloom = enabled;
}
void DisplacementsEnable(bool enabled)
{
    gDisplacements = enabled;
}
void ZoomBlurEnable(bool enabled)
{
    gZoomBlur = enabled;
}
bool IsBloomEnabled()
{
    return gBloom;
}
bool IsDisplacementsEnabled()
{
    return gDisplacements;
}
bool IsZoomBlurEnabled()
{
    return gZoomBlur;
}

}  // namespace QGraphics
