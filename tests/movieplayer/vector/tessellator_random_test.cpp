// Large random self-intersecting polygons on the twip grid, where thousands
// of crossings lie a few float steps apart: the tessellator's triangles must
// cover the fill as an exact band integration does, row by row and along
// each row's centre line, under both fill rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "movieplayer/vector/tess_fixture.h"
#include "movieplayer/vector/tess_shapes.h"
#include "movieplayer/vector/tessellator.h"

namespace {

struct RSeg {
    double x0, y0, x1, y1;  // y0 < y1
    int dir;
};

double RXAt(const RSeg& s, double y)
{
    return s.x0 + (y - s.y0) * (s.x1 - s.x0) / (s.y1 - s.y0);
}

std::vector<RSeg> RSegments(const std::vector<tess_shapes::Pt>& pts)
{
    std::vector<RSeg> segs;
    for (size_t i = 1; i < pts.size(); ++i) {
        const double ax = pts[i - 1].x, ay = pts[i - 1].y, bx = pts[i].x, by = pts[i].y;
        if (ay < by)
            segs.push_back({ax, ay, bx, by, 1});
        else if (by < ay)
            segs.push_back({bx, by, ax, ay, -1});
    }
    return segs;
}

bool Inside(int w, bool nonZero) { return nonZero ? w != 0 : (w & 1) != 0; }

// The fill's area in each unit row [y, y + 1) from `top`: bands between
// consecutive vertex, crossing and row levels, inside which no two segments
// change order, each summed as trapezoids between neighbours that bound the
// fill. In double, from the integer input.
std::vector<double> ReferenceRows(const std::vector<RSeg>& segs, bool nonZero, int top, int rows)
{
    std::vector<double> ys;
    for (const RSeg& s : segs) {
        ys.push_back(s.y0);
        ys.push_back(s.y1);
    }
    for (int r = 0; r <= rows; ++r) ys.push_back(top + r);
    for (size_t i = 0; i < segs.size(); ++i)
        for (size_t j = i + 1; j < segs.size(); ++j) {
            const double y0 = std::max(segs[i].y0, segs[j].y0), y1 = std::min(segs[i].y1, segs[j].y1);
            if (!(y0 < y1)) continue;
            const double d0 = RXAt(segs[i], y0) - RXAt(segs[j], y0), d1 = RXAt(segs[i], y1) - RXAt(segs[j], y1);
            if ((d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0)) ys.push_back(y0 + (y1 - y0) * d0 / (d0 - d1));
        }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    std::vector<const RSeg*> byStart;
    for (const RSeg& s : segs) byStart.push_back(&s);
    std::sort(byStart.begin(), byStart.end(), [](const RSeg* a, const RSeg* b) { return a->y0 < b->y0; });
    std::vector<double> rowArea(size_t(rows), 0.0);
    std::vector<const RSeg*> act;
    size_t next = 0;
    for (size_t k = 1; k < ys.size(); ++k) {
        const double y0 = ys[k - 1], y1 = ys[k], ym = (y0 + y1) / 2;
        act.erase(std::remove_if(act.begin(), act.end(), [y0](const RSeg* s) { return s->y1 <= y0; }), act.end());
        while (next < byStart.size() && byStart[next]->y0 <= y0) act.push_back(byStart[next++]);
        // The order changes by a few swaps from band to band: insertion sort.
        for (size_t i = 1; i < act.size(); ++i)
            for (size_t j = i; j > 0 && RXAt(*act[j], ym) < RXAt(*act[j - 1], ym); --j) std::swap(act[j], act[j - 1]);
        const int row = int(std::floor(y0)) - top;
        if (row < 0 || row >= rows) continue;
        int w = 0;
        for (size_t i = 0; i + 1 < act.size(); ++i) {
            w = nonZero ? w + act[i]->dir : w ^ 1;
            if (!Inside(w, nonZero)) continue;
            const double w0 = RXAt(*act[i + 1], y0) - RXAt(*act[i], y0);
            const double w1 = RXAt(*act[i + 1], y1) - RXAt(*act[i], y1);
            rowArea[size_t(row)] += (w0 + w1) * (y1 - y0) / 2;
        }
    }
    return rowArea;
}

// The fill's intervals along the line y.
std::vector<std::pair<double, double>> ReferenceSpans(const std::vector<RSeg>& segs, double y, bool nonZero)
{
    std::vector<std::pair<double, int>> xs;
    for (const RSeg& s : segs)
        if (s.y0 <= y && y < s.y1) xs.push_back({RXAt(s, y), s.dir});
    std::sort(xs.begin(), xs.end());
    std::vector<std::pair<double, double>> spans;
    int w = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        w = nonZero ? w + xs[i].second : w ^ 1;
        if (Inside(w, nonZero)) spans.push_back({xs[i].first, xs[i + 1].first});
    }
    return spans;
}

