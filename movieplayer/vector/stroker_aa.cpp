#include "movieplayer/vector/stroker_aa.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr float StrokerAaPi = 3.14159265f;
constexpr float StrokerAaTwoPi = 6.2831855f;

inline GPointType P(float x, float y)
{
    return {x, y};
}
inline GPointType operator+(GPointType a, GPointType b)
{
    return {a.x + b.x, a.y + b.y};
}
inline GPointType operator-(GPointType a, GPointType b)
{
    return {a.x - b.x, a.y - b.y};
}
inline GPointType operator*(GPointType a, float k)
{
    return {a.x * k, a.y * k};
}
inline float Len(GPointType a)
{
    return std::sqrt(a.x * a.x + a.y * a.y);
}
inline GPointType Pos(const GStrokeVertexType& v)
{
    return {v.x, v.y};
}

// Unit normal of A->B for a segment of length len.
inline GPointType Normal(const GStrokeVertexType& a, const GStrokeVertexType& b, float len)
{
    return {(b.y - a.y) / len, (a.x - b.x) / len};
}

bool StrokerAaIntersect(GPointType p0, GPointType p1, GPointType p2, GPointType p3, float eps, GPointType* out)
{
    const float den = (p3.y - p2.y) * (p1.x - p0.x) - (p3.x - p2.x) * (p1.y - p0.y);
    if (!(std::fabs(den) >= eps)) return false;
    const float t = ((p0.y - p2.y) * (p3.x - p2.x) - (p0.x - p2.x) * (p3.y - p2.y)) / den;
    *out = p0 + (p1 - p0) * t;
    return true;
}

}  // namespace

void GStrokerAA::clearOutput()
{
    Path.ClearPath();
    Vertices.Clear();
    Triangles.Clear();
}

void GStrokerAA::ClearAndRelease()
{
    Triangles.ClearAndRelease();
    Vertices.ClearAndRelease();
    Path.ClearAndReleasePath();
}

unsigned GStrokerAA::addVertex(GPointType p, int style)
{
    Vertices.PushBack({p.x, p.y, style});
    return Vertices.GetSize() - 1;
}

void GStrokerAA::addTriangle(unsigned v1, unsigned v2, unsigned v3)
{
    Triangles.PushBack({v1, v2, v3});
}

void GStrokerAA::Tessellate(const GCompoundShape& shape, int lineStyle)
{
    clearOutput();
    for (unsigned pi = 0; pi < shape.GetNumPaths(); ++pi) {
        const GCompoundShape::SPath& p = shape.GetPath(pi);
        if ((lineStyle >= 0 && p.LineStyle != lineStyle) || p.VertexCount == 0) continue;
        const GPointType& first = p.GetVertex(0);
        unsigned from = 0;
        if (Path.GetSize()) {
            const GStrokeVertexType& last = Path[Path.GetSize() - 1];
            if (Len(P(first.x - last.x, first.y - last.y)) <= GStrokePath::StrokeEpsilon) {
                from = 1;
            } else {
                Path.ClosePath(false);
                tessellate();
                Path.ClearPath();
            }
        }
        for (unsigned i = from; i < p.VertexCount; ++i) Path.AddPoint(p.GetVertex(i).x, p.GetVertex(i).y);
    }
    if (Path.GetSize() >= 2) {
        Path.ClosePath(false);
        tessellate();
    }
}

void GStrokerAA::Tessellate(const GCompoundShape::SPath& path)
{
    clearOutput();
    for (unsigned i = 0; i < path.VertexCount; ++i) Path.AddPoint(path.GetVertex(i).x, path.GetVertex(i).y);
    Path.ClosePath(false);
    tessellate();
}

