#pragma once

// Placeholder of the level's sparse property regions until the level loader
// is built: the region records and the cell map, filled by tests. Reading a
// property at a point is the reader's business.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace PropertyRegion {

// A typed value; kind 2 is a float.
struct Entry {
    static constexpr int32_t kBool = 1;
    static constexpr int32_t kFloat = 2;
    int32_t mType = kFloat;
    float mValue = 0.0f;
};
using PropertyTable = std::map<uint32_t, Entry>;

class Region {
public:
    enum Kind : int32_t { kLerp = 0, kConstant = 1, kLerpGroup = 2 };

    Region(Kind kind, int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax)
        : mXMin(xmin), mYMax(ymax), mXMax(xmax), mYMin(ymin), mKind(kind)
    {
    }
    virtual ~Region() = default;

    bool Contains(float x, float y) const { return mXMin <= x && x < mXMax && mYMin <= y && y < mYMax; }
    // Squared distance from the point to the centre (to the bounds for groups).
    virtual float GetSqrDistance(const float& x, const float& y) const
    {
        const float cx = float((mXMin + mXMax) / 2);
        const float cy = float((mYMin + mYMax) / 2);
        return (x - cx) * (x - cx) + (y - cy) * (y - cy);
    }

    int32_t mXMin, mYMax, mXMax, mYMin;
    Kind mKind;
};

class ConstantRegion : public Region {
public:
    ConstantRegion(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax) : Region(kConstant, xmin, ymin, xmax, ymax)
    {
    }
    PropertyTable mProperties;
};

class LerpRegion : public Region {
public:
    LerpRegion(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax) : Region(kLerp, xmin, ymin, xmax, ymax) {}
    // Corners (xmin, ymin), (xmax, ymin), (xmin, ymax), (xmax, ymax).
    PropertyTable mCorners[4];
};

class LerpGroupRegion : public Region {
public:
    LerpGroupRegion(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax) : Region(kLerpGroup, xmin, ymin, xmax, ymax)
    {
    }
    float GetSqrDistance(const float& x, const float& y) const override
    {
        const float dx = x < float(mXMin) ? float(mXMin) - x : (x > float(mXMax) ? x - float(mXMax) : 0.0f);
        const float dy = y < float(mYMin) ? float(mYMin) - y : (y > float(mYMax) ? y - float(mYMax) : 0.0f);
        return dx * dx + dy * dy;
    }
    std::vector<std::shared_ptr<Region>> mChildren;
};

// Regions listed by the 512-unit cells they overlap.
class SparsePropertyRegion {
public:
    static constexpr int32_t kCellSize = 512;
    static uint32_t CellKey(int32_t cx, int32_t cy) { return uint32_t(cy) * 1024u + uint32_t(cx); }

    // Lists the region in every cell its bounds overlap, in insertion order.
    void Add(const std::shared_ptr<Region>& region)
    {
        for (int32_t cy = region->mYMin / kCellSize; cy <= (region->mYMax - 1) / kCellSize; ++cy)
            for (int32_t cx = region->mXMin / kCellSize; cx <= (region->mXMax - 1) / kCellSize; ++cx)
                mCells[CellKey(cx, cy)].push_back(region);
    }

    std::map<uint32_t, std::vector<std::shared_ptr<Region>>> mCells;
};

}  // namespace PropertyRegion
