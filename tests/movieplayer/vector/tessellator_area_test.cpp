#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "movieplayer/vector/tess_fixture.h"
#include "movieplayer/vector/tess_shapes.h"
#include "movieplayer/vector/tessellator.h"

namespace {

struct ExpectedArea {
    const char* shape;
    unsigned style;
    double evenOdd, nonZero;
};

// Exact areas from tools/reference/tess_area_reference.py (fractions), baked in.
const ExpectedArea kExpected[] = {
    {"Square", 1, 10000, 10000},
    {"NestedSquares", 1, 7500, 10000},
    {"Star", 1, 7756.7694951514577, 11225.702270540729},
    {"OverlappingStyles", 2, 7500, 7500},
    {"OverlappingStyles", 3, 10000, 10000},
    {"Random1_10", 1, 699070.17451684212, 822105.36018173874},
    {"Random2_10", 1, 817457.3581796689, 916340.50023774151},
    {"Random3_30", 1, 1132016.4181489851, 1358169.3608064363},
    {"Random4_100", 1, 1537968.628510545, 2160274.6494660904},
    {"RandomTwoStyles", 1, 627125.2666232076, 524479.8715716775},
    {"RandomTwoStyles", 2, 1125171.5578784647, 1506218.2496419},
    {"StarPolygon7_300", 1, 1923355, 1923355},
    {"StarPolygon8_1000", 1, 1784373, 1784373},
    {"Circle", 1, 31519.490162720002, 31519.490162720002},
};

struct Tri {
    GPointType a, b, c;
    unsigned style;
};

double TriArea(const Tri& t)
{
    return 0.5 * std::fabs((double(t.b.x) - t.a.x) * (double(t.c.y) - t.a.y) -
                           (double(t.c.x) - t.a.x) * (double(t.b.y) - t.a.y));
}

// The winning offset style at a point: the counters of the fill rule over a
// half-open ray to the left, the highest non-zero style wins.
unsigned StyleAt(const GCompoundShape& s, double x, double y, bool nonZero)
{
    std::map<unsigned, int> counters;
    for (unsigned pi = 0; pi < s.GetNumPaths(); ++pi) {
        const GCompoundShape::SPath& p = s.GetPath(pi);
        if (p.LeftStyle == p.RightStyle) continue;
        for (unsigned i = 1; i < p.VertexCount; ++i) {
            const GPointType a = p.GetVertex(i - 1), b = p.GetVertex(i);
            if (a.y == b.y) continue;
            const GPointType lo = a.y < b.y ? a : b, hi = a.y < b.y ? b : a;
            if (!(lo.y <= y && y < hi.y)) continue;
            const double xe = lo.x + (y - lo.y) * (double(hi.x) - lo.x) / (double(hi.y) - lo.y);
            if (!(xe < x)) continue;
            const int dir = a.y < b.y ? 1 : -1;
            const unsigned l = unsigned(p.LeftStyle + 1), r = unsigned(p.RightStyle + 1);
            if (nonZero) {
                counters[l] += dir;
                counters[r] -= dir;
            } else {
                counters[l] ^= 1;
                counters[r] ^= 1;
            }
        }
    }
    for (auto it = counters.rbegin(); it != counters.rend(); ++it)
        if (it->first > 0 && it->second != 0) return it->first;
    return 0;
}

// Interiors overlap: no separating axis among the six edges (with a margin).
bool Overlap(const Tri& s, const Tri& t, double eps)
{
    const GPointType* ps[2][3] = {{&s.a, &s.b, &s.c}, {&t.a, &t.b, &t.c}};
    for (int k = 0; k < 2; ++k) {
        for (int e = 0; e < 3; ++e) {
            const GPointType& p = *ps[k][e];
            const GPointType& q = *ps[k][(e + 1) % 3];
            const double nx = double(q.y) - p.y, ny = double(p.x) - q.x;
            const double len = std::sqrt(nx * nx + ny * ny);
            if (len == 0) continue;
            double min[2] = {1e300, 1e300}, max[2] = {-1e300, -1e300};
            for (int m = 0; m < 2; ++m)
                for (int v = 0; v < 3; ++v) {
                    const double d = (nx * ps[m][v]->x + ny * ps[m][v]->y) / len;
                    min[m] = std::min(min[m], d);
                    max[m] = std::max(max[m], d);
                }
            if (max[0] <= min[1] + eps || max[1] <= min[0] + eps) return false;
        }
    }
    return true;
}

struct Options {
    bool nonZero, pilot, coherent, direction;
    std::string Name() const
    {
        return std::string(nonZero ? "non-zero" : "even-odd") + (pilot ? " pilot" : "") +
               (coherent ? " coherent" : "") + (direction ? " direction" : "");
    }
};

class TessellatorArea : public ShapeTessTest {
protected:
    std::vector<Tri> Run(const Options& o)
    {
        Tess->Clear();
        Tess->SetEvenOdd(!o.nonZero);
        Tess->SetPilotTriangulation(o.pilot);
        Tess->SetCoherentShapes(o.coherent);
        Tess->SetOptimizeDirection(o.direction);
        Tess->Monotonize(*Shape, 1);
        Tess->SortMonotonesByStyle();
        std::vector<Tri> tris;
        const unsigned nv = Tess->GetNumVertices();
        for (unsigned m = 0; m < Tess->GetNumMonotones(); ++m) {
            const unsigned style = Tess->GetMonotone(m).Style;
            EXPECT_NE(style, 0u);
            if (m > 0) {
                EXPECT_LE(Tess->GetMonotone(m - 1).Style, style);
            }
            Tess->TriangulateMonotone(m);
            for (unsigned t = 0; t < Tess->GetNumTriangles(); ++t) {
                const GTessellator::TriangleType& tr = Tess->GetTriangle(t);
                EXPECT_LT(tr.V1, nv);
                EXPECT_LT(tr.V2, nv);
                EXPECT_LT(tr.V3, nv);
                EXPECT_TRUE(tr.V1 != tr.V2 && tr.V2 != tr.V3 && tr.V1 != tr.V3);
                if (tr.V1 >= nv || tr.V2 >= nv || tr.V3 >= nv) continue;
                tris.push_back({Tess->GetVertex(tr.V1), Tess->GetVertex(tr.V2), Tess->GetVertex(tr.V3), style});
            }
        }
        return tris;
    }


