#pragma once

#include <cstdint>
#include <vector>

#include "foundation/maths.h"
#include "foundation/serializer.h"
#include "foundation/string_builder.h"
#include "sim/game_item_services.h"
#include "sim/sim_component.h"
#include "sim/sim_context.h"
#include "sim/sim_time.h"
#include "stategraph/state_graph.h"

namespace StateGraph {

// The per-item runtime of a state graph: which state the item is in, the
// substate it plays and for how long, its tag cache and tag watches, and the
// events it must process later. Graphs are found by hash through the manager.
class cStateGraphState : public Sim::cItemStateGraph {
public:
    static constexpr uint32_t mComponentID = Sim::ComponentID::kStateGraphState;
    // Passes of one step; the last one ends the step's time handling.
    static constexpr int kMaxPasses = 10;
    // Start transitions entered inside one another before the chain is cut.
    static constexpr int kMaxStartNesting = 10;
    // Grapplers holding grapplers, advanced from the outermost.
    static constexpr int kMaxGrappleDepth = 8;

    struct sEventRec {
        uint32_t mEvent;
        Sim::eEventSource mSource;
        float mAge;
    };
    struct sDeferredEvent : cSerializerAble {
        sDeferredEvent() = default;
        sDeferredEvent(const Sim::sSimTime& deadline, uint32_t event) : mDeadline(deadline), mEvent(event) {}
        void Serialize(Serializer& s) override;
        Sim::sSimTime mDeadline;
        uint32_t mEvent = 0;
    };
    struct sTagWatch : cSerializerAble {
        sTagWatch() = default;
        sTagWatch(uint32_t tag, uint32_t event) : mTagToWatch(tag), mGenEventToSend(event) {}
        void Serialize(Serializer& s) override;
        uint32_t mTagToWatch = 0;
        uint32_t mGenEventToSend = 0;
    };

    explicit cStateGraphState(Sim::cGameItem* owner);

    uint32_t GetHashName() const override { return mComponentID; }
    void Serialize(Serializer& s) override;
    // Appends the developer text of the debug display, with colour tags; the
    // names in it are escaped.
    void GetDebugString(cStringBuilder& out) const override;

    // Set-up and queries.
    void SetStateGraph(unsigned graphHash) override { mCurrentStateGraphHash = graphHash; }
    const cStateGraph* GetStateGraph() const;
    void SetStateGraphOverride(unsigned graphHash);
    void ClearStateGraphOverride() { SetStateGraphOverride(0); }
    const cStateGraph* GetStateGraphOverride() const;
    const cState* GetState(uint32_t stateHash) const;
    const cState* GetState() const;
    uint32_t GetCurrentStateHash() const override { return mCurrentStateHash; }
    uint32_t GetStateGraphHash() const { return mCurrentStateGraphHash; }
    unsigned GetSubStateIndex() const { return mSubStateIndex; }
    float GetTimeInState() const override { return mTimeInState; }
    float GetTimeInStateWithLooping() const { return mTimeInStateWithLooping; }
    bool IsPlayingOverride() const { return mPlayingOverride; }
    bool IsFirstUpdateInState() const { return mFirstUpdateInState; }
    // Counts entries into states and override animations, so a pass can tell
    // that its actions moved the item.
    uint32_t GetEntryCount() const { return mEntryCount; }
    bool GetValue(unsigned key, cVariant& value) const override;
    void Reset() override;
    void PreUpdate() override { ClearTransitionLog(); }
    void ClearTransitionLog() const { mTransitionLog.clear(); }
    void AddToTransitionLog(const sTransitionLogItem& item) const { mTransitionLog.push_back(item); }
    const std::vector<sTransitionLogItem>& GetTransitionLog() const { return mTransitionLog; }

    // Driving.
    void Update(float dt) override;
    void AdvanceTime(float dt);
    bool DoUpdate(float& dt);
    bool GoToState(sDestinationInfo& info);
    // Enters the state from wherever the item is (the item's forced move).
    void GoToState(unsigned stateHash) override;
    void SynchFrame(cStateGraphState* other);

    // Events.
    void ProcessEvent(unsigned eventHash) override { ProcessEvent(Sim::EVENT_SOURCE_SELF, eventHash); }
    bool ProcessEvent(Sim::eEventSource source, uint32_t eventHash);
    void ProcessDeferredEvent(uint32_t eventHash, float delay);
    const std::vector<sDeferredEvent>& GetDeferredEvents() const { return mDeferredEvents; }
    const std::vector<sEventRec>& GetRecentEvents() const { return mRecentEvents; }

    // Animation.
    void PlayOverrideAnim(uint32_t animHash);
    bool GetAnimation(uint32_t& animHash, int32_t& playMode, bool& isOverride) const override;
    bool GetNamedPosition(unsigned symbolHash, Vect2& out) const override;
    bool GetNamedTransform(unsigned symbolHash, Mat3x2& out) const;
    // The owner's animation banks and extra files, in search order.
    Animation::cWorkingSet GetWorkingSet() const;

    // Tags.
    bool HasTag(unsigned tag) const override;
    bool HasAllTags(const TagSet& tags) const;
    bool CheckForTag(unsigned key, unsigned tag, bool& out) const override;
    const std::vector<unsigned>& GetTagCache() const;
    void AddCachedTag(uint32_t tag);
    void RemoveCachedTag(uint32_t tag);
    void AddTagWatch(uint32_t tag, uint32_t event) { mTagWatches.emplace_back(tag, event); }
    void EvaluateTagWatches();
    const std::vector<sTagWatch>& GetTagWatches() const { return mTagWatches; }

    const Sim::Context& GetContext() const { return mContext; }

private:
    // A pointer kept only to save lookups: valid while the manager's
    // generation and the wanted hash are those it was found under.
    template <class T>
    struct sCached {
        const T* mPointer = nullptr;
        uint32_t mHash = 0;
        uint32_t mGeneration = 0;
    };

    const cStateGraph* ResolveGraph(uint32_t hash, sCached<cStateGraph>& cache) const;
    void DropCaches() const;
    void MakeTagCacheValid() const;
    bool GoToState(sDestinationInfo& info, int nesting);
    void AdvanceTime(float dt, int depth);
    void FireDueDeferredEvents();

    std::vector<sEventRec> mRecentEvents;
    std::vector<sDeferredEvent> mDeferredEvents;
    float mTimeInState = 0.0f;
    float mTimeInStateWithLooping = 0.0f;
    uint32_t mCurrentStateHash = 0;
    uint32_t mCurrentStateGraphHash = 0;
    uint32_t mStateGraphOverrideHash = 0;
    uint32_t mSubStateIndex = 0;
    bool mFirstUpdateInState = false;
    mutable sCached<cStateGraph> mCachedGraph;
    mutable sCached<cStateGraph> mCachedOverrideGraph;
    mutable sCached<cState> mCachedState;
    Sim::Context mContext;
    mutable std::vector<unsigned> mTagCache;
    mutable bool mTagCacheValid = false;
    mutable std::vector<sTransitionLogItem> mTransitionLog;
    std::vector<sTagWatch> mTagWatches;
    uint32_t mOverrideAnim = 0;
    bool mPlayingOverride = false;
    bool mFiringDeferred = false;
    uint32_t mEntryCount = 0;
};

}  // namespace StateGraph