void GStrokerAA::calcWidths(WidthsType& w) const
{
    w.SolidLeft = SolidWidthLeft > 0 ? SolidWidthLeft : 0;
    w.SolidRight = SolidWidthRight > 0 ? SolidWidthRight : 0;
    w.SolidMean = (w.SolidLeft + w.SolidRight) * 0.5f;
    w.TotalLeft = w.SolidLeft + AaWidthLeft;
    w.TotalRight = w.SolidRight + AaWidthRight;
    w.TotalMean = (w.TotalLeft + w.TotalRight) * 0.5f;
    if (w.TotalLeft < w.TotalRight)
        w.WidthRatio = w.TotalRight > 0 ? w.TotalLeft / w.TotalRight : 0;
    else
        w.WidthRatio = w.TotalLeft > 0 ? w.TotalRight / w.TotalLeft : 0;
    w.SolidCoefLeft = w.TotalLeft != 0 ? w.SolidLeft / w.TotalLeft : 1;
    w.SolidCoefRight = w.TotalRight != 0 ? w.SolidRight / w.TotalRight : 1;
    w.SolidLimitLeft = MiterLimit * w.SolidLeft;
    w.SolidLimitRight = MiterLimit * w.SolidRight;
    w.TotalLimitLeft = w.TotalLeft * MiterLimit;
    w.TotalLimitRight = w.TotalRight * MiterLimit;
    w.HasSolidLeft = w.SolidLeft > 0;
    w.HasSolidRight = w.SolidRight > 0;
    w.HasAaLeft = AaWidthLeft > 0;
    w.HasAaRight = AaWidthRight > 0;
    w.HasSolid = w.SolidLeft > 0 || w.SolidRight > 0 || StyleLeft != StyleRight;
    w.RightWider = w.TotalLeft < w.TotalRight;
}

void GStrokerAA::calcInitialJoinParam(const GStrokeVertexType& a, const GStrokeVertexType& b, const WidthsType& w,
                                      JoinParamType& jp) const
{
    const GPointType n = Normal(a, b, a.dist);
    jp.nextSL = n * w.SolidLeft;
    jp.nextTL = n * w.TotalLeft;
    jp.nextSR = n * w.SolidRight;
    jp.nextTR = n * w.TotalRight;
    jp.nextMiter.left = Pos(a) - n * w.TotalLeft;
    jp.nextMiter.right = Pos(a) + n * w.TotalRight;
    jp.nextMiter.leftDist = w.TotalLeft;
    jp.nextMiter.rightDist = w.TotalRight;
    jp.nextLimL = jp.nextLimR = false;
    jp.nextTurn = false;
    jp.nextOverlap = false;
}

