#pragma once

#include "foundation/serializer.h"
#include "sim/sim_time.h"

namespace Sim {

class cSimulation;

// A randomised point in simulation time.
class cDeadline : public cSerializerAble {
public:
    // Now plus one normal draw from the simulation's generator.
    void Set(cSimulation* simulation, float mean, float deviation);
    bool IsExpired(const cSimulation* simulation) const;
    bool IsActive() const { return mActive; }
    void Reset() { mActive = false; }
    void Serialize(Serializer& s) override;

    bool mActive = false;
    sSimTime mDeadline;
};

}  // namespace Sim
