// Walking along floors and slopes: placement on the segment, friction, the
// ground warp, crossing joins, stopping at corners, dropping off ledges;
// landing, being put on the ground and leaving it.

#include <algorithm>
#include <cmath>

#include "combat/physics/physics_object.h"
#include "foundation/hash.h"
#include "level/map_collision.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

constexpr float kNoBound = 1e12f;
// Below this ground speed friction stops the object outright.
constexpr float kFrictionStopSpeed = 96.0f;
// Stepping off a level floor always gives at least this hop.
constexpr float kStepOffSpeed = 384.0f;
// How close to a platform end the automatic drop starts, and its largest fall.
constexpr float kLedgeDropRange = 96.0f;

const uint32_t kTagAttack = Util::HashI("attack");
const uint32_t kGroundTagHit = Util::HashI("hit");
const uint32_t kGroundTagCanAttach = Util::HashI("canattachtowall");
const uint32_t kGroundTagMustAttach = Util::HashI("mustattachtowall");
const uint32_t kGroundTagNoClimb = Util::HashI("noclimb");
const uint32_t kTagCanFallOffLedge = Util::HashI("CANFALLOFFLEDGE");
const uint32_t kEventOnFall = Util::HashI("onfall");
const uint32_t kEventRunIntoWall = Util::HashI("ONRUNINTOWALL");
const uint32_t kEventFallOffLedge = Util::HashI("FALLOFFLEDGE");
const uint32_t kEventOnLand = Util::HashI("ONLAND");

bool IsWallDirection(const Vect2& d)
{
    return std::fabs(d.x) < 0.001f;
}

bool HasJoin(const std::vector<sNeighbourInfo>& joins, eSegJoin type)
{
    for (const sNeighbourInfo& join : joins)
        if (join.mJoinType == type) return true;
    return false;
}

// The surface height of a walkable segment at x, in the segment's own world.
float SurfaceY(const Segment2d& segment, float x)
{
    float y = segment.mStart.y;
    segment.GetYPosAtProjectedPoint(x, y);
    return y;
}

}  // namespace

void cPhysicsObject::UpdatePositionOnSegment()
{
    const cCollisionSegment* segment = GetCurrentCollisionSegment();
    if (!segment) return;
    const Segment2d& g = segment->mSegment;
    const Vect2 o = GetWorldOffset(segment);
    const float r = mPhysicsRadius;
    Vect2 min, max;
    GetBounds(min, max);
    const float minX = mInXBounds ? min.x : -kNoBound;
    const float maxX = mInXBounds ? max.x : kNoBound;
    const float maxY = mInYBounds ? max.y : kNoBound;
    const float p = mSegmentProjection;
    const Vect2 d = g.mDirection;

    if (!IsWallDirection(d)) {
        const float left = std::min(g.mStart.x, g.mEnd.x);
        const float right = std::max(g.mStart.x, g.mEnd.x);
        // Never overlap the wall at a corner.
        float lo = minX, hi = maxX;
        if (HasJoin(segment->mStartNeighbours, kJoinCorner)) lo = std::max(lo, left + r);
        if (HasJoin(segment->mEndNeighbours, kJoinCorner)) hi = std::min(hi, right - r);
        const float free = (1.0f - p) * g.mStart.x + p * g.mEnd.x + o.x;
        float x = free;
        if (x < lo) x = lo;
        if (x > hi) x = hi;
        const float h = SurfaceY(g, x - o.x);
        float y;
        if (std::fabs(d.y) < 1e-6f || std::fabs(d.x) < 1e-6f) {
            y = h + o.y + r;
        } else {
            // The circle rests on the slope: its centre is r / cos(angle) above the surface.
            const double cosAngle = std::fabs(double(d.x));
            y = float(double(h) + double(o.y) + double(r) / cosAngle);
        }
        if (x != free && right > left) mSegmentProjection = (x - (o.x + left)) / (right - left);
        SetPosition(Vect2(x, y));
        return;
    }

    Vect2 point = g.mStart * (1.0f - p) + g.mEnd * p + o;
    const float free = point.y;
    const float top = std::max(g.mStart.y, g.mEnd.y) + o.y;
    const float bottom = std::min(g.mStart.y, g.mEnd.y) + o.y;
    if (segment->HasCeilingAtTop()) point.y = std::min(point.y, top - r);
    if (segment->HasCornerAtBottom()) point.y = std::max(point.y, bottom + r);
    point.y = std::min(point.y, maxY);
    if (point.y != free && g.mLength > 0.0f)
        mSegmentProjection = g.GetProjection(Vect2(point.x - o.x, point.y - o.y)) / g.mLength;
    point.x += mFacingRight ? -r : r;
    SetPosition(point);
}

