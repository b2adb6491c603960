#pragma once

// The physics object: where a character or prop is and how it moves through
// the level's collision. Each step it runs the routine of its collision
// status (ground, air, wall, ledge, path, wall run, shimmy, pole) in passes
// until the step's time is spent; a routine that changes the status hands
// the time it did not spend to the next pass.

#include <cstdint>
#include <set>

#include "combat/physics/physics_path.h"
#include "combat/physics/predicted_trajectory.h"
#include "foundation/geometry/collision_tests.h"
#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "level/collision_segment.h"
#include "level/platforms.h"
#include "sim/game_item_services.h"
#include "sim/physics_object_attributes.h"
#include "sim/sim_component.h"
#include "sim/sim_time.h"

namespace Sim {

class cCollisionWorld;
class cGameItem;
class cSimulation;

// Names one collision segment: world 0 is the level's static collision,
// world n the moving platform n - 1.
struct sCollisionSegmentIdentifier : public cSerializerAble {
    sCollisionSegmentIdentifier() = default;
    sCollisionSegmentIdentifier(unsigned world, unsigned id) : mValid(true), mWorld(world), mID(id) {}

    void Serialize(Serializer& s) override;
    void Invalidate() { *this = sCollisionSegmentIdentifier(); }
    bool SameAs(const sCollisionSegmentIdentifier& other) const
    {
        return mValid == other.mValid && mWorld == other.mWorld && mID == other.mID;
    }

    bool mValid = false;
    unsigned mWorld = kNoID;
    unsigned mID = kNoID;
};

// Keeping station relative to an attacker after a hit.
struct sGroundWarperStatus : public cSerializerAble {
    void Serialize(Serializer& s) override;
    void Clear() { *this = sGroundWarperStatus(); }

    bool mActive = false;
    uint32_t mTargetGUID = 0xFFFFFFFFu;
    float mTargetOffset = 0.0f;  // signed x offset from the target
    float mTimeLeft = 0.0f;
};

class cPhysicsObject : public cItemPhysics {
public:
    static constexpr uint32_t mComponentID = ComponentID::kPhysicsObject;

    // Gravity in units per second squared, before the attribute's multiplier.
    static constexpr float kGravity = 941.76f;

    struct sShimmyLocation : public cSerializerAble {
        void Serialize(Serializer& s) override;

        int32_t mShimmyTrackID = -1;
        int32_t mShimmySegIndex = -1;
        float mShimmySegProjection = 0.0f;  // 0 at the segment's start point, 1 at its end
    };

    explicit cPhysicsObject(cGameItem* owner);
    ~cPhysicsObject() override;

    // Component hooks.
    uint32_t GetHashName() const override { return mComponentID; }
    void PreUpdate() override;
    void Update(float dt) override;
    void Reset() override;
    // The fields in a fixed order and at fixed widths; reading clears the caches.
    void Serialize(Serializer& s) override;

    void InvalidatePositionCaches();
    const char* GetCollisionStateString() const;
    static const char* GetCollisionStateString(int32_t status);
    // The owner's tuning; the defaults when the owner has no attribute record.
    const sPhysicsObjectAttributes& GetPhysicsAttributes() const;

    // Segments.
    void SetCollisionSegment(const sCollisionSegmentIdentifier& id);
    const cCollisionSegment* GetCurrentCollisionSegment() const override;
    const cCollisionSegment* GetPreviousCollisionSegment() const override;
    const cCollisionSegment* GetLastSafeGroundSegment() const;
    int32_t GetEffectivePlatformID() const override;
    // The segment an identifier names, or null.
    const cCollisionSegment* ResolveSegment(const sCollisionSegmentIdentifier& id) const;
    // The collision world of that number, or null.
    const cCollisionWorld* GetWorld(unsigned world) const;
    // Offset of the segment's collision world; zero for the level.
    Vect2 GetWorldOffset(const cCollisionSegment* segment) const;
    // The join at the segment's start (or end) with the highest type; false without joins.
    static bool GetRelevantNeighbour(const cCollisionSegment& segment, bool atEnd, sNeighbourInfo& out);

