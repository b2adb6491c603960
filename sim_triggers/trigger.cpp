#include "sim_triggers/trigger.h"

#include "foundation/log.h"
#include "level/level_data.h"
#include "sim/game_item.h"
#include "sim/game_item_manager.h"
#include "sim/sim_context.h"
#include "sim/simulation.h"
#include "sim_triggers/checkpoint.h"
#include "stategraph/actions_flow.h"
#include "stategraph/actions_trigger.h"
#include "stategraph/spawn_actions.h"

namespace Sim {

namespace {

// The saved id of a level resource; -1 for none.
int32_t ResourceID(const LevelResource* resource)
{
    return resource ? resource->mResourceID : -1;
}

// Reads or writes a resource reference as its id. An id that the level does
// not know reads back as no resource, which the kinds treat as "do nothing".
template <class T>
void SerializeResource(Serializer& s, cSimulation& simulation, LevelResourceHandle<T>& resource, const char* name)
{
    int32_t id = ResourceID(resource.Get());
    s.Serialize(id, name);
    if (!s.IsReading()) return;
    resource.Reset();
    const auto& level = simulation.GetLevelData();
    if (level && id >= 0) resource = dynamic_cast<const T*>(level->GetResourceTracker().FindLevelResource(id));
}

// The squared coarse radius of a region: 2.25 times its squared extent.
float CoarseRadiusSquared(const SimRegion& region)
{
    float r = 0.0f;
    if (region.m_type == SimRegion::TYPE_RECTANGLE)
        r = region.m_size.x * region.m_size.x + region.m_size.y * region.m_size.y;
    else if (region.m_type == SimRegion::TYPE_CIRCLE)
        r = region.m_size.x * region.m_size.x;
    return r * 2.25f;
}

bool IsNear(float coarse, const SimRegion& region, const Vect2& position)
{
    const float dx = position.x - region.m_point.x;
    const float dy = position.y - region.m_point.y;
    return coarse > dx * dx + dy * dy;
}

const std::vector<cGameItem*>* Humans(const Context& context)
{
    cGameItemManager* items = context.mSimulation->GetGameItemManager();
    return items ? &items->GetHumanList() : nullptr;
}

}  // namespace

Trigger::Trigger(cSimulation& simulation, int count) : mSimulation(simulation), m_triggerCount(count) {}

void Trigger::Serialize(Serializer& s)
{
    s.Serialize(m_name, "m_name");
    s.Serialize(m_tags, "m_tags");
    s.Serialize(m_triggerID, "m_triggerID");
    s.Serialize(m_triggerCount, "m_triggerCount");
    s.Serialize(mTriggeredThisTick, "mTriggeredThisTick");
    s.Serialize(mEvaluatedThisTick, "mEvaluatedThisTick");
    s.Serialize(mHideFromDebug, "mHideFromDebug");
    s.Serialize(mRemoved, "mRemoved");
    s.Serialize(mRemoveTime, "mRemoveTime");
    s.Serialize(mLastTriggerTime, "mLastTriggerTime");
    s.Serialize(m_text, "m_text");
    s.Serialize(m_path, "m_path");
}

void Trigger::SetText(const std::string& text)
{
    m_text = text;
    for (char& c : m_text) {
        if (c == '<')
            c = '(';
        else if (c == '>')
            c = ')';
    }
}

void Trigger::SetPath(const std::string& path)
{
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('|', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) m_path.push_back(path.substr(start, end - start));
        start = end + 1;
    }
}

bool Trigger::TryTrigger(Context& context)
{
    mEvaluatedThisTick = true;
    if (!EvaluateTrigger(context)) return false;
    if (!m_name.empty()) db::Log(db::GAME_ID, "Trigger::TryTrigger -- triggered '%s'", m_name.c_str());
    // Before the actions, so that they see the new count.
    --m_triggerCount;
    Execute(context);
    mTriggeredThisTick = true;
    mLastTriggerTime = mSimulation.GetSimTime();
    return true;
}

void Trigger::MarkAsRemoved()
{
    mRemoved = true;
    mRemoveTime = mSimulation.GetSimTime();
}

