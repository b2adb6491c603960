#pragma once

// A simulation with an item manager and a trigger manager, players that are
// plain test items, and level resources (actions) registered with the level.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../sim/condition_test_support.h"
#include "../sim/test_game_item.h"
#include "../sim/test_simulation.h"
#include "foundation/lua/lua_object.h"
#include "level/level_data.h"
#include "sim/game_item_manager.h"
#include "sim/sim_context.h"
#include "sim_triggers/checkpoint.h"
#include "sim_triggers/trigger_manager.h"
#include "stategraph/actions_flow.h"
#include "stategraph/actions_trigger.h"
#include "stategraph/spawn_actions.h"
#include "support/test_actions.h"

namespace TriggerTest {

using Sim::Context;

// Records every context an action list runs with.
struct Recorder {
    std::vector<Context> mRuns;

    void Attach(Sim::ActionContainer& actions)
    {
        actions.AddAction(new test_support::FunctionAction([this](const Context& c) { mRuns.push_back(c); }));
    }
    size_t Count() const { return mRuns.size(); }
    Sim::cGameItem* Item(size_t i) const { return mRuns.at(i).mGameItem; }
};

// Loads `level = <table>` into a checkpoint container; `ok` receives the load result.
inline std::shared_ptr<Sim::CheckpointContainer> Load(const std::string& table, Sim::LevelResourceTracker* tracker,
                                                      bool* ok = nullptr)
{
    LuaObject lua;
    lua.NewState(nullptr);
    const std::string text = "level = " + table;
    EXPECT_TRUE(lua.DoString(text.c_str())) << text;
    auto container = std::make_shared<Sim::CheckpointContainer>();
    EXPECT_TRUE(lua.PushTable("level"));
    const bool loaded = container->LoadLua(lua, tracker);
    lua.PopTable();
    if (ok) *ok = loaded;
    return container;
}

class TriggerWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSim = std::make_unique<SimTest::TestSimulation>([](SimTest::TestSimulation& s) {
            s.Add<Sim::TriggerManager>();
            s.Add<Sim::cGameItemManager>();
        });
        mSim->SetLevelData(mLevel);
        mSim->Reset();
        mTriggers = mSim->GetComponent<Sim::TriggerManager>();
        mItems = mSim->GetGameItemManager();
        ASSERT_NE(mTriggers, nullptr);
        ASSERT_NE(mItems, nullptr);
    }
    void TearDown() override { mSim.reset(); }

    // A human-controlled item at a position.
    SimTest::TestItem* Player(Vect2 position, Sim::eControllerID controller = Sim::CONTROLLER_0)
    {
        auto item = std::make_unique<SimTest::TestItem>(mSim.get(), mItems->GetNextID());
        item->AddPhysics(position);
        item->SetControllerID(controller);
        item->mActivated = true;
        return static_cast<SimTest::TestItem*>(mItems->AdoptGameItem(std::move(item)));
    }
    // Rebuilds the human list, as the start of a step does.
    void RefreshHumans() { mItems->DoPreUpdate(); }
    void Pass(unsigned key = 0)
    {
        Context context(*mSim);
        mTriggers->TriggerEvent(context, key);
    }
    template <class T>
    T* Resource()
    {
        auto resource = std::make_unique<T>();
        mLevel->GetResourceTracker().TrackLevelResource(*resource);
        T* raw = resource.get();
        mResources.push_back(std::move(resource));
        return raw;
    }
    // Loads `table` as the condition of a spawn-trigger action.
    Sim::SpawnTriggerAction* ConditionAction(const std::string& table)
    {
        auto* action = Resource<Sim::SpawnTriggerAction>();
        bool loaded = false;
        action->mCondition = std::move(*CondTest::ConditionFromLua(table, &loaded));
        EXPECT_TRUE(loaded) << table;
        return action;
    }
    std::vector<char> Save()
    {
        std::vector<char> bytes;
        Serializer s(bytes, nullptr);
        mTriggers->Serialize(s);
        return bytes;
    }
    void Restore(const std::vector<char>& bytes)
    {
        BinaryReaderChecked reader(bytes);
        Serializer s(reader);
        mTriggers->Serialize(s);
    }

    std::shared_ptr<Sim::LevelData> mLevel = std::make_shared<Sim::LevelData>();
    std::vector<std::unique_ptr<Sim::LevelResource>> mResources;
    std::unique_ptr<SimTest::TestSimulation> mSim;
    Sim::TriggerManager* mTriggers = nullptr;
    Sim::cGameItemManager* mItems = nullptr;
};

// The condition "the simulation counter 'gate' is 1".
inline const char* kGateIsOpen =
    "{ type = 4, lnode = { type = 'countervalue', name = 'gate' }, rnode = { type = 16, val = 1 } }";

}  // namespace TriggerTest