struct RPt {
    double x, y;
};
struct RTri {
    RPt p[3];
};

// The triangle's area below the line y.
double AreaBelow(const RTri& t, double y)
{
    RPt out[4];
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        const RPt& a = t.p[i];
        const RPt& b = t.p[(i + 1) % 3];
        const bool ia = a.y <= y, ib = b.y <= y;
        if (ia) out[n++] = a;
        if (ia != ib) out[n++] = {a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y), y};
    }
    double s = 0;
    for (int i = 0; i < n; ++i) s += out[i].x * out[(i + 1) % n].y - out[(i + 1) % n].x * out[i].y;
    return std::fabs(s) / 2;
}

struct RandomCase {
    uint32_t seed;
    int points;
};

class TessellatorRandom : public ShapeTessTest {
protected:
    std::vector<RTri> Run(const std::vector<tess_shapes::Pt>& pts, bool nonZero, int bits)
    {
        Shape->Clear();
        Shape->BeginPath(0, -1, -1);
        for (const tess_shapes::Pt& p : pts) Shape->AddVertex(p.x, p.y);
        Tess->Clear();
        Tess->SetEvenOdd(!nonZero);
        Tess->SetPilotTriangulation((bits & 1) != 0);
        Tess->SetCoherentShapes((bits & 2) != 0);
        Tess->SetOptimizeDirection((bits & 4) != 0);
        Tess->Monotonize(*Shape, 1);
        EXPECT_FALSE(Tess->Failed());
        std::vector<RTri> tris;
        const unsigned nv = Tess->GetNumVertices();
        for (unsigned m = 0; m < Tess->GetNumMonotones(); ++m) {
            Tess->TriangulateMonotone(m);
            for (unsigned t = 0; t < Tess->GetNumTriangles(); ++t) {
                const GTessellator::TriangleType& tr = Tess->GetTriangle(t);
                if (tr.V1 >= nv || tr.V2 >= nv || tr.V3 >= nv) {
                    ADD_FAILURE() << "vertex index out of range";
                    continue;
                }
                RTri r;
                const unsigned v[3] = {tr.V1, tr.V2, tr.V3};
                for (int i = 0; i < 3; ++i) r.p[i] = {Tess->GetVertex(v[i]).x, Tess->GetVertex(v[i]).y};
                tris.push_back(r);
            }
        }
        return tris;
    }

    // The largest errors of one polygon: its total area relative to the
    // fill's, the area of one unit row, and the length along one row's
    // centre line covered other than once where the fill is and never
    // elsewhere (holes and overlaps both count).
    struct Errors {
        double area = 0, row = 0, line = 0;
        int rowAt = 0, lineAt = 0;
    };
    Errors Measure(const std::vector<tess_shapes::Pt>& pts, bool nonZero, int bits)
    {
        const std::vector<RSeg> segs = RSegments(pts);
        int top = 1 << 30, bottom = -(1 << 30);
        for (const RSeg& s : segs) {
            top = std::min(top, int(std::floor(s.y0)));
            bottom = std::max(bottom, int(std::ceil(s.y1)));
        }
        const int rows = bottom - top;
        const std::vector<double> want = ReferenceRows(segs, nonZero, top, rows);
        const std::vector<RTri> tris = Run(pts, nonZero, bits);

        std::vector<double> got(size_t(rows), 0.0);
        // Triangles by the rows whose centre lines they cross.
        std::vector<std::vector<const RTri*>> byRow{size_t(rows)};
        for (const RTri& t : tris) {
            const double lo = std::min({t.p[0].y, t.p[1].y, t.p[2].y});
            const double hi = std::max({t.p[0].y, t.p[1].y, t.p[2].y});
            const int r0 = std::max(0, int(std::floor(lo)) - top), r1 = std::min(rows, int(std::ceil(hi)) - top);
            double below = AreaBelow(t, top + r0);
            for (int r = r0; r < r1; ++r) {
                const double next = AreaBelow(t, top + r + 1);
                got[size_t(r)] += next - below;
                below = next;
                const double c = top + r + 0.5;
                if (lo < c && c < hi) byRow[size_t(r)].push_back(&t);
            }
        }
        Errors e;
        double sumWant = 0, sumGot = 0;
        for (int r = 0; r < rows; ++r) {
            sumWant += want[size_t(r)];
            sumGot += got[size_t(r)];
            const double d = std::fabs(want[size_t(r)] - got[size_t(r)]);
            if (d > e.row) {
                e.row = d;
                e.rowAt = top + r;
            }
            const double line = LineMismatch(segs, byRow[size_t(r)], top + r + 0.5, nonZero);
            if (line > e.line) {
                e.line = line;
                e.lineAt = top + r;
            }
        }
        e.area = std::fabs(sumGot - sumWant) / sumWant;
        return e;
    }

