// What the rest of the game asks of the physics object and how it moves it
// directly: teleports, facing and speeds, the bounds tests, the questions
// about walls, edges and platforms, values and tags by hashed name, and the
// debug text.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "combat/physics/physics_object.h"
#include "foundation/hash.h"
#include "foundation/string_builder.h"
#include "level/map_collision.h"
#include "sim/game_item.h"
#include "sim/simulation.h"

namespace Sim {

namespace {

// The horizontal reach of the in-air wall look-ahead.
constexpr float kFacingWallReach = 96.0f;
// How near a platform end counts as an edge in front or behind.
constexpr float kEdgeDistance = 64.0f;
// How far ahead in the air a wall counts as approaching.
constexpr float kApproachingWallReach = 320.0f;
// Debug text shows speeds in 96ths and heights in 64ths of a unit.
constexpr float kSpeedUnit = 96.0f;
constexpr float kHeightUnit = 64.0f;
constexpr float kDegreesPerRadian = 180.0f / std::numbers::pi_v<float>;

const uint32_t kQueriesTagNoClimb = Util::HashI("noclimb");
const uint32_t kCategoryGround = Util::HashI("ground");
const uint32_t kCategoryShimmy = Util::HashI("shimmy");

bool IsWallSegment(const cCollisionSegment& segment)
{
    return std::fabs(segment.mSegment.mDirection.x) < 0.001f;
}

bool QueriesInside(const Vect2& p, const Vect2& min, const Vect2& max)
{
    return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y;
}

// The angle of a velocity above the horizontal, whichever way it runs.
float AngleOf(const Vect2& v)
{
    if (std::fabs(v.y) < 1e-6f) return 0.0f;
    return std::atan2(v.y, std::fabs(v.x));
}

const MapCollision* LevelOf(const cSimulation* sim)
{
    return sim ? sim->GetCollisionData() : nullptr;
}

}  // namespace

// --- Placement, facing and speeds -------------------------------------------

void cPhysicsObject::Teleport(const Vect2& target, bool sweep)
{
    if (!sweep) {
        SetPosition(target);
    } else {
        Vect2 min, max;
        GetBounds(min, max);
        const bool inside = QueriesInside(mPosition, min, max);
        const cSimulation* sim = GetSim();
        const float radius = GetPhysicsAttributes().mRadius;
        const cCollisionSegment* hit = nullptr;
        CollisionPoint contact;
        if (mIgnoreCollisions || !sim || !sim->GetFirstCollision(mPosition, target, radius, hit, contact) || !hit) {
            SetPosition(target);
        } else {
            Vect2 p = contact.mPoint + hit->mSegment.mNormal;
            if (IsWallSegment(*hit)) {
                // Beside a wall, stay within its height: not above its top,
                // and clear of its foot.
                const float offsetY = GetWorldOffset(hit).y;
                const float top = std::max(hit->mSegment.mStart.y, hit->mSegment.mEnd.y) + offsetY;
                const float bottom = std::min(hit->mSegment.mStart.y, hit->mSegment.mEnd.y) + offsetY;
                p.y = std::min(p.y, top + radius - 1.0f);
                p.y = std::max(p.y, bottom + radius + 1.0f);
            }
            SetPosition(p);
        }
        if (inside) {
            SetPosition(Vect2(std::clamp(mPosition.x, min.x, max.x), std::clamp(mPosition.y, min.y, max.y)));
        }
    }
    ClearCurrentSegment();
    mProjectionSpeed = 0.0f;
    ChangeStatus(GetPhysicsAttributes().mFixed ? COLLISION_FIXED : COLLISION_AIR);
}

void cPhysicsObject::SetProjectionSpeed(float speed)
{
    if (mCollisionStatus == COLLISION_GROUND) {
        mProjectionSpeed = mFacingRight ? speed : -speed;
        mFrictionOn = std::fabs(speed) < 1e-6f;
    } else {
        mProjectionSpeed = speed;
        mFrictionOn = false;
    }
}

void cPhysicsObject::SpeedMult(float factor)
{
    mProjectionSpeed *= factor;
    mShimmyVelocity *= factor;
    mAirVelocity *= factor;
}

Vect2 cPhysicsObject::PredictPosition(float seconds) const
{
    if (mCollisionStatus == COLLISION_GROUND) {
        if (const cCollisionSegment* segment = GetCurrentCollisionSegment())
            return mPosition + segment->mSegment.mDirection * (seconds * mProjectionSpeed);
        return mPosition;
    }
    if (mCollisionStatus == COLLISION_AIR) return mPosition + mAirVelocity * seconds;
    return mPosition;
}

const sPredictedTrajectory& cPhysicsObject::GetTrajectory()
{
    mTrajectory.PredictTrajectory(GetSim(), mOwner, 1.0f, 0.1f);
    return mTrajectory;
}

bool cPhysicsObject::GetTrajectoryLanding(const cCollisionSegment*& segment, Vect2& point)
{
    const sPredictedTrajectory& trajectory = GetTrajectory();
    if (!trajectory.IsValid() || !trajectory.mCollides) return false;
    const cCollisionSegment* hit =
        ResolveSegment(sCollisionSegmentIdentifier(trajectory.mCollisionWorldID, trajectory.mCollisionSegmentID));
    if (!hit) return false;
    segment = hit;
    point = trajectory.mCollisionPoint;
    return true;
}

Vect2 cPhysicsObject::GetWorldSpeed() const
{
    const cCollisionSegment* segment = GetCurrentCollisionSegment();
    const cCollisionWorld* world = segment ? GetWorld(segment->mWorldID) : nullptr;
    return world ? world->GetSpeed() : Vect2::Zero;
}

// --- Bounds -------------------------------------------------------------------

bool cPhysicsObject::InBounds(float margin) const
{
    Vect2 min, max;
    GetBounds(min, max);
    return min.x - margin <= mPosition.x && mPosition.x <= max.x + margin && min.y - margin <= mPosition.y &&
           mPosition.y <= max.y + margin;
}

bool cPhysicsObject::IsPointInBounds(const Vect2& point) const
{
    Vect2 min, max;
    GetBounds(min, max);
    return QueriesInside(point, min, max);
}

// --- Walls, edges and platforms -------------------------------------------------

const cPlatform* cPhysicsObject::GetPlatform() const
{
    const MapCollision* level = LevelOf(GetSim());
    const cPlatform* platform = level ? level->GetPlatform(GetEffectivePlatformID()) : nullptr;
    return platform && !platform->mSegments.empty() ? platform : nullptr;
}

bool cPhysicsObject::IsFacingWall() const
{
    if (mCollisionStatus == COLLISION_GROUND) {
        const cCollisionSegment* segment = GetCurrentCollisionSegment();
        if (!segment) return false;
        const std::vector<sNeighbourInfo>& joins = mFacingRight ? segment->mEndNeighbours : segment->mStartNeighbours;
        const bool corner =
            std::any_of(joins.begin(), joins.end(), [](const sNeighbourInfo& j) { return j.mJoinType == kJoinCorner; });
        if (!corner) return false;
        const float endX =
            (mFacingRight ? segment->mSegment.mEnd.x : segment->mSegment.mStart.x) + GetWorldOffset(segment).x;
        return std::fabs(mPosition.x - endX) <= mPhysicsRadius + 0.001f;
    }
    if (mCollisionStatus == COLLISION_AIR) {
        const MapCollision* level = LevelOf(GetSim());
        if (!level) return false;
        const Vect2 ahead(mPosition.x + (mFacingRight ? kFacingWallReach : -kFacingWallReach), mPosition.y);
        const cCollisionSegment* hit = nullptr;
        CollisionPoint contact;
        return level->GetFirstCollision(mPosition, ahead, 0.0f, hit, contact) && hit && IsWallSegment(*hit);
    }
    return false;
}

const cWall* cPhysicsObject::GetFacingWall() const
{
    if (mCollisionStatus != COLLISION_GROUND) return nullptr;
    const cPlatform* platform = GetPlatform();
    const MapCollision* level = LevelOf(GetSim());
    if (!platform || !level) return nullptr;
    unsigned wallSegmentID = kNoID;
    const bool joined = mFacingRight ? platform->mSegments.back()->GetRightWallID(wallSegmentID)
                                     : platform->mSegments.front()->GetLeftWallID(wallSegmentID);
    if (!joined) return nullptr;
    const cCollisionSegment* wallSegment = level->GetCollisionSegment(wallSegmentID);
    if (!wallSegment || wallSegment->mWallID >= level->mWalls.size()) return nullptr;
    return &level->mWalls[wallSegment->mWallID];
}

bool cPhysicsObject::GetRelevantNeighbour(sNeighbourInfo& info) const
{
    if (mCollisionStatus != COLLISION_GROUND) return false;
    const cCollisionSegment* segment = GetCurrentCollisionSegment();
    return segment && GetRelevantNeighbour(*segment, mSegmentProjection >= 0.5f, info);
}

bool cPhysicsObject::BackedUpAgainstWall() const
{
    if (mCollisionStatus != COLLISION_GROUND) return false;
    const cCollisionSegment* segment = GetCurrentCollisionSegment();
    if (!segment) return false;
    const Segment2d& g = segment->mSegment;
    const float width = std::fabs(g.mStart.x - g.mEnd.x);
    if (!(width > 0.0f)) return false;
    const float f = (mPosition.x - g.mStart.x - GetWorldOffset(segment).x) / width;
    const bool behind = mFacingRight ? f < 0.5f : f > 0.5f;
    if (!behind || std::min(f, 1.0f - f) * g.mLength > 1.5f * mPhysicsRadius) return false;
    sNeighbourInfo join;
    if (!GetRelevantNeighbour(*segment, f >= 0.5f, join)) return false;
    return join.mJoinType == kJoinLedge || join.mJoinType == kJoinSlopeLedge || join.mJoinType == kJoinCorner;
}

float cPhysicsObject::GetDistanceToEndOfPlatform(bool behind) const
{
    if (mCollisionStatus != COLLISION_GROUND) return -1.0f;
    const cPlatform* platform = GetPlatform();
    if (!platform) return -1.0f;
    const bool rightEnd = mFacingRight != behind;
    float end = rightEnd ? platform->GetRightPos().x : platform->GetLeftPos().x;
    Vect2 min, max;
    GetBounds(min, max);
    // A platform running past the level's edge ends, for this purpose, at the edge.
    if (QueriesInside(mPosition, min, max))
        if (const cSimulation* sim = GetSim()) {
            Vect2 levelMin, levelMax;
            sim->GetBounds(levelMin, levelMax);
            end = std::clamp(end, levelMin.x, levelMax.x);
        }
    return std::fabs(mPosition.x - end);
}

float cPhysicsObject::GetDistanceToClosestEndOfPlatform() const
{
    if (mCollisionStatus != COLLISION_GROUND || !GetPlatform()) return -1.0f;
    return std::min(GetDistanceToEndOfPlatform(false), GetDistanceToEndOfPlatform(true));
}

bool cPhysicsObject::IsBackToEdge(float distance) const
{
    const cPlatform* platform = GetPlatform();
    if (!platform) return false;
    Vect2 min, max;
    GetBounds(min, max);
    const float end = mFacingRight ? platform->GetLeftPos().x : platform->GetRightPos().x;
    const float bound = mFacingRight ? min.x : max.x;
    return distance > std::fabs(end - mPosition.x) || distance > std::fabs(bound - mPosition.x);
}

bool cPhysicsObject::IsFacingEdge() const
{
    const cPlatform* platform = GetPlatform();
    if (!platform) return false;
    Vect2 min, max;
    GetBounds(min, max);
    const float end = mFacingRight ? platform->GetRightPos().x : platform->GetLeftPos().x;
    const float bound = mFacingRight ? max.x : min.x;
    return kEdgeDistance > std::fabs(end - mPosition.x) || kEdgeDistance > std::fabs(bound - mPosition.x);
}

bool cPhysicsObject::HitCaveWall() const
{
    const MapCollision* level = LevelOf(GetSim());
    const cCollisionSegment* wall = level ? level->GetCollisionSegment(mLastRunIntoWallIndex) : nullptr;
    return wall && IsWallSegment(*wall) && wall->HasCeilingAtTop();
}

float cPhysicsObject::GetHeightOfLastRunIntoWall() const
{
    const MapCollision* level = LevelOf(GetSim());
    const cCollisionSegment* wall = level ? level->GetCollisionSegment(mLastRunIntoWallIndex) : nullptr;
    if (!wall || !IsWallSegment(*wall)) return -1.0f;
    return wall->GetWallHeight(level);
}

float cPhysicsObject::GetCurrentWallHeight() const
{
    const cCollisionSegment* segment = GetCurrentCollisionSegment();
    return segment && IsWallSegment(*segment) ? segment->mSegment.mLength : 0.0f;
}

float cPhysicsObject::GetDistFromTopOfWall() const
{
    if (mCollisionStatus == COLLISION_WALL) {
        const cCollisionSegment* segment = GetCurrentCollisionSegment();
        if (!segment) return -1.0f;
        const Segment2d& g = segment->mSegment;
        return g.mDirection.y > 0.0f ? g.mLength * (1.0f - mSegmentProjection) : g.mLength * mSegmentProjection;
    }
    if (mCollisionStatus == COLLISION_LEDGE) return mLedgeHangDist;
    return -1.0f;
}

bool cPhysicsObject::WallHasLedgeAtTop() const
{
    if (mCollisionStatus != COLLISION_WALL) return false;
    const cCollisionSegment* segment = GetCurrentCollisionSegment();
    return segment && segment->HasLedgeAtTop();
}

bool cPhysicsObject::OnOneWayPlatform() const
{
    const cCollisionSegment* segment = GetCurrentCollisionSegment();
    return segment && segment->mOneSided;
}

// --- Values and tags ------------------------------------------------------------

bool cPhysicsObject::GetValue(unsigned key, cVariant& value) const
{
    const bool ground = mCollisionStatus == COLLISION_GROUND;
    const bool air = mCollisionStatus == COLLISION_AIR;
    switch (key) {
        case Util::HashI("x"): value.SetNumber(mPosition.x); return true;
        case Util::HashI("y"): value.SetNumber(mPosition.y); return true;
        case Util::HashI("position"):
        case Util::HashI("getposition"): value.SetVect(mPosition); return true;
        case Util::HashI("facing"): value.SetBool(mFacingRight); return true;
        case Util::HashI("radius"): value.SetNumber(mPhysicsRadius); return true;
        case Util::HashI("inair"): value.SetBool(air); return true;
        case Util::HashI("onground"): value.SetBool(ground); return true;
        case Util::HashI("onwall"): value.SetBool(mCollisionStatus == COLLISION_WALL); return true;
        case Util::HashI("onledge"): value.SetBool(mCollisionStatus == COLLISION_LEDGE); return true;
        case Util::HashI("isshimmying"): value.SetBool(mCollisionStatus == COLLISION_SHIMMY); return true;
        case Util::HashI("isonpole"): value.SetBool(mCollisionStatus == COLLISION_POLE); return true;
        case Util::HashI("groundspeed"):
        case Util::HashI("wallspeed"): value.SetNumber(mProjectionSpeed); return true;
        case Util::HashI("absgroundspeed"): value.SetNumber(std::fabs(mProjectionSpeed)); return true;
        case Util::HashI("airspeedx"): value.SetNumber(mAirVelocity.x); return true;
        case Util::HashI("airspeedy"): value.SetNumber(mAirVelocity.y); return true;
        case Util::HashI("airangle"): value.SetNumber(AngleOf(mAirVelocity)); return true;
        case Util::HashI("lastairspeedx"): value.SetNumber(mLastAirVelocity.x); return true;
        case Util::HashI("lastairspeedy"): value.SetNumber(mLastAirVelocity.y); return true;
        case Util::HashI("lastairangle"): value.SetNumber(AngleOf(mLastAirVelocity)); return true;
        case Util::HashI("hitwallangle"): value.SetNumber(mLastHitWallAngle); return true;
        case Util::HashI("landingspeed"): value.SetNumber(mLastLandingSpeed); return true;
        case Util::HashI("lastfallheight"): value.SetNumber(mLastFallHeight); return true;
        case Util::HashI("friction"): value.SetBool(mFrictionOn); return true;
        case Util::HashI("ignoregravity"): value.SetBool(mIgnoreGravity); return true;
        case Util::HashI("airwarping"): value.SetBool(mAirWarpValid); return true;
        case Util::HashI("inbounds"): value.SetBool(InBounds(0.0f)); return true;
        case Util::HashI("disttoendofplatform"):
            value.SetNumber(ground ? GetDistanceToEndOfPlatform(false) : -1.0f);
            return true;
        case Util::HashI("disttoendofplatformbehind"):
            value.SetNumber(ground ? GetDistanceToEndOfPlatform(true) : -1.0f);
            return true;
        case Util::HashI("disttoclosestendofplatform"): value.SetNumber(GetDistanceToClosestEndOfPlatform()); return true;
        case Util::HashI("facingedge"): value.SetBool(IsFacingEdge()); return true;
        case Util::HashI("backtoedge"): value.SetBool(IsBackToEdge(kEdgeDistance)); return true;
        case Util::HashI("at_platform_edge"): value.SetBool(IsFacingEdge() || IsBackToEdge(kEdgeDistance)); return true;
        case Util::HashI("facingwall"): value.SetBool(IsFacingWall()); return true;
        case Util::HashI("backedupagainstwall"): value.SetBool(BackedUpAgainstWall()); return true;
        case Util::HashI("approachingwallinair"): {
            bool approaching = false;
            if (const MapCollision* level = air ? LevelOf(GetSim()) : nullptr) {
                const cCollisionSegment* wall = nullptr;
                Vect2 point;
                approaching = level->FindWall(mPosition, kApproachingWallReach, wall, point, false, mFacingRight);
            }
            value.SetBool(approaching);
            return true;
        }
        case Util::HashI("touchingoneway"): value.SetBool(air && IsTouchingOneWayInAir()); return true;
        case Util::HashI("ononewayplatform"): value.SetBool(OnOneWayPlatform()); return true;
        case Util::HashI("heightofwall"): value.SetNumber(GetCurrentWallHeight()); return true;
        case Util::HashI("distfromtopofwall"): value.SetNumber(GetDistFromTopOfWall()); return true;
        case Util::HashI("wallhasledgeattop"): value.SetBool(WallHasLedgeAtTop()); return true;
        case Util::HashI("lookingatledgewall"): {
            const cWall* wall = ground ? GetFacingWall() : nullptr;
            value.SetBool(wall && wall->HasLedgeAtTop());
            return true;
        }
        case Util::HashI("lookingatledgewallheight"): {
            const cWall* wall = ground ? GetFacingWall() : nullptr;
            if (!wall) return true;
            const cPlatform* platform = GetPlatform();
            const float base = !platform ? wall->mBottomY
                               : mFacingRight ? platform->GetRightPos().y
                                              : platform->GetLeftPos().y;
            value.SetNumber(wall->mTopY - base);
            return true;
        }
        case Util::HashI("distancetoledgewall"): {
            const cWall* wall = ground ? GetFacingWall() : nullptr;
            if (wall) value.SetNumber(std::fabs(mPosition.x - wall->GetXPos()));
            return true;
        }
        case Util::HashI("hitcavewall"): value.SetBool(HitCaveWall()); return true;
        case Util::HashI("lastrunintowallheight"): value.SetNumber(GetHeightOfLastRunIntoWall()); return true;
        case Util::HashI("canclimblastrunintowall"): {
            const MapCollision* level = LevelOf(GetSim());
            const cCollisionSegment* wall = level ? level->GetCollisionSegment(mLastRunIntoWallIndex) : nullptr;
            value.SetBool(wall && !wall->mTags.Contains(kQueriesTagNoClimb));
            return true;
        }
        case Util::HashI("getshimmyangle"): value.SetNumber(GetShimmyAngle()); return true;
        case Util::HashI("onverticalshimmy"):
            if (mCollisionStatus == COLLISION_SHIMMY) {
                const float angle = GetShimmyAngle();
                const float quarter = 0.5f * std::numbers::pi_v<float>;
                value.SetBool(std::fabs(angle - quarter) < 1e-6f || std::fabs(angle + quarter) < 1e-6f);
            }
            return true;
        case Util::HashI("atbottomofverticalshimmy"): value.SetBool(IsAtBottomOfShimmy()); return true;
        case Util::HashI("canshimmyforward"): {
            bool forward = false;
            if (const ShimmyTrack::ShimmySegment* segment = GetShimmySegment()) {
                // The track and index are valid: GetShimmySegment found them.
                const size_t count =
                    LevelOf(GetSim())->mShimmyTracks[size_t(mShimmyLocation.mShimmyTrackID)].mSegments.size();
                const size_t index = size_t(mShimmyLocation.mShimmySegIndex);
                const float q = mShimmyLocation.mShimmySegProjection;
                const float dx = segment->mSegment.mDirection.x;
                const bool agrees = mFacingRight ? dx > 0.0f : dx <= 0.0f;
                forward = agrees ? (index + 1 != count || q < 1.0f) : (index != 0 || q > 0.0f);
            }
            value.SetBool(forward);
            return true;
        }
        default: return false;
    }
}

bool cPhysicsObject::SetValue(unsigned key, const cVariant& value)
{
    const bool number = value.GetType() == cVariant::TYPE_NUMBER;
    const bool flag = value.GetType() == cVariant::TYPE_BOOL;
    switch (key) {
        case Util::HashI("groundspeed"):
        case Util::HashI("target_speed"):
        case Util::HashI("wallspeed"):
            if (!number) return false;
            SetProjectionSpeed(value.GetNumber());
            return true;
        case Util::HashI("facing"):
            if (!flag) return false;
            mFacingRight = value.GetBool();
            return true;
        case Util::HashI("ignoregravity"):
            if (!flag) return false;
            mIgnoreGravity = value.GetBool();
            return true;
        case Util::HashI("friction"):
            if (!flag) return false;
            mFrictionOn = value.GetBool();
            return true;
        case Util::HashI("ignorecollision"):
            if (!flag) return false;
            mIgnoreCollisions = value.GetBool();
            if (mIgnoreCollisions) SetInAir();
            return true;
        default: return false;
    }
}

bool cPhysicsObject::CheckForTag(unsigned category, unsigned tag, bool& result) const
{
    if (category == kCategoryGround) {
        if (const cCollisionSegment* segment = GetCurrentCollisionSegment()) result = segment->mTags.Contains(tag);
        return true;
    }
    if (category == kCategoryShimmy) {
        if (const ShimmyTrack::ShimmySegment* segment = GetShimmySegment()) result = segment->mTags.Contains(tag);
        return true;
    }
    return false;
}

// --- Debug text -------------------------------------------------------------------

void cPhysicsObject::GetDebugString(cStringBuilder& out) const
{
    out << GetCollisionStateString() << ": POS=(" << mPosition.x << "," << mPosition.y << ") "
        << (mFacingRight ? "R " : "L ");
    if (mCollisionStatus == COLLISION_AIR) {
        out << "AirVel=(" << mAirVelocity.x / kSpeedUnit << "," << mAirVelocity.y / kSpeedUnit << ") = ( "
            << mAirVelocity.Length() / kSpeedUnit << "@" << GetAirAngle() * kDegreesPerRadian << "deg)";
    } else if (mCollisionStatus == COLLISION_SHIMMY) {
        out << "ShimmyAngle=" << GetShimmyAngle() * kDegreesPerRadian;
    } else {
        out << "Speed=" << mProjectionSpeed / kSpeedUnit << " Proj=" << mSegmentProjection;
        if (mFrictionOn) out << " FRICTION ";
        if (mGroundWarper.mActive)
            out << " Ground Warp: offset=" << mGroundWarper.mTargetOffset << " timeleft=" << mGroundWarper.mTimeLeft;
    }
    out << " Fall: " << mLastFallHeight / kHeightUnit << "\n";
    if (mCollisionStatus == COLLISION_GROUND)
        out << "dist to front: " << GetDistanceToEndOfPlatform(false) / kHeightUnit
            << " back: " << GetDistanceToEndOfPlatform(true) / kHeightUnit << "\n";
}

}  // namespace Sim
