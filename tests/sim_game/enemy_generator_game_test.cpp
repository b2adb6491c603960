// The enemy wave action in the game: made by the game's action factory, run
// on the game simulation's generator, which on finishing takes the area's
// tagged triggers out of the real trigger manager.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "combat/encounters/enemy_generator.h"
#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "game_world.h"
#include "level/level_data.h"
#include "sim/sim_context.h"
#include "sim_game/drask_action_factory.h"
#include "sim_triggers/trigger_manager.h"

namespace {

// A trigger that never fires; only its tags matter here.
class TaggedTrigger : public Sim::Trigger {
public:
    TaggedTrigger(Sim::cSimulation& sim, const char* tag) : Trigger(sim, -1)
    {
        m_tags.m_tags.push_back(Util::HashI(tag));
    }
    void Serialize(Serializer& s) override { Trigger::Serialize(s); }
    bool EvaluateTrigger(Sim::Context&) override { return false; }
    void Execute(Sim::Context&) override {}
    Sim::eTriggerType GetTriggerType() const override { return Sim::TRIGGER_CONDITION_ACTION; }
};

class EnemyWavesInGame : public GameWorld::GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        mPrevious = Sim::SimActionFactory::mTheFactory;
        Sim::SimActionFactory::mTheFactory = &mFactory;
    }
    void TearDown() override
    {
        GameTest::TearDown();
        mActions.clear();
        Sim::SimActionFactory::mTheFactory = mPrevious;
    }
    Sim::SimAction* Make(const std::string& table)
    {
        LuaObject lua;
        lua.NewState(nullptr);
        EXPECT_TRUE(lua.DoString(("action = " + table).c_str()));
        EXPECT_TRUE(lua.PushTable("action"));
        Sim::SimAction* action = mFactory.CreateFromLua(lua, &Sim().GetLevelData()->GetResourceTracker());
        lua.PopTable();
        if (action) mActions.emplace_back(action);
        return action;
    }
    // Whether a live (not removed) trigger carries the tag.
    bool HasLiveTrigger(const char* tag)
    {
        const auto* triggers = Sim().GetComponent<Sim::TriggerManager>();
        for (const auto& [key, list] : triggers->GetTriggerLists())
            for (const auto& trigger : list)
                if (!trigger->mRemoved && trigger->GetTags().Contains(Util::HashI(tag))) return true;
        return false;
    }

    Sim::cDraskActionFactory mFactory;
    Sim::SimActionFactory* mPrevious = nullptr;
    std::vector<std::unique_ptr<Sim::SimAction>> mActions;
};

TEST_F(EnemyWavesInGame, FinishingRemovesTheAreaTriggersAndResetsTheBounds)
{
    Sim::LocalGame& game = StartRunning();
    auto* triggers = Sim().GetComponent<Sim::TriggerManager>();
    ASSERT_NE(triggers, nullptr);
    triggers->AddTrigger(new TaggedTrigger(Sim(), "arena"), 0);
    triggers->AddTrigger(new TaggedTrigger(Sim(), "elsewhere"), 0);
    Vect2 levelMin, levelMax;
    Sim().GetBounds(levelMin, levelMax);

    // Two wave numbers without enemies: each ends at its first step.
    Sim::SimAction* start = Make(
        "{ Type = 'enemygeneratoraction', params = { boundstag = 'Arena',"
        "  Waves = { { wavenum = 1 }, { wavenum = 2 } } } }");
    ASSERT_NE(start, nullptr);
    start->Do(Sim::Context(Sim()));
    auto* generator = Sim().GetComponent<Sim::cEnemyGenerator>();
    ASSERT_NE(generator, nullptr);
    ASSERT_NE(generator->GetParams(), nullptr);
    // The level numbered the parameters, so a save can name them.
    const Sim::LevelResource* params = generator->GetParams();
    EXPECT_EQ(Sim().GetLevelData()->GetResourceTracker().FindLevelResource(params->mResourceID), params);
    EXPECT_TRUE(HasLiveTrigger("arena"));

    for (int i = 0; i < 4; ++i) game.Update(1.0f / 60.0f, nullptr);
    EXPECT_EQ(generator->GetParams(), nullptr);
    EXPECT_FALSE(HasLiveTrigger("arena"));
    EXPECT_TRUE(HasLiveTrigger("elsewhere"));
    EXPECT_EQ(mGame->Count("cEnemyGenerator::ActivateWaveNumber -- activating wave #"), 2);
    Vect2 min, max;
    Sim().GetBounds(min, max);
    EXPECT_EQ(min, levelMin);
    EXPECT_EQ(max, levelMax);

    // With "setbounds" the bounds hold while it runs and the triggers stay.
    triggers->AddTrigger(new TaggedTrigger(Sim(), "arena"), 0);
    Sim::SimAction* locked = Make(
        "{ Type = 'enemygeneratoraction', params = { boundstag = 'arena',"
        "  setbounds = { min_bounds = {64, 0}, max_bounds = {1024, 512} }, Waves = { { wavenum = 1 } } } }");
    ASSERT_NE(locked, nullptr);
    locked->Do(Sim::Context(Sim()));
    Sim().GetBounds(min, max);
    EXPECT_EQ(min, Vect2(64, 0));
    EXPECT_EQ(max, Vect2(1024, 512));
    for (int i = 0; i < 4; ++i) game.Update(1.0f / 60.0f, nullptr);
    EXPECT_EQ(generator->GetParams(), nullptr);
    EXPECT_TRUE(HasLiveTrigger("arena"));
    Sim().GetBounds(min, max);
    EXPECT_EQ(min, levelMin);
    EXPECT_EQ(max, levelMax);

    // A refused wave refuses the action.
    EXPECT_EQ(Make("{ Type = 'enemygeneratoraction', params = { Waves = {"
                   "  { StartActions = { { Type = 'nosuchaction' } } } } } }"),
              nullptr);
}

}  // namespace
