#include "movieplayer/movie/viewport.h"

#include <cmath>

#include "movieplayer/kernel/float_convert.h"

namespace {

// Twips of a pixel edge in 64 bits: a host's huge left + width must not wrap.
float EdgeSpanTwips(int start, int length)
{
    const int64_t from = int64_t(start) * 20;
    const int64_t to = (int64_t(start) + int64_t(length)) * 20;
    return float(to - from);
}

// A centred coordinate lands on a whole pixel (truncated toward zero).
float SnapToPixel(float twips)
{
    return float(GSaturatingCast<int32_t>(double(GMvTwipsToPixels(twips)))) * 20.0f;
}

float PixelScaleTerm(float inputScale)
{
    return inputScale == 0.0f ? 0.005f : 1.0f / inputScale;
}

bool Same(float a, float b)
{
    return a == b;  // false for NaN on either side
}

}  // namespace

bool GMvViewportMapping::SameNumbers(const GMvViewportMapping& o) const
{
    return Same(VisibleFrameRect.Left, o.VisibleFrameRect.Left) && Same(VisibleFrameRect.Top, o.VisibleFrameRect.Top) &&
           Same(VisibleFrameRect.Right, o.VisibleFrameRect.Right) &&
           Same(VisibleFrameRect.Bottom, o.VisibleFrameRect.Bottom) && Same(InputOffsetX, o.InputOffsetX) &&
           Same(InputOffsetY, o.InputOffsetY) && Same(InputScaleX, o.InputScaleX) &&
           Same(InputScaleY, o.InputScaleY) && Same(MaxPixelScale, o.MaxPixelScale);
}

GMatrix2D GMvComputeViewMatrix(const GRect<float>& r, const GViewport& v)
{
    const float w = r.Right - r.Left, h = r.Bottom - r.Top;
    float sx = float(v.ViewWidth) / w;
    float sy = float(v.ViewHeight) / h;
    if (w == 0.0f || !std::isfinite(sx)) sx = 1.0f / 20.0f;
    if (h == 0.0f || !std::isfinite(sy)) sy = 1.0f / 20.0f;
    return GMatrix2D(sx, 0.0f, float(v.ViewLeft) - r.Left * sx, 0.0f, sy, float(v.ViewTop) - r.Top * sy);
}

GMvViewportMapping GMvComputeViewportMapping(const GViewport& v, const GRect<float>* frame, unsigned scaleMode,
                                             unsigned alignment, const GRect<float>& previous)
{
    GMvViewportMapping m;
    m.VisibleFrameRect = previous;
    if (!frame) {
        m.InputOffsetX = m.InputOffsetY = 0.0f;
        m.InputScaleX = m.InputScaleY = 1.0f;
        m.MaxPixelScale = GMvTwipsToPixels(20.0f);
        m.ViewMatrix = GMvComputeViewMatrix(m.VisibleFrameRect, v);
        return m;
    }

    const float vpW = EdgeSpanTwips(v.ViewLeft, v.ViewWidth);
    const float vpH = EdgeSpanTwips(v.ViewTop, v.ViewHeight);
    const float movieW = frame->Right - frame->Left;
    const float movieH = frame->Bottom - frame->Top;
    const float aspect = v.PixelAspect;
    const float scale = v.ViewScale;
    GRect<float>& r = m.VisibleFrameRect;

    switch (scaleMode) {
    case 1:    // showAll
    case 3: {  // noBorder
        const float sx = vpW * aspect;
        const bool tall = scaleMode == 1 ? (vpH / movieH > sx / movieW) : (sx / movieW > vpH / movieH);
        if (tall) {
            const float visH = movieW * vpH / sx;
            const float top = 0.5f * movieH - 0.5f * visH;
            r = GRect<float>(0.0f, top, movieW, top + visH);
            m.InputOffsetX = 0.0f;
            m.InputOffsetY = GMvTwipsToPixels(top);
            m.InputScaleX = vpW == 0.0f ? 0.0f : movieW / vpW;
            m.InputScaleY = m.InputScaleX / aspect;
        } else {
            const float visW = movieH * sx / vpH;
            const float left = 0.5f * movieW - 0.5f * visW;
            r = GRect<float>(left, 0.0f, left + visW, movieH);
            m.InputOffsetX = GMvTwipsToPixels(left);
            m.InputOffsetY = 0.0f;
            m.InputScaleY = vpH == 0.0f ? 0.0f : movieH / vpH;
            m.InputScaleX = m.InputScaleY * aspect;
        }
        break;
    }
    case 2:  // exactFit
        r = GRect<float>(0.0f, 0.0f, movieW, movieH);
        m.InputOffsetX = m.InputOffsetY = 0.0f;
        m.InputScaleX = vpW == 0.0f ? 0.0f : movieW / vpW;
        m.InputScaleY = vpH == 0.0f ? 0.0f : movieH / vpH;
        break;
    default: {  // noScale
        const float scaledW = vpW * aspect * scale;
        const float scaledH = vpH * scale;
        const float centreLeft = SnapToPixel(0.5f * movieW - 0.5f * scaledW);
        const float centreTop = SnapToPixel(0.5f * movieH - 0.5f * scaledH);
        const float farLeft = movieW - scaledW, farTop = movieH - scaledH;
        float left = previous.Left, top = previous.Top;
        switch (alignment) {
        case 0: left = centreLeft, top = centreTop; break;
        case 1: left = centreLeft, top = 0.0f; break;
        case 2: left = centreLeft, top = farTop; break;
        case 3: left = 0.0f, top = centreTop; break;
        case 4: left = farLeft, top = centreTop; break;
        case 5: left = 0.0f, top = 0.0f; break;
        case 6: left = farLeft, top = 0.0f; break;
        case 7: left = 0.0f, top = farTop; break;
        case 8: left = farLeft, top = farTop; break;
        default: break;
        }
        r = GRect<float>(left, top, left + scaledW, top + scaledH);
        m.InputOffsetX = GMvTwipsToPixels(left);
        m.InputOffsetY = GMvTwipsToPixels(top);
        m.InputScaleX = aspect * scale;
        m.InputScaleY = scale;
        break;
    }
    }
    const float py = PixelScaleTerm(m.InputScaleY), px = PixelScaleTerm(m.InputScaleX);
    m.MaxPixelScale = py > px ? py : px;
    m.ViewMatrix = GMvComputeViewMatrix(r, v);
    return m;
}

void GMvIntersectRect(GRect<float>* a, const GRect<float>& b)
{
    if (a->Bottom >= b.Top && b.Bottom >= a->Top && b.Right >= a->Left && b.Left <= a->Right) {
        a->Left = a->Left > b.Left ? a->Left : b.Left;
        a->Top = a->Top > b.Top ? a->Top : b.Top;
        a->Right = a->Right < b.Right ? a->Right : b.Right;
        a->Bottom = a->Bottom < b.Bottom ? a->Bottom : b.Bottom;
    } else {
        *a = GRect<float>(0, 0, 0, 0);
    }
}
