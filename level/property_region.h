#pragma once

// Named values over rectangles of a level: constant over a box, interpolated
// between the corners of a box, or the first answer of a group of boxes. A
// level keeps two sets, indexed by 512-unit cells so that a lookup touches
// only the regions of one cell.

#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class BinaryReader;
class BinaryWriter;

namespace Util {

// One stored value: a bool, a float, an unsigned integer or a string.
class Variant {
public:
    enum eType : uint32_t { kNone = 0, kBool = 1, kFloat = 2, kUInt = 3, kString = 4 };

    // The stored type that a query for T reads; kNone for types never stored.
    template <class T>
    static constexpr uint32_t TypeOf()
    {
        if constexpr (std::is_same_v<T, bool>)
            return kBool;
        else if constexpr (std::is_same_v<T, float>)
            return kFloat;
        else if constexpr (std::is_same_v<T, uint32_t>)
            return kUInt;
        else if constexpr (std::is_same_v<T, std::string>)
            return kString;
        else
            return kNone;
    }

    Variant() = default;
    template <class T>
    explicit Variant(const T& value)
    {
        Set(value);
    }

    template <class T>
    void Set(const T& value)
    {
        static_assert(TypeOf<T>() != kNone, "no stored form for this type");
        mType = TypeOf<T>();
        mString.clear();
        if constexpr (std::is_same_v<T, bool>)
            mValue = value ? 1u : 0u;
        else if constexpr (std::is_same_v<T, float>)
            mValue = std::bit_cast<uint32_t>(value);
        else if constexpr (std::is_same_v<T, uint32_t>)
            mValue = value;
        else {
            mString = value;
            mValue = 0;
        }
    }

    // Copies the value when it is stored as T; false (out untouched) otherwise.
    template <class T>
    bool Get(T& out) const
    {
        if (mType != TypeOf<T>() || mType == kNone) return false;
        if constexpr (std::is_same_v<T, bool>)
            out = mValue != 0;
        else if constexpr (std::is_same_v<T, float>)
            out = std::bit_cast<float>(mValue);
        else if constexpr (std::is_same_v<T, uint32_t>)
            out = mValue;
        else
            out = mString;
        return true;
    }

    // Type, then the payload of that type; false when the reader failed.
    bool SerializeIn(BinaryReader& in);
    bool SerializeOut(BinaryWriter& out) const;

    bool operator==(const Variant& other) const = default;

    uint32_t mType = kNone;
    uint32_t mValue = 0;  // the bool, the float's bits or the unsigned integer
    std::string mString;
};

// Values by property-name hash.
class Collection {
public:
    // Clears, then reads a count and that many entries; a later entry with
    // the same hash replaces an earlier one. False, empty, on failure.
    bool SerializeIn(BinaryReader& in);
    // In ascending hash order.
    bool SerializeOut(BinaryWriter& out) const;

    template <class T>
    void Set(uint32_t hash, const T& value)
    {
        mValues[hash].Set(value);
    }
    const Variant* Find(uint32_t hash) const
    {
        const auto it = mValues.find(hash);
        return it == mValues.end() ? nullptr : &it->second;
    }

    bool operator==(const Collection& other) const = default;

    std::map<uint32_t, Variant> mValues;
};

}  // namespace Util

namespace PropertyRegion {

class Region;
using RegionPtr = std::shared_ptr<Region>;
using RegionList = std::vector<RegionPtr>;

// Groups nest in level data; deeper nesting than this is damaged data.
constexpr int kMaxGroupDepth = 16;

// A box with values. x runs from mLeft to mRight and y from mBottom to mTop;
// the right and top edges are outside.
class Region {
public:
    enum eType : uint32_t { kLerp = 0, kConstant = 1, kLerpGroup = 2 };

    virtual ~Region() = default;

    // Type and box (stored as type, bottom, left, right, top), then the body.
    virtual bool SerializeIn(BinaryReader& in);
    virtual bool SerializeOut(BinaryWriter& out) const;
    // Squared distance from the point to the box centre, halved in integers.
    virtual float GetSqrDistance(const float& x, const float& y) const;

