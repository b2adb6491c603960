#pragma once

// Placeholder of the graphics device's post-effect switches until the render
// targets that they drive are built: each switch only remembers its state.

namespace QGraphics {

void BloomEnable(bool enabled);
void DisplacementsEnable(bool enabled);
void ZoomBlurEnable(bool enabled);

bool IsBloomEnabled();
bool IsDisplacementsEnabled();
bool IsZoomBlurEnabled();

}  // namespace QGraphics
