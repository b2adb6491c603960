#pragma once

// Placeholder until the state-graph actions are built: the event that the
// loop-layer action raises to change the scroll speed of a looping layer.

#include <cstdint>
#include <string>

#include "foundation/hash.h"
#include "foundation/maths.h"
#include "sim/sim_event.h"

namespace Sim {

class cLoopLayerEvent : public cSimEvent {
public:
    cLoopLayerEvent(cSimulation* simulation, int32_t layerDepth, const Vect2& velocity, float duration)
        : cSimEvent(simulation, kNoSubject, Vect2(0.0f, 0.0f)),
          mLayerDepth(layerDepth),
          mVelocity(velocity),
          mDuration(duration)
    {
    }
    std::string GenerateString() const override { return "Loop Layer"; }
    uint32_t GetHashID() const override
    {
        static const uint32_t id = Util::HashI("OnLoopLayer");
        return id;
    }

    int32_t mLayerDepth;  // the level layer's depth
    Vect2 mVelocity;      // world units per second
    float mDuration;      // seconds of the change; 0 or less applies it at once
};

}  // namespace Sim
