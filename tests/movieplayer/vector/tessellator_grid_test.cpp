// Polygons on small integer grids, where vertices fall on edges, several
// edges pass through one point and edges overlap: the tessellator's triangles
// must cover exactly the fill, checked against exact areas and against the
// fill's coverage along scanlines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "movieplayer/vector/tess_fixture.h"
#include "movieplayer/vector/tessellator.h"

namespace {

struct P {
    double x, y;
};
struct Path {
    int left, right;  // compound-shape styles (-1 none)
    std::vector<P> pts;
};

// Reference fill: segments with their offset styles and direction, the
// tessellator's counters and the highest non-zero style winning.
struct Seg {
    P lo, hi;
    int dir;
    unsigned l, r;
};

std::vector<Seg> Segments(const std::vector<Path>& paths)
{
    std::vector<Seg> segs;
    for (const Path& p : paths) {
        if (p.left == p.right) continue;
        for (size_t i = 1; i < p.pts.size(); ++i) {
            const P a = p.pts[i - 1], b = p.pts[i];
            if (a.y == b.y) continue;
            const int dir = a.y < b.y ? 1 : -1;
            segs.push_back({dir > 0 ? a : b, dir > 0 ? b : a, dir, unsigned(p.left + 1), unsigned(p.right + 1)});
        }
    }
    return segs;
}

double XAt(const Seg& s, double y)
{
    return s.lo.x + (y - s.lo.y) * (s.hi.x - s.lo.x) / (s.hi.y - s.lo.y);
}

constexpr unsigned kStyles = 4;

// Walks the segments active across y in x order; calls gap(x0 segment, x1
// segment, style) for every region between neighbours.
template <class Gap>
void WalkRegions(std::vector<const Seg*>& act, bool nonZero, Gap gap)
{
    int counters[kStyles] = {};
    for (size_t k = 0; k < act.size(); ++k) {
        const Seg& s = *act[k];
        if (nonZero) {
            counters[s.l] += s.dir;
            counters[s.r] -= s.dir;
        } else {
            counters[s.l] ^= 1;
            counters[s.r] ^= 1;
        }
        unsigned style = 0;
        for (unsigned st = kStyles - 1; st > 0; --st)
            if (counters[st]) {
                style = st;
                break;
            }
        if (style && k + 1 < act.size()) gap(k, k + 1, style);
    }
}

// Band integration: inside a band between consecutive vertex and crossing
// levels no two segments change order.
std::map<unsigned, double> ReferenceAreas(const std::vector<Seg>& segs, bool nonZero)
{
    std::vector<double> ys;
    for (const Seg& s : segs) {
        ys.push_back(s.lo.y);
        ys.push_back(s.hi.y);
    }
    for (size_t i = 0; i < segs.size(); ++i)
        for (size_t j = i + 1; j < segs.size(); ++j) {
            const double y0 = std::max(segs[i].lo.y, segs[j].lo.y), y1 = std::min(segs[i].hi.y, segs[j].hi.y);
            if (!(y0 < y1)) continue;
            const double d0 = XAt(segs[i], y0) - XAt(segs[j], y0), d1 = XAt(segs[i], y1) - XAt(segs[j], y1);
            if ((d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0)) ys.push_back(y0 + (y1 - y0) * d0 / (d0 - d1));
        }
    std::sort(ys.begin(), ys.end());
    std::map<unsigned, double> areas;
    for (size_t k = 1; k < ys.size(); ++k) {
        const double y0 = ys[k - 1], y1 = ys[k], ym = (y0 + y1) / 2;
        if (!(y0 < y1)) continue;
        std::vector<const Seg*> act;
        for (const Seg& s : segs)
            if (s.lo.y <= y0 && s.hi.y >= y1) act.push_back(&s);
        std::sort(act.begin(), act.end(), [ym](const Seg* a, const Seg* b) { return XAt(*a, ym) < XAt(*b, ym); });
        WalkRegions(act, nonZero, [&](size_t a, size_t b, unsigned style) {
            const double w0 = XAt(*act[b], y0) - XAt(*act[a], y0), w1 = XAt(*act[b], y1) - XAt(*act[a], y1);
            areas[style] += (w0 + w1) * (y1 - y0) / 2;
        });
    }
    return areas;
}

struct GridTri {
    P a, b, c;
    unsigned style;
};

double GridTriArea(const GridTri& t)
{
    return 0.5 * std::fabs((t.b.x - t.a.x) * (t.c.y - t.a.y) - (t.c.x - t.a.x) * (t.b.y - t.a.y));
}

// Along the scanline y: the length over which the triangles' coverage of
// each style differs from the fill's (a triangle outside the fill, two
// overlapping, or a hole in the cover all count).
double CoverageMismatch(const std::vector<Seg>& segs, const std::vector<GridTri>& tris, double y, bool nonZero)
{
    struct Event {
        double x;
        unsigned style;
        int delta;
    };
    std::vector<Event> ev;
    std::vector<const Seg*> act;
    for (const Seg& s : segs)
        if (s.lo.y <= y && y < s.hi.y) act.push_back(&s);
    std::sort(act.begin(), act.end(), [y](const Seg* a, const Seg* b) { return XAt(*a, y) < XAt(*b, y); });
    WalkRegions(act, nonZero, [&](size_t a, size_t b, unsigned style) {
        ev.push_back({XAt(*act[a], y), style, -1});
        ev.push_back({XAt(*act[b], y), style, +1});
    });
    for (const GridTri& t : tris) {
        const P* v[3] = {&t.a, &t.b, &t.c};
        double x0 = 1e300, x1 = -1e300;
        for (int e = 0; e < 3; ++e) {
            const P& p = *v[e];
            const P& q = *v[(e + 1) % 3];
            if ((p.y <= y) == (q.y <= y)) continue;
            const double x = p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y);
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
        }
        if (x0 < x1) {
            ev.push_back({x0, t.style, +1});
            ev.push_back({x1, t.style, -1});
        }
    }
    std::sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) { return a.x < b.x; });
    int depth[kStyles] = {};
    double mismatch = 0;
    for (size_t k = 0; k < ev.size(); ++k) {
        if (k > 0) {
            int off = 0;
            for (unsigned s = 0; s < kStyles; ++s) off += std::abs(depth[s]);
            mismatch += off * (ev[k].x - ev[k - 1].x);
        }
        if (ev[k].style < kStyles) depth[ev[k].style] += ev[k].delta;
    }
    return mismatch;
}

