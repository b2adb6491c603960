#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "movieplayer/fonts/ft2_helper.h"
#include "movieplayer/kernel/heap_fixture.h"

namespace {

struct Ft2Curve {
    int32_t Cx, Cy, Ax, Ay;
};

// Records the quadratic curves the conversion sends.
struct Ft2RecordingSink {
    int32_t LastX = 0, LastY = 0;
    std::vector<Ft2Curve> Curves;
    void CurveToAbs(int32_t cx, int32_t cy, int32_t ax, int32_t ay) { Curves.push_back({cx, cy, ax, ay}); }
};

struct Ft2Path {
    float StartX = 0, StartY = 0;
    unsigned Fill0 = 0, Fill1 = 0;
    std::vector<GMvShapeBase::PathsIterator::StateInfo> Edges;
};

std::vector<Ft2Path> ft2DumpShape(const GMvShapeBase& shape)
{
    std::vector<Ft2Path> paths;
    GMvShapeBase::PathsIterator* it = shape.GetPathsIterator();
    GMvShapeBase::PathsIterator::StateInfo info;
    while (it->GetNext(&info)) {
        if (info.St == GMvShapeBase::PathsIterator::State_PathStart) {
            paths.push_back({info.StartX, info.StartY, info.Fill0, info.Fill1, {}});
        } else if (info.St == GMvShapeBase::PathsIterator::State_Edge && !paths.empty()) {
            paths.back().Edges.push_back(info);
        }
    }
    it->Release();
    return paths;
}

struct Ft2TestOutline {
    std::vector<FT_Vector> Points;
    std::vector<unsigned char> Tags;
    std::vector<short> Ends;

    // Coordinates in whole font units (turned into 26.6); tag 1 on, 0 conic, 2 cubic.
    Ft2TestOutline& Contour(std::initializer_list<std::tuple<long, long, unsigned char>> pts)
    {
        for (auto& [x, y, t] : pts) {
            Points.push_back({x * 64, y * 64});
            Tags.push_back(t);
        }
        Ends.push_back(short(Points.size() - 1));
        return *this;
    }
    GMvFTOutline Get() const
    {
        GMvFTOutline o;
        o.ContourCount = short(Ends.size());
        o.PointCount = short(Points.size());
        o.pPoints = Points.data();
        o.pTags = Tags.data();
        o.pContours = Ends.data();
        return o;
    }
};

struct Ft2ShapeHolder {
    GMvGlyphShapeFT2* Shape;
    explicit Ft2ShapeHolder(uint8_t hinted = 0) : Shape(GMvFT2Helper::CreateShape(242, hinted)) {}
    ~Ft2ShapeHolder() { GMvFT2Helper::ReleaseShape(Shape); }
};

// Distance from p to the nearest of many samples of the exact cubic.
double ft2DistanceToCubic(const double (&c)[8], double px, double py)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i <= 4000; ++i) {
        const double t = i / 4000.0, u = 1 - t;
        const double x = u * u * u * c[0] + 3 * u * u * t * c[2] + 3 * u * t * t * c[4] + t * t * t * c[6];
        const double y = u * u * u * c[1] + 3 * u * u * t * c[3] + 3 * u * t * t * c[5] + t * t * t * c[7];
        best = std::min(best, std::hypot(x - px, y - py));
    }
    return best;
}

// The largest distance of the quadratics' samples from the cubic.
double ft2MaxDeviation(const double (&c)[8], const std::vector<Ft2Curve>& curves)
{
    double worst = 0, sx = c[0], sy = c[1];
    for (const Ft2Curve& q : curves) {
        for (int i = 0; i <= 16; ++i) {
            const double t = i / 16.0, u = 1 - t;
            const double x = u * u * sx + 2 * u * t * q.Cx + t * t * q.Ax;
            const double y = u * u * sy + 2 * u * t * q.Cy + t * t * q.Ay;
            worst = std::max(worst, ft2DistanceToCubic(c, x, y));
        }
        sx = q.Ax, sy = q.Ay;
    }
    return worst;
}

}  // namespace

// Packers and shapes take their memory from the game heap.
class FT2Outline : public GameHeapTest {};