float Trigger::GetTimeSinceRemoved() const
{
    return mSimulation.GetSimTime() - mRemoveTime;
}

float Trigger::GetTimeSinceTriggered() const
{
    return mSimulation.GetSimTime() - mLastTriggerTime;
}

// Timed.

TimedTrigger::TimedTrigger(cSimulation& simulation, unsigned count, unsigned tick)
    : Trigger(simulation, int(count)), m_tick(tick)
{
}

void TimedTrigger::Serialize(Serializer& s)
{
    Trigger::Serialize(s);
    s.Serialize(m_tick, "m_tick");
}

bool TimedTrigger::EvaluateTrigger(Context& context)
{
    return context.mSimulation && m_tick <= context.mSimulation->GetSimTime().mTick;
}

TimedActionTrigger::TimedActionTrigger(cSimulation& simulation, const cTimedSequenceAction* action, unsigned index,
                                       unsigned deltaTick, int count)
    : TimedTrigger(simulation, unsigned(count), simulation.GetSimTime().mTick + deltaTick),
      m_index(index),
      m_deltaTick(deltaTick),
      mAction(action)
{
}

void TimedActionTrigger::Serialize(Serializer& s)
{
    TimedTrigger::Serialize(s);
    SerializeResource(s, mSimulation, mAction, "actionID");
    s.Serialize(m_index, "m_index");
    s.Serialize(m_deltaTick, "m_deltaTick");
}

bool TimedActionTrigger::EvaluateTrigger(Context& context)
{
    if (!context.mSimulation || context.mSimulation->GetSimTime().mTick < m_tick) return false;
    m_tick += m_deltaTick;
    return true;
}

void TimedActionTrigger::Execute(Context& context)
{
    const cTimedSequenceAction* action = mAction.Get();
    if (!action) return;
    action->ActivateSequence(context, m_index);
    // The step's actions may have ended the sequence's owner.
    if (m_triggerCount == 0 && (action = mAction.Get())) action->ExecuteSequence(context, m_index + 1);
}

// Condition-action.

ConditionActionTrigger::ConditionActionTrigger(cSimulation& simulation, const SpawnTriggerAction* action,
                                               unsigned count)
    : Trigger(simulation, int(count)), mAction(action)
{
}

void ConditionActionTrigger::Serialize(Serializer& s)
{
    Trigger::Serialize(s);
    SerializeResource(s, mSimulation, mAction, "actionID");
}

bool ConditionActionTrigger::EvaluateTrigger(Context& context)
{
    const SpawnTriggerAction* action = mAction.Get();
    return action && action->mCondition.Evaluate(context);
}

void ConditionActionTrigger::Execute(Context& context)
{
    if (const SpawnTriggerAction* action = mAction.Get()) action->mActions.Do(context);
}

// Checkpoint.

CheckpointTrigger::CheckpointTrigger(cSimulation& simulation, const Checkpoint* checkpoint)
    : Trigger(simulation, 1), mCheckpoint(checkpoint)
{
}

void CheckpointTrigger::Serialize(Serializer& s)
{
    Trigger::Serialize(s);
    SerializeResource(s, mSimulation, mCheckpoint, "checkpointID");
}

bool CheckpointTrigger::EvaluateTrigger(Context& context)
{
    const Checkpoint* checkpoint = mCheckpoint.Get();
    if (!checkpoint) return false;
    const SimRegion& region = checkpoint->GetCheckpointRegion();
    if (region.m_type == SimRegion::TYPE_NONE) return checkpoint->GetCondition().Evaluate(context);
    if (!context.mSimulation) return false;
    const auto* humans = Humans(context);
    if (!humans) return false;
    const float coarse = CoarseRadiusSquared(region);
    for (cGameItem* item : *humans) {
        const Vect2 position = item->GetPosition();
        if (IsNear(coarse, region, position) && region.Intersects(position)) return true;
    }
    return false;
}

void CheckpointTrigger::Execute(Context& context)
{
    if (const Checkpoint* checkpoint = mCheckpoint.Get()) checkpoint->Activate(context);
}

