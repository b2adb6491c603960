#include "stategraph/state_graph_state.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app_messages/messages.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/game_item_manager.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/simulation.h"
#include "animation/animation.h"
#include "animation/working_set.h"
#include "stategraph/state_graph_manager.h"

namespace StateGraph {

namespace {
constexpr uint32_t kTimeInState = Util::StaticInitHash("timeinstate");
constexpr uint32_t kTimeInStateWithLooping = Util::StaticInitHash("timeinstatewithlooping");
constexpr uint32_t kStateKey = Util::StaticInitHash("state");
constexpr size_t kMaxRecentEvents = 11;
}  // namespace

cStateGraphState::cStateGraphState(Sim::cGameItem* owner) : cItemStateGraph(owner)
{
    if (owner) mContext = Sim::Context(*owner);
}

// ---- lookups

const cStateGraph* cStateGraphState::ResolveGraph(uint32_t hash, sCached<cStateGraph>& cache) const
{
    if (hash == 0) return nullptr;
    const uint32_t generation = cStateGraphManager::GetGeneration();
    if (cache.mPointer && cache.mHash == hash && cache.mGeneration == generation) return cache.mPointer;
    const cStateGraphManager* manager = cStateGraphManager::s_instance;
    cache.mPointer = manager ? manager->GetStateGraph(hash) : nullptr;
    cache.mHash = hash;
    cache.mGeneration = generation;
    return cache.mPointer;
}

const cStateGraph* cStateGraphState::GetStateGraph() const
{
    return ResolveGraph(mCurrentStateGraphHash, mCachedGraph);
}

const cStateGraph* cStateGraphState::GetStateGraphOverride() const
{
    return ResolveGraph(mStateGraphOverrideHash, mCachedOverrideGraph);
}

void cStateGraphState::DropCaches() const
{
    mCachedGraph = {};
    mCachedOverrideGraph = {};
    mCachedState = {};
}

void cStateGraphState::SetStateGraphOverride(unsigned graphHash)
{
    mStateGraphOverrideHash = graphHash;
    DropCaches();
}

const cState* cStateGraphState::GetState(uint32_t stateHash) const
{
    if (mStateGraphOverrideHash != 0)
        if (const cStateGraph* graph = GetStateGraphOverride())
            if (const cState* state = graph->GetState(stateHash)) return state;
    const cStateGraph* graph = GetStateGraph();
    return graph ? graph->GetState(stateHash) : nullptr;
}

const cState* cStateGraphState::GetState() const
{
    if (mPlayingOverride) return nullptr;
    const uint32_t generation = cStateGraphManager::GetGeneration();
    if (mCachedState.mPointer && mCachedState.mHash == mCurrentStateHash && mCachedState.mGeneration == generation)
        return mCachedState.mPointer;
    const cState* state = GetState(mCurrentStateHash);
    mCachedState = {state, mCurrentStateHash, generation};
    return state;
}

bool cStateGraphState::GetValue(unsigned key, cVariant& value) const
{
    if (key == kTimeInState) {
        value.SetNumber(mTimeInState);
        return true;
    }
    if (key == kTimeInStateWithLooping) {
        value.SetNumber(mTimeInStateWithLooping);
        return true;
    }
    return false;
}

void cStateGraphState::Reset()
{
    DropCaches();
}

// ---- driving

void cStateGraphState::Update(float dt)
{
    const Sim::cItemGrapple* grapple = mOwner ? mOwner->GetGrappleInterface() : nullptr;
    if (grapple && grapple->IsGrappled()) return;
    AdvanceTime(dt);
    for (sEventRec& rec : mRecentEvents) rec.mAge += dt;
    mRecentEvents.erase(std::remove_if(mRecentEvents.begin(), mRecentEvents.end(),
                                       [](const sEventRec& rec) { return rec.mAge > 1.0f; }),
                        mRecentEvents.end());
}

void cStateGraphState::AdvanceTime(float dt)
{
    AdvanceTime(dt, 0);
}

void cStateGraphState::AdvanceTime(float dt, int depth)
{
    if (const Sim::cItemGrapple* grapple = mOwner ? mOwner->GetGrappleInterface() : nullptr) {
        const bool wasGrappled = grapple->IsGrappled();
        if (depth >= kMaxGrappleDepth) {
            db::Log(db::GAME_ID, "grapple chain deeper than %d; its grapplees are not advanced", kMaxGrappleDepth);
        } else {
            for (unsigned slot = 0; slot < 2; ++slot) {
                // Re-read per slot: a grapplee's actions may change the owner's components.
                grapple = mOwner->GetGrappleInterface();
                if (!grapple) break;
                Sim::cGameItem* held = mOwner->FindItem(grapple->GetGrappleeGUID(slot));
                auto* component = held ? dynamic_cast<cStateGraphState*>(held->GetStateGraph()) : nullptr;
                if (component && component != this) component->AdvanceTime(dt, depth + 1);
            }
        }
        grapple = mOwner->GetGrappleInterface();
        if (!wasGrappled && grapple && grapple->IsGrappled()) return;
    }
    for (int pass = 0; pass < kMaxPasses; ++pass)
        if (!DoUpdate(dt)) break;
    FireDueDeferredEvents();
}

void cStateGraphState::FireDueDeferredEvents()
{
    const Sim::cSimulation* simulation = mContext.mSimulation;
    // A handler that advances this item again (a frame synch) must not fire
    // the entry being processed a second time.
    if (!simulation || mFiringDeferred) return;
    mFiringDeferred = true;
    size_t i = 0;
    while (i < mDeferredEvents.size()) {
        if (!(mDeferredEvents[i].mDeadline < simulation->GetSimTime())) {
            ++i;
            continue;
        }
        const uint32_t event = mDeferredEvents[i].mEvent;
        ProcessEvent(Sim::EVENT_SOURCE_SELF, event);
        // Removed only now, so a request for the same event made by its own
        // handlers finds this entry and is dropped with it.
        if (i < mDeferredEvents.size() && mDeferredEvents[i].mEvent == event)
            mDeferredEvents.erase(mDeferredEvents.begin() + std::ptrdiff_t(i));
    }
    mFiringDeferred = false;
}

bool cStateGraphState::DoUpdate(float& dt)
{
    mTimeInStateWithLooping += dt;
    if (mPlayingOverride) {
        mTimeInState += dt;
        return false;
    }
    const cState* state = GetState();
    if (!state) {
        db::Log(db::GAME_ID, "STATE NOT FOUND: %s in %s", Util::LookUpHash(mCurrentStateHash),
                Util::LookUpHash(mCurrentStateGraphHash));
        return false;
    }
    const float duration = state->GetDuration(mSubStateIndex);
    sDestinationInfo info;
    if (state->DoActionsAndTransitions(this, mContext, mSubStateIndex, mTimeInState, dt, info)) {
        dt = 0.0f;
        mFirstUpdateInState = false;
        GoToState(info);
        return true;
    }
    if (mTimeInState <= duration) {
        mFirstUpdateInState = false;
        return false;
    }
    // The substate has run out. The state may have changed under the actions,
    // so the end transitions are those of the state resolved now.
    const cState* current = GetState();
    const bool taken = current && current->CheckAtEndTransitions(this, mContext, info);
    dt = mTimeInState - duration;
    mFirstUpdateInState = false;
    if (!taken) return false;
    GoToState(info);
    return true;
}

void cStateGraphState::GoToState(unsigned stateHash)
{
    sDestinationInfo info;
    info.mDestinationHash = stateHash;
    info.mSourceStateHash = mCurrentStateHash;
    GoToState(info);
}

bool cStateGraphState::GoToState(sDestinationInfo& info)
{
    return GoToState(info, 0);
}

bool cStateGraphState::GoToState(sDestinationInfo& info, int nesting)
{
    if (info.mDestinationHash == 0) return false;
    if (info.mSourceStateHash != mCurrentStateHash) return false;
    const cState* destination = GetState(info.mDestinationHash);
    if (!destination) {
        std::string text = "Gameitem ";
        text += std::to_string(mOwner ? mOwner->GetGUID() : 0u);
        text += " (";
        const Sim::sGameItemAttributes* attributes = mOwner ? mOwner->GetAttributes() : nullptr;
        if (attributes) text += attributes->mName;
        text += ") Trying to transition to missing state ";
        text += Util::LookUpHash(info.mDestinationHash);
        text += " from state ";
        text += Util::LookUpHash(mCurrentStateHash);
        db::Log(db::GAME_ID, "%s", text.c_str());
        const Sim::cSimulation* simulation = mContext.mSimulation;
        if (const Sim::cGameItemManager* items = simulation ? simulation->GetGameItemManager() : nullptr) {
            sMessage message(MSG_StateGraphStateChange);
            message.mText = text;
            items->PostMessage(message);
        }
        return false;
    }
    const uint32_t source = info.mSourceStateHash;
    const bool isNewState = info.mDestinationHash != source;
    mPlayingOverride = false;
    mOverrideAnim = 0;
    if (!info.mSkipExitActions)
        if (const cState* current = GetState()) current->DoExitActions(mContext);

    // The exit actions may have moved the item or swapped its graphs.
    destination = GetState(info.mDestinationHash);
    if (!destination) return false;
    mSubStateIndex = destination->PickSubState(mContext);
    mTimeInState = 0.0f;
    mTagCacheValid = false;
    if (isNewState) mTimeInStateWithLooping = 0.0f;
    mCurrentStateHash = info.mDestinationHash;
    ++mEntryCount;
    mCachedState = {destination, mCurrentStateHash, cStateGraphManager::GetGeneration()};
    destination->DoStartActions(mContext, isNewState);
    mFirstUpdateInState = true;

    // Found again by hash: the enter actions may have unloaded graphs.
    const uint32_t entered = info.mDestinationHash;
    if (const cState* now = GetState(entered)) {
        if (now->CheckStartTransitions(this, mContext, info)) {
            if (info.mDestinationHash == entered) {
                db::Log(db::GAME_ID, "INFINITE START TRANSITION LOOP IN STATE %s", Util::LookUpHash(entered));
            } else if (nesting + 1 >= kMaxStartNesting) {
                db::Log(db::GAME_ID, "INFINITE START TRANSITION LOOP IN STATE %s", Util::LookUpHash(entered));
            } else {
                GoToState(info, nesting + 1);
            }
        }
    }
    return true;
}

void cStateGraphState::SynchFrame(cStateGraphState* other)
{
    if (!other) return;
    const float d = other->mTimeInState - mTimeInState;
    if (d > 0.0f)
        AdvanceTime(d);
    else if (d < 0.0f)
        other->AdvanceTime(-d);
}

// ---- events

bool cStateGraphState::ProcessEvent(Sim::eEventSource source, uint32_t eventHash)
{
    if (mRecentEvents.size() >= kMaxRecentEvents) mRecentEvents.erase(mRecentEvents.begin());
    mRecentEvents.push_back({eventHash, source, 0.0f});

    bool r = false;
    sDestinationInfo info;
    const cState* state = mPlayingOverride ? nullptr : GetState();
    if (state) {
        const cStateGraph* graph = mStateGraphOverrideHash != 0 ? GetStateGraphOverride() : GetStateGraph();
        r = state->ProcessEvent(this, source, eventHash, mContext, graph, info);
    } else if (mOverrideAnim != 0) {
        if (const cStateGraph* graph = GetStateGraph())
            r = graph->ProcessEvent(this, source, eventHash, mContext, info, true);
    }
    if (r) {
        if (info.mDestinationHash != 0) GoToState(info);
        return true;
    }
    if (mOwner && mOwner->IsPowerup()) {
        if (Sim::cGameItem* owner = mOwner->FindItem(mOwner->mOwnerGUID))
            if (auto* component = dynamic_cast<cStateGraphState*>(owner->GetStateGraph()))
                if (component != this) component->ProcessEvent(Sim::EVENT_SOURCE_POWERUP, eventHash);
    }
    return false;
}

void cStateGraphState::ProcessDeferredEvent(uint32_t eventHash, float delay)
{
    if (std::fabs(delay) < 0.000001f) {
        ProcessEvent(Sim::EVENT_SOURCE_SELF, eventHash);
        return;
    }
    const Sim::cSimulation* simulation = mContext.mSimulation;
    if (!simulation) return;
    const Sim::sSimTime& now = simulation->GetSimTime();
    Sim::sSimTime deadline = now + delay;
    // Before the clock's start the step count would wrap far into the future;
    // a negative fraction of step 0 still orders before every later time.
    const double seconds = double(now.GetSeconds()) + double(delay);
    if (seconds < 0.0) deadline = Sim::sSimTime(0, float(seconds));
    for (sDeferredEvent& entry : mDeferredEvents) {
        if (entry.mEvent != eventHash) continue;
        if (deadline < entry.mDeadline) entry.mDeadline = deadline;
        return;
    }
    mDeferredEvents.emplace_back(deadline, eventHash);
}

// ---- animation

void cStateGraphState::PlayOverrideAnim(uint32_t animHash)
{
    if (!mPlayingOverride)
        if (const cState* state = GetState()) state->DoExitActions(mContext);
    mSubStateIndex = 0;
    mTimeInState = 0.0f;
    mTimeInStateWithLooping = 0.0f;
    mTagCacheValid = false;
    mCurrentStateHash = 0;
    mCachedState = {};
    mFirstUpdateInState = true;
    mOverrideAnim = animHash;
    mPlayingOverride = true;
    ++mEntryCount;
}

bool cStateGraphState::GetAnimation(uint32_t& animHash, int32_t& playMode, bool& isOverride) const
{
    isOverride = mPlayingOverride;
    if (mPlayingOverride) {
        animHash = mOverrideAnim;
        playMode = PLAY_MODE_ONCE;
        return animHash != 0;
    }
    if (const cState* state = GetState()) {
        animHash = state->GetAnimHash(mSubStateIndex);
        playMode = state->GetAnimPlayMode(mSubStateIndex);
        return true;
    }
    animHash = 0;
    playMode = 0;
    return false;
}

Animation::cWorkingSet cStateGraphState::GetWorkingSet() const
{
    Animation::cWorkingSet set;
    if (!mOwner) return set;
    set.SetPreBank(mOwner->GetGameItemInfo().mSkillAnimBank);
    set.SetSourceBank(mOwner->GetCurrentAttributesHash());
    if (const Sim::sGameItemAttributes* attributes = mOwner->GetAttributes())
        set.mExtraFiles = attributes->mNoLoadSourceHashes;
    return set;
}

bool cStateGraphState::GetNamedTransform(unsigned symbolHash, Mat3x2& out) const
{
    if (!mOwner) return false;
    Mat3x2 base;
    mOwner->GetBaseMatrix(base);
    const Animation::cWorkingSet set = GetWorkingSet();
    uint32_t anim = 0;
    int32_t mode = 0;
    bool isOverride = false;
    GetAnimation(anim, mode, isOverride);
    const Animation::cAnimation* animation =
        mContext.mSimulation ? mContext.mSimulation->GetGameItemServices().GetAnimation(set, anim) : nullptr;
    if (!animation) return false;
    Mat3x2 result;
    if (animation->GetSymbolTransform(symbolHash, base, mTimeInState, Animation::ePlayMode(mode), result, 0, set)) {
        out = result;
        return true;
    }
    out = base;
    return false;
}

bool cStateGraphState::GetNamedPosition(unsigned symbolHash, Vect2& out) const
{
    Mat3x2 transform;
    if (!GetNamedTransform(symbolHash, transform)) return false;
    out = transform.Transform(Vect2(0.0f, 0.0f));
    return true;
}

// ---- tags

void cStateGraphState::MakeTagCacheValid() const
{
    if (mTagCacheValid) return;
    if (!mPlayingOverride)
        if (const cState* state = GetState()) state->UpdateTagCache(mContext, mTimeInState, mSubStateIndex, mTagCache);
    mTagCacheValid = true;
}

const std::vector<unsigned>& cStateGraphState::GetTagCache() const
{
    MakeTagCacheValid();
    return mTagCache;
}

bool cStateGraphState::HasTag(unsigned tag) const
{
    if (mPlayingOverride) return false;
    const cState* state = GetState();
    if (!state) return false;
    MakeTagCacheValid();
    if (std::binary_search(mTagCache.begin(), mTagCache.end(), tag)) return true;
    return state->HasConditionTags() && state->CheckConditionTag(mContext, tag, mSubStateIndex, mTimeInState);
}

bool cStateGraphState::HasAllTags(const TagSet& tags) const
{
    if (mPlayingOverride) return false;
    const cState* state = GetState();
    if (!state) return false;
    MakeTagCacheValid();
    for (unsigned tag : tags.m_tags) {
        if (std::binary_search(mTagCache.begin(), mTagCache.end(), tag)) continue;
        if (state->HasConditionTags() && state->CheckConditionTag(mContext, tag, mSubStateIndex, mTimeInState))
            continue;
        return false;
    }
    return true;
}

bool cStateGraphState::CheckForTag(unsigned key, unsigned tag, bool& out) const
{
    if (key != kStateKey) return false;
    out = HasTag(tag);
    return true;
}

void cStateGraphState::AddCachedTag(uint32_t tag)
{
    MakeTagCacheValid();
    const auto it = std::lower_bound(mTagCache.begin(), mTagCache.end(), tag);
    if (it == mTagCache.end() || *it != tag) mTagCache.insert(it, tag);
}

void cStateGraphState::RemoveCachedTag(uint32_t tag)
{
    MakeTagCacheValid();
    const auto it = std::lower_bound(mTagCache.begin(), mTagCache.end(), tag);
    if (it != mTagCache.end() && *it == tag) mTagCache.erase(it);
}

void cStateGraphState::EvaluateTagWatches()
{
    size_t i = 0;
    while (i < mTagWatches.size()) {
        if (HasTag(mTagWatches[i].mTagToWatch)) {
            ++i;
            continue;
        }
        const sTagWatch watch = mTagWatches[i];
        mTagWatches.erase(mTagWatches.begin() + std::ptrdiff_t(i));
        Sim::cSimulation* simulation = mContext.mSimulation;
        if (!simulation || !mOwner || !simulation->GetEventManager()) continue;
        const Sim::cGenericEvent event(simulation, mOwner->GetGUID(), mOwner->GetPosition(), watch.mGenEventToSend,
                                       Vect2(), 0.0f, !mOwner->IsFacingRight(), 0);
        simulation->GetEventManager()->AddEvent(event);
    }
}

// ---- persistence

void cStateGraphState::sDeferredEvent::Serialize(Serializer& s)
{
    s.PushMeta("sDeferredEvent");
    s.Serialize(mDeadline, "mDeadline");
    s.Serialize(mEvent, "mEvent");
    s.PopMeta();
}

void cStateGraphState::sTagWatch::Serialize(Serializer& s)
{
    s.Serialize(mTagToWatch, "mTagToWatch");
    s.Serialize(mGenEventToSend, "mGenEventToSend");
}

void cStateGraphState::Serialize(Serializer& s)
{
    s.PushMeta("cStateGraphState");
    s.Serialize(mStateGraphOverrideHash, "mStateGraphOverrideHash");
    s.Serialize(mTimeInState, "mTimeInState");
    s.Serialize(mTimeInStateWithLooping, "mTimeInStateWithLooping");
    s.Serialize(mCurrentStateHash, "mCurrentStateHash");
    s.Serialize(mCurrentStateGraphHash, "mCurrentStateGraphHash");
    s.Serialize(mSubStateIndex, "mSubStateIndex");
    s.Serialize(mFirstUpdateInState, "mFirstUpdateInState");
    s.Serialize(mDeferredEvents, "mDeferredEvents");
    s.Serialize(mTagWatches, "mTagWatches");
    s.Serialize(mOverrideAnim, "mOverrideAnim");
    s.Serialize(mPlayingOverride, "mPlayingOverride");
    s.Serialize(mTagCacheValid, "mTagCacheValid");
    s.Serialize(mTagCache, "mTagCache");
    s.PopMeta();
    if (s.IsReading()) {
        // Binary searches need the order; a damaged stream must not break them.
        std::sort(mTagCache.begin(), mTagCache.end());
        DropCaches();
    }
}

// ---- debug text

namespace {

// Names go through the reverse table, which may not know them. The text is
// drawn as HTML, so they go in escaped.
sEscapedHtml Name(uint32_t hash)
{
    return EscapedHtml(Util::LookUpHash(hash));
}

}  // namespace

void cStateGraphState::GetDebugString(cStringBuilder& out) const
{
    // Newest first; a run of consecutive not-taken entries is one line.
    for (size_t i = mTransitionLog.size(); i > 0;) {
        const sTransitionLogItem& item = mTransitionLog[i - 1];
        if (item.mTaken) {
            out << "<font color='#00FF00'>   [" << Name(item.mSourceFileHash) << ":" << unsigned(item.mSourceLine)
                << "]</font> to " << Name(item.mDestinationHash) << "\n";
            --i;
            continue;
        }
        unsigned run = 0;
        while (i > 0 && !mTransitionLog[i - 1].mTaken) {
            ++run;
            --i;
        }
        out << "<font color='#aa0000'>   " << run << " not taken</font>\n";
    }

    const cState* state = mPlayingOverride ? nullptr : GetState();
    if (mPlayingOverride) {
        out << "<font color='#AAAA00'>OVERRIDE:</font> " << Name(mOverrideAnim) << " "
            << int(mTimeInState * 30.0f) << "\n";
    } else if (state) {
        out << "<font color='#FF8800'>STATE:</font> " << Name(state->mNameHash) << " ["
            << Name(state->mSourceFileHash) << ":" << state->mSourceLine << "]\n";
        const sSubState& sub = state->GetSubState(mSubStateIndex);
        // The file the animation comes from, as the item's banks find it.
        out << "ANIM: " << Name(GetWorkingSet().LookUpSourceFileHash(sub.mAnimHash)) << " " << Name(sub.mAnimHash)
            << " " << int(mTimeInState * 30.0f) << " / "
            << int(sub.mDuration * 30.0f) << "\n";
        out << "<font color='#FF8800'>Tags: </font>"
            << EscapedHtml(state->GetTagString(mContext, mTimeInState, mSubStateIndex)) << "\n";
    } else {
        out << "<font color='#FF0000'>NOT IN A STATE!</font>\n";
    }

    out << "TagWatches:";
    for (const sTagWatch& watch : mTagWatches)
        out << " " << Name(watch.mTagToWatch) << "->" << Name(watch.mGenEventToSend);
    out << "\n";

    out << "<font color='#FF8800'>Events:</font>";
    for (size_t i = mRecentEvents.size(); i > 0; --i) {
        const sEventRec& event = mRecentEvents[i - 1];
        const char* colour = event.mAge <= 0.0f ? "#FFFFFF" : event.mAge < 0.5f ? "#00aa00" : "#005500";
        out << " <font color='" << colour << "'>" << (event.mSource == Sim::EVENT_SOURCE_POWERUP ? "PWR:" : "")
            << Name(event.mEvent) << "</font>";
    }
    out << "\n";

    if (!mDeferredEvents.empty()) {
        const Sim::cSimulation* simulation = mContext.mSimulation;
        out << " Deferred Events:";
        for (const sDeferredEvent& deferred : mDeferredEvents) {
            const float left = simulation ? deferred.mDeadline - simulation->GetSimTime() : 0.0f;
            out << Name(deferred.mEvent) << " in " << left << "sec  ";
        }
        out << "\n";
    }
}

}  // namespace StateGraph
