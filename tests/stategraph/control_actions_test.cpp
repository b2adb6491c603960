// The control actions and the moving-platform switch on the game's own items:
// items of the game's class built by the item manager from small attribute
// files, with the game's control values, in a simulation that runs the
// level's moving platforms.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "level/level_data.h"
#include "sim/attribute_test_env.h"
#include "sim/attributes_manager.h"
#include "sim/drask_character_control_values.h"
#include "sim/drask_game_item.h"
#include "sim/game_item_manager.h"
#include "sim/moving_platform_component.h"
#include "sim/platform_world.h"
#include "sim/sim_context.h"
#include "sim/test_simulation.h"
#include "stategraph/action_factory.h"
#include "stategraph/actions_control.h"

namespace {

using CV = Sim::cDraskCharacterControlValues;
using Util::HashI;

constexpr float kDt = 1.0f / 60.0f;
// The frame bit of the jump button.
constexpr int kJumpBit = 1;

class ControlSimulation : public SimTest::TestSimulation {
public:
    ControlSimulation()
        : TestSimulation([](SimTest::TestSimulation& s) {
              s.Add<Sim::cMovingPlatformComponent>();
              s.Add<Sim::cGameItemManager>();
          })
    {
        SetLevelData(mLevel);
    }
    Sim::cGameItem* CreateGameSpecificGameItem() override
    {
        return new Sim::cDraskGameItem(this, Sim::cGameItem::kNone);
    }

    std::shared_ptr<Sim::LevelData> mLevel = std::make_shared<Sim::LevelData>();
};

class ControlActions : public attrtest::AttributesEnv {
protected:
    void SetUp() override
    {
        attrtest::AttributesEnv::SetUp();
        Write("attributes/hero.lua", "hero = { type = 'player' }");
        Write("attributes/grunt.lua", "grunt = { type = 'ai' }");
        Write("attributes/crate.lua", "crate = { type = 'prop' }");
        mAttributes = std::make_unique<Sim::cAttributesManager>();
        Sim::cAttributesManager::s_instance = mAttributes.get();
        for (const char* name : {"hero", "grunt", "crate"})
            ASSERT_TRUE(
                mAttributes->LoadGameItemAttributes(name, ("attributes/" + std::string(name) + ".lua").c_str(), false));
        mPreviousFactory = Sim::SimActionFactory::mTheFactory;
        Sim::SimActionFactory::mTheFactory = &mFactory;
        // Platforms: "lift" paused, "lift" running, "door" paused, untagged running.
        mSim.mLevel->mMovingPlatforms = {SimTest::MakePlatform({0, 100}, {0, 50}, false, "lift"),
                                         SimTest::MakePlatform({200, 100}, {0, 50}, true, "lift"),
                                         SimTest::MakePlatform({400, 100}, {0, 50}, false, "door"),
                                         SimTest::MakePlatform({600, 100}, {0, 50}, true)};
        mSim.Reset();
        mItems = mSim.GetGameItemManager();
        ASSERT_NE(mItems, nullptr);
    }
    void TearDown() override
    {
        mItems = nullptr;
        mSim.PurgeComponents();
        Sim::SimActionFactory::mTheFactory = mPreviousFactory;
        Sim::cAttributesManager::s_instance = nullptr;
        mAttributes.reset();
        attrtest::AttributesEnv::TearDown();
    }

    // The action of `action = <table>`, or null.
    static std::unique_ptr<Sim::SimAction> Parse(const std::string& table)
    {
        LuaObject lua;
        lua.NewState(nullptr);
        EXPECT_TRUE(lua.DoString(("action = " + table).c_str())) << table;
        EXPECT_TRUE(lua.PushTable("action"));
        std::unique_ptr<Sim::SimAction> action(Sim::SimActionFactory::mTheFactory->CreateFromLua(lua, nullptr));
        lua.PopTable();
        EXPECT_EQ(lua.GetDepth(), 0);
        EXPECT_NE(action, nullptr) << table;
        return action;
    }
    template <class T>
    static const T& As(const std::unique_ptr<Sim::SimAction>& action)
    {
        const T* typed = dynamic_cast<const T*>(action.get());
        EXPECT_NE(typed, nullptr);
        static const T kNone{};
        return typed ? *typed : kNone;
    }

