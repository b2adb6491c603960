// Shimmying along tracks, hanging from poles, and following scripted paths.

#include <cmath>

#include "combat/physics/physics_object.h"
#include "foundation/hash.h"
#include "level/map_collision.h"
#include "sim/game_item.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

const uint32_t kShimmyTagHit = Util::HashI("hit");
const uint32_t kShimmyTagAttack = Util::HashI("attack");
const uint32_t kTagPouncing = Util::HashI("pouncing");
const uint32_t kTagShimmy = Util::HashI("shimmy");
const uint32_t kTagNoShimmy = Util::HashI("noshimmy");
const uint32_t kShimmyTagNoPole = Util::HashI("nopole");
const uint32_t kEventShimmyStart = Util::HashI("onshimmystart");
const uint32_t kEventPoleGrab = Util::HashI("onpolegrab");

bool IsVertical(const Segment2d& g)
{
    return std::fabs(g.mDelta.x) < 1e-6f;
}

Vect2 ShimmyMirrored(const Vect2& offset, bool facingRight)
{
    return facingRight ? offset : Vect2(-offset.x, offset.y);
}

const MapCollision* ShimmyLevelOf(const cSimulation* sim)
{
    return sim ? sim->GetCollisionData() : nullptr;
}

const MapCollision::sPoleInfo* FindPole(const MapCollision* level, int32_t index)
{
    if (!level) return nullptr;
    for (const MapCollision::sPoleInfo& pole : level->mSwingPoints)
        if (pole.mIndex == index) return &pole;
    return nullptr;
}

}  // namespace

// --- Catching tracks and poles ----------------------------------------------

bool cPhysicsObject::TestForShimmy(const Vect2& from, const Vect2& to)
{
    const sPhysicsObjectAttributes& attributes = GetPhysicsAttributes();
    if (!attributes.mCanShimmy) return false;
    if (StateHasTag(kTagNoShimmy) || StateHasTag(kShimmyTagHit) || StateHasTag(kShimmyTagAttack) ||
        StateHasTag(kTagPouncing))
        return false;
    const MapCollision* level = ShimmyLevelOf(GetSim());
    if (!level) return false;

    const Vect2 s = ShimmyMirrored(attributes.mShimmyOffset, mFacingRight);
    const Vect2 c = ShimmyMirrored(attributes.mPoleClimbOffset, mFacingRight);
    // The hands on level and sloped tracks, on vertical ones, and straight above the centre.
    const Segment2d probeA(from + s, to + s);
    const Segment2d probeB(from + c, to + c);
    const Segment2d probeC(Vect2(from.x, from.y + c.y), Vect2(to.x, to.y + c.y));
    const bool falling = mAirVelocity.y < 0.0f;

    for (size_t t = 0; t < level->mShimmyTracks.size(); ++t) {
        const std::vector<ShimmyTrack::ShimmySegment>& segments = level->mShimmyTracks[t].mSegments;
        for (size_t i = 0; i < segments.size(); ++i) {
            const Segment2d& g = segments[i].mSegment;
            float u = 0.0f, w = 0.0f;
            const Segment2d* probe = nullptr;
            if (IsVertical(g)) {
                probe = &probeB;
                if (!CollisionTests::TestSegmentAgainstSegment(probeB, g, u, w) &&
                    !CollisionTests::TestSegmentAgainstSegment(probeC, g, u, w))
                    continue;
            } else {
                probe = &probeA;
                if (!falling || !CollisionTests::TestSegmentAgainstSegment(probeA, g, u, w)) continue;
            }
            if (!(u > 0.0f)) continue;

            // Catching keeps the time counted since the flight began.
            mCollisionStatus = COLLISION_SHIMMY;
            mLastAirVelocity = mAirVelocity;
            SetPosition(probe->mStart + probe->mDelta * u);
            mAirVelocity = Vect2::Zero;
            mProjectionSpeed = 0.0f;
            mWallsRunUpon.clear();
            mLastFallHeight = std::fabs(mHighestPoint - mPosition.y);
            mShimmyLocation.mShimmyTrackID = int32_t(t);
            mShimmyLocation.mShimmySegIndex = int32_t(i);
            mShimmyLocation.mShimmySegProjection = w;
            SendStateEvent(kEventShimmyStart);
            return true;
        }
    }
    return false;
}

