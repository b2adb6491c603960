#include "movieplayer/fonts/ft2_helper.h"

#include <climits>

namespace {

enum : unsigned { FtTagConic = 0, FtTagOn = 1, FtTagCubic = 2 };

// Coordinates far beyond any glyph are clamped so that the packer's
// differences cannot overflow.
constexpr int64_t FtCoordLimit = int64_t(1) << 29;

int32_t ftClampCoord(int64_t v)
{
    return int32_t(v < -FtCoordLimit ? -FtCoordLimit : (v > FtCoordLimit ? FtCoordLimit : v));
}

int32_t ftConvertCoord(long v, unsigned hintedSize)
{
    int64_t w = v;
    if (w < -(int64_t(1) << 40)) w = -(int64_t(1) << 40);
    if (w > (int64_t(1) << 40)) w = int64_t(1) << 40;
    return ftClampCoord(hintedSize == 0 ? (w >> 6) : ((w * 20) >> 6));
}

unsigned ftTag(const GMvFTOutline& o, int i)
{
    return o.pTags[i] & 3u;
}

long ftNeg(long v)
{
    return v == LONG_MIN ? LONG_MAX : -v;
}

long ftMid(long a, long b)
{
    return long((int64_t(a) + int64_t(b)) / 2);
}

}  // namespace

void GMvFT2Helper::cubicToQuadratic(GMvPathPacker& packer, unsigned hintedSize, unsigned unitsPerEm, long x1, long y1,
                                    long x2, long y2, long x3, long y3)
{
    const float tolerance =
        (hintedSize != 0 && unitsPerEm != 0) ? 2.0f * (float(hintedSize) * 20.0f / float(unitsPerEm)) : 2.0f;
    GMath2D::CubicToQuadratic(float(packer.LastX), float(packer.LastY), float(ftConvertCoord(x1, hintedSize)),
                              float(ftConvertCoord(y1, hintedSize)), float(ftConvertCoord(x2, hintedSize)),
                              float(ftConvertCoord(y2, hintedSize)), float(ftConvertCoord(x3, hintedSize)),
                              float(ftConvertCoord(y3, hintedSize)), packer, tolerance);
}

bool GMvFT2Helper::decomposeGlyphOutline(const GMvFTOutline& o, GMvGlyphShapeFT2* shape, unsigned unitsPerEm)
{
    if (!shape || o.ContourCount <= 0 || o.PointCount <= 0 || !o.pPoints || !o.pTags || !o.pContours) return false;
    const unsigned hs = shape->GetHintedGlyphSize();
    auto px = [&](int i) { return ftConvertCoord(o.pPoints[i].x, hs); };
    auto py = [&](int i) { return -ftConvertCoord(o.pPoints[i].y, hs); };
    auto mx = [&](long a, long b) { return ftConvertCoord(ftMid(a, b), hs); };
    auto my = [&](long a, long b) { return -ftConvertCoord(ftMid(a, b), hs); };

    GMvPathPacker packer;
    bool packed = false;
    int first = 0;
    for (int c = 0; c < o.ContourCount; ++c) {
        const int last = o.pContours[c];
        // Contour ends must rise and stay inside the points.
        if (last < first || last >= o.PointCount) return false;
        if (ftTag(o, first) == FtTagCubic) return false;

        int cur = first;
        int end = last;
        long rsx, rsy;  // the start in 26.6, for a cubic that ends there
        if (ftTag(o, first) == FtTagOn) {
            rsx = o.pPoints[first].x, rsy = o.pPoints[first].y;
        } else if (ftTag(o, last) == FtTagOn) {
            rsx = o.pPoints[last].x, rsy = o.pPoints[last].y;
            --end;
            cur = first - 1;  // the first point is then read as a control
        } else {
            rsx = ftMid(o.pPoints[first].x, o.pPoints[last].x);
            rsy = ftMid(o.pPoints[first].y, o.pPoints[last].y);
            cur = first - 1;
        }
        const int32_t sx = ftConvertCoord(rsx, hs), sy = -ftConvertCoord(rsy, hs);
        packer.Reset();
        packer.Fill0 = 1;
        packer.Fill1 = 0;
        packer.SetMoveTo(sx, sy, 0);

        bool closedByCurve = false;
        while (cur < end) {
            const int i = cur + 1;
            const unsigned tag = ftTag(o, i);
            if (tag == FtTagOn) {
                packer.LineToAbs(px(i), py(i));
                cur = i;
            } else if (tag == FtTagCubic) {
                if (i + 1 > end || ftTag(o, i + 1) != FtTagCubic) return false;
                if (i + 2 > end) {
                    cubicToQuadratic(packer, hs, unitsPerEm, o.pPoints[i].x, ftNeg(o.pPoints[i].y), o.pPoints[i + 1].x,
                                     ftNeg(o.pPoints[i + 1].y), rsx, ftNeg(rsy));
                    // The contour closes on its start: finish that cubic there.
                    break;
                }
                cubicToQuadratic(packer, hs, unitsPerEm, o.pPoints[i].x, ftNeg(o.pPoints[i].y), o.pPoints[i + 1].x,
                                 ftNeg(o.pPoints[i + 1].y), o.pPoints[i + 2].x, ftNeg(o.pPoints[i + 2].y));
                cur = i + 2;
            } else {
                // Conic control: walk consecutive controls through their midpoints.
                int ctl = i;
                for (;;) {
                    if (ctl >= end) {
                        packer.CurveToAbs(px(ctl), py(ctl), sx, sy);
                        closedByCurve = true;
                        break;
                    }
                    const unsigned nt = ftTag(o, ctl + 1);
                    if (nt == FtTagOn) {
                        packer.CurveToAbs(px(ctl), py(ctl), px(ctl + 1), py(ctl + 1));
                        cur = ctl + 1;
                        break;
                    }
                    if (nt == FtTagCubic) return false;
                    packer.CurveToAbs(px(ctl), py(ctl), mx(o.pPoints[ctl].x, o.pPoints[ctl + 1].x),
                                      my(o.pPoints[ctl].y, o.pPoints[ctl + 1].y));
                    ++ctl;
                }
                if (closedByCurve) break;
            }
        }
        if (packer.GetEdgeCount() > 0) {
            packer.ClosePath();
            packer.Pack(shape->GetAllocator(), shape->GetPathsInfo());
            packed = true;
        }
        first = last + 1;
    }
    return packed;
}
