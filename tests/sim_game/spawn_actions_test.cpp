// The spawning actions on a headless world: small attribute files written by
// the tests, items with the real physics object and a fake state graph, the
// real trigger manager for the death triggers.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/deterministic_rand.h"
#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "level/level_resource.h"
#include "sim/sim_events.h"
#include "sim_triggers/trigger_manager.h"
#include "stategraph/spawn_actions.h"
#include "support/fake_brain.h"
#include "support/physics_world.h"
#include "support/test_actions.h"

namespace {

using Sim::SpawnGameObjectAction;
using SimTest::FakeBrain;
using Util::HashI;

constexpr float kMaxTurn = 0.43633232f;

// Records the grapples it is asked to start.
class RecordingGrapple : public test_support::FakeGrapple {
public:
    using FakeGrapple::FakeGrapple;
    struct sCall {
        unsigned mSlot;
        uint32_t mTarget, mBone, mEvent;
        bool mFlag;
    };
    bool StartGrapple(unsigned slot, uint32_t target, uint32_t bone, uint32_t event, bool flag) override
    {
        mCalls.push_back({slot, target, bone, event, flag});
        return true;
    }
    std::vector<sCall> mCalls;
};

class SpawnItem : public test_support::PhysicsItem {
public:
    using PhysicsItem::PhysicsItem;
    FakeBrain* AddBrain()
    {
        auto* brain = AddComponent(std::make_unique<FakeBrain>(this));
        mBrain = brain;
        return brain;
    }
    RecordingGrapple* AddRecordingGrapple()
    {
        auto* grapple = AddComponent(std::make_unique<RecordingGrapple>(this));
        mGrappleInterface = grapple;
        return grapple;
    }
};

class SpawnSimulation : public SimTest::TestSimulation {
public:
    SpawnSimulation()
        : TestSimulation([](SimTest::TestSimulation& s) {
              s.Add<Sim::TriggerManager>();
              s.Add<Sim::cGameItemManager>();
          })
    {
        SetLevelData(mLevel);
    }
    Sim::cGameItem* CreateGameSpecificGameItem() override { return new SpawnItem(this, Sim::cGameItem::kNone); }
    void SetCollision(const Sim::MapCollision* map) { mLevel->mMapCollision = map; }

    std::shared_ptr<Sim::LevelData> mLevel = std::make_shared<Sim::LevelData>();
};

class SpawnActions : public attrtest::AttributesEnv {
protected:
    void SetUp() override
    {
        attrtest::AttributesEnv::SetUp();
        mAttributes = std::make_unique<Sim::cAttributesManager>();
        Sim::cAttributesManager::s_instance = mAttributes.get();
        mFactory = std::make_unique<test_support::RecordingActionFactory>();
        mSim = std::make_unique<SpawnSimulation>();
        mSim->Reset();
        mSim->SetBounds(Vect2(-100000, -100000), Vect2(100000, 100000));
        mItems = mSim->GetGameItemManager();
        mTriggers = mSim->GetComponent<Sim::TriggerManager>();
        // A character of radius 16 without a collision height, one with a
        // height of 96, and a prop.
        Write("attributes/characters/grunt.lua", "grunt = { type = 'ai', Physics = { Radius = 16 } }");
        Write("attributes/characters/tall.lua",
              "tall = { type = 'ai', Physics = { Radius = 16, CollisionHeight = 96 } }");
        Write("attributes/props/crate.lua", "crate = { type = 'prop', Physics = { Radius = 8 } }");
        Write("attributes/props/barrel.lua", "barrel = { type = 'prop', Physics = { Radius = 8 } }");
        // Parents and targets are placed by hand, so the fixture holds these two.
        ASSERT_TRUE(mAttributes->LoadGameItemAttributes("grunt", "attributes/characters/grunt.lua", false));
        ASSERT_TRUE(mAttributes->LoadGameItemAttributes("tall", "attributes/characters/tall.lua", false));
    }
    void TearDown() override
    {
        // Items read the attribute records that the actions hold.
        mSim.reset();
        mActions.clear();
        mFactory.reset();
        Sim::cAttributesManager::s_instance = nullptr;
        mAttributes.reset();
        mMap.reset();
        attrtest::AttributesEnv::TearDown();
    }

