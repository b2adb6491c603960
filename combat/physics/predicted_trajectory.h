#pragma once

// Where an airborne item will fly: a ballistic polyline from its position and
// air velocity under gravity, cut at its first collision. Each physics object
// keeps one as a cache.

#include <cstdint>
#include <vector>

#include "foundation/geometry/segment2d.h"
#include "foundation/maths.h"
#include "sim/sim_time.h"

namespace Sim {

class cGameItem;
class cSimulation;

struct sPredictedTrajectory {
    // Predicts unless the held prediction may stay.
    void PredictTrajectory(cSimulation* sim, cGameItem* item, float horizon, float step);
    // Seconds of prediction left at `now`; 0 when invalid, may be negative.
    float TimeLeft(const sSimTime& now) const;
    // The smallest squared distance from the target to the polyline, with
    // where and when it is reached; -1 (outputs untouched) when there is none.
    float GetClosestPoint(const Vect2& target, float& time, Vect2& point) const;
    // Invalid: no prediction, no segments.
    void Reset();
    // The held prediction is recomputed at the next PredictTrajectory.
    void MarkStale() { mStale = true; }

    bool mHasPrediction = false;
    float mTimeStep = 0.0f;
    std::vector<Segment2d> mSegments;
    sSimTime mPredictionTime;
    bool mCollides = false;
    float mCollisionTime = 0.0f;
    uint32_t mCollisionSegmentID = 0;
    uint32_t mCollisionWorldID = 0;
    Vect2 mCollisionPoint;
    bool mStale = false;
};

}  // namespace Sim
