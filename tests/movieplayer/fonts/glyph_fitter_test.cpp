#include <gtest/gtest.h>

#include <vector>

#include "movieplayer/fonts/glyph_fitter.h"
#include "movieplayer/kernel/heap_fixture.h"

namespace {

// A box as one contour, counter-clockwise (y up) or clockwise, optionally
// closed by repeating its first point.
void AddBox(GMvGlyphFitter& f, int x0, int y0, int x1, int y1, bool ccw = true, bool close = false)
{
    if (ccw) {
        f.MoveTo(x0, y0);
        f.LineTo(x1, y0);
        f.LineTo(x1, y1);
        f.LineTo(x0, y1);
    } else {
        f.MoveTo(x0, y0);
        f.LineTo(x0, y1);
        f.LineTo(x1, y1);
        f.LineTo(x1, y0);
    }
    if (close) f.LineTo(x0, y0);
}

std::vector<int16_t> Ramp(const GMvGlyphFitter& f)
{
    std::vector<int16_t> r;
    for (unsigned i = 0; i < f.LerpRampY.GetSize(); ++i) r.push_back(f.LerpRampY[i]);
    return r;
}

class GlyphFitterTest : public GameHeapTest {};

TEST_F(GlyphFitterTest, PixelGridOfTwelvePixels)
{
    GMvGlyphFitter f;
    EXPECT_EQ(f.NominalSize, 1024);
    f.NominalSize = 768;
    AddBox(f, 0, 0, 100, 600);
    f.FitGlyph(12, 0, 0, 0);
    EXPECT_EQ(f.UnitsPerPixelY, 64);
    EXPECT_EQ(f.SnappedHeight, 768);
    EXPECT_EQ(f.MinY, 0);
    EXPECT_EQ(f.MaxY, 600);
    EXPECT_EQ(f.LerpRampY.GetSize(), 601u);
    EXPECT_EQ(f.LerpRampX.GetSize(), 0u);
}

TEST_F(GlyphFitterTest, BottomsSnapToTheNearestRowAndTopsUp)
{
    // 12 pixels of 64 units: bottoms round up from 31 units on, tops move to
    // the next boundary strictly above; either outline orientation.
    const struct {
        int bottom, top, lower, upper;
        int bottomTo, topTo;
    } cases[] = {
        {31, 600, 0, 0, 64, 640},    {30, 600, 0, 0, 0, 640},      {0, 600, 0, 0, 0, 640},
        {96, 600, 0, 0, 128, 640},   {0, 512, 0, 0, 0, 576},       {0, 448, 0, 0, 0, 512},
        // The x-height zone lands on the snapped lower-case top.
        {0, 512, 448, 700, 0, 512},  {0, 512, 450, 700, 0, 512},  {0, 512, 448, 0, 0, 576},
        // The cap-height zone on the snapped upper-case top.
        {0, 700, 448, 700, 0, 704},  {0, 764, 448, 700, 0, 704},  {0, 765, 448, 700, 0, 768},
    };
    for (bool ccw : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.bottom << ".." << c.top << " L " << c.lower << " T " << c.upper
                                            << (ccw ? " ccw" : " cw"));
            GMvGlyphFitter f;
            f.NominalSize = 768;
            AddBox(f, 0, c.bottom, 100, c.top, ccw);
            f.FitGlyph(12, 0, c.lower, c.upper);
            EXPECT_EQ(f.Direction, ccw ? 2 : 1);
            EXPECT_EQ(f.MapY(c.bottom), c.bottomTo);
            EXPECT_EQ(f.MapY(c.top), c.topTo);
            // Far outside the ramp nothing moves.
            EXPECT_EQ(f.MapY(c.top + 1), c.top + 1);
            EXPECT_EQ(f.MapY(-5), -5);
        }
    }
}

TEST_F(GlyphFitterTest, CloseTopsShareOneSnapPoint)
{
    GMvGlyphFitter f;
    f.NominalSize = 768;
    AddBox(f, 0, 0, 100, 500);
    AddBox(f, 200, 0, 300, 540);
    f.FitGlyph(12, 0, 0, 0);
    std::vector<std::pair<int, int>> points;
    for (unsigned i = 0; i < f.SnapPoints.GetSize(); ++i) points.push_back({f.SnapPoints[i].From, f.SnapPoints[i].To});
    const std::vector<std::pair<int, int>> expected{{-3072, -3072}, {0, 0}, {540, 576}, {3072, 3072}};
    EXPECT_EQ(points, expected);
    EXPECT_EQ(f.MapY(540), 576);

    // 100 units apart and a pixel between their targets: both stay.
    GMvGlyphFitter g;
    g.NominalSize = 768;
    AddBox(g, 0, 0, 100, 440);
    AddBox(g, 200, 0, 300, 540);
    g.FitGlyph(12, 0, 0, 0);
    EXPECT_EQ(g.SnapPoints.GetSize(), 5u);
}