void GStrokerAA::calcJoinParam(const GStrokeVertexType& a, const GStrokeVertexType& b, const GStrokeVertexType& c,
                               const WidthsType& w, JoinParamType& jp) const
{
    const GPointType A = Pos(a), B = Pos(b), C = Pos(c);
    jp.inSL = jp.outSL;
    jp.inTL = jp.outTL;
    jp.outSL = jp.nextSL;
    jp.outTL = jp.nextTL;
    jp.inSR = jp.outSR;
    jp.inTR = jp.outTR;
    jp.outSR = jp.nextSR;
    jp.outTR = jp.nextTR;
    jp.prevMiter = jp.curMiter;
    jp.curMiter = jp.nextMiter;
    jp.prevLimL = jp.curLimL;
    jp.prevLimR = jp.curLimR;
    jp.curLimL = jp.nextLimL;
    jp.curLimR = jp.nextLimR;

    const GPointType n = Normal(b, c, b.dist);
    jp.nextSL = n * w.SolidLeft;
    jp.nextTL = n * w.TotalLeft;
    jp.nextSR = n * w.SolidRight;
    jp.nextTR = n * w.TotalRight;

    const float epsilon = (b.dist + c.dist) * 0.01f;

    if (!w.RightWider) {
        jp.bevTL = Len((jp.inTL + jp.outTL) * 0.5f);
        jp.bevSL = jp.bevTL * w.SolidCoefLeft;
        jp.bevTR = jp.bevTL * w.WidthRatio;
        jp.bevSR = jp.bevTR * w.SolidCoefRight;
    } else {
        jp.bevTR = Len((jp.inTR + jp.outTR) * 0.5f);
        jp.bevSR = jp.bevTR * w.SolidCoefRight;
        jp.bevTL = jp.bevTR * w.WidthRatio;
        jp.bevSL = jp.bevTL * w.SolidCoefLeft;
    }

    GPointType m;
    bool valid;
    if (!w.RightWider) {
        valid = StrokerAaIntersect(A - jp.outTL, B - jp.outTL, B - jp.nextTL, C - jp.nextTL, epsilon, &m);
        if (valid) {
            jp.nextMiter.left = m;
            jp.nextMiter.leftDist = Len(m - B);
            jp.nextMiter.rightDist = jp.nextMiter.leftDist * w.WidthRatio;
            jp.nextMiter.right = B - (m - B) * w.WidthRatio;
        }
    } else {
        valid = StrokerAaIntersect(A + jp.outTR, B + jp.outTR, B + jp.nextTR, C + jp.nextTR, epsilon, &m);
        if (valid) {
            jp.nextMiter.right = m;
            jp.nextMiter.rightDist = Len(m - B);
            jp.nextMiter.leftDist = jp.nextMiter.rightDist * w.WidthRatio;
            jp.nextMiter.left = B - (m - B) * w.WidthRatio;
        }
    }
    if (valid) jp.nextLimL = jp.nextLimR = false;

    jp.prevTurn = jp.curTurn;
    jp.curTurn = jp.nextTurn;
    jp.nextTurn = (C.x - B.x) * (B.y - A.y) - (C.y - B.y) * (B.x - A.x) > 0;

    if (!valid) {
        const GPointType Q = !w.RightWider ? B - jp.outTL : B + jp.outTR;
        const float sA = (Q.x - B.x) * (B.y - A.y) - (Q.y - B.y) * (B.x - A.x);
        const float sC = (Q.x - C.x) * (C.y - B.y) - (Q.y - C.y) * (C.x - B.x);
        if ((sA >= 0) == (sC < 0)) {
            // Folds back: the outer corner goes far beyond the fold so the
            // miter limit always triggers; the inner one is limited.
            const GPointType F = B + (B - (A + C) * 0.5f) * 1024.0f;
            if (jp.nextTurn) {
                jp.nextMiter.right = B + jp.outTR;
                jp.nextMiter.rightDist = w.TotalLimitRight;
                jp.nextLimR = true;
                jp.nextMiter.left = F;
                jp.nextMiter.leftDist = Len(F - B);
                jp.nextLimL = false;
            } else {
                jp.nextMiter.left = B - jp.outTL;
                jp.nextMiter.leftDist = w.TotalLimitLeft;
                jp.nextLimL = true;
                jp.nextMiter.right = F;
                jp.nextMiter.rightDist = Len(F - B);
                jp.nextLimR = false;
            }
        } else {
            jp.nextMiter.left = B - jp.outTL;
            jp.nextMiter.leftDist = w.TotalLimitLeft;
            jp.nextMiter.right = B + jp.outTR;
            jp.nextMiter.rightDist = w.TotalLimitRight;
            jp.nextLimL = jp.nextLimR = false;
        }
    }

    jp.curOverlap = jp.nextOverlap;
    jp.nextOverlap = jp.curTurn ? jp.curLimR : jp.curLimL;
    if (!jp.nextOverlap)
        jp.nextOverlap = MitersIntersect(jp.curMiter.left.x, jp.curMiter.left.y, jp.curMiter.right.x,
                                         jp.curMiter.right.y, jp.nextMiter.left.x, jp.nextMiter.left.y,
                                         jp.nextMiter.right.x, jp.nextMiter.right.y, epsilon);

    jp.solidMiter.left = A + (jp.curMiter.left - A) * w.SolidCoefLeft;
    jp.solidMiter.right = A + (jp.curMiter.right - A) * w.SolidCoefRight;
    jp.solidMiter.leftDist = jp.curMiter.leftDist * w.SolidCoefLeft;
    jp.solidMiter.rightDist = jp.curMiter.rightDist * w.SolidCoefRight;
}

bool GStrokerAA::MitersIntersect(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                 float epsilon)
{
    const float den = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
    if (std::fabs(den) < epsilon) return true;
    const float ua = ((x4 - x3) * (y1 - y3) - (y4 - y3) * (x1 - x3)) / den;
    const float ub = ((x2 - x1) * (y1 - y3) - (y2 - y1) * (x1 - x3)) / den;
    return ua >= 0 && ua <= 1 && ub >= 0 && ub <= 1;
}