    // An item of the game's class, on the item manager's active list or,
    // with `active` false, on its inactive list as every new item starts.
    Sim::cGameItem* Spawn(const char* name, bool active = true)
    {
        if (!active) return mItems->AddGameItem(name);
        auto item = std::make_unique<Sim::cDraskGameItem>(&mSim, mItems->GetNextID());
        EXPECT_TRUE(item->SetAttributes(HashI(name))) << name;
        item->Reset();
        item->mActivated = true;
        return mItems->AdoptGameItem(std::move(item));
    }
    static CV* Controls(Sim::cGameItem* item)
    {
        return dynamic_cast<CV*>(item->GetComponent(Sim::cCharacterControlValues::mComponentID));
    }
    static Input::tInputFrame Buttons(std::initializer_list<int> bits)
    {
        Input::tInputFrame frame;
        for (int bit : bits) frame.digital.Set(bit, true);
        return frame;
    }
    std::vector<bool> Paused() const
    {
        std::vector<bool> out;
        const Sim::cMovingPlatformManager& manager = mSim.GetComponent<Sim::cMovingPlatformComponent>()->GetManager();
        for (unsigned i = 0; i < manager.GetPlatformCount(); ++i) out.push_back(manager.GetPlatform(i)->mPaused);
        return out;
    }

