#include "stategraph/presentation_events.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/lua/lua_object.h"
#include "level/level_data.h"
#include "sim/drask_presentation.h"
#include "sim/test_simulation.h"
#include "stategraph/action_container.h"

namespace {

struct RecordingLayers : cPresentationLayerStates {
    void Execute(const sPresentationEvent& event) override { events.push_back(event); }
    void Update(float) override {}
    void SaveToPacket(Replay::sReplayPacket&) const override {}
    std::vector<sPresentationEvent> events;
};

// The state graphs' events, raised in a simulation, reach the presentation
// with what they carry.
struct PresentationEventsTest : ::testing::Test {
    SimTest::TestSimulation sim;
    cMessageQueue<sMessage> queue;
    std::vector<sMessage> posted;
    RecordingLayers* layers = nullptr;
    std::unique_ptr<DraskPresentation> presentation;
    std::shared_ptr<Sim::LevelData> level = std::make_shared<Sim::LevelData>();

    void SetUp() override
    {
        queue.AddListener([this](const sMessage& m) { posted.push_back(m); });
        auto owned = std::make_unique<RecordingLayers>();
        layers = owned.get();
        presentation = std::make_unique<DraskPresentation>(&sim, queue, std::move(owned));
        sim.SetLevelData(level);
    }
    void Raise(const Sim::cSimEvent& event) { sim.GetEventManager()->AddEvent(event); }
};

TEST_F(PresentationEventsTest, HelpBoxEventPostsItsPayload)
{
    Raise(Sim::cShowHelpBoxEvent(&sim, 1.0f, "Hi"));
    queue.ProcessMessages();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].mType, MSG_ShowHelpBox);
    EXPECT_EQ(posted[0].mPayload, (std::vector<char>{0x00, 0x00, char(0x80), 0x3F, 0x02, 'H', 'i'}));
}

TEST_F(PresentationEventsTest, CinematicEventPostsTheDefinitionIdOrStop)
{
    auto definition = CinematicDefinition::Create();
    Raise(Sim::cCinematicEvent(&sim, definition));
    Raise(Sim::cCinematicEvent(&sim, nullptr));
    queue.ProcessMessages();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].mType, MSG_PlayCinematic);
    EXPECT_EQ(posted[0].mArg1, intptr_t(definition->GetID()));
    EXPECT_EQ(posted[1].mType, MSG_StopCinematic);
}

TEST_F(PresentationEventsTest, LoopLayerEventReachesTheLayers)
{
    Raise(Sim::cLoopLayerEvent(&sim, -3, Vect2(4.0f, -5.0f), 2.0f));
    ASSERT_EQ(layers->events.size(), 1u);
    EXPECT_EQ(layers->events[0].mLayerDepth, -3);
    EXPECT_EQ(layers->events[0].mLayerVelocity.x, 4.0f);
    EXPECT_EQ(layers->events[0].mLayerVelocity.y, -5.0f);
    EXPECT_EQ(layers->events[0].mLayerDuration, 2.0f);
}

TEST_F(PresentationEventsTest, TranslatorEventsPushAndPop)
{
    Raise(Sim::cEventTranslatorEvent(&sim, 4, 77, true));
    Raise(Sim::cEventTranslatorEvent(&sim, 5, 88, true));
    Raise(Sim::cEventTranslatorEvent(&sim, 4, 0, false));
    using Entry = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(presentation->GetTranslatorStack(), std::vector<Entry>{Entry(5, 88)});
}

TEST_F(PresentationEventsTest, ActionListsReadEveryActionsTable)
{
    Sim::cPresentationActionListFactory factory;
    level->mPresentation.SetActionFactory(&factory);
    LuaObject lua;
    lua.NewState(nullptr);
    ASSERT_TRUE(lua.DoString(R"(Events = { { event = "Door", actions = {} }, { event = "NoActions" } })"));
    ASSERT_TRUE(level->mPresentation.LoadFromLua(lua, "t"));
    EXPECT_NE(level->mPresentation.FindEventHandler(Util::HashI("Door")), nullptr);
    EXPECT_EQ(level->mPresentation.FindEventHandler(Util::HashI("NoActions")), nullptr);
}

}  // namespace