void GStrokerAA::stripStep(GPointType ls, GPointType lo, GPointType rs, GPointType ro, const WidthsType& w)
{
    const unsigned a = LastSolidLeft, b = LastFringeLeft, c = LastSolidRight, d = LastFringeRight;
    const unsigned a2 = addVertex(ls, StyleLeft);
    const unsigned b2 = w.HasAaLeft ? addVertex(lo, -1) : a2;
    const unsigned c2 = w.HasSolid ? addVertex(rs, StyleRight) : a2;
    const unsigned d2 = w.HasAaRight ? addVertex(ro, -1) : c2;
    if (w.HasSolidLeft || w.HasSolidRight) {
        addTriangle(a, c2, a2);
        addTriangle(a, c, c2);
    }
    if (w.HasAaLeft) {
        addTriangle(b, a, a2);
        addTriangle(b, a2, b2);
    }
    if (w.HasAaRight) {
        addTriangle(c, d2, c2);
        addTriangle(c, d, d2);
    }
    LastSolidLeft = a2;
    LastSolidRight = c2;
    LastFringeLeft = b2;
    LastFringeRight = d2;
}

void GStrokerAA::mirroredStripStep(GPointType rs, GPointType ro, GPointType ls, GPointType lo, const WidthsType& w)
{
    const unsigned a = LastSolidLeft, b = LastFringeLeft, c = LastSolidRight, d = LastFringeRight;
    const unsigned c2 = addVertex(rs, StyleRight);
    const unsigned d2 = w.HasAaRight ? addVertex(ro, -1) : c2;
    const unsigned a2 = w.HasSolid ? addVertex(ls, StyleLeft) : c2;
    const unsigned b2 = w.HasAaLeft ? addVertex(lo, -1) : a2;
    if (w.HasSolidLeft || w.HasSolidRight) {
        addTriangle(c, c2, a2);
        addTriangle(c, a2, a);
    }
    if (w.HasAaRight) {
        addTriangle(d, c2, c);
        addTriangle(d, d2, c2);
    }
    if (w.HasAaLeft) {
        addTriangle(a, a2, b2);
        addTriangle(a, b2, b);
    }
    LastSolidLeft = a2;
    LastSolidRight = c2;
    LastFringeLeft = b2;
    LastFringeRight = d2;
}

void GStrokerAA::innerRestart(GPointType v, const WidthsType& w, const JoinParamType& jp)
{
    if (!jp.curTurn) {
        LastSolidLeft = addVertex(v - jp.outSL, StyleLeft);
        if (w.HasAaLeft) LastFringeLeft = addVertex(v - jp.outTL, -1);
    } else {
        LastSolidRight = addVertex(v + jp.outSR, StyleRight);
        if (w.HasAaRight) LastFringeRight = addVertex(v + jp.outTR, -1);
    }
}

void GStrokerAA::calcJoin(const GStrokeVertexType& a, const GStrokeVertexType& b, const GStrokeVertexType& c,
                          const WidthsType& w, JoinParamType& jp)
{
    calcJoinParam(a, b, c, w, jp);
    switch (LineJoin) {
        case GStrokerTypes::RoundJoin:
            calcRoundJoin(Pos(a), w, jp);
            break;
        case GStrokerTypes::MiterJoin:
        case GStrokerTypes::MiterBevelJoin:
        case GStrokerTypes::MiterRoundJoin:
            calcMiterJoin(Pos(a), w, jp, LineJoin);
            break;
        case GStrokerTypes::BevelJoin:
            calcBevelJoin(Pos(a), w, jp, GStrokerTypes::BevelJoin);
            break;
        default:
            break;
    }
}

void GStrokerAA::calcButtJoin(const GStrokeVertexType& a, const GStrokeVertexType& b, float len, const WidthsType& w)
{
    const GPointType n = Normal(a, b, len), B = Pos(b);
    stripStep(B - n * w.SolidLeft, B - n * w.TotalLeft, B + n * w.SolidRight, B + n * w.TotalRight, w);
}

void GStrokerAA::calcCap(const GStrokeVertexType& a, const GStrokeVertexType& b, float len, const WidthsType& w,
                         bool end)
{
    // Any value but round is a butt end, so the slots are always set.
    if ((end ? EndLineCap : StartLineCap) == GStrokerTypes::RoundCap)
        calcRoundCap(a, b, len, w, end);
    else
        calcButtCap(a, b, len, w, end);
}