TEST_F(FT2Outline, SquareIsOneClosedPathOfFourLines)
{
    Ft2TestOutline o;
    o.Contour({{100, 0, 1}, {100, 600, 1}, {700, 600, 1}, {700, 0, 1}});
    Ft2ShapeHolder h;
    ASSERT_TRUE(GMvFT2Helper::decomposeGlyphOutline(o.Get(), h.Shape, 1024));
    auto paths = ft2DumpShape(*h.Shape);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].Fill0, 1u);
    EXPECT_EQ(paths[0].Fill1, 0u);
    ASSERT_EQ(paths[0].Edges.size(), 4u);
    for (auto& e : paths[0].Edges) EXPECT_FALSE(e.Curve);
    // y is negated; the closing line returns to the start.
    const float scale = paths[0].StartX / 100.0f;
    EXPECT_FLOAT_EQ(paths[0].StartY, 0.0f);
    EXPECT_FLOAT_EQ(paths[0].Edges[0].Ax, 100 * scale);
    EXPECT_FLOAT_EQ(paths[0].Edges[0].Ay, -600 * scale);
    EXPECT_FLOAT_EQ(paths[0].Edges[3].Ax, paths[0].StartX);
    EXPECT_FLOAT_EQ(paths[0].Edges[3].Ay, paths[0].StartY);
}

TEST_F(FT2Outline, AllConicContourStartsAtMidpointAndCurvesThroughMidpoints)
{
    Ft2TestOutline o;
    o.Contour({{81, 350, 0}, {380, 700, 0}, {680, 350, 0}, {380, 0, 0}});
    Ft2ShapeHolder h;
    ASSERT_TRUE(GMvFT2Helper::decomposeGlyphOutline(o.Get(), h.Shape, 1024));
    auto paths = ft2DumpShape(*h.Shape);
    ASSERT_EQ(paths.size(), 1u);
    const float s = paths[0].Edges[0].Cx / 81.0f;  // the first control is the first point
    // Midpoint of the first and last points, sum halved in 26.6 and truncated.
    EXPECT_FLOAT_EQ(paths[0].StartX, float(((81 * 64 + 380 * 64) / 2) >> 6) * s);
    EXPECT_FLOAT_EQ(paths[0].StartY, -175.0f * s);
    ASSERT_EQ(paths[0].Edges.size(), 4u);
    for (auto& e : paths[0].Edges) EXPECT_TRUE(e.Curve);
    EXPECT_FLOAT_EQ(paths[0].Edges[0].Ax, float(((81 * 64 + 380 * 64) / 2) >> 6) * s);
    EXPECT_FLOAT_EQ(paths[0].Edges[0].Ay, -525.0f * s);
    EXPECT_FLOAT_EQ(paths[0].Edges[3].Cx, 380 * s);
    EXPECT_FLOAT_EQ(paths[0].Edges[3].Ax, paths[0].StartX);
    EXPECT_FLOAT_EQ(paths[0].Edges[3].Ay, paths[0].StartY);
}

TEST_F(FT2Outline, ConicFirstWithOnCurveLastStartsAtTheLast)
{
    Ft2TestOutline o;
    o.Contour({{0, 100, 0}, {100, 100, 1}, {100, 0, 1}, {0, 0, 1}});
    Ft2ShapeHolder h;
    ASSERT_TRUE(GMvFT2Helper::decomposeGlyphOutline(o.Get(), h.Shape, 1024));
    auto paths = ft2DumpShape(*h.Shape);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_FLOAT_EQ(paths[0].StartX, 0.0f);
    EXPECT_FLOAT_EQ(paths[0].StartY, 0.0f);
    // The curve through the first point, two lines, and the last point is not visited again.
    ASSERT_EQ(paths[0].Edges.size(), 3u);
    EXPECT_TRUE(paths[0].Edges[0].Curve);
    EXPECT_FALSE(paths[0].Edges[1].Curve);
    EXPECT_FALSE(paths[0].Edges[2].Curve);
}