bool cPhysicsObject::TestForPole(const Vect2& from, const Vect2& to)
{
    const sPhysicsObjectAttributes& attributes = GetPhysicsAttributes();
    if (!attributes.mCanPoleGrab || StateHasTag(kShimmyTagNoPole) || StateHasTag(kShimmyTagHit)) return false;
    const MapCollision* level = ShimmyLevelOf(GetSim());
    if (!level) return false;

    const Vect2 g = ShimmyMirrored(attributes.mPoleGrabOffset, mFacingRight);
    const Segment2d probe(from + g, to + g);
    const float reachSq = attributes.mPoleGrabRadius * attributes.mPoleGrabRadius;
    for (const MapCollision::sPoleInfo& pole : level->mSwingPoints) {
        const bool inFront = mFacingRight ? pole.mPosition.x > from.x : pole.mPosition.x < from.x;
        if (!inFront || !(probe.GetDistSqToPoint(pole.mPosition, nullptr) < reachSq)) continue;

        mProjectionSpeed = 0.0f;
        // Catching keeps the time counted since the flight began.
        mCollisionStatus = COLLISION_POLE;
        mLastAirVelocity = mAirVelocity;
        // The offset is not mirrored here: the hands hang on the pole itself.
        SetPosition(pole.mPosition - attributes.mPoleGrabOffset);
        mAirVelocity = Vect2::Zero;
        mLastFallHeight = std::fabs(mHighestPoint - mPosition.y);
        mWallsRunUpon.clear();
        SendStateEvent(kEventPoleGrab);
        mOnPoleIndex = pole.mIndex;
        return true;
    }
    return false;
}

// --- Shimmying ----------------------------------------------------------------

const ShimmyTrack::ShimmySegment* cPhysicsObject::GetShimmySegment() const
{
    if (mCollisionStatus != COLLISION_SHIMMY) return nullptr;
    const MapCollision* level = ShimmyLevelOf(GetSim());
    const int32_t t = mShimmyLocation.mShimmyTrackID, i = mShimmyLocation.mShimmySegIndex;
    if (!level || t < 0 || size_t(t) >= level->mShimmyTracks.size()) return nullptr;
    const std::vector<ShimmyTrack::ShimmySegment>& segments = level->mShimmyTracks[size_t(t)].mSegments;
    if (i < 0 || size_t(i) >= segments.size()) return nullptr;
    return &segments[size_t(i)];
}

void cPhysicsObject::LetGoOfTrackOrPole()
{
    mCurrentCollisionSegment.Invalidate();
    ClearSegmentCaches();
    mShimmyLocation = sShimmyLocation();
    mHighestPoint = mPosition.y;
    mProjectionSpeed = 0.0f;
    ChangeStatus(COLLISION_AIR);
    mWallsRunUpon.clear();
}

