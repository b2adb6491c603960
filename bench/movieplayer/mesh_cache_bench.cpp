// A 500-edge shape with a stroke displayed 1,000 times through a renderer
// that draws nothing: found in the mesh cache each time, against tessellated
// afresh each time. "speedup" is the fresh time over the cached time; the
// target is at least 20.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>

#include "bench/support/goal.h"
#include "bench_support.h"
#include "wavy_ring.h"
#include "movieplayer/display/display_context.h"
#include "movieplayer/renderer/render_config.h"
#include "movieplayer/style/fill_style.h"
#include "movieplayer/style/mesh_cache.h"
#include "movieplayer/style/mesh_set.h"
#include "movieplayer/vector/compound_shape.h"
#include "tests/movieplayer/renderer/null_renderer.h"

namespace {

// Accepts everything, draws nothing; offers edge anti-aliasing like the GL renderer.
class NullRenderer : public NullRendererBase {
public:
    bool GetRenderCaps(RenderCaps* caps) override
    {
        caps->CapBits = 0x8F30C;
        caps->VertexFormats = 0x1E;
        return true;
    }
};

struct Shape : GMvMeshCacheShape {
    ~Shape()
    {
        if (GetMeshCache()) GetMeshCache()->AddShapeToKillList(this);
    }
};

// A wavy ring of 500 edges (a flower outline), filled and stroked.
void MakeShape(GCompoundShape& shape) { bench::MakeWavyRing(shape, 500, 2000); }

struct Scene {
    bench::MovieMemory Memory;
    GPtr<NullRenderer> Renderer = GPtr<NullRenderer>::Adopt(new NullRenderer);
    GPtr<GMvRenderConfig> Config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer.GetPtr(), GMvRenderConfig::RF_StrokeNormal | GMvRenderConfig::RF_EdgeAA | GMvRenderConfig::RF_NoViewCull));
    GPtr<GMvMeshCacheManager> Manager = GPtr<GMvMeshCacheManager>::Adopt(new GMvMeshCacheManager(false));
    GMvDisplayContext Context;
    GMvFillStyle Fill;
    GMvLineStyle Line;
    GCompoundShape Outline;
    GMvDisplayParams Params;

    Scene()
    {
        Context.pRenderConfig = Config.GetPtr();
        Context.pMeshCacheManager = Manager.GetPtr();
        Fill.SetColor(GColor(200, 30, 30));
        Line.Width = 40;
        Line.Color = GColor(20, 20, 200);
        MakeShape(Outline);
        Params.pContext = &Context;
        Params.FillStyles = GMvStyleView<GMvFillStyle>(&Fill, 1);
        Params.LineStyles = GMvStyleView<GMvLineStyle>(&Line, 1);
    }
    ~Scene()
    {
        Manager->ClearCache();
    }
    GMvMeshSet* Build()
    {
        GMvMeshSet* set = new (Manager->GetHeap()) GMvMeshSet(20, 20, false, true);
        set->SetShapeBounds({-2400, -2400, 2400, 2400}, 40);
        set->AddTessellatedShape(Outline, GMvStyleView<GMvFillStyle>(&Fill, 1), &Context, *Config);
        return set;
    }
    // One display as the shape display does it: look up, build on a miss.
    void DisplayCached(Shape& shape)
    {
        const uint8_t key[3] = {1, 0, 0};
        GMvMeshSet* set = Manager->GetMeshCache()->GetMeshSet(&shape, nullptr, 0, key, 3);
        if (!set) {
            set = Build();
            set->SetMeshKey(0, key, 3, nullptr);
            Manager->GetMeshCache()->AddMeshSet(&shape, set);
        }
        set->InDisplayLock = true;
        set->Display(Params, false);
        set->InDisplayLock = false;
        Manager->EndDisplay();
    }
    void DisplayFresh()
    {
        GMvMeshSet* set = Build();
        set->Display(Params, false);
        delete set;
        Manager->EndDisplay();
    }
};

constexpr int Displays = 1000;

void BM_MeshCacheCached1000(benchmark::State& state)
{
    Scene scene;
    Shape shape;
    for (auto _ : state)
        for (int i = 0; i < Displays; ++i) scene.DisplayCached(shape);
}

void BM_MeshCacheRetessellated1000(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
        for (int i = 0; i < Displays; ++i) scene.DisplayFresh();
}

// Both in one loop, so the ratio compares like with like.
void BM_MeshCacheSpeedup(benchmark::State& state)
{
    Scene scene;
    Shape shape;
    double cached = 0, fresh = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < Displays; ++i) scene.DisplayCached(shape);
        const auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < Displays; ++i) scene.DisplayFresh();
        const auto t2 = std::chrono::steady_clock::now();
        cached += std::chrono::duration<double>(t1 - t0).count();
        fresh += std::chrono::duration<double>(t2 - t1).count();
    }
    const double speedup = cached > 0 ? fresh / cached : 0;
    state.counters["speedup"] = speedup;
    bench::JudgeGoal(state, speedup >= 20.0,
                     "mesh cache speedup (fresh / cached) is " + std::to_string(speedup) + ", goal at least 20");
}

}  // namespace

BENCHMARK(BM_MeshCacheCached1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshCacheRetessellated1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshCacheSpeedup)->Unit(benchmark::kMillisecond)->Iterations(3);
