#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/serializer.h"
#include "foundation/value_store.h"
#include "level/level_resource.h"
#include "sim/sim_time.h"

namespace Sim {

class Checkpoint;
class cSimulation;
class LevelResource;
class cTimedSequenceAction;
class SpawnGameObjectAction;
class SpawnRegionTriggerAction;
class SpawnTriggerAction;
struct Context;

enum eTriggerType : int32_t {
    TRIGGER_CHECKPOINT = 0,
    TRIGGER_CONDITION_ACTION = 1,
    TRIGGER_TIMED_ACTION = 2,
    TRIGGER_REGION = 3,
    // Death triggers save a record of their own shape, so they need their own type.
    TRIGGER_DEATH = 4,
};

// Waits for something to happen in the simulation, then runs something. The
// trigger manager owns every trigger; triggers refer to the level resource
// that made them through a handle that reads as null once it is destroyed (a
// trigger without its resource does nothing), and to game items by GUID only.
class Trigger : public cSerializerAble {
public:
    Trigger(cSimulation& simulation, int count);
    Trigger(const Trigger&) = delete;
    Trigger& operator=(const Trigger&) = delete;
    ~Trigger() override = default;

    // The base record; kinds call it first, then add their own fields.
    void Serialize(Serializer& s) override = 0;
    virtual bool EvaluateTrigger(Context& context) = 0;
    virtual void Execute(Context& context) = 0;
    virtual eTriggerType GetTriggerType() const = 0;
    // The level resource the trigger reads, and forgetting it (the trigger then does nothing).
    virtual const LevelResource* GetSource() const { return nullptr; }
    virtual void DropSource() {}
    // The resource it was made from has been destroyed: it can never fire again.
    virtual bool LostSource() const { return false; }

    const char* GetName() const { return m_name.c_str(); }
    void SetName(const char* name) { m_name = name ? name : ""; }
    const TagSet& GetTags() const { return m_tags; }
    void SetTags(const TagSet& tags) { m_tags = tags; }
    // Angle brackets become parentheses so the text cannot break the HTML debug view.
    void SetText(const std::string& text);
    const std::string& GetText() const { return m_text; }
    // Appends the non-empty pieces between '|' separators.
    void SetPath(const std::string& path);
    const std::vector<std::string>& GetPath() const { return m_path; }
    cSimulation& GetSimulation() const { return mSimulation; }

    bool IsValid() const { return m_triggerCount != 0; }
    bool TryTrigger(Context& context);
    void MarkAsRemoved();
    float GetTimeSinceRemoved() const;
    float GetTimeSinceTriggered() const;

    uint32_t GetTriggerID() const { return m_triggerID; }
    int32_t GetTriggerCount() const { return m_triggerCount; }

protected:
    cSimulation& mSimulation;

public:
    std::string m_name;
    std::string m_text;
    std::vector<std::string> m_path;
    TagSet m_tags;
    uint32_t m_triggerID = 0;
    int32_t m_triggerCount;
    bool mHideFromDebug = false;
    bool mEvaluatedThisTick = false;
    bool mTriggeredThisTick = false;
    bool mRemoved = false;
    sSimTime mRemoveTime;
    sSimTime mLastTriggerTime;
};

// Fires once the simulation tick reaches `m_tick`.
class TimedTrigger : public Trigger {
public:
    TimedTrigger(cSimulation& simulation, unsigned count, unsigned tick);
    void Serialize(Serializer& s) override = 0;
    bool EvaluateTrigger(Context& context) override;

    uint32_t m_tick;
};

// One step of a timed action sequence, fired every `m_deltaTick` ticks.
class TimedActionTrigger : public TimedTrigger {
public:
    TimedActionTrigger(cSimulation& simulation, const cTimedSequenceAction* action, unsigned index, unsigned deltaTick,
                       int count);
    void Serialize(Serializer& s) override;
    bool EvaluateTrigger(Context& context) override;
    void Execute(Context& context) override;
    eTriggerType GetTriggerType() const override { return TRIGGER_TIMED_ACTION; }
    const LevelResource* GetSource() const override;
    void DropSource() override { mAction.Reset(); }
    bool LostSource() const override { return mAction.IsLost(); }

    uint32_t m_index;
    uint32_t m_deltaTick;
    LevelResourceHandle<cTimedSequenceAction> mAction;
};

// Runs the action's list whenever the action's condition holds.
class ConditionActionTrigger : public Trigger {
public:
    ConditionActionTrigger(cSimulation& simulation, const SpawnTriggerAction* action, unsigned count);
    void Serialize(Serializer& s) override;
    bool EvaluateTrigger(Context& context) override;
    void Execute(Context& context) override;
    eTriggerType GetTriggerType() const override { return TRIGGER_CONDITION_ACTION; }
    const LevelResource* GetSource() const override;
    void DropSource() override { mAction.Reset(); }
    bool LostSource() const override { return mAction.IsLost(); }

    LevelResourceHandle<SpawnTriggerAction> mAction;
};

// Activates a checkpoint once a player reaches it.
class CheckpointTrigger : public Trigger {
public:
    CheckpointTrigger(cSimulation& simulation, const Checkpoint* checkpoint);
    void Serialize(Serializer& s) override;
    bool EvaluateTrigger(Context& context) override;
    void Execute(Context& context) override;
    eTriggerType GetTriggerType() const override { return TRIGGER_CHECKPOINT; }
    const LevelResource* GetSource() const override;
    void DropSource() override { mCheckpoint.Reset(); }
    bool LostSource() const override { return mCheckpoint.IsLost(); }

    LevelResourceHandle<Checkpoint> mCheckpoint;
};

// Fires when human-controlled items enter, and again when they leave, a region.
class RegionTrigger : public Trigger {
public:
    RegionTrigger(cSimulation& simulation, int count, const SpawnRegionTriggerAction* action);
    void Serialize(Serializer& s) override;
    bool EvaluateTrigger(Context& context) override;
    void Execute(Context& context) override;
    eTriggerType GetTriggerType() const override { return TRIGGER_REGION; }
    const LevelResource* GetSource() const override;
    void DropSource() override { mAction.Reset(); }
    bool LostSource() const override { return mAction.IsLost(); }

    bool m_bIntersects = false;
    LevelResourceHandle<SpawnRegionTriggerAction> mAction;
};

// Runs the death actions of the spawned item with the given GUID when it dies.
class DeathTrigger : public Trigger {
public:
    DeathTrigger(cSimulation& simulation, int count, int guid, const SpawnGameObjectAction* action);
    void Serialize(Serializer& s) override;
    bool EvaluateTrigger(Context& context) override;
    void Execute(Context& context) override;
    eTriggerType GetTriggerType() const override { return TRIGGER_DEATH; }
    const LevelResource* GetSource() const override;
    void DropSource() override { mAction.Reset(); }
    bool LostSource() const override { return mAction.IsLost(); }

    uint32_t mGUID;
    LevelResourceHandle<SpawnGameObjectAction> mAction;
};

class TriggerFactory {
public:
    // An empty trigger of the type, to be filled by its Serialize; null for an unknown type.
    static std::unique_ptr<Trigger> Create(cSimulation& simulation, int32_t type);
};

}  // namespace Sim
