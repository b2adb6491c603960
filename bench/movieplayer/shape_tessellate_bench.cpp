// Tessellating one filled shape of 500,000 edges into a mesh set against a
// shape of 50,000 edges done ten times, in the same run. Every vertex of the
// plain layer is appended to the set's vertex array one at a time, so the
// cost must stay linear in the edges: "ratio" is the large shape's time over
// the ten small ones; the target is at most 2.0.
//
// Also a shape drawn by script with 20,000 squares, each its own fill style
// and line style (so its own layer), displayed once against one of 2,000
// squares displayed ten times, through renderers with and without textured
// edge anti-aliasing: what each layer needs from the styles must not cost a
// walk over all of them. The target is again at most 2.0.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "bench/support/goal.h"
#include "bench_support.h"
#include "wavy_ring.h"
#include "movieplayer/display/display_context.h"
#include "movieplayer/movie/movie_root.h"
#include "movieplayer/script/as_class_table.h"
#include "movieplayer/script/character/sprite.h"
#include "movieplayer/shape/drawing_context.h"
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

// Offers edge anti-aliasing, with or without textured Gouraud fills.
class EdgeAARenderer : public NullRendererBase {
public:
    explicit EdgeAARenderer(unsigned capBits) : CapBits(capBits) {}
    bool GetRenderCaps(RenderCaps* caps) override
    {
        caps->CapBits = CapBits;
        caps->VertexFormats = 0x1E;
        return true;
    }
    void DrawIndexedTriList(int, int, int, int, int triangles) override { Triangles += unsigned(triangles); }
    unsigned CapBits;
    unsigned Triangles = 0;
};

class DrawnLevel : public GMvSprite {
public:
    explicit DrawnLevel(GMvMovieRoot* root) : GMvSprite(nullptr, nullptr, root, nullptr, 0x40000) {}
};

// A fresh clip per shape, drawn as a script would: per square a fill,
// a line style and a closed path of four edges.
GPtr<DrawnLevel> DrawSquares(GMvMovieRoot* root, GMemoryHeap* heap, int squares)
{
    auto level = GPtr<DrawnLevel>::Adopt(new (heap) DrawnLevel(root));
    const int columns = 200;
    for (int i = 0; i < squares; ++i) {
        const float x = float(i % columns) * 4, y = float(i / columns) * 4;
        const uint32_t rgb = 0x10000u * unsigned(i & 0xFF) + 0x100u * unsigned((i >> 8) & 0xFF) + 0x40u;
        level->SetLineStyle(1.0f, 0xFF000000u | (rgb ^ 0xFFFFFFu), false, 0, 0, 0, 3.0f);
        level->BeginFill(0xFF000000u | rgb);
        level->MoveTo(x, y);
        level->LineTo(x + 3, y);
        level->LineTo(x + 3, y + 3);
        level->LineTo(x, y + 3);
        level->LineTo(x, y);
        level->EndFill();
    }
    return level;
}

struct DrawnScene {
    bench::MovieMemory Memory;
    GMemoryHeap* Heap = nullptr;
    GASScriptClassTable Classes;
    GPtr<GMvMovieRoot> Root;
    GPtr<EdgeAARenderer> Renderer;
    GPtr<GMvRenderConfig> Config;
    GPtr<GMvMeshCacheManager> Manager = GPtr<GMvMeshCacheManager>::Adopt(new GMvMeshCacheManager(false));
    GMvDisplayContext Context;

    explicit DrawnScene(unsigned capBits)
    {
        GMemoryHeap::HeapDesc desc;
        desc.Flags = GMemoryHeap::HeapFlag_NoLocks | GMemoryHeap::HeapFlag_TinyBlocks;
        desc.Granularity = 0x10000;
        Heap = GMemory::pGlobalHeap->CreateHeap("MovieView \"shape_tessellate_bench\"", desc);
        Root = GPtr<GMvMovieRoot>::Adopt(new (Heap) GMvMovieRoot(Heap, &Classes));
        Renderer = GPtr<EdgeAARenderer>::Adopt(new EdgeAARenderer(capBits));
        Config = GPtr<GMvRenderConfig>::Adopt(new GMvRenderConfig(
            Renderer.GetPtr(), GMvRenderConfig::RF_StrokeNormal | GMvRenderConfig::RF_EdgeAA | GMvRenderConfig::RF_NoViewCull));
        Context.pRenderConfig = Config.GetPtr();
        Context.pMeshCacheManager = Manager.GetPtr();
    }
    ~DrawnScene()
    {
        Manager->ClearCache();
        Root = nullptr;
        Heap->Release();
    }
    // Tessellated afresh: the cache is emptied after the display.
    void Display(DrawnLevel& level)
    {
        level.GetDrawingContext()->Display(Context, GMatrix2D(), GRenderer::Cxform::Identity, GRenderer::Blend_None,
                                           false);
        Manager->EndDisplay();
        Manager->ClearCache();
    }
};

void DrawnShapeRatio(benchmark::State& state, unsigned capBits)
{
    DrawnScene scene(capBits);
    GPtr<DrawnLevel> large = DrawSquares(scene.Root.GetPtr(), scene.Heap, 20000);
    GPtr<DrawnLevel> small = DrawSquares(scene.Root.GetPtr(), scene.Heap, 2000);
    // Once each first, so that neither pays for the heaps' first growth;
    // then the best of the runs, to keep noise out of the ratio.
    scene.Display(*large);
    scene.Display(*small);
    double largeTime = 1e9, smallTime = 1e9;
    for (auto _ : state) {
        scene.Renderer->Triangles = 0;
        const auto t0 = std::chrono::steady_clock::now();
        scene.Display(*large);
        const auto t1 = std::chrono::steady_clock::now();
        const unsigned largeTriangles = scene.Renderer->Triangles;
        for (int i = 0; i < 10; ++i) scene.Display(*small);
        const auto t2 = std::chrono::steady_clock::now();
        // Each square is at least two fill and two stroke triangles.
        if (largeTriangles < 20000 * 4 || scene.Renderer->Triangles - largeTriangles < 10 * 2000 * 4) {
            state.SkipWithError("a drawn shape was not displayed whole");
            return;
        }
        largeTime = std::min(largeTime, std::chrono::duration<double>(t1 - t0).count());
        smallTime = std::min(smallTime, std::chrono::duration<double>(t2 - t1).count());
    }
    large = nullptr;
    small = nullptr;
    const double ratio = smallTime > 0 ? largeTime / smallTime : 1e9;
    state.counters["large_ms"] = largeTime * 1e3;
    state.counters["ratio"] = ratio;
    bench::CheckGoal(state, "20k-style drawn shape / 10 x 2k-style drawn shape", ratio, 2.0);
}

// Textured Gouraud fills, as the GL renderer offers.
void BM_DrawnShapeStylesRatio(benchmark::State& state) { DrawnShapeRatio(state, 0x8F30C); }
// Without them: a layer is anti-aliased only if every style is a solid colour.
void BM_DrawnShapeStylesSolidAARatio(benchmark::State& state) { DrawnShapeRatio(state, 0x8F10C); }

}  // namespace

BENCHMARK(BM_TessellateLargeShapeRatio)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DrawnShapeStylesRatio)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DrawnShapeStylesSolidAARatio)->Unit(benchmark::kMillisecond)->Iterations(3);
