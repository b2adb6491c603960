// A 200-point polyline of width 10 meshed directly by the anti-aliasing
// stroker against outlining it with the stroker and tessellating the outline
// (non-zero), both with round joins and caps and tolerance 1. "ratio" is the
// direct mesher's time over the outline path's, measured in the same loop;
// the target is at most 0.5.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "bench/support/goal.h"
#include "bench_support.h"
#include "movieplayer/vector/stroker.h"
#include "movieplayer/vector/stroker_aa.h"
#include "movieplayer/vector/tessellator.h"

namespace {

template <class T>
T* Make()
{
    return new (GMemory::pGlobalHeap->Alloc(sizeof(T))) T;
}
template <class T>
void Destroy(T* p)
{
    p->~T();
    GMemoryHeap::Free(p);
}

struct Scene {
    GCompoundShape* Line = Make<GCompoundShape>();
    GCompoundShape* Outline = Make<GCompoundShape>();
    GStroker* Stroker = Make<GStroker>();
    GTessellator* Tess = Make<GTessellator>();
    GStrokerAA* StrokerAA = Make<GStrokerAA>();

    Scene()
    {
        // A wave that turns at every vertex, some turns sharp.
        Line->BeginPath(-1, -1, 0);
        for (int i = 0; i < 200; ++i)
            Line->AddVertex(float(i) * 6.0f, 40.0f * std::sin(float(i) * 0.7f) + 10.0f * std::sin(float(i) * 2.3f));
        Stroker->Width = Stroker->WidthAbs = 5;
        Outline->SetCurveTolerance(1);
        Tess->SetEvenOdd(false);
        Tess->SetOptimizeDirection(true);
        StrokerAA->SolidWidthLeft = StrokerAA->SolidWidthRight = 5;
        StrokerAA->AaWidthLeft = StrokerAA->AaWidthRight = 0.5f;
        StrokerAA->Tolerance = 1;
    }
    ~Scene()
    {
        Destroy(StrokerAA);
        Destroy(Tess);
        Destroy(Stroker);
        Destroy(Outline);
        Destroy(Line);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    unsigned Direct()
    {
        StrokerAA->Tessellate(*Line, -1);
        return StrokerAA->GetNumTriangles();
    }
    unsigned Outlined()
    {
        Outline->Clear();
        Stroker->generateEquidistant(*Line, -1, *Outline, true);
        Tess->Clear();
        Tess->Monotonize(*Outline, 1);
        unsigned triangles = 0;
        for (unsigned m = 0; m < Tess->GetNumMonotones(); ++m) {
            Tess->TriangulateMonotone(m);
            triangles += Tess->GetNumTriangles();
        }
        return triangles;
    }
};

void BM_StrokerAA200(benchmark::State& state)
{
    bench::MovieMemory mem;
    Scene s;
    unsigned triangles = 0;
    for (auto _ : state) benchmark::DoNotOptimize(triangles = s.Direct());
    state.counters["triangles"] = triangles;
}

void BM_StrokerOutlineTessellate200(benchmark::State& state)
{
    bench::MovieMemory mem;
    Scene s;
    unsigned triangles = 0;
    for (auto _ : state) benchmark::DoNotOptimize(triangles = s.Outlined());
    state.counters["triangles"] = triangles;
}

void BM_StrokeRatio200(benchmark::State& state)
{
    bench::MovieMemory mem;
    Scene s;
    double direct = 0, outlined = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(s.Direct());
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(s.Outlined());
        const auto t2 = std::chrono::steady_clock::now();
        direct += std::chrono::duration<double>(t1 - t0).count();
        outlined += std::chrono::duration<double>(t2 - t1).count();
    }
    const double ratio = outlined > 0 ? direct / outlined : 1e9;
    state.counters["ratio"] = ratio;
    bench::CheckGoal(state, "AA stroke mesh / outline and tessellate", ratio, 0.5);
}

}  // namespace

BENCHMARK(BM_StrokerAA200);
BENCHMARK(BM_StrokerOutlineTessellate200);
BENCHMARK(BM_StrokeRatio200);
