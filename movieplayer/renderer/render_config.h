#pragma once

#include "movieplayer/kernel/refcount.h"
#include "movieplayer/renderer/renderer.h"

// Which renderer draws the movies and how (state type 1). Display code reads
// the fields directly; the capability words are copies taken when the
// renderer is set, so shape code decides without asking the renderer.
class GMvRenderConfig : public GMvState {
public:
    static constexpr GMvState::StateType StateTypeNumber = GMvState_RenderConfig;

    enum RenderFlagBits : unsigned {
        RF_StrokeMask = 0x3,  // 0 transformed, 1 normal, 2 hairline
        RF_StrokeNormal = 0x1,
        RF_StrokeHairline = 0x2,
        RF_EdgeAA = 0x10,  // needs renderer cap 0x100 (0x200 for textured fills)
        RF_OptimizeTriangles = 0x20,
        RF_NoViewCull = 0x100,           // draw characters outside the visible frame too
        RF_KeepImageData = 0x10000,      // images stay image data
        RF_ThreadedTextures = 0x100000,  // textures may be made during threaded loads
    };

    GMvRenderConfig();
    GMvRenderConfig(unsigned renderFlags, unsigned capBits, unsigned vertexFormats);
    GMvRenderConfig(GRenderer* renderer, unsigned renderFlags);
    GMvRenderConfig(const GMvRenderConfig& other);
    GMvRenderConfig& operator=(const GMvRenderConfig& other);
    ~GMvRenderConfig() override;

    // Takes the new reference before dropping the old one. A renderer that
    // cannot report its capabilities (not bound to a context yet) leaves both
    // copies at 0.
    void SetRenderer(GRenderer* renderer);
    GRenderer* GetRenderer() const { return pRenderer; }

    GRenderer* pRenderer = nullptr;  // one reference
    float CurveErrorPixels = 1.0f;
    unsigned RenderFlags = 0;
    float ThinStrokePixels = 1.2f;
    unsigned RendererCapBits = 0;
    unsigned RendererVertexFormats = 0;
};
