#include "level/collision_segment.h"

#include <cmath>

#include "level/collision_world.h"

namespace Sim {

namespace {

using JoinList = std::vector<sNeighbourInfo>;

bool AnyJoin(const JoinList& list, eSegJoin a, eSegJoin b = kJoinNone, eSegJoin c = kJoinNone)
{
    for (const sNeighbourInfo& n : list)
        if (n.mJoinType == a || (b != kJoinNone && n.mJoinType == b) || (c != kJoinNone && n.mJoinType == c))
            return true;
    return false;
}

bool FirstJoin(const JoinList& list, unsigned& id, eSegJoin a, eSegJoin b = kJoinNone)
{
    for (const sNeighbourInfo& n : list) {
        if (n.mJoinType == a || (b != kJoinNone && n.mJoinType == b)) {
            id = n.mID;
            return true;
        }
    }
    return false;
}

float TopY(const Segment2d& s)
{
    return std::fmax(s.mStart.y, s.mEnd.y);
}

float BottomY(const Segment2d& s)
{
    return std::fmin(s.mStart.y, s.mEnd.y);
}

// Walls stacked higher than this are not measured further; keeps the
// recursion bounded whatever the level data holds.
constexpr int kMaxWallChain = 256;

// Iterative depth-first flood over one join kind, visiting the start list
// before the end list and neighbours in list order, as a recursive flood would.
template <class Member>
void Spread(cCollisionSegment* first, cCollisionWorld* world, unsigned id, eSegJoin join, Member member)
{
    if (first->*member != kNoID) return;
    first->*member = id;
    struct Frame {
        cCollisionSegment* segment;
        size_t next;  // index over start list, then end list
    };
    std::vector<Frame> stack{{first, 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        cCollisionSegment* seg = top.segment;
        const size_t starts = seg->mStartNeighbours.size();
        const size_t total = starts + seg->mEndNeighbours.size();
        if (top.next >= total) {
            stack.pop_back();
            continue;
        }
        const sNeighbourInfo& n =
            top.next < starts ? seg->mStartNeighbours[top.next] : seg->mEndNeighbours[top.next - starts];
        ++top.next;
        if (n.mJoinType != join) continue;
        cCollisionSegment* next = world->GetCollisionSegment(n.mID);
        if (!next || next->*member != kNoID) continue;
        next->*member = id;
        stack.push_back({next, 0});
    }
}

}  // namespace

cCollisionSegment::cCollisionSegment(unsigned worldID, unsigned id, const Segment2d& segment, bool oneSided,
                                     const TagSet& tags)
    : mSegment(segment),
      mID(id),
      mWorldID(worldID),
      mSegType(ClassifySegment(segment)),
      mOneSided(oneSided),
      mTags(tags)
{
}

void sNeighbourInfo::Serialize(Serializer& s)
{
    s.PushMeta("sNeighbourInfo");
    s.Serialize(mJoinType, "mJoinType");
    s.Serialize(mID, "mID");
    s.PopMeta();
}

void cCollisionSegment::Serialize(Serializer& s)
{
    s.PushMeta("cCollisionSegment");
    s.Serialize(mSegment, "mSegment");
    s.Serialize(mID, "mID");
    s.Serialize(mWorldID, "mWorldID");
    s.Serialize(mSegType, "mSegType");
    s.Serialize(mOneSided, "mOneSided");
    s.Serialize(mPlatformID, "mPlatformID");
    s.Serialize(mStartNeighbours, "mStartNeighbours");
    s.Serialize(mEndNeighbours, "mEndNeighbours");
    s.Serialize(mTags, "mTags");
    s.PopMeta();
}

eSegType cCollisionSegment::ClassifySegment(const Segment2d& s)
{
    // A zero-length segment has direction (0, 0) and so counts as a wall.
    if (std::fabs(s.mDirection.x) < 0.001f) return kSegWall;
    if (s.mNormal.y > 0.0f && std::fabs(s.mDirection.y) < 0.001f) return kSegFloor;
    if (s.mNormal.y < 0.0f) return kSegCeiling;
    return kSegSlope;
}

void cCollisionSegment::SpreadPlatformID(cCollisionWorld* world, unsigned platformID)
{
    Spread(this, world, platformID, kJoinFloor, &cCollisionSegment::mPlatformID);
}

void cCollisionSegment::SpreadWallID(cCollisionWorld* world, unsigned wallID)
{
    Spread(this, world, wallID, kJoinWall, &cCollisionSegment::mWallID);
}

const cCollisionSegment* cCollisionSegment::GetSiblingByID(const cCollisionWorld* world, unsigned id) const
{
    return world->GetCollisionSegment(id);
}

cCollisionSegment* cCollisionSegment::GetSiblingByID(cCollisionWorld* world, unsigned id) const
{
    return world->GetCollisionSegment(id);
}

// The wall queries choose the upper or lower end by a strict comparison; for
// a wall whose ends share a y the lists differ between queries on purpose.

bool cCollisionSegment::HasCornerAtBottom() const
{
    if (!IsWall()) return false;
    const JoinList& lower = mSegment.mEnd.y > mSegment.mStart.y ? mStartNeighbours : mEndNeighbours;
    return AnyJoin(lower, kJoinCorner);
}

bool cCollisionSegment::HasCeilingAtTop() const
{
    if (!IsWall()) return false;
    const JoinList& upper = mSegment.mEnd.y > mSegment.mStart.y ? mEndNeighbours : mStartNeighbours;
    return AnyJoin(upper, kJoinCeiling);
}

bool cCollisionSegment::GetTopLedgeNeighbourID(unsigned& id) const
{
    if (!IsWall()) return false;
    const JoinList& upper = mSegment.mStart.y > mSegment.mEnd.y ? mStartNeighbours : mEndNeighbours;
    return FirstJoin(upper, id, kJoinLedge, kJoinSlopeLedge);
}

bool cCollisionSegment::HasLedgeAtTop() const
{
    if (!IsWall()) return false;
    const JoinList& upper = mSegment.mStart.y > mSegment.mEnd.y ? mStartNeighbours : mEndNeighbours;
    return AnyJoin(upper, kJoinLedge, kJoinSlopeLedge);
}

bool cCollisionSegment::GetBottomCornerNeighbourID(unsigned& id) const
{
    if (!IsWall()) return false;
    const JoinList& lower = mSegment.mStart.y > mSegment.mEnd.y ? mEndNeighbours : mStartNeighbours;
    return FirstJoin(lower, id, kJoinCorner);
}

bool cCollisionSegment::HasLeftCorner() const
{
    return IsFloorKind() && AnyJoin(mStartNeighbours, kJoinCorner);
}

bool cCollisionSegment::HasRightCorner() const
{
    return IsFloorKind() && AnyJoin(mEndNeighbours, kJoinCorner);
}

// An end with no join at all is a ledge only for a one-way platform; a slope
// ledge or a one-way join does not count.
bool cCollisionSegment::HasLeftLedge() const
{
    if (!IsFloorKind()) return false;
    if (mStartNeighbours.empty()) return mOneSided;
    return AnyJoin(mStartNeighbours, kJoinLedge);
}

bool cCollisionSegment::HasRightLedge() const
{
    if (!IsFloorKind()) return false;
    if (mEndNeighbours.empty()) return mOneSided;
    return AnyJoin(mEndNeighbours, kJoinLedge);
}

bool cCollisionSegment::GetLeftWallID(unsigned& id) const
{
    return IsFloorKind() && FirstJoin(mStartNeighbours, id, kJoinCorner);
}

bool cCollisionSegment::GetRightWallID(unsigned& id) const
{
    return IsFloorKind() && FirstJoin(mEndNeighbours, id, kJoinCorner);
}

bool cCollisionSegment::GetClosestLedgeWallSegID(const Vect2& point, unsigned& id) const
{
    if (!IsFloorKind()) return false;
    // A point halfway between the ends searches the end list.
    const float toEnd = (point - mSegment.mEnd).LengthSquared();
    const float toStart = (point - mSegment.mStart).LengthSquared();
    const JoinList& list = toEnd > toStart ? mStartNeighbours : mEndNeighbours;
    return FirstJoin(list, id, kJoinLedge, kJoinSlopeLedge);
}

float cCollisionSegment::GetWallHeight(const cCollisionWorld* world) const
{
    if (!IsWall()) return 0.0f;
    return mSegment.mLength + FollowWallHeight(world, true);
}

namespace {

float FollowWalls(const cCollisionSegment& seg, const cCollisionWorld* world, bool up, int depth)
{
    const Segment2d& s = seg.mSegment;
    const bool rising = s.mEnd.y > s.mStart.y;
    const JoinList& list = (up == rising) ? seg.mEndNeighbours : seg.mStartNeighbours;
    unsigned id;
    if (!FirstJoin(list, id, kJoinWall)) return 0.0f;
    const cCollisionSegment* next = world->GetCollisionSegment(id);
    if (!next || !next->IsWall()) return 0.0f;
    // Only a wall that reaches beyond this one continues the chain: two walls
    // drawn over each other in opposite directions join at both ends and would
    // otherwise lead back and forth for ever.
    const bool extends = up ? TopY(next->mSegment) > TopY(s) : BottomY(next->mSegment) < BottomY(s);
    if (!extends || depth >= kMaxWallChain) return 0.0f;
    return FollowWalls(*next, world, up, depth + 1) + next->mSegment.mLength;
}

}  // namespace

float cCollisionSegment::FollowWallHeight(const cCollisionWorld* world, bool up) const
{
    return FollowWalls(*this, world, up, 0);
}

}  // namespace Sim