float cPhysicsObject::UpdateShimmyPhysics(float dt)
{
    const ShimmyTrack::ShimmySegment* current = GetShimmySegment();
    // A track that is not there (a restored state from another level) lets go too.
    if (mAirVelocity.LengthSquared() > 0.0f || StateHasTag(kShimmyTagHit) || !StateHasTag(kTagShimmy) || !current) {
        LetGoOfTrackOrPole();
        return dt;
    }
    const std::vector<ShimmyTrack::ShimmySegment>& segments =
        ShimmyLevelOf(GetSim())->mShimmyTracks[size_t(mShimmyLocation.mShimmyTrackID)].mSegments;
    const sPhysicsObjectAttributes& attributes = GetPhysicsAttributes();

    // Positive x speed moves the way the object faces; positive y speed climbs.
    const Segment2d& g = current->mSegment;
    float rate = 0.0f;
    if (g.mLength > 0.0f) {
        if (IsVertical(g)) {
            rate = mShimmyVelocity.y / g.mLength;
            if (g.mDelta.y < 0.0f) rate = -rate;
        } else {
            rate = mShimmyVelocity.x / g.mLength;
            if ((g.mDirection.x > 0.0f) != mFacingRight) rate = -rate;
        }
    }

    Vect2 min, max;
    GetBounds(min, max);
    const bool inside = min.x <= mPosition.x && mPosition.x <= max.x && min.y <= mPosition.y && mPosition.y <= max.y;
    const sShimmyLocation saved = mShimmyLocation;
    const float oldX = mPosition.x;
    int32_t index = mShimmyLocation.mShimmySegIndex;
    float q = mShimmyLocation.mShimmySegProjection + rate * dt;

    // Walk over segment ends; a turn between climbing and shimmying stops at the corner.
    while (q > 1.0f) {
        const size_t nextIndex = size_t(index) + 1;
        if (nextIndex >= segments.size() || !(segments[nextIndex].mSegment.mLength > 0.0f)) {
            q = 1.0f;
            break;
        }
        const Segment2d& from = segments[size_t(index)].mSegment;
        const Segment2d& to = segments[nextIndex].mSegment;
        index = int32_t(nextIndex);
        if (IsVertical(from) != IsVertical(to)) {
            const float corner = to.GetProjection(mPosition) / to.mLength;
            if (corner > 0.0f && corner < 1.0f) {
                q = corner;
                mShimmyVelocity = Vect2::Zero;
                break;
            }
        }
        q = (q - 1.0f) * from.mLength / to.mLength;
    }
    while (q < 0.0f) {
        if (index <= 0 || !(segments[size_t(index) - 1].mSegment.mLength > 0.0f)) {
            q = 0.0f;
            break;
        }
        const Segment2d& from = segments[size_t(index)].mSegment;
        const Segment2d& to = segments[size_t(index) - 1].mSegment;
        --index;
        if (IsVertical(from) != IsVertical(to)) {
            const float corner = to.GetProjection(mPosition) / to.mLength;
            if (corner > 0.0f && corner < 1.0f) {
                q = corner;
                mShimmyVelocity = Vect2::Zero;
                break;
            }
        }
        q = 1.0f - (-q * from.mLength / to.mLength);
    }

    auto place = [&](int32_t segIndex, float projection) {
        const Segment2d& at = segments[size_t(segIndex)].mSegment;
        const Vect2 hands =
            ShimmyMirrored(IsVertical(at) ? attributes.mPoleClimbOffset : attributes.mShimmyOffset, mFacingRight);
        SetPosition(at.mStart + at.mDelta * projection - hands);
    };
    mShimmyLocation.mShimmySegIndex = index;
    mShimmyLocation.mShimmySegProjection = q;
    place(index, q);

    // A move out through a side bound is undone.
    if (inside && ((mPosition.x < min.x && !(mPosition.x > oldX)) || (mPosition.x > max.x && mPosition.x > oldX))) {
        mShimmyLocation = saved;
        place(saved.mShimmySegIndex, saved.mShimmySegProjection);
    }
    return 0.0f;
}

float cPhysicsObject::GetShimmyAngle() const
{
    const ShimmyTrack::ShimmySegment* current = GetShimmySegment();
    if (!current) return 0.0f;
    const Vect2 d = current->mSegment.mDirection;
    const float angle = std::atan2(d.y, std::fabs(d.x));
    const bool agrees = mFacingRight ? d.x > 0.0f : d.x <= 0.0f;
    return agrees ? angle : -angle;
}

