#pragma once

// Placeholder of the render configuration (state type 1) until vector
// rendering builds it: the renderer and the render flags that image creation
// reads.

#include <cstdint>

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/renderer/renderer.h"

class GMvRenderConfig : public GMvState {
public:
    enum RenderFlags : uint32_t {
        RF_KeepImageData = 0x10000,      // images stay image data, no texture at load time
        RF_ThreadedTextures = 0x100000,  // textures may be made during threaded loads
    };

    explicit GMvRenderConfig(GRenderer* renderer = nullptr, uint32_t flags = 0)
        : GMvState(GMvState::StateType(1)), pRenderer(renderer), Flags(flags)
    {
    }
    GRenderer* GetRenderer() const { return pRenderer.GetPtr(); }
    uint32_t GetRenderFlags() const { return Flags; }

private:
    GPtr<GRenderer> pRenderer;
    uint32_t Flags;
};
