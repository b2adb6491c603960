#pragma once

#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/renderer/renderer.h"

class GMvScale9GridInfo;

// Placeholder until characters are built: what shape display and hit tests
// need of the character they serve: its placement, its scale-9 grid, the
// visible frame of its movie and its one-entry hit cache.
class GMvCharacter {
public:
    virtual ~GMvCharacter() {}

    GMatrix2D Matrix;
    GRenderer::Cxform Cxform;
    GRenderer::BlendType Blend = GRenderer::Blend_None;
    unsigned ClipDepth = 0;  // non-zero: the character is a mask
    float Ratio = 0;         // morphs: 0 start to 1 end
    // The movie root's visible frame in stage coordinates; without one nothing is culled.
    bool HasVisibleFrame = false;
    GRect<float> VisibleFrame;

    virtual bool HasScale9Grid() const { return false; }
    // A new grid info for the character at the pixel scale, owned by the
    // caller (one reference); null without a grid.
    virtual GMvScale9GridInfo* CreateScale9Grid(float /*pixelScale*/) const { return nullptr; }

    struct HitTestCache {
        GPoint<float> Point;
        bool Valid = false;
        bool Result = false;
    };
    bool GetCachedHit(const GPoint<float>& p, bool* result) const
    {
        if (!HitCache.Valid || HitCache.Point.x != p.x || HitCache.Point.y != p.y) return false;
        *result = HitCache.Result;
        return true;
    }
    void SetCachedHit(const GPoint<float>& p, bool result) const
    {
        HitCache.Point = p;
        HitCache.Result = result;
        HitCache.Valid = true;
    }
    void InvalidateHitCache() const { HitCache.Valid = false; }

private:
    mutable HitTestCache HitCache;
};