    // Bounds and tethers.
    bool GetBounds(Vect2& min, Vect2& max) const;
    void TetherTo(cItemPhysics* other) override;

    // Ground movement.
    float UpdateOnGroundPhysics(float dt);
    void UpdatePositionOnSegment();
    void LandOnSegment(const Vect2& point, const cCollisionSegment* segment, bool silent);
    bool SetOnGround(const Vect2& point, bool silent = false) override;
    void LeaveGround(bool stopSpeed);
    void FallOffLedgeIfAppropriate();
    void SetGroundWarpOnHit(cGameItem* attacker, float offset, float time);
    bool GetGroundWarpSpeed(float& speed, float dt);

    // Air movement.
    float UpdateInAirPhysics(float dt);
    void BounceOffSegment(const CollisionPoint& point, const cCollisionSegment* segment);
    void DoAirWarp(float dt, Vect2& position);
    void SetVelocity(const Vect2& velocity) override;
    void SetJumpVelocity(const Vect2& velocity, bool replaceX);
    void SetInAir() override;
    float GetAirAngle() const;
    void SetPushAwayPoint(const Vect2& point);
    void ClearPushAwayPoint() { mShouldPushAway = false; }
    bool IsTouchingOneWayInAir() const;

    // Walls, ledges and wall runs.
    void AttachToWallSegment(const Vect2& point, const cCollisionSegment* segment);
    float UpdateOnWallPhysics(float dt);
    void LeaveWall();
    void KnockOffWall() { LeaveWall(); }
    bool AttachToLedge(const cCollisionSegment* segment, float hangDist);
    float UpdateOnLedgePhysics(float dt);
    void StartWallRun();
    float UpdateWallRunPhysics(float dt);
    void LeaveWallRun();
    bool InWallRunArea(unsigned& index, float tolerance) const;
    void Pin(unsigned namedPosition);
    void Unpin() { mPinned = false; }

    // Shimmy tracks, poles and paths.
    bool TestForShimmy(const Vect2& from, const Vect2& to);
    bool TestForPole(const Vect2& from, const Vect2& to);
    float UpdateShimmyPhysics(float dt);
    float UpdateOnPolePhysics(float dt);
    float UpdateFollowPathPhysics(float dt);
    void SetPhysicsPath(const cPhysicsPath& path);
    bool StopFollowingPath(const Vect2& at, float unusedTime, bool interrupted);
    // The track segment shimmied along; null in other statuses.
    const ShimmyTrack::ShimmySegment* GetShimmySegment() const;
    float GetShimmyAngle() const;
    bool IsAtBottomOfShimmy() const;
    // Back to the air from a track or pole: no segment, no track location.
    void LetGoOfTrackOrPole();

    // Placement, facing and speeds.
    // Moves the object, with a sweep stopping it one unit off the first
    // surface in the way: it leaves any surface and keeps its air velocity,
    // facing and highest point.
    void Teleport(const Vect2& target, bool sweep) override;
    void TurnAround() override { mFacingRight = !mFacingRight; }
    void TurnToFacePoint(const Vect2& point) { mFacingRight = point.x > mPosition.x; }
    using cItemPhysics::IsFacingPoint;
    bool IsFacingPoint(float px) const { return mFacingRight ? px > mPosition.x : px < mPosition.x; }
    // On the ground the speed is along the facing, and a stop switches friction on.
    void SetProjectionSpeed(float speed) override;
    void SpeedMult(float factor);
    Vect2 PredictPosition(float seconds) const override;
    // The flight predicted one second ahead in tenths of a second.
    const sPredictedTrajectory& GetTrajectory();
    bool GetTrajectoryLanding(const cCollisionSegment*& segment, Vect2& point) override;
    // The velocity of the collision world stood on; zero on the level.
    Vect2 GetWorldSpeed() const;

    // Bounds: those of GetBounds, tethers included.
    bool InBounds(float margin) const override;
    bool IsPointInBounds(const Vect2& point) const;