    // The action of `action = <table>`, or null; kept alive by the fixture.
    SpawnGameObjectAction* Parse(const std::string& table, Sim::LevelResourceTracker* tracker = nullptr)
    {
        LuaObject lua;
        lua.NewState(nullptr);
        const std::string text = "action = " + table;
        EXPECT_TRUE(lua.DoString(text.c_str())) << text;
        EXPECT_TRUE(lua.PushTable("action"));
        Sim::SimAction* made = Sim::SimActionFactory::mTheFactory->CreateFromLua(lua, tracker);
        lua.PopTable();
        EXPECT_EQ(lua.GetDepth(), 0);
        if (!made) return nullptr;
        mActions.emplace_back(made);
        auto* spawn = dynamic_cast<SpawnGameObjectAction*>(made);
        EXPECT_NE(spawn, nullptr) << table;
        return spawn;
    }
    // A character placed by hand, as a parent or target.
    SpawnItem* Place(const char* name, Vect2 position, bool facingRight = true)
    {
        auto* item = static_cast<SpawnItem*>(mItems->AddGameItem(name));
        EXPECT_NE(item, nullptr);
        item->Body()->SetPosition(position);
        item->Body()->mFacingRight = facingRight;
        return item;
    }
    // Runs the action and returns the item it made (the newest item).
    SpawnItem* Run(const SpawnGameObjectAction& action, const Sim::Context& context)
    {
        const uint32_t next = mItems->GetNextID();
        action.Do(context);
        return static_cast<SpawnItem*>(mItems->GetGameItemByGUID(next));
    }
    SpawnItem* Run(const SpawnGameObjectAction& action) { return Run(action, Sim::Context(*mSim)); }
    void UseLevel(std::unique_ptr<Sim::MapCollision> map)
    {
        mMap = std::move(map);
        mSim->SetCollision(mMap.get());
    }
    size_t DeathTriggers() const
    {
        const auto& lists = mTriggers->GetTriggerLists();
        const auto it = lists.find(HashI("OnDeath"));
        return it == lists.end() ? 0 : it->second.size();
    }

