#include "movieplayer/vector/tessellator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <vector>

#include "movieplayer/vector/tess_fixture.h"

namespace {

class TessellatorTest : public ShapeTessTest {
protected:
    void Path(int left, int right, std::initializer_list<GPointType> pts)
    {
        Shape->BeginPath(left, right, -1);
        for (const GPointType& p : pts) Shape->AddVertex(p.x, p.y);
    }
    std::vector<GTessellator::TriangleType> TrianglesOf(unsigned m)
    {
        Tess->TriangulateMonotone(m);
        std::vector<GTessellator::TriangleType> out;
        for (unsigned t = 0; t < Tess->GetNumTriangles(); ++t) out.push_back(Tess->GetTriangle(t));
        return out;
    }
    double Area(const std::vector<GTessellator::TriangleType>& tris)
    {
        double a = 0;
        for (const auto& t : tris) {
            const GPointType p = Tess->GetVertex(t.V1), q = Tess->GetVertex(t.V2), r = Tess->GetVertex(t.V3);
            a += 0.5 * std::fabs((double(q.x) - p.x) * (double(r.y) - p.y) - (double(r.x) - p.x) * (double(q.y) - p.y));
        }
        return a;
    }
};

TEST_F(TessellatorTest, NothingToFillGivesNoMonotone)
{
    struct Case {
        const char* name;
        int left, right;
        unsigned points;
    } cases[] = {{"equal styles", 2, 2, 4}, {"single point", 0, -1, 1}, {"no path", 0, -1, 0}};
    for (const Case& c : cases) {
        Shape->Clear();
        if (c.points) {
            Shape->BeginPath(c.left, c.right, -1);
            const GPointType pts[] = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
            for (unsigned i = 0; i < c.points; ++i) Shape->AddVertex(pts[i].x, pts[i].y);
        }
        Tess->Monotonize(*Shape, 1);
        EXPECT_EQ(Tess->GetNumMonotones(), 0u) << c.name;
        EXPECT_EQ(Tess->GetNumVertices(), 0u) << c.name;
    }
}

TEST_F(TessellatorTest, SnapsWithinEpsilonYAndHorizontalEdgesMakeNoChain)
{
    struct Case {
        float y;  // of the fourth point; epsilon y is 0.00001 * 100 = 0.001
        bool snapped;
    } cases[] = {{100.0005f, true}, {100.001f, true}, {100.003f, false}};
    for (const Case& c : cases) {
        Shape->Clear();
        Path(0, -1, {{0, 0}, {100, 0}, {100, 100}, {50, c.y}, {0, 100}, {0, 0}});
        Tess->Monotonize(*Shape, 1);
        EXPECT_EQ(Tess->GetSourceVertex(3).y == 100.0f, c.snapped) << c.y;
        EXPECT_EQ(Tess->GetNumScanbeamLevels(), c.snapped ? 2u : 3u) << c.y;
        // Snapped, the top is two horizontal edges that belong to no chain:
        // the sides alone bound one rectangle of four output vertices.
        EXPECT_EQ(Tess->GetNumChains(), 2u) << c.y;
        EXPECT_EQ(Tess->GetNumVertices(), c.snapped ? 4u : 5u) << c.y;
    }
}

// A wide zigzag of vertical strokes: its edges span more in y than in x, so
// the sweep turns to run along x once the shape has more than 64 points.
TEST_F(TessellatorTest, DirectionOptimisationNeedsMoreThan64Points)
{
    for (unsigned n : {64u, 65u}) {
        Shape->Clear();
        Shape->BeginPath(0, -1, -1, 0, 0);
        for (unsigned i = 1; i + 1 < n; ++i) Shape->AddVertex(float(i) * 100, i % 2 ? 10.0f : 0.0f);
        Shape->ClosePath();
        ASSERT_EQ(Shape->GetNumVertices(), n);
        for (bool optimise : {false, true}) {
            Tess->SetOptimizeDirection(optimise);
            Tess->Monotonize(*Shape, 1);
            EXPECT_EQ(Tess->IsRotated(), optimise && n > 64) << n;
            // Rotation is undone on output: the vertices lie inside the shape's box.
            for (unsigned v = 0; v < Tess->GetNumVertices(); ++v) {
                EXPECT_GE(Tess->GetVertex(v).y, -0.01f);
                EXPECT_LE(Tess->GetVertex(v).y, 10.01f);
                EXPECT_GE(Tess->GetVertex(v).x, -0.01f);
            }
        }
    }
}

TEST_F(TessellatorTest, HolesAndInvisibleStylesGetNoMonotone)
{
    Path(0, -1, {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}});
    Path(0, -1, {{25, 25}, {75, 25}, {75, 75}, {25, 75}, {25, 25}});
    Path(2, -1, {{200, 0}, {300, 0}, {300, 100}, {200, 100}, {200, 0}});
    Tess->SetEvenOdd(true);
    Tess->Monotonize(*Shape, 1);
    std::set<unsigned> styles;
    for (unsigned m = 0; m < Tess->GetNumMonotones(); ++m) styles.insert(Tess->GetMonotone(m).Style);
    EXPECT_EQ(styles, (std::set<unsigned>{1, 3}));
    // No triangle of the first style has a centroid inside the hole.
    for (unsigned m = 0; m < Tess->GetNumMonotones(); ++m) {
        for (const auto& t : TrianglesOf(m)) {
            const GPointType p = Tess->GetVertex(t.V1), q = Tess->GetVertex(t.V2), r = Tess->GetVertex(t.V3);
            const float cx = (p.x + q.x + r.x) / 3, cy = (p.y + q.y + r.y) / 3;
            EXPECT_FALSE(cx > 25 && cx < 75 && cy > 25 && cy < 75);
        }
    }
    EXPECT_FALSE(Tess->GetStyleVisibility(0));
    Tess->SetStyleVisibility(3, false);
    Tess->Monotonize(*Shape, 1);
    for (unsigned m = 0; m < Tess->GetNumMonotones(); ++m) EXPECT_EQ(Tess->GetMonotone(m).Style, 1u);
    Tess->SetStyleVisibility(3, true);
}