float cPhysicsObject::UpdateOnGroundPhysics(float dt)
{
    mLastSafeGroundSeg = mCurrentCollisionSegment;
    const cCollisionSegment* segment = GetCurrentCollisionSegment();
    if (!segment) {
        // The segment stood on is gone (a level or platform without it): fall.
        LeaveGround(false);
        return dt;
    }
    const Segment2d& g = segment->mSegment;
    const Vect2 d = g.mDirection, n = g.mNormal;
    const Vect2 o = GetWorldOffset(segment);
    const float e = mAirVelocity.Dot(n);

    if (e > 0.0f) {
        if (cSimulation* sim = GetSim(); sim && sim->GetEventManager())
            sim->GetEventManager()->AddEvent(cJumpEvent(sim, mOwner->GetGUID(), g.ProjectPoint(mPosition - o) + o));
        LeaveGround(false);
        return dt;
    }
    if (e < 0.0f) {
        mAirVelocity = d * mAirVelocity.Dot(d) - n * (0.5f * e);
        LeaveGround(false);
        return dt;
    }

    float& s = mProjectionSpeed;
    if (mFrictionOn && std::fabs(s) >= 1e-6f) {
        const float f = GetPhysicsAttributes().mGroundFriction * s * dt;
        if (std::fabs(f) > std::fabs(s) || std::fabs(s) < kFrictionStopSpeed)
            s = 0.0f;
        else
            s -= f;
    }
    float warp = 0.0f;
    if (GetGroundWarpSpeed(warp, dt)) s = warp;

    auto settle = [this]() {
        UpdatePositionOnSegment();
        FallOffLedgeIfAppropriate();
        return 0.0f;
    };
    if (std::fabs(s) < 1e-6f) return settle();

    const float length = g.mLength;
    if (length > 0.0f) mSegmentProjection += s * dt / length;
    const float p = mSegmentProjection;
    const Vect2 nearEnd = (p > 0.5f ? g.mEnd : g.mStart) + o;
    const bool ahead = mFacingRight ? nearEnd.x > mPosition.x : nearEnd.x < mPosition.x;
    const bool on = p >= 0.0f && p <= 1.0f;
    if (on && p * length >= mPhysicsRadius && (1.0f - p) * length >= mPhysicsRadius) return settle();

    sNeighbourInfo join;
    if (!GetRelevantNeighbour(*segment, p >= 0.5f, join)) {
        if (!on) {
            LeaveGround(false);
            SendStateEvent(kEventOnFall);
        }
        return settle();
    }

    const cCollisionWorld* level = GetWorld(0);
    switch (join.mJoinType) {
        case kJoinCeiling:
        case kJoinLedge:
        case kJoinSlopeLedge:
            if (!on) {
                LeaveGround(StateHasTag(kTagAttack) || StateHasTag(kGroundTagHit));
                SendStateEvent(kEventOnFall);
            }
            break;
        case kJoinFloor:
            if (!on) {
                const cCollisionSegment* next = level ? level->GetCollisionSegment(join.mID) : nullptr;
                if (!next) {
                    // A join naming no segment ends the floor like an unjoined end.
                    LeaveGround(false);
                    SendStateEvent(kEventOnFall);
                    break;
                }
                UpdatePositionOnSegment();
                SetCollisionSegment(sCollisionSegmentIdentifier(0, join.mID));
                ClearSegmentCaches();
                const float width = std::fabs(next->mSegment.mStart.x - next->mSegment.mEnd.x);
                if (width > 0.0f) mSegmentProjection = (mPosition.x - next->mSegment.mStart.x - o.x) / width;
                UpdatePositionOnSegment();
            }
            break;
        case kJoinCorner: {
            const cCollisionSegment* wall = level ? level->GetCollisionSegment(join.mID) : nullptr;
            if (std::fabs(s) > 0.0f && ahead) {
                s = 0.0f;
                mLastRunIntoWallIndex = join.mID;
                SendStateEvent(kEventRunIntoWall);
            }
            if (wall && IsWallDirection(wall->mSegment.mDirection) &&
                (StateHasTag(kGroundTagCanAttach) || StateHasTag(kGroundTagMustAttach)) && ahead &&
                !wall->mTags.Contains(kGroundTagNoClimb))
                AttachToWallSegment(Vect2(mPosition.x, mPosition.y + 0.1f), wall);
            break;
        }
        default: break;
    }
    return settle();
}

