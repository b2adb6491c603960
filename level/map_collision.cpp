#include "level/map_collision.h"

#include <algorithm>
#include <cmath>

#include "foundation/binary_stream.h"
#include "foundation/log.h"
#include "foundation/timer.h"

namespace Sim {

namespace {

bool IsVertical(const Segment2d& s)
{
    return std::fabs(s.mDirection.x) < 0.001f;
}

float MapCollisionTopY(const Segment2d& s)
{
    return std::fmax(s.mStart.y, s.mEnd.y);
}

// Ends closer than one unit touch.
bool Touch(const Vect2& a, const Vect2& b)
{
    return (a - b).LengthSquared() < 1.0f;
}

// The join made when `later` is added while `earlier` is already in the list.
// Walls are always added after every other kind, so a wall is never `earlier`
// to a floor, slope or ceiling.
eSegJoin ChooseJoin(const cCollisionSegment& earlier, const cCollisionSegment& later)
{
    const eSegType e = earlier.mSegType;
    const eSegType n = later.mSegType;
    const bool eFloor = earlier.IsFloorKind();
    if (n == kSegCeiling) return later.mOneSided ? kJoinOneWay : kJoinCeiling;
    if (later.IsFloorKind()) {
        if (eFloor) return kJoinFloor;
        if (e == kSegCeiling) return kJoinCeiling;
        return kJoinNone;
    }
    // later is a wall
    if (eFloor) {
        if (MapCollisionTopY(later.mSegment) > MapCollisionTopY(earlier.mSegment)) return kJoinCorner;
        if (earlier.mOneSided) return kJoinOneWay;
        return e == kSegFloor ? kJoinLedge : kJoinSlopeLedge;
    }
    if (e == kSegCeiling) return kJoinCeiling;
    return kJoinWall;
}

}  // namespace

void MapCollision::FindSegmentsEndingNearX(float x, const std::vector<std::pair<double, unsigned>>& xIndex,
                                           std::vector<unsigned>& indices)
{
    indices.clear();
    if (!std::isfinite(x)) return;
    // Wider than the split's margin: the exact test is made on each candidate.
    const double lo = double(x) - 4e-6, hi = double(x) + 4e-6;
    auto it = std::lower_bound(xIndex.begin(), xIndex.end(), std::make_pair(lo, 0u));
    for (; it != xIndex.end() && it->first <= hi; ++it) indices.push_back(it->second);
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
}

// The tree and the platforms point into the segments: they go first.
MapCollision::~MapCollision()
{
    mQuadTree.reset();
    mPlatforms.clear();
}

void MapCollision::AddSegment(const Segment2d& segment, bool oneSided, const TagSet& tags)
{
    sSegmentInfo info;
    info.mOneSided = oneSided;
    info.mTags = tags;
    info.mSegment = segment;
    (IsVertical(segment) ? mWallSegmentInfos : mSegmentInfos).push_back(info);
}

// Cells of the end-point grid are two units wide: the ends that touch a
// point (closer than one unit) lie in at most two cells a side. Far-out
// coordinates are clamped, which only merges cells and so only adds
// candidates.
int32_t MapCollision::CellOf(double v)
{
    constexpr double kLimit = 2147483000.0;
    return int32_t(std::clamp(std::floor(v / 2.0), -kLimit, kLimit));
}

uint64_t MapCollision::CellKey(int32_t x, int32_t y)
{
    return (uint64_t(uint32_t(x)) << 32) | uint32_t(y);
}

void MapCollision::ResetGrid(size_t expected)
{
    size_t size = 64;
    while (size < 2 * expected) size *= 2;
    mGridKeys.assign(size, 0);
    mGridHeads.assign(size, kNoID);
    mGridUsed = 0;
}

// Open addressing over a power-of-two table; a slot with no entries is free.
// Null never comes back: a missing key without `insert` yields an empty head.
uint32_t* MapCollision::GridHead(uint64_t key, bool insert)
{
    const size_t mask = mGridKeys.size() - 1;
    size_t slot = size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
    for (;; slot = (slot + 1) & mask) {
        if (mGridHeads[slot] == kNoID) break;
        if (mGridKeys[slot] == key) return &mGridHeads[slot];
    }
    if (!insert) {
        mGridMissing = kNoID;
        return &mGridMissing;
    }
    if (2 * (mGridUsed + 1) > mGridKeys.size()) {
        // Half full: double and put every cell back.
        std::vector<uint64_t> keys = std::move(mGridKeys);
        std::vector<uint32_t> heads = std::move(mGridHeads);
        mGridKeys.assign(keys.size() * 2, 0);
        mGridHeads.assign(keys.size() * 2, kNoID);
        const size_t bigger = mGridKeys.size() - 1;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (heads[i] == kNoID) continue;
            size_t at = size_t((keys[i] * 0x9E3779B97F4A7C15ull) >> 20) & bigger;
            while (mGridHeads[at] != kNoID) at = (at + 1) & bigger;
            mGridKeys[at] = keys[i];
            mGridHeads[at] = heads[i];
        }
        return GridHead(key, true);
    }
    // The caller links an entry in at once, so the slot never stays free.
    mGridKeys[slot] = key;
    ++mGridUsed;
    return &mGridHeads[slot];
}

