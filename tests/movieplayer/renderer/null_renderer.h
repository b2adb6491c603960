#pragma once

#include "movieplayer/renderer/renderer.h"

// A renderer whose every operation does nothing; test renderers derive from
// it and override only what they watch.
class NullRendererBase : public GRenderer {
public:
    bool GetRenderCaps(RenderCaps*) override { return false; }
    GTexture* CreateTexture() override { return nullptr; }
    GTexture* CreateTextureYUV() override { return nullptr; }
    void BeginDisplay(GColor, const GViewport&, float, float, float, float) override {}
    void EndDisplay() override {}
    void SetMatrix(const GMatrix2D&) override {}
    void SetUserMatrix(const GMatrix2D&) override {}
    void SetCxform(const Cxform&) override {}
    void PushBlendMode(BlendType) override {}
    void PopBlendMode() override {}
    void SetVertexData(const void*, int, VertexFormat, CacheProvider*) override {}
    void SetIndexData(const void*, int, IndexFormat, CacheProvider*) override {}
    void ReleaseCachedData(CachedData*, CachedDataType) override {}
    void DrawIndexedTriList(int, int, int, int, int) override {}
    void DrawLineStrip(int, int) override {}
    void LineStyleDisable() override {}
    void LineStyleColor(GColor) override {}
    void FillStyleDisable() override {}
    void FillStyleColor(GColor) override {}
    void FillStyleBitmap(const FillTexture*) override {}
    void FillStyleGouraud(GouraudFillType, const FillTexture*, const FillTexture*, const FillTexture*) override {}
    void DrawBitmaps(BitmapDesc*, int, int, int, const GTexture*, const GMatrix2D&, CacheProvider*) override {}
    void BeginSubmitMask(SubmitMaskMode) override {}
    void EndSubmitMask() override {}
    void DisableMask() override {}
    void GetRenderStats(Stats*, bool) override {}
    void GetStats(GStatBag*, bool) override {}
    void ReleaseResources() override {}
};