void cPhysicsObject::LandOnSegment(const Vect2& point, const cCollisionSegment* segment, bool silent)
{
    if (!segment) return;
    const Segment2d& g = segment->mSegment;
    const Vect2 o = GetWorldOffset(segment);
    mGroundWarper.Clear();

    mLastAirVelocity = mAirVelocity;
    mCollisionStatus = COLLISION_GROUND;
    mLastLandingSpeed = std::fabs(mAirVelocity.Dot(g.mNormal));
    mProjectionSpeed = mAirVelocity.Dot(g.mDirection);
    mAirVelocity = Vect2::Zero;
    mTimeInCollisionState = 0.0f;
    mWallsRunUpon.clear();

    const float width = std::fabs(g.mStart.x - g.mEnd.x);
    float p = width > 0.0f ? (point.x - g.mStart.x - o.x) / width : 0.5f;
    if (p > 1.0f) p = 0.99f;
    if (p < 0.0f) p = 0.01f;
    mSegmentProjection = p;
    Vect2 at = o + g.mStart + g.mDelta * p;
    at.y = SurfaceY(g, at.x - o.x) + o.y;
    at += g.mNormal * GetPhysicsAttributes().mRadius;
    SetPosition(at);

    SetCollisionSegment(sCollisionSegmentIdentifier(segment->mWorldID, segment->mID));
    ClearSegmentCaches();

    if (!silent) {
        SendStateEvent(kEventOnLand);
        if (cSimulation* sim = GetSim(); sim && sim->GetEventManager())
            sim->GetEventManager()->AddEvent(
                cLandEvent(sim, mOwner->GetGUID(), g.ProjectPoint(mPosition - o) + o, segment->mID));
    }
    mFrictionOn = true;
}

bool cPhysicsObject::SetOnGround(const Vect2& point, bool silent)
{
    if (mCollisionStatus == COLLISION_AIR) mLastFallHeight = std::fabs(mHighestPoint - mPosition.y);

    cSimulation* sim = GetSim();
    const cCollisionSegment* ground = nullptr;
    CollisionPoint hit;
    if (sim && sim->FindGroundPoint(point, 0.0f, ground, hit) && ground) {
        LandOnSegment(hit.mPoint, ground, silent);
        return true;
    }
    if (const cItemGrapple* grapple = mOwner ? mOwner->GetGrappleInterface() : nullptr) {
        const cGameItem* held = mOwner->FindItem(grapple->GetGrappleeGUID(0));
        const auto* body = held ? dynamic_cast<const cPhysicsObject*>(held->GetPhysicsObject()) : nullptr;
        const cCollisionSegment* segment = body ? body->GetCurrentCollisionSegment() : nullptr;
        if (body && body->mCollisionStatus == COLLISION_GROUND && segment) {
            LandOnSegment(body->mPosition, segment, silent);
            return true;
        }
    }
    ClearCurrentSegment();
    mProjectionSpeed = 0.0f;
    ChangeStatus(GetPhysicsAttributes().mFixed ? COLLISION_FIXED : COLLISION_AIR);
    mHighestPoint = mPosition.y;
    return false;
}

void cPhysicsObject::LeaveGround(bool stopSpeed)
{
    mGroundWarper.Clear();
    bool towardRight = mFacingRight;
    if (std::fabs(mAirVelocity.x) >= 1e-6f)
        towardRight = mAirVelocity.x > 0.0f;
    else if (std::fabs(mProjectionSpeed) >= 1e-6f)
        towardRight = mProjectionSpeed > 0.0f;

    if (stopSpeed) mProjectionSpeed = 0.0f;
    UpdatePositionOnSegment();
    mContextWorld = 0;

    if (const cCollisionSegment* segment = GetCurrentCollisionSegment()) {
        const Vect2 d = segment->mSegment.mDirection, n = segment->mSegment.mNormal;
        Vect2& v = mAirVelocity;
        v += d * mProjectionSpeed;
        const float into = v.Dot(n);
        if (into < 0.0f) v = n * std::fabs(0.5f * into) + d * v.Dot(d);
        SetPosition(mPosition + n);
        if (std::fabs(d.y) < 0.001f && v.y < kStepOffSpeed) {
            if (v.y == 0.0f) v.y = kStepOffSpeed;
            if (std::fabs(v.x) <= kStepOffSpeed) v.x = towardRight ? kStepOffSpeed : -kStepOffSpeed;
        }
    }

    ClearCurrentSegment();
    mProjectionSpeed = 0.0f;
    ChangeStatus(COLLISION_AIR);
    mHighestPoint = mPosition.y;
    mWallsRunUpon.clear();
}