void MapCollision::AddCollisionSegment(const sSegmentInfo& info)
{
    auto owned =
        std::make_unique<cCollisionSegment>(0, unsigned(mSegments.size()), info.mSegment, info.mOneSided, info.mTags);
    cCollisionSegment* added = owned.get();
    const Segment2d& n = added->mSegment;
    const Vect2 ends[2] = {n.mStart, n.mEnd};

    // Only earlier segments with an end in a cell next to one of ours can
    // touch; they are visited in id order, as a walk of the whole list would.
    mJoinCandidates.clear();
    for (const Vect2& end : ends) {
        // A non-finite end touches nothing.
        if (!std::isfinite(end.x) || !std::isfinite(end.y)) continue;
        const int32_t x0 = CellOf(double(end.x) - 1.0), x1 = CellOf(double(end.x) + 1.0);
        const int32_t y0 = CellOf(double(end.y) - 1.0), y1 = CellOf(double(end.y) + 1.0);
        for (int32_t x = x0; x <= x1; ++x)
            for (int32_t y = y0; y <= y1; ++y) {
                for (uint32_t e = *GridHead(CellKey(x, y), false); e != kNoID; e = mEndGridEntries[e].next)
                    mJoinCandidates.push_back(mEndGridEntries[e].id);
            }
    }
    std::sort(mJoinCandidates.begin(), mJoinCandidates.end());
    mJoinCandidates.erase(std::unique(mJoinCandidates.begin(), mJoinCandidates.end()), mJoinCandidates.end());

    for (const unsigned id : mJoinCandidates) {
        cCollisionSegment* earlier = mSegments[id].get();
        const eSegJoin k = ChooseJoin(*earlier, *added);
        const Segment2d& e = earlier->mSegment;
        // Each pair of ends is tested on its own: a pair can join at several ends.
        if (Touch(n.mStart, e.mStart)) {
            added->AddStartNeighbour(earlier->mID, k);
            earlier->AddStartNeighbour(added->mID, k);
        }
        if (Touch(n.mStart, e.mEnd)) {
            added->AddStartNeighbour(earlier->mID, k);
            earlier->AddEndNeighbour(added->mID, k);
        }
        if (Touch(n.mEnd, e.mStart)) {
            added->AddEndNeighbour(earlier->mID, k);
            earlier->AddStartNeighbour(added->mID, k);
        }
        if (Touch(n.mEnd, e.mEnd)) {
            added->AddEndNeighbour(earlier->mID, k);
            earlier->AddEndNeighbour(added->mID, k);
        }
    }

    for (const Vect2& end : ends) {
        if (!std::isfinite(end.x) || !std::isfinite(end.y)) continue;
        uint32_t* head = GridHead(CellKey(CellOf(end.x), CellOf(end.y)), true);
        mEndGridEntries.push_back({added->mID, *head});
        *head = uint32_t(mEndGridEntries.size() - 1);
    }
    mSegments.push_back(std::move(owned));
}

