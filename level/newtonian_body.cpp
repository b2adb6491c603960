#include "level/newtonian_body.h"

#include <algorithm>
#include <cmath>

namespace Sim {

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kTiny = 1e-6f;
}  // namespace

void NewtonPhysicsInterface::Serialize(Serializer& s)
{
    s.PushMeta("NewtonPhysicsInterface");
    s.Serialize(mPhysicsState, "mPhysicsState");
    s.Serialize(mPosition, "mPosition");
    s.Serialize(mAirVelocity, "mAirVelocity");
    s.Serialize(mPhysicsWorld, "mPhysicsWorld");
    s.Serialize(mForceAccumulator, "mForceAccumulator");
    s.Serialize(mCollisionSegmentID, "mCollisionSegmentID");
    s.Serialize(mSegmentOffset, "mSegmentOffset");
    s.Serialize(mGroundVelocity, "mGroundVelocity");
    s.Serialize(mRotation, "mRotation");
    s.Serialize(mRotationalSpeed, "mRotationalSpeed");
    s.PopMeta();
}

void NewtonPhysicsInterface::ApplyLinearForce(const Vect2& point, float strength)
{
    const Vect2 d = mPosition - point;
    const float length = d.Length();
    if (length < kTiny) return;
    mForceAccumulator += (d / length) * (strength * 3.0f * GetMass() / length);
}

void NewtonPhysicsInterface::UpdatePhysics(const cCollisionSpace& space, float step)
{
    if (step > 0.0f) {
        float t = step;
        for (int pass = 0; pass < kMaxPasses; ++pass) {
            switch (mPhysicsState) {
                case kFixed:
                    t = UpdateFixed(space, t);
                    break;
                case kOnGround:
                    t = UpdateOnGround(space, t);
                    break;
                case kInAir:
                    t = UpdateInAir(space, t);
                    break;
                default:
                    continue;
            }
            if (t <= 0.0f) break;
        }
    }
    mForceAccumulator = Vect2::Zero;
}

float NewtonPhysicsInterface::UpdateFixed(const cCollisionSpace&, float t)
{
    const Vect2 accel = mForceAccumulator / GetMass();
    if (mForceAccumulator.LengthSquared() > 0.0f && accel.LengthSquared() > kBreakLooseAccelSq) {
        mPhysicsState = kInAir;
        return t;
    }
    // Once per call, not scaled by the time.
    mRotation += mRotationalSpeed;
    return 0.0f;
}

Vect2 NewtonPhysicsInterface::WorldOffset(const cCollisionSpace& space, unsigned world) const
{
    const cCollisionWorld* w = space.GetCollisionWorld(world);
    return w ? w->GetOffset() : Vect2::Zero;
}

float NewtonPhysicsInterface::UpdateInAir(const cCollisionSpace& space, float t)
{
    const float m = GetMass();
    const Vect2 a(mForceAccumulator.x / m, (mForceAccumulator.y + kGravity * m) / m);
    mAirVelocity += a * t;
    const Vect2 target = mPosition + mAirVelocity * t;

    const cCollisionSegment* hitSegment = nullptr;
    CollisionPoint contact;
    if (!space.GetFirstCollision(mPosition, target, 0.0f, hitSegment, contact) || !hitSegment) {
        mPosition = target;
        mRotation += mRotationalSpeed * t;
        return 0.0f;
    }

    const Segment2d& s = hitSegment->mSegment;
    const Vect2 v = mAirVelocity;
    const float along = s.mDirection.Dot(v);
    const float into = std::fabs(s.mNormal.Dot(v));
    if (s.mNormal.y <= 0.0f || into > kLandingSpeedLimit) {
        mPosition = contact.mPoint + contact.mNormal * kBounceSeparation;
        mAirVelocity = s.mDirection * (kBounceAlong * along) + s.mNormal * (kBounceInto * into);
        mRotationalSpeed = -(along / (GetRadius() * kTwoPi)) * kPi;
    } else {
        mAirVelocity = Vect2::Zero;
        mGroundVelocity = kLandingAlong * along;
        mPhysicsState = kOnGround;
        const Vect2 local = contact.mPoint - WorldOffset(space, hitSegment->mWorldID);
        // A zero-length segment has no position along it; take its start.
        mSegmentOffset = s.mLength > 0.0f ? s.GetProjection(local) / s.mLength : 0.0f;
        mPhysicsWorld = hitSegment->mWorldID;
        mCollisionSegmentID = hitSegment->mID;
    }
    mRotation += mRotationalSpeed * t;
    return (1.0f - contact.mTime) * t;
}

