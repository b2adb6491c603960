#include "level/map_collision.h"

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

void MapCollision::AddCollisionSegment(const sSegmentInfo& info)
{
    auto owned =
        std::make_unique<cCollisionSegment>(0, unsigned(mSegments.size()), info.mSegment, info.mOneSided, info.mTags);
    cCollisionSegment* added = owned.get();
    const Segment2d& n = added->mSegment;
    for (const auto& earlier : mSegments) {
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
    mSegments.push_back(std::move(owned));
}

void MapCollision::FinalizeCollision()
{
    cTimer timer;

    for (const sSegmentInfo& info : mSegmentInfos) AddCollisionSegment(info);

    // Walls, split where a floor, slope or ceiling ends part way up them.
    // Pieces are appended to the list and walked (and maybe split) in turn.
    for (size_t w = 0; w < mWallSegmentInfos.size(); ++w) {
        const sSegmentInfo wall = mWallSegmentInfos[w];
        const Segment2d& ws = wall.mSegment;
        const float length = ws.mLength;
        bool split = false;
        Vect2 splitPoint;
        for (const sSegmentInfo& other : mSegmentInfos) {
            const Segment2d& os = other.mSegment;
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
