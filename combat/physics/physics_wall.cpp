// Clinging to and climbing walls, hanging from ledges, and running inside
// wall-run regions.

#include <algorithm>
#include <cmath>

#include "combat/physics/physics_object.h"
#include "foundation/hash.h"
#include "level/map_collision.h"
#include "sim/game_item.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

// A ledge is refused this close to a side bound, where the climb would leave the level.
constexpr float kLedgeBoundsMargin = 64.0f;
// How fast the object is thrown off a wall whose continuation may not be climbed.
constexpr float kNoClimbThrowSpeed = 288.0f;

const uint32_t kTagWall = Util::HashI("Wall");
const uint32_t kTagLedge = Util::HashI("Ledge");
const uint32_t kTagWallRun = Util::HashI("WallRun");
const uint32_t kWallTagNoClimb = Util::HashI("noclimb");
const uint32_t kEventAttachToWall = Util::HashI("ONATTACHTOWALL");
const uint32_t kEventAttachToLedge = Util::HashI("ONATTACHTOLEDGE");
const uint32_t kWallEventStartWallRun = Util::HashI("ONSTARTWALLRUN");
const uint32_t kEventLeaveWallRun = Util::HashI("ONLEAVEWALLRUN");

// Whether the segment's end point is its upper end.
bool EndIsTop(const Segment2d& g)
{
    return g.mEnd.y > g.mStart.y;
}

Vect2 TopOf(const Segment2d& g)
{
    return EndIsTop(g) ? g.mEnd : g.mStart;
}

// The projection that puts a point `dist` below the wall's top.
float ProjectionBelowTop(const Segment2d& g, float dist)
{
    const float p = dist / g.mLength;
    return EndIsTop(g) ? 1.0f - p : p;
}

}  // namespace

// --- Walls ------------------------------------------------------------------

void cPhysicsObject::AttachToWallSegment(const Vect2& point, const cCollisionSegment* wall)
{
    if (!wall) return;
    const Segment2d& g = wall->mSegment;
    mProjectionSpeed = 0.0f;
    mLastAirVelocity = mAirVelocity;
    mAirVelocity = Vect2::Zero;
    mFacingRight = g.mNormal.x < 0.0f;

    SetCollisionSegment(sCollisionSegmentIdentifier(wall->mWorldID, wall->mID));
    ClearSegmentCaches();
    const Vect2 o = GetWorldOffset(wall);
    mSegmentProjection = g.mLength > 0.0f ? std::clamp(g.GetProjection(point - o) / g.mLength, 0.0f, 1.0f) : 0.0f;
    // Still in the old status: from the ground this places the object beside
    // the wall at once; from the air there is no segment yet and the next wall
    // step places it.
    UpdatePositionOnSegment();

    ChangeStatus(COLLISION_WALL);
    mWallsRunUpon.clear();
    SendStateEvent(kEventAttachToWall);
}

float cPhysicsObject::UpdateOnWallPhysics(float dt)
{
    const cCollisionSegment* wall = GetCurrentCollisionSegment();
    // A wall that went away (its platform or level is gone) lets go as well.
    if (!wall || mAirVelocity.Dot(wall->mSegment.mNormal) > 0.0f || !StateHasTag(kTagWall)) {
        LeaveWall();
        return dt;
    }
    const Segment2d& g = wall->mSegment;
    const Vect2 o = GetWorldOffset(wall);
    const float s = mProjectionSpeed;
    float& p = mSegmentProjection;
    const float before = p;
    if (g.mLength > 0.0f) p += (s / g.mLength) * dt * (g.mDirection.y > 0.0f ? 1.0f : -1.0f);
    const Vect2 target = o + g.mStart + g.mDelta * p;

    // Climbing over the top onto the floor above.
    if (std::fabs(s) >= 1e-6f) {
        if (const cSimulation* sim = GetSim()) {
            const cCollisionSegment* hit = nullptr;
            CollisionPoint contact;
            if (sim->GetFirstCollision(mPosition, target, mPhysicsRadius, hit, contact) &&
                hit->mSegment.mNormal.y > 0.0f) {
                LandOnSegment(contact.mPoint, hit, false);
                return dt * (1.0f - contact.mTime);
            }
        }
    }

    if (p >= 0.0f && p <= 1.0f) {
        const float height = GetPhysicsAttributes().mCollisionHeight;
        const float head = mPosition.y + height - o.y;
        const float bottom = std::min(g.mStart.y, g.mEnd.y);
        const float top = std::max(g.mStart.y, g.mEnd.y);
        if (s > 0.0f && wall->HasCeilingAtTop() && !(head >= bottom && head <= top) && g.mLength > 0.0f) {
            // The head stops at the ceiling; the speed stays for the state graph to change.
            p = EndIsTop(g) ? 1.0f - height / g.mLength : height / g.mLength;
            return 0.0f;
        }
        UpdatePositionOnSegment();
        return 0.0f;
    }

    // Past an end: climbing goes on along a joined wall, unless it may not be climbed.
    const std::vector<sNeighbourInfo>& joins = p < 0.0f ? wall->mStartNeighbours : wall->mEndNeighbours;
    for (const sNeighbourInfo& join : joins) {
        if (join.mJoinType != kJoinWall) continue;
        const cCollisionWorld* level = GetWorld(0);
        const cCollisionSegment* next = level ? level->GetCollisionSegment(join.mID) : nullptr;
        if (!next) break;
        SetCollisionSegment(sCollisionSegmentIdentifier(0, next->mID));
        ClearSegmentCaches();
        const Segment2d& ng = next->mSegment;
        p = ng.mLength > 0.0f ? ng.GetProjection(mPosition - o) / ng.mLength : 0.0f;
        if (!next->mTags.Contains(kWallTagNoClimb)) return 0.0f;
        mAirVelocity.x = mFacingRight ? kNoClimbThrowSpeed : -kNoClimbThrowSpeed;
        LeaveWall();
        return dt;
    }
    // Over the top onto a ledge's floor. The sweep above rarely finds that
    // floor: a climb moves up, away from the floor's face.
    const bool overTop = p > 1.0f ? EndIsTop(g) : !EndIsTop(g);
    for (const sNeighbourInfo& join : joins) {
        if (!overTop || (join.mJoinType != kJoinLedge && join.mJoinType != kJoinSlopeLedge)) continue;
        const cCollisionWorld* world = GetWorld(wall->mWorldID);
        const cCollisionSegment* floor = world ? world->GetCollisionSegment(join.mID) : nullptr;
        if (!floor || !floor->IsFloorKind()) continue;
        // The part of the step spent reaching the top.
        const float moved = std::fabs(p - before);
        const float crossed = moved > 0.0f ? std::clamp((p > 1.0f ? 1.0f - before : before) / moved, 0.0f, 1.0f) : 0.0f;
        LandOnSegment(TopOf(g) + o, floor, false);
        return dt * (1.0f - crossed);
    }
    LeaveWall();
    return dt;
}