float NewtonPhysicsInterface::UpdateOnGround(const cCollisionSpace& space, float t)
{
    const cCollisionWorld* world = space.GetCollisionWorld(mPhysicsWorld);
    const cCollisionSegment* ground = world ? world->GetCollisionSegment(mCollisionSegmentID) : nullptr;
    if (!ground || !(ground->mSegment.mLength > 0.0f)) {
        // The ground went away (a platform removed, a restore from other
        // data): fall from where the body is, keeping the time.
        mPhysicsState = kInAir;
        mAirVelocity = Vect2::Zero;
        return t;
    }
    const Segment2d& s = ground->mSegment;
    const Vect2 offset = world->GetOffset();
    const float m = GetMass();

    const Vect2 force(mForceAccumulator.x, mForceAccumulator.y + kGravity * m);
    const Vect2 a = force / m;

    if (s.mNormal.Dot(a) > 0.0f) {
        mPhysicsState = kInAir;
        mPosition = s.mStart + s.mDelta * mSegmentOffset + s.mNormal * kSurfaceLift + offset;
        mAirVelocity = s.mDirection * mGroundVelocity + a * t;
        return t;
    }

    float g = mGroundVelocity + s.mDirection.Dot(a) * t;
    const bool moving = std::fabs(g) >= kTiny;
    const float ft = s.mDirection.Dot(force);
    bool stopped = false;
    if (moving || std::fabs(ft) >= kTiny) {
        const float sign = g < 0.0f ? -1.0f : 1.0f;
        float fr = sign * s.mNormal.Dot(force) * (moving ? kSlidingFriction : kRestingFriction);
        if (!moving && std::fabs(ft) < std::fabs(fr)) fr = -ft;
        const float delta = (fr / m) * t;
        if (std::fabs(g) < std::fabs(delta)) {
            g = 0.0f;
            stopped = true;
        } else {
            g += delta;
        }
    }
    const float distance = stopped ? 0.0f : g * t;
    mSegmentOffset += distance / s.mLength;

    float left = 0.0f;
    if (mSegmentOffset >= 0.0f && mSegmentOffset <= 1.0f) {
        mPosition = s.mStart + s.mDelta * mSegmentOffset + offset;
    } else {
        const bool atStart = mSegmentOffset < 0.5f;
        const std::vector<sNeighbourInfo>& joins = atStart ? ground->mStartNeighbours : ground->mEndNeighbours;
        const float overshoot = atStart ? -mSegmentOffset * s.mLength : (mSegmentOffset - 1.0f) * s.mLength;
        left = std::fabs(distance) > 0.0f ? (1.0f - overshoot / std::fabs(distance)) * t : 0.0f;

        bool bounce = false;
        const sNeighbourInfo* onward = nullptr;
        for (const sNeighbourInfo& join : joins) {
            if (join.mJoinType == kJoinNone || join.mJoinType == kJoinCeiling || join.mJoinType == kJoinCorner)
                bounce = true;
            else if (join.mJoinType == kJoinWall || join.mJoinType == kJoinFloor)
                onward = &join;
        }
        const cCollisionSegment* next = (!bounce && onward) ? world->GetCollisionSegment(onward->mID) : nullptr;

        if (bounce) {
            g = -kCornerBounce * g;
            mSegmentOffset = std::clamp(mSegmentOffset, 0.0f, 1.0f);
            mPosition = s.mStart + s.mDelta * mSegmentOffset + offset;
        } else if (next) {
            const Segment2d& n = next->mSegment;
            mCollisionSegmentID = next->mID;
            // The neighbour is in the world's own coordinates, like the ground.
            mSegmentOffset = n.GetProjection(mPosition - offset) >= 0.5f ? 1.0f : 0.0f;
            mPosition = n.mStart + n.mDelta * mSegmentOffset + offset;
        } else {
            mPhysicsState = kInAir;
            mPosition = s.mStart + s.mDelta * mSegmentOffset + s.mNormal * kSurfaceLift + offset;
            mAirVelocity = s.mDirection * g;
        }
    }

    mGroundVelocity = std::fabs(g) < kStopSpeed ? 0.0f : g;
    if (moving) {
        mRotationalSpeed = -(g / (GetRadius() * kTwoPi)) * kTwoPi;
        mRotation += mRotationalSpeed * t;
    } else {
        mRotationalSpeed = 0.0f;
    }
    return left;
}

}  // namespace Sim
