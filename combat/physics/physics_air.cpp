// Flight: gravity and pushes, the air warp onto poles, catching tracks and
// poles, starting wall runs, and the swept collision that lands, grabs,
// clings or bounces; side bounds and head bumps.

#include <cmath>

#include "combat/physics/physics_object.h"
#include "foundation/hash.h"
#include "level/map_collision.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/game_item_info.h"
#include "sim/game_item_query_cache.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

// Pushed away from a character closer than this while being hit.
constexpr float kPushAwayRange = 128.0f;
constexpr float kPushAwayStiffness = 29.43f;
constexpr float kPushAwayRandomAcceleration = 3767.04f;
// Poles considered by the air warp: within this distance (squared).
constexpr float kAirWarpReachSq = 409600.0f;
// A trajectory point this close (squared) to where the hands meet a pole is worth bending toward.
constexpr float kAirWarpCatchSq = 32768.0f;
constexpr float kTrajectoryHorizon = 1.0f;
constexpr float kTrajectoryStep = 0.1f;
// The head probe only starts once the object has flown this long.
constexpr float kHeadProbeDelay = 0.05f;
// A wall this short, with nothing at either end, is a ledge to grab from a head hit.
constexpr float kShortWall = 128.0f;
// A wall must be this much longer than the hang distance to cling to.
constexpr float kClimbableMargin = 64.0f;
constexpr float kWallRunTolerance = 32.0f;
constexpr float kOneWayProbe = 192.0f;
constexpr double kAirTwoPi = 6.283185307179586;

const uint32_t kTagHit = Util::HashI("hit");
const uint32_t kTagNoPole = Util::HashI("nopole");
const uint32_t kTagCanStick = Util::HashI("canstick");
const uint32_t kTagCanStartWallRun = Util::HashI("canstartwallrun");
const uint32_t kTagCanAttach = Util::HashI("canattachtowall");
const uint32_t kTagMustAttach = Util::HashI("mustattachtowall");
const uint32_t kTagNoClimb = Util::HashI("noclimb");
const uint32_t kTagIgnoreOneWay = Util::HashI("IGNOREONEWAYPLATFORMS");
const uint32_t kEventBounceOffGround = Util::HashI("ONBOUNCEOFFGROUND");
const uint32_t kEventHitWallInAir = Util::HashI("ONHITWALLINAIR");
const uint32_t kEventBounceOffBounds = Util::HashI("onbounceoffbounds");
const uint32_t kEventStartWallRun = Util::HashI("ONSTARTWALLRUN");
const uint32_t kEventAttachToLedgeHigh = Util::HashI("ONATTACHTOLEDGEHIGH");

bool IsWall(const cCollisionSegment& segment)
{
    return std::fabs(segment.mSegment.mDirection.x) < 0.001f;
}

bool Inside(const Vect2& p, const Vect2& min, const Vect2& max)
{
    return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y;
}

Vect2 Mirrored(const Vect2& offset, bool facingRight)
{
    return facingRight ? offset : Vect2(-offset.x, offset.y);
}

}  // namespace

// Steps 5.1 to 5.4 of the air step: bends `to` toward the line through the
// best pole, searching from the current position.
static void ApplyAirWarp(cPhysicsObject& body, float dt, Vect2& to)
{
    cSimulation* sim = body.GetSim();
    const MapCollision* map = sim ? sim->GetCollisionData() : nullptr;
    if (!sim) return;
    const sPhysicsObjectAttributes& attributes = body.GetPhysicsAttributes();
    const Vect2 p = body.mPosition;
    Vect2 min, max;
    body.GetBounds(min, max);
    const Vect2 g = Mirrored(attributes.mPoleGrabOffset, body.mFacingRight);
    const sSimTime now = sim->GetSimTime();

    bool found = false;
    float bestTau = 0.0f;
    Vect2 bestTarget, bestPoint;
    if (map) {
        for (const MapCollision::sPoleInfo& pole : map->mSwingPoints) {
            const Vect2& q = pole.mPosition;
            const bool behind = body.mFacingRight ? q.x <= p.x : q.x >= p.x;
            if (behind && std::fabs(q.x - p.x) > std::fabs(1.5f * attributes.mPoleGrabOffset.x)) continue;
            if ((q - p).LengthSquared() > kAirWarpReachSq || !Inside(q, min, max)) continue;
            body.mTrajectory.PredictTrajectory(sim, body.GetOwner(), kTrajectoryHorizon, kTrajectoryStep);
            const Vect2 target = q - g;
            float tau = 0.0f;
            Vect2 point;
            const float d2 = body.mTrajectory.GetClosestPoint(target, tau, point);
            if (d2 < 0.0f || d2 >= kAirWarpCatchSq) continue;
            if (!found || tau < bestTau) {
                found = true;
                bestTau = tau;
                bestTarget = target;
                bestPoint = point;
            }
        }
    }
    if (found && bestTau > 0.0f) {
        body.mAirWarpTarget = bestTarget;
        body.mAirWarpOffset = bestTarget - bestPoint;
        body.mAirWarpDuration = (body.mTrajectory.mPredictionTime + bestTau) - now;
        body.mAirWarpTargetDeadline = now + body.mAirWarpDuration;
        body.mAirWarpValid = true;
    }
    if (!body.mAirWarpValid) return;
    body.mTrajectory.MarkStale();
    if (!(body.mAirWarpTargetDeadline > now)) {
        body.mAirWarpValid = false;
        return;
    }
    to += body.mAirWarpOffset * (dt / body.mAirWarpDuration);
}