    // Reads one whole record of any type into `out`. False, with a log line
    // and `out` empty, for an unknown type, nesting too deep or a short read.
    static bool SerializeIn(BinaryReader& in, RegionPtr& out);

    // The answer of one region for a value of type T at (x, y).
    template <class T>
    static bool GetProperty(const RegionPtr& region, float x, float y, uint32_t hash, T& out);

    bool Contains(float x, float y) const
    {
        return float(mLeft) <= x && x < float(mRight) && float(mBottom) <= y && y < float(mTop);
    }

    int32_t mLeft = 0;
    int32_t mTop = 0;
    int32_t mRight = 0;
    int32_t mBottom = 0;
    uint32_t mType;

protected:
    explicit Region(uint32_t type) : mType(type) {}
    Region(uint32_t type, int32_t left, int32_t bottom, int32_t right, int32_t top)
        : mLeft(left), mTop(top), mRight(right), mBottom(bottom), mType(type)
    {
    }
    Region(const Region&) = default;
    Region& operator=(const Region&) = default;

    bool ReadHeader(BinaryReader& in);
    void WriteHeader(BinaryWriter& out) const;
    // One record at the given nesting depth (top-level records are at 0).
    static bool ReadRecord(BinaryReader& in, RegionPtr& out, int depth);
    template <class T>
    static bool Answer(const Region& region, float x, float y, uint32_t hash, T& out, int depth);
};

class ConstantRegion : public Region {
public:
    ConstantRegion() : Region(kConstant) {}
    ConstantRegion(int32_t left, int32_t bottom, int32_t right, int32_t top)
        : Region(kConstant, left, bottom, right, top)
    {
    }
    bool SerializeIn(BinaryReader& in) override;
    bool SerializeOut(BinaryWriter& out) const override;

    Util::Collection mProperties;
};

class LerpRegion : public Region {
public:
    LerpRegion() : Region(kLerp) {}
    LerpRegion(int32_t left, int32_t bottom, int32_t right, int32_t top) : Region(kLerp, left, bottom, right, top) {}
    bool SerializeIn(BinaryReader& in) override;
    bool SerializeOut(BinaryWriter& out) const override;

    // Only float values interpolate; the other types are ignored.
    template <class T>
    void SetProperty(uint32_t hash, const T& bottomLeft, const T& bottomRight, const T& topLeft, const T& topRight)
    {
        if constexpr (std::is_same_v<T, float>) {
            mBottomLeft.Set(hash, bottomLeft);
            mBottomRight.Set(hash, bottomRight);
            mTopLeft.Set(hash, topLeft);
            mTopRight.Set(hash, topRight);
        }
    }
    // Float queries only, and only when every corner holds the value as a float.
    template <class T>
    bool GetProperty(float x, float y, uint32_t hash, T& out) const;

    Util::Collection mBottomLeft;   // at (mLeft, mBottom)
    Util::Collection mBottomRight;  // at (mRight, mBottom)
    Util::Collection mTopLeft;      // at (mLeft, mTop)
    Util::Collection mTopRight;     // at (mRight, mTop)
};

// Members of any type; the first member that answers gives the answer. The
// box is the union of the members' boxes (inverted while there are none).
class LerpGroupRegion : public Region {
public:
    LerpGroupRegion();
    bool SerializeIn(BinaryReader& in) override;
    bool SerializeOut(BinaryWriter& out) const override;
    // Squared distance to the nearest point of the box; 0 inside.
    float GetSqrDistance(const float& x, const float& y) const override;

    // Appends a member and grows the box over it.
    void AddMember(const RegionPtr& region);
    template <class T>
    bool GetProperty(float x, float y, uint32_t hash, T& out) const;

    RegionList mRegions;

private:
    friend class Region;
    bool ReadBody(BinaryReader& in, int depth);
};

// The top-level regions of one set, listed in every 512-unit cell their box
// touches, in insertion order.
class SparsePropertyRegion {
public:
    static constexpr int32_t kCellSize = 512;
    // A box spanning more cells than this is damaged data, not a level.
    static constexpr int64_t kMaxCellsPerRegion = int64_t(1) << 14;
    // The most cell entries one set may hold in all.
    static constexpr int64_t kMaxCellEntries = int64_t(1) << 18;

