#include "level/property_region.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/binary_stream.h"
#include "foundation/log.h"

namespace Util {

bool Variant::SerializeIn(BinaryReader& in)
{
    mType = in.ReadUInt32();
    mValue = 0;
    mString.clear();
    switch (mType) {
        case kBool:
            mValue = in.ReadByte() != 0 ? 1u : 0u;
            break;
        case kFloat:
        case kUInt:
            mValue = in.ReadUInt32();
            break;
        case kString:
            mString = in.ReadString();
            break;
        default:
            break;  // other types carry no payload
    }
    return !in.mFailed;
}

bool Variant::SerializeOut(BinaryWriter& out) const
{
    out.Write(mType);
    switch (mType) {
        case kBool:
            out.Write(uint8_t(mValue != 0 ? 1 : 0));
            break;
        case kFloat:
        case kUInt:
            out.Write(mValue);
            break;
        case kString:
            out.Write(mString);
            break;
        default:
            break;
    }
    return true;
}

bool Collection::SerializeIn(BinaryReader& in)
{
    mValues.clear();
    const uint32_t count = in.ReadUInt32();
    if (in.mFailed) return false;
    // Each entry holds at least its hash and its type.
    const size_t left = in.BytesLeft();
    if (!in.CheckCount(count, 8)) {
        db::Log(db::GAME_ID, "PropertyRegion: %u values at offset %zu cannot fit in the %zu bytes left", count,
                in.Offset(), left);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t hash = in.ReadUInt32();
        Variant value;
        if (!value.SerializeIn(in)) {
            mValues.clear();
            return false;
        }
        mValues[hash] = std::move(value);
    }
    return true;
}

bool Collection::SerializeOut(BinaryWriter& out) const
{
    out.Write(uint32_t(mValues.size()));
    for (const auto& [hash, value] : mValues) {
        out.Write(hash);
        value.SerializeOut(out);
    }
    return true;
}

}  // namespace Util