float cPhysicsObject::UpdateInAirPhysics(float dt)
{
    const sPhysicsObjectAttributes& attributes = GetPhysicsAttributes();
    cSimulation* sim = GetSim();
    const float r = mPhysicsRadius;
    const float headHeight = attributes.mCollisionHeight;
    const float hang = attributes.mLedgeHangDist;
    const Vect2 start = mPosition;
    const Vect2 head(start.x, start.y + headHeight);
    Vect2& v = mAirVelocity;

    // Pushed away from a nearby character while being hit.
    mShouldPushAway = false;
    if (StateHasTag(kTagHit)) {
        const auto* cache = mOwner ? dynamic_cast<const cGameItemQueryCache*>(mOwner->GetQueryCache()) : nullptr;
        if (const cGameItem* other = cache ? cache->GetCachedCharacter(cGameItemQueryCache::PUSH_AWAY_ALLY) : nullptr) {
            mShouldPushAway = true;
            mPushAwayPoint = other->GetPosition();
        }
    }

    Vect2 a = mIgnoreGravity ? Vect2::Zero : Vect2(0.0f, -kGravity * attributes.mGravityMultiplier);
    a += mForceAccumulator;
    if (mShouldPushAway && mBouncesThisTick == 0) {
        const Vect2 away = start - mPushAwayPoint;
        const float q = away.LengthSquared();
        if (q < kPushAwayRange * kPushAwayRange) {
            if (q >= 1e-6f) {
                const float length = std::sqrt(q);
                a += away * ((kPushAwayRange - length) * kPushAwayStiffness / length);
            } else if (sim) {
                const double phi = kAirTwoPi * double(sim->GetRng().GetUnit());
                a += Vect2(float(std::cos(phi)), float(std::sin(phi))) * kPushAwayRandomAcceleration;
            }
        }
    }

    // The new velocity moves the object.
    mAirWarpValid = false;
    v += a * dt;
    Vect2 next = start + v * dt;

    if (attributes.mCanPoleGrab && !StateHasTag(kTagNoPole)) ApplyAirWarp(*this, dt, next);

    if (StateHasTag(kTagCanStick)) {
        if (TestForShimmy(start, next)) return dt;
        if (TestForPole(start, next)) return dt;
    }

    if (StateHasTag(kTagCanStartWallRun)) {
        const MapCollision* map = sim ? sim->GetCollisionData() : nullptr;
        unsigned index = 0;
        if (map && map->GetWallRunRegionIndex(index, kWallRunTolerance, start) && !mWallsRunUpon.count(index)) {
            mWallsRunUpon.insert(index);
            mLastFallHeight = std::fabs(mHighestPoint - start.y);
            ChangeStatus(COLLISION_WALLRUN);
            SendStateEvent(kEventStartWallRun);
            return dt;
        }
    }

    // The sweep.
    const Vect2 nextHead(next.x, next.y + headHeight);
    const bool canAttach = StateHasTag(kTagCanAttach) || StateHasTag(kTagMustAttach);
    Vect2 min, max;
    GetBounds(min, max);
    const bool startInside = Inside(start, min, max);
    auto outside = [&](const CollisionPoint& c) { return startInside && !Inside(c.mPoint, min, max); };

    const cCollisionSegment* segment = nullptr;
    CollisionPoint contact;
    bool hit = false;
    if (!mIgnoreCollisions && sim) {
        hit = sim->GetFirstCollision(start, next, r, segment, contact) && segment;
        const sGameItemAttributes* itemAttributes = mOwner ? mOwner->GetAttributes() : nullptr;
        if (hit && segment->mOneSided && itemAttributes && itemAttributes->mTags.Contains(kTagIgnoreOneWay)) {
            const cCollisionSegment* beyond = nullptr;
            CollisionPoint beyondContact;
            hit = sim->GetFirstCollision(contact.mPoint, next, r, beyond, beyondContact) && beyond &&
                  !beyond->mOneSided;
            if (hit) {
                segment = beyond;
                contact = beyondContact;
            }
        }
    }

    float left = 0.0f;
    if (!hit || outside(contact)) {
        const bool movingForward = mFacingRight ? v.x > 0.0f : v.x < 0.0f;
        if (!mIgnoreCollisions && sim && movingForward && mTimeInCollisionState > kHeadProbeDelay) {
            const cCollisionSegment* struck = nullptr;
            CollisionPoint headHit;
            if (sim->GetFirstCollision(head, nextHead, attributes.mRadius, struck, headHit) && struck &&
                !outside(headHit)) {
                const float rest = dt * (1.0f - headHit.mTime);
                const Vect2 o = GetWorldOffset(struck);
                const bool wall = IsWall(*struck);
                unsigned ledgeID = 0;
                bool bounce = false;
                if (wall && struck->mSegment.mLength <= kShortWall && !struck->HasCornerAtBottom() &&
                    !struck->HasCeilingAtTop()) {
                    if (AttachToLedge(struck, hang)) return rest;
                    bounce = true;
                } else if (struck->mSegment.mNormal.y > 0.0f &&
                           struck->GetClosestLedgeWallSegID(start - o, ledgeID)) {
                    const cCollisionWorld* world = GetWorld(struck->mWorldID);
                    const cCollisionSegment* ledgeWall = world ? world->GetCollisionSegment(ledgeID) : nullptr;
                    if (ledgeWall && AttachToLedge(ledgeWall, hang)) return rest;
                    bounce = wall;
                } else if (wall && canAttach && struck->mSegment.mLength >= hang + kClimbableMargin &&
                           !struck->mTags.Contains(kTagNoClimb)) {
                    AttachToWallSegment(headHit.mPoint, struck);
                    return rest;
                } else {
                    bounce = wall;
                }
                if (bounce) {
                    const Vect2 n = struck->mSegment.mNormal, d = struck->mSegment.mDirection;
                    ++mBouncesThisTick;
                    const float k = std::fabs(v.Dot(n)), q = v.Dot(d);
                    mLastAirVelocity = v;
                    v = n * (k * attributes.mWallBouncePercent) + d * q;
                    if (mOwner) mOwner->GetGameItemInfo().mPounceTarget = cGameItem::kNone;
                    SendStateEvent(kEventHitWallInAir);
                    return rest;
                }
            }
        }

        if (mInXBounds && !attributes.mIgnoreBounds) {
            const bool pastLeft = next.x < min.x, pastRight = next.x > max.x;
            if ((pastLeft && v.x < 0.0f) || (pastRight && v.x > 0.0f)) {
                ++mBouncesThisTick;
                SendStateEvent(kEventBounceOffBounds);
                const float back = attributes.mWallBouncePercent * std::fabs(v.x);
                v.x = pastLeft ? back : -back;
                if (mOwner) mOwner->GetGameItemInfo().mPounceTarget = cGameItem::kNone;
            }
            if (pastLeft || pastRight) {
                const float edge = pastLeft ? min.x : max.x;
                if (next.x == start.x) {
                    left = dt;
                    next.x = edge;
                } else {
                    const float f = (edge - start.x) / (next.x - start.x);
                    left = dt * (1.0f - std::fabs(edge - start.x) / std::fabs(next.x - start.x));
                    next = start + (next - start) * f;
                    next.x = edge;
                }
            }
        }

        SetPosition(next);

        if (!hit && v.y > 0.0f && headHeight > 0.0f && sim) {
            const cCollisionSegment* ceiling = nullptr;
            CollisionPoint bump;
            if (sim->GetFirstCollision(mPosition, nextHead, 0.0f, ceiling, bump)) {
                SendStateEvent(kEventHitWallInAir);
                v.y = -0.5f * v.y;
            }
        }
    } else {
        left = dt * (1.0f - contact.mTime);
        const Segment2d& g = segment->mSegment;
        const bool bounce = std::fabs(v.Dot(g.mNormal)) > attributes.mBounceSpeedThresh &&
                            (StateHasTag(kTagHit) || (mOwner && mOwner->IsProp()));
        if (g.mNormal.y > 0.0f && !bounce) {
            LandOnSegment(contact.mPoint, segment, false);
        } else {
            mLastHitWallAngle = GetAirAngle();
            const bool inFront = mFacingRight ? contact.mPoint.x > start.x : contact.mPoint.x < start.x;
            auto wallRule = [&]() {
                if (g.mLength >= hang + kClimbableMargin && canAttach && !segment->mTags.Contains(kTagNoClimb))
                    AttachToWallSegment(contact.mPoint, segment);
                else
                    BounceOffSegment(contact, segment);
            };
            if (IsWall(*segment) && inFront) {
                const Vect2 o = GetWorldOffset(segment);
                const Vect2 top = g.mStart.y > g.mEnd.y ? g.mStart : g.mEnd;
                const float below = std::fabs(contact.mPoint.y - top.y - o.y);
                unsigned ledgeID = 0;
                if (segment->GetTopLedgeNeighbourID(ledgeID)) {
                    const cCollisionWorld* world = GetWorld(segment->mWorldID);
                    const cCollisionSegment* ledge = world ? world->GetCollisionSegment(ledgeID) : nullptr;
                    if (below < 0.5f * hang) {
                        if (canAttach && ledge) {
                            const float ahead = mFacingRight ? 10.0f : -10.0f;
                            LandOnSegment(Vect2(o.x + top.x + ahead, o.y + top.y + 10.0f), ledge, true);
                            SendStateEvent(kEventAttachToLedgeHigh);
                        } else {
                            wallRule();
                        }
                    } else if (below < 1.5f * hang && canAttach) {
                        if (!AttachToLedge(segment, hang)) BounceOffSegment(contact, segment);
                    } else {
                        wallRule();
                    }
                } else {
                    wallRule();
                }
            } else {
                BounceOffSegment(contact, segment);
            }
        }
    }

    if (mPosition.y > mHighestPoint) {
        mHighestPoint = mPosition.y;
        mLastFallHeight = 0.0f;
    } else {
        mLastFallHeight = std::fabs(mHighestPoint - mPosition.y);
    }
    return left;
}