    std::unique_ptr<Sim::cAttributesManager> mAttributes;
    std::unique_ptr<test_support::RecordingActionFactory> mFactory;
    std::unique_ptr<SpawnSimulation> mSim;
    std::unique_ptr<Sim::MapCollision> mMap;
    Sim::cGameItemManager* mItems = nullptr;
    Sim::TriggerManager* mTriggers = nullptr;
    std::vector<std::unique_ptr<Sim::SimAction>> mActions;
};

// What the three vocabularies read from a table into the action's fields.
TEST_F(SpawnActions, VocabulariesReadTheirOwnKeys)
{
    struct Case {
        const char* table;
        std::function<void(const SpawnGameObjectAction&)> check;
    };
    const Case cases[] = {
        {"{ Type = 'spawncharacter', Attributes = 'grunt', Position = {10, 20} }",
         [](const SpawnGameObjectAction& a) {
             EXPECT_EQ(a.mItemName, "grunt");
             EXPECT_EQ(a.mAttributePath, "attributes/characters/grunt.lua");
             EXPECT_EQ(a.mOffset, Vect2(10, 20));
             EXPECT_EQ(a.mTeam, 2);
             EXPECT_TRUE(a.mIgnoreParent);
             EXPECT_EQ(a.mLayer, 1u);
             EXPECT_EQ(a.mDepth, 0);
             EXPECT_EQ(a.mFacingMode, 0u);
             EXPECT_EQ(a.mInitialState, HashI("idle"));
             EXPECT_EQ(a.mGrappleBone, HashI("GRAPPLE_0"));
         }},
        // Keys of the other vocabularies are not read.
        {"{ Type = 'spawncharacter', Attributes = 'grunt', velocity = {1, 2}, speed = {3, 4}, bodypart = 'hand',"
         "  speednoise = 1, aimattarget = true, spawngrappled = true, StringBank = { { Key = 'a', Value = 'b' } },"
         "  InitState = 'walk', PlaceOnGround = true, ignoreparent = false }",
         [](const SpawnGameObjectAction& a) {
             EXPECT_EQ(a.mVelocity, Vect2());
             EXPECT_EQ(a.mBodyPart, 0u);
             EXPECT_EQ(a.mSpeedNoise, 0.0f);
             EXPECT_FALSE(a.mAimAtTarget);
             EXPECT_FALSE(a.mSpawnGrappled);
             EXPECT_TRUE(a.mStringBank.empty());
             EXPECT_EQ(a.mInitialState, HashI("walk"));
             EXPECT_TRUE(a.mPlaceOnGround);
             EXPECT_FALSE(a.mIgnoreParent);
         }},
        {"{ Type = 'spawnprop', proptype = 'crate', offset = {1, 2}, speed = {3, 4}, velocity = {9, 9},"
         "  velnoise = 0.5, speednoise = 7, anglenoise = 0.25, bodypart = 'Hand', state = 'open',"
         "  PlaceOnGround = true, placeonground = false, Attributes = 'grunt' }",
         [](const SpawnGameObjectAction& a) {
             EXPECT_EQ(a.mItemName, "crate");
             EXPECT_EQ(a.mAttributePath, "attributes/props/crate.lua");
             EXPECT_EQ(a.mOffset, Vect2(1, 2));
             EXPECT_EQ(a.mVelocity, Vect2(3, 4));
             EXPECT_EQ(a.mSpeedNoise, 0.5f);
             EXPECT_EQ(a.mAngleNoise, 0.25f);
             EXPECT_EQ(a.mBodyPart, HashI("hand"));
             EXPECT_EQ(a.mInitialState, HashI("open"));
             EXPECT_TRUE(a.mPlaceOnGround);
             EXPECT_EQ(a.mTeam, 3);
         }},
        {"{ Type = 'spawngameobject', name = 'props/crate', velocity = {5, 6}, speednoise = 2, aimattarget = true,"
         "  spawngrappled = true, grappleslot = 257, grapplebone = 'bone_a', grappleevent = 'grabbed',"
         "  placeonground = true, ignoreparent = false }",
         [](const SpawnGameObjectAction& a) {
             EXPECT_EQ(a.mItemName, "crate");
             EXPECT_EQ(a.mAttributePath, "attributes/props/crate.lua");
             EXPECT_EQ(a.mVelocity, Vect2(5, 6));
             EXPECT_EQ(a.mSpeedNoise, 2.0f);
             EXPECT_TRUE(a.mAimAtTarget);
             EXPECT_TRUE(a.mSpawnGrappled);
             EXPECT_EQ(a.mGrappleSlot, 257u);
             EXPECT_EQ(a.mGrappleBone, HashI("bone_a"));
             EXPECT_EQ(a.mGrappleEvent, HashI("grabbed"));
             EXPECT_TRUE(a.mPlaceOnGround);
             EXPECT_FALSE(a.mIgnoreParent);
         }},
        // Facing and layer keep only 0 to 2; depth wins over sublayer.
        {"{ Type = 'spawncharacter', Attributes = 'grunt', facing = 7, layer = 3, sublayer = 0 }",
         [](const SpawnGameObjectAction& a) {
             EXPECT_EQ(a.mFacingMode, 0u);
             EXPECT_EQ(a.mLayer, 1u);
             EXPECT_EQ(a.mDepth, -1);
         }},
        {"{ Type = 'spawncharacter', Attributes = 'grunt', facing = 2, layer = 2, depth = 5, sublayer = 2 }",
         [](const SpawnGameObjectAction& a) {
             EXPECT_EQ(a.mFacingMode, 2u);
             EXPECT_EQ(a.mLayer, 2u);
             EXPECT_EQ(a.mDepth, 5);
         }},
        {"{ Type = 'spawncharacter', Attributes = 'grunt', sublayer = 2 }",
         [](const SpawnGameObjectAction& a) { EXPECT_EQ(a.mDepth, 1); }},
        {"{ Type = 'spawncharacter', Attributes = 'grunt', sublayer = 3, depth = 'deep' }",
         [](const SpawnGameObjectAction& a) { EXPECT_EQ(a.mDepth, 0); }},
        {"{ Type = 'spawncharacter', Attributes = 'grunt', depth = -7.9 }",
         [](const SpawnGameObjectAction& a) { EXPECT_EQ(a.mDepth, -7); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const SpawnGameObjectAction* action = Parse(c.table);
        ASSERT_NE(action, nullptr);
        c.check(*action);
    }
}

TEST_F(SpawnActions, BanksSkipUnusableEntriesAndKeepTheFirstOfAKey)
{
    const std::string longKey(100, 'k');
    const std::string longText(300, 'v');
    const SpawnGameObjectAction* action = Parse(
        "{ Type = 'spawnprop', proptype = 'crate',"
        "  VarBank = { { Key = 'speed', Value = 3 }, { Key = 'speed', Value = 9 }, { Key = 'nokey' },"
        "              { Value = 4 }, { Key = 'text', Value = 'many' }, { Key = 'num', Value = '2.5' },"
        "              { Key = 12, Value = 1 }, 'loose', { Key = '" +
        longKey +
        "', Value = 6 } },"
        "  StringBank = { { Key = 'mood', Value = 'angry' }, { Key = 'mood', Value = 'calm' }, { Key = 'only' },"
        "                 { Key = 'n', Value = 5 }, { Key = 'long', Value = '" +
        longText + "' } } }");
    ASSERT_NE(action, nullptr);
    const std::map<uint32_t, float> vars = {{HashI("speed"), 3.0f},
                                            {HashI("num"), 2.5f},
                                            {HashI("12"), 1.0f},
                                            {HashI(longKey.substr(0, 79).c_str()), 6.0f}};
    EXPECT_EQ(action->mVarBank, vars);
    const std::map<uint32_t, uint32_t> strings = {{HashI("mood"), HashI("angry")},
                                                  {HashI("n"), HashI("5")},
                                                  {HashI("long"), HashI(longText.substr(0, 254).c_str())}};
    EXPECT_EQ(action->mStringBank, strings);
    EXPECT_EQ(mGame->Count("expected table while parsing VarBank"), 1);
}

TEST_F(SpawnActions, NestedListsSkipEntriesThatYieldNoAction)
{
    const SpawnGameObjectAction* action = Parse(
        "{ Type = 'spawncharacter', Attributes = 'grunt',"
        "  SpawnActions = { { Type = 'record', label = 'a' }, { Type = 'record', refuse = true }, 'x',"
        "                   { Type = 'nosuchtype' }, { Type = 'record', label = 'b' } },"
        "  DeathActions = { { Type = 'record', label = 'd' } } }");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->mSpawnActions.size(), 2u);
    EXPECT_EQ(action->mDeathActions.size(), 1u);
    EXPECT_EQ(mGame->Count("expected table while parsing SpawnActions"), 1);
}

TEST_F(SpawnActions, LoadFailuresAndUnsafeNamesAreRefusedWithALine)
{
    struct Case {
        std::string table;
        std::string line;
    };
    const std::string longName(110, 'a');
    const Case cases[] = {
        {"{ Type = 'spawngameobject', name = 'ghost' }",
         "COULD NOT LOAD Game item ghost FROM FILE: attributes/ghost.lua"},
        {"{ Type = 'spawncharacter', Attributes = 'ghost' }",
         "COULD NOT LOAD CHARACTER ghost FROM FILE: attributes/characters/ghost.lua"},
        {"{ Type = 'spawnprop', proptype = 'ghost' }",
         "COULD NOT LOAD PROP ghost FROM FILE: attributes/props/ghost.lua"},
        {"{ Type = 'spawncharacter', Attributes = '../props/crate' }", "Refused attribute name '../props/crate'"},
        {"{ Type = 'spawngameobject', name = 'props/../props/crate' }",
         "Refused attribute name 'props/../props/crate'"},
        {"{ Type = 'spawnprop', proptype = '/etc/passwd' }", "starts with a separator"},
        {"{ Type = 'spawnprop', proptype = '\\\\crate' }", "name '\\crate': it starts with a separator"},
        {"{ Type = 'spawnprop', proptype = 'cr\\0ate' }", "NUL"},
        {"{ Type = 'spawncharacter', Attributes = '" + longName + "' }", "its path is longer than 127 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        LuaObject lua;
        lua.NewState(nullptr);
        ASSERT_TRUE(lua.DoString(("action = " + c.table).c_str()));
        ASSERT_TRUE(lua.PushTable("action"));
        std::unique_ptr<Sim::SimAction> action(Sim::SimActionFactory::mTheFactory->CreateFromLua(lua, nullptr));
        lua.PopTable();
        EXPECT_EQ(action, nullptr);
        EXPECT_EQ(mGame->Count(c.line), 1) << "log lines: " << mGame->Count();
    }
    // A name that fits exactly: "attributes/characters/" + 101 + ".lua" is 127 characters.
    const std::string fits(101, 'b');
    Write("attributes/characters/" + fits + ".lua", fits + " = { type = 'ai' }");
    EXPECT_NE(Parse("{ Type = 'spawncharacter', Attributes = '" + fits + "' }"), nullptr);
}

TEST_F(SpawnActions, TheActionHoldsOneAttributeReferenceForItsLife)
{
    const SpawnGameObjectAction* first = Parse("{ Type = 'spawnprop', proptype = 'barrel' }");
    ASSERT_NE(first, nullptr);
    const SpawnGameObjectAction* second = Parse("{ Type = 'spawnprop', proptype = 'barrel' }");
    ASSERT_NE(second, nullptr);
    mActions.clear();
    EXPECT_EQ(mAttributes->GetAttributes(HashI("barrel")), nullptr) << "both references released";
    EXPECT_EQ(mItems->AddGameItem("barrel"), nullptr);
}

TEST_F(SpawnActions, ParentlessCharacterDefaults)
{
    const SpawnGameObjectAction* action =
        Parse("{ Type = 'spawncharacter', Attributes = 'grunt', Position = {10, 20} }");
    ASSERT_NE(action, nullptr);
    test_support::SimEventLog events(mSim->GetEventManager());
    SpawnItem* item = Run(*action);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Body()->mPosition, Vect2(10, 20));
    EXPECT_TRUE(item->Body()->mFacingRight);
    EXPECT_EQ(item->State()->mState, HashI("idle"));
    EXPECT_EQ(item->State()->mEvents, std::vector<uint32_t>{HashI("OnSpawn")});
    EXPECT_EQ(item->GetGameItemInfo().mCurrentLayer, 1u);
    EXPECT_EQ(item->GetGameItemInfo().mDepth, 0);
    EXPECT_EQ(item->GetGameItemInfo().mSpawnDepth, 0);
    EXPECT_EQ(item->mTeam, 2);
    EXPECT_EQ(item->GetControllerID(), Sim::CONTROLLER_AI);
    EXPECT_EQ(item->mOwnerGUID, Sim::cGameItem::kNone);
    EXPECT_EQ(item->Body()->mAirVelocity, Vect2());
    ASSERT_EQ(events.Count(HashI("OnSpawn")), 1);
    EXPECT_EQ(events.mPositions.back(), Vect2(10, 20));

    // From an event: its position plus the offset, never mirrored.
    Sim::cSpawnEvent at(mSim.get(), 0, Vect2(300, -40));
    SpawnItem* placed = Run(*action, Sim::Context(at));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->Body()->mPosition, Vect2(310, -20));
    EXPECT_NE(placed->GetGUID(), item->GetGUID());
}

TEST_F(SpawnActions, ParentedSpawnInheritsAndMirrors)
{
    const SpawnGameObjectAction* action = Parse(
        "{ Type = 'spawngameobject', name = 'characters/grunt', offset = {10, 5}, velocity = {100, 0},"
        "  ignoreparent = false, layer = 0, depth = 9 }");
    ASSERT_NE(action, nullptr);
    SpawnItem* parent = Place("tall", Vect2(100, 50), false);
    parent->mTeam = 7;
    parent->GetGameItemInfo().mCurrentLayer = 2;
    parent->GetGameItemInfo().mDepth = -3;
    SpawnItem* child = Run(*action, Sim::Context(*parent));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Body()->mPosition, Vect2(90, 55));
    EXPECT_FALSE(child->Body()->mFacingRight);
    EXPECT_FLOAT_EQ(child->Body()->mAirVelocity.x, -100.0f);
    EXPECT_NEAR(child->Body()->mAirVelocity.y, 0.0f, 1e-4f);
    EXPECT_EQ(child->mTeam, 7);
    EXPECT_EQ(child->GetGameItemInfo().mCurrentLayer, 2u);
    EXPECT_EQ(child->GetGameItemInfo().mDepth, -3);
    EXPECT_EQ(child->GetGameItemInfo().mSpawnDepth, -3);
    EXPECT_EQ(child->mOwnerGUID, parent->GetGUID());
    EXPECT_EQ(child->mGrandOwnerGUID, parent->GetGUID());

