#pragma once

// Glyph outlines from FreeType into packed shapes: contours of lines and
// quadratic curves, with cubic segments approximated by quadratics.

#include <cmath>
#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "movieplayer/shape/shape.h"
#include "movieplayer/vector/path_data.h"

// A copy of FreeType's outline record: points in 26.6, y up; the low two
// bits of a tag say on-curve (1), conic control (0) or cubic control (2).
struct GMvFTOutline {
    short ContourCount = 0;
    short PointCount = 0;
    const FT_Vector* pPoints = nullptr;
    const unsigned char* pTags = nullptr;
    const short* pContours = nullptr;
    int Flags = 0;

    static GMvFTOutline FromFreeType(const FT_Outline& o)
    {
        GMvFTOutline r;
        r.ContourCount = o.n_contours;
        r.PointCount = o.n_points;
        r.pPoints = o.points;
        r.pTags = reinterpret_cast<const unsigned char*>(o.tags);
        r.pContours = o.contours;
        r.Flags = o.flags;
        return r;
    }
};

// A glyph outline shape: the hinted size is 0 for 1024-em units, otherwise
// the pixel size whose twips the coordinates are in.
class GMvGlyphShapeFT2 : public GMvShapeNoStyles {
public:
    GMvGlyphShapeFT2(uint16_t pageSize, uint8_t hintedSize) : GMvShapeNoStyles(pageSize), HintedGlyphSize(hintedSize)
    {
        // The glyph caches read the hinted size from the shape's own byte.
        GlyphParam = hintedSize;
    }
    uint8_t GetHintedGlyphSize() const { return HintedGlyphSize; }

private:
    uint8_t HintedGlyphSize;
};

