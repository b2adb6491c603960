#include "movieplayer/vector/stroker.h"

#include <cmath>

namespace {
constexpr float Pi = 3.14159265f;
constexpr float TwoPi = 6.2831855f;
}  // namespace

float GStrokerTypes::ArcStep(float w, float tol)
{
    const float da = std::acos(w / (w + tol * 0.25f));
    return da >= MinArcStep ? da : MinArcStep;
}

unsigned GStrokerTypes::ArcSteps(float span, float da)
{
    const float n = span / (2 * da);
    if (!(n > 0)) return 0;
    return n >= float(MaxArcSteps) ? MaxArcSteps : unsigned(n);
}

float GStrokePath::calcDistance(unsigned i, unsigned j)
{
    GStrokeVertexType& a = (*this)[i];
    const GStrokeVertexType& b = (*this)[j];
    const float dx = b.x - a.x, dy = b.y - a.y;
    a.dist = std::sqrt(dx * dx + dy * dy);
    return a.dist;
}

void GStrokePath::AddPoint(float x, float y)
{
    const unsigned n = GetSize();
    if (n >= 2 && calcDistance(n - 2, n - 1) <= StrokeEpsilon) PopBack();
    PushBack({x, y, 0});
}

void GStrokePath::ClosePath(bool close)
{
    Closed = false;
    if (close && GetSize()) {
        const unsigned n = GetSize();
        if (n >= 2 && calcDistance(n - 2, n - 1) <= StrokeEpsilon) PopBack();
        const GStrokeVertexType first = (*this)[0];
        PushBack(first);
    }
    if (GetSize() >= 2) {
        Closed = calcDistance(GetSize() - 1, 0) <= StrokeEpsilon;
        while (GetSize() >= 2) {
            const unsigned n = GetSize();
            if (calcDistance(n - 2, n - 1) > StrokeEpsilon) break;
            (*this)[n - 2] = (*this)[n - 1];
            PopBack();
        }
    }
    if (Closed) {
        for (;;) {
            if (GetSize() <= 2) {
                Closed = false;
                break;
            }
            if (calcDistance(GetSize() - 1, 0) > StrokeEpsilon) break;
            PopBack();
        }
    }
}

void GStroker::finishRun(GCompoundShape& out, bool stroke)
{
    Path.ClosePath(!stroke);
    generateEquidistant(out, stroke);
    Path.ClearPath();
}

void GStroker::generateEquidistant(const GCompoundShape& src, int lineStyle, GCompoundShape& out, bool stroke)
{
    Path.ClearPath();
    for (unsigned pi = 0; pi < src.GetNumPaths(); ++pi) {
        const GCompoundShape::SPath& p = src.GetPath(pi);
        if ((lineStyle >= 0 && p.LineStyle != lineStyle) || p.VertexCount == 0) continue;
        const GPointType& first = p.GetVertex(0);
        if (Path.GetSize()) {
            const GStrokeVertexType& last = Path[Path.GetSize() - 1];
            const float dx = first.x - last.x, dy = first.y - last.y;
            if (std::sqrt(dx * dx + dy * dy) <= GStrokePath::StrokeEpsilon) {
                for (unsigned i = 1; i < p.VertexCount; ++i) Path.AddPoint(p.GetVertex(i).x, p.GetVertex(i).y);
                continue;
            }
            finishRun(out, stroke);
        }
        for (unsigned i = 0; i < p.VertexCount; ++i) Path.AddPoint(p.GetVertex(i).x, p.GetVertex(i).y);
    }
    if (Path.GetSize() >= 2) finishRun(out, stroke);
}

void GStroker::generateEquidistant(const GCompoundShape::SPath& path, GCompoundShape& out, bool stroke)
{
    Path.ClearPath();
    for (unsigned i = 0; i < path.VertexCount; ++i) Path.AddPoint(path.GetVertex(i).x, path.GetVertex(i).y);
    Path.ClosePath(!stroke);
    generateEquidistant(out, stroke);
}