TEST_F(TessellatorTest, ConvexMonotoneWithThePilotStartsAtItsLongestDiagonal)
{
    // A long convex hexagon: one monotone; its diameter runs from end to end.
    Path(0, -1, {{0, 0}, {4, 10}, {5, 40}, {3, 100}, {-1, 60}, {-2, 20}, {0, 0}});
    Tess->SetPilotTriangulation(true);
    Tess->Monotonize(*Shape, 1);
    ASSERT_EQ(Tess->GetNumMonotones(), 1u);
    const auto tris = TrianglesOf(0);
    ASSERT_EQ(tris.size(), 4u);
    // The farthest pair of vertices, by brute force.
    unsigned a = 0, b = 0;
    float best = -1;
    for (unsigned i = 0; i < Tess->GetNumVertices(); ++i)
        for (unsigned j = i + 1; j < Tess->GetNumVertices(); ++j) {
            const float dx = Tess->GetVertex(i).x - Tess->GetVertex(j).x, dy = Tess->GetVertex(i).y - Tess->GetVertex(j).y;
            if (dx * dx + dy * dy > best) {
                best = dx * dx + dy * dy;
                a = i;
                b = j;
            }
        }
    auto has = [](const GTessellator::TriangleType& t, unsigned v) { return t.V1 == v || t.V2 == v || t.V3 == v; };
    // The strip starts at one end of the diameter and ends at the other.
    const bool forward = has(tris.front(), a) && has(tris.back(), b);
    const bool backward = has(tris.front(), b) && has(tris.back(), a);
    EXPECT_TRUE(forward || backward);
}

