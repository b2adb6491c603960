#pragma once

// A level's picture: plain layers of placed detail elements (the level's
// tiles) and looping layers built from interchangeable loop tiles.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/geometry/rectangle.h"
#include "foundation/maths.h"
#include "presentation/loop_offset.h"

class BinaryReader;

namespace Sim {

// One textured rectangle of a layer.
struct DetailElement {
    std::string mTexturePath;
    uint32_t mTextureHash = 0;
    float mX = 0.0f;
    float mY = 0.0f;
    // With the grid id, the tile-bin cache coordinates of the texture.
    int32_t mColumn = 0;
    int32_t mRow = 0;
};

struct DetailElementRow {
    float mY = 0.0f;
    std::vector<DetailElement> mElements;  // ascending x
};

// Elements in rows of ascending y, each row in ascending x, so that the
// renderer can stop at the first row beyond the view.
class DetailElementGrid {
public:
    // The cell size of files before version 9.
    static constexpr float kDefaultCellSize = 512.0f;

    // Reads one detail grid section and adds its elements; returns the number
    // read. `firstIndex` is -1 for a plain layer, else the elements of the
    // layer's earlier loop tiles. A count that cannot fit in the bytes left
    // fails the reader and adds nothing.
    uint32_t LoadGrid(unsigned version, BinaryReader& reader, const char* levelName, int gridId, int firstIndex);
    void AddElement(const DetailElement& element);

    bool IsEmpty() const { return mRows.empty(); }
    size_t CountElements() const;

    std::vector<DetailElementRow> mRows;
    Vect2 mCellSize;
    int32_t mGridId = 0;
};

class LoopLayerTiles {
public:
    using LoopOffset = sLoopOffset;
    struct LoopTile {
        static const LoopTile kEmptyTile;  // stands for a cell without a tile

        DetailElementGrid mGrid;  // the tile's content
        // Edge codes towards +x, -x, +y and -y; 0 joins nothing.
        uint32_t mEdgePosX = 0;
        uint32_t mEdgeNegX = 0;
        uint32_t mEdgePosY = 0;
        uint32_t mEdgeNegY = 0;
        int32_t mWeight = 0;
    };

    // Reads the loop flag; false (nothing more read) when it is clear, else
    // reads the loop tiles section. A negative tile count gives no tiles; a
    // count that cannot fit in the bytes left fails the reader.
    bool LoadLoopTiles(unsigned version, BinaryReader& reader, const char* levelName, int layerIndex);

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
    const DetailElementGrid& GetDetails() const { return mDetails; }
    // The layer's width and height, which the effects also take as the
    // layer's parallax vector.
    const Vect2& GetSize() const { return mSize; }

    Vect2 mSize;
    int32_t mDepth = 0;
    float mDistance = 0.0f;  // parallax distance; 0 draws with the gameplay plane
    LoopLayerTiles mLoopTiles;
    DetailElementGrid mDetails;
};

}  // namespace Sim
