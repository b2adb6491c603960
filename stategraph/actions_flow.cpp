#include "stategraph/actions_flow.h"

#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "foundation/value_store.h"
#include "sim/game_item.h"
#include "sim/game_item_info.h"
#include "sim/game_item_manager.h"
#include "sim/game_item_services.h"
#include "sim/simulation.h"
#include "stategraph/action_factory.h"
#include "stategraph/state_graph.h"
#include "stategraph/state_graph_state.h"
#include "stategraph/trigger_spawner.h"

namespace Sim {

namespace {

constexpr uint32_t kNoGUID = 0xFFFFFFFFu;
// Deeper chains than this are cut when read: the reader recurses per node.
constexpr int kMaxSequenceNodes = 256;

cGameItem* FindItem(const cSimulation* sim, uint32_t guid)
{
    if (!sim || !sim->GetGameItemManager()) return nullptr;
    return sim->GetGameItemManager()->GetGameItemByGUID(guid);
}

}  // namespace

// Select context.

void SelectContextAction::Do(const Context& context) const
{
    Context q = context;
    cSimulation* sim = context.mSimulation;
    cGameItem* item = context.mGameItem;
    const auto runWith = [&](cGameItem* x) {
        q.mGameItem = x;
        q.mValStore = x;
        mActions.Do(q);
    };
    const auto runByGUID = [&](const cSimulation* where, uint32_t guid) {
        if (cGameItem* found = FindItem(where, guid)) runWith(found);
    };
    switch (mSelector) {
        case 1:
            q.mValStore = sim;
            mActions.Do(q);
            return;
        case 2: {
            if (!context.mValStore) break;
            uint32_t guid = kNoGUID;
            context.mValStore->GetInteger(Util::HashI(mValueName.c_str()), guid);
            runWith(FindItem(sim, guid));
            return;
        }
        case 3:
        case 5: {
            if (!sim || !sim->GetGameItemManager()) break;
            std::vector<cGameItem*> tagged;
            sim->GetGameItemManager()->GetCharactersBySpawnTag(mSpawnTag, tagged);
            for (cGameItem* x : tagged) runWith(x);
            return;
        }
        case 4:
            if (!sim) break;
            for (unsigned i = 0; i < sim->GetPlayerCount(); ++i) runWith(sim->GetCharacterByPlayerIndex(i));
            return;
        case 6:
            if (!item) break;
            runByGUID(item->GetSimulation(), item->GetGameItemInfo().mCollectedBy);
            return;
        case 7:
            if (!item) break;
            runByGUID(sim ? sim : item->GetSimulation(), item->mOwnerGUID);
            return;
        case 8:
        case 9: {
            const cItemGrapple* grapple = item ? item->GetGrappleInterface() : nullptr;
            if (!grapple) break;
            const uint32_t guid = mSelector == 8 ? grapple->GetGrappleeGUID(unsigned(mSlot)) : grapple->GetGrapplerGUID();
            runByGUID(sim ? sim : item->GetSimulation(), guid);
            return;
        }
        case 10:
            if (sim && unsigned(mSlot) < sim->GetPlayerCount())
                runWith(sim->GetCharacterByPlayerIndex(unsigned(mSlot)));
            return;
        case 11: {
            const cItemCombat* combat = item ? item->GetCombatInterface() : nullptr;
            if (combat) runByGUID(item->GetSimulation(), combat->mLastAttackerHitGUID);
            return;
        }
        default:
            break;
    }
    mActions.Do(q);
}

SimAction* SelectContextAction::ParseLua(LuaObject& lua, LevelResourceTracker* tracker)
{
    auto* action = new SelectContextAction();
    LuaHelper::GetValue(lua, "Selector", action->mSelector);
    lua.GetString("Value", action->mValueName);
    LuaHelper::GetValue(lua, "slot", action->mSlot);
    std::string tag;
    lua.GetString("Tag", tag);
    action->mSpawnTag = Util::Hash(tag.c_str());
    if (lua.PushTable("Actions")) {
        action->mActions.LoadLua(lua, tracker, false);
        lua.PopTable();
    }
    return action;
}

// If then else.

void IfThenElseAction::Do(const Context& context) const
{
    if (mCondition.Evaluate(context))
        mThenActions.Do(context);
    else
        mElseActions.Do(context);
}

SimAction* IfThenElseAction::ParseLua(LuaObject& lua, LevelResourceTracker* tracker)
{
    auto* action = new IfThenElseAction();
    if (lua.PushTable("condition")) {
        action->mCondition.LoadLua(lua);
        lua.PopTable();
    }
    if (lua.PushTable("ifactions")) {
        action->mThenActions.LoadLua(lua, tracker, false);
        lua.PopTable();
    }
    if (lua.PushTable("elseactions")) {
        action->mElseActions.LoadLua(lua, tracker, false);
        lua.PopTable();
    }
    return action;
}

// Random choice.

size_t RandomAction::Choose(double u) const
{
    float total = 0.0f;
    for (float w : mWeights) total += w;
    double r = double(total) * u;
    for (size_t i = 0; i < mWeights.size(); ++i) {
        r -= double(mWeights[i]);
        if (r <= 0.0) return i;
    }
    return 0;
}

void RandomAction::Do(const Context& context) const
{
    if (mActions.size() == 0) return;
    double u = 0.0;
    // One step of the generator, scaled as the weighted transitions scale it.
    if (context.mSimulation) u = double(context.mSimulation->GetRng().Next()) / 4294967291.0;
    mActions.GetAction(unsigned(Choose(u)))->Do(context);
}

SimAction* RandomAction::ParseLua(LuaObject& lua, LevelResourceTracker* tracker)
{
    auto* action = new RandomAction();
    SimActionFactory* factory = SimActionFactory::mTheFactory;
    if (!factory || !lua.PushTable("actions")) return action;
    if (lua.PushIterator()) {
        do {
            if (lua.GetCurrentType() != LuaObject::TYPE_TABLE) continue;
            float weight = 1.0f;
            LuaHelper::GetValue(lua, "randomweight", weight);
            if (SimAction* candidate = factory->CreateFromLua(lua, tracker)) {
                action->mActions.AddAction(candidate);
                action->mWeights.push_back(weight);
            }
        } while (lua.IterNext());
        lua.PopIterator();
    }
    lua.PopTable();
    return action;
}

// Timed sequence.

cTimedSequenceAction::~cTimedSequenceAction()
{
    // Unlink iteratively so a long chain does not recurse in destructors.
    std::unique_ptr<TimedActions> node = std::move(mHead);
    while (node) node = std::move(node->mNext);
}

const cTimedSequenceAction::TimedActions* cTimedSequenceAction::GetTimedActions(unsigned index) const
{
    const TimedActions* node = mHead.get();
    for (unsigned i = 0; node && i < index; ++i) node = node->mNext.get();
    return node;
}

void cTimedSequenceAction::Do(const Context& context) const
{
    ExecuteSequence(context, 0);
}

void cTimedSequenceAction::ActivateSequence(const Context& context, unsigned index) const
{
    if (const TimedActions* node = GetTimedActions(index)) node->mActions.Do(context);
}

void cTimedSequenceAction::ExecuteSequence(const Context& context, unsigned index) const
{
    const TimedActions* node = GetTimedActions(index);
    if (!node || !context.mSimulation) return;
    if (cTriggerSpawner* spawner = cTriggerSpawner::Find(context.mSimulation))
        spawner->SpawnTimedTrigger(*this, index, unsigned(node->mTicks), node->mTriggerCount);
}

SimAction* cTimedSequenceAction::ParseLua(LuaObject& lua, LevelResourceTracker* tracker)
{
    auto* action = new cTimedSequenceAction();
    std::unique_ptr<TimedActions>* slot = &action->mHead;
    int depth = 0;
    const char* key = "Sequence";
    while (lua.PushTable(key)) {
        ++depth;
        if (depth > kMaxSequenceNodes) {
            db::Log(db::GAME_ID, "timedseq: more than %d nodes; the rest is ignored", kMaxSequenceNodes);
            lua.PopTable();
            --depth;
            break;
        }
        auto node = std::make_unique<TimedActions>();
        LuaHelper::GetValue(lua, "Ticks", node->mTicks);
        LuaHelper::GetValue(lua, "TriggerCount", node->mTriggerCount);
        if (lua.PushTable("Actions")) {
            node->mActions.LoadLua(lua, tracker, false);
            lua.PopTable();
        }
        *slot = std::move(node);
        slot = &(*slot)->mNext;
        key = "Next";
    }
    while (depth-- > 0) lua.PopTable();
    return action;
}

// Common actions.

void cDoCommonActions::Do(const Context& context) const
{
    if (!context.mGameItem) return;
    const auto* state = dynamic_cast<const StateGraph::cStateGraphState*>(context.mGameItem->GetStateGraph());
    if (!state) return;
    if (const StateGraph::cStateGraph* graph = state->GetStateGraph()) graph->DoCommonActions(mName, context);
}

SimAction* cDoCommonActions::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cDoCommonActions();
    std::string name;
    if (lua.GetString("name", name)) action->mName = Util::HashI(name.c_str());
    return action;
}

}  // namespace Sim
