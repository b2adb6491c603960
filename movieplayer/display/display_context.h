#pragma once

#include "movieplayer/display/style_view.h"
#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/renderer/renderer.h"

class GMvRenderConfig;
class GMvMeshCacheManager;
class GMvGradientParams;
class GMvImageCreator;
class GMvLog;
class GMvResourceWeakLib;
class GMvResourceBinding;
class GMvFontCacheManager;

class GMvCharacter;

// The state handed down one display pass: the renderer's configuration and
// the states drawing reads, the viewport, the parent placement of the next
// object, and the mask stack. The states are not counted here: the movie
// root holds them for the length of a display.
struct GMvDisplayContext {
    static constexpr unsigned MaskStackSize = 64;

    GMvRenderConfig* pRenderConfig = nullptr;
    GMvMeshCacheManager* pMeshCacheManager = nullptr;
    GRenderer::Stats* pStats = nullptr;
    float PixelScale = 1.0f;
    // Twips of the movie to screen pixels.
    GMatrix2D ViewportMatrix;
    const GMatrix2D* pParentMatrix = nullptr;
    const GRenderer::Cxform* pParentCxform = nullptr;
    // Masks now being drawn: above 0, drawing goes into the stencil.
    unsigned MaskDepth = 0;
    // Masks submitted to the renderer, including popped ones still in the
    // stencil.
    unsigned MaskTop = 0;
    // Masks in force; only the first MaskStackSize are recorded, the rest
    // are counted.
    unsigned MaskStackIndex = 0;
    GMvCharacter* MaskStack[MaskStackSize] = {};
    GMvGradientParams* pGradientParams = nullptr;
    GMvImageCreator* pImageCreator = nullptr;
    GMvLog* pLog = nullptr;
    GMvResourceWeakLib* pWeakLib = nullptr;
    GMvResourceBinding* pResourceBinding = nullptr;
    GMvFontCacheManager* pFontCacheManager = nullptr;
    // The movie root's visible frame in stage twips, which shapes are culled
    // against; the root sets it, as this layer cannot reach the root itself.
    // Null: nothing is culled.
    const GRect<float>* pVisibleFrame = nullptr;

    // The renderer of the configuration, or null.
    GRenderer* GetRenderer() const;
    // Draws the mask into the stencil and puts it in force.
    void PushAndDrawMask(GMvCharacter* mask);
    // Takes the top mask out of force; the stencil keeps it until the next
    // drawn object takes it out, unless it was the last.
    void PopMask();
};

class GMvFillStyle;
class GMvLineStyle;

// The parameters of one display call of a shape's mesh set.
struct GMvDisplayParams {
    GMvDisplayContext* pContext = nullptr;
    GMvStyleView<GMvFillStyle> FillStyles;
    GMvStyleView<GMvLineStyle> LineStyles;
    GMatrix2D Mat;
    GRenderer::Cxform Cx;
    GRenderer::BlendType Blend = GRenderer::Blend_None;
};
