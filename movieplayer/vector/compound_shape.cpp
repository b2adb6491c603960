#include "movieplayer/vector/compound_shape.h"

#include <cmath>
#include <initializer_list>

GCompoundShape::GCompoundShape() = default;

void GCompoundShape::SetCurveTolerance(float tolerance)
{
    CurveTolerance = tolerance;
    SqQuarterTolerance = (tolerance * 0.25f) * (tolerance * 0.25f);
}

void GCompoundShape::BeginPath(int left, int right, int line)
{
    SPath p{this, 0, Vertices.GetSize(), left, right, line};
    pCurPath = &Paths.PushBack(p);
    if (Paths.Failed()) pCurPath = nullptr;
    for (int s : {left, right}) {
        if (s < 0) continue;
        if (s < LowestFillStyle) LowestFillStyle = s;
        if (s > HighestFillStyle) HighestFillStyle = s;
    }
}

void GCompoundShape::BeginPath(int left, int right, int line, float x, float y)
{
    BeginPath(left, right, line);
    AddVertex(x, y);
}

void GCompoundShape::appendPoint(float x, float y)
{
    // Without a path (or its page) the point would belong to nobody.
    if (!pCurPath) return;
    const unsigned before = Vertices.GetSize();
    Vertices.PushBack(GPointType{x, y});
    if (Vertices.GetSize() != before) ++pCurPath->VertexCount;
}

void GCompoundShape::AddVertex(float x, float y) { appendPoint(x, y); }

void GCompoundShape::AddCurve(float cx, float cy, float ax, float ay)
{
    if (!pCurPath || Vertices.IsEmpty()) return;
    const GPointType p0 = Vertices[Vertices.GetSize() - 1];
    const float g = (ax - cx) * (cy - p0.y) - (ay - cy) * (cx - p0.x);
    if (std::fabs(g) < 0.0001f) {
        AddVertex(ax, ay);
        return;
    }
    flattenQuadraticCurve(p0.x, p0.y, cx, cy, ax, ay, 0);
}

void GCompoundShape::flattenQuadraticCurve(float x1, float y1, float x2, float y2, float x3, float y3,
                                           unsigned depth)
{
    const float dx = x3 - x1;
    const float dy = y3 - y1;
    const float d = (x2 - x3) * dy - (y2 - y3) * dx;
    // Written so that NaN compares as flat; the depth cap ends a tolerance of 0
    // on coordinates too large for the 0.0001 bound to be reached.
    if (!(std::fabs(d) > 0.0001f) || !(d * d > (dx * dx + dy * dy) * SqQuarterTolerance) ||
        depth >= MaxCurveDepth) {
        appendPoint(x3, y3);
        return;
    }
    const float x12 = (x1 + x2) * 0.5f, y12 = (y1 + y2) * 0.5f;
    const float x23 = (x2 + x3) * 0.5f, y23 = (y2 + y3) * 0.5f;
    const float xm = (x12 + x23) * 0.5f, ym = (y12 + y23) * 0.5f;
    flattenQuadraticCurve(x1, y1, x12, y12, xm, ym, depth + 1);
    flattenQuadraticCurve(xm, ym, x23, y23, x3, y3, depth + 1);
}

void GCompoundShape::ClosePath()
{
    if (!pCurPath || pCurPath->VertexCount < 2) return;
    const GPointType first = Vertices[pCurPath->FirstVertex];
    AddVertex(first.x, first.y);
}

void GCompoundShape::PerceiveBounds(float* x1, float* y1, float* x2, float* y2) const
{
    const unsigned n = Vertices.GetSize();
    if (n == 0) {
        *x1 = *y1 = 1;
        *x2 = *y2 = 0;
        return;
    }
    float ax = Vertices[0].x, ay = Vertices[0].y, bx = ax, by = ay;
    for (unsigned i = 1; i < n; ++i) {
        const GPointType& p = Vertices[i];
        if (p.x < ax) ax = p.x;
        if (p.y < ay) ay = p.y;
        if (p.x > bx) bx = p.x;
        if (p.y > by) by = p.y;
    }
    *x1 = ax;
    *y1 = ay;
    *x2 = bx;
    *y2 = by;
}