    std::unique_ptr<Sim::cAttributesManager> mAttributes;
    Sim::SimActionFactory mFactory;
    Sim::SimActionFactory* mPreviousFactory = nullptr;
    ControlSimulation mSim;
    Sim::cGameItemManager* mItems = nullptr;
};

TEST_F(ControlActions, ReadingTheTables)
{
    struct Case {
        const char* table;
        Sim::eControllerID id;
    };
    const Case controllers[] = {
        {"{ Type = 'setcontroller' }", Sim::CONTROLLER_NONE},
        {"{ Type = 'setcontroller', controllerid = 0 }", Sim::CONTROLLER_0},
        {"{ Type = 'SetController', controllerid = 8.9 }", Sim::CONTROLLER_8},
        {"{ Type = 'setcontroller', controllerid = 9 }", Sim::CONTROLLER_AI},
        {"{ Type = 'setcontroller', controllerid = '3' }", Sim::CONTROLLER_3},
        {"{ Type = 'setcontroller', controllerid = true }", Sim::CONTROLLER_NONE},
    };
    for (const Case& c : controllers)
        EXPECT_EQ(As<Sim::SetControllerAction>(Parse(c.table)).mControllerID, c.id) << c.table;

    struct DisableCase {
        const char* table;
        bool disable, contextOnly;
    };
    const DisableCase disables[] = {
        {"{ Type = 'disablecontrol' }", true, false},
        {"{ Type = 'disablecontrol', disable = false }", false, false},
        {"{ Type = 'disablecontrol', disable = 0, context = 1 }", true, false},  // booleans only
        {"{ Type = 'disablecontrol', disable = true, context = true }", true, true},
    };
    for (const DisableCase& c : disables) {
        const auto made = Parse(c.table);
        const auto& action = As<Sim::DisableControlAction>(made);
        EXPECT_EQ(action.mDisable, c.disable) << c.table;
        EXPECT_EQ(action.mContextOnly, c.contextOnly) << c.table;
    }

    using Kind = Sim::cSetMovingPlatformStatusAction::eAction;
    struct PlatformCase {
        const char* table;
        uint32_t tag;
        Kind kind;
    };
    const PlatformCase platforms[] = {
        {"{ Type = 'setmovingplatformstatus' }", 0, Kind::ACTION_TURN_ON},
        {"{ Type = 'setmovingplatformstatus', tag = 'Lift', action = 1 }", HashI("lift"), Kind::ACTION_TURN_OFF},
        {"{ Type = 'setmovingplatformstatus', tag = 'lift', action = 2.7 }", HashI("lift"), Kind::ACTION_TOGGLE},
        {"{ Type = 'setmovingplatformstatus', tag = 'lift', action = 3 }", HashI("lift"), Kind::ACTION_NONE},
        {"{ Type = 'setmovingplatformstatus', tag = 'lift', action = 5 }", HashI("lift"), Kind::ACTION_NONE},
        {"{ Type = 'setmovingplatformstatus', tag = 'lift', action = -1 }", HashI("lift"), Kind::ACTION_NONE},
    };
    for (const PlatformCase& c : platforms) {
        const auto made = Parse(c.table);
        const auto& action = As<Sim::cSetMovingPlatformStatusAction>(made);
        EXPECT_EQ(action.mTag, c.tag) << c.table;
        EXPECT_EQ(action.mAction, c.kind) << c.table;
    }
    EXPECT_NE(dynamic_cast<Sim::cClearControlBufferAction*>(Parse("{ Type = 'clearcontrolbuffer' }").get()), nullptr);
}

TEST_F(ControlActions, SetControllerDefaultsToNoneAndNeedsAnItem)
{
    Sim::cGameItem* hero = Spawn("hero");
    hero->SetControllerID(Sim::CONTROLLER_2);
    ASSERT_NE(Controls(hero), nullptr);

    // Without an item: one line on the game channel, nothing changes.
    const auto action = Parse("{ Type = 'setcontroller' }");
    const size_t before = mGame->Count();
    action->Do(Sim::Context(mSim));
    action->Do(Sim::Context());
    ASSERT_EQ(mGame->Count(), before + 2);
    for (size_t i = before; i < mGame->Count(); ++i) {
        const std::string line = mGame->Lines()[i];
        const size_t body = line.find(") ");
        ASSERT_NE(body, std::string::npos) << line;
        EXPECT_EQ(line.substr(body + 2), "SetControllerAction::Do - no character in the current context\n");
    }
    EXPECT_EQ(hero->GetControllerID(), Sim::CONTROLLER_2);

    // With the item: controller 10, so the game's control values go away.
    action->Do(Sim::Context(*hero));
    EXPECT_EQ(hero->GetControllerID(), Sim::CONTROLLER_NONE);
    EXPECT_FALSE(hero->IsHumanControlled());
    EXPECT_EQ(Controls(hero), nullptr);
    EXPECT_EQ(mGame->Count(), before + 2);

    Parse("{ Type = 'setcontroller', controllerid = 9 }")->Do(Sim::Context(*hero));
    EXPECT_TRUE(hero->IsAIControlled());
    EXPECT_EQ(Controls(hero), nullptr);
}

TEST_F(ControlActions, ControllersZeroToEightReadTheirOwnInputFrame)
{
    // Every slot holds a frame with its own button: slot k presses the k-th
    // button of this list.
    const int bits[Sim::cSimulation::kInputSlotCount] = {1, 7, 11, 10, 9, 8, 6, 5, 2};
    for (int slot = 0; slot < Sim::cSimulation::kInputSlotCount; ++slot)
        mSim.SetInputFrame(Sim::eControllerID(slot), Buttons({bits[slot]}));
    const uint32_t controlOfBit[12] = {CV::CONTROL_SCND, CV::CONTROL_JUMP, CV::CONTROL_MELE, CV::CONTROL_GUN,
                                       CV::CONTROL_THRW, CV::CONTROL_BLK2, CV::CONTROL_TANT, CV::CONTROL_BLK1,
                                       CV::CONTROL_GUNP, CV::CONTROL_GUNN, CV::CONTROL_MLEP, CV::CONTROL_MLEN};

    Sim::cGameItem* hero = Spawn("hero");
    for (int id = 0; id < Sim::cSimulation::kInputSlotCount; ++id) {
        SCOPED_TRACE(id);
        Parse("{ Type = 'setcontroller', controllerid = " + std::to_string(id) + " }")->Do(Sim::Context(*hero));
        EXPECT_EQ(hero->GetControllerID(), Sim::eControllerID(id));
        CV* controls = Controls(hero);
        ASSERT_NE(controls, nullptr);
        controls->Update(kDt);
        std::vector<uint32_t> held;
        for (uint32_t c = 0; c < CV::CONTROL_COUNT; ++c)
            if (controls->IsHeld(c)) held.push_back(c);
        EXPECT_EQ(held, std::vector<uint32_t>{controlOfBit[bits[id]]});
    }
}

TEST_F(ControlActions, DisableControlReachesEveryActiveItemOrOnlyTheContext)
{
    Sim::cGameItem* hero = Spawn("hero");
    hero->SetControllerID(Sim::CONTROLLER_0);
    Sim::cGameItem* grunt = Spawn("grunt");
    Sim::cGameItem* crate = Spawn("crate");
    Sim::cGameItem* sleeper = Spawn("grunt", false);
    const std::vector<Sim::cGameItem*> active = {hero, grunt, crate};
    ASSERT_EQ(mItems->GetActiveList().size(), 3u);

    const auto all = [&](bool disabled) {
        for (Sim::cGameItem* item : active)
            if (item->IsControlDisabled() != disabled) return false;
        return true;
    };

    // Everyone off, from a level context without an item.
    Parse("{ Type = 'disablecontrol' }")->Do(Sim::Context(mSim));
    EXPECT_TRUE(all(true));
    EXPECT_FALSE(sleeper->IsControlDisabled()) << "only the active list is walked";

    // "disable" false alone turns everyone back on, the player included.
    Parse("{ Type = 'disablecontrol', disable = false }")->Do(Sim::Context(*grunt));
    EXPECT_TRUE(all(false));

    // Context only: just the item of the context; without one, nothing.
    Parse("{ Type = 'disablecontrol', context = true }")->Do(Sim::Context(*grunt));
    EXPECT_TRUE(grunt->IsControlDisabled());
    EXPECT_FALSE(hero->IsControlDisabled());
    EXPECT_FALSE(crate->IsControlDisabled());
    Parse("{ Type = 'disablecontrol', context = true }")->Do(Sim::Context(mSim));
    EXPECT_FALSE(hero->IsControlDisabled());
    Parse("{ Type = 'disablecontrol', disable = false, context = true }")->Do(Sim::Context(*grunt));
    EXPECT_TRUE(all(false));

    // A disabled player reads no input: the flag reached its control values.
    Parse("{ Type = 'disablecontrol', context = true }")->Do(Sim::Context(*hero));
    mSim.SetInputFrame(Sim::CONTROLLER_0, Buttons({kJumpBit}));
    Controls(hero)->Update(kDt);
    EXPECT_FALSE(Controls(hero)->IsHeld(CV::CONTROL_JUMP));
    Parse("{ Type = 'disablecontrol', disable = false }")->Do(Sim::Context(mSim));
    Controls(hero)->Update(kDt);
    EXPECT_TRUE(Controls(hero)->IsHeld(CV::CONTROL_JUMP));

    // No item manager: nothing to walk, nothing happens.
    SimTest::TestSimulation bare;
    bare.Reset();
    Parse("{ Type = 'disablecontrol' }")->Do(Sim::Context(bare));
}

TEST_F(ControlActions, ClearControlBufferForgetsLatchedPresses)
{
    Sim::cGameItem* hero = Spawn("hero");
    hero->SetControllerID(Sim::CONTROLLER_0);
    CV* controls = Controls(hero);
    ASSERT_NE(controls, nullptr);
    mSim.SetInputFrame(Sim::CONTROLLER_0, Buttons({kJumpBit, 2}));
    controls->Update(kDt);
    mSim.SetInputFrame(Sim::CONTROLLER_0, Buttons({2}));
    controls->Update(kDt);
    ASSERT_TRUE(controls->HasBeenPressed(CV::CONTROL_JUMP));
    ASSERT_TRUE(controls->HasBeenReleased(CV::CONTROL_JUMP));
    ASSERT_TRUE(controls->HasBeenPressed(CV::CONTROL_MELE));

    const auto action = Parse("{ Type = 'clearcontrolbuffer' }");
    // Other contexts and items without control values are left alone.
    action->Do(Sim::Context(mSim));
    action->Do(Sim::Context(*Spawn("grunt")));
    EXPECT_TRUE(controls->HasBeenPressed(CV::CONTROL_JUMP));

    action->Do(Sim::Context(*hero));
    for (uint32_t c = 0; c < CV::CONTROL_COUNT; ++c) {
        EXPECT_FALSE(controls->HasBeenPressed(c)) << c;
        EXPECT_FALSE(controls->HasBeenReleased(c)) << c;
    }
    EXPECT_TRUE(controls->IsHeld(CV::CONTROL_MELE)) << "what is held stays held";
}

TEST_F(ControlActions, MovingPlatformKindsOnTaggedPlatforms)
{
    const std::vector<bool> start = {true, false, true, false};
    ASSERT_EQ(Paused(), start);
    struct Step {
        const char* table;
        std::vector<bool> paused;
    };
    // Run in order, each on the result of the one before.
    const Step steps[] = {
        {"{ Type = 'setmovingplatformstatus', tag = 'lift' }", {false, false, true, false}},
        {"{ Type = 'setmovingplatformstatus', tag = 'LIFT', action = 1 }", {true, true, true, false}},
        {"{ Type = 'setmovingplatformstatus', tag = 'door', action = 2 }", {true, true, false, false}},
        {"{ Type = 'setmovingplatformstatus', tag = 'door', action = 2 }", {true, true, true, false}},
        {"{ Type = 'setmovingplatformstatus', tag = 'lift', action = 5 }", {true, true, true, false}},
        {"{ Type = 'setmovingplatformstatus', tag = 'lift', action = 3 }", {true, true, true, false}},
        {"{ Type = 'setmovingplatformstatus', tag = 'nothing', action = 0 }", {true, true, true, false}},
        {"{ Type = 'setmovingplatformstatus', action = 1 }", {true, true, true, false}},  // untagged: no tag 0
    };
    for (const Step& s : steps) {
        Parse(s.table)->Do(Sim::Context(mSim));
        EXPECT_EQ(Paused(), s.paused) << s.table;
    }

    // From an item's context the item's simulation is used.
    Parse("{ Type = 'setmovingplatformstatus', tag = 'lift' }")->Do(Sim::Context(*Spawn("grunt")));
    EXPECT_EQ(Paused(), (std::vector<bool>{false, false, true, false}));

    // A running platform moves; a simulation without platforms is left alone.
    const Vect2 before = mSim.GetComponent<Sim::cMovingPlatformComponent>()->GetPlatform(0)->mPathOffset;
    mSim.Update(false);
    EXPECT_NE(mSim.GetComponent<Sim::cMovingPlatformComponent>()->GetPlatform(0)->mPathOffset, before);
    SimTest::TestSimulation bare;
    bare.Reset();
    Parse("{ Type = 'setmovingplatformstatus', tag = 'lift' }")->Do(Sim::Context(bare));
    Parse("{ Type = 'setmovingplatformstatus', tag = 'lift' }")->Do(Sim::Context());
}

}  // namespace
