#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/value_store.h"
#include "level/level_resource.h"
#include "sim/condition.h"
#include "sim/sim_context.h"
#include "stategraph/action_container.h"
#include "stategraph/transition.h"

namespace Sim {
// Origin of a state-graph event: the item itself, or a powerup it owns that
// passed on an event it did not act on.
enum eEventSource : int32_t { EVENT_SOURCE_SELF = 0, EVENT_SOURCE_POWERUP = 1 };
}  // namespace Sim

namespace StateGraph {

class cState;
class cStateGraph;
class cStateGraphState;

// How the animation is played from the time in state: 0 once, 2 loop.
enum ePlayMode : int32_t { PLAY_MODE_ONCE = 0, PLAY_MODE_LOOP = 2 };

using tEventKey = std::pair<Sim::eEventSource, uint32_t>;

// One animation of a state with its timeline of actions and tags.
struct sSubState {
    struct sTimeTag {
        uint32_t mTag;
        float mStart;
        float mEnd;
    };
    struct sConditionTag {
        float mStart;
        float mEnd;  // negative: open-ended
        uint32_t mTag;
        std::unique_ptr<Sim::Condition> mCondition;
    };
    // A point on the timeline where something happens.
    struct sDiscontinuity {
        explicit sDiscontinuity(float time) : mTime(time) {}
        virtual ~sDiscontinuity() = default;
        virtual void Process(cStateGraphState* component, const Sim::Context& context) const = 0;
        float mTime;
    };
    struct sTimeActionDisc : sDiscontinuity {
        sTimeActionDisc(float time, const Sim::SimAction* action) : sDiscontinuity(time), mAction(action) {}
        void Process(cStateGraphState* component, const Sim::Context& context) const override;
        const Sim::SimAction* mAction;
    };
    struct sTimeTagStartDisc : sDiscontinuity {
        sTimeTagStartDisc(float time, uint32_t tag) : sDiscontinuity(time), mTag(tag) {}
        void Process(cStateGraphState* component, const Sim::Context& context) const override;
        uint32_t mTag;
    };
    struct sTimeTagEndDisc : sDiscontinuity {
        sTimeTagEndDisc(float time, uint32_t tag) : sDiscontinuity(time), mTag(tag) {}
        void Process(cStateGraphState* component, const Sim::Context& context) const override;
        uint32_t mTag;
    };

    sSubState(const char* anim, ePlayMode mode, float duration, std::unique_ptr<Sim::Condition> condition = nullptr);
    sSubState(const sSubState&) = delete;
    sSubState& operator=(const sSubState&) = delete;
    virtual ~sSubState();

    void AddTimeTag(const char* tag, float start, float end);
    void AddAtTimeAction(float time, Sim::SimAction* action);
    void AddConditionTag(const char* tag, std::unique_ptr<Sim::Condition> condition, float start, float end);

    uint32_t mAnimHash = 0;
    std::unique_ptr<Sim::Condition> mCondition;
    ePlayMode mPlayMode = PLAY_MODE_ONCE;
    float mDuration = 0.0f;
    std::vector<sTimeTag> mTimeTags;
    std::vector<std::unique_ptr<sDiscontinuity>> mDiscontinuities;
    std::vector<std::pair<float, Sim::SimAction*>> mAtTimeActions;  // owned
    std::vector<sConditionTag> mConditionTags;

private:
    void InsertDiscontinuity(std::unique_ptr<sDiscontinuity> record);
};

// A handler of one event: actions always, then transitions in order.
class cEventHandler {
public:
    explicit cEventHandler(const char* name);
    virtual ~cEventHandler() = default;

    void AddTransition(cTransition* transition) { mTransitions.push_back(transition); }
    bool OnEvent(cStateGraphState* component, const Sim::Context& context, sDestinationInfo& info,
                 bool doTransitions) const;

    std::vector<cTransition*> mTransitions;  // owned by the graph
    Sim::ActionContainer mActions;
    bool mConsumes = true;
    std::string mEventName;
    uint32_t mEventHash = 0;
};

class cState {
public:
    cState(const char* name, const char* sourceFile, unsigned line);
    cState(const cState&) = delete;
    cState& operator=(const cState&) = delete;
    virtual ~cState();

    // Construction.
    void AddSubState(sSubState* subState);
    void AddTag(const char* tag);
    void AddInstantTransition(cTransition* t) { mInstantTransitions.push_back(t); }
    void AddEndTransition(cTransition* t) { mEndTransitions.push_back(t); }
    void AddStartTransition(cTransition* t) { mStartTransitions.push_back(t); }
    void AddEvent(Sim::eEventSource source, cEventHandler* handler);
    void AddEvent(cEventHandler* handler) { AddEvent(Sim::EVENT_SOURCE_SELF, handler); }

