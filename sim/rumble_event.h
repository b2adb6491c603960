#pragma once

// "OnRumble": one player's controller rumbles, or stops the rumble of the id
// when the duration is not above 0. The presentation turns it into input calls.

#include <cstdint>
#include <string>

#include "foundation/hash.h"
#include "foundation/maths.h"
#include "input_model/rumble_parameters.h"
#include "sim/sim_event.h"

namespace Sim {

class cRumbleEvent : public cSimEvent {
public:
    static constexpr uint32_t kHash = Util::HashI("OnRumble");

    cRumbleEvent(cSimulation* sim, const RumbleParameters& parameters, int32_t rumbleID, int32_t controllerID)
        : cSimEvent(sim, kNoSubject, Vect2::Zero),
          mParameters(parameters),
          mRumbleID(rumbleID),
          mControllerID(controllerID)
    {
    }
    uint32_t GetHashID() const override { return kHash; }
    std::string GenerateString() const override { return "Rumble Event"; }

    RumbleParameters mParameters;
    int32_t mRumbleID;
    int32_t mControllerID;
};

}  // namespace Sim