    static double LineMismatch(const std::vector<RSeg>& segs, const std::vector<const RTri*>& tris, double y,
                               bool nonZero)
    {
        std::vector<std::pair<double, int>> ev;
        for (const auto& [x0, x1] : ReferenceSpans(segs, y, nonZero)) {
            ev.push_back({x0, -1});
            ev.push_back({x1, +1});
        }
        for (const RTri* t : tris) {
            double x0 = 1e300, x1 = -1e300;
            for (int i = 0; i < 3; ++i) {
                const RPt& a = t->p[i];
                const RPt& b = t->p[(i + 1) % 3];
                if ((a.y <= y) == (b.y <= y)) continue;
                const double x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
            }
            if (x0 < x1) {
                ev.push_back({x0, +1});
                ev.push_back({x1, -1});
            }
        }
        std::sort(ev.begin(), ev.end());
        double mismatch = 0;
        int depth = 0;
        for (size_t k = 0; k < ev.size(); ++k) {
            if (k > 0) mismatch += std::abs(depth) * (ev[k].first - ev[k - 1].first);
            depth += ev[k].second;
        }
        return mismatch;
    }
};

// The reference itself: its rows sum to the fraction-exact areas of the
// shared random shapes.
TEST_F(TessellatorRandom, ReferenceRowsSumToExactAreas)
{
    struct Known {
        uint32_t seed;
        int n;
        double evenOdd, nonZero;
    } known[] = {{3, 30, 1132016.4181489851, 1358169.3608064363}, {4, 100, 1537968.628510545, 2160274.6494660904}};
    for (const Known& k : known) {
        const std::vector<RSeg> segs = RSegments(tess_shapes::Closed(tess_shapes::RandomPoints(k.seed, k.n)));
        for (const bool nonZero : {false, true}) {
            const std::vector<double> rows = ReferenceRows(segs, nonZero, -1000, 2000);
            double sum = 0;
            for (double a : rows) sum += a;
            EXPECT_NEAR(sum, nonZero ? k.nonZero : k.evenOdd, 1e-9 * sum) << k.seed << " " << nonZero;
        }
    }
}

// Vertices are whole twips within +-1000, where a float step is 6.1e-5: a
// crossing's level and x are each off by about a step, and along an edge as
// flat as one twip of rise over 2000 of run a step in y is 0.12 of x. A
// correct cover thus differs from the fill by slivers that stay within 1e-6
// of the whole area and within 0.1 of a unit in any one row and along any
// row's centre line (found: 0.03). A crossing resolved out of order instead
// swaps a whole span of a row between fill and hole (found before: 0.3 to 24
// units on one line, 1.6e-4 of the area).
TEST_F(TessellatorRandom, LargeSelfIntersectingPolygonsCoverTheFillExactly)
{
    const RandomCase cases[] = {{11, 250}, {12, 250}, {13, 500}, {14, 500}, {15, 1000}, {16, 1000}};
    int bits = 0;
    for (const RandomCase& c : cases) {
        const std::vector<tess_shapes::Pt> pts = tess_shapes::Closed(tess_shapes::RandomPoints(c.seed, c.points));
        for (const bool nonZero : {false, true}) {
            SCOPED_TRACE(std::to_string(c.points) + " points, seed " + std::to_string(c.seed) +
                         (nonZero ? ", non-zero" : ", even-odd") + ", options " + std::to_string(bits));
            const Errors e = Measure(pts, nonZero, bits);
            EXPECT_LE(e.area, 1e-6);
            EXPECT_LE(e.row, 0.1) << "row " << e.rowAt;
            EXPECT_LE(e.line, 0.1) << "row " << e.lineAt;
            bits = (bits + 3) % 8;
        }
    }
}

}  // namespace
