// The physics object's saved state: every field in a fixed order and at a
// fixed width, read and written by the same routine. Cached pointers are
// never saved; they are looked up again after a read.

#include "combat/physics/physics_object.h"
#include "foundation/log.h"

namespace Sim {

namespace {

// Signed fields that the stream holds as unsigned 32-bit words.
void SerializeAsUnsigned(Serializer& s, int32_t& value, const char* name)
{
    uint32_t word = uint32_t(value);
    s.Serialize(word, name);
    if (s.IsReading()) value = int32_t(word);
}

}  // namespace

void sCollisionSegmentIdentifier::Serialize(Serializer& s)
{
    s.PushMeta("sCollisionSegmentIdentifier");
    s.Serialize(mValid, "mValid");
    s.Serialize(mWorld, "mWorld");
    s.Serialize(mID, "mID");
    s.PopMeta();
}

void sGroundWarperStatus::Serialize(Serializer& s)
{
    s.Serialize(mTargetGUID, "mTargetGUID");
    s.Serialize(mTargetOffset, "mTargetOffset");
    s.Serialize(mTimeLeft, "mTimeLeft");
    s.Serialize(mActive, "mActive");
}

void cPhysicsObject::sShimmyLocation::Serialize(Serializer& s)
{
    SerializeAsUnsigned(s, mShimmySegIndex, "mShimmySegIndex");
    SerializeAsUnsigned(s, mShimmyTrackID, "mShimmyTrackID");
    s.Serialize(mShimmySegProjection, "mShimmySegProjection");
}

void cPhysicsObject::Serialize(Serializer& s)
{
    s.PushMeta("cPhysicsObject");
    Vect2 position = mPosition;
    s.Serialize(position, "mPosition");
    if (s.IsReading()) SetPosition(position);
    s.Serialize(mFacingRight, "mFacingRight");
    s.Serialize(mPhysicsRadius, "mPhysicsRadius");
    s.Serialize(mSegmentProjection, "mSegmentProjection");
    s.Serialize(mInXBounds, "mInXBounds");
    s.Serialize(mInYBounds, "mInYBounds");
    s.Serialize(mShimmyLocation, "mShimmyLocation");
    s.Serialize(mCollisionStatus, "mCollisionStatus");
    s.Serialize(mProjectionSpeed, "mProjectionSpeed");
    s.Serialize(mAirVelocity, "mAirVelocity");
    s.Serialize(mLastAirVelocity, "mLastAirVelocity");
    s.Serialize(mShimmyVelocity, "mShimmyVelocity");
    s.Serialize(mLastRunIntoWallIndex, "mLastRunIntoWallIndex");
    s.Serialize(mLastHitWallAngle, "mLastHitWallAngle");
    s.Serialize(mContextWorld, "mContextWorld");
    s.Serialize(mFrictionOn, "mFrictionOn");
    s.Serialize(mCurrentCollisionSegment, "mCurrentCollisionSegment");
    s.Serialize(mPreviousCollisionSegment, "mPreviousCollisionSegment");
    s.Serialize(mLastSafeGroundSeg, "mLastSafeGroundSeg");
    SerializeAsUnsigned(s, mOnPoleIndex, "mOnPoleIndex");
    s.Serialize(mLedgeHangDist, "mLedgeHangDist");
    s.Serialize(mLastLandingSpeed, "mLastLandingSpeed");
    s.Serialize(mTimeInCollisionState, "mTimeInCollisionState");
    s.Serialize(mPhysicsPath, "mPhysicsPath");
    s.Serialize(mIgnoreGravity, "mIgnoreGravity");
    s.Serialize(mIgnoreCollisions, "mIgnoreCollisions");
    s.Serialize(mWallsRunUpon, "mWallsRunUpon");
    s.Serialize(mPushAwayPoint, "mPushAwayPoint");
    s.Serialize(mShouldPushAway, "mShouldPushAway");
    s.Serialize(mBouncesThisTick, "mBouncesThisTick");
    s.Serialize(mPinned, "mPinned");
    s.Serialize(mPinBone, "mPinBone");
    s.Serialize(mAirWarpTarget, "mAirWarpTarget");
    s.Serialize(mAirWarpOffset, "mAirWarpOffset");
    s.Serialize(mAirWarpDuration, "mAirWarpDuration");
    s.Serialize(mAirWarpTargetDeadline, "mAirWarpTargetDeadline");
    s.Serialize(mAirWarpValid, "mAirWarpValid");
    s.Serialize(mHighestPoint, "mHighestPoint");
    s.Serialize(mLastFallHeight, "mLastFallHeight");
    s.Serialize(mForceAccumulator, "mForceAccumulator");
    s.Serialize(mOutOfBoundsTime, "mOutOfBoundsTime");
    s.Serialize(mTetheredTo, "mTetheredTo");
    mGroundWarper.Serialize(s);
    s.PopMeta();
    if (!s.IsReading()) return;
    // The identifiers may name other segments now: look them up afresh.
    ClearSegmentCaches();
    if (s.Failed()) db::Log(db::GAME_ID, "cPhysicsObject: saved state is truncated or damaged");
}

}  // namespace Sim