void GCompoundShape::ExpandPathBounds(const SPath& path, float* x1, float* y1, float* x2, float* y2)
{
    for (unsigned i = 0; i < path.VertexCount; ++i) {
        const GPointType& p = path.GetVertex(i);
        if (p.x < *x1) *x1 = p.x;
        if (p.y < *y1) *y1 = p.y;
        if (p.x > *x2) *x2 = p.x;
        if (p.y > *y2) *y2 = p.y;
    }
}

bool GCompoundShape::PointInShape(float x, float y, bool nonZero) const
{
    int acc = 0;
    for (unsigned pi = 0; pi < Paths.GetSize(); ++pi) {
        const SPath& path = Paths[pi];
        if (path.LeftStyle == path.RightStyle || path.VertexCount < 2) continue;
        for (unsigned i = 1; i < path.VertexCount; ++i) {
            const GPointType& a = path.GetVertex(i - 1);
            const GPointType& b = path.GetVertex(i);
            if (a.y == b.y) continue;
            const GPointType& lo = a.y < b.y ? a : b;
            const GPointType& hi = a.y < b.y ? b : a;
            const int dir = a.y < b.y ? 1 : -1;
            if (!(lo.y <= y && y < hi.y)) continue;
            if (!((x - hi.x) * (hi.y - lo.y) - (y - hi.y) * (hi.x - lo.x) > 0)) continue;
            if (nonZero) {
                if (path.LeftStyle >= 0) acc += (path.LeftStyle + 1) * dir;
                if (path.RightStyle >= 0) acc -= (path.RightStyle + 1) * dir;
            } else {
                if (path.LeftStyle >= 0) acc ^= 1;
                if (path.RightStyle >= 0) acc ^= 1;
            }
        }
    }
    return acc != 0;
}

void GCompoundShape::RemoveShortSegments(float minLength)
{
    for (unsigned pi = 0; pi < Paths.GetSize(); ++pi) {
        const SPath& path = Paths[pi];
        if (path.VertexCount <= 2) continue;
        const unsigned first = path.FirstVertex, n = path.VertexCount;
        GPointType prev = Vertices[first];
        for (unsigned i = 1; i + 1 < n; ++i) {
            GPointType& p = Vertices[first + i];
            if (std::fabs(p.x - prev.x) + std::fabs(p.y - prev.y) < minLength)
                p = prev;
            else
                prev = p;
        }
        const GPointType& last = Vertices[first + n - 1];
        GPointType& beforeLast = Vertices[first + n - 2];
        if (std::fabs(last.x - beforeLast.x) + std::fabs(last.y - beforeLast.y) < minLength) beforeLast = last;
    }
}

void GCompoundShape::ScaleAndTranslate(float sx, float sy, float tx, float ty)
{
    for (unsigned i = 0; i < Vertices.GetSize(); ++i) {
        GPointType& p = Vertices[i];
        p.x = p.x * sx + tx;
        p.y = p.y * sy + ty;
    }
}

bool GCompoundShape::PathsEqual(const SPath& a, const SPath& b)
{
    if (a.VertexCount != b.VertexCount) return false;
    for (unsigned i = 0; i < a.VertexCount; ++i) {
        const GPointType& p = a.GetVertex(i);
        const GPointType& q = b.GetVertex(i);
        if (!(p.x == q.x) || !(p.y == q.y)) return false;
    }
    return true;
}

void GCompoundShape::Clear()
{
    Vertices.Clear();
    Paths.Clear();
    Vertices.ClearFailed();
    Paths.ClearFailed();
    pCurPath = nullptr;
    LowestFillStyle = 2147483647;
    HighestFillStyle = -2147483647;
    X1 = Y1 = 1;
    X2 = Y2 = 0;
}

void GCompoundShape::ClearAndRelease()
{
    Clear();
    Vertices.ClearAndRelease();
    Paths.ClearAndRelease();
}

unsigned GCompoundShape::GetNumBytes() const { return Vertices.GetNumBytes() + Paths.GetNumBytes(); }
