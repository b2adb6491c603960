// Tessellating one filled shape of 500,000 edges into a mesh set against a
// shape of 50,000 edges done ten times, in the same run. Every vertex of the
// plain layer is appended to the set's vertex array one at a time, so the
// cost must stay linear in the edges: "ratio" is the large shape's time over
// the ten small ones; the target is at most 2.0.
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

// Takes nothing; the mesh set only asks for its capabilities.
class NullRenderer : public NullRendererBase {
public:
    bool GetRenderCaps(RenderCaps* caps) override
    {
        caps->CapBits = 0;
        caps->VertexFormats = 0x1E;
        return true;
    }
};

struct Scene {
    bench::MovieMemory Memory;
    GPtr<NullRenderer> Renderer = GPtr<NullRenderer>::Adopt(new NullRenderer);
    GPtr<GMvRenderConfig> Config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(Renderer.GetPtr(), GMvRenderConfig::RF_StrokeNormal));
    GPtr<GMvMeshCacheManager> Manager = GPtr<GMvMeshCacheManager>::Adopt(new GMvMeshCacheManager(false));
    GMvDisplayContext Context;
    GMvFillStyle Fill;
    GCompoundShape Large, Small;

    Scene()
    {
        Context.pRenderConfig = Config.GetPtr();
        Context.pMeshCacheManager = Manager.GetPtr();
        Fill.SetColor(GColor(200, 30, 30));
        bench::MakeWavyRing(Large, 500000, 20000);
        bench::MakeWavyRing(Small, 50000, 20000);
    }
    ~Scene() { Manager->ClearCache(); }

    // Vertices stored, so a set that gave up is seen.
    unsigned Tessellate(GCompoundShape& shape)
    {
        GMvMeshSet* set = new (Manager->GetHeap()) GMvMeshSet(20, 20, true, false);
        set->SetShapeBounds({-24000, -24000, 24000, 24000}, 0);
        set->AddTessellatedShape(shape, GMvStyleView<GMvFillStyle>(&Fill, 1), &Context, *Config);
        const unsigned vertices = set->GetVertexArray().GetSize();
        delete set;
        return vertices;
    }
};

void BM_TessellateLargeShapeRatio(benchmark::State& state)
{
    Scene scene;
    double large = 0, small = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const unsigned bigCount = scene.Tessellate(scene.Large);
        const auto t1 = std::chrono::steady_clock::now();
        unsigned smallCount = 0;
        for (int i = 0; i < 10; ++i) smallCount += scene.Tessellate(scene.Small);
        const auto t2 = std::chrono::steady_clock::now();
        // Points that fall together or in line are dropped, so a few percent
        // fewer vertices than edges is normal; a set that gave up keeps none.
        if (bigCount < 400000 || smallCount < 400000) {
            const std::string why = "a shape lost its vertices: " + std::to_string(bigCount) + " and 10 x " +
                                    std::to_string(smallCount / 10) + " stored";
            state.SkipWithError(why.c_str());
            return;
        }
        large += std::chrono::duration<double>(t1 - t0).count();
        small += std::chrono::duration<double>(t2 - t1).count();
    }
    const double ratio = small > 0 ? large / small : 1e9;
    state.counters["ratio"] = ratio;
    bench::CheckGoal(state, "500k-edge shape / 10 x 50k-edge shape", ratio, 2.0);
}

}  // namespace

BENCHMARK(BM_TessellateLargeShapeRatio)->Unit(benchmark::kMillisecond)->Iterations(2);