// Region.

RegionTrigger::RegionTrigger(cSimulation& simulation, int count, const SpawnRegionTriggerAction* action)
    : Trigger(simulation, count), mAction(action)
{
}

void RegionTrigger::Serialize(Serializer& s)
{
    Trigger::Serialize(s);
    s.Serialize(m_bIntersects, "m_bIntersects");
    SerializeResource(s, mSimulation, mAction, "actionID");
}

bool RegionTrigger::EvaluateTrigger(Context& context)
{
    const SpawnRegionTriggerAction* action = mAction.Get();
    if (!context.mSimulation || !action) return false;
    const SimRegion& region = action->mRegion;
    const bool all = action->mIntersectAll;
    const float coarse = CoarseRadiusSquared(region);
    const auto* humans = Humans(context);
    size_t listed = 0;
    size_t inside = 0;
    bool anyNear = false;
    cGameItem* last = nullptr;
    if (humans) {
        listed = humans->size();
        for (cGameItem* item : *humans) {
            if (!all && inside > 0) break;
            const Vect2 position = item->GetPosition();
            if (!IsNear(coarse, region, position)) continue;
            anyNear = true;
            if (region.Intersects(position)) {
                ++inside;
                last = item;
            }
        }
    }
    mHideFromDebug = !anyNear;

    bool state;
    if (!all) {
        state = inside > 0;
        if (state == m_bIntersects) return false;
    } else if (!m_bIntersects) {
        if (inside == 0 || inside != listed) return false;
        state = true;
    } else {
        if (inside != 0) return false;
        state = false;
    }
    cGameItem* subject = state ? last : nullptr;
    context.mGameItem = subject;
    context.mValStore = subject;
    m_bIntersects = state;
    return true;
}

void RegionTrigger::Execute(Context& context)
{
    const SpawnRegionTriggerAction* action = mAction.Get();
    if (!action) return;
    if (m_bIntersects)
        action->mEnterActions.Do(context);
    else
        action->mExitActions.Do(context);
}

// Death.

DeathTrigger::DeathTrigger(cSimulation& simulation, int count, int guid, const SpawnGameObjectAction* action)
    : Trigger(simulation, count), mGUID(uint32_t(guid)), mAction(action)
{
}

void DeathTrigger::Serialize(Serializer& s)
{
    Trigger::Serialize(s);
    s.Serialize(mGUID, "mGUID");
    SerializeResource(s, mSimulation, mAction, "id");
}

bool DeathTrigger::EvaluateTrigger(Context& context)
{
    return context.mGameItem && context.mGameItem->GetGUID() == mGUID;
}

void DeathTrigger::Execute(Context& context)
{
    if (const SpawnGameObjectAction* action = mAction.Get()) action->mDeathActions.Do(context);
}

const LevelResource* TimedActionTrigger::GetSource() const
{
    return mAction.Get();
}
const LevelResource* ConditionActionTrigger::GetSource() const
{
    return mAction.Get();
}
const LevelResource* CheckpointTrigger::GetSource() const
{
    return mCheckpoint.Get();
}
const LevelResource* RegionTrigger::GetSource() const
{
    return mAction.Get();
}
const LevelResource* DeathTrigger::GetSource() const
{
    return mAction.Get();
}

std::unique_ptr<Trigger> TriggerFactory::Create(cSimulation& simulation, int32_t type)
{
    switch (type) {
        case TRIGGER_CHECKPOINT:
            return std::make_unique<CheckpointTrigger>(simulation, nullptr);
        case TRIGGER_CONDITION_ACTION:
            return std::make_unique<ConditionActionTrigger>(simulation, nullptr, 0);
        case TRIGGER_TIMED_ACTION:
            return std::make_unique<TimedActionTrigger>(simulation, nullptr, 0, 0, 1);
        case TRIGGER_REGION:
            return std::make_unique<RegionTrigger>(simulation, 0, nullptr);
        case TRIGGER_DEATH:
            return std::make_unique<DeathTrigger>(simulation, 1, -1, nullptr);
        default:
            return nullptr;
    }
}

}  // namespace Sim