    // A state without substates, or an index beyond them, plays one empty
    // substate of 1 s, so no caller ever reads past the array.
    const sSubState& GetSubState(unsigned index) const;
    unsigned GetSubStateCount() const { return unsigned(mSubStates.size()); }
    uint32_t GetAnimHash(unsigned index) const { return GetSubState(index).mAnimHash; }
    ePlayMode GetAnimPlayMode(unsigned index) const { return GetSubState(index).mPlayMode; }
    float GetDuration(unsigned index) const { return GetSubState(index).mDuration; }
    unsigned PickSubState(const Sim::Context& context) const;

    void DoStartActions(const Sim::Context& context, bool isNewState) const;
    void DoExitActions(const Sim::Context& context) const;
    bool CheckStartTransitions(cStateGraphState* c, const Sim::Context& context, sDestinationInfo& info) const;
    bool CheckInstantTransitions(cStateGraphState* c, const Sim::Context& context, sDestinationInfo& info) const;
    bool CheckAtEndTransitions(cStateGraphState* c, const Sim::Context& context, sDestinationInfo& info) const;
    // One pass of time through the substate: the window (t, t + dt].
    bool DoActionsAndTransitions(cStateGraphState* c, const Sim::Context& context, unsigned subState,
                                 float& timeInState, float& dt, sDestinationInfo& info) const;
    bool ProcessEvent(cStateGraphState* c, Sim::eEventSource source, uint32_t eventHash, const Sim::Context& context,
                      const cStateGraph* graph, sDestinationInfo& info) const;

    void UpdateTagCache(const Sim::Context& context, float time, unsigned subState, std::vector<unsigned>& out) const;
    bool CheckConditionTag(const Sim::Context& context, uint32_t tag, unsigned subState, float time) const;
    bool HasTag(const Sim::Context& context, uint32_t tag, float time, unsigned subState) const;
    std::string GetTagString(const Sim::Context& context, float time, unsigned subState) const;
    bool HasConditionTags() const { return mHasConditionTags; }

    uint32_t mNameHash = 0;
    uint32_t mSourceFileHash = 0;
    unsigned mSourceLine = 0;
    std::vector<cTransition*> mInstantTransitions;
    std::vector<cTransition*> mEndTransitions;
    std::vector<cTransition*> mStartTransitions;
    Sim::ActionContainer mEnterActions;
    Sim::ActionContainer mNewEnterActions;
    Sim::ActionContainer mExitActions;
    Sim::ActionContainer mDefaultEventTransitionActions;
    std::map<tEventKey, std::unique_ptr<cEventHandler>> mEvents;
    std::vector<unsigned> mTags;  // ascending
    std::vector<std::unique_ptr<sSubState>> mSubStates;
    bool mHasConditionTags = false;
    cStateGraph* mOwnerGraph = nullptr;

private:
    static bool CheckList(const std::vector<cTransition*>& list, cStateGraphState* c, const Sim::Context& context,
                          sDestinationInfo& info);
};

// The read-only graph of one state-graph file, shared by every item using it.
class cStateGraph {
public:
    cStateGraph(const char* name, const char* tableName);
    cStateGraph(const cStateGraph&) = delete;
    cStateGraph& operator=(const cStateGraph&) = delete;
    virtual ~cStateGraph();

    // Construction; each takes ownership and replaces an entry of the same key.
    void AddState(cState* state);
    void AddEvent(Sim::eEventSource source, cEventHandler* handler);
    void AddCommonActions(unsigned nameHash, Sim::ActionContainer* actions);
    void AddTransition(cTransition* transition);
    cTransition* GetTransition(uint32_t fileHash, uint32_t line) const;

    const cState* GetState(uint32_t stateHash) const;
    bool ProcessEvent(cStateGraphState* c, Sim::eEventSource source, uint32_t eventHash, const Sim::Context& context,
                      sDestinationInfo& info, bool doTransitions) const;
    void DoCommonActions(unsigned nameHash, const Sim::Context& context) const;

    std::string mFilePath;
    std::string mTableName;
    std::string mName;
    uint32_t mGraphHash = 0;
    TagSet mGraphTags;
    std::map<uint32_t, std::unique_ptr<cState>> mStates;
    std::map<tEventKey, std::unique_ptr<cEventHandler>> mDefaultEvents;
    std::vector<std::unique_ptr<cTransition>> mTransitions;  // by (file hash, line)
    std::map<uint32_t, std::unique_ptr<Sim::ActionContainer>> mCommonActions;
    // Every action read into the graph, nested ones too: triggers those
    // actions made must go before the graph does.
    Sim::LevelResourceTracker mResources{false};
};

}  // namespace StateGraph