    // A grandchild names the first owner as its grand owner.
    SpawnItem* grandchild = Run(*action, Sim::Context(*child));
    ASSERT_NE(grandchild, nullptr);
    EXPECT_EQ(grandchild->mOwnerGUID, child->GetGUID());
    EXPECT_EQ(grandchild->mGrandOwnerGUID, parent->GetGUID());

    // A named position of the parent is the base.
    parent->State()->mNamedPositions[HashI("hand")] = Vect2(120, 80);
    const SpawnGameObjectAction* fromHand =
        Parse("{ Type = 'spawnprop', proptype = 'crate', bodypart = 'hand', offset = {10, 5}, ignoreparent = false }");
    ASSERT_NE(fromHand, nullptr);
    SpawnItem* thrown = Run(*fromHand, Sim::Context(*parent));
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->Body()->mPosition, Vect2(110, 85));
}

TEST_F(SpawnActions, ParentedSpawnNeverEndsBehindAWall)
{
    // A wall at x = 150 from y = 0 to 40, facing left toward the parents.
    UseLevel(test_support::LevelBuilder().Wall(150, 0, 40, -1).Build());
    const SpawnGameObjectAction* action =
        Parse("{ Type = 'spawncharacter', Attributes = 'grunt', Position = {100, 0}, ignoreparent = false }");
    ASSERT_NE(action, nullptr);

    // Without a collision height: pulled back in front of the wall.
    SpawnItem* low = Place("grunt", Vect2(100, 30));
    SpawnItem* child = Run(*action, Sim::Context(*low));
    ASSERT_NE(child, nullptr);
    const Sim::cCollisionSegment* segment = nullptr;
    CollisionPoint hit;
    ASSERT_TRUE(mSim->GetFirstCollision(Vect2(100, 30), Vect2(200, 30), 16.0f, segment, hit));
    EXPECT_NEAR(child->Body()->mPosition.x, hit.mPoint.x - 0.01f, 1e-4f);
    EXPECT_NEAR(child->Body()->mPosition.y, 30.0f, 1e-4f);
    EXPECT_LT(child->Body()->mPosition.x, 150.0f) << "on the parent's side";

    // With a height of 96 the line from (100, 126) passes over the wall.
    SpawnItem* tall = Place("tall", Vect2(100, 30));
    SpawnItem* over = Run(*action, Sim::Context(*tall));
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(over->Body()->mPosition, Vect2(200, 30));
}

