// A looping layer's 40 x 23 window scrolling one column a step, against
// laying out the whole window afresh every step. Keeping the overlap should
// bring a step within 0.2 times the fresh layout.

#include <benchmark/benchmark.h>

#include <vector>

#include "level/level_layer.h"
#include "sim_presentation/layer_state_manager.h"

namespace {

using LayerState = LayerStateManager::LayerState;

Sim::LoopLayerTiles::LoopTile Tile(uint32_t edgeX, uint32_t edgeY, int32_t weight)
{
    Sim::LoopLayerTiles::LoopTile t;
    t.mEdgePosX = t.mEdgeNegX = edgeX;
    t.mEdgePosY = t.mEdgeNegY = edgeY;
    t.mWeight = weight;
    return t;
}

// 1280 x 720 in 32-unit tiles: 40 x 23 cells. The tiles fit each other, so
// every new cell is a real weighted choice.
Sim::LevelLayer ScreenLayer()
{
    Sim::LevelLayer layer;
    layer.mSize = Vect2(1280.0f, 720.0f);
    layer.mDepth = 1;
    layer.mLoopTiles.mTileSize = Vect2(32.0f, 32.0f);
    layer.mLoopTiles.mTileFormation = 2;
    layer.mLoopTiles.mTiles = {Tile(1, 1, 3), Tile(1, 1, 2), Tile(1, 1, 1), Tile(1, 1, 1)};
    return layer;
}

void BM_LayerScrollOneColumn(benchmark::State& state)
{
    const Sim::LevelLayer layer = ScreenLayer();
    LayerState layerState(layer);
    layerState.SetSpeed(Vect2(32.0f, 0.0f), 0.0f);
    for (auto _ : state) {
        layerState.Update(1.0f);
        benchmark::DoNotOptimize(layerState.GetLiveWindow().mTiles.data());
    }
    state.counters["cells"] = double(layerState.GetLiveWindow().mTiles.size());
}
BENCHMARK(BM_LayerScrollOneColumn);

void BM_LayerLayOutWholeWindow(benchmark::State& state)
{
    const Sim::LevelLayer layer = ScreenLayer();
    LayerState layerState(layer);
    const LayerState::VirtualTileContainer nothing;
    LayerState::VirtualTileContainer target;
    target.mRect = layerState.GetLiveWindow().mRect;
    for (auto _ : state) {
        ++target.mRect.mX;
        layerState.GenerateVirtualTiles(target, nothing);
        benchmark::DoNotOptimize(target.mTiles.data());
    }
    state.counters["cells"] = double(target.mTiles.size());
}
BENCHMARK(BM_LayerLayOutWholeWindow);

}  // namespace
