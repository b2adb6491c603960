#include "sim_triggers/trigger_manager.h"

#include <algorithm>

#include "foundation/log.h"
#include "foundation/string_builder.h"
#include "sim/game_item_manager.h"
#include "sim/sim_context.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/simulation.h"
#include "stategraph/actions_flow.h"
#include "stategraph/actions_trigger.h"
#include "stategraph/state_graph.h"

namespace Sim {

const uint32_t TriggerManager::mComponentID = ComponentID::kTriggerManager;

namespace {

constexpr float kRemovedLifetime = 3.0f;
const uint32_t kGenericHash = Util::HashI("OnGeneric");
const uint32_t kDeathHash = Util::HashI("OnDeath");

// Smallest typed record a trigger can have: its type, then the base record
// with empty strings, tags and path.
constexpr size_t kMinTriggerBytes = 4 + 1 + 4 + 4 + 4 + 4 * 1 + 8 + 8 + 1 + 4;

struct sDebugTriggerViewNode {
    std::string mName;
    std::map<std::string, sDebugTriggerViewNode> mChildren;
    std::vector<const Trigger*> mTriggers;
    unsigned mDepth = 0;

    void Place(const Trigger* trigger)
    {
        sDebugTriggerViewNode* node = this;
        for (const std::string& element : trigger->m_path) {
            sDebugTriggerViewNode& child = node->mChildren[element];
            if (child.mName.empty()) {
                child.mName = element;
                child.mDepth = node->mDepth + 1;
            }
            node = &child;
        }
        node->mTriggers.push_back(trigger);
    }
};

void Indent(cStringBuilder& out, unsigned depth)
{
    for (unsigned i = 0; i < depth; ++i) out << "  ";
}

cStringBuilder& operator<<(cStringBuilder& out, const sDebugTriggerViewNode& node)
{
    Indent(out, node.mDepth);
    out << "<font color='#00FF00'>" << EscapedHtml(node.mName) << ":</font>\n";
    for (const Trigger* trigger : node.mTriggers) {
        Indent(out, node.mDepth + 1);
        const float sinceTriggered = trigger->GetTimeSinceTriggered();
        if (trigger->mTriggeredThisTick)
            out << "<font color='#FFFF00'>";
        else if (sinceTriggered > 0.0f && sinceTriggered < 3.0f)
            out << "<font color='#D2691E'>";
        else if (trigger->mRemoved)
            out << "<font color='#ff0000'>";
        else if (trigger->mEvaluatedThisTick)
            out << "<font color='#ffffff'>";
        else
            out << "<font color='#aaaaaa'>";
        out << EscapedHtml(trigger->m_name);
        if (uint32_t(trigger->m_triggerCount) <= 999) out << "(" << trigger->m_triggerCount << ")";
        out << " - " << EscapedHtml(trigger->m_text) << "</font>\n";
    }
    for (const auto& child : node.mChildren) out << child.second;
    return out;
}

// Reads one typed trigger record; null, with a log line, on a bad type or a short stream.
std::unique_ptr<Trigger> ReadTrigger(Serializer& s, cSimulation& simulation)
{
    int32_t type = -1;
    s.Serialize(type, "triggerType");
    if (s.Failed()) return nullptr;
    std::unique_ptr<Trigger> trigger = TriggerFactory::Create(simulation, type);
    if (!trigger) {
        db::Log(db::GAME_ID, "TriggerManager: saved state holds unknown trigger type %d", int(type));
        return nullptr;
    }
    trigger->Serialize(s);
    if (s.Failed()) return nullptr;
    return trigger;
}

void WriteTrigger(Serializer& s, Trigger& trigger)
{
    int32_t type = trigger.GetTriggerType();
    s.Serialize(type, "triggerType");
    trigger.Serialize(s);
}

}  // namespace

TriggerManager::TriggerManager(cSimulation* simulation) : cSimComponent(simulation)
{
    if (cSimEventManager* events = simulation->GetEventManager())
        events->AddListener<TriggerManager, &TriggerManager::OnSimEvent>(this);
    mStateGraphs = StateGraph::cStateGraphManager::GetInstance();
    if (mStateGraphs) mStateGraphs->AddUnloadListener(this);
}

TriggerManager::~TriggerManager()
{
    ClearTriggers();
    if (cSimEventManager* events = mSimulation->GetEventManager())
        events->RemoveListener<TriggerManager, &TriggerManager::OnSimEvent>(this);
    // The manager may have gone first (it clears its instance when it does).
    if (mStateGraphs && StateGraph::cStateGraphManager::GetInstance() == mStateGraphs)
        mStateGraphs->RemoveUnloadListener(this);
}

void TriggerManager::AddTrigger(Trigger* trigger, int key)
{
    if (!trigger) return;
    trigger->m_triggerID = mNextID++;
    mTriggers[uint32_t(key)].emplace_back(trigger);
}

void TriggerManager::RemoveTrigger(Trigger* trigger, int key)
{
    const auto found = mTriggers.find(uint32_t(key));
    if (found == mTriggers.end()) return;
    TriggerList& list = found->second;
    auto it = std::find_if(list.begin(), list.end(), [trigger](const auto& p) { return p.get() == trigger; });
    if (it == list.end()) return;
    trigger->MarkAsRemoved();
    mRemoved.push_back(std::move(*it));
    list.erase(it);
}

void TriggerManager::RemoveTriggers(const TagSet& tags)
{
    for (auto& [key, list] : mTriggers) {
        for (auto it = list.begin(); it != list.end();) {
            if ((*it)->m_tags.ContainsAnyTags(tags)) {
                (*it)->MarkAsRemoved();
                mRemoved.push_back(std::move(*it));
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
}

template <typename Predicate>
void TriggerManager::RemoveTriggersWhoseSource(Predicate refersTo)
{
    for (auto& [key, list] : mTriggers) {
        for (auto it = list.begin(); it != list.end();) {
            const LevelResource* source = (*it)->GetSource();
            if (source && refersTo(source)) {
                (*it)->DropSource();
                (*it)->MarkAsRemoved();
                mRemoved.push_back(std::move(*it));
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Removed triggers wait a while before they are deleted; none may keep
    // pointing at a resource that is about to go.
    for (auto& trigger : mRemoved) {
        const LevelResource* source = trigger->GetSource();
        if (source && refersTo(source)) trigger->DropSource();
    }
}

void TriggerManager::RemoveTriggersOf(const LevelResource* resource)
{
    if (!resource) return;
    RemoveTriggersWhoseSource([resource](const LevelResource* source) { return source == resource; });
}

void TriggerManager::RemoveTriggersOwnedBy(const LevelResourceTracker& owner)
{
    if (owner.GetCount() == 0) return;
    RemoveTriggersWhoseSource([&owner](const LevelResource* source) { return owner.Owns(source); });
}

void TriggerManager::OnStateGraphUnloading(const StateGraph::cStateGraph& graph)
{
    RemoveTriggersOwnedBy(graph.mResources);
}

void TriggerManager::SpawnConditionTrigger(const SpawnTriggerAction& action)
{
    auto* trigger = new ConditionActionTrigger(*mSimulation, &action, unsigned(action.mTriggerCount));
    trigger->SetName(action.mTriggerName.c_str());
    trigger->SetTags(action.mTags);
    trigger->SetText(action.mTriggerText);
    trigger->SetPath(action.mTriggerPath);
    AddTrigger(trigger, action.mTriggerEvent);
}

void TriggerManager::SpawnRegionTrigger(const SpawnRegionTriggerAction& action)
{
    auto* trigger = new RegionTrigger(*mSimulation, action.mTriggerCount, &action);
    trigger->SetName(action.mTriggerName.c_str());
    trigger->SetTags(action.mTags);
    trigger->SetPath(action.mTriggerPath);
    trigger->SetText(action.mTriggerText);
    AddTrigger(trigger, 0);
}

void TriggerManager::SpawnTimedTrigger(const cTimedSequenceAction& action, unsigned index, unsigned ticks, int count)
{
    auto* trigger = new TimedActionTrigger(*mSimulation, &action, index, ticks, count);
    trigger->SetText("timedaction");
    AddTrigger(trigger, 0);
}

void TriggerManager::SpawnDeathTrigger(const SpawnGameObjectAction& action, uint32_t guid)
{
    AddTrigger(new DeathTrigger(*mSimulation, 1, int(guid), &action), int(kDeathHash));
}

void TriggerManager::ClearTriggers()
{
    mRemoved.clear();
    mTriggers.clear();
}

void TriggerManager::TriggerEvent(Context& context, unsigned key)
{
    // A copy: actions may add or remove triggers, and nested passes may run.
    // Found, not indexed: an event no trigger waits for must leave no empty
    // list behind for every snapshot to carry.
    const auto found = mTriggers.find(key);
    if (found == mTriggers.end()) return;
    std::vector<Trigger*> pass;
    for (const auto& trigger : found->second) pass.push_back(trigger.get());
    for (Trigger* trigger : pass) {
        // One whose resource went (even during this pass) is ended untried.
        if (!trigger->LostSource()) trigger->TryTrigger(context);
        if (!trigger->IsValid() || trigger->LostSource()) RemoveTrigger(trigger, int(key));
    }
}

void TriggerManager::OnSimEvent(const cSimEvent& event)
{
    Context context(*mSimulation);
    const uint32_t hash = event.GetHashID();
    if (hash == kGenericHash) {
        TriggerEvent(context, static_cast<const cGenericEvent&>(event).mEventHash);
    } else if (hash == kDeathHash) {
        cGameItemManager* items = mSimulation->GetGameItemManager();
        cGameItem* item = items ? items->GetGameItemByGUID(event.mSubjectGUID) : nullptr;
        if (!item) return;
        Context itemContext(*item);
        TriggerEvent(itemContext, kDeathHash);
    } else {
        TriggerEvent(context, hash);
    }
}

void TriggerManager::DoPreUpdate()
{
    for (auto it = mRemoved.begin(); it != mRemoved.end();) {
        Trigger& trigger = **it;
        trigger.mTriggeredThisTick = false;
        trigger.mEvaluatedThisTick = false;
        if (trigger.GetTimeSinceRemoved() > kRemovedLifetime)
            it = mRemoved.erase(it);
        else
            ++it;
    }
    for (auto& [key, list] : mTriggers) {
        for (auto it = list.begin(); it != list.end();) {
            Trigger& trigger = **it;
            trigger.mTriggeredThisTick = false;
            trigger.mEvaluatedThisTick = false;
            // A trigger whose resource was destroyed can never fire; keyed
            // lists would otherwise keep it until their event comes.
            if (trigger.LostSource()) {
                trigger.MarkAsRemoved();
                mRemoved.push_back(std::move(*it));
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void TriggerManager::DoUpdate(float)
{
    Context context(*mSimulation);
    TriggerEvent(context, 0);
}

size_t TriggerManager::GetTriggerCount() const
{
    size_t count = 0;
    for (const auto& [key, list] : mTriggers) count += list.size();
    return count;
}

void TriggerManager::GetDebugString(cStringBuilder& out) const
{
    out << "Triggers: " << unsigned(GetTriggerCount()) << "\n";
}

void TriggerManager::GetTriggerDebug(cStringBuilder& out) const
{
    out.Reset();
    sDebugTriggerViewNode root;
    root.mName = "TRIGGERS";
    for (const auto& [key, list] : mTriggers)
        for (const auto& trigger : list)
            if (!trigger->mHideFromDebug) root.Place(trigger.get());
    for (const auto& trigger : mRemoved) root.Place(trigger.get());
    out << root;
}

void TriggerManager::Serialize(Serializer& s)
{
    s.PushMeta("TriggerManager");
    if (!s.IsReading()) {
        s.Serialize(mNextID, "mNextID");
        uint32_t removedCount = uint32_t(mRemoved.size());
        s.Serialize(removedCount, "vectsize");
        for (auto& trigger : mRemoved) WriteTrigger(s, *trigger);
        uint32_t mapSize = uint32_t(mTriggers.size());
        s.Serialize(mapSize, "mapSize");
        for (auto& [key, list] : mTriggers) {
            uint32_t k = key;
            uint32_t listSize = uint32_t(list.size());
            s.Serialize(k, "key");
            s.Serialize(listSize, "listSize");
            for (auto& trigger : list) WriteTrigger(s, *trigger);
        }
        s.PopMeta();
        return;
    }

    // Read everything aside first, so a bad stream leaves the manager as it was.
    uint32_t nextID = 0;
    TriggerList removed;
    std::map<uint32_t, TriggerList> lists;
    bool ok = true;
    auto readList = [&](TriggerList& into, const char* what) {
        uint32_t count = 0;
        s.Serialize(count, what);
        if (s.Failed() || !s.GetReader().CheckCount(count, kMinTriggerBytes)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            std::unique_ptr<Trigger> trigger = ReadTrigger(s, *mSimulation);
            if (!trigger) return false;
            into.push_back(std::move(trigger));
        }
        return true;
    };
    s.Serialize(nextID, "mNextID");
    ok = readList(removed, "vectsize");
    uint32_t mapSize = 0;
    if (ok) {
        s.Serialize(mapSize, "mapSize");
        // Each key costs at least its key and list size.
        ok = !s.Failed() && s.GetReader().CheckCount(mapSize, 8);
    }
    for (uint32_t i = 0; ok && i < mapSize; ++i) {
        uint32_t key = 0;
        s.Serialize(key, "key");
        ok = !s.Failed() && readList(lists[key], "listSize");
    }
    s.PopMeta();
    if (!ok || s.Failed()) {
        db::Log(db::GAME_ID, "TriggerManager: saved triggers are damaged; triggers left unchanged");
        return;
    }
    ClearTriggers();
    mNextID = nextID;
    mRemoved = std::move(removed);
    mTriggers = std::move(lists);
}

}  // namespace Sim
