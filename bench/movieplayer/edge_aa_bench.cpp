// Anti-aliasing fringes of a 2,000-vertex fill (a wavy ring of two styles):
// ProcessAndSortEdges plus GenerateSolidMesh against tessellating the same
// shape (monotones and triangles). "ratio" is the fringe time over the
// tessellation time, measured in the same loop; the target is at most 2.0.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "bench/support/goal.h"
#include "bench_support.h"
#include "movieplayer/style/mesh.h"
#include "movieplayer/style/render_gen.h"

namespace {

struct Scene {
    GMvRenderGen* Gen = new (GMemory::pGlobalHeap) GMvRenderGen(GMemory::pGlobalHeap);
    GMvMesh Mesh;

    Scene()
    {
        // Outer wave of 1,500 points with an inner ring of 500 of another style.
        GCompoundShape& s = Gen->Shape;
        s.BeginPath(0, -1, -1);
        for (int i = 0; i <= 1500; ++i) {
            const float a = 6.2831853f * float(i % 1500) / 1500.0f;
            const float r = 4000.0f + 300.0f * std::sin(a * 37.0f);
            s.AddVertex(r * std::cos(a), r * std::sin(a));
        }
        s.BeginPath(1, 0, -1);
        for (int i = 0; i <= 500; ++i) {
            const float a = 6.2831853f * float(i % 500) / 500.0f;
            s.AddVertex(2000.0f * std::cos(a), 2000.0f * std::sin(a));
        }
        Gen->VertexArray.SetFormat(GRenderer::Vertex_XY16iCF32);
    }
    ~Scene() { Gen->Release(); }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void Monotonize()
    {
        Gen->Tessellator.Clear();
        Gen->Tessellator.Monotonize(Gen->Shape, 1);
    }
    unsigned Tessellate()
    {
        Monotonize();
        unsigned triangles = 0;
        for (unsigned m = 0; m < Gen->Tessellator.GetNumMonotones(); ++m) {
            Gen->Tessellator.TriangulateMonotone(m);
            triangles += Gen->Tessellator.GetNumTriangles();
        }
        return triangles;
    }
    unsigned Fringe()
    {
        Gen->EdgeAAGen.ProcessAndSortEdges(Gen->Tessellator, GMvStyleView<GMvFillStyle>(), -10.0f, GEdgeAA::AA_Fill, 0);
        Gen->VertexArray.Resize(0);
        Mesh.Clear();
        Gen->EdgeAAGen.GenerateSolidMesh(Gen->VertexArray, Mesh, 0.1f);
        return Mesh.GetIndexCount() / 3;
    }
};

void BM_Tessellate2000(benchmark::State& state)
{
    bench::MovieMemory mem;
    Scene s;
    unsigned triangles = 0;
    for (auto _ : state) benchmark::DoNotOptimize(triangles = s.Tessellate());
    state.counters["triangles"] = triangles;
}

void BM_EdgeAAFringe2000(benchmark::State& state)
{
    bench::MovieMemory mem;
    Scene s;
    unsigned triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.Monotonize();
        state.ResumeTiming();
        benchmark::DoNotOptimize(triangles = s.Fringe());
    }
    state.counters["triangles"] = triangles;
}

void BM_EdgeAARatio2000(benchmark::State& state)
{
    bench::MovieMemory mem;
    Scene s;
    double tess = 0, fringe = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(s.Tessellate());
        const auto t1 = std::chrono::steady_clock::now();
        s.Monotonize();
        const auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(s.Fringe());
        const auto t3 = std::chrono::steady_clock::now();
        tess += std::chrono::duration<double>(t1 - t0).count();
        fringe += std::chrono::duration<double>(t3 - t2).count();
    }
    const double ratio = tess > 0 ? fringe / tess : 0;
    state.counters["ratio"] = ratio;
    bench::CheckGoal(state, "edge AA fringe vs tessellation", ratio, 2.0);
}

}  // namespace

BENCHMARK(BM_Tessellate2000);
BENCHMARK(BM_EdgeAAFringe2000);
BENCHMARK(BM_EdgeAARatio2000);
