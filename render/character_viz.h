#pragma once

// Draws game items: the character's animation resolved through a working set
// built from its packet and its type's attributes, with a drop shadow, draw
// group colour modifiers, an optional screen-space overlay texture, a tint
// curve, and the pairing that lets a grappler and the items it holds play one
// shared animation inside one depth-sorted group.

#include <cstdint>
#include <functional>

#include "presentation/replay_packet.h"
#include "render/renderer.h"

namespace Animation {
class cWorkingSet;
}
namespace Sim {
struct sGameItemAttributes;
}
namespace Rendering {
class GraphicsPort;
}
class TextRenderer;

namespace Viz {

class cCharacterViz {
public:
    static constexpr float kCullMargin = 960.0f;
    // The type data of an attributes alias hash, or null.
    using AttributesLookup = std::function<const Sim::sGameItemAttributes*(uint32_t alias)>;
    // The process's attributes manager.
    static AttributesLookup ManagerAttributes();

    static void RenderCharacter(const Rendering::RendererContext& ctx, Replay::cRenderableObjectPacket* packet);
    static void RenderCharacter(Rendering::GraphicsPort& graphics, const AttributesLookup& attributes,
                                const Rendering::RendererContext& ctx, Replay::cRenderableObjectPacket* packet);
    static void RenderOneCharacter(Rendering::GraphicsPort& graphics, const AttributesLookup& attributes,
                                   const Rendering::RendererContext& ctx, const Replay::sGameItemReplayPacket& packet);
    static void SetUpWorkingSet(Animation::cWorkingSet& workingSet, const Replay::sGameItemReplayPacket& packet,
                                const Sim::sGameItemAttributes* attributes);
    // The selected item's ruler and debug text; the items it holds first.
    static void DebugRenderCharacter(Rendering::GraphicsPort& graphics, TextRenderer& text,
                                     const Rendering::RendererContext& ctx, Replay::cRenderableObjectPacket* packet);
    static void ApplyHSLModifiers(Rendering::GraphicsPort& graphics, const Rendering::RendererContext& ctx,
                                  const Replay::sGameItemReplayPacket& packet);

    // The overlay's texture scale and offset (x, y, x, y) for an anchor in
    // world space, a sub-texture rectangle (u, v, w, h) and the view.
    static Vect4 OverlayScaleOffset(const CameraView& view, const Vect4& rect, float scale, const Vect2& offset,
                                    const Vect2& size, const Vect2& anchor);
};

}  // namespace Viz
