#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_component.h"
#include "sim_triggers/trigger.h"
#include "stategraph/state_graph_manager.h"
#include "stategraph/trigger_spawner.h"

class cStringBuilder;

namespace Sim {

class cSimEvent;

// Owns every live trigger, in lists keyed by event-name hash: key 0 is tried
// every step, any other key when an event with that hash is raised. Removed
// triggers are deleted three seconds of simulation time later, so that passes
// still running over them (passes nest) never see them freed. Triggers made by
// a state graph's actions go when that graph is unloaded.
class TriggerManager : public cSimComponent, public cTriggerSpawner, public StateGraph::cStateGraphUnloadListener {
public:
    static const uint32_t mComponentID;

    explicit TriggerManager(cSimulation* simulation);
    ~TriggerManager() override;

    void GetDebugString(cStringBuilder& out) const override;
    uint32_t GetHashName() const override { return mComponentID; }
    void Serialize(Serializer& s) override;

    // Takes ownership.
    void AddTrigger(Trigger* trigger, int key);
    void RemoveTrigger(Trigger* trigger, int key);
    void RemoveTriggers(const TagSet& tags) override;
    void RemoveTriggersOf(const LevelResource* resource) override;
    void RemoveTriggersOwnedBy(const LevelResourceTracker& owner) override;
    void OnStateGraphUnloading(const StateGraph::cStateGraph& graph) override;
    void ClearTriggers();

    // The triggers that the actions make, filed as those actions ask.
    void SpawnConditionTrigger(const SpawnTriggerAction& action) override;
    void SpawnRegionTrigger(const SpawnRegionTriggerAction& action) override;
    void SpawnTimedTrigger(const cTimedSequenceAction& action, unsigned index, unsigned ticks, int count) override;
    void SpawnDeathTrigger(const SpawnGameObjectAction& action, uint32_t guid) override;
    void TriggerEvent(Context& context, unsigned key);
    void OnSimEvent(const cSimEvent& event);

    size_t GetTriggerCount() const;
    // The live and removed triggers as a tree of their paths, with colour
    // tags; paths, names and texts go in escaped.
    void GetTriggerDebug(cStringBuilder& out) const;

    // Inspection.
    using TriggerList = std::vector<std::unique_ptr<Trigger>>;
    const std::map<uint32_t, TriggerList>& GetTriggerLists() const { return mTriggers; }
    const TriggerList& GetRemovedTriggers() const { return mRemoved; }
    uint32_t GetNextID() const { return mNextID; }

protected:
    void DoUpdate(float dt) override;
    void DoPreUpdate() override;

private:
    template <typename Predicate>
    void RemoveTriggersWhoseSource(Predicate refersTo);

    std::map<uint32_t, TriggerList> mTriggers;
    TriggerList mRemoved;
    uint32_t mNextID = 0;
    StateGraph::cStateGraphManager* mStateGraphs = nullptr;  // the one listened to
};

}  // namespace Sim
