#pragma once

// Turns one frame of an animation into textured quads: deferred actor quads
// for game items, render-batch quads for effects. A reference animation is
// drawn by asking each referenced animation to draw itself, so a character
// tree is walked by mutual recursion through the animation manager's hooks.

#include "animation/animation.h"

namespace Animation {
class cAnimationManager;
}
namespace FX {
class RenderBatch;
}
namespace Rendering {
class GraphicsPort;
}

namespace Viz {

class cAnimRenderer {
public:
    // Sprite frames become deferred actor quads on `graphics`; the caller has
    // a deferred actor open.
    static void RenderSpriteAnimAtFrame(Rendering::GraphicsPort& graphics, const Animation::cSpriteAnim& anim,
                                        unsigned frame, const Animation::cWorkingSet& workingSet,
                                        const Animation::AnimParameters& params);
    static void RenderRefAnimAtFrame(const Animation::cRefAnim& anim, unsigned frame,
                                     const Animation::cWorkingSet& workingSet,
                                     const Animation::AnimParameters& params);
    // The effect path: the working set's colours and HDR settings play no part.
    static void RenderSpriteAnimAtFrameFX(FX::RenderBatch& batch, const Animation::cSpriteAnim& anim, unsigned frame,
                                          const Animation::AnimParameters& params);
    static void RenderRefAnimAtFrameFX(FX::RenderBatch& batch, const Animation::cRefAnim& anim, unsigned frame,
                                       const Animation::cWorkingSet& workingSet,
                                       const Animation::AnimParameters& params);

    // Makes the four functions the manager's draw hooks. Sprites draw on
    // `graphics`, which must outlive the hooks; without one, on the game's
    // port as it is when they draw (the window may open later).
    static void InstallDrawHooks(Animation::cAnimationManager& manager, Rendering::GraphicsPort* graphics);
};

}  // namespace Viz