struct GridOptions {
    bool nonZero, pilot, coherent, direction;
    std::string Name() const
    {
        return std::string(nonZero ? "non-zero" : "even-odd") + (pilot ? " pilot" : "") +
               (coherent ? " coherent" : "") + (direction ? " direction" : "");
    }
};
GridOptions GridOptionsOf(int bits)
{
    return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
}

uint32_t Lcg(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// n points on a grid of side `grid`, closed, scaled.
std::vector<P> GridPolygon(uint32_t seed, int n, int grid, double scale)
{
    uint32_t state = seed;
    std::vector<P> pts;
    for (int i = 0; i < n; ++i) {
        const double x = Lcg(state) % unsigned(grid + 1), y = Lcg(state) % unsigned(grid + 1);
        pts.push_back({x * scale, y * scale});
    }
    pts.push_back(pts.front());
    return pts;
}

std::vector<P> Scaled(std::vector<P> pts, double scale)
{
    for (P& p : pts) p = {p.x * scale, p.y * scale};
    if (pts.front().x != pts.back().x || pts.front().y != pts.back().y) pts.push_back(pts.front());
    return pts;
}

class TessellatorGrid : public ShapeTessTest {
protected:
    std::vector<GridTri> Run(const std::vector<Path>& paths, const GridOptions& o)
    {
        Shape->Clear();
        for (const Path& p : paths) {
            Shape->BeginPath(p.left, p.right, -1);
            for (const P& q : p.pts) Shape->AddVertex(float(q.x), float(q.y));
        }
        Tess->Clear();
        Tess->SetEvenOdd(!o.nonZero);
        Tess->SetPilotTriangulation(o.pilot);
        Tess->SetCoherentShapes(o.coherent);
        Tess->SetOptimizeDirection(o.direction);
        Tess->Monotonize(*Shape, 1);
        Tess->SortMonotonesByStyle();
        std::vector<GridTri> tris;
        const unsigned nv = Tess->GetNumVertices();
        for (unsigned m = 0; m < Tess->GetNumMonotones(); ++m) {
            Tess->TriangulateMonotone(m);
            for (unsigned t = 0; t < Tess->GetNumTriangles(); ++t) {
                const GTessellator::TriangleType& tr = Tess->GetTriangle(t);
                if (tr.V1 >= nv || tr.V2 >= nv || tr.V3 >= nv) {
                    ADD_FAILURE() << "vertex index out of range";
                    continue;
                }
                auto pt = [this](unsigned i) { return P{Tess->GetVertex(i).x, Tess->GetVertex(i).y}; };
                tris.push_back({pt(tr.V1), pt(tr.V2), pt(tr.V3), Tess->GetMonotone(m).Style});
            }
        }
        return tris;
    }

    // Areas per style within `tol` of the reference's, and the coverage along
    // scanlines between the grid lines exact. Returns false on a mismatch
    // (reported with `what`).
    bool Check(const std::vector<Path>& paths, const GridOptions& o, const std::string& what,
               const std::map<unsigned, double>* exact = nullptr)
    {
        const std::vector<Seg> segs = Segments(paths);
        const std::map<unsigned, double> want = exact ? *exact : ReferenceAreas(segs, o.nonZero);
        const std::vector<GridTri> tris = Run(paths, o);
        std::map<unsigned, double> got;
        for (const GridTri& t : tris) got[t.style] += GridTriArea(t);
        double scale = 1, y0 = 1e300, y1 = -1e300;
        for (const Seg& s : segs) {
            scale = std::max({scale, std::fabs(s.lo.x), std::fabs(s.hi.x), std::fabs(s.lo.y), std::fabs(s.hi.y)});
            y0 = std::min(y0, s.lo.y);
            y1 = std::max(y1, s.hi.y);
        }
        bool ok = true;
        for (unsigned s = 1; s < kStyles; ++s) {
            const double w = want.count(s) ? want.at(s) : 0, g = got.count(s) ? got.at(s) : 0;
            if (std::fabs(w - g) > 1e-4 * scale * scale) {
                ADD_FAILURE() << what << " " << o.Name() << ": style " << s << " area " << g << " for " << w;
                ok = false;
            }
        }
        // Scanlines off the grid's lines (and so off every vertex), 16 per unit.
        const double step = (y1 - y0) / 97;
        double worst = 0, worstY = 0;
        for (int k = 0; k < 97 && y0 < y1; ++k) {
            const double y = y0 + step * (k + 0.4142);
            const double m = CoverageMismatch(segs, tris, y, o.nonZero);
            if (m > worst) {
                worst = m;
                worstY = y;
            }
        }
        if (worst > 1e-4 * scale) {
            ADD_FAILURE() << what << " " << o.Name() << ": coverage differs by " << worst << " at y " << worstY;
            ok = false;
        }
        return ok;
    }

};

// Exact areas from tools/reference/tess_area_reference.py (fractions) of the named
// cases, at scale 1; scaled cases multiply them by the square of the scale.
struct NamedCase {
    const char* name;
    std::vector<P> pts;
    double evenOdd, nonZero;
};

std::vector<NamedCase> NamedCases()
{
    // tools/reference/tess_area_reference.py grid
    return {
        {"three edges through one point", {{3, 2}, {2, 0}, {1, 2}, {1, 0}, {2, 3}, {1, 1}}, 1.75, 1.825},
        {"crossings on a vertex", {{0, 3}, {3, 1}, {2, 4}, {4, 0}, {1, 4}, {4, 1}}, 11.0 / 6, 127.0 / 60},
        {"vertex on an edge", {{0, 0}, {4, 0}, {4, 4}, {2, 0}, {0, 4}}, 8, 8},
        {"repeated vertices", {{0, 0}, {4, 0}, {4, 0}, {4, 4}, {2, 2}, {2, 2}, {0, 4}, {0, 4}}, 12, 12},
        {"collinear overlapping edges", {{0, 0}, {2, 0}, {2, 3}, {2, 1}, {4, 1}, {4, 4}, {0, 4}}, 14, 14},
        {"star through its centre", {{0, 0}, {4, 4}, {4, 0}, {0, 4}, {2, 0}, {2, 4}, {0, 2}, {4, 2}, {0, 0}}, 6.4,
         116.0 / 15},
        {"bow-tie touching at a vertex", {{0, 0}, {2, 2}, {4, 0}, {4, 4}, {2, 2}, {0, 4}}, 8, 8},
        {"spokes meeting at one point", {{2, 2}, {0, 0}, {1, 0}, {2, 2}, {4, 1}, {4, 2}, {2, 2}, {1, 4}, {0, 4}}, 3,
         3},
    };
}

TEST_F(TessellatorGrid, CoincidentEventsUnderEveryOption)
{
    for (const NamedCase& c : NamedCases())
        for (double scale : {1.0, 20.0, 0.05})
            for (int bits = 0; bits < 16; ++bits) {
                const GridOptions o = GridOptionsOf(bits);
                const double a = (o.nonZero ? c.nonZero : c.evenOdd) * scale * scale;
                const std::map<unsigned, double> exact{{1, a}};
                Check({{0, -1, Scaled(c.pts, scale)}}, o, std::string(c.name) + " x" + std::to_string(scale), &exact);
            }
}

// The double-precision band reference agrees with the exact fractions.
TEST_F(TessellatorGrid, ReferenceMatchesExactAreas)
{
    for (const NamedCase& c : NamedCases()) {
        const std::vector<Seg> segs = Segments({{0, -1, Scaled(c.pts, 1)}});
        EXPECT_NEAR(ReferenceAreas(segs, false)[1], c.evenOdd, 1e-9) << c.name;
        EXPECT_NEAR(ReferenceAreas(segs, true)[1], c.nonZero, 1e-9) << c.name;
    }
}

// Many points on small grids, both fill rules, every option set; single
// polygons at unit and twip scale, and two overlapping styles.
TEST_F(TessellatorGrid, RandomGridPolygons)
{
    int fails = 0;
    for (uint32_t seed = 1; seed <= 1000 && fails < 8; ++seed) {
        const int grid = 3 + int(seed % 18);
        const int n = 5 + int(seed * 7 % 26);
        const double scale = seed % 3 == 0 ? 20 : 1;
        std::vector<Path> paths{{0, -1, GridPolygon(seed, n, grid, scale)}};
        if (seed % 5 == 0) paths.push_back({1, -1, GridPolygon(seed * 31 + 7, n / 2 + 3, grid, scale)});
        const int bits = int(seed % 16);
        for (int b : {bits, bits ^ 1})
            if (!Check(paths, GridOptionsOf(b), "seed " + std::to_string(seed))) ++fails;
    }
}

// Up to 60 points on grids of 2 to 5 cells: nearly every vertex lies on
// other edges and many edges overlap; also at a decimal scale, where such
// points are no longer exact in float.
TEST_F(TessellatorGrid, TinyGridsManyPoints)
{
    int fails = 0;
    for (uint32_t seed = 1; seed <= 600 && fails < 8; ++seed) {
        const int grid = 2 + int(seed % 4);
        const int n = 10 + int(seed * 7 % 50);
        const double scale = seed % 3 == 0 ? 0.05 : 1;
        const std::vector<Path> paths{{0, -1, GridPolygon(seed + 20000, n, grid, scale)}};
        const int bits = int(seed % 16);
        for (int b : {bits, bits ^ 1})
            if (!Check(paths, GridOptionsOf(b), "seed " + std::to_string(seed))) ++fails;
    }
}

// As found by review: 30 points on a 20 x 20 grid.
TEST_F(TessellatorGrid, ThirtyPointsOnTwentyGrid)
{
    int fails = 0;
    for (uint32_t seed = 5001; seed <= 6000 && fails < 8; ++seed) {
        const std::vector<Path> paths{{0, -1, GridPolygon(seed, 30, 20, 1)}};
        const int bits = int(seed % 16);
        for (int b : {bits, bits ^ 1})
            if (!Check(paths, GridOptionsOf(b), "seed " + std::to_string(seed))) ++fails;
    }
}

}  // namespace
