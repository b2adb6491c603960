// The detail walk stops at the first row above and the first element right
// of the view: on a 100 x 100-cell grid a 2 x 2-cell view should cost a small
// fraction of visiting every element. Compare the two timings.
#include <benchmark/benchmark.h>

#include <vector>

#include "level/level_layer.h"
#include "render/detail_walk.h"

namespace {

constexpr int kCells = 100;
constexpr float kCell = 512.0f;

Sim::DetailElementGrid MakeGrid()
{
    Sim::DetailElementGrid grid;
    grid.mCellSize = Vect2(kCell, kCell);
    for (int r = 0; r < kCells; ++r) {
        Sim::DetailElementRow row;
        row.mY = float(r) * kCell;
        for (int c = 0; c < kCells; ++c) {
            Sim::DetailElement e;
            e.mTexturePath = "tiles/t.dds";
            e.mX = float(c) * kCell;
            e.mY = row.mY;
            row.mElements.push_back(e);
        }
        grid.mRows.push_back(std::move(row));
    }
    return grid;
}

void BM_WalkTwoByTwoView(benchmark::State& state)
{
    const Sim::DetailElementGrid grid = MakeGrid();
    std::vector<Rendering::RenderElementGroupT<Sim::DetailElement>> groups;
    const Vect2 min(50.5f * kCell, 50.5f * kCell), max(52.5f * kCell, 52.5f * kCell);
    for (auto _ : state) {
        groups.clear();
        Rendering::FindDetailElements<Sim::DetailElementGrid, Sim::DetailElement>(grid, min, max, Vect2(0, 0),
                                                                                  Vect2(0, 0), Vect2(1, 1), groups);
        benchmark::DoNotOptimize(groups.data());
    }
    state.counters["found"] = double(groups.front().mElements.size());
}
BENCHMARK(BM_WalkTwoByTwoView);

// Every element tested against the same view: what the sorted walk avoids.
void BM_FullScan(benchmark::State& state)
{
    const Sim::DetailElementGrid grid = MakeGrid();
    const Vect2 min(50.5f * kCell, 50.5f * kCell), max(52.5f * kCell, 52.5f * kCell);
    for (auto _ : state) {
        int found = 0;
        for (const auto& row : grid.mRows)
            for (const auto& e : row.mElements)
                found += !(e.mX + kCell < min.x || e.mX > max.x || row.mY + kCell < min.y || row.mY > max.y);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FullScan);

}  // namespace