    // Row * 1024 + column in signed 32 bits, used unsigned: column -1 of row 0 is 0xFFFFFFFF.
    static uint32_t CellKey(int32_t column, int32_t row)
    {
        return uint32_t(int64_t(row) * 1024 + int64_t(column));
    }
    // Both the conversion to integer and the divisions truncate toward zero.
    static uint32_t CellKeyAt(float x, float y);

    // Reads a version-1 set: batches of records, ended by an empty batch
    // (a negative batch holds nothing). False, with a log line, on a wrong
    // version, a bad record or a short read; the regions read so far stay
    // unindexed.
    bool SerializeIn(BinaryReader& in);
    // Version 1, one batch of every region, the closing empty batch.
    bool SerializeOut(BinaryWriter& out) const;

    // Appends to mRegions and indexes the region.
    bool AddRegion(const RegionPtr& region);
    // Lists the region in every cell its box touches. False, with a log line
    // and nothing listed, when the box spans too many cells.
    bool InsertRegion(const RegionPtr& region);

    // The regions listed in the cell of (x, y), or null.
    const RegionList* GetCell(float x, float y) const
    {
        const auto it = mCells.find(CellKeyAt(x, y));
        return it == mCells.end() ? nullptr : &it->second;
    }

    // The first answer of the regions of the cell of (x, y), in list order.
    template <class T>
    bool GetProperty(float x, float y, uint32_t hash, T& out) const
    {
        const RegionList* cell = GetCell(x, y);
        if (!cell) return false;
        for (const RegionPtr& region : *cell)
            if (Region::GetProperty(region, x, y, hash, out)) return true;
        return false;
    }

    std::map<uint32_t, RegionList> mCells;
    RegionList mRegions;

private:
    int64_t mCellEntries = 0;
};

// ---------------------------------------------------------------------------

template <class T>
bool Region::GetProperty(const RegionPtr& region, float x, float y, uint32_t hash, T& out)
{
    return region && Answer(*region, x, y, hash, out, 0);
}

template <class T>
bool Region::Answer(const Region& region, float x, float y, uint32_t hash, T& out, int depth)
{
    if (!region.Contains(x, y)) return false;
    switch (region.mType) {
        case kConstant: {
            const Util::Variant* v = static_cast<const ConstantRegion&>(region).mProperties.Find(hash);
            return v && v->Get(out);
        }
        case kLerp:
            return static_cast<const LerpRegion&>(region).GetProperty(x, y, hash, out);
        case kLerpGroup: {
            // Groups built in code could nest without end, or in a cycle.
            if (depth >= kMaxGroupDepth) return false;
            for (const RegionPtr& member : static_cast<const LerpGroupRegion&>(region).mRegions)
                if (member && Answer(*member, x, y, hash, out, depth + 1)) return true;
            return false;
        }
        default:
            return false;
    }
}

template <class T>
bool LerpRegion::GetProperty(float x, float y, uint32_t hash, T& out) const
{
    if constexpr (!std::is_same_v<T, float>) {
        return false;
    } else {
        if (!Contains(x, y)) return false;
        float bl, br, tl, tr;
        const Util::Variant* corners[4] = {mBottomLeft.Find(hash), mBottomRight.Find(hash), mTopLeft.Find(hash),
                                           mTopRight.Find(hash)};
        if (!corners[0] || !corners[0]->Get(bl) || !corners[1] || !corners[1]->Get(br) || !corners[2] ||
            !corners[2]->Get(tl) || !corners[3] || !corners[3]->Get(tr))
            return false;
        // Widths in float: the integer difference of extreme boxes would overflow.
        float u = (x - float(mLeft)) / (float(mRight) - float(mLeft));
        float v = (y - float(mBottom)) / (float(mTop) - float(mBottom));
        u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        out = v * (tr * u + tl * (1.0f - u)) + (1.0f - v) * (br * u + bl * (1.0f - u));
        return true;
    }
}

template <class T>
bool LerpGroupRegion::GetProperty(float x, float y, uint32_t hash, T& out) const
{
    return Answer(*this, x, y, hash, out, 0);
}

}  // namespace PropertyRegion
