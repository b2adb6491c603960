// Part of the level-layer placeholder (see level_layer.h).

#include "level/level_layer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Sim {

const LoopLayerTiles::LoopTile LoopLayerTiles::LoopTile::kEmptyTile{};

namespace {

// A whole number of cells as a float, saturated to the int32 range (NaN as 0).
int64_t CellsToInt(float cells)
{
    if (std::isnan(cells)) return 0;
    const double clamped = std::clamp(static_cast<double>(cells), double(std::numeric_limits<int32_t>::min()),
                                      double(std::numeric_limits<int32_t>::max()));
    return static_cast<int64_t>(clamped);
}

int32_t Saturate(int64_t v, int64_t lo = std::numeric_limits<int32_t>::min())
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, lo, std::numeric_limits<int32_t>::max()));
}

}  // namespace

cRectangleI LoopLayerTiles::CalculateBounds(Vect2 const& min, Vect2 const& max, LoopOffset const& offset) const
{
    const float w = mTileSize.x;
    const float h = mTileSize.y;
    if (!(w > 0.0f) || !(h > 0.0f) || !std::isfinite(w) || !std::isfinite(h)) return cRectangleI();
    const int64_t x = int64_t{offset.x} + CellsToInt(std::floor((offset.remainder.x + min.x) / w));
    const int64_t y = int64_t{offset.y} + CellsToInt(std::floor((offset.remainder.y + min.y) / h));
    const int64_t right = int64_t{offset.x} + CellsToInt(std::ceil((offset.remainder.x + max.x) / w));
    const int64_t top = int64_t{offset.y} + CellsToInt(std::ceil((offset.remainder.y + max.y) / h));
    const int32_t x32 = Saturate(x);
    const int32_t y32 = Saturate(y);
    return cRectangleI(x32, y32, Saturate(right - x32, 0), Saturate(top - y32, 0));
}

}  // namespace Sim
