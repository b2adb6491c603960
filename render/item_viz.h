#pragma once

// The small per-type visualisers: simple animated items (moving platforms),
// free-standing effects and the visible splats. Each is a draw callback of
// the renderer's registry; the forms taking a graphics port are the ones the
// renderer binds to the port it draws with.

#include "presentation/replay_packet.h"
#include "render/renderer.h"

namespace Rendering {
class GraphicsPort;
}
class TextRenderer;

namespace Viz {

// Whether a position lies within `margin` world units of the view on both axes.
bool IsNearView(const CameraView& view, const Vect2& position, float margin);

// A world point on the 1280 x 720 virtual screen, y up.
Vect2 DebugScreenPosition(const Vect2& world, const CameraView& view);

// T x S x R: translation by the position, the y flip into animation space,
// then the rotation by the angle (radians).
Mat3x2 PlacementTransform(const Vect2& position, float scaleX, float scaleY, float angle);

struct BasicItemViz {
    static constexpr float kCullMargin = 4096.0f;
    static void RenderBasicItem(const Rendering::RendererContext& ctx, Replay::cRenderableObjectPacket* packet);
    static void RenderBasicItem(Rendering::GraphicsPort& graphics, const Rendering::RendererContext& ctx,
                                Replay::cRenderableObjectPacket* packet);
};

struct cFXViz {
    static void RenderFX(const Rendering::RendererContext& ctx, Replay::cRenderableObjectPacket* packet);
    static void RenderFX(Rendering::GraphicsPort& graphics, const Rendering::RendererContext& ctx,
                         Replay::cRenderableObjectPacket* packet);
    // The selected effect's id at its place.
    static void RenderFXDebug(TextRenderer& text, const Rendering::RendererContext& ctx,
                              Replay::cRenderableObjectPacket* packet);
};

struct cSplatViz {
    static void RenderSplat(const Rendering::RendererContext& ctx, Replay::cRenderableObjectPacket* packet);
    static void RenderSplat(Rendering::GraphicsPort& graphics, const Rendering::RendererContext& ctx,
                            Replay::cRenderableObjectPacket* packet);
};

}  // namespace Viz