void cPhysicsObject::FallOffLedgeIfAppropriate()
{
    if (mCollisionStatus != COLLISION_GROUND || !StateHasTag(kTagCanFallOffLedge)) return;
    cSimulation* sim = GetSim();
    const MapCollision* map = sim ? sim->GetCollisionData() : nullptr;
    const cPlatform* found = map ? map->GetPlatform(GetEffectivePlatformID()) : nullptr;
    if (!found) return;
    const cPlatform& platform = *found;
    if (platform.mSegments.empty()) return;
    const float r = mPhysicsRadius;
    const Vect2 left = platform.GetLeftPos(), right = platform.GetRightPos();

    Vect2 target;
    if (std::fabs(mPosition.x - right.x) < kLedgeDropRange) {
        if (!platform.mSegments.back()->HasRightLedge()) return;
        target = Vect2(right.x + r + 3.0f, right.y);
        mFacingRight = false;
    } else if (std::fabs(mPosition.x - left.x) < kLedgeDropRange) {
        if (!platform.mSegments.front()->HasLeftLedge()) return;
        target = Vect2(left.x - 3.0f - r, left.y);
        mFacingRight = true;
    } else {
        return;
    }

    float drop = kLedgeDropRange;
    const cCollisionSegment* ground = nullptr;
    CollisionPoint hit;
    if (sim->FindGroundPoint(target, 0.0f, ground, hit) && target.y > hit.mPoint.y)
        drop = std::min(std::fabs(hit.mPoint.y + r + 3.0f - target.y), kLedgeDropRange);
    if (!sim->IsPointInBounds(target)) return;
    Teleport(Vect2(target.x, target.y - drop), false);
    SendStateEvent(kEventFallOffLedge);
}

void cPhysicsObject::SetGroundWarpOnHit(cGameItem* attacker, float offset, float time)
{
    if (!attacker || !mOwner || GetPhysicsAttributes().mFixed) return;
    const sGameItemAttributes* attributes = mOwner->GetAttributes();
    if (!attributes || !attributes->mCanBeWarpedOnHit) return;
    mGroundWarper.mActive = true;
    mGroundWarper.mTargetGUID = attacker->GetGUID();
    mGroundWarper.mTargetOffset = attacker->IsFacingRight() ? offset : -offset;
    mGroundWarper.mTimeLeft = time;
}

bool cPhysicsObject::GetGroundWarpSpeed(float& speed, float dt)
{
    if (!mGroundWarper.mActive) return false;
    const cGameItem* target = mOwner ? mOwner->FindItem(mGroundWarper.mTargetGUID) : nullptr;
    const auto* body = target ? dynamic_cast<const cPhysicsObject*>(target->GetPhysicsObject()) : nullptr;
    if (body && body->mCollisionStatus == COLLISION_GROUND && mCollisionStatus == COLLISION_GROUND &&
        body->GetEffectivePlatformID() == GetEffectivePlatformID() && dt < mGroundWarper.mTimeLeft) {
        const float gap = mGroundWarper.mTargetOffset + body->mPosition.x - mPosition.x;
        if (std::fabs(gap) > 2.0f) {
            speed = gap / mGroundWarper.mTimeLeft;
            mGroundWarper.mTimeLeft -= dt;
            return true;
        }
    }
    // The warp ends by stopping the object.
    mGroundWarper.mActive = false;
    mGroundWarper.mTargetGUID = cGameItem::kNone;
    mGroundWarper.mTargetOffset = 0.0f;
    mGroundWarper.mTimeLeft = -dt;
    speed = 0.0f;
    return true;
}

}  // namespace Sim