namespace GMath2D {

struct CubicCoordType {
    float x1, y1, x2, y2, x3, y3, x4, y4;
};

// Halving stops here even when the error estimate does not shrink (NaN or
// huge coordinates); the last piece is sent as it is.
constexpr int MaxCubicSubdivisionDepth = 16;

// Saturating float to int: the packer works in integers and NaN or huge
// values must not reach an undefined conversion.
inline int32_t CubicCoordToInt(float v)
{
    if (!(v == v)) return 0;
    if (v >= 536870912.0f) return 536870912;
    if (v <= -536870912.0f) return -536870912;
    return int32_t(v);
}

inline void SubdivideCubicCurve(const CubicCoordType& c, float t, CubicCoordType* first, CubicCoordType* second)
{
    const float x12 = c.x1 + (c.x2 - c.x1) * t, y12 = c.y1 + (c.y2 - c.y1) * t;
    const float x23 = c.x2 + (c.x3 - c.x2) * t, y23 = c.y2 + (c.y3 - c.y2) * t;
    const float x34 = c.x3 + (c.x4 - c.x3) * t, y34 = c.y3 + (c.y4 - c.y3) * t;
    const float x123 = x12 + (x23 - x12) * t, y123 = y12 + (y23 - y12) * t;
    const float x234 = x23 + (x34 - x23) * t, y234 = y23 + (y34 - y23) * t;
    const float x1234 = x123 + (x234 - x123) * t, y1234 = y123 + (y234 - y123) * t;
    const CubicCoordType a{c.x1, c.y1, x12, y12, x123, y123, x1234, y1234};
    const CubicCoordType b{x1234, y1234, x234, y234, x34, y34, c.x4, c.y4};
    *first = a;
    *second = b;
}

template <class Sink>
void SubdivideCubicToQuadraticDepth(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                                    Sink& sink, float tolerance, int depth)
{
    float cx, cy;
    const float den = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
    if (std::fabs(den) < tolerance) {
        cx = (x2 + x3) * 0.5f;
        cy = (y2 + y3) * 0.5f;
    } else {
        const float u = ((x4 - x3) * (y1 - y3) - (y4 - y3) * (x1 - x3)) / den;
        cx = x1 + u * (x2 - x1);
        cy = y1 + u * (y2 - y1);
    }
    const float x12 = (x1 + x2) * 0.5f, y12 = (y1 + y2) * 0.5f;
    const float x23 = (x2 + x3) * 0.5f, y23 = (y2 + y3) * 0.5f;
    const float x34 = (x3 + x4) * 0.5f, y34 = (y3 + y4) * 0.5f;
    const float x123 = (x12 + x23) * 0.5f, y123 = (y12 + y23) * 0.5f;
    const float x234 = (x23 + x34) * 0.5f, y234 = (y23 + y34) * 0.5f;
    const float mx = (x123 + x234) * 0.5f, my = (y123 + y234) * 0.5f;
    const float qx = ((x1 + cx) * 0.5f + (x4 + cx) * 0.5f) * 0.5f;
    const float qy = ((y1 + cy) * 0.5f + (y4 + cy) * 0.5f) * 0.5f;

    const float chord = std::sqrt((x4 - x1) * (x4 - x1) + (y4 - y1) * (y4 - y1));
    float e1, e2;
    if (chord == 0) {
        e1 = std::sqrt((qx - x1) * (qx - x1) + (qy - y1) * (qy - y1));
        e2 = std::sqrt((mx - x1) * (mx - x1) + (my - y1) * (my - y1));
    } else {
        e1 = ((qx - x4) * (y4 - y1) - (qy - y4) * (x4 - x1)) / chord;
        e2 = ((mx - x4) * (y4 - y1) - (my - y4) * (x4 - x1)) / chord;
    }
    const float tl = std::sqrt((x234 - x123) * (x234 - x123) + (y234 - y123) * (y234 - y123));
    float e3;
    if (tl == 0)
        e3 = std::sqrt((qx - x123) * (qx - x123) + (qy - y123) * (qy - y123));
    else
        e3 = ((y234 - y123) * (qx - x234) - (x234 - x123) * (qy - y234)) / tl;

    if (tolerance > std::fabs(std::fabs(e1) - std::fabs(e2)) + std::fabs(e3) || depth >= MaxCubicSubdivisionDepth) {
        sink.CurveToAbs(CubicCoordToInt(cx), CubicCoordToInt(cy), CubicCoordToInt(x4), CubicCoordToInt(y4));
        return;
    }
    SubdivideCubicToQuadraticDepth(x1, y1, x12, y12, x123, y123, mx, my, sink, tolerance, depth + 1);
    SubdivideCubicToQuadraticDepth(mx, my, x234, y234, x34, y34, x4, y4, sink, tolerance, depth + 1);
}

template <class Sink>
void SubdivideCubicToQuadratic(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                               Sink& sink, float tolerance)
{
    SubdivideCubicToQuadraticDepth(x1, y1, x2, y2, x3, y3, x4, y4, sink, tolerance, 0);
}

// Cuts the cubic at its inflections so every piece bends one way, then
// approximates each piece.
template <class Sink>
void CubicToQuadratic(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, Sink& sink,
                      float tolerance)
{
    const float ax = -x1 + 3 * x2 - 3 * x3 + x4, ay = -y1 + 3 * y2 - 3 * y3 + y4;
    const float bx = 3 * x1 - 6 * x2 + 3 * x3, by = 3 * y1 - 6 * y2 + 3 * y3;
    const float cx = 3 * x2 - 3 * x1, cy = 3 * y2 - 3 * y1;
    const float e = ay * bx - ax * by;
    float t1 = -1, t2 = -1;
    if (e != 0) {
        const float tc = -0.5f * (ay * cx - ax * cy) / e;
        const float d = tc * tc + (by * cx - bx * cy) / (-3 * e);
        if (d >= 0) {
            const float r = std::sqrt(d);
            t1 = tc - r;
            t2 = tc + r;
        }
    } else {
        // With a and b parallel the inflection condition is linear in t; an
        // S-curve symmetric about its middle has its one inflection there.
        const float ca = cx * ay - cy * ax;
        if (ca != 0) t1 = -(cx * by - cy * bx) / (3 * ca);
    }
    const bool in1 = t1 > 0 && t1<1, in2 = t2> 0 && t2 < 1;
    const CubicCoordType whole{x1, y1, x2, y2, x3, y3, x4, y4};
    CubicCoordType pieces[3];
    int count = 1;
    pieces[0] = whole;
    if (in1 && in2) {
        const float lo = t1 < t2 ? t1 : t2, hi = t1 < t2 ? t2 : t1;
        CubicCoordType rest;
        SubdivideCubicCurve(whole, lo, &pieces[0], &rest);
        SubdivideCubicCurve(rest, (hi - lo) / (1 - lo), &pieces[1], &pieces[2]);
        count = 3;
    } else if (in1 || in2) {
        SubdivideCubicCurve(whole, in1 ? t1 : t2, &pieces[0], &pieces[1]);
        count = 2;
    }
    for (int i = 0; i < count; ++i) {
        const CubicCoordType& p = pieces[i];
        SubdivideCubicToQuadratic(p.x1, p.y1, p.x2, p.y2, p.x3, p.y3, p.x4, p.y4, sink, tolerance);
    }
}

}  // namespace GMath2D

class GMvFT2Helper {
public:
    static GMvGlyphShapeFT2* CreateShape(uint16_t pageSize, uint8_t hintedSize)
    {
        return new GMvGlyphShapeFT2(pageSize, hintedSize);
    }
    static void ReleaseShape(GMvShapeNoStyles* shape)
    {
        if (shape) shape->Release();
    }
    // Appends the outline's contours to the shape. True when a contour was
    // packed and nothing was rejected.
    static bool decomposeGlyphOutline(const GMvFTOutline& outline, GMvGlyphShapeFT2* shape, unsigned unitsPerEm);
    // One cubic from the packer's current point; 26.6 input, y already negated.
    static void cubicToQuadratic(GMvPathPacker& packer, unsigned hintedSize, unsigned unitsPerEm, long x1, long y1,
                                 long x2, long y2, long x3, long y3);
};