namespace PropertyRegion {

namespace {

// The smallest record: type and the four box fields.
constexpr size_t kMinRecordBytes = 20;

// Toward zero, saturated to 32 bits; NaN gives 0.
int32_t TruncToInt(float v)
{
    if (!(v == v)) return 0;
    const double t = std::trunc(double(v));
    if (t <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (t >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(t);
}

}  // namespace

// --- Region ------------------------------------------------------------------

bool Region::ReadHeader(BinaryReader& in)
{
    const uint32_t type = in.ReadUInt32();
    mBottom = in.ReadInt32();
    mLeft = in.ReadInt32();
    mRight = in.ReadInt32();
    mTop = in.ReadInt32();
    // A record of another type would be read with the wrong body.
    return !in.mFailed && type == mType;
}

void Region::WriteHeader(BinaryWriter& out) const
{
    out.Write(mType);
    out.Write(mBottom);
    out.Write(mLeft);
    out.Write(mRight);
    out.Write(mTop);
}

bool Region::SerializeIn(BinaryReader& in)
{
    return ReadHeader(in);
}

bool Region::SerializeOut(BinaryWriter& out) const
{
    WriteHeader(out);
    return true;
}

float Region::GetSqrDistance(const float& x, const float& y) const
{
    // Halved in integers toward zero, as the centre has always been placed;
    // the sums are 64-bit so that extreme boxes cannot overflow.
    const float cx = float((int64_t(mLeft) + int64_t(mRight)) / 2);
    const float cy = float((int64_t(mBottom) + int64_t(mTop)) / 2);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy);
}

bool Region::SerializeIn(BinaryReader& in, RegionPtr& out)
{
    return ReadRecord(in, out, 0);
}

bool Region::ReadRecord(BinaryReader& in, RegionPtr& out, int depth)
{
    out.reset();
    const size_t start = in.Offset();
    // The type decides the record's shape; peek at it and read the whole record.
    BinaryReaderChecked peek(in);
    const uint32_t type = peek.ReadUInt32();
    if (peek.mFailed) {
        in.Fail();
        if (depth == 0) db::Log(db::GAME_ID, "PropertyRegion: region record at offset %zu is cut short", start);
        return false;
    }
    if (depth >= kMaxGroupDepth) {
        db::Log(db::GAME_ID, "PropertyRegion: region groups nest deeper than %d at offset %zu", kMaxGroupDepth, start);
        return false;
    }

    RegionPtr region;
    bool ok = false;
    switch (type) {
        case kLerp:
            region = std::make_shared<LerpRegion>();
            ok = region->SerializeIn(in);
            break;
        case kConstant:
            region = std::make_shared<ConstantRegion>();
            ok = region->SerializeIn(in);
            break;
        case kLerpGroup: {
            auto group = std::make_shared<LerpGroupRegion>();
            ok = group->ReadHeader(in) && group->ReadBody(in, depth);
            region = group;
            break;
        }
        default:
            db::Log(db::GAME_ID, "PropertyRegion: unknown region type %u at offset %zu", type, start);
            return false;
    }
    if (!ok || in.mFailed) {
        if (depth == 0) db::Log(db::GAME_ID, "PropertyRegion: region record at offset %zu could not be read", start);
        return false;
    }
    out = std::move(region);
    return true;
}

// --- Subclasses --------------------------------------------------------------

bool ConstantRegion::SerializeIn(BinaryReader& in)
{
    return ReadHeader(in) && mProperties.SerializeIn(in);
}

bool ConstantRegion::SerializeOut(BinaryWriter& out) const
{
    WriteHeader(out);
    return mProperties.SerializeOut(out);
}

bool LerpRegion::SerializeIn(BinaryReader& in)
{
    return ReadHeader(in) && mBottomLeft.SerializeIn(in) && mBottomRight.SerializeIn(in) &&
           mTopLeft.SerializeIn(in) && mTopRight.SerializeIn(in);
}

bool LerpRegion::SerializeOut(BinaryWriter& out) const
{
    WriteHeader(out);
    mBottomLeft.SerializeOut(out);
    mBottomRight.SerializeOut(out);
    mTopLeft.SerializeOut(out);
    mTopRight.SerializeOut(out);
    return true;
}

LerpGroupRegion::LerpGroupRegion()
    : Region(kLerpGroup, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
             std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min())
{
}

bool LerpGroupRegion::SerializeIn(BinaryReader& in)
{
    return ReadHeader(in) && ReadBody(in, 0);
}

bool LerpGroupRegion::ReadBody(BinaryReader& in, int depth)
{
    // The stored box is ignored: a group covers exactly its members.
    mLeft = mBottom = std::numeric_limits<int32_t>::max();
    mRight = mTop = std::numeric_limits<int32_t>::min();
    mRegions.clear();
    const int32_t count = in.ReadInt32();
    if (in.mFailed) return false;
    if (count <= 0) return true;
    const size_t left = in.BytesLeft();
    if (!in.CheckCount(uint32_t(count), kMinRecordBytes)) {
        db::Log(db::GAME_ID, "PropertyRegion: group of %d regions at offset %zu cannot fit in the %zu bytes left",
                count, in.Offset(), left);
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        RegionPtr member;
        if (!ReadRecord(in, member, depth + 1)) return false;
        AddMember(member);
    }
    return true;
}

bool LerpGroupRegion::SerializeOut(BinaryWriter& out) const
{
    WriteHeader(out);
    int32_t count = 0;
    for (const RegionPtr& member : mRegions) count += member ? 1 : 0;
    out.Write(count);
    for (const RegionPtr& member : mRegions)
        if (member) member->SerializeOut(out);
    return true;
}

float LerpGroupRegion::GetSqrDistance(const float& x, const float& y) const
{
    const float l = float(mLeft), r = float(mRight), b = float(mBottom), t = float(mTop);
    const float dx = x < l ? l - x : (x > r ? x - r : 0.0f);
    const float dy = y < b ? b - y : (y > t ? y - t : 0.0f);
    return dx * dx + dy * dy;
}

void LerpGroupRegion::AddMember(const RegionPtr& region)
{
    if (!region) return;
    mRegions.push_back(region);
    mLeft = std::min(mLeft, region->mLeft);
    mBottom = std::min(mBottom, region->mBottom);
    mRight = std::max(mRight, region->mRight);
    mTop = std::max(mTop, region->mTop);
}

// --- Sparse set --------------------------------------------------------------

uint32_t SparsePropertyRegion::CellKeyAt(float x, float y)
{
    return CellKey(TruncToInt(x) / kCellSize, TruncToInt(y) / kCellSize);
}

bool SparsePropertyRegion::SerializeIn(BinaryReader& in)
{
    mCells.clear();
    mRegions.clear();
    mCellEntries = 0;

    const uint32_t version = in.ReadUInt32();
    if (in.mFailed) {
        db::Log(db::GAME_ID, "PropertyRegion: property set at offset %zu is cut short", in.Offset());
        return false;
    }
    if (version != 1) {
        db::Log(db::GAME_ID, "PropertyRegion: property set version %u is not 1", version);
        return false;
    }
    for (;;) {
        const int32_t n = in.ReadInt32();
        if (in.mFailed) {
            db::Log(db::GAME_ID, "PropertyRegion: property set at offset %zu ends without its closing batch",
                    in.Offset());
            return false;
        }
        if (n == 0) break;
        if (n < 0) continue;  // an empty batch that does not end the set
        const size_t left = in.BytesLeft();
        if (!in.CheckCount(uint32_t(n), kMinRecordBytes)) {
            db::Log(db::GAME_ID, "PropertyRegion: batch of %d regions at offset %zu cannot fit in the %zu bytes left",
                    n, in.Offset(), left);
            return false;
        }
        for (int32_t i = 0; i < n; ++i) {
            RegionPtr region;
            if (!Region::SerializeIn(in, region)) return false;
            mRegions.push_back(std::move(region));
        }
    }
    for (const RegionPtr& region : mRegions) {
        if (!InsertRegion(region)) {
            mCells.clear();
            mCellEntries = 0;
            return false;
        }
    }
    return true;
}

bool SparsePropertyRegion::SerializeOut(BinaryWriter& out) const
{
    out.Write(uint32_t(1));
    if (!mRegions.empty()) {
        out.Write(int32_t(mRegions.size()));
        for (const RegionPtr& region : mRegions) region->SerializeOut(out);
    }
    out.Write(int32_t(0));
    return true;
}

bool SparsePropertyRegion::AddRegion(const RegionPtr& region)
{
    if (!region) return false;
    mRegions.push_back(region);
    return InsertRegion(region);
}

bool SparsePropertyRegion::InsertRegion(const RegionPtr& region)
{
    if (!region) return false;
    const int32_t c0 = region->mLeft / kCellSize, c1 = region->mRight / kCellSize;
    const int32_t r0 = region->mBottom / kCellSize, r1 = region->mTop / kCellSize;
    // An inverted box (an empty group) touches no cell.
    if (c1 < c0 || r1 < r0) return true;
    const int64_t cells = (int64_t(c1) - c0 + 1) * (int64_t(r1) - r0 + 1);
    if (cells > kMaxCellsPerRegion || mCellEntries + cells > kMaxCellEntries) {
        db::Log(db::GAME_ID, "PropertyRegion: region (%d, %d)-(%d, %d) spans %lld cells; at most %lld are indexed",
                region->mLeft, region->mBottom, region->mRight, region->mTop, (long long)cells,
                (long long)std::min(kMaxCellsPerRegion, kMaxCellEntries - mCellEntries));
        return false;
    }
    for (int32_t row = r0; row <= r1; ++row) {
        for (int32_t column = c0; column <= c1; ++column) mCells[CellKey(column, row)].push_back(region);
    }
    mCellEntries += cells;
    return true;
}

}  // namespace PropertyRegion
