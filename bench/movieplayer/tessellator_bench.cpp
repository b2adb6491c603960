// The fill tessellator against GLU's tessellator on the same polylines: random
// self-intersecting 1,000-point polygons and a set of glyph-like outlines,
// both with the odd winding rule. "ratio" is our time over GLU's; the target
// is at most 1.0.
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/support/goal.h"
#include "bench_support.h"
#include "movieplayer/vector/tessellator.h"

namespace {

using Contour = std::vector<GPointType>;
using Outline = std::vector<Contour>;  // closed contours

std::vector<Outline> RandomPolygons()
{
    std::vector<Outline> out;
    uint64_t state = 12345;
    auto next = [&state]() {
        state = (state * 1103515245u + 12345u) % (1ull << 31);
        return float((state >> 8) % 2001) - 1000.0f;
    };
    for (int s = 0; s < 4; ++s) {
        Contour c;
        for (int i = 0; i < 1000; ++i) c.push_back({next(), next()});
        out.push_back({c});
    }
    return out;
}

// Rings, bars and a bowl drawn with quadratic curves, flattened by a compound
// shape as glyph outlines are.
std::vector<Outline> GlyphLikeSet(GCompoundShape& shape)
{
    auto circle = [&](float cx, float cy, float r, bool reverse) {
        const float k = 0.41421356f;
        const float on[8][2] = {{1, 0}, {0.7071f, 0.7071f}, {0, 1}, {-0.7071f, 0.7071f},
                                {-1, 0}, {-0.7071f, -0.7071f}, {0, -1}, {0.7071f, -0.7071f}};
        const float ctl[8][2] = {{1, k}, {k, 1}, {-k, 1}, {-1, k}, {-1, -k}, {-k, -1}, {k, -1}, {1, -k}};
        shape.BeginPath(0, -1, -1, cx + r * on[0][0], cy + r * on[0][1]);
        for (int i = 0; i < 8; ++i) {
            const int a = reverse ? (8 - i) % 8 : i, b = reverse ? (15 - i) % 8 : (i + 1) % 8;
            const int c = reverse ? b : a;
            shape.AddCurve(cx + r * ctl[c][0], cy + r * ctl[c][1], cx + r * on[b][0], cy + r * on[b][1]);
        }
    };
    auto rect = [&](float x0, float y0, float x1, float y1) {
        shape.BeginPath(0, -1, -1, x0, y0);
        shape.AddVertex(x1, y0);
        shape.AddVertex(x1, y1);
        shape.AddVertex(x0, y1);
        shape.ClosePath();
    };
    std::vector<Outline> out;
    for (int g = 0; g < 24; ++g) {
        shape.Clear();
        shape.SetCurveTolerance(0.5f);
        const float s = 300 + 40 * float(g % 5);
        switch (g % 4) {
        case 0:  // o
            circle(0, 0, s, false);
            circle(0, 0, s * 0.6f, true);
            break;
        case 1:  // i
            rect(-60, 0, 60, 3 * s);
            circle(0, -s, 80, false);
            break;
        case 2:  // B-like: a stem with two bowls, each with a counter
            rect(-s, -s, -s * 0.6f, s);
            circle(-s * 0.3f, -s * 0.5f, s * 0.5f, false);
            circle(-s * 0.3f, -s * 0.5f, s * 0.25f, true);
            circle(-s * 0.2f, s * 0.5f, s * 0.55f, false);
            circle(-s * 0.2f, s * 0.5f, s * 0.3f, true);
            break;
        default:  // overlapping strokes
            rect(-s, -40, s, 40);
            rect(-40, -s, 40, s);
            circle(0, 0, s * 0.7f, false);
            break;
        }
        Outline o;
        for (unsigned p = 0; p < shape.GetNumPaths(); ++p) {
            const GCompoundShape::SPath& path = shape.GetPath(p);
            Contour c;
            for (unsigned i = 0; i < path.VertexCount; ++i) c.push_back(path.GetVertex(i));
            if (c.size() > 1 && c.front().x == c.back().x && c.front().y == c.back().y) c.pop_back();
            o.push_back(c);
        }
        out.push_back(o);
    }
    return out;
}

struct Ours {
    GCompoundShape* Shape;
    GTessellator* Tess;
    Ours()
    {
        Shape = new (GMemory::pGlobalHeap->Alloc(sizeof(GCompoundShape))) GCompoundShape;
        Tess = new (GMemory::pGlobalHeap->Alloc(sizeof(GTessellator))) GTessellator;
        Tess->SetEvenOdd(true);
        Tess->SetOptimizeDirection(true);
    }
    ~Ours()
    {
        Tess->~GTessellator();
        GMemoryHeap::Free(Tess);
        Shape->~GCompoundShape();
        GMemoryHeap::Free(Shape);
    }
    unsigned Run(const Outline& o)
    {
        Shape->Clear();
        for (const Contour& c : o) {
            Shape->BeginPath(0, -1, -1, c[0].x, c[0].y);
            for (size_t i = 1; i < c.size(); ++i) Shape->AddVertex(c[i].x, c[i].y);
            Shape->ClosePath();
        }
        Tess->Monotonize(*Shape, 1);
        Tess->SortMonotonesByStyle();
        unsigned triangles = 0;
        for (unsigned m = 0; m < Tess->GetNumMonotones(); ++m) {
            Tess->TriangulateMonotone(m);
            triangles += Tess->GetNumTriangles();
        }
        return triangles;
    }
};

struct Glu {
    GLUtesselator* T = gluNewTess();
    std::vector<std::unique_ptr<GLdouble[]>> Combined;
    std::vector<GLdouble> Coords;
    unsigned Vertices = 0;

