#include "combat/physics/predicted_trajectory.h"

#include "level/collision_segment.h"
#include "sim/game_item.h"
#include "sim/physics_object_attributes.h"
#include "sim/simulation.h"

namespace Sim {

namespace {
// Gravity in units per second squared at a multiplier of 1.
constexpr float kPredictedTrajectoryGravity = 941.76f;
// How far past the horizon the polyline runs.
constexpr float kOvershoot = 0.5f;
}  // namespace

void sPredictedTrajectory::PredictTrajectory(cSimulation* sim, cGameItem* item, float horizon, float step)
{
    if (!sim || !item) return;
    const sSimTime now = sim->GetSimTime();
    // A held prediction serves every caller of the step; a collision-free one
    // is renewed once it no longer reaches the horizon.
    if (mHasPrediction && !mStale && (mCollides || TimeLeft(now) >= horizon)) return;

    Reset();
    mHasPrediction = true;
    mTimeStep = step;
    mPredictionTime = now;

    const cItemPhysics* physics = item->GetPhysicsObject();
    if (!physics) return;
    Vect2 p = physics->mPosition;
    float vy = physics->mAirVelocity.y;
    const sPhysicsObjectAttributes defaults;
    const sPhysicsObjectAttributes* attributes = item->GetPhysicsAttributes();
    if (!attributes) attributes = &defaults;
    const float radius = attributes->mRadius;
    const float gravity = attributes->mGravityMultiplier;

    const float end = horizon + kOvershoot;
    // A zero or negative step would never reach the end.
    if (!(end > 0.0f) || !(step > 0.0f)) return;
    const float dx = step * physics->mAirVelocity.x;
    float t = 0.0f;
    do {
        // Velocity first, then the move.
        vy = vy - step * gravity * kPredictedTrajectoryGravity;
        const Vect2 next(p.x + dx, p.y + vy * step);
        const cCollisionSegment* segment = nullptr;
        CollisionPoint hit;
        if (sim->GetFirstCollision(p, next, radius, segment, hit)) {
            mCollides = true;
            mCollisionPoint = hit.mPoint;
            mCollisionTime = t + step * hit.mTime;
            mCollisionSegmentID = segment->mID;
            mCollisionWorldID = segment->mWorldID;
            mSegments.emplace_back(p, hit.mPoint);
            return;
        }
        mSegments.emplace_back(p, next);
        t = t + step;
        p = next;
    } while (t < end);
}

float sPredictedTrajectory::TimeLeft(const sSimTime& now) const
{
    if (!mHasPrediction) return 0.0f;
    return float(mSegments.size()) * mTimeStep - (now - mPredictionTime);
}

float sPredictedTrajectory::GetClosestPoint(const Vect2& target, float& time, Vect2& point) const
{
    if (!mHasPrediction) return -1.0f;
    float best = -1.0f;
    for (size_t i = 0; i < mSegments.size(); ++i) {
        const Segment2d& segment = mSegments[i];
        const float u = segment.GetClosestParameterizedPoint(target);
        const Vect2 c = segment.mStart + segment.mDelta * u;
        const Vect2 d = target - c;
        const float distSq = d.x * d.x + d.y * d.y;
        if (best < 0.0f || distSq < best) {
            point = c;
            time = (float(i) + u) * mTimeStep;
            best = distSq;
        }
    }
    return best;
}

void sPredictedTrajectory::Reset()
{
    mHasPrediction = false;
    mTimeStep = 0.0f;
    mCollides = false;
    mCollisionTime = 0.0f;
    mCollisionSegmentID = 0;
    mCollisionWorldID = 0;
    mSegments.clear();
    mStale = false;
}

}  // namespace Sim