void GStroker::generateEquidistant(GCompoundShape& out, bool stroke)
{
    const unsigned n = Path.GetSize();
    if (n < 2) return;
    const GStrokePath& v = Path;
    if (!Path.Closed) {
        out.BeginPath(0, -1, -1);
        calcCap(out, v[0], v[1], v[0].dist, StartLineCap);
        for (unsigned i = 1; i + 1 < n; ++i) calcJoin(out, v[i - 1], v[i], v[i + 1], v[i - 1].dist, v[i].dist);
        calcCap(out, v[n - 1], v[n - 2], v[n - 2].dist, EndLineCap);
        for (unsigned i = n - 2; i >= 1; --i) calcJoin(out, v[i + 1], v[i], v[i - 1], v[i].dist, v[i - 1].dist);
        out.ClosePath();
        return;
    }
    if (stroke || Width > 0) {
        out.BeginPath(0, -1, -1);
        for (unsigned i = 0; i < n; ++i)
            calcJoin(out, v[(i + n - 1) % n], v[i], v[(i + 1) % n], v[(i + n - 1) % n].dist, v[i].dist);
        out.ClosePath();
    }
    if (stroke || Width < 0) {
        out.BeginPath(0, -1, -1);
        for (unsigned i = n; i-- > 0;)
            calcJoin(out, v[(i + 1) % n], v[i], v[(i + n - 1) % n], v[i].dist, v[(i + n - 1) % n].dist);
        out.ClosePath();
    }
}

namespace {

// Intersection of the line p0-p1 with p2-p3; false when parallel within eps.
bool Intersect(float p0x, float p0y, float p1x, float p1y, float p2x, float p2y, float p3x, float p3y, float eps,
               float* x, float* y)
{
    const float den = (p3y - p2y) * (p1x - p0x) - (p3x - p2x) * (p1y - p0y);
    if (!(std::fabs(den) >= eps)) return false;
    const float t = ((p0y - p2y) * (p3x - p2x) - (p0x - p2x) * (p3y - p2y)) / den;
    *x = p0x + (p1x - p0x) * t;
    *y = p0y + (p1y - p0y) * t;
    return true;
}

}  // namespace

void GStroker::calcJoin(GCompoundShape& out, const GStrokeVertexType& a, const GStrokeVertexType& b,
                        const GStrokeVertexType& c, float len1, float len2)
{
    const float w = WidthAbs;
    const float dx1 = w * (b.y - a.y) / len1, dy1 = w * (a.x - b.x) / len1;
    const float dx2 = w * (c.y - b.y) / len2, dy2 = w * (b.x - c.x) / len2;
    const float epsilon = (len1 + len2) * 0.01f;
    const float cross = (c.x - b.x) * (b.y - a.y) - (c.y - b.y) * (b.x - a.x);
    if (cross > 0) {
        calcMiter(out, a, b, c, dx1, dy1, dx2, dy2, GStrokerTypes::MiterBevelJoin, std::fmin(len1, len2) / w, epsilon,
                  0);
        return;
    }
    const float mx = (dx1 + dx2) * 0.5f, my = (dy1 + dy2) * 0.5f;
    const float bevelDistance = std::sqrt(mx * mx + my * my);
    if ((LineJoin == GStrokerTypes::RoundJoin || LineJoin == GStrokerTypes::BevelJoin) &&
        out.GetCurveTolerance() * 0.25f * 0.5f > w - bevelDistance) {
        float x, y;
        if (Intersect(a.x + dx1, a.y + dy1, b.x + dx1, b.y + dy1, b.x + dx2, b.y + dy2, c.x + dx2, c.y + dy2, epsilon,
                      &x, &y))
            out.AddVertex(x, y);
        else
            out.AddVertex(b.x + dx1, b.y + dy1);
        return;
    }
    switch (LineJoin) {
        case GStrokerTypes::MiterJoin:
        case GStrokerTypes::MiterBevelJoin:
        case GStrokerTypes::MiterRoundJoin:
            calcMiter(out, a, b, c, dx1, dy1, dx2, dy2, LineJoin, MiterLimit, epsilon, bevelDistance);
            break;
        case GStrokerTypes::RoundJoin:
            calcArc(out, b.x, b.y, dx1, dy1, dx2, dy2);
            break;
        default:
            out.AddVertex(b.x + dx1, b.y + dy1);
            out.AddVertex(b.x + dx2, b.y + dy2);
            break;
    }
}

