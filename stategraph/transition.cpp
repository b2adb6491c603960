#include "stategraph/transition.h"

#include <string>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"
#include "sim/simulation.h"
#include "stategraph/state_graph_state.h"

namespace StateGraph {

cTransitionFactory* cTransitionFactory::mTheFactory = nullptr;

namespace {
// Depth of compound tables being read on this thread.
thread_local int tNesting = 0;

struct sNestingGuard {
    sNestingGuard() { ++tNesting; }
    ~sNestingGuard() { --tNesting; }
};
}  // namespace

bool cTransition::TestCondition(const Sim::Context& context) const
{
    return !mCondition || mCondition->Evaluate(context);
}

Sim::ActionContainer* cTransition::GetSuccessActions()
{
    if (!mSuccessActions) mSuccessActions = std::make_unique<Sim::ActionContainer>();
    return mSuccessActions.get();
}

Sim::ActionContainer* cTransition::GetFailureActions()
{
    if (!mFailureActions) mFailureActions = std::make_unique<Sim::ActionContainer>();
    return mFailureActions.get();
}

void cTransition::DoSuccessActions(const Sim::Context& context) const
{
    if (mSuccessActions) mSuccessActions->Do(context);
}

void cTransition::DoFailureActions(const Sim::Context& context) const
{
    if (mFailureActions) mFailureActions->Do(context);
}

void cTransition::Log(cStateGraphState* component, bool taken, uint32_t destination) const
{
    if (component) component->AddToTransitionLog({mSourceFileHash, mSourceLine, taken, destination});
}

cSimpleTransition::cSimpleTransition(const char* destination, bool skipExitActions)
    : mDestinationHash(Util::HashI(destination))
{
    mSkipExitActions = skipExitActions;
}

bool cSimpleTransition::Evaluate(cStateGraphState* component, const Sim::Context& context, sDestinationInfo& info) const
{
    const uint32_t source = component ? component->GetCurrentStateHash() : 0;
    if (TestCondition(context)) {
        info.mSkipExitActions = mSkipExitActions;
        info.mSourceStateHash = source;
        info.mDestinationHash = mDestinationHash;
        info.mSourceFileHash = mSourceFileHash;
        info.mSourceLine = mSourceLine;
        Log(component, true, mDestinationHash);
        DoSuccessActions(context);
        return true;
    }
    Log(component, false, mDestinationHash);
    DoFailureActions(context);
    return false;
}

void cCompoundTransition::AddChild(std::unique_ptr<cTransition> child, float weight)
{
    if (!child) return;
    mChildren.push_back(std::move(child));
    mWeights.push_back(weight);
}

bool cCompoundTransition::Evaluate(cStateGraphState* component, const Sim::Context& context,
                                   sDestinationInfo& info) const
{
    if (!TestCondition(context)) {
        DoFailureActions(context);
        LogFailure(component, info);
        return false;
    }
    if (!mRandom) {
        for (const auto& child : mChildren) {
            if (child->Evaluate(component, context, info)) {
                DoSuccessActions(context);
                return true;
            }
        }
        DoFailureActions(context);
        LogFailure(component, info);
        return false;
    }

    std::vector<size_t> eligible;
    eligible.reserve(mChildren.size());
    double total = 0.0;
    for (size_t i = 0; i < mChildren.size(); ++i) {
        if (!mChildren[i]->TestCondition(context)) continue;
        eligible.push_back(i);
        total += double(mWeights[i]);
    }
    if (eligible.empty()) {
        LogFailure(component, info);
        return false;
    }
    double u = 0.0;
    if (context.mSimulation) u = double(context.mSimulation->GetRng().Next()) / 4294967291.0;
    double r = u * total - double(mWeights[eligible[0]]);
    size_t pick = 0;
    while (r > 0.0 && pick + 1 < eligible.size()) {
        ++pick;
        r -= double(mWeights[eligible[pick]]);
    }
    if (r > 0.0) pick = 0;
    if (mChildren[eligible[pick]]->Evaluate(component, context, info)) {
        DoSuccessActions(context);
        return true;
    }
    LogFailure(component, info);
    DoFailureActions(context);
    return false;
}

void cTransitionFactory::ReadConditionAndActions(LuaObject& lua, cTransition& transition,
                                                 Sim::LevelResourceTracker* tracker)
{
    if (lua.PushTable("condition")) {
        transition.SetCondition(Sim::Condition::ConditionFromLua(lua));
        lua.PopTable();
    }
    if (lua.PushTable("actions")) {
        transition.GetSuccessActions()->LoadLua(lua, tracker, false);
        lua.PopTable();
    }
    if (lua.PushTable("failactions")) {
        transition.GetFailureActions()->LoadLua(lua, tracker, false);
        lua.PopTable();
    }
}

cTransition* cTransitionFactory::ParseFromLua(LuaObject& lua, Sim::LevelResourceTracker* tracker)
{
    cTransition* transition = CreateFromLua(lua, tracker);
    if (transition) ReadConditionAndActions(lua, *transition, tracker);
    return transition;
}

cTransition* cTransitionFactory::CreateFromLua(LuaObject& lua, Sim::LevelResourceTracker* tracker)
{
    std::string type;
    lua.GetString("type", type);
    if (Util::HashI(type.c_str()) != Util::HashI("compound")) {
        std::string destination;
        lua.GetString("dest", destination);
        bool skip = false;
        lua.GetBool("ignoreexitactions", skip);
        return new cSimpleTransition(destination.c_str(), skip);
    }
    bool random = false;
    lua.GetBool("rand", random);
    auto* compound = new cCompoundTransition(random);
    sNestingGuard guard;
    if (tNesting > kMaxNesting) {
        db::Log(db::GAME_ID, "compound transition nested deeper than %d; its children are ignored", kMaxNesting);
        return compound;
    }
    if (!lua.PushTable("transitions")) return compound;
    if (lua.PushIterator()) {
        do {
            if (lua.GetCurrentType() != LuaObject::TYPE_TABLE) {
                db::Log(db::GAME_ID, "expected table while parsing end_transition in compound transition");
                continue;
            }
            float weight = 1.0f;
            double number = 0.0;
            if (LuaHelper::ReadNumber(lua, "randomweight", number)) weight = float(number);
            unsigned fileHash = 0;
            lua.GetStringHash("source_file", fileHash);
            uint32_t line = 0;
            LuaHelper::GetValue(lua, "source_file_line", line);
            std::unique_ptr<cTransition> child(CreateFromLua(lua, tracker));
            if (!child) continue;
            ReadConditionAndActions(lua, *child, tracker);
            child->SetDebugInfo(fileHash, line);
            compound->AddChild(std::move(child), weight);
        } while (lua.IterNext());
        lua.PopIterator();
    }
    lua.PopTable();
    return compound;
}

}  // namespace StateGraph