TEST_F(TessellatorTest, PilotFallsBackToTheRegularTriangulation)
{
    // A monotone whose left side turns both ways: not convex, and the
    // pilot's merged order meets a wrongly turning triangle, so the
    // monotone goes to the regular method and gets exactly its triangles.
    Path(0, -1, {{0, 0}, {3, 10}, {2, 20}, {0, 30}, {-14, 22}, {-5, 12}, {0, 0}});
    std::vector<std::vector<GTessellator::TriangleType>> runs;
    for (bool pilot : {false, true}) {
        Tess->SetPilotTriangulation(pilot);
        Tess->Monotonize(*Shape, 1);
        ASSERT_EQ(Tess->GetNumMonotones(), 1u);
        runs.push_back(TrianglesOf(0));
        EXPECT_NEAR(Area(runs.back()), 231.0, 1e-3);  // the shoelace area
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); ++i) {
        EXPECT_EQ(runs[0][i].V1, runs[1][i].V1);
        EXPECT_EQ(runs[0][i].V2, runs[1][i].V2);
        EXPECT_EQ(runs[0][i].V3, runs[1][i].V3);
    }
}

TEST_F(TessellatorTest, TrianglesBelongToOneMonotoneAndSmallMonotonesHaveNone)
{
    // Two separate squares: two monotones of the same style.
    Path(0, -1, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    Path(0, -1, {{20, 0}, {30, 0}, {30, 10}, {20, 10}, {20, 0}});
    Tess->Monotonize(*Shape, 1);
    Tess->SortMonotonesByStyle();
    ASSERT_EQ(Tess->GetNumMonotones(), 2u);
    for (unsigned m = 0; m < 2; ++m) {
        const auto tris = TrianglesOf(m);
        EXPECT_EQ(tris.size(), 2u);
        EXPECT_NEAR(Area(tris), 100.0, 1e-3);
        const float x0 = Tess->GetVertex(tris[0].V1).x < 15 ? 0.0f : 20.0f;
        for (const auto& t : tris)
            for (unsigned v : {t.V1, t.V2, t.V3}) EXPECT_EQ(Tess->GetVertex(v).x < 15, x0 < 15);
    }
    Tess->TriangulateMonotone(99);
    EXPECT_EQ(Tess->GetNumTriangles(), 0u);
}

TEST_F(TessellatorTest, NonFiniteAndHugeCoordinatesEnd)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const GPointType bad[] = {{nan, 5}, {5, nan}, {inf, 5}, {5, -inf}, {3e38f, 5}, {5, -3e38f}};
    for (const GPointType& p : bad) {
        Shape->Clear();
        Path(0, -1, {{0, 0}, {10, 0}, p, {0, 10}, {0, 0}});
        Path(1, -1, {{2, 2}, {12, 3}, {5, 14}, {2, 2}});
        for (bool evenOdd : {false, true}) {
            Tess->SetEvenOdd(evenOdd);
            Tess->SetOptimizeDirection(true);
            Tess->SetPilotTriangulation(true);
            Tess->SetCoherentShapes(true);
            Tess->Monotonize(*Shape, 1);
            Tess->SortMonotonesByStyle();
            for (unsigned m = 0; m < Tess->GetNumMonotones(); ++m) {
                Tess->TriangulateMonotone(m);
                for (unsigned t = 0; t < Tess->GetNumTriangles(); ++t) {
                    EXPECT_LT(Tess->GetTriangle(t).V1, Tess->GetNumVertices());
                    EXPECT_LT(Tess->GetTriangle(t).V2, Tess->GetNumVertices());
                    EXPECT_LT(Tess->GetTriangle(t).V3, Tess->GetNumVertices());
                }
            }
        }
    }
}

