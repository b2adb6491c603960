#pragma once

// Placeholder of the checkpoint until checkpoints are built: the parts the
// checkpoint trigger reads. Activation does nothing yet.

#include "level/level_resource.h"
#include "sim/condition.h"
#include "sim/sim_region.h"

namespace Sim {

struct Context;

class Checkpoint : public LevelResource {
public:
    const Condition& GetCondition() const { return mCondition; }
    const SimRegion& GetCheckpointRegion() const { return mRegion; }
    void Activate(Context&) const {}

    SimRegion mRegion;
    Condition mCondition;
};

}  // namespace Sim
