#pragma once

// Placeholder of the level's layers until the level loader is built: the
// depth, the parallax and the looping tiles that the presentation reads.

#include <cstdint>
#include <vector>

#include "foundation/geometry/rectangle.h"
#include "foundation/maths.h"
#include "presentation/loop_offset.h"

namespace Sim {

class LoopLayerTiles {
public:
    using LoopOffset = sLoopOffset;
    struct LoopTile {
        static const LoopTile kEmptyTile;  // stands for a cell without a tile

        std::vector<uint32_t> mArtwork;  // the tile's detail elements
        // Edge codes towards +x, -x, +y and -y; 0 joins nothing.
        uint32_t mEdgePosX = 0;
        uint32_t mEdgeNegX = 0;
        uint32_t mEdgePosY = 0;
        uint32_t mEdgeNegY = 0;
        int32_t mWeight = 0;
    };

    bool IsEmpty() const { return mTiles.empty(); }
    // 0 one row, 1 one column, anything else a grid.
    int32_t GetTileFormation() const { return mTileFormation; }
    const Vect2& GetTileSize() const { return mTileSize; }
    int32_t GetStartTileIndex() const { return mStartTileIndex; }
    const std::vector<LoopTile>& GetTiles() const { return mTiles; }

    // The cells that cover the box from `min` to `max` scrolled by `offset`.
    // Empty for a tile size that is not positive; saturates at the int range.
    cRectangleI CalculateBounds(Vect2 const& min, Vect2 const& max, LoopOffset const& offset) const;

    int32_t mTileFormation = 2;
    Vect2 mTileSize;
    std::vector<LoopTile> mTiles;
    int32_t mStartTileIndex = 0;
};

struct LevelLayer {
    const LoopLayerTiles& GetLoopTiles() const { return mLoopTiles; }
    // The record opens with the layer's width and height, which the effects
    // also take as the layer's parallax vector.
    const Vect2& GetSize() const { return mParallax; }

    Vect2 mParallax;
    float mParallaxFactor = 1.0f;
    int32_t mDepth = 0;
    LoopLayerTiles mLoopTiles;
};

}  // namespace Sim