void MapCollision::FinalizeCollision()
{
    cTimer timer;

    mEndGridEntries.clear();
    mEndGridEntries.reserve(2 * (mSegmentInfos.size() + mWallSegmentInfos.size()));
    ResetGrid(2 * (mSegmentInfos.size() + mWallSegmentInfos.size()));
    for (const sSegmentInfo& info : mSegmentInfos) AddCollisionSegment(info);

    // The x of every end of the other segments, sorted, for the wall split.
    std::vector<std::pair<double, unsigned>> xIndex;
    xIndex.reserve(2 * mSegmentInfos.size());
    for (size_t i = 0; i < mSegmentInfos.size(); ++i) {
        const Segment2d& os = mSegmentInfos[i].mSegment;
        // A non-finite x is never within the margin of anything.
        if (std::isfinite(os.mStart.x)) xIndex.emplace_back(double(os.mStart.x), unsigned(i));
        if (std::isfinite(os.mEnd.x)) xIndex.emplace_back(double(os.mEnd.x), unsigned(i));
    }
    std::sort(xIndex.begin(), xIndex.end());
    std::vector<unsigned> nearWall;

    // Walls, split where a floor, slope or ceiling ends part way up them.
    // Pieces are appended to the list and walked (and maybe split) in turn.
    for (size_t w = 0; w < mWallSegmentInfos.size(); ++w) {
        const sSegmentInfo wall = mWallSegmentInfos[w];
        const Segment2d& ws = wall.mSegment;
        const float length = ws.mLength;
        bool split = false;
        Vect2 splitPoint;
        // The segments with an end near the wall's x, in list order: the
        // first one whose end lies part way up the wall splits it.
        FindSegmentsEndingNearX(ws.mStart.x, xIndex, nearWall);
        for (const unsigned index : nearWall) {
            const Segment2d& os = mSegmentInfos[index].mSegment;
            // Only the first end at the wall's x is judged; when it fails, the
            // other end of the same segment is not looked at.
            const Vect2* end = nullptr;
            if (std::fabs(os.mStart.x - ws.mStart.x) < 0.000001f)
                end = &os.mStart;
            else if (std::fabs(os.mEnd.x - ws.mStart.x) < 0.000001f)
                end = &os.mEnd;
            if (!end) continue;
            const Vect2 p(ws.mStart.x, end->y);
            const float projection = ws.GetProjection(p);
            // The lower margin compares projection times length with 32, not
            // the projection itself; level data are built against this, so it
            // stays. A point beyond either end never splits.
            if (projection * length > 32.0f && projection < length - 32.0f) {
                split = true;
                splitPoint = p;
                break;
            }
        }
        if (split) {
            sSegmentInfo lower = wall;
            lower.mSegment = Segment2d(ws.mStart, splitPoint);
            sSegmentInfo upper = wall;
            upper.mSegment = Segment2d(splitPoint, ws.mEnd);
            mWallSegmentInfos.push_back(lower);
            mWallSegmentInfos.push_back(upper);
        } else {
            AddCollisionSegment(wall);
        }
    }

    mSegmentInfos.clear();
    mWallSegmentInfos.clear();
    mGridKeys = {};
    mGridHeads = {};
    mGridUsed = 0;
    mEndGridEntries = {};
    mJoinCandidates = {};

    if (!mSegments.empty()) {
        unsigned platformCount = 0;
        for (const auto& seg : mSegments) {
            const Segment2d& s = seg->mSegment;
            if (IsVertical(s) || !(s.mNormal.y > 0.0f) || seg->mPlatformID != kNoID) continue;
            seg->SpreadPlatformID(this, platformCount);
            mPlatforms.push_back(std::make_unique<cPlatform>(platformCount));
            ++platformCount;
        }
        for (const auto& seg : mSegments) {
            if (!IsVertical(seg->mSegment) || seg->mPlatformID != kNoID || seg->mWallID != kNoID) continue;
            const unsigned n = unsigned(mWalls.size());
            seg->SpreadWallID(this, n);
            mWalls.emplace_back(n);
        }
        for (const auto& seg : mSegments) {
            if (seg->mPlatformID != kNoID) mPlatforms[seg->mPlatformID]->AddSegment(seg.get());
            if (seg->mWallID != kNoID) mWalls[seg->mWallID].AddSegment(seg.get());
        }
    }

    for (const auto& p : mPlatforms) p->Finalize();
    for (cWall& w : mWalls) w.Finalize();

    std::vector<cCollisionSegment*> segments;
    segments.reserve(mSegments.size());
    for (const auto& seg : mSegments) segments.push_back(seg.get());
    mQuadTree = QuadTreeNode::CreateLooseQuadTree(segments);

    db::Log(db::GAME_ID, "Finalize Collision elapsed time: %2.2fms", timer.GetElapsedSeconds() * 1000.0);
}

void MapCollision::AddSwingPoint(const Vect2& position)
{
    sPoleInfo pole;
    pole.mIndex = int(mSwingPoints.size());
    pole.mPosition = position;
    mSwingPoints.push_back(pole);
}

void MapCollision::AddWallRunRegion(const Vect2& a, const Vect2& b)
{
    mWallRunRegions.emplace_back(a, b);
}

bool MapCollision::LoadShimmyTracks(BinaryReader& reader)
{
    const uint32_t count = reader.ReadUInt32();
    // The smallest record: a point count, two points and one tag count.
    if (!reader.CheckCount(count, 24)) {
        db::Log(db::GAME_ID, "Shimmy tracks refused: %u tracks do not fit in the data left", count);
        return false;
    }
    mShimmyTracks.resize(count);
    for (size_t i = 0; i < count; ++i) {
        if (!mShimmyTracks[i].LoadTrack(reader)) {
            db::Log(db::GAME_ID, "Shimmy track %zu of %u could not be read", i, count);
            // Characters index tracks by number: drop the unread ones rather
            // than leave empty tracks behind.
            mShimmyTracks.resize(i);
            return false;
        }
    }
    return true;
}

const cCollisionSegment* MapCollision::GetCollisionSegment(unsigned id) const
{
    return id < mSegments.size() ? mSegments[id].get() : nullptr;
}

cCollisionSegment* MapCollision::GetCollisionSegment(unsigned id)
{
    return id < mSegments.size() ? mSegments[id].get() : nullptr;
}

}  // namespace Sim