TEST_F(SpawnActions, FacingModesWithoutAParent)
{
    struct Case {
        const char* facing;
        bool player;
        float playerX;
        bool right;
    };
    const Case cases[] = {
        {"0", false, 0, true},    {"1", false, 0, false}, {"2", false, 0, true},
        {"2", true, -500, false}, {"2", true, 500, true}, {"7", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("facing ") + c.facing + (c.player ? " with player" : ""));
        mSim->mPrimary = c.player ? Place("grunt", Vect2(c.playerX, 0)) : nullptr;
        const SpawnGameObjectAction* action = Parse(
            std::string("{ Type = 'spawnprop', proptype = 'crate', speed = {60, 80}, facing = ") + c.facing + " }");
        ASSERT_NE(action, nullptr);
        SpawnItem* item = Run(*action);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Body()->mFacingRight, c.right);
        EXPECT_NEAR(item->Body()->mAirVelocity.x, c.right ? 60.0f : -60.0f, 1e-3f);
        EXPECT_NEAR(item->Body()->mAirVelocity.y, 80.0f, 1e-3f);
    }
    mSim->mPrimary = nullptr;
}

TEST_F(SpawnActions, NoiseDrawsNothingOrTwoSamplesSpeedFirst)
{
    struct Case {
        const char* noise;
        int draws;
    };
    const Case cases[] = {
        {"velnoise = 0, anglenoise = 0", 0},
        {"velnoise = 0.0000009, anglenoise = -0.0000009", 0},
        {"velnoise = 20", 1},
        {"anglenoise = 0.3", 1},
        {"velnoise = 20, anglenoise = 0.3", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.noise);
        const SpawnGameObjectAction* action =
            Parse(std::string("{ Type = 'spawnprop', proptype = 'crate', speed = {300, 400}, ") + c.noise + " }");
        ASSERT_NE(action, nullptr);
        // The expected launch from a copy of the generator.
        cDeterministicRand reference = mSim->GetRng();
        double speed = 500.0;
        double angle = std::atan2(400.0, 300.0);
        if (std::fabs(action->mSpeedNoise) >= 1e-6f) speed += action->mSpeedNoise * reference.GetNormalSingle(0, 1);
        if (std::fabs(action->mAngleNoise) >= 1e-6f) angle += action->mAngleNoise * reference.GetNormalSingle(0, 1);
        uint32_t steps = 0;
        for (cDeterministicRand probe = mSim->GetRng(); probe.GetSeed() != reference.GetSeed() && steps < 1000;
             probe.Next())
            ++steps;
        EXPECT_GE(steps, uint32_t(2 * c.draws)) << "each normal sample takes at least two steps";
        if (c.draws == 0) {
            EXPECT_EQ(steps, 0u);
        }

        SpawnItem* item = Run(*action);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(mSim->GetRng().GetSeed(), reference.GetSeed());
        const Vect2 v = item->Body()->mAirVelocity;
        EXPECT_NEAR(v.x, speed * std::cos(angle), 1e-2);
        EXPECT_NEAR(v.y, speed * std::sin(angle), 1e-2);
    }
}

