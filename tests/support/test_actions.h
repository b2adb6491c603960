#pragma once

// Actions for tests: one that runs a function, and a factory whose recording
// types note every run by name, in order.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/lua/lua_object.h"
#include "sim/sim_context.h"
#include "stategraph/action_factory.h"
#include "stategraph/sim_action.h"

namespace test_support {

// Runs a function with the context.
class FunctionAction : public Sim::SimAction {
public:
    explicit FunctionAction(std::function<void(const Sim::Context&)> body) : mBody(std::move(body)) {}
    void Do(const Sim::Context& context) const override
    {
        if (mBody) mBody(context);
    }

private:
    std::function<void(const Sim::Context&)> mBody;
};

// One run of a recording action: its label and the context's item.
struct sActionRun {
    std::string mLabel;
    Sim::cGameItem* mItem = nullptr;
};
using ActionLog = std::vector<sActionRun>;

// Appends its label to a shared log.
class RecordingAction : public Sim::SimAction {
public:
    RecordingAction(std::shared_ptr<ActionLog> log, std::string label) : mLog(std::move(log)), mLabel(std::move(label))
    {
    }
    void Do(const Sim::Context& context) const override { mLog->push_back({mLabel, context.mGameItem}); }
    const std::string& Label() const { return mLabel; }

private:
    std::shared_ptr<ActionLog> mLog;
    std::string mLabel;
};

// A factory whose "record" type (and any other registered through Record)
// makes a recording action labelled by the table's "label"; a table with
// "refuse = true" is refused. Installs itself as the factory in use and
// restores the previous one when destroyed.
class RecordingActionFactory : public Sim::SimActionFactory {
public:
    explicit RecordingActionFactory(std::vector<std::string> extraTypes = {})
        : mLog(std::make_shared<ActionLog>()), mPrevious(mTheFactory)
    {
        Register("record", MakeCreator());
        for (const std::string& type : extraTypes) Register(type.c_str(), MakeCreator());
        mTheFactory = this;
    }
    ~RecordingActionFactory() override { mTheFactory = mPrevious; }

    // Labels run so far, in order.
    std::vector<std::string> Labels() const
    {
        std::vector<std::string> out;
        for (const sActionRun& run : *mLog) out.push_back(run.mLabel);
        return out;
    }
    const std::shared_ptr<ActionLog>& Log() const { return mLog; }
    void ClearLog() const { mLog->clear(); }
    // A recording action made in code, sharing this factory's log.
    Sim::SimAction* Make(const std::string& label) const { return new RecordingAction(mLog, label); }

private:
    Creator MakeCreator() const
    {
        return [log = mLog](LuaObject& lua, Sim::LevelResourceTracker*) -> Sim::SimAction* {
            bool refuse = false;
            lua.GetBool("refuse", refuse);
            if (refuse) return nullptr;
            std::string label;
            lua.GetString("label", label);
            return new RecordingAction(log, label);
        };
    }

    std::shared_ptr<ActionLog> mLog;
    Sim::SimActionFactory* mPrevious;
};

}  // namespace test_support