TEST_F(FT2Outline, RejectedOutlinesGiveFalse)
{
    struct Case {
        const char* Name;
        Ft2TestOutline Outline;
    };
    std::vector<Case> cases;
    cases.push_back({"no contours", {}});
    cases.push_back({"cubic first", Ft2TestOutline().Contour({{0, 0, 2}, {10, 0, 2}, {10, 10, 1}})});
    cases.push_back({"lone cubic", Ft2TestOutline().Contour({{0, 0, 1}, {10, 0, 2}, {10, 10, 1}})});
    cases.push_back({"conic then cubic", Ft2TestOutline().Contour({{0, 0, 1}, {10, 0, 0}, {10, 10, 2}, {0, 9, 2}})});
    cases.push_back({"cubic first after a good contour",
                     Ft2TestOutline().Contour({{0, 0, 1}, {10, 0, 1}, {10, 10, 1}}).Contour({{5, 5, 2}, {6, 6, 1}})});
    for (auto& c : cases) {
        Ft2ShapeHolder h;
        EXPECT_FALSE(GMvFT2Helper::decomposeGlyphOutline(c.Outline.Get(), h.Shape, 1024)) << c.Name;
    }
    // Contour ends outside the points or falling are refused, not read.
    Ft2TestOutline bad = Ft2TestOutline().Contour({{0, 0, 1}, {10, 0, 1}, {10, 10, 1}});
    for (short end : {short(3), short(-1), short(100)}) {
        bad.Ends = {end};
        Ft2ShapeHolder h;
        EXPECT_FALSE(GMvFT2Helper::decomposeGlyphOutline(bad.Get(), h.Shape, 1024)) << end;
    }
}

TEST_F(FT2Outline, HintedOutlineIsInTwipsWithItsTolerance)
{
    // 24 px: the points are pixel values in 26.6; the shape holds twips.
    Ft2TestOutline o;
    o.Contour({{2, 3, 1}, {2, 15, 1}, {12, 15, 1}});
    Ft2ShapeHolder hinted(24), plain(0);
    ASSERT_TRUE(GMvFT2Helper::decomposeGlyphOutline(o.Get(), hinted.Shape, 1024));
    ASSERT_TRUE(GMvFT2Helper::decomposeGlyphOutline(o.Get(), plain.Shape, 1024));
    EXPECT_EQ(hinted.Shape->GetHintedGlyphSize(), 24);
    auto ph = ft2DumpShape(*hinted.Shape), pp = ft2DumpShape(*plain.Shape);
    ASSERT_EQ(ph.size(), 1u);
    ASSERT_EQ(pp.size(), 1u);
    EXPECT_FLOAT_EQ(ph[0].StartX, 20 * pp[0].StartX);
    EXPECT_FLOAT_EQ(ph[0].Edges[1].Ay, 20 * pp[0].Edges[1].Ay);

    // The cubic of a hinted 24 px outline keeps within its 0.9375 tolerance.
    GMvPathPacker packer;
    packer.SetMoveTo(0, 0);
    // 26.6 values of pixels, y already negated.
    GMvFT2Helper::cubicToQuadratic(packer, 24, 1024, 3 * 64, -9 * 64, 11 * 64, -10 * 64, 14 * 64, 0);
    EXPECT_GT(packer.GetEdgeCount(), 1u);
    EXPECT_EQ(packer.LastX, 14 * 20);
    EXPECT_EQ(packer.LastY, 0);
}

TEST_F(FT2Outline, DisguisedQuadraticIsOneCurve)
{
    // Quadratic (0,0) (300,600) (600,0) raised to a cubic.
    Ft2RecordingSink sink;
    GMath2D::CubicToQuadratic(0.f, 0.f, 200.f, 400.f, 400.f, 400.f, 600.f, 0.f, sink, 2.0f);
    ASSERT_EQ(sink.Curves.size(), 1u);
    EXPECT_EQ(sink.Curves[0].Cx, 300);
    EXPECT_EQ(sink.Curves[0].Cy, 600);
    EXPECT_EQ(sink.Curves[0].Ax, 600);
    EXPECT_EQ(sink.Curves[0].Ay, 0);
}

