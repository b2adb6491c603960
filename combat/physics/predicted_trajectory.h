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

class cSimulation;
class cGameItem;

struct sPredictedTrajectory {
    // Makes a new prediction when none is held, when the held one is stale,
    // or when a collision-free one has less than `horizon` seconds left;
    // otherwise keeps the held one.
    void PredictTrajectory(cSimulation* sim, cGameItem* item, float horizon, float step);
    // Seconds of prediction left at `now`; 0 without one, negative once run past.
    float TimeLeft(const sSimTime& now) const;
    // The smallest squared distance from `target` to the polyline, with where
    // and when it is reached; -1 (outputs untouched) without a prediction.
    float GetClosestPoint(const Vect2& target, float& time, Vect2& point) const;
    void Reset();
    // The motion changed, or a new step began: the next prediction is made afresh.
    void MarkStale() { mStale = true; }
    bool IsValid() const { return mHasPrediction; }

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
