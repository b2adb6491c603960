#include "combat/physics/predicted_trajectory.h"

// Skeleton: prediction and the closest-point query are still to come.

namespace Sim {

void sPredictedTrajectory::PredictTrajectory(cSimulation*, cGameItem*, float, float) {}

float sPredictedTrajectory::TimeLeft(const sSimTime&) const
{
    return 0.0f;
}

float sPredictedTrajectory::GetClosestPoint(const Vect2&, float&, Vect2&) const
{
    return -1.0f;
}

void sPredictedTrajectory::Reset()
{
    mHasPrediction = false;
    mTimeStep = 0.0f;
    mSegments.clear();
    mCollides = false;
    mCollisionTime = 0.0f;
    mCollisionSegmentID = 0;
    mCollisionWorldID = 0;
    mStale = false;
}

}  // namespace Sim
