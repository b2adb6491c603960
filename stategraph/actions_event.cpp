#include "stategraph/actions_event.h"

#include <strings.h>
#include <cmath>
#include <vector>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "sim/game_item.h"
#include "sim/game_item_info.h"
#include "sim/game_item_manager.h"
#include "sim/game_item_services.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/simulation.h"
#include "stategraph/state_graph_state.h"
#include "stategraph/transition.h"

namespace Sim {

namespace {

StateGraph::cStateGraphState* GraphOf(const cGameItem* item)
{
    return item ? dynamic_cast<StateGraph::cStateGraphState*>(item->GetStateGraph()) : nullptr;
}

}  // namespace

// Generic events.

void cGenEventAction::Do(const Context& context) const
{
    if (cGameItem* item = context.mGameItem) {
        cSimulation* sim = item->GetSimulation();
        if (!sim || !sim->GetEventManager()) return;
        const cItemPhysics* physics = item->GetPhysicsObject();
        const Vect2 position = physics ? physics->mPosition : Vect2(0.0f, 0.0f);
        cGenericEvent event(sim, item->GetGUID(), position, ItemEventName(*item), mOffset, mRotation, mFlip, mBone);
        sim->GetEventManager()->AddEvent(event);
    } else if (cSimulation* sim = context.mSimulation) {
        if (!sim->GetEventManager()) return;
        cGenericEvent event(sim, 0, Vect2(0.0f, 0.0f), mName, mOffset, mRotation, mFlip, mBone);
        sim->GetEventManager()->AddEvent(event);
    }
}

SimAction* cGenEventAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    return ReadFields(lua, new cGenEventAction());
}

SimAction* cGenEventAction::ReadFields(LuaObject& lua, cGenEventAction* action)
{
    lua.GetStringHash("name", action->mName);
    lua.GetStringHash("bone", action->mBone);
    lua.GetVector2("offset", action->mOffset.x, action->mOffset.y);
    LuaHelper::GetValue(lua, "rotation", action->mRotation);
    lua.GetBool("flip", action->mFlip);
    return action;
}

// State-graph events to other items.

void cSendEventAction::Do(const Context& context) const
{
    cGameItem* sender = context.mGameItem;
    if (!sender) return;
    cSimulation* sim = context.mSimulation ? context.mSimulation : sender->GetSimulation();
    if (!sim || !sim->GetGameItemManager()) return;
    cGameItemManager* items = sim->GetGameItemManager();

    if (mTargetType != TARGET_PLATFORM_ENEMIES) {
        const sGameItemInfo& info = sender->GetGameItemInfo();
        const uint32_t guid = mTargetType == TARGET_POUNCE_TARGET ? info.mPounceTarget : info.mCollectedBy;
        if (cGameItem* receiver = items->GetGameItemByGUID(guid))
            if (cItemStateGraph* graph = receiver->GetStateGraph()) graph->ProcessEvent(mEvent);
        return;
    }

    const cItemPhysics* senderPhysics = sender->GetPhysicsObject();
    if (!senderPhysics) return;
    const Vect2 from = senderPhysics->mPosition;
    // Receivers may spawn or retire items while they handle the event, so walk
    // a snapshot of GUIDs rather than the list itself.
    std::vector<uint32_t> guids;
    guids.reserve(items->GetActiveList().size());
    for (const auto& item : items->GetActiveList()) guids.push_back(item->GetGUID());

    for (uint32_t guid : guids) {
        cGameItem* receiver = items->GetGameItemByGUID(guid);
        if (!receiver || receiver == sender) continue;
        const cItemPhysics* physics = receiver->GetPhysicsObject();
        if (!physics) continue;
        const float dx = physics->mPosition.x - from.x;
        const float dy = physics->mPosition.y - from.y;
        if (!(dx * dx + dy * dy < mRange * mRange)) continue;
        if (mCheckFacing && !physics->IsFacingPoint(from)) continue;
        if (receiver->mTeam != sender->mTeam) {
            if (mSameTeam) continue;
        } else if (mOtherTeam) {
            continue;
        }
        cItemStateGraph* graph = receiver->GetStateGraph();
        float delay = mDeferredTime;
        bool now = false;
        if (std::fabs(mDeferredTimeNoise) >= 1e-6f) {
            delay += mDeferredTimeNoise * sim->GetRng().GetNormalSingle(0.0f, 1.0f);
            now = delay < 0.0f;
        }
        if (!graph) continue;
        if (now || std::fabs(delay) < 1e-6f) {
            graph->ProcessEvent(mEvent);
        } else if (auto* state = dynamic_cast<StateGraph::cStateGraphState*>(graph)) {
            state->ProcessDeferredEvent(mEvent, delay);
        }
    }
}

