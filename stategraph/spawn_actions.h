#pragma once

// Placeholder of the actions that create triggers, until actions are built:
// only the parts that the triggers read. Each is a level resource, so saved
// triggers refer to it by id.

#include "level/level_resource.h"
#include "sim/condition.h"
#include "sim/sim_region.h"
#include "stategraph/action_container.h"

namespace Sim {

struct Context;

// Makes a condition-action trigger.
class SpawnTriggerAction : public LevelResource {
public:
    Condition mCondition;
    ActionContainer mActions;
};

// Makes a region trigger.
class SpawnRegionTriggerAction : public LevelResource {
public:
    SimRegion mRegion;
    bool mIntersectAll = false;
    ActionContainer mEnterActions;
    ActionContainer mExitActions;
};

// A sequence of action lists run at tick intervals through timed action triggers.
class cTimedSequenceAction : public LevelResource {
public:
    // Runs step `index` of the sequence.
    virtual void ActivateSequence(Context&, unsigned) const {}
    // Creates the trigger of step `index`.
    virtual void ExecuteSequence(Context&, unsigned) const {}
};

// Spawns a game item; its death actions run through a death trigger.
class SpawnGameObjectAction : public LevelResource {
public:
    ActionContainer mDeathActions;
};

}  // namespace Sim
