#include "movieplayer/display/geom_data.h"

#include <algorithm>
#include <cmath>
#include <numbers>

GMvGeomData GMvGeomData::FromMatrix(const GMatrix2D& m)
{
    GMvGeomData g;
    // A translation past the twip range (NaN included) reads as the nearest
    // end rather than an undefined conversion.
    const auto toTwips = [](float v) -> int32_t {
        if (!(v == v)) return 0;
        const double t = std::trunc(double(v));
        if (t >= 2147483647.0) return INT32_MAX;
        if (t <= -2147483648.0) return INT32_MIN;
        return int32_t(t);
    };
    g.X = toTwips(m.GetX());
    g.Y = toTwips(m.GetY());
    g.XScale = double(m.GetXScale()) * 100;
    g.YScale = double(m.GetYScale()) * 100;
    g.Rotation = double(m.GetRotation()) * 180 / std::numbers::pi;
    g.OrigMatrix = m;
    return g;
}

void GMvMatrixScaleAndRotate2x2(GMatrix2D& m, float sx, float sy, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float m00 = m.M[0][0], m01 = m.M[0][1], m10 = m.M[1][0], m11 = m.M[1][1];
    m.M[0][0] = (c * m00 - s * m10) * sx;
    m.M[0][1] = (c * m01 - s * m11) * sy;
    m.M[1][0] = (s * m00 + c * m10) * sx;
    m.M[1][1] = (s * m01 + c * m11) * sy;
}

GPoint<float> GMvDragPosition(const GMatrix2D& parentWorld, const GPoint<float>& mouse, const GMvDragState& drag)
{
    GMatrix2D inverse;
    inverse.SetInverse(parentWorld);
    GPoint<float> p;
    inverse.Transform(&p, mouse);
    p.x += drag.CenterDelta.x;
    p.y += drag.CenterDelta.y;
    if (drag.Bounded) {
        p.x = std::max(drag.Bounds.Left, std::min(p.x, drag.Bounds.Right));
        p.y = std::max(drag.Bounds.Top, std::min(p.y, drag.Bounds.Bottom));
    }
    return p;
}