SimAction* cSendEventAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cSendEventAction();
    lua.GetStringHash("event", action->mEvent);
    std::string target;
    lua.GetString("target", target);
    if (strcasecmp(target.c_str(), "pouncetarget") == 0)
        action->mTargetType = TARGET_POUNCE_TARGET;
    else if (strcasecmp(target.c_str(), "collector") == 0)
        action->mTargetType = TARGET_COLLECTOR;
    else
        action->mTargetType = TARGET_PLATFORM_ENEMIES;
    LuaHelper::GetValue(lua, "deferredtime", action->mDeferredTime);
    LuaHelper::GetValue(lua, "deferredtimenoise", action->mDeferredTimeNoise);
    LuaHelper::GetValue(lua, "range", action->mRange);
    lua.GetBool("sameteam", action->mSameTeam);
    lua.GetBool("otherteam", action->mOtherTeam);
    lua.GetBool("checkfacing", action->mCheckFacing);
    return action;
}

// The item's own state graph.

void cSendStateGraphEventAction::Do(const Context& context) const
{
    if (context.mGameItem)
        if (cItemStateGraph* graph = context.mGameItem->GetStateGraph()) graph->ProcessEvent(mEvent);
}

SimAction* cSendStateGraphEventAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cSendStateGraphEventAction();
    lua.GetStringHash("event", action->mEvent);
    return action;
}

void cGoToStateAction::Do(const Context& context) const
{
    StateGraph::cStateGraphState* state = GraphOf(context.mGameItem);
    if (!state) return;
    StateGraph::sDestinationInfo info;
    info.mSkipExitActions = false;
    info.mSourceStateHash = state->GetCurrentStateHash();
    info.mDestinationHash = mState;
    info.mSourceFileHash = mSourceFile;
    info.mSourceLine = mSourceLine;
    StateGraph::sTransitionLogItem log;
    log.mSourceFileHash = mSourceFile;
    log.mSourceLine = mSourceLine;
    log.mTaken = true;
    log.mDestinationHash = mState;
    state->AddToTransitionLog(log);
    state->GoToState(info);
}

SimAction* cGoToStateAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cGoToStateAction();
    lua.GetStringHash("state", action->mState);
    lua.GetStringHash("source_file", action->mSourceFile);
    LuaHelper::GetValue(lua, "source_file_line", action->mSourceLine);
    return action;
}

void cAddTagWatchAction::Do(const Context& context) const
{
    if (StateGraph::cStateGraphState* state = GraphOf(context.mGameItem)) state->AddTagWatch(mTag, mEvent);
}

SimAction* cAddTagWatchAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cAddTagWatchAction();
    lua.GetStringHash("tag", action->mTag);
    lua.GetStringHash("event", action->mEvent);
    return action;
}

void cPlayOverrideAnimAction::Do(const Context& context) const
{
    if (StateGraph::cStateGraphState* state = GraphOf(context.mGameItem)) state->PlayOverrideAnim(mAnimation);
}

SimAction* cPlayOverrideAnimAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cPlayOverrideAnimAction();
    lua.GetStringHash("anim", action->mAnimation);
    return action;
}

SimAction* cBreakpointAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new cBreakpointAction();
    lua.GetString("name", action->mName);
    return action;
}

void LogAction::Do(const Context&) const
{
    // The text is data: an argument, never the format.
    db::Log(db::GAME_ID, "SCRIPT LOG: %s", mText.c_str());
}

SimAction* LogAction::ParseLua(LuaObject& lua, LevelResourceTracker*)
{
    auto* action = new LogAction();
    lua.GetString("string", action->mText);
    return action;
}

}  // namespace Sim