void GStrokerAA::calcMiterJoin(GPointType v, const WidthsType& w, const JoinParamType& jp, int type)
{
    const bool overlap = jp.curOverlap || jp.nextOverlap;
    const MiterType& M = jp.curMiter;
    if (!jp.curTurn) {
        if (w.TotalLimitRight < M.rightDist) {
            if (type == GStrokerTypes::MiterRoundJoin)
                calcRoundJoin(v, w, jp);
            else
                calcBevelJoin(v, w, jp, type);
            return;
        }
        const GPointType p = overlap ? v - jp.inTL : M.left;
        stripStep(v + (p - v) * w.SolidCoefLeft, p, v + (M.right - v) * w.SolidCoefRight, M.right, w);
    } else {
        if (w.TotalLimitLeft < M.leftDist) {
            if (type == GStrokerTypes::MiterRoundJoin)
                calcRoundJoin(v, w, jp);
            else
                calcBevelJoin(v, w, jp, type);
            return;
        }
        const GPointType p = overlap ? v + jp.inTR : M.right;
        stripStep(v + (M.left - v) * w.SolidCoefLeft, M.left, v + (p - v) * w.SolidCoefRight, p, w);
    }
    if (overlap) innerRestart(v, w, jp);
}

void GStrokerAA::calcBevelJoin(GPointType v, const WidthsType& w, const JoinParamType& jp, int type)
{
    const bool overlap = jp.curOverlap || jp.nextOverlap;
    const MiterType& M = jp.curMiter;
    const MiterType& S = jp.solidMiter;
    const float visible = Tolerance * 0.25f * 0.25f;
    if (!jp.curTurn) {
        const GPointType p = overlap ? v - jp.inTL : M.left;
        float dt = M.rightDist - jp.bevTR;
        if (dt == 0) dt = 1;
        float ks, kt;
        if (type == GStrokerTypes::MiterJoin) {
            float ds = S.rightDist - jp.bevSR;
            if (ds == 0) ds = 1;
            ks = ((w.SolidLimitRight - jp.bevSR) +
                  std::fmin(w.TotalLimitRight - jp.bevSR - w.TotalRight + w.SolidRight, ds)) /
                 (2 * ds);
            kt = ((w.SolidLimitRight - jp.bevTR + w.TotalRight - w.SolidRight) + (w.TotalLimitRight - jp.bevTR)) /
                 (2 * dt);
        } else {
            ks = 0;
            kt = (jp.bevSR + w.TotalRight - w.SolidRight - jp.bevTR) / dt;
        }
        const GPointType inS = v + jp.inSR, inT = v + jp.inTR;
        mirroredStripStep(inS + (S.right - inS) * ks, inT + (M.right - inT) * kt, v + (p - v) * w.SolidCoefLeft, p, w);
        if (overlap) innerRestart(v, w, jp);
        if (visible < w.TotalRight - jp.bevTR) {
            const unsigned a = LastSolidLeft, c = LastSolidRight, d = LastFringeRight;
            const GPointType outS = v + jp.outSR, outT = v + jp.outTR;
            const unsigned c2 = w.HasSolid ? addVertex(outS + (S.right - outS) * ks, StyleRight) : c;
            const unsigned d2 = w.HasAaRight ? addVertex(outT + (M.right - outT) * kt, -1) : c2;
            if (w.HasSolidRight) addTriangle(a, c, c2);
            if (w.HasAaRight) {
                addTriangle(c, d, c2);
                addTriangle(d, d2, c2);
            }
            LastSolidRight = c2;
            LastFringeRight = d2;
        }
    } else {
        const GPointType p = overlap ? v + jp.inTR : M.right;
        float dt = M.leftDist - jp.bevTL;
        if (dt == 0) dt = 1;
        float ks, kt;
        if (type == GStrokerTypes::MiterJoin) {
            float ds = S.leftDist - jp.bevSL;
            if (ds == 0) ds = 1;
            ks = ((w.SolidLimitLeft - jp.bevSL) +
                  std::fmin(w.TotalLimitLeft - jp.bevSL - w.TotalLeft + w.SolidLeft, ds)) /
                 (2 * ds);
            kt = ((w.SolidLimitLeft - jp.bevTL + w.TotalLeft - w.SolidLeft) + (w.TotalLimitLeft - jp.bevTL)) / (2 * dt);
        } else {
            ks = 0;
            kt = (jp.bevSL + w.TotalLeft - w.SolidLeft - jp.bevTL) / dt;
        }
        const GPointType inS = v - jp.inSL, inT = v - jp.inTL;
        stripStep(inS + (S.left - inS) * ks, inT + (M.left - inT) * kt, v + (p - v) * w.SolidCoefRight, p, w);
        if (overlap) innerRestart(v, w, jp);
        if (visible < w.TotalLeft - jp.bevTL) {
            const unsigned a = LastSolidLeft, b = LastFringeLeft, c = LastSolidRight;
            const GPointType outS = v - jp.outSL, outT = v - jp.outTL;
            const unsigned a2 = w.HasSolid ? addVertex(outS + (S.left - outS) * ks, StyleLeft) : a;
            const unsigned b2 = w.HasAaLeft ? addVertex(outT + (M.left - outT) * kt, -1) : a2;
            if (w.HasSolidLeft) addTriangle(c, a2, a);
            if (w.HasAaLeft) {
                addTriangle(a, a2, b);
                addTriangle(b, a2, b2);
            }
            LastSolidLeft = a2;
            LastFringeLeft = b2;
        }
    }
}

