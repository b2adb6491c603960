#pragma once

// What the trigger-making actions ask of the simulation's trigger manager.
// The triggers run these actions, so their manager sits above them; it
// implements this interface and is found among the simulation's components.

#include <cstdint>

#include "foundation/value_store.h"

namespace Sim {

class cSimulation;
class cTimedSequenceAction;
class LevelResource;
class LevelResourceTracker;
class SpawnGameObjectAction;
class SpawnRegionTriggerAction;
class SpawnTriggerAction;

class cTriggerSpawner {
public:
    virtual ~cTriggerSpawner() = default;

    // Each adds one trigger that refers to the action; a trigger whose action
    // is destroyed first never runs again and is ended by its manager.
    virtual void SpawnConditionTrigger(const SpawnTriggerAction& action) = 0;
    virtual void SpawnRegionTrigger(const SpawnRegionTriggerAction& action) = 0;
    // Step `index` of the sequence: fires every `ticks` steps, `count` times.
    virtual void SpawnTimedTrigger(const cTimedSequenceAction& action, unsigned index, unsigned ticks, int count) = 0;
    // Runs the action's death actions once, when the item with the GUID dies.
    virtual void SpawnDeathTrigger(const SpawnGameObjectAction& action, uint32_t guid) = 0;
    // Every trigger carrying one of the tags.
    virtual void RemoveTriggers(const TagSet& tags) = 0;
    // Every trigger that refers to the resource, tagged or not, so that its
    // owner can be freed and a timed run can be ended.
    virtual void RemoveTriggersOf(const LevelResource* resource) = 0;
    // Every trigger that refers to a resource the tracker recorded.
    virtual void RemoveTriggersOwnedBy(const LevelResourceTracker& owner) = 0;

    // The simulation's spawner, or null when it has no trigger manager.
    static cTriggerSpawner* Find(const cSimulation* simulation);
};

}  // namespace Sim