void cPhysicsObject::BounceOffSegment(const CollisionPoint& point, const cCollisionSegment* segment)
{
    if (!segment) return;
    const sPhysicsObjectAttributes& attributes = GetPhysicsAttributes();
    const Vect2 n = segment->mSegment.mNormal, d = segment->mSegment.mDirection;
    ++mBouncesThisTick;
    if (mOwner) mOwner->GetGameItemInfo().mPounceTarget = cGameItem::kNone;
    SendStateEvent(n.y > 0.0f ? kEventBounceOffGround : kEventHitWallInAir);

    const float k = std::fabs(mAirVelocity.Dot(n)), q = mAirVelocity.Dot(d);
    // A graze pushes the object clear of the surface.
    SetPosition(point.mPoint + point.mNormal * (k < 1e-6f ? mPhysicsRadius + 4.0f : 0.001f));
    const bool wall = IsWall(*segment);
    const float normalKept = wall ? attributes.mWallBouncePercent : attributes.mGroundBouncePercent;
    const float lateralKept = wall ? 1.0f : attributes.mGroundBounceLateralPercent;
    mLastAirVelocity = mAirVelocity;
    mAirVelocity = d * (q * lateralKept) + n * (k * normalKept);
}

void cPhysicsObject::DoAirWarp(float dt, Vect2& position)
{
    mAirWarpValid = false;
    if (!GetPhysicsAttributes().mCanPoleGrab || StateHasTag(kTagNoPole)) return;
    ApplyAirWarp(*this, dt, position);
}

