#pragma once

// Placeholder of the level's layers until the level loader is built: the
// depth, the parallax and the looping tiles that the presentation reads.

#include <cstdint>
#include <vector>

#include "foundation/maths.h"
#include "presentation/loop_offset.h"

namespace Sim {

class LoopLayerTiles {
public:
    using LoopOffset = sLoopOffset;
    struct LoopTile {
        std::vector<uint32_t> mArtwork;  // the tile's detail elements
        int32_t mEdges[4] = {0, 0, 0, 0};
        int32_t mWeight = 0;
    };

    bool IsEmpty() const { return mTiles.empty(); }
    const std::vector<LoopTile>& GetTiles() const { return mTiles; }

    std::vector<LoopTile> mTiles;
};

struct LevelLayer {
    const LoopLayerTiles& GetLoopTiles() const { return mLoopTiles; }

    Vect2 mParallax;
    float mParallaxFactor = 1.0f;
    int32_t mDepth = 0;
    LoopLayerTiles mLoopTiles;
};

}  // namespace Sim