    void CheckShape(const std::string& name, bool pairwise)
    {
        for (const tess_shapes::ShapeDef& def : tess_shapes::All()) {
            if (def.name != name) continue;
            tess_shapes::Build(def, *Shape);
            std::map<unsigned, std::pair<double, double>> expected;
            for (const ExpectedArea& e : kExpected)
                if (name == e.shape) expected[e.style] = {e.evenOdd, e.nonZero};
            ASSERT_FALSE(expected.empty()) << name;
            double total = 0;
            for (auto& [s, a] : expected) total += a.first + a.second;
            float x1, y1, x2, y2;
            Shape->PerceiveBounds(&x1, &y1, &x2, &y2);
            const double scale = std::max(x2 - x1, y2 - y1);
            for (int bits = 0; bits < 16; ++bits) {
                const Options o{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
                SCOPED_TRACE(name + " " + o.Name());
                const std::vector<Tri> tris = Run(o);
                std::map<unsigned, double> got;
                for (const Tri& t : tris) got[t.style] += TriArea(t);
                for (auto& [style, a] : expected) {
                    const double want = o.nonZero ? a.second : a.first;
                    EXPECT_NEAR(got[style], want, 1e-4 * std::max(want, 1.0)) << "style " << style;
                }
                for (auto& [style, area] : got)
                    EXPECT_TRUE(expected.count(style)) << "unexpected style " << style << " area " << area;
                // Slivers whose centroid sits on an edge within rounding are left out.
                const double minArea = 1e-7 * total;
                int wrong = 0;
                for (const Tri& t : tris) {
                    if (TriArea(t) < minArea) continue;
                    const double cx = (double(t.a.x) + t.b.x + t.c.x) / 3, cy = (double(t.a.y) + t.b.y + t.c.y) / 3;
                    if (StyleAt(*Shape, cx, cy, o.nonZero) != t.style && ++wrong <= 3)
                        ADD_FAILURE() << "centroid " << cx << "," << cy << " of style " << t.style;
                    if (expected.size() == 1) {
                        EXPECT_TRUE(Shape->PointInShape(float(cx), float(cy), o.nonZero)) << cx << "," << cy;
                    }
                }
                // Many triangles: the pairwise scan runs for the plain and the all-options runs.
                if (!pairwise || (tris.size() > 300 && bits != 0 && bits != 15)) continue;
                int overlaps = 0;
                for (size_t i = 0; i < tris.size(); ++i)
                    for (size_t j = i + 1; j < tris.size(); ++j)
                        if (tris[i].style == tris[j].style && Overlap(tris[i], tris[j], 1e-5 * scale) &&
                            ++overlaps <= 3)
                            ADD_FAILURE() << "triangles " << i << " and " << j << " overlap";
            }
        }
    }
};

TEST_F(TessellatorArea, Square) { CheckShape("Square", true); }
TEST_F(TessellatorArea, NestedSquares) { CheckShape("NestedSquares", true); }
TEST_F(TessellatorArea, CircleOfEightCurves) { CheckShape("Circle", true); }
TEST_F(TessellatorArea, FivePointStar) { CheckShape("Star", true); }
TEST_F(TessellatorArea, OverlappingStyles) { CheckShape("OverlappingStyles", true); }
TEST_F(TessellatorArea, RandomPolygons)
{
    for (const char* name : {"Random1_10", "Random2_10", "Random3_30", "Random4_100", "RandomTwoStyles"})
        CheckShape(name, std::string(name).find("100") == std::string::npos);
}
TEST_F(TessellatorArea, LargeStarPolygons)
{
    CheckShape("StarPolygon7_300", false);
    CheckShape("StarPolygon8_1000", false);
}

}  // namespace
namespace {
double BandArea(const std::vector<tess_shapes::Pt>& pts, bool nonZero)
{
    struct Seg { double x0, y0, x1, y1; int dir; };
    std::vector<Seg> segs;
    for (size_t i = 1; i < pts.size(); ++i) {
        double ax = pts[i - 1].x, ay = pts[i - 1].y, bx = pts[i].x, by = pts[i].y;
        if (ay == by) continue;
        if (ay < by) segs.push_back({ax, ay, bx, by, 1}); else segs.push_back({bx, by, ax, ay, -1});
    }
    auto xat = [](const Seg& s, double y) { return s.x0 + (y - s.y0) * (s.x1 - s.x0) / (s.y1 - s.y0); };
    std::vector<double> ys;
    for (auto& s : segs) { ys.push_back(s.y0); ys.push_back(s.y1); }
    for (size_t i = 0; i < segs.size(); ++i)
        for (size_t j = i + 1; j < segs.size(); ++j) {
            double y0 = std::max(segs[i].y0, segs[j].y0), y1 = std::min(segs[i].y1, segs[j].y1);
            if (y0 >= y1) continue;
            double d0 = xat(segs[i], y0) - xat(segs[j], y0), d1 = xat(segs[i], y1) - xat(segs[j], y1);
            if ((d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0)) ys.push_back(y0 + (y1 - y0) * d0 / (d0 - d1));
        }
    std::sort(ys.begin(), ys.end());
    double area = 0;
    for (size_t k = 1; k < ys.size(); ++k) {
        double y0 = ys[k - 1], y1 = ys[k], ym = (y0 + y1) / 2;
        if (y1 <= y0) continue;
        std::vector<const Seg*> act;
        for (auto& s : segs) if (s.y0 <= y0 && s.y1 >= y1) act.push_back(&s);
        std::sort(act.begin(), act.end(), [&](const Seg* a, const Seg* b) { return xat(*a, ym) < xat(*b, ym); });
        int w = 0;
        for (size_t i = 0; i + 1 < act.size(); ++i) {
            w = nonZero ? w + act[i]->dir : w ^ 1;
            if (w) area += ((xat(*act[i + 1], y0) - xat(*act[i], y0)) + (xat(*act[i + 1], y1) - xat(*act[i], y1))) * (y1 - y0) / 2;
        }
    }
    return area;
}

// Many small seeded polygons against a brute-force band integration in
// double precision, under every option.
TEST_F(TessellatorArea, SeededPolygonsMatchBandIntegration)
{
    int fails = 0;
    for (int bits = 0; bits < 16; ++bits)
    for (int n = 4; n <= 40; n += 3)
        for (uint32_t seed = 100; seed < 120; ++seed) {
            auto pts = tess_shapes::Closed(tess_shapes::RandomPoints(seed, n));
            Shape->Clear();
            Shape->BeginPath(0, -1, -1);
            for (auto& p : pts) Shape->AddVertex(p.x, p.y);
            const Options o{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
            std::vector<Tri> tris = Run(o);
            double a = 0;
            for (auto& t : tris) a += TriArea(t);
            double want = BandArea(pts, o.nonZero);
            if (std::fabs(a - want) > 1e-4 * want) {
                ADD_FAILURE() << "n=" << n << " seed=" << seed << " " << o.Name() << ": " << a << " for " << want;
                if (++fails > 5) return;
            }
        }
}
}  // namespace