bool cPhysicsObject::IsAtBottomOfShimmy() const
{
    const ShimmyTrack::ShimmySegment* current = GetShimmySegment();
    if (!current) return false;
    const MapCollision* level = ShimmyLevelOf(GetSim());
    const size_t count = level->mShimmyTracks[size_t(mShimmyLocation.mShimmyTrackID)].mSegments.size();
    const int32_t i = mShimmyLocation.mShimmySegIndex;
    if (i != 0 && size_t(i) != count - 1) return false;
    const Vect2 a = current->mStartPoint, b = current->mEndPoint;
    if (a.x != b.x || a.y == b.y) return false;
    const float q = mShimmyLocation.mShimmySegProjection;
    return b.y < a.y ? q >= 1.0f : q <= 0.0f;
}

// --- Poles --------------------------------------------------------------------

float cPhysicsObject::UpdateOnPolePhysics(float dt)
{
    if (mAirVelocity.LengthSquared() > 0.0f || StateHasTag(kShimmyTagHit)) {
        LetGoOfTrackOrPole();
        return dt;
    }
    if (!mPinned) return 0.0f;
    // The pinned named position sits at the pole plus the offset (not mirrored).
    const MapCollision::sPoleInfo* pole = FindPole(ShimmyLevelOf(GetSim()), mOnPoleIndex);
    const cItemStateGraph* state = mOwner ? mOwner->GetStateGraph() : nullptr;
    Vect2 named;
    if (pole && state && state->GetNamedPosition(mPinBone, named))
        SetPosition(mPosition + (pole->mPosition + GetPhysicsAttributes().mPoleGrabMPOffset - named));
    return 0.0f;
}

// --- Paths --------------------------------------------------------------------

void cPhysicsObject::SetPhysicsPath(const cPhysicsPath& path)
{
    ChangeStatus(COLLISION_PATH);
    mPhysicsPath = path;
    mProjectionSpeed = 0.0f;
    mLastAirVelocity = mAirVelocity;
    mAirVelocity = Vect2::Zero;
}

float cPhysicsObject::UpdateFollowPathPhysics(float dt)
{
    const cCollisionWorld* world = GetWorld(mContextWorld);
    const Vect2 carried = world ? world->GetMovement() : Vect2::Zero;
    Vect2 next = mPosition;
    if (mPhysicsPath.IntegratePosition(next, !mFacingRight, dt)) {
        SetPosition(next + carried);
        // A velocity set by anything else (a knockback) breaks the path off.
        if (std::fabs(mAirVelocity.y) >= 1e-6f) StopFollowingPath(mPosition, 0.0f, true);
    } else {
        StopFollowingPath(next, dt, false);
    }
    return dt;
}

bool cPhysicsObject::StopFollowingPath(const Vect2& at, float /*unusedTime*/, bool interrupted)
{
    if (mCollisionStatus != COLLISION_PATH) return false;
    const float facing = mFacingRight ? 1.0f : -1.0f;
    if (!interrupted && mPhysicsPath.mEndAction == cPhysicsPath::END_GROUND) {
        mPhysicsPath.Clear();
        const bool landed = SetOnGround(Vect2(at.x, at.y + 0.5f * mPhysicsRadius));
        mProjectionSpeed = mPhysicsPath.mEndGroundSpeed * facing;
        return landed;
    }
    if (!interrupted && mPhysicsPath.mEndAction != cPhysicsPath::END_AIR) return false;

    mPhysicsPath.Clear();
    // The path's last move counts, then the object is pushed out of any wall it ended in.
    SetPosition(at);
    const cSimulation* sim = GetSim();
    PenetrationDepth penetration;
    if (const MapCollision* level = ShimmyLevelOf(sim);
        level && level->CheckPenetration(at, mPhysicsRadius, mAirVelocity, penetration))
        SetPosition(at + penetration.mDirection * penetration.mDepth);
    mProjectionSpeed = 0.0f;
    ChangeStatus(COLLISION_AIR);
    if (!interrupted) mAirVelocity = Vect2(mPhysicsPath.mEndAirVel.x * facing, mPhysicsPath.mEndAirVel.y);
    return true;
}

}  // namespace Sim