void GStrokerAA::calcRoundJoin(GPointType v, const WidthsType& w, const JoinParamType& jp)
{
    const bool overlap = jp.curOverlap || jp.nextOverlap;
    const MiterType& M = jp.curMiter;
    const float visible = Tolerance * 0.25f * 0.25f;
    if (!jp.curTurn) {
        const GPointType p = overlap ? v - jp.inTL : M.left;
        mirroredStripStep(v + jp.inSR, v + jp.inTR, v + (p - v) * w.SolidCoefLeft, p, w);
        if (overlap) innerRestart(v, w, jp);
        if (!(visible < w.TotalRight - jp.bevTR)) return;
        const float a1 = float(std::atan2(double(jp.inTR.y), double(jp.inTR.x)));
        float a2 = float(std::atan2(double(jp.outTR.y), double(jp.outTR.x)));
        if (a2 < a1) a2 += StrokerAaTwoPi;
        const unsigned count = GStrokerTypes::ArcSteps(a2 - a1, GStrokerTypes::ArcStep(w.TotalRight, Tolerance)) + 1;
        const float step = (a2 - a1) / float(count);
        float ang = a1;
        unsigned s = LastSolidRight;
        for (unsigned k = 1; k <= count; ++k) {
            ang += step;
            const GPointType dir = P(std::cos(ang), std::sin(ang));
            if (w.HasSolid) s = addVertex(v + dir * w.SolidRight, StyleRight);
            const unsigned f = w.HasAaRight ? addVertex(v + dir * w.TotalRight, -1) : s;
            const unsigned a = LastSolidLeft, c = LastSolidRight, d = LastFringeRight;
            if (w.HasSolidRight) addTriangle(a, c, s);
            if (w.HasAaRight) {
                addTriangle(c, d, s);
                addTriangle(d, f, s);
            }
            LastSolidRight = s;
            LastFringeRight = f;
        }
    } else {
        const GPointType p = overlap ? v + jp.inTR : M.right;
        stripStep(v - jp.inSL, v - jp.inTL, v + (p - v) * w.SolidCoefRight, p, w);
        if (overlap) innerRestart(v, w, jp);
        if (!(visible < w.TotalLeft - jp.bevTL)) return;
        const float a1 = float(std::atan2(double(-jp.inTL.y), double(-jp.inTL.x)));
        float a2 = float(std::atan2(double(-jp.outTL.y), double(-jp.outTL.x)));
        if (a1 < a2) a2 -= StrokerAaTwoPi;
        const unsigned count = GStrokerTypes::ArcSteps(a1 - a2, GStrokerTypes::ArcStep(w.TotalLeft, Tolerance)) + 1;
        const float step = (a1 - a2) / float(count);
        float ang = a1;
        unsigned s = LastSolidLeft;
        for (unsigned k = 1; k <= count; ++k) {
            ang -= step;
            const GPointType dir = P(std::cos(ang), std::sin(ang));
            if (w.HasSolid) s = addVertex(v + dir * w.SolidLeft, StyleLeft);
            const unsigned f = w.HasAaLeft ? addVertex(v + dir * w.TotalLeft, -1) : s;
            const unsigned a = LastSolidLeft, b = LastFringeLeft, c = LastSolidRight;
            if (w.HasSolidLeft) addTriangle(c, s, a);
            if (w.HasAaLeft) {
                addTriangle(a, s, b);
                addTriangle(b, s, f);
            }
            LastSolidLeft = s;
            LastFringeLeft = f;
        }
    }
}

