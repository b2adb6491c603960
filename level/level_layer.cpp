#include "level/level_layer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/binary_stream.h"
#include "foundation/file_util.h"
#include "foundation/log.h"
#include "graphics/level_vertex_buffers.h"

namespace Sim {

const LoopLayerTiles::LoopTile LoopLayerTiles::LoopTile::kEmptyTile{};

namespace {

// The fewest bytes an element record can take: a one-byte empty string and
// its numbers.
size_t MinElementBytes(unsigned version)
{
    return version >= 9 ? 1 + 4 + 4 * 4 : 1 + 4 + 4 + 1;
}

// A loop tile record: its grid header and count, weight and four edge codes.
size_t MinLoopTileBytes(unsigned version)
{
    return (version >= 9 ? 4 + 8 + 4 : 4) + 4 + 4 * 4;
}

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

uint32_t DetailElementGrid::LoadGrid(unsigned version, BinaryReader& reader, const char* levelName, int gridId,
                                     int firstIndex)
{
    if (version >= 9) {
        mGridId = reader.ReadInt32();
        mCellSize = reader.ReadVector2<Vect2>();
    } else {
        mCellSize = Vect2(kDefaultCellSize, kDefaultCellSize);
        mGridId = gridId;
    }
    const uint32_t count = reader.ReadUInt32();
    if (!reader.CheckCount(count, MinElementBytes(version))) {
        db::Log(db::GAME_ID, "LevelData::LoadGrid -- element count %u does not fit in the %zu bytes left", count,
                reader.BytesLeft());
        return 0;
    }
    for (uint32_t k = 0; k < count; ++k) {
        DetailElement e;
        if (version >= 9) {
            e.mTexturePath = reader.ReadString();
            e.mTextureHash = reader.ReadUInt32();
            e.mX = float(reader.ReadInt32());
            e.mY = float(reader.ReadInt32());
            e.mColumn = reader.ReadInt32();
            e.mRow = reader.ReadInt32();
        } else {
            const std::string file = reader.ReadString();
            const std::string name = FileUtil::ExtractFilename(file.c_str());
            e.mTexturePath = std::string("levels/") + (levelName ? levelName : "") + "/" + name;
            e.mTextureHash = QGraphics::HashTexturePath(FileUtil::RemoveExtension(name.c_str()).c_str());
            const int32_t x = reader.ReadInt32();
            const int32_t y = reader.ReadInt32();
            e.mX = float(x);
            e.mY = float(y);
            if (firstIndex == -1) {
                // Truncation toward zero: x = -100 lies in column 0.
                e.mColumn = int32_t(float(x) * (1.0f / 512.0f));
                e.mRow = int32_t(float(y) * (1.0f / 512.0f));
            } else {
                const uint32_t n = uint32_t(firstIndex) + k;
                e.mColumn = int32_t(n % 20u);
                e.mRow = int32_t(n / 20u);
            }
            reader.ReadByte();
        }
        if (reader.mFailed) return k;
        AddElement(e);
    }
    return count;
}

void DetailElementGrid::AddElement(const DetailElement& element)
{
    for (DetailElementRow& row : mRows) {
        if (std::fabs(row.mY - element.mY) < 0.000001f) {
            auto at = std::find_if(row.mElements.begin(), row.mElements.end(),
                                   [&](const DetailElement& e) { return e.mX >= element.mX; });
            row.mElements.insert(at, element);
            return;
        }
    }
    auto at = std::find_if(mRows.begin(), mRows.end(), [&](const DetailElementRow& r) { return r.mY >= element.mY; });
    DetailElementRow row;
    row.mY = element.mY;
    row.mElements.push_back(element);
    mRows.insert(at, std::move(row));
}

size_t DetailElementGrid::CountElements() const
{
    size_t n = 0;
    for (const DetailElementRow& row : mRows) n += row.mElements.size();
    return n;
}

bool LoopLayerTiles::LoadLoopTiles(unsigned version, BinaryReader& reader, const char* levelName, int layerIndex)
{
    if (!reader.ReadBoolean()) return false;
    mTileSize.x = float(reader.ReadInt32());
    mTileSize.y = float(reader.ReadInt32());
    mTileFormation = reader.ReadInt32();
    const int32_t count = reader.ReadInt32();
    mTiles.clear();
    if (count > 0 && reader.CheckCount(uint32_t(count), MinLoopTileBytes(version))) {
        mTiles.resize(size_t(count));
        int running = 0;
        for (LoopTile& tile : mTiles) {
            running += int(tile.mGrid.LoadGrid(version, reader, levelName, layerIndex, running));
            tile.mWeight = reader.ReadInt32();
            tile.mEdgePosX = reader.ReadUInt32();
            tile.mEdgeNegX = reader.ReadUInt32();
            tile.mEdgePosY = reader.ReadUInt32();
            tile.mEdgeNegY = reader.ReadUInt32();
            if (reader.mFailed) break;
        }
    } else if (count > 0) {
        db::Log(db::GAME_ID, "LevelData::LoadLoopTiles -- tile count %d does not fit in the %zu bytes left", count,
                reader.BytesLeft());
    }
    mStartTileIndex = reader.ReadInt32();
    if (reader.mFailed) mTiles.clear();
    return true;
}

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
