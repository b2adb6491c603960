#include "sim/time_warper.h"

#include <cmath>

#include "sim/simulation.h"

namespace Sim {

void cTimeWarper::SetTimeWarpLevel(float level)
{
    mCurrentLevel = level;
    mTargetLevel = level;
}

void cTimeWarper::RampToTimeWarpLevel(float level, float seconds)
{
    mTargetLevel = level;
    mEndTime = mSimulation->GetSimTime() + seconds;
}

void cTimeWarper::CancelTimeWarp()
{
    SetTimeWarpLevel(1.0f);
}

void cTimeWarper::Update(float dt)
{
    if (std::fabs(mCurrentLevel - mTargetLevel) < 1e-6f) return;
    const float remaining = mEndTime - mSimulation->GetSimTime();
    // A step that reaches or passes the end lands on the target: the line
    // must not overshoot it (a ramp down to 0 would turn negative).
    if (remaining <= 0.0f || remaining <= dt) {
        mCurrentLevel = mTargetLevel;
        return;
    }
    mCurrentLevel += (dt / remaining) * (mTargetLevel - mCurrentLevel);
}

void cTimeWarper::Serialize(Serializer& s)
{
    s.Serialize(mCurrentLevel, "mCurrentLevel");
    s.Serialize(mTargetLevel, "mTargetLevel");
    mEndTime.Serialize(s);
}

}  // namespace Sim
