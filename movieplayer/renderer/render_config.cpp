#include "movieplayer/renderer/render_config.h"

GMvRenderConfig::GMvRenderConfig() : GMvState(StateTypeNumber) {}

GMvRenderConfig::GMvRenderConfig(unsigned renderFlags, unsigned capBits, unsigned vertexFormats)
    : GMvState(StateTypeNumber),
      RenderFlags(renderFlags),
      RendererCapBits(capBits),
      RendererVertexFormats(vertexFormats)
{
}

GMvRenderConfig::GMvRenderConfig(GRenderer* renderer, unsigned renderFlags)
    : GMvState(StateTypeNumber), RenderFlags(renderFlags)
{
    SetRenderer(renderer);
}

GMvRenderConfig::GMvRenderConfig(const GMvRenderConfig& other)
    : GMvState(StateTypeNumber),
      pRenderer(other.pRenderer),
      CurveErrorPixels(other.CurveErrorPixels),
      RenderFlags(other.RenderFlags),
      ThinStrokePixels(other.ThinStrokePixels),
      RendererCapBits(other.RendererCapBits),
      RendererVertexFormats(other.RendererVertexFormats)
{
    if (pRenderer) pRenderer->AddRef();
}

GMvRenderConfig& GMvRenderConfig::operator=(const GMvRenderConfig& other)
{
    if (other.pRenderer) other.pRenderer->AddRef();
    if (pRenderer) pRenderer->Release();
    pRenderer = other.pRenderer;
    CurveErrorPixels = other.CurveErrorPixels;
    RenderFlags = other.RenderFlags;
    ThinStrokePixels = other.ThinStrokePixels;
    RendererCapBits = other.RendererCapBits;
    RendererVertexFormats = other.RendererVertexFormats;
    return *this;
}

GMvRenderConfig::~GMvRenderConfig()
{
    if (pRenderer) pRenderer->Release();
}

void GMvRenderConfig::SetRenderer(GRenderer* renderer)
{
    if (renderer) renderer->AddRef();
    if (pRenderer) pRenderer->Release();
    pRenderer = renderer;
    RendererCapBits = 0;
    RendererVertexFormats = 0;
    GRenderer::RenderCaps caps;
    if (renderer && renderer->GetRenderCaps(&caps)) {
        RendererCapBits = caps.CapBits;
        RendererVertexFormats = caps.VertexFormats;
    }
}
