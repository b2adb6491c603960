#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ai/locomotor_world.h"
#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "sim/sim_context.h"
#include "sim/test_game_item.h"
#include "sim_game/add_way_point_action.h"
#include "sim_game/drask_action_factory.h"
#include "support/fake_brain.h"

namespace {

using Util::HashI;

std::unique_ptr<Sim::SimAction> Parse(const std::string& fields)
{
    LuaObject lua;
    lua.NewState(nullptr);
    const std::string text = "action = { Type = 'addwaypoint', " + fields + " }";
    EXPECT_TRUE(lua.DoString(text.c_str())) << text;
    EXPECT_TRUE(lua.PushTable("action"));
    Sim::cDraskActionFactory factory;
    std::unique_ptr<Sim::SimAction> action(factory.CreateFromLua(lua, nullptr));
    lua.PopTable();
    return action;
}

// With a mind that is not an enemy's: it has no locomotor to queue on.
class BrainItem : public SimTest::TestItem {
public:
    using TestItem::TestItem;
    void AddBrain() { mBrain = AddComponent(std::make_unique<SimTest::FakeBrain>(this)); }
};

const Sim::cAddWayPointAction& AsWayPoint(const std::unique_ptr<Sim::SimAction>& action)
{
    return static_cast<const Sim::cAddWayPointAction&>(*action);
}

}  // namespace

TEST(AddWayPointAction, ReadsTheDestinationAndTheArriveEvent)
{
    const struct {
        const char* fields;
        Vect2 dest;
        uint32_t event;
    } cases[] = {
        {"dest = { 800, 150 }, onarrive = 'AtTheGate'", Vect2(800, 150), HashI("atthegate")},
        {"dest = { -3.5, 2 }", Vect2(-3.5f, 2), 0},
        {"onarrive = 'x'", Vect2(0, 0), HashI("x")},
        {"dest = { 7 }, onarrive = 12", Vect2(0, 0), HashI("12")},
    };
    for (const auto& c : cases) {
        auto action = Parse(c.fields);
        ASSERT_NE(action, nullptr) << c.fields;
        EXPECT_EQ(AsWayPoint(action).GetDestination(), c.dest) << c.fields;
        EXPECT_EQ(AsWayPoint(action).GetArriveEvent(), c.event) << c.fields;
    }
}

TEST(AddWayPointAction, QueuesOnTheEnemysLocomotor)
{
    lokotest::World w({pathtest::Floor(100, 400, 100), pathtest::Floor(600, 900, 100)}, 0, pathtest::Jumper());
    const AI::cLocomotor& loco = w.mEnemy.Loco();
    Parse("dest = { 800, 150 }, onarrive = 'there'")->Do(Sim::Context(w.mEnemy));
    ASSERT_EQ(loco.GetWayPoints().size(), 1u);
    EXPECT_EQ(loco.GetWayPoints()[0].mPosition, Vect2(800, 150));
    EXPECT_EQ(loco.GetWayPoints()[0].mTargetPlatform, 1u);
    EXPECT_EQ(loco.GetWayPoints()[0].mSuccessEvent, HashI("there"));

    // No ground below: ignored.
    Parse("dest = { 500, 150 }")->Do(Sim::Context(w.mEnemy));
    EXPECT_EQ(loco.GetWayPoints().size(), 1u);

    // No item, or an item without an enemy's brain: nothing happens.
    Parse("dest = { 800, 150 }")->Do(Sim::Context(w.mSim));
    Parse("dest = { 800, 150 }")->Do(Sim::Context());
    SimTest::TestItem plain(&w.mSim, 8);
    plain.AddPhysics(Vect2(200, 100));
    Parse("dest = { 800, 150 }")->Do(Sim::Context(plain));
    BrainItem minded(&w.mSim, 9);
    minded.AddPhysics(Vect2(200, 100));
    minded.AddBrain();
    ASSERT_NE(minded.GetBrain(), nullptr);
    Parse("dest = { 800, 150 }")->Do(Sim::Context(minded));
    EXPECT_EQ(loco.GetWayPoints().size(), 1u);
}