TEST_F(TessellatorTest, MemoryIsKeptByClearAndReturnedByClearAndRelease)
{
    EXPECT_EQ(Tess->GetNumBytes(), 0u);
    Path(0, -1, {{0, 0}, {100, 0}, {50, 80}, {0, 0}});
    Path(1, -1, {{20, 10}, {120, 30}, {60, 90}, {20, 10}});
    Tess->Monotonize(*Shape, 1);
    for (unsigned m = 0; m < Tess->GetNumMonotones(); ++m) Tess->TriangulateMonotone(m);
    const unsigned bytes = Tess->GetNumBytes();
    EXPECT_GT(bytes, 0u);
    Tess->Clear();
    EXPECT_EQ(Tess->GetNumBytes(), bytes);
    // A second run of the same shape allocates nothing more.
    Tess->Monotonize(*Shape, 1);
    for (unsigned m = 0; m < Tess->GetNumMonotones(); ++m) Tess->TriangulateMonotone(m);
    EXPECT_EQ(Tess->GetNumBytes(), bytes);
    Tess->ClearAndRelease();
    EXPECT_EQ(Tess->GetNumBytes(), 0u);
    EXPECT_EQ(Tess->GetNumMonotones(), 0u);
}

// A renderer keeps one tessellator for every layer of every shape: what a
// layer gets must not depend on the styles of the layers before it, higher
// or lower.
TEST_F(TessellatorTest, EachLayerTessellatesAsOnAFreshTessellator)
{
    struct Square {
        int style;
        float x, y, size;
    };
    const std::vector<std::vector<Square>> layers = {
        {{40, 0, 0, 100}, {41, 50, 50, 100}, {42, 25, 75, 60}},
        {{0, 10, 10, 80}, {1, 60, 0, 80}},
        {{90, 0, 0, 50}},
        {{1, 0, 0, 100}, {41, 30, 30, 100}, {7, 20, 60, 50}},
        {{0, 0, 0, 100}, {0, 50, 0, 100}},
    };
    auto* fresh = new (Global->Alloc(sizeof(GTessellator))) GTessellator;
    // Area per style of what the tessellator made of the shape.
    auto areas = [&](GTessellator& t) {
        std::map<unsigned, double> out;
        for (unsigned m = 0; m < t.GetNumMonotones(); ++m) {
            t.TriangulateMonotone(m);
            for (unsigned i = 0; i < t.GetNumTriangles(); ++i) {
                const GTessellator::TriangleType& tr = t.GetTriangle(i);
                const GPointType p = t.GetVertex(tr.V1), q = t.GetVertex(tr.V2), r = t.GetVertex(tr.V3);
                out[t.GetMonotone(m).Style] +=
                    0.5 * std::fabs((double(q.x) - p.x) * (double(r.y) - p.y) - (double(r.x) - p.x) * (double(q.y) - p.y));
            }
        }
        return out;
    };
    for (bool evenOdd : {false, true}) {
        for (size_t l = 0; l < layers.size(); ++l) {
            Shape->Clear();
            for (const Square& q : layers[l])
                Path(q.style, -1, {{q.x, q.y}, {q.x + q.size, q.y}, {q.x + q.size, q.y + q.size},
                                   {q.x, q.y + q.size}, {q.x, q.y}});
            Tess->SetEvenOdd(evenOdd);
            Tess->Monotonize(*Shape, 1);
            fresh->Clear();
            fresh->SetEvenOdd(evenOdd);
            fresh->Monotonize(*Shape, 1);
            const std::map<unsigned, double> reused = areas(*Tess), expected = areas(*fresh);
            EXPECT_FALSE(expected.empty()) << "layer " << l;
            ASSERT_EQ(reused.size(), expected.size()) << "layer " << l << (evenOdd ? " even-odd" : " non-zero");
            for (const auto& [style, area] : expected)
                EXPECT_NEAR(reused.at(style), area, 1e-3) << "layer " << l << " style " << style;
        }
    }
    fresh->~GTessellator();
    GMemoryHeap::Free(fresh);
}

}  // namespace
