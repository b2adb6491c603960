#pragma once

#include "movieplayer/kernel/matrix2d.h"

class GMvScale9GridInfo;

// Placeholder until characters are built: what a shape's hit test needs of
// the character it is tested for, its scale-9 grid and its one-entry hit
// cache.
class GMvCharacter {
public:
    virtual ~GMvCharacter() {}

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
