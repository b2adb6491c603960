// Script-visible geometry: read off the matrix without caching, the combined
// scale-and-rotate step against a double reference, and the drag position.
#include <cmath>
#include <numbers>
#include <random>

#include <gtest/gtest.h>

#include "movieplayer/display/geom_data.h"

namespace {

GMatrix2D ScaledRotated(double sx, double sy, double degrees, float tx, float ty)
{
    const double r = degrees * std::numbers::pi / 180;
    return GMatrix2D(float(std::cos(r) * sx), float(-std::sin(r) * sy), tx, float(std::sin(r) * sx),
                     float(std::cos(r) * sy), ty);
}

TEST(GeomDataTest, ReadsScalesAsLengthsAndRotationInDegrees)
{
    struct Case {
        const char* name;
        GMatrix2D m;
        int32_t x, y;
        double xscale, yscale, rotation;
    };
    const Case cases[] = {
        {"identity", GMatrix2D(), 0, 0, 100, 100, 0},
        // A mirrored x axis reads as a positive scale and a half turn.
        {"x mirrored", GMatrix2D(-1, 0, 0, 0, 1, 0), 0, 0, 100, 100, 180},
        {"truncated toward zero", GMatrix2D(1, 0, 20.9f, 0, 1, -20.9f), 20, -20, 100, 100, 0},
        {"scaled and turned", ScaledRotated(2, 0.5, 90, 40, 60), 40, 60, 200, 50, 90},
        {"past the twip range", GMatrix2D(1, 0, 1e12f, 0, 1, -1e12f), INT32_MAX, INT32_MIN, 100, 100, 0},
        {"not a number", GMatrix2D(1, 0, NAN, 0, 1, 0), 0, 0, 100, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GMvGeomData g = GMvGeomData::FromMatrix(c.m);
        EXPECT_EQ(g.X, c.x);
        EXPECT_EQ(g.Y, c.y);
        EXPECT_NEAR(g.XScale, c.xscale, 1e-3);
        EXPECT_NEAR(g.YScale, c.yscale, 1e-3);
        EXPECT_NEAR(g.Rotation, c.rotation, 1e-3);
    }
}

TEST(GeomDataTest, ScaleAndRotateMatchesADoubleReference)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coef(-4, 4), angle(-7, 7);
    for (int i = 0; i < 200; ++i) {
        GMatrix2D m(coef(rng), coef(rng), coef(rng) * 100, coef(rng), coef(rng), coef(rng) * 100);
        const float sx = coef(rng), sy = coef(rng), a = angle(rng);
        // Reference: R(a) * M * diag(sx, sy) in doubles.
        const double c = std::cos(double(a)), s = std::sin(double(a));
        const double ref[2][2] = {
            {(c * m.M[0][0] - s * m.M[1][0]) * sx, (c * m.M[0][1] - s * m.M[1][1]) * sy},
            {(s * m.M[0][0] + c * m.M[1][0]) * sx, (s * m.M[0][1] + c * m.M[1][1]) * sy},
        };
        const float tx = m.M[0][2], ty = m.M[1][2];
        GMvMatrixScaleAndRotate2x2(m, sx, sy, a);
        for (int r = 0; r < 2; ++r)
            for (int col = 0; col < 2; ++col) EXPECT_NEAR(m.M[r][col], ref[r][col], 1e-4) << i;
        EXPECT_EQ(m.M[0][2], tx);
        EXPECT_EQ(m.M[1][2], ty);
    }
}

TEST(GeomDataTest, DragPositionFollowsTheMouseInTheParentsSpace)
{
    struct Case {
        const char* name;
        GMatrix2D parent;
        GPoint<float> mouse;
        GMvDragState drag;
        GPoint<float> want;
    };
    GMvDragState free;
    GMvDragState delta;
    delta.CenterDelta = GPoint<float>(-10, 30);
    GMvDragState pinned;
    pinned.Bounded = true;
    pinned.Bounds = GRect<float>(200, 300, 200, 300);
    GMvDragState boxed;
    boxed.Bounded = true;
    boxed.Bounds = GRect<float>(0, 0, 100, 100);
    const Case cases[] = {
        {"root space", GMatrix2D(), {400, 500}, free, {400, 500}},
        {"parent moved and doubled", GMatrix2D(2, 0, 100, 0, 2, 200), {400, 500}, free, {150, 150}},
        {"centre delta", GMatrix2D(), {400, 500}, delta, {390, 530}},
        {"single point pins", GMatrix2D(), {-999, 9999}, pinned, {200, 300}},
        {"single point pins anywhere", GMatrix2D(3, 0, 7, 0, 3, 9), {5, 5}, pinned, {200, 300}},
        {"clamped above", GMatrix2D(), {150, -20}, boxed, {100, 0}},
        {"inside the box", GMatrix2D(), {50, 60}, boxed, {50, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GPoint<float> p = GMvDragPosition(c.parent, c.mouse, c.drag);
        EXPECT_NEAR(p.x, c.want.x, 1e-3);
        EXPECT_NEAR(p.y, c.want.y, 1e-3);
    }
}

}  // namespace