TEST_F(FT2Outline, SCurveIsCutAtItsInflection)
{
    // A lopsided S, and one symmetric about its middle (its inflection
    // condition has no square term).
    const double curves[][8] = {{0, 0, 300, 500, 100, -400, 600, 50}, {0, 0, 400, 600, 200, -600, 600, 0}};
    for (const auto& c : curves) {
        // Independent inflection: the cross product of the first and second derivatives vanishes.
        auto cross = [&](double t) {
            const double u = 1 - t;
            const double dx = 3 * u * u * (c[2] - c[0]) + 6 * u * t * (c[4] - c[2]) + 3 * t * t * (c[6] - c[4]);
            const double dy = 3 * u * u * (c[3] - c[1]) + 6 * u * t * (c[5] - c[3]) + 3 * t * t * (c[7] - c[5]);
            const double ddx = 6 * u * (c[4] - 2 * c[2] + c[0]) + 6 * t * (c[6] - 2 * c[4] + c[2]);
            const double ddy = 6 * u * (c[5] - 2 * c[3] + c[1]) + 6 * t * (c[7] - 2 * c[5] + c[3]);
            return dx * ddy - dy * ddx;
        };
        double lo = 0.1, hi = 0.9;
        ASSERT_LT(cross(lo) * cross(hi), 0);
        for (int i = 0; i < 60; ++i) {
            const double mid = (lo + hi) / 2;
            (cross(lo) * cross(mid) <= 0 ? hi : lo) = mid;
        }
        const double t = lo, u = 1 - t;
        const double ix = u * u * u * c[0] + 3 * u * u * t * c[2] + 3 * u * t * t * c[4] + t * t * t * c[6];
        const double iy = u * u * u * c[1] + 3 * u * u * t * c[3] + 3 * u * t * t * c[5] + t * t * t * c[7];

        Ft2RecordingSink sink;
        GMath2D::CubicToQuadratic(float(c[0]), float(c[1]), float(c[2]), float(c[3]), float(c[4]), float(c[5]),
                                  float(c[6]), float(c[7]), sink, 2.0f);
        ASSERT_GE(sink.Curves.size(), 2u);
        bool endsAtInflection = false;
        for (const Ft2Curve& q : sink.Curves)
            if (std::fabs(q.Ax - ix) <= 1.0 && std::fabs(q.Ay - iy) <= 1.0) endsAtInflection = true;
        EXPECT_TRUE(endsAtInflection) << ix << "," << iy;
        EXPECT_LE(ft2MaxDeviation(c, sink.Curves), 2 * 2.0 + 1);
    }
}

TEST_F(FT2Outline, ApproximationStaysWithinTwiceTheTolerance)
{
    const double cubics[][8] = {
        {0, 0, 0, 500, 500, 500, 500, 0}, {0, 0, 1000, 300, -400, 300, 600, 0},
        {0, 0, 10, 900, 20, -900, 30, 0}, {100, 100, 900, 100, 100, 900, 900, 900},
        {0, 0, 300, 0, 300, 0, 300, 300}, {0, 0, 7000, 3000, -2000, 9000, 5000, 5000},
    };
    for (float tol : {2.0f, 0.9375f}) {
        for (const auto& c : cubics) {
            Ft2RecordingSink sink;
            GMath2D::CubicToQuadratic(float(c[0]), float(c[1]), float(c[2]), float(c[3]), float(c[4]), float(c[5]),
                                      float(c[6]), float(c[7]), sink, tol);
            ASSERT_FALSE(sink.Curves.empty());
            EXPECT_EQ(sink.Curves.back().Ax, int32_t(c[6]));
            EXPECT_EQ(sink.Curves.back().Ay, int32_t(c[7]));
            EXPECT_LE(ft2MaxDeviation(c, sink.Curves), 2 * tol + 1) << c[2] << " tol " << tol;
        }
    }
}

TEST_F(FT2Outline, NanAndHugeInputsEnd)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inputs[][8] = {
        {0, 0, nan, 5, 10, 10, 20, 0},
        {0, 0, 1e30f, -1e30f, -1e30f, 1e30f, 20, 0},
        {nan, nan, nan, nan, nan, nan, nan, nan},
        {0, 0, std::numeric_limits<float>::infinity(), 0, 0, 0, 10, 10},
    };
    for (const auto& c : inputs) {
        Ft2RecordingSink sink;
        GMath2D::CubicToQuadratic(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], sink, 2.0f);
        EXPECT_GE(sink.Curves.size(), 1u);
        EXPECT_LE(sink.Curves.size(), 3u << GMath2D::MaxCubicSubdivisionDepth);
    }
}
