#include "stategraph/state_graph.h"

#include <algorithm>
#include <cmath>

#include "foundation/hash.h"
#include "sim/game_item.h"
#include "sim/sim_trace.h"
#include "sim/simulation.h"
#include "stategraph/state_graph_state.h"

namespace StateGraph {

namespace {

// What a state without substates plays: nothing, for one second.
const sSubState& EmptySubState()
{
    static const sSubState kEmpty("", PLAY_MODE_ONCE, 1.0f);
    return kEmpty;
}

void InsertSorted(std::vector<unsigned>& tags, unsigned tag)
{
    const auto it = std::lower_bound(tags.begin(), tags.end(), tag);
    if (it == tags.end() || *it != tag) tags.insert(it, tag);
}

}  // namespace

// ---- substates

sSubState::sSubState(const char* anim, ePlayMode mode, float duration, std::unique_ptr<Sim::Condition> condition)
    : mAnimHash(Util::HashI(anim)), mCondition(std::move(condition)), mPlayMode(mode), mDuration(duration)
{
}

sSubState::~sSubState()
{
    for (auto& entry : mAtTimeActions) delete entry.second;
}

void sSubState::InsertDiscontinuity(std::unique_ptr<sDiscontinuity> record)
{
    // Before every record of equal time: later additions run first.
    const auto it =
        std::lower_bound(mDiscontinuities.begin(), mDiscontinuities.end(), record->mTime,
                         [](const std::unique_ptr<sDiscontinuity>& d, float time) { return d->mTime < time; });
    mDiscontinuities.insert(it, std::move(record));
}

void sSubState::AddTimeTag(const char* tag, float start, float end)
{
    const uint32_t hash = Util::HashI(tag);
    mTimeTags.push_back({hash, start, end});
    std::stable_sort(mTimeTags.begin(), mTimeTags.end(),
                     [](const sTimeTag& a, const sTimeTag& b) { return a.mStart < b.mStart; });
    InsertDiscontinuity(std::make_unique<sTimeTagStartDisc>(start, hash));
    InsertDiscontinuity(std::make_unique<sTimeTagEndDisc>(end, hash));
}

void sSubState::AddAtTimeAction(float time, Sim::SimAction* action)
{
    if (!action) return;
    mAtTimeActions.emplace_back(time, action);
    std::stable_sort(mAtTimeActions.begin(), mAtTimeActions.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    InsertDiscontinuity(std::make_unique<sTimeActionDisc>(time, action));
}

void sSubState::AddConditionTag(const char* tag, std::unique_ptr<Sim::Condition> condition, float start, float end)
{
    mConditionTags.push_back({start, end, Util::HashI(tag), std::move(condition)});
}

void sSubState::sTimeActionDisc::Process(cStateGraphState*, const Sim::Context& context) const
{
    mAction->Do(context);
}

void sSubState::sTimeTagStartDisc::Process(cStateGraphState* component, const Sim::Context&) const
{
    component->AddCachedTag(mTag);
}

void sSubState::sTimeTagEndDisc::Process(cStateGraphState* component, const Sim::Context&) const
{
    component->RemoveCachedTag(mTag);
}

// ---- event handlers

cEventHandler::cEventHandler(const char* name) : mEventName(name ? name : ""), mEventHash(Util::HashI(name)) {}

bool cEventHandler::OnEvent(cStateGraphState* component, const Sim::Context& context, sDestinationInfo& info,
                            bool doTransitions) const
{
    mActions.Do(context);
    if (!doTransitions) return false;
    for (const cTransition* transition : mTransitions)
        if (transition->Evaluate(component, context, info)) return true;
    return false;
}

// ---- states

cState::cState(const char* name, const char* sourceFile, unsigned line)
    : mNameHash(Util::HashI(name)), mSourceFileHash(Util::HashI(sourceFile)), mSourceLine(line)
{
}

cState::~cState() = default;

void cState::AddSubState(sSubState* subState)
{
    if (!subState) return;
    if (!subState->mConditionTags.empty()) mHasConditionTags = true;
    mSubStates.emplace_back(subState);
}

void cState::AddTag(const char* tag)
{
    mTags.push_back(Util::HashI(tag));
    std::sort(mTags.begin(), mTags.end());
}

void cState::AddEvent(Sim::eEventSource source, cEventHandler* handler)
{
    if (handler) mEvents[{source, handler->mEventHash}].reset(handler);
}

const sSubState& cState::GetSubState(unsigned index) const
{
    return index < mSubStates.size() ? *mSubStates[index] : EmptySubState();
}

unsigned cState::PickSubState(const Sim::Context& context) const
{
    for (unsigned i = 0; i < mSubStates.size(); ++i) {
        const Sim::Condition* condition = mSubStates[i]->mCondition.get();
        if (!condition || condition->Evaluate(context)) return i;
    }
    return 0;
}

void cState::DoStartActions(const Sim::Context& context, bool isNewState) const
{
    mEnterActions.Do(context);
    if (isNewState) mNewEnterActions.Do(context);
    if (context.mGameItem) context.mGameItem->OnEnterNewState();
}

void cState::DoExitActions(const Sim::Context& context) const
{
    mExitActions.Do(context);
    if (context.mGameItem) context.mGameItem->OnExitState();
}

bool cState::CheckList(const std::vector<cTransition*>& list, cStateGraphState* c, const Sim::Context& context,
                       sDestinationInfo& info)
{
    for (const cTransition* transition : list)
        if (transition->Evaluate(c, context, info)) return true;
    return false;
}

bool cState::CheckStartTransitions(cStateGraphState* c, const Sim::Context& context, sDestinationInfo& info) const
{
    return CheckList(mStartTransitions, c, context, info);
}

bool cState::CheckInstantTransitions(cStateGraphState* c, const Sim::Context& context, sDestinationInfo& info) const
{
    return CheckList(mInstantTransitions, c, context, info);
}

bool cState::CheckAtEndTransitions(cStateGraphState* c, const Sim::Context& context, sDestinationInfo& info) const
{
    return CheckList(mEndTransitions, c, context, info);
}

bool cState::DoActionsAndTransitions(cStateGraphState* c, const Sim::Context& context, unsigned subState,
                                     float& timeInState, float& dt, sDestinationInfo& info) const
{
    const float t0 = timeInState;
    const float windowEnd = t0 + dt;
    if (CheckInstantTransitions(c, context, info)) {
        c->EvaluateTagWatches();
        dt = 0.0f;
        return true;
    }
    c->EvaluateTagWatches();
    if (dt > 0.0f) {
        const auto& records = GetSubState(subState).mDiscontinuities;
        auto it = std::lower_bound(
            records.begin(), records.end(), t0,
            [](const std::unique_ptr<sSubState::sDiscontinuity>& d, float time) { return d->mTime < time; });
        // A record at the window's start fired in the previous window, except at time 0.
        if (std::fabs(t0) >= 0.000001f)
            while (it != records.end() && (*it)->mTime == t0) ++it;
        const uint32_t entries = c->GetEntryCount();
        for (; it != records.end() && (*it)->mTime <= windowEnd; ++it) {
            (*it)->Process(c, context);
            // An action moved the item: the records and the time of the state
            // it left no longer apply. The next pass tests the new state.
            if (c->GetEntryCount() != entries) {
                dt = 0.0f;
                return true;
            }
            if (CheckInstantTransitions(c, context, info)) {
                c->EvaluateTagWatches();
                dt = 0.0f;
                return true;
            }
            c->EvaluateTagWatches();
        }
    }
    timeInState = windowEnd;
    return false;
}

bool cState::ProcessEvent(cStateGraphState* c, Sim::eEventSource source, uint32_t eventHash,
                          const Sim::Context& context, const cStateGraph* graph, sDestinationInfo& info) const
{
    bool r = false;
    bool graphTransitions = true;
    const auto it = mEvents.find({source, eventHash});
    if (it != mEvents.end()) {
        const cEventHandler& handler = *it->second;
        r = handler.OnEvent(c, context, info, true);
        if (handler.mConsumes) return r;
        graphTransitions = !r;
    }
    if (graph && graph->ProcessEvent(c, source, eventHash, context, info, graphTransitions)) {
        if (info.mDestinationHash != 0) mDefaultEventTransitionActions.Do(context);
        return true;
    }
    return r;
}

void cState::UpdateTagCache(const Sim::Context&, float time, unsigned subState, std::vector<unsigned>& out) const
{
    out = mTags;
    if (subState < mSubStates.size()) {
        for (const sSubState::sTimeTag& tag : mSubStates[subState]->mTimeTags) {
            if (tag.mStart > time) break;
            if (tag.mEnd >= time) InsertSorted(out, tag.mTag);
        }
    }
    if (mOwnerGraph)
        for (unsigned tag : mOwnerGraph->mGraphTags.m_tags) InsertSorted(out, tag);
}

bool cState::CheckConditionTag(const Sim::Context& context, uint32_t tag, unsigned subState, float time) const
{
    if (subState >= mSubStates.size()) return false;
    for (const sSubState::sConditionTag& entry : mSubStates[subState]->mConditionTags) {
        if (entry.mTag != tag || entry.mStart > time) continue;
        if (entry.mEnd >= 0.0f && entry.mEnd < time) continue;
        if (!entry.mCondition || entry.mCondition->Evaluate(context)) return true;
    }
    return false;
}

bool cState::HasTag(const Sim::Context& context, uint32_t tag, float time, unsigned subState) const
{
    if (std::binary_search(mTags.begin(), mTags.end(), tag)) return true;
    if (subState >= mSubStates.size()) return false;
    const sSubState& sub = *mSubStates[subState];
    for (const sSubState::sTimeTag& entry : sub.mTimeTags)
        if (entry.mTag == tag && entry.mStart <= time && time <= entry.mEnd) return true;
    for (const sSubState::sConditionTag& entry : sub.mConditionTags)
        if (entry.mTag == tag && (!entry.mCondition || entry.mCondition->Evaluate(context))) return true;
    return false;
}

std::string cState::GetTagString(const Sim::Context&, float time, unsigned subState) const
{
    std::string out;
    for (unsigned tag : mTags) out.append(Util::LookUpHash(tag)).append(" ");
    out += "( ";
    if (subState < mSubStates.size())
        for (const sSubState::sTimeTag& entry : mSubStates[subState]->mTimeTags)
            if (entry.mStart <= time && time <= entry.mEnd) out.append(Util::LookUpHash(entry.mTag)).append(" ");
    out += " )";
    out += " {";
    if (mOwnerGraph)
        for (unsigned tag : mOwnerGraph->mGraphTags.m_tags) out.append(Util::LookUpHash(tag)).append(" ");
    out += "}";
    return out;
}

// ---- graphs

cStateGraph::cStateGraph(const char* name, const char* tableName)
    : mTableName(tableName ? tableName : ""), mName(name ? name : ""), mGraphHash(Util::HashI(name))
{
}

cStateGraph::~cStateGraph()
{
    // States refer to the transitions: they go first.
    mStates.clear();
    mDefaultEvents.clear();
}

void cStateGraph::AddState(cState* state)
{
    if (!state) return;
    state->mOwnerGraph = this;
    mStates[state->mNameHash].reset(state);
}

void cStateGraph::AddEvent(Sim::eEventSource source, cEventHandler* handler)
{
    if (handler) mDefaultEvents[{source, handler->mEventHash}].reset(handler);
}

void cStateGraph::AddCommonActions(unsigned nameHash, Sim::ActionContainer* actions)
{
    if (actions) mCommonActions[nameHash].reset(actions);
}

namespace {
bool TransitionBefore(const std::unique_ptr<cTransition>& t, std::pair<uint32_t, uint32_t> key)
{
    return std::make_pair(t->GetSourceFileHash(), t->GetSourceLine()) < key;
}
}  // namespace

void cStateGraph::AddTransition(cTransition* transition)
{
    if (!transition) return;
    const auto key = std::make_pair(transition->GetSourceFileHash(), transition->GetSourceLine());
    const auto it = std::lower_bound(mTransitions.begin(), mTransitions.end(), key, TransitionBefore);
    mTransitions.emplace(it, transition);
}

cTransition* cStateGraph::GetTransition(uint32_t fileHash, uint32_t line) const
{
    const auto key = std::make_pair(fileHash, line);
    const auto it = std::lower_bound(mTransitions.begin(), mTransitions.end(), key, TransitionBefore);
    if (it == mTransitions.end() || (*it)->GetSourceFileHash() != fileHash || (*it)->GetSourceLine() != line)
        return nullptr;
    return it->get();
}

const cState* cStateGraph::GetState(uint32_t stateHash) const
{
    const auto it = mStates.find(stateHash);
    return it == mStates.end() ? nullptr : it->second.get();
}

bool cStateGraph::ProcessEvent(cStateGraphState* c, Sim::eEventSource source, uint32_t eventHash,
                               const Sim::Context& context, sDestinationInfo& info, bool doTransitions) const
{
    const auto it = mDefaultEvents.find({source, eventHash});
    if (it == mDefaultEvents.end()) return false;
    return it->second->OnEvent(c, context, info, doTransitions);
}

void cStateGraph::DoCommonActions(unsigned nameHash, const Sim::Context& context) const
{
    const auto it = mCommonActions.find(nameHash);
    if (it != mCommonActions.end()) it->second->Do(context);
}

}  // namespace StateGraph