void GStrokerAA::calcButtCap(const GStrokeVertexType& a, const GStrokeVertexType& b, float len, const WidthsType& w,
                             bool end)
{
    const float wLs = end ? w.SolidRight : w.SolidLeft, wRs = end ? w.SolidLeft : w.SolidRight;
    const float wLt = end ? w.TotalRight : w.TotalLeft, wRt = end ? w.TotalLeft : w.TotalRight;
    const bool f1 = end ? w.HasAaRight : w.HasAaLeft, f2 = end ? w.HasAaLeft : w.HasAaRight;
    const GPointType n = Normal(a, b, len), A = Pos(a);
    const GPointType Ls = n * wLs, Rs = n * wRs, Lt = n * wLt, Rt = n * wRt;
    const bool fringe = w.HasAaLeft || w.HasAaRight;
    unsigned e1 = 0, e2 = 0, e3 = 0, e4 = 0;
    if (fringe) {
        const GPointType e = P(((Rt.y - Rs.y) + (Lt.y - Ls.y)) * 0.5f, ((Rs.x - Rt.x) + (Ls.x - Lt.x)) * 0.5f);
        e1 = addVertex(A - Ls + e, -1);
        e2 = w.HasSolid ? addVertex(A + Rs + e, -1) : e1;
        e3 = f1 ? addVertex(A - Lt + e, -1) : e1;
        e4 = f2 ? addVertex(A + Rt + e, -1) : e2;
    }
    if (!end) {
        LastSolidLeft = addVertex(A - Ls, StyleLeft);
        LastFringeLeft = w.HasAaLeft ? addVertex(A - Lt, -1) : LastSolidLeft;
        LastSolidRight = w.HasSolid ? addVertex(A + Rs, StyleRight) : LastSolidLeft;
        LastFringeRight = w.HasAaRight ? addVertex(A + Rt, -1) : LastSolidRight;
    } else {
        std::swap(LastSolidLeft, LastSolidRight);
        std::swap(LastFringeLeft, LastFringeRight);
    }
    const unsigned sa = LastSolidLeft, sb = LastFringeLeft, sc = LastSolidRight, sd = LastFringeRight;
    if (fringe && (w.HasSolidLeft || w.HasSolidRight)) {
        addTriangle(e1, e2, sa);
        addTriangle(sa, e2, sc);
    }
    if (f1) {
        addTriangle(sa, sb, e3);
        addTriangle(sa, e3, e1);
    }
    if (f2) {
        addTriangle(sc, e4, sd);
        addTriangle(sc, e2, e4);
    }
}

void GStrokerAA::calcRoundCap(const GStrokeVertexType& a, const GStrokeVertexType& b, float len, const WidthsType& w,
                              bool end)
{
    const float wLs = end ? w.SolidRight : w.SolidLeft, wRs = end ? w.SolidLeft : w.SolidRight;
    const float wLt = end ? w.TotalRight : w.TotalLeft, wRt = end ? w.TotalLeft : w.TotalRight;
    const GPointType n = Normal(a, b, len), A = Pos(a);
    const GPointType Lt = n * wLt;
    const bool fringe = w.HasAaLeft || w.HasAaRight;
    const float a1 = float(std::atan2(double(-Lt.y), double(-Lt.x)));
    const float span = StrokerAaPi;
    const unsigned count = GStrokerTypes::ArcSteps(span, GStrokerTypes::ArcStep(w.TotalMean, Tolerance)) + 1;
    if (!end) {
        const unsigned s0 = addVertex(A - n * wLs, StyleLeft);
        LastSolidLeft = LastSolidRight = s0;
        LastFringeLeft = LastFringeRight = fringe ? addVertex(A - Lt, -1) : s0;
    } else {
        LastSolidLeft = LastSolidRight;
        LastFringeLeft = LastFringeRight;
    }
    const GPointType solidCentre = A + n * ((wRs - wLs) * 0.5f);
    const GPointType fringeCentre = A + (n * wRt - Lt) * 0.5f;
    const float step = span / float(count);
    float ang = a1;
    for (unsigned k = 1; k <= count; ++k) {
        ang += step;
        const GPointType dir = P(std::cos(ang), std::sin(ang));
        const unsigned s =
            w.HasSolid ? addVertex(solidCentre + dir * w.SolidMean, end ? StyleLeft : StyleRight) : LastSolidLeft;
        const unsigned f = fringe ? addVertex(fringeCentre + dir * w.TotalMean, -1) : s;
        const unsigned sa = LastSolidLeft, sb = LastFringeLeft, sc = LastSolidRight, sd = LastFringeRight;
        if (!end) {
            if (w.HasSolidLeft || w.HasSolidRight) addTriangle(sa, sc, s);
            if (fringe) {
                addTriangle(sc, sd, f);
                addTriangle(sc, f, s);
            }
            LastSolidRight = s;
            LastFringeRight = f;
        } else {
            if (w.HasSolidLeft || w.HasSolidRight) addTriangle(sa, s, sc);
            if (fringe) {
                addTriangle(sa, sb, f);
                addTriangle(sa, f, s);
            }
            LastSolidLeft = s;
            LastFringeLeft = f;
        }
    }
}