TEST_F(GlyphFitterTest, RepeatedClosingVertexIsIgnored)
{
    GMvGlyphFitter open, closed;
    open.NominalSize = closed.NominalSize = 768;
    AddBox(open, 10, 30, 300, 470);
    AddBox(open, 100, 120, 200, 300, false);
    AddBox(closed, 10, 30, 300, 470, true, true);
    AddBox(closed, 100, 120, 200, 300, false, true);
    EXPECT_EQ(closed.Contours[0].NumVertices, 5u);
    // A repeat of the last point is dropped as it comes.
    closed.LineTo(100, 120);
    EXPECT_EQ(closed.Contours[1].NumVertices, 5u);
    open.FitGlyph(12, 0, 0, 0);
    closed.FitGlyph(12, 0, 0, 0);
    EXPECT_EQ(closed.Contours[0].NumVertices, 4u);
    EXPECT_EQ(closed.Contours[1].NumVertices, 4u);
    EXPECT_EQ(closed.Direction, open.Direction);
    EXPECT_EQ(closed.MinY, open.MinY);
    EXPECT_EQ(closed.MaxY, open.MaxY);
    ASSERT_FALSE(Ramp(open).empty());
    EXPECT_EQ(Ramp(closed), Ramp(open));
}

TEST_F(GlyphFitterTest, NoRampWithoutAnArea)
{
    // Lines only, and a triangle that is a line once its repeated close goes.
    GMvGlyphFitter f;
    f.MoveTo(0, 0);
    f.LineTo(100, 300);
    f.MoveTo(0, 0);
    f.LineTo(100, 0);
    f.LineTo(0, 0);
    f.FitGlyph(12, 0, 448, 700);
    EXPECT_EQ(f.MinY, 32767);
    EXPECT_EQ(f.MaxY, -32767);
    EXPECT_EQ(f.LerpRampY.GetSize(), 0u);
    EXPECT_EQ(f.MapY(300), 300);

    // Neither a height nor a width: nothing is fitted.
    GMvGlyphFitter g;
    AddBox(g, 0, 0, 100, 600);
    g.FitGlyph(0, 0, 0, 0);
    EXPECT_EQ(g.LerpRampY.GetSize(), 0u);

    // Clear empties the outline and ramps for the next glyph.
    AddBox(g, 0, 0, 100, 600);
    g.FitGlyph(12, 0, 0, 0);
    EXPECT_NE(g.LerpRampY.GetSize(), 0u);
    g.Clear();
    EXPECT_EQ(g.Contours.GetSize(), 0u);
    EXPECT_EQ(g.Vertices.GetSize(), 0u);
    EXPECT_EQ(g.LerpRampY.GetSize(), 0u);
}

TEST_F(GlyphFitterTest, OutlineReachingTheAnchorsMapsWithoutDividingByZero)
{
    // 1024 units at 12 pixels: 85 units a pixel, anchors at +-4080.
    GMvGlyphFitter f;
    AddBox(f, 0, -4080, 100, 4080);
    f.FitGlyph(12, 0, 0, 0);
    EXPECT_EQ(f.UnitsPerPixelY, 85);
    EXPECT_EQ(f.SnappedHeight, 1020);
    ASSERT_EQ(f.LerpRampY.GetSize(), 8161u);
    // The last segment has no length there: the identity.
    EXPECT_EQ(f.MapY(4080), 4080);
    // Inside, the map stays monotonic.
    for (int y = -4000; y < 4000; ++y) ASSERT_LE(f.MapY(y), f.MapY(y + 1)) << y;

    // A pixel size above the nominal size cannot make a zero-unit pixel.
    GMvGlyphFitter g;
    g.NominalSize = 10;
    AddBox(g, 0, 0, 5, 8);
    g.FitGlyph(40, 0, 0, 0);
    EXPECT_EQ(g.UnitsPerPixelY, 1);
}

}  // namespace
