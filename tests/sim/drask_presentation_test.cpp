#include "sim/drask_presentation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "level/level_data.h"
#include "sim/sim_events.h"
#include "test_simulation.h"

namespace {

// Records which generic handler ran, by the label in its "actions" table.
struct LabelActions : cPresentationActions {
    explicit LabelActions(std::vector<std::string>* ran) : mRan(ran) {}
    bool LoadLua(LuaObject& lua) override { return lua.GetString("label", mLabel); }
    void Do(const sPresentationEvent& event) const override
    {
        ASSERT_NE(event.mEvent, nullptr);
        mRan->push_back(mLabel);
    }
    std::vector<std::string>* mRan;
    std::string mLabel;
};

struct LabelFactory : cPresentationActionFactory {
    std::unique_ptr<cPresentationActions> CreateActions() const override
    {
        return std::make_unique<LabelActions>(mRan);
    }
    std::vector<std::string>* mRan;
};

Sim::cGenericEvent Generic(Sim::cSimulation* sim, const char* name)
{
    return Sim::cGenericEvent(sim, Sim::cSimEvent::kNoSubject, Vect2::Zero, Util::HashI(name), Vect2::Zero, 0.0f, false,
                              0);
}

TEST(DraskPresentationTest, GenericEventsFromTheSimulationRunTheLevelsHandlers)
{
    std::vector<std::string> ran;
    LabelFactory factory;
    factory.mRan = &ran;
    auto level = std::make_shared<Sim::LevelData>();
    level->mPresentation.SetActionFactory(&factory);
    LuaObject lua;
    lua.NewState(nullptr);
    ASSERT_TRUE(lua.DoString(R"(GenericEvents = { { name = "open", actions = { label = "opened" } } })"));
    ASSERT_TRUE(level->mPresentation.LoadFromLua(lua, "test"));

    SimTest::TestSimulation sim;
    cMessageQueue<sMessage> queue;
    DraskPresentation presentation(&sim, queue);
    // Without a level nothing runs, and nothing breaks.
    sim.GetEventManager()->AddEvent(Generic(&sim, "open"));
    EXPECT_TRUE(ran.empty());

    sim.SetLevelData(level);
    sim.GetEventManager()->AddEvent(Generic(&sim, "open"));
    sim.GetEventManager()->AddEvent(Generic(&sim, "close"));
    EXPECT_EQ(ran, std::vector<std::string>{"opened"});
}

}  // namespace