void cPhysicsObject::SetVelocity(const Vect2& velocity)
{
    if ((velocity - mAirVelocity).LengthSquared() > 9216.0f) {
        mTrajectory.MarkStale();
        mAirWarpValid = false;
    }
    mAirVelocity = velocity;
}

void cPhysicsObject::SetJumpVelocity(const Vect2& velocity, bool replaceX)
{
    mAirVelocity.y = velocity.y;
    if (replaceX) {
        mProjectionSpeed = 0.0f;
        mAirVelocity.x = velocity.x;
    } else {
        mAirVelocity.x += velocity.x;
    }
}

void cPhysicsObject::SetInAir()
{
    ClearCurrentSegment();
    mProjectionSpeed = 0.0f;
    ChangeStatus(GetPhysicsAttributes().mFixed ? COLLISION_FIXED : COLLISION_AIR);
    mHighestPoint = mPosition.y;
}

float cPhysicsObject::GetAirAngle() const
{
    if (std::fabs(mAirVelocity.y) < 1e-6f) return 0.0f;
    return std::atan2(mAirVelocity.y, std::fabs(mAirVelocity.x));
}

void cPhysicsObject::SetPushAwayPoint(const Vect2& point)
{
    mPushAwayPoint = point;
    mShouldPushAway = true;
}

bool cPhysicsObject::IsTouchingOneWayInAir() const
{
    if (mCollisionStatus != COLLISION_AIR) return false;
    const cCollisionWorld* level = GetWorld(0);
    const cCollisionSegment* segment = nullptr;
    CollisionPoint hit;
    return level &&
           level->GetFirstCollision(mPosition, Vect2(mPosition.x, mPosition.y + kOneWayProbe), 0.0f, segment, hit) &&
           segment && segment->mOneSided;
}

}  // namespace Sim