TEST_F(SpawnActions, AimingTurnsAtMostTwentyFiveDegrees)
{
    struct Case {
        Vect2 target;
        float expectedAngle;
    };
    // From (0, 0) launched along +x; the target's aim point is 0.75 x 96 = 72 above it.
    const Case cases[] = {
        {Vect2(1000, -72), 0.0f},       {Vect2(1000, 28), std::atan2(100.0f, 1000.0f)},
        {Vect2(0, 1000), kMaxTurn},     {Vect2(10, -5000), -kMaxTurn},
        {Vect2(-1000, -73), -kMaxTurn},  // behind, a hair below: turns down
    };
    const SpawnGameObjectAction* action = Parse(
        "{ Type = 'spawngameobject', name = 'props/crate', velocity = {200, 0}, aimattarget = true,"
        "  ignoreparent = false }");
    ASSERT_NE(action, nullptr);
    SpawnItem* shooter = Place("grunt", Vect2(0, 0));
    FakeBrain* brain = shooter->AddBrain();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target.x << ", " << c.target.y);
        SpawnItem* target = Place("tall", c.target);
        brain->mTarget = target->GetGUID();
        SpawnItem* shot = Run(*action, Sim::Context(*shooter));
        ASSERT_NE(shot, nullptr);
        const Vect2 v = shot->Body()->mAirVelocity;
        EXPECT_NEAR(std::atan2(v.y, v.x), c.expectedAngle, 1e-5f);
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), 200.0f, 1e-3f) << "speed unchanged";
    }
    // No target: the angle stands.
    brain->mTarget = Sim::cGameItem::kNone;
    SpawnItem* straight = Run(*action, Sim::Context(*shooter));
    ASSERT_NE(straight, nullptr);
    EXPECT_NEAR(straight->Body()->mAirVelocity.y, 0.0f, 1e-5f);
}

