#pragma once

// How a movie's frame (twips) is fitted into the host's viewport (pixels):
// the visible part of the frame, the matrix drawing uses, the mapping of host
// mouse points into movie pixels and the pixel scale tessellation needs.

#include <cstdint>

#include "movieplayer/kernel/matrix2d.h"
#include "movieplayer/renderer/renderer.h"

inline int GMvPixelsToTwips(int pixels)
{
    return pixels * 20;
}
inline float GMvPixelsToTwips(float pixels)
{
    return pixels * 20.0f;
}
inline GPoint<float> GMvPixelsToTwips(const GPoint<float>& p)
{
    return GPoint<float>(p.x * 20.0f, p.y * 20.0f);
}
inline float GMvTwipsToPixels(float twips)
{
    return twips / 20.0f;
}

// What UpdateViewport derives; read by drawing and input.
struct GMvViewportMapping {
    GRect<float> VisibleFrameRect;  // twips
    GMatrix2D ViewMatrix;           // twips of the visible frame to viewport pixels
    float InputScaleX = 1.0f;
    float InputScaleY = 1.0f;
    float InputOffsetX = 0.0f;  // movie pixels
    float InputOffsetY = 0.0f;
    float MaxPixelScale = 1.0f;

    // Exact comparison of the derived numbers; a NaN never equals.
    bool SameNumbers(const GMvViewportMapping& other) const;
};

// The mapping of a viewport for a movie frame in one scale mode (0 noScale,
// 1 showAll, 2 exactFit, 3 noBorder, anything else noScale) and alignment
// (noScale only; above 8 keeps the previous rectangle's left and top).
// Without a frame (no level-0 movie yet) the visible rectangle is the
// previous one and the input mapping is the identity.
GMvViewportMapping GMvComputeViewportMapping(const GViewport& viewport, const GRect<float>* frameRect,
                                             unsigned scaleMode, unsigned alignment,
                                             const GRect<float>& previousVisibleRect);

// Maps the rectangle onto the viewport. A rectangle without width or height
// maps at the plain twips-to-pixels scale on that axis, so the matrix stays
// finite.
GMatrix2D GMvComputeViewMatrix(const GRect<float>& visibleRect, const GViewport& viewport);

// Intersects a in place; rectangles that neither touch nor overlap give the
// empty rectangle at the origin.
void GMvIntersectRect(GRect<float>* a, const GRect<float>& b);