    // Walls, edges and platforms.
    bool IsFacingWall() const override;
    // The wall joined to the end of the platform faced; ground only.
    const cWall* GetFacingWall() const;
    // The relevant neighbour of the current segment's nearer end; ground only.
    bool GetRelevantNeighbour(sNeighbourInfo& info) const;
    bool BackedUpAgainstWall() const;
    // -1 unless standing on a platform; the ends are held to the level's bounds.
    float GetDistanceToEndOfPlatform(bool behind) const override;
    float GetDistanceToClosestEndOfPlatform() const;
    bool IsBackToEdge(float distance) const;
    bool IsFacingEdge() const override;
    bool HitCaveWall() const;
    float GetHeightOfLastRunIntoWall() const;
    float GetCurrentWallHeight() const;
    float GetDistFromTopOfWall() const;
    bool WallHasLedgeAtTop() const;
    bool OnOneWayPlatform() const override;
    // The level platform of the effective platform id, if it has segments.
    const cPlatform* GetPlatform() const;

    // Values and tags by hashed name.
    bool GetValue(unsigned key, cVariant& value) const override;
    bool SetValue(unsigned key, const cVariant& value) override;
    bool CheckForTag(unsigned category, unsigned tag, bool& result) const override;
    void GetDebugString(cStringBuilder& out) const override;

    // Helpers shared by the status routines.
    bool StateHasTag(uint32_t tag) const;
    void SendStateEvent(uint32_t event) const;
    void ChangeStatus(int32_t status);
    void ClearSegmentCaches();
    // Leaves the current segment, keeping it as the previous one.
    void ClearCurrentSegment();
    cSimulation* GetSim() const;

    // Data (mPosition, mFacingRight, mAirVelocity, mCollisionStatus,
    // mBouncesThisTick, mOutOfBoundsTime and mProjectionSpeed live in the base).
    float mPhysicsRadius = 0.0f;
    float mSegmentProjection = 0.0f;
    bool mInXBounds = false;
    bool mInYBounds = false;
    sShimmyLocation mShimmyLocation;
    Vect2 mLastAirVelocity;
    Vect2 mShimmyVelocity;
    uint32_t mLastRunIntoWallIndex = 0;
    float mLastHitWallAngle = 0.0f;
    unsigned mContextWorld = 0;
    bool mFrictionOn = false;
    sCollisionSegmentIdentifier mCurrentCollisionSegment;
    sCollisionSegmentIdentifier mPreviousCollisionSegment;
    sCollisionSegmentIdentifier mLastSafeGroundSeg;
    int32_t mOnPoleIndex = -1;
    float mLedgeHangDist = 0.0f;
    float mLastLandingSpeed = 0.0f;
    float mTimeInCollisionState = 0.0f;
    cPhysicsPath mPhysicsPath;
    bool mIgnoreGravity = false;
    bool mIgnoreCollisions = false;
    std::set<unsigned> mWallsRunUpon;
    Vect2 mPushAwayPoint;
    bool mShouldPushAway = false;
    bool mPinned = false;
    unsigned mPinBone = 0;
    Vect2 mAirWarpTarget;
    Vect2 mAirWarpOffset;
    float mAirWarpDuration = 0.0f;
    sSimTime mAirWarpTargetDeadline;
    bool mAirWarpValid = false;
    float mHighestPoint = 0.0f;
    float mLastFallHeight = 0.0f;
    Vect2 mForceAccumulator;
    sGroundWarperStatus mGroundWarper;
    sPredictedTrajectory mTrajectory;
    std::set<unsigned> mTetheredTo;

private:
    float RunStatusRoutine(float dt);
    void EnforceBounds(const Vect2& min, const Vect2& max);
    void KillBelowBounds();

    // Caches resolved from the identifiers on demand.
    mutable const cCollisionSegment* mCachedCurrent = nullptr;
    mutable const cCollisionSegment* mCachedPrevious = nullptr;
    mutable int32_t mCachedPlatformID = -1;
};

}  // namespace Sim
