#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/condition.h"
#include "sim/sim_context.h"
#include "stategraph/action_container.h"

class LuaObject;

namespace Sim {
class LevelResourceTracker;
}

namespace StateGraph {

class cStateGraphState;

// Where a successful transition leads. A destination of 0 means the
// transition's actions ran and the item stays where it is.
struct sDestinationInfo {
    bool mSkipExitActions = false;
    uint32_t mSourceStateHash = 0;
    uint32_t mDestinationHash = 0;
    uint32_t mSourceFileHash = 0;
    uint32_t mSourceLine = 0;
};

// One evaluation, kept by the item for the step's debug text.
struct sTransitionLogItem {
    uint32_t mSourceFileHash = 0;
    uint32_t mSourceLine = 0;
    bool mTaken = false;
    uint32_t mDestinationHash = 0;
};

// The rule by which an item leaves a state. Evaluating never changes state
// itself: on success it fills the destination info for GoToState.
class cTransition {
public:
    cTransition() = default;
    cTransition(const cTransition&) = delete;
    cTransition& operator=(const cTransition&) = delete;
    virtual ~cTransition() = default;

    virtual bool Evaluate(cStateGraphState* component, const Sim::Context& context, sDestinationInfo& info) const = 0;
    virtual bool TestCondition(const Sim::Context& context) const;

    void SetCondition(std::unique_ptr<Sim::Condition> condition) { mCondition = std::move(condition); }
    Sim::ActionContainer* GetSuccessActions();
    Sim::ActionContainer* GetFailureActions();
    void DoSuccessActions(const Sim::Context& context) const;
    void DoFailureActions(const Sim::Context& context) const;
    void SetDebugInfo(uint32_t fileHash, uint32_t line)
    {
        mSourceFileHash = fileHash;
        mSourceLine = line;
    }
    uint32_t GetSourceFileHash() const { return mSourceFileHash; }
    uint32_t GetSourceLine() const { return mSourceLine; }
    bool GetSkipExitActions() const { return mSkipExitActions; }

protected:
    void Log(cStateGraphState* component, bool taken, uint32_t destination) const;

    std::unique_ptr<Sim::Condition> mCondition;
    std::unique_ptr<Sim::ActionContainer> mSuccessActions;
    std::unique_ptr<Sim::ActionContainer> mFailureActions;
    bool mSkipExitActions = false;
    uint32_t mSourceFileHash = 0;
    uint32_t mSourceLine = 0;
};

class cSimpleTransition : public cTransition {
public:
    cSimpleTransition(const char* destination, bool skipExitActions);
    bool Evaluate(cStateGraphState* component, const Sim::Context& context, sDestinationInfo& info) const override;
    uint32_t GetDestinationHash() const { return mDestinationHash; }

private:
    uint32_t mDestinationHash = 0;
};

// Child transitions tried in order, or one of them picked at random by weight.
class cCompoundTransition : public cTransition {
public:
    explicit cCompoundTransition(bool random) : mRandom(random) {}
    bool Evaluate(cStateGraphState* component, const Sim::Context& context, sDestinationInfo& info) const override;
    void AddChild(std::unique_ptr<cTransition> child, float weight);
    size_t GetChildCount() const { return mChildren.size(); }
    const cTransition* GetChild(size_t i) const { return mChildren[i].get(); }
    float GetWeight(size_t i) const { return mWeights[i]; }
    bool IsRandom() const { return mRandom; }

private:
    void LogFailure(cStateGraphState* component, const sDestinationInfo& info) const
    {
        Log(component, false, info.mDestinationHash);
    }

    std::vector<std::unique_ptr<cTransition>> mChildren;
    std::vector<float> mWeights;
    bool mRandom = false;
};

// Reads transition tables. One instance, `mTheFactory`, serves the parser.
class cTransitionFactory {
public:
    virtual ~cTransitionFactory() = default;
    // The object for the table at the cursor; never null here.
    virtual cTransition* CreateFromLua(LuaObject& lua, Sim::LevelResourceTracker* tracker);
    // CreateFromLua, then the table's condition and action lists.
    cTransition* ParseFromLua(LuaObject& lua, Sim::LevelResourceTracker* tracker);

    static cTransitionFactory* mTheFactory;

    // Nesting of compound children read at once; deeper (or cyclic) tables are cut.
    static constexpr int kMaxNesting = 16;

private:
    static void ReadConditionAndActions(LuaObject& lua, cTransition& transition, Sim::LevelResourceTracker* tracker);
};

}  // namespace StateGraph