void GStroker::calcMiter(GCompoundShape& out, const GStrokeVertexType& a, const GStrokeVertexType& b,
                         const GStrokeVertexType& c, float dx1, float dy1, float dx2, float dy2, int kind,
                         float miterLimit, float epsilon, float bevelDistance)
{
    const float w = WidthAbs;
    const float limit = miterLimit * w;
    const float p0x = a.x + dx1, p0y = a.y + dy1, p1x = b.x + dx1, p1y = b.y + dy1;
    const float p2x = b.x + dx2, p2y = b.y + dy2, p3x = c.x + dx2, p3y = c.y + dy2;
    float mx, my, di;
    bool valid = true;
    if (Intersect(p0x, p0y, p1x, p1y, p2x, p2y, p3x, p3y, epsilon, &mx, &my)) {
        di = std::sqrt((mx - b.x) * (mx - b.x) + (my - b.y) * (my - b.y));
        if (di <= limit) {
            out.AddVertex(mx, my);
            return;
        }
    } else {
        const float s0 = (a.x - p1x) * dy1 - (a.y - p1y) * dx1;
        const float s2 = (c.x - p1x) * dy1 - (c.y - p1y) * dx1;
        if ((s0 < 0) != (s2 < 0)) {
            out.AddVertex(p1x, p1y);
            return;
        }
        mx = (p0x + p1x + p2x + p3x) * 0.25f;
        my = (p0y + p1y + p2y + p3y) * 0.25f;
        di = 1;
        valid = false;
    }
    switch (kind) {
        case GStrokerTypes::MiterBevelJoin:
            out.AddVertex(b.x + dx1, b.y + dy1);
            out.AddVertex(b.x + dx2, b.y + dy2);
            break;
        case GStrokerTypes::MiterRoundJoin:
            calcArc(out, b.x, b.y, dx1, dy1, dx2, dy2);
            break;
        default:
            if (!valid) {
                out.AddVertex(b.x + dx1 - dy1 * miterLimit, b.y + dy1 + dx1 * miterLimit);
                out.AddVertex(b.x + dx2 + dy2 * miterLimit, b.y + dy2 - dx2 * miterLimit);
            } else {
                const float r = (limit - bevelDistance) / (di - bevelDistance);
                const float q1x = b.x + dx1, q1y = b.y + dy1, q2x = b.x + dx2, q2y = b.y + dy2;
                out.AddVertex(q1x + (mx - q1x) * r, q1y + (my - q1y) * r);
                out.AddVertex(q2x + (mx - q2x) * r, q2y + (my - q2y) * r);
            }
            break;
    }
}

void GStroker::calcArc(GCompoundShape& out, float x, float y, float dx1, float dy1, float dx2, float dy2)
{
    const float w = WidthAbs;
    const float a1 = float(std::atan2(double(dy1), double(dx1)));
    float a2 = float(std::atan2(double(dy2), double(dx2)));
    const float da = GStrokerTypes::ArcStep(w, out.GetCurveTolerance());
    out.AddVertex(x + dx1, y + dy1);
    if (a1 > a2) a2 += TwoPi;
    const unsigned n = GStrokerTypes::ArcSteps(a2 - a1, da);
    if (n > 0) {
        const float step = (a2 - a1) / float(n + 1);
        float a = a1;
        for (unsigned k = 1; k <= n; ++k) {
            a += step;
            out.AddVertex(x + w * std::cos(a), y + w * std::sin(a));
        }
    }
    out.AddVertex(x + dx2, y + dy2);
}

void GStroker::calcCap(GCompoundShape& out, const GStrokeVertexType& a, const GStrokeVertexType& b, float len, int cap)
{
    const float w = WidthAbs;
    const float dx = w * (b.y - a.y) / len, dy = w * (a.x - b.x) / len;
    if (cap == GStrokerTypes::RoundCap) {
        const float a1 = float(std::atan2(double(-dy), double(-dx)));
        const float da = GStrokerTypes::ArcStep(w, out.GetCurveTolerance());
        const unsigned n = GStrokerTypes::ArcSteps(Pi, da);
        out.AddVertex(a.x - dx, a.y - dy);
        if (n > 0) {
            const float step = Pi / float(n + 1);
            float ang = a1;
            for (unsigned k = 1; k <= n; ++k) {
                ang += step;
                out.AddVertex(a.x + w * std::cos(ang), a.y + w * std::sin(ang));
            }
        }
        out.AddVertex(a.x + dx, a.y + dy);
        return;
    }
    float ex = 0, ey = 0;
    if (cap == GStrokerTypes::SquareCap) {
        ex = dy;
        ey = -dx;
    }
    out.AddVertex(a.x - dx + ex, a.y - dy + ey);
    out.AddVertex(a.x + dx + ex, a.y + dy + ey);
}