void cPhysicsObject::LeaveWall()
{
    // The segment stays named (it becomes the previous one at the next
    // attachment); only the cached pointer goes.
    ChangeStatus(COLLISION_AIR);
    mContextWorld = 0;
    mHighestPoint = mPosition.y;
    mWallsRunUpon.clear();
    mCachedCurrent = nullptr;
}

// --- Ledges -----------------------------------------------------------------

bool cPhysicsObject::AttachToLedge(const cCollisionSegment* wall, float hangDist)
{
    if (!wall || !(wall->mSegment.mLength > 0.0f)) return false;
    const Segment2d& g = wall->mSegment;
    // Too short to hang from above a corner.
    if (wall->HasCornerAtBottom() && hangDist >= g.mLength) return false;
    const float p = ProjectionBelowTop(g, hangDist);
    const Vect2 hang = g.mStart + g.mDelta * p + GetWorldOffset(wall);
    if (const cSimulation* sim = GetSim()) {
        Vect2 min, max;
        sim->GetBounds(min, max);
        if (hang.x < min.x + kLedgeBoundsMargin || hang.x > max.x - kLedgeBoundsMargin) return false;
    }

    mProjectionSpeed = 0.0f;
    mLastAirVelocity = mAirVelocity;
    mAirVelocity = Vect2::Zero;
    SetCollisionSegment(sCollisionSegmentIdentifier(wall->mWorldID, wall->mID));
    ClearSegmentCaches();
    const bool fromAir = mCollisionStatus == COLLISION_AIR;
    mTimeInCollisionState = 0.0f;
    mSegmentProjection = p;
    if (fromAir) mLastFallHeight = std::fabs(mHighestPoint - mPosition.y);

    ChangeStatus(COLLISION_LEDGE);
    mFacingRight = g.mNormal.x <= 0.0f;
    UpdatePositionOnSegment();
    mWallsRunUpon.clear();
    mLedgeHangDist = hangDist;
    SendStateEvent(kEventAttachToLedge);
    return true;
}

float cPhysicsObject::UpdateOnLedgePhysics(float dt)
{
    const cCollisionSegment* wall = GetCurrentCollisionSegment();
    if (wall && wall->mSegment.mLength > 0.0f) {
        mSegmentProjection = ProjectionBelowTop(wall->mSegment, mLedgeHangDist);
        UpdatePositionOnSegment();
    }
    if (!wall || mAirVelocity.Dot(wall->mSegment.mNormal) > 0.0f || !StateHasTag(kTagLedge)) {
        LeaveWall();
        return dt;
    }
    if (!mPinned) return 0.0f;
    // The pinned named position (a hand) sits on the corner.
    const cItemStateGraph* state = mOwner ? mOwner->GetStateGraph() : nullptr;
    Vect2 named;
    if (state && state->GetNamedPosition(mPinBone, named))
        SetPosition(mPosition + (TopOf(wall->mSegment) + GetWorldOffset(wall) - named));
    return 0.0f;
}

// --- Wall runs --------------------------------------------------------------

void cPhysicsObject::StartWallRun()
{
    if (mCollisionStatus == COLLISION_AIR) mLastFallHeight = std::fabs(mHighestPoint - mPosition.y);
    ChangeStatus(COLLISION_WALLRUN);
    SendStateEvent(kWallEventStartWallRun);
}

float cPhysicsObject::UpdateWallRunPhysics(float dt)
{
    // No gravity and no collision: the state graph steers the run.
    SetPosition(mPosition + mAirVelocity * dt);
    unsigned index = 0;
    if (StateHasTag(kTagWallRun) && InWallRunArea(index, 0.0f)) return 0.0f;
    LeaveWallRun();
    return 0.0f;
}

void cPhysicsObject::LeaveWallRun()
{
    ChangeStatus(COLLISION_AIR);
    mHighestPoint = mPosition.y;
    SendStateEvent(kEventLeaveWallRun);
}

bool cPhysicsObject::InWallRunArea(unsigned& index, float tolerance) const
{
    const cSimulation* sim = GetSim();
    const MapCollision* level = sim ? sim->GetCollisionData() : nullptr;
    return level && level->GetWallRunRegionIndex(index, tolerance, mPosition);
}

void cPhysicsObject::Pin(unsigned namedPosition)
{
    mPinned = true;
    mPinBone = namedPosition;
}

}  // namespace Sim
