#pragma once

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

// Placeholder until movies and their display are built: the per-display
// context that display code passes down, with the fields that styles and
// meshes read. Nothing here is counted; the movie root holds the states for
// the length of a display.
struct GMvDisplayContext {
    GMvRenderConfig* pRenderConfig = nullptr;
    GMvMeshCacheManager* pMeshCacheManager = nullptr;
    GRenderer::Stats* pStats = nullptr;
    float PixelScale = 1.0f;
    const GMatrix2D* pParentMatrix = nullptr;
    const GRenderer::Cxform* pParentCxform = nullptr;
    unsigned MaskDepth = 0;
    GMvGradientParams* pGradientParams = nullptr;
    GMvImageCreator* pImageCreator = nullptr;
    GMvLog* pLog = nullptr;
    GMvResourceWeakLib* pWeakLib = nullptr;
    GMvResourceBinding* pResourceBinding = nullptr;
    GMvFontCacheManager* pFontCacheManager = nullptr;
    // Twips of the movie to screen pixels.
    GMatrix2D ViewportMatrix;
};

class GMvFillStyle;
class GMvLineStyle;

// Placeholder until movies and their display are built: the parameters of
// one display call of a shape's mesh set.
struct GMvDisplayParams {
    GMvDisplayContext* pContext = nullptr;
    const GMvFillStyle* pFillStyles = nullptr;
    const GMvLineStyle* pLineStyles = nullptr;
    GMatrix2D Mat;
    GRenderer::Cxform Cx;
    GRenderer::BlendType Blend = GRenderer::Blend_None;
    unsigned FillStylesNum = 0;
    unsigned LineStylesNum = 0;
};