TEST_F(SpawnActions, PlacedOnGroundKeepsItsLayerAndBanksMerge)
{
    // A foreground floor: landing on it puts the item in layer 2.
    UseLevel(test_support::LevelBuilder().Floor(-1000, 1000, 0, "fg").Build());
    const SpawnGameObjectAction* grounded = Parse(
        "{ Type = 'spawnprop', proptype = 'crate', offset = {50, 100}, PlaceOnGround = true, layer = 0, depth = 4,"
        "  VarBank = { { Key = 'hp', Value = 3 } }, StringBank = { { Key = 'mood', Value = 'calm' } } }");
    ASSERT_NE(grounded, nullptr);
    SpawnItem* item = Run(*grounded);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Body()->mCollisionStatus, Sim::COLLISION_GROUND);
    EXPECT_NEAR(item->Body()->mPosition.y, 8.0f, 1e-3f);
    EXPECT_EQ(item->GetGameItemInfo().mCurrentLayer, 2u) << "the placement's layer is kept";
    EXPECT_EQ(item->GetGameItemInfo().mDepth, 4);
    EXPECT_EQ(item->GetGameItemInfo().mVarBank.GetValue(HashI("hp")), 3.0f);
    EXPECT_EQ(item->GetGameItemInfo().mStringBank.GetValue(HashI("mood")), HashI("calm"));

    // Over no ground: in the air, and the action's layer applies.
    const SpawnGameObjectAction* falling =
        Parse("{ Type = 'spawnprop', proptype = 'crate', offset = {5000, 100}, PlaceOnGround = true, layer = 0 }");
    ASSERT_NE(falling, nullptr);
    SpawnItem* air = Run(*falling);
    ASSERT_NE(air, nullptr);
    EXPECT_EQ(air->Body()->mCollisionStatus, Sim::COLLISION_AIR);
    EXPECT_EQ(air->GetGameItemInfo().mCurrentLayer, 0u);
}

TEST_F(SpawnActions, SpawnActionsGrappleAndSpawnTags)
{
    const SpawnGameObjectAction* action = Parse(
        "{ Type = 'spawngameobject', name = 'props/crate', spawngrappled = true, grappleslot = 1,"
        "  grappleevent = 'held', Tags = { 'wave1', 'boss' } }");
    ASSERT_NE(action, nullptr);
    SpawnItem* holder = Place("grunt", Vect2(0, 0));
    RecordingGrapple* grapple = holder->AddRecordingGrapple();
    SpawnItem* held = Run(*action, Sim::Context(*holder));
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(grapple->mCalls.size(), 1u) << "the context's item grapples even though the parent is ignored";
    EXPECT_EQ(grapple->mCalls[0].mSlot, 1u);
    EXPECT_EQ(grapple->mCalls[0].mTarget, held->GetGUID());
    EXPECT_EQ(grapple->mCalls[0].mBone, HashI("GRAPPLE_0"));
    EXPECT_EQ(grapple->mCalls[0].mEvent, HashI("held"));
    EXPECT_TRUE(grapple->mCalls[0].mFlag);
    EXPECT_TRUE(held->GetGameItemInfo().mSpawnTags.Contains(Util::Hash("wave1")));
    EXPECT_TRUE(held->GetGameItemInfo().mSpawnTags.Contains(Util::Hash("boss")));
    EXPECT_EQ(held->mTeam, 3);

    const SpawnGameObjectAction* character = Parse(
        "{ Type = 'spawncharacter', Attributes = 'grunt', SpawnActions = { { Type = 'record', label = 'spawned' } } }");
    ASSERT_NE(character, nullptr);
    SpawnItem* made = Run(*character);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(mFactory->Log()->size(), 1u);
    EXPECT_EQ(mFactory->Log()->at(0).mItem, made);
}

