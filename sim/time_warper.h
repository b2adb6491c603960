#pragma once

#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "sim/sim_time.h"

namespace Sim {

class cSimulation;

// An item's private time scale: its components step by the step length times
// the current multiplier. Levels ramp linearly in simulation time.
class cTimeWarper : public cSerializerAble {
public:
    explicit cTimeWarper(cSimulation* simulation) : mSimulation(simulation) {}
    ~cTimeWarper() override = default;

    void SetTimeWarpLevel(float level);
    // Moves to `level` over `seconds` of simulation time, from the level now.
    void RampToTimeWarpLevel(float level, float seconds);
    void CancelTimeWarp();
    float GetCurrentMultiplier() const { return mCurrentLevel; }
    // Advances a ramp by one unscaled step.
    void Update(float dt);
    void Serialize(Serializer& s) override;

private:
    cSimulation* mSimulation;
    float mCurrentLevel = 1.0f;
    float mTargetLevel = 1.0f;
    sSimTime mEndTime;
};

// The camera-focus facet of a game item: a focus point and the camera's zoom,
// alpha and gain while it follows the item.
class cCameraFocusInterface {
public:
    virtual ~cCameraFocusInterface() = default;

    virtual float GetCameraFocusZoom() const { return mCameraFocusZoom; }
    virtual float GetCameraFocusAlpha() const { return mCameraFocusAlpha; }
    virtual float GetCameraFocusGain() const { return mCameraFocusGain; }
    // A game item adds this to its position, so there it is an offset.
    virtual Vect2 GetCameraFocusPosition() const { return mCameraFocusPosition; }

protected:
    float mCameraFocusZoom = 1.0f;
    float mCameraFocusAlpha = 0.025f;
    float mCameraFocusGain = 2.5f;
    Vect2 mCameraFocusPosition;
};

}  // namespace Sim