    static void GLAPIENTRY OnVertex(void*, void* self) { ++static_cast<Glu*>(self)->Vertices; }
    static void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}
    static void GLAPIENTRY OnCombine(GLdouble c[3], void*[4], GLfloat[4], void** out, void* self)
    {
        auto* g = static_cast<Glu*>(self);
        g->Combined.emplace_back(new GLdouble[3]{c[0], c[1], c[2]});
        *out = g->Combined.back().get();
    }
    Glu()
    {
        gluTessProperty(T, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
        gluTessCallback(T, GLU_TESS_VERTEX_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&OnVertex));
        // An edge-flag callback makes the output plain triangles, as ours is.
        gluTessCallback(T, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&OnEdgeFlag));
        gluTessCallback(T, GLU_TESS_COMBINE_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&OnCombine));
    }
    ~Glu() { gluDeleteTess(T); }
    unsigned Run(const Outline& o)
    {
        Combined.clear();
        Coords.clear();
        Vertices = 0;
        size_t n = 0;
        for (const Contour& c : o) n += c.size();
        Coords.resize(n * 3);
        gluTessBeginPolygon(T, this);
        size_t k = 0;
        for (const Contour& c : o) {
            gluTessBeginContour(T);
            for (const GPointType& p : c) {
                GLdouble* v = &Coords[k];
                v[0] = p.x;
                v[1] = p.y;
                v[2] = 0;
                gluTessVertex(T, v, v);
                k += 3;
            }
            gluTessEndContour(T);
        }
        gluTessEndPolygon(T);
        return Vertices / 3;
    }
};

template <class Tessellator>
void RunSet(benchmark::State& state, const std::vector<Outline>& set)
{
    Tessellator t;
    unsigned triangles = 0;
    for (auto _ : state)
        for (const Outline& o : set) benchmark::DoNotOptimize(triangles = t.Run(o));
    state.counters["triangles_last"] = triangles;
}

// Both in the same loop, so the ratio compares like with like.
void RunRatio(benchmark::State& state, const std::vector<Outline>& set, const char* what)
{
    Ours ours;
    Glu glu;
    double oursTime = 0, gluTime = 0;
    for (auto _ : state) {
        for (const Outline& o : set) {
            auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(ours.Run(o));
            auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(glu.Run(o));
            auto t2 = std::chrono::steady_clock::now();
            oursTime += std::chrono::duration<double>(t1 - t0).count();
            gluTime += std::chrono::duration<double>(t2 - t1).count();
        }
    }
    const double ratio = gluTime > 0 ? oursTime / gluTime : 1e9;
    state.counters["ratio"] = ratio;
    bench::CheckGoal(state, what, ratio, 1.0);
}

void BM_TessellatorRandom1000(benchmark::State& state)
{
    bench::MovieMemory mem;
    RunSet<Ours>(state, RandomPolygons());
}
void BM_GluRandom1000(benchmark::State& state)
{
    bench::MovieMemory mem;
    RunSet<Glu>(state, RandomPolygons());
}
void BM_RatioRandom1000(benchmark::State& state)
{
    bench::MovieMemory mem;
    RunRatio(state, RandomPolygons(), "tessellator / GLU, random 1,000-point polygons");
}

std::vector<Outline> Glyphs()
{
    auto* shape = new (GMemory::pGlobalHeap->Alloc(sizeof(GCompoundShape))) GCompoundShape;
    std::vector<Outline> set = GlyphLikeSet(*shape);
    shape->~GCompoundShape();
    GMemoryHeap::Free(shape);
    return set;
}

void BM_TessellatorGlyphs(benchmark::State& state)
{
    bench::MovieMemory mem;
    RunSet<Ours>(state, Glyphs());
}
void BM_GluGlyphs(benchmark::State& state)
{
    bench::MovieMemory mem;
    RunSet<Glu>(state, Glyphs());
}
void BM_RatioGlyphs(benchmark::State& state)
{
    bench::MovieMemory mem;
    RunRatio(state, Glyphs(), "tessellator / GLU, glyph-like outlines");
}

BENCHMARK(BM_TessellatorRandom1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GluRandom1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RatioRandom1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TessellatorGlyphs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GluGlyphs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RatioGlyphs)->Unit(benchmark::kMicrosecond);

}  // namespace