TEST_F(SpawnActions, DeathActionsRunOncePerItemWithTheDyingItem)
{
    const SpawnGameObjectAction* action = Parse(
        "{ Type = 'spawncharacter', Attributes = 'grunt', DeathActions = { { Type = 'record', label = 'died' } } }");
    ASSERT_NE(action, nullptr);
    SpawnItem* first = Run(*action);
    SpawnItem* second = Run(*action);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(DeathTriggers(), 2u) << "one trigger per spawned item";

    auto die = [&](Sim::cGameItem* item) {
        mSim->GetEventManager()->AddEvent(
            Sim::cDeathEvent(mSim.get(), item->GetGUID(), Sim::cDeathEvent::REASON_HEALTH, item->GetPosition()));
    };
    die(second);
    ASSERT_EQ(mFactory->Log()->size(), 1u);
    EXPECT_EQ(mFactory->Log()->at(0).mItem, second);
    die(second);
    EXPECT_EQ(mFactory->Log()->size(), 1u) << "only once";
    die(first);
    ASSERT_EQ(mFactory->Log()->size(), 2u);
    EXPECT_EQ(mFactory->Log()->at(1).mItem, first);
    EXPECT_EQ(DeathTriggers(), 0u);

    // Without death actions no trigger is made.
    const SpawnGameObjectAction* plain = Parse("{ Type = 'spawncharacter', Attributes = 'grunt' }");
    ASSERT_NE(plain, nullptr);
    Run(*plain);
    EXPECT_EQ(DeathTriggers(), 0u);
}

TEST_F(SpawnActions, UnloadingTheOwnerEndsTheDeathTriggersOfNestedSpawns)
{
    // A spawn whose own spawn actions spawn an item with death actions.
    Sim::LevelResourceTracker owner(false);
    const SpawnGameObjectAction* action = Parse(
        "{ Type = 'spawncharacter', Attributes = 'grunt', SpawnActions = {"
        "    { Type = 'spawncharacter', Attributes = 'grunt', DeathActions = { { Type = 'record' } } } } }",
        &owner);
    ASSERT_NE(action, nullptr);
    Run(*action);
    ASSERT_EQ(DeathTriggers(), 1u);
    mTriggers->RemoveTriggersOwnedBy(owner);
    EXPECT_EQ(DeathTriggers(), 0u);
}

TEST_F(SpawnActions, FailuresAtRunTimeAndRetire)
{
    SpawnGameObjectAction unknown;
    unknown.mItemName = "nobody";
    const uint32_t next = mItems->GetNextID();
    unknown.Do(Sim::Context(*mSim));
    EXPECT_EQ(mGame->Count("COULD NOT SPAWN GAMEITEM: nobody"), 1);
    EXPECT_EQ(mItems->GetGameItemByGUID(next), nullptr);

    LuaObject lua;
    lua.NewState(nullptr);
    ASSERT_TRUE(lua.DoString("action = { Type = 'retire', name = 'grunt' }"));
    ASSERT_TRUE(lua.PushTable("action"));
    std::unique_ptr<Sim::SimAction> retire(Sim::SimActionFactory::mTheFactory->CreateFromLua(lua, nullptr));
    lua.PopTable();
    ASSERT_NE(dynamic_cast<Sim::cRetireObjectAction*>(retire.get()), nullptr);
    retire->Do(Sim::Context(*mSim));  // no item: nothing
    SpawnItem* victim = Place("grunt", Vect2());
    const uint32_t guid = victim->GetGUID();
    retire->Do(Sim::Context(*victim));
    EXPECT_NE(mItems->GetGameItemByGUID(guid), nullptr) << "queued, not yet removed";
    mSim->Update(false);
    EXPECT_EQ(mItems->GetGameItemByGUID(guid), nullptr);
}

}  // namespace