void GStrokerAA::tessellate()
{
    LastSolidLeft = PlaceholderSolidLeft;
    LastSolidRight = PlaceholderSolidRight;
    LastFringeLeft = PlaceholderFringeLeft;
    LastFringeRight = PlaceholderFringeRight;
    WidthsType w;
    calcWidths(w);
    // Without a positive total width there is nothing to draw, and the width
    // ratio would be 0 / 0.
    if (!(w.TotalLeft + w.TotalRight > 0) || !(w.TotalLeft >= 0) || !(w.TotalRight >= 0)) return;
    JoinParamType jp;
    memset(&jp, 0, sizeof(jp));
    GStrokePath& v = Path;
    const unsigned n = v.GetSize();
    if (!v.Closed && n >= 2) {
        const float half = (SolidWidthLeft + SolidWidthRight) * 0.5f;
        if (StartLineCap == GStrokerTypes::SquareCap) {
            const float k = half / v[0].dist;
            v[0].x -= (v[1].x - v[0].x) * k;
            v[0].y -= (v[1].y - v[0].y) * k;
            v[0].dist += half;
        }
        if (EndLineCap == GStrokerTypes::SquareCap) {
            const float k = half / v[n - 2].dist;
            v[n - 1].x += (v[n - 1].x - v[n - 2].x) * k;
            v[n - 1].y += (v[n - 1].y - v[n - 2].y) * k;
            v[n - 2].dist += half;
        }
        calcCap(v[0], v[1], v[0].dist, w, false);
        if (n > 2) {
            calcInitialJoinParam(v[0], v[1], w, jp);
            calcJoinParam(v[0], v[1], v[2], w, jp);
            for (unsigned i = 1; i + 3 <= n; ++i) calcJoin(v[i], v[i + 1], v[i + 2], w, jp);
            // The last vertex's own dist measures the way back to the first
            // vertex; the straight continuation beyond it has the last
            // segment's length.
            GStrokeVertexType last = v[n - 1];
            last.dist = v[n - 2].dist;
            const GStrokeVertexType x = {2 * last.x - v[n - 2].x, 2 * last.y - v[n - 2].y, v[n - 2].dist};
            calcJoin(v[n - 2], last, x, w, jp);
        }
        calcButtJoin(v[n - 2], v[n - 1], v[n - 2].dist, w);
        calcCap(v[n - 1], v[n - 2], v[n - 2].dist, w, true);
        return;
    }
    if (v.Closed && n > 2) {
        calcJoinParam(v[n - 2], v[n - 1], v[0], w, jp);
        calcJoinParam(v[n - 1], v[0], v[1], w, jp);
        const unsigned first = Triangles.GetSize();
        for (unsigned i = 0; i < n; ++i) calcJoin(v[i], v[(i + 1) % n], v[(i + 2) % n], w, jp);
        // The first join connected to vertices that only exist now.
        const unsigned finals[4] = {LastSolidLeft, LastSolidRight, LastFringeLeft, LastFringeRight};
        auto fix = [&finals](unsigned& idx) {
            if (idx >= PlaceholderSolidLeft) idx = finals[idx - PlaceholderSolidLeft];
        };
        for (unsigned t = first; t < Triangles.GetSize(); ++t) {
            TriangleType& tri = Triangles[t];
            fix(tri.v1);
            fix(tri.v2);
            fix(tri.v3);
        }
    }
}
