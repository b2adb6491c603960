#include "sim/game_item.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "attribute_test_env.h"
#include "foundation/hash.h"
#include "foundation/string_builder.h"
#include "presentation/replay_packet.h"
#include "sim/attributes_manager.h"
#include "sim/drask_game_item.h"
#include "sim/game_item_manager.h"
#include "sim/sim_events.h"
#include "sim/sim_fx.h"
#include "test_game_item.h"
#include "test_simulation.h"
#include "support/grapple_stub.h"

using Sim::cGameItem;

using SimTest::FakeCombat;
using SimTest::FakePhysics;
using SimTest::FakeStateGraph;
using testing::ElementsAre;
using Util::HashI;

namespace {

// A component that only reports its kind and when it was built and stepped.
class Recorded : public Sim::cGameItemComponent {
public:
    Recorded(cGameItem* owner, uint32_t id, std::vector<std::string>* log, std::string name)
        : cGameItemComponent(owner), mId(id), mLog(log), mName(std::move(name))
    {
        mLog->push_back("new " + mName);
    }
    ~Recorded() override { mLog->push_back("delete " + mName); }
    uint32_t GetHashName() const override { return mId; }
    void Serialize(Serializer& s) override { s.Serialize(mValue, "mValue"); }
    void Update(float dt) override
    {
        mLog->push_back("update " + mName);
        mLastDt = dt;
    }

    uint32_t mId;
    std::vector<std::string>* mLog;
    std::string mName;
    uint32_t mValue = 0;
    float mLastDt = 0.0f;
};

class RecordedBrain : public Sim::cItemBrain {
public:
    RecordedBrain(cGameItem* owner, std::vector<std::string>* log) : cItemBrain(owner), mLog(log)
    {
        mLog->push_back("new brain");
    }
    uint32_t GetHashName() const override { return Sim::ComponentID::kBrain; }
    void Serialize(Serializer&) override {}
    void CreateThinkers() override { mLog->push_back("thinkers"); }
    std::vector<std::string>* mLog;
};

class RecordedGrapple : public SimTest::GrappleStub {
public:
    RecordedGrapple(cGameItem* owner, std::vector<std::string>* log) : GrappleStub(owner)
    {
        log->push_back("new grapple");
    }
    uint32_t GetHashName() const override { return Sim::ComponentID::kGrappleInterface; }
    void Serialize(Serializer&) override {}
    bool IsGrappled() const override { return false; }
    bool IsGrappling() const override { return false; }
    uint32_t GetGrapplerGUID() const override { return cGameItem::kNone; }
    void FillOutReplayPacket(Replay::sGameItemReplayPacket& packet) const override { packet.mGrapplerSlot = 7; }
};

// Builds fakes for every component and records the order; counts skin references.
class RecordingItemServices : public Sim::cGameItemServices {
public:
    template <class T>
    std::unique_ptr<T> Make(cGameItem& item, const char* name)
    {
        mLog.push_back(std::string("new ") + name);
        return std::make_unique<T>(&item);
    }
    std::unique_ptr<Sim::cItemBrain> CreateBrain(cGameItem& item) override
    {
        return std::make_unique<RecordedBrain>(&item, &mLog);
    }
    std::unique_ptr<Sim::cItemStateGraph> CreateStateGraphState(cGameItem& item) override
    {
        return Make<FakeStateGraph>(item, "stategraph");
    }
    std::unique_ptr<Sim::cItemGrapple> CreateGrappleInterface(cGameItem& item) override
    {
        return std::make_unique<RecordedGrapple>(&item, &mLog);
    }
    std::unique_ptr<Sim::cGameItemComponent> CreateBossHelpers(cGameItem& item) override
    {
        return std::make_unique<Recorded>(&item, Sim::ComponentID::kDraskBossHelpers, &mLog, "boss");
    }
    std::unique_ptr<Sim::cItemCombat> CreateCombatInterface(cGameItem& item) override
    {
        return Make<FakeCombat>(item, "combat");
    }
    std::unique_ptr<Sim::cGameItemComponent> CreateQueryCache(cGameItem& item) override
    {
        return std::make_unique<Recorded>(&item, Sim::ComponentID::kGameItemQueryCache, &mLog, "querycache");
    }
    std::unique_ptr<Sim::cItemPhysics> CreatePhysicsObject(cGameItem& item) override
    {
        return Make<FakePhysics>(item, "physics");
    }
    std::unique_ptr<Sim::cGameItemComponent> CreateMissileBrain(cGameItem& item) override
    {
        return std::make_unique<Recorded>(&item, Sim::ComponentID::kMissileBrain, &mLog, "missilebrain");
    }
    std::unique_ptr<Sim::cGameItemComponent> CreateControlValues(cGameItem& item) override
    {
        return std::make_unique<Recorded>(&item, Sim::ComponentID::kCharacterControlValues, &mLog, "controls");
    }
    bool LoadAnimDefs(const char* source) override
    {
        ++mSkinRefs[source];
        ++mSkinLoads;
        return true;
    }
    void UnloadAnimDefs(const char* source) override { --mSkinRefs[source]; }
    bool FindAnimation(uint32_t, uint32_t, uint32_t anim, Sim::sItemAnimation& out) const override
    {
        if (anim != mAnim) return false;
        out = mFound;
        return true;
    }

    std::vector<std::string> mLog;
    std::map<std::string, int> mSkinRefs;
    int mSkinLoads = 0;
    uint32_t mAnim = 0;
    Sim::sItemAnimation mFound;
};

// A simulation-wide effect store, standing in for the effect manager.
class FakeFXStore : public Sim::cSimComponent, public Sim::cSimFXSource {
public:
    static constexpr uint32_t mComponentID = Sim::ComponentID::kSimFXManager;
    explicit FakeFXStore(Sim::cSimulation* sim) : cSimComponent(sim) {}
    uint32_t GetHashName() const override { return mComponentID; }
    void Serialize(Serializer&) override {}
    const Sim::sSimFX* FindFX(unsigned id) const override
    {
        for (const auto& fx : mFX)
            if (uint32_t(fx.mID) == id) return &fx;
        return nullptr;
    }
    std::vector<Sim::sSimFX> mFX;
};

std::vector<std::string> gEvents;
struct EventListener {
    void OnEvent(const Sim::cSimEvent& event) { gEvents.push_back(event.GenerateString()); }
};

class GameItemTest : public attrtest::AttributesEnv {
protected:
    void SetUp() override
    {
        attrtest::AttributesEnv::SetUp();
        Write("attributes/prop.lua", "prop = { type = 'prop' }");
        Write("attributes/grunt.lua", "grunt = { type = 'ai', AI = { role = 0 } }");
        Write("attributes/idler.lua", "idler = { type = 'ai', AI = { role = 3 } }");
        Write("attributes/hook.lua", "hook = { type = 'prop', Combat = { CanGrapple = true } }");
        Write("attributes/bigboss.lua",
              "bigboss = { type = 'ai', AI = { role = 0, HasMissileBrain = true }, Tags = { 'boss' },"
              " Combat = { CanBeGrappled = true } }");
        Write("attributes/hero.lua",
              "hero = { type = 'player', Viz = { HudNames = { 'Ann', 'Bob', 'Cy' }, Scale = 2,"
              " SwapSkins = { { source = 'skins/red' }, { source = 'skins/blue' } } },"
              " InventoryMax = { { item = 'ammo', maxcount = 5 } },"
              " DefaultItems = { 'sword', 'pistol', 'bazooka' },"
              " MeleeItems = { { anim = 'sword' } }, GunItems = { { anim = 'bazooka' }, { anim = 'pistol' } },"
              " Vars = { { name = 'weight', val = 3 } }, Tags = { 'hero' } }");
        Write("attributes/medkit.lua", "medkit = { type = 'powerup' }");
        mManager = std::make_unique<Sim::cAttributesManager>();
        Sim::cAttributesManager::s_instance = mManager.get();
        for (const char* name : {"prop", "grunt", "idler", "hook", "bigboss", "hero", "medkit"})
            ASSERT_TRUE(
                mManager->LoadGameItemAttributes(name, (std::string("attributes/") + name + ".lua").c_str(), false))
                << name;
        mSim = std::make_unique<SimTest::TestSimulation>([](SimTest::TestSimulation& s) {
            s.Add<Sim::cGameItemManager>();
            s.Add<FakeFXStore>();
        });
        mSim->SetGameItemServices(&mServices);
        mSim->Reset();
        gEvents.clear();
        mSim->GetEventManager()->AddListener<EventListener, &EventListener::OnEvent>(&mListener);
    }
    void TearDown() override
    {
        mSim.reset();
        Sim::cAttributesManager::s_instance = nullptr;
        mManager.reset();
        attrtest::AttributesEnv::TearDown();
    }

    Sim::cDraskGameItem* Make(const char* name, uint32_t guid)
    {
        auto item = std::make_unique<Sim::cDraskGameItem>(mSim.get(), guid);
        EXPECT_TRUE(item->SetAttributes(HashI(name))) << name;
        item->Reset();
        return static_cast<Sim::cDraskGameItem*>(mSim->GetGameItemManager()->AdoptGameItem(std::move(item)));
    }
    static std::vector<uint32_t> Ids(const cGameItem& item)
    {
        std::vector<uint32_t> ids;
        for (const auto& c : item.GetComponents()) ids.push_back(c->GetHashName());
        return ids;
    }
    static std::vector<char> Save(cGameItem& item)
    {
        std::vector<char> bytes;
        Serializer s(bytes, nullptr);
        item.Serialize(s);
        return bytes;
    }

    RecordingItemServices mServices;
    EventListener mListener;
    std::unique_ptr<Sim::cAttributesManager> mManager;
    std::unique_ptr<SimTest::TestSimulation> mSim;
};

namespace C = Sim::ComponentID;

TEST_F(GameItemTest, ComponentsFollowKindFlagsAndControllerInFixedOrder)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> ids;
    };
    const Case cases[] = {
        {"prop", {C::kStateGraphState, C::kCombatInterface, C::kGameItemQueryCache, C::kPhysicsObject}},
        {"idler", {C::kStateGraphState, C::kCombatInterface, C::kGameItemQueryCache, C::kPhysicsObject}},
        {"grunt", {C::kBrain, C::kStateGraphState, C::kCombatInterface, C::kGameItemQueryCache, C::kPhysicsObject}},
        {"hook",
         {C::kStateGraphState, C::kGrappleInterface, C::kCombatInterface, C::kGameItemQueryCache, C::kPhysicsObject}},
        {"bigboss",
         {C::kBrain, C::kStateGraphState, C::kGrappleInterface, C::kDraskBossHelpers, C::kCombatInterface,
          C::kGameItemQueryCache, C::kPhysicsObject, C::kMissileBrain}},
    };
    uint32_t guid = 1;
    for (const Case& c : cases) {
        cGameItem* item = Make(c.name, guid++);
        EXPECT_EQ(Ids(*item), c.ids) << c.name;
        EXPECT_NE(item->GetStateGraph(), nullptr);
        EXPECT_NE(item->GetPhysicsObject(), nullptr);
    }
    // A brain gets its thinkers; setting the attributes again adds nothing new.
    mServices.mLog.clear();
    cGameItem* grunt = mSim->GetGameItemManager()->GetGameItemByGUID(3);
    ASSERT_TRUE(grunt->SetAttributes(HashI("grunt")));
    EXPECT_EQ(Ids(*grunt), cases[2].ids);
    EXPECT_EQ(std::count(mServices.mLog.begin(), mServices.mLog.end(), "thinkers"), 1)
        << "the duplicate brain is discarded; the kept one makes its thinkers again";

    // Control values come with a human controller and go with AI or none.
    cGameItem* hero = Make("hero", 10);
    EXPECT_EQ(hero->GetComponent(C::kCharacterControlValues), nullptr);
    hero->SetControllerID(Sim::CONTROLLER_0);
    auto* controls = static_cast<Recorded*>(hero->GetComponent(C::kCharacterControlValues));
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(Ids(*hero).back(), C::kCharacterControlValues);
    controls->mValue = 42;
    hero->SetControllerID(Sim::CONTROLLER_AI);
    EXPECT_EQ(hero->GetComponent(C::kCharacterControlValues), nullptr);
    EXPECT_EQ(Ids(*hero).size(), 4u);
    hero->SetControllerID(Sim::CONTROLLER_0);
    controls = static_cast<Recorded*>(hero->GetComponent(C::kCharacterControlValues));
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(controls->mValue, 0u) << "a fresh component";
}

TEST_F(GameItemTest, ControllerKindsAndMultiplayer)
{
    cGameItem* item = Make("prop", 1);
    const struct {
        Sim::eControllerID id;
        bool human, ai;
    } cases[] = {{Sim::CONTROLLER_0, true, false},
                 {Sim::CONTROLLER_8, true, false},
                 {Sim::CONTROLLER_AI, false, true},
                 {Sim::CONTROLLER_NONE, false, false}};
    for (const auto& c : cases) {
        item->SetControllerID(c.id);
        EXPECT_EQ(item->IsHumanControlled(), c.human) << c.id;
        EXPECT_EQ(item->IsAIControlled(), c.ai) << c.id;
    }
    cVariant v;
    ASSERT_TRUE(item->GetValue(HashI("ismultiplayer"), v));
    EXPECT_FALSE(v.GetBool());
}

TEST_F(GameItemTest, FreezeStopsComponentsButNotTheClockOrTheWarper)
{
    cGameItem* item = Make("prop", 1);
    std::vector<std::string>& log = mServices.mLog;
    auto* recorded = static_cast<Recorded*>(item->GetComponent(C::kGameItemQueryCache));
    ASSERT_NE(recorded, nullptr);
    item->mActivated = true;
    item->Freeze(0.5f);
    int firstRun = 0;
    for (int step = 1; step <= 40 && firstRun == 0; ++step) {
        log.clear();
        item->PreUpdate();
        item->DoUpdate(Sim::kSimPeriod);
        if (!log.empty()) firstRun = step;
    }
    EXPECT_TRUE(firstRun == 30 || firstRun == 31) << firstRun;
    EXPECT_FALSE(item->IsFrozen());

    // The warper scales what the components see.
    item->GetTimeWarper().SetTimeWarpLevel(0.5f);
    item->DoUpdate(Sim::kSimPeriod);
    EXPECT_EQ(recorded->mLastDt, float(Sim::kSimPeriod * 0.5f));

    // An inactive item steps no component.
    item->mActivated = false;
    log.clear();
    item->DoUpdate(Sim::kSimPeriod);
    EXPECT_TRUE(log.empty());
}

TEST_F(GameItemTest, PowerupsAreSteppedByTheirOwnerAndDroppedWhenGone)
{
    cGameItem* owner = Make("hero", 1);
    cGameItem* other = Make("hero", 2);
    cGameItem* kit = Make("medkit", 3);
    EXPECT_FALSE(owner->AddPowerup(other));
    ASSERT_TRUE(other->AddPowerup(kit));
    ASSERT_TRUE(owner->AddPowerup(kit));
    EXPECT_TRUE(other->GetPowerups().empty());
    EXPECT_THAT(owner->GetPowerups(), ElementsAre(3u));
    EXPECT_EQ(kit->mOwnerGUID, 1u);

    owner->mActivated = true;
    mSim->GetGameItemManager()->Retire(3);
    mSim->GetGameItemManager()->Update(0.0f);
    owner->PreUpdate();
    EXPECT_THAT(owner->GetPowerups(), ElementsAre(3u)) << "pre-update keeps it";
    owner->DoUpdate(Sim::kSimPeriod);
    EXPECT_TRUE(owner->GetPowerups().empty());
}

TEST_F(GameItemTest, RelativeOrderBreaksCycles)
{
    cGameItem* a = Make("prop", 1);
    cGameItem* b = Make("prop", 2);
    cGameItem* c = Make("prop", 3);
    a->SetRelativeOrder(2, true);
    b->SetRelativeOrder(3, false);
    c->SetRelativeOrder(1, true);  // would close a -> b -> c -> a
    EXPECT_EQ(c->GetGameItemInfo().mRelativeOrderTarget, 1u);
    EXPECT_EQ(b->GetGameItemInfo().mRelativeOrderTarget, cGameItem::kNone) << "b pointed back at c";
    EXPECT_TRUE(c->GetGameItemInfo().mIncomingRelativeOrderTargets.empty());
    EXPECT_THAT(a->GetGameItemInfo().mIncomingRelativeOrderTargets, ElementsAre(3u));

    c->SetRelativeOrder(99, true);  // no such item
    EXPECT_EQ(c->GetGameItemInfo().mRelativeOrderTarget, cGameItem::kNone);
    EXPECT_TRUE(a->GetGameItemInfo().mIncomingRelativeOrderTargets.empty());
}

TEST_F(GameItemTest, ValuesTagsAndTheirLogLines)
{
    test_support::LogCapture log;
    cGameItem* item = Make("hero", 7);
    cVariant v;
    ASSERT_TRUE(item->GetValue(HashI("GUID"), v));
    EXPECT_EQ(v.GetType(), cVariant::TYPE_INTEGER);
    EXPECT_EQ(v.GetInteger(), 7u);
    EXPECT_FALSE(item->SetValue(HashI("sortbias"), cVariant(true)));
    EXPECT_TRUE(item->SetValue(HashI("sortbias"), cVariant(2.5f)));
    ASSERT_TRUE(item->GetValue(HashI("sortbias"), v));
    EXPECT_EQ(v.GetNumber(), 2.5f);
    ASSERT_TRUE(item->GetValue(HashI("LOWESTPLAYERHEALTHPERCENT"), v));
    EXPECT_EQ(v.GetNumber(), 1.0f);

    // "random" takes one draw from the simulation's generator.
    cDeterministicRand expected = mSim->GetRng();
    ASSERT_TRUE(item->GetValue(HashI("random"), v));
    EXPECT_EQ(v.GetNumber(), float(expected.GetUnit()));

    bool out = true;
    EXPECT_TRUE(item->CheckForTag(HashI("attributes"), HashI("hero"), out));
    EXPECT_TRUE(out);
    EXPECT_TRUE(item->CheckForTag(HashI("inventory"), HashI("sword"), out));
    EXPECT_TRUE(out);
    EXPECT_TRUE(item->CheckForTag(HashI("selected"), HashI("bazooka"), out));
    EXPECT_TRUE(out) << "the first listed gun the item holds";
    EXPECT_TRUE(item->CheckForTag(HashI("countdown"), HashI("never"), out));
    EXPECT_TRUE(out);

    EXPECT_FALSE(item->GetValue(HashI("nosuchvalue"), v));
    EXPECT_FALSE(item->SetValue(HashI("nosuchvalue"), cVariant(1.0f)));
    EXPECT_FALSE(item->CheckForTag(HashI("nosuchsource"), 1, out));
    EXPECT_EQ(log.Count("Invalid getvalue: "), 1);
    EXPECT_EQ(log.Count("Invalid setvalue: "), 1);
    EXPECT_EQ(log.Count("Invalid hash tag source: "), 1);

    EXPECT_FALSE(item->SetAttributes(HashI("nobody")));
    EXPECT_EQ(log.Count("ERROR : Invalid Attributes name - "), 1);
}

// Attribute names come from data files, and the debug text is drawn as
// HTML: a name shows as typed and never forms a tag or an entity.
TEST_F(GameItemTest, DebugTextEscapesTheAttributeName)
{
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"<b>bold</b>", "&lt;b&gt;bold&lt;/b&gt;"},
        {"r&d", "r&amp;d"},
        {"it's \"q\"", "it&apos;s &quot;q&quot;"},
        {"&lt;", "&amp;lt;"},
    };
    mSim->ToggleCharacterDebug();
    uint32_t guid = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = "attributes/odd" + std::to_string(guid) + ".lua";
        Write(file, std::string("_G[ [==[") + c.name + "]==] ] = { type = 'prop' }");
        ASSERT_TRUE(mManager->LoadGameItemAttributes(c.name, file.c_str(), false));
        cGameItem* item = Make(c.name, guid);
        cStringBuilder out(16);
        item->GetDebugString(out);
        const std::string first = std::string(c.shown) + " GUID: " + std::to_string(guid) + "\n";
        EXPECT_EQ(std::string(out.c_str()).rfind(first, 0), 0u) << out.c_str();
        ++guid;
    }
}

TEST_F(GameItemTest, ResetDrawsAHudNameAndGivesTheDefaultItems)
{
    cDeterministicRand expected = mSim->GetRng();
    cGameItem* hero = Make("hero", 1);
    const char* names[] = {"Ann", "Bob", "Cy"};
    size_t index = size_t(expected.GetUnit() * 3);
    EXPECT_EQ(hero->GetGameItemInfo().mHudName, names[std::min<size_t>(index, 2)]);
    EXPECT_EQ(mSim->GetRng().Next(), expected.Next()) << "exactly one draw";

    const Sim::sGameItemInfo& info = hero->GetGameItemInfo();
    EXPECT_EQ(info.mSelectedMelee, HashI("sword"));
    EXPECT_EQ(info.mSelectedGun, HashI("bazooka"));
    EXPECT_EQ(info.mVarBank.GetValue(HashI("weight")), 3.0f);

    expected = mSim->GetRng();
    cGameItem* prop = Make("prop", 2);
    EXPECT_EQ(prop->GetGameItemInfo().mHudName, "Mr. NoName");
    EXPECT_EQ(mSim->GetRng().Next(), expected.Next()) << "no draw";
}

TEST_F(GameItemTest, InventoryChangesAreAnnounced)
{
    cGameItem* hero = Make("hero", 1);
    Sim::sGameItemInfo& info = hero->GetGameItemInfo();
    const uint32_t ammo = HashI("ammo"), rope = HashI("rope");
    gEvents.clear();
    info.SetInventory(ammo, 4);
    info.AddInventory(ammo, 3);  // limited to 5
    info.AddInventory(ammo, 3);  // already 5: nothing
    info.SetInventory(rope, 2);
    info.AddInventory(rope, 1);   // no maximum: drops to 0
    info.AddInventory(rope, 1);   // 0 already: nothing
    info.DecInventory(rope);      // at 0: nothing
    info.SetInventory(ammo, 99);  // ignores the maximum
    info.DecCounter(HashI("kills"));
    EXPECT_EQ(info.GetCounter(HashI("kills")), 0u);
    EXPECT_EQ(info.mCounters.count(HashI("kills")), 0u);
    ASSERT_EQ(gEvents.size(), 5u);
    EXPECT_THAT(gEvents[0], testing::EndsWith("0 -> 4"));
    EXPECT_THAT(gEvents[1], testing::EndsWith("4 -> 5"));
    EXPECT_THAT(gEvents[2], testing::EndsWith("0 -> 2"));
    EXPECT_THAT(gEvents[3], testing::EndsWith("2 -> 0"));
    EXPECT_THAT(gEvents[4], testing::EndsWith("5 -> 99"));

    // Neither weapon: no change at all.
    info.GiveItem(HashI("rock"));
    EXPECT_FALSE(info.HasItem(HashI("rock")));
}

TEST_F(GameItemTest, CountdownsDrawFromTheSimulationGenerator)
{
    cGameItem* hero = Make("hero", 1);
    Sim::sGameItemInfo& info = hero->GetGameItemInfo();
    cDeterministicRand expected = mSim->GetRng();
    const uint32_t before = expected.m_randomSeed;
    info.StartCountDown(HashI("wait"), 2.0f, 0.0f);
    expected.GetNormalSingle(2.0f, 0.0f);
    EXPECT_EQ(mSim->GetRng().m_randomSeed, expected.m_randomSeed);
    EXPECT_NE(mSim->GetRng().m_randomSeed, cDeterministicRand::Step(before)) << "at least two steps";

    EXPECT_TRUE(info.IsCountDownExpired(HashI("never")));
    const Sim::sSimTime start = mSim->GetSimTime();
    const Sim::sSimTime expiry = info.GetCountDowns().at(HashI("wait"));
    EXPECT_EQ(expiry - start, 2.0f);
    EXPECT_FALSE(info.IsCountDownExpired(HashI("wait")));
    EXPECT_EQ(info.GetTimeSince(HashI("never")), 1e10f);
}

TEST_F(GameItemTest, BaseMatrix)
{
    cGameItem* prop = Make("prop", 1);
    prop->GetPhysicsObject()->SetPosition(Vect2(100, 50));
    Mat3x2 m;
    prop->GetBaseMatrix(m);
    EXPECT_EQ(m.a, 1.0f);
    EXPECT_EQ(m.b, 0.0f);
    EXPECT_EQ(m.tx, 100.0f);
    EXPECT_EQ(m.c, 0.0f);
    EXPECT_EQ(m.d, -1.0f);
    EXPECT_EQ(m.ty, 50.0f);

    // Facing left, scaled by 2, with the animation file's transform.
    cGameItem* hero = Make("hero", 2);
    hero->GetPhysicsObject()->SetPosition(Vect2(10, 20));
    hero->GetPhysicsObject()->mFacingRight = false;
    static_cast<FakeStateGraph*>(hero->GetStateGraph())->mAnim = HashI("run");
    mServices.mAnim = HashI("run");
    mServices.mFound.mFileXform = Mat3x2(1, 0, 5, 0, 1, 7);
    hero->GetBaseMatrix(m);
    const Mat3x2 want = Mat3x2(-1, 0, 10, 0, -1, 20) * Mat3x2(1, 0, 5, 0, 1, 7) * Mat3x2(2, 0, 0, 0, 2, 0);
    EXPECT_EQ(m.a, want.a);
    EXPECT_EQ(m.d, want.d);
    EXPECT_EQ(m.tx, want.tx);
    EXPECT_EQ(m.ty, want.ty);
    EXPECT_EQ(m.tx, 5.0f);   // 10 - 5
    EXPECT_EQ(m.ty, 13.0f);  // 20 - 7
}

TEST_F(GameItemTest, ReplayPacketShadowsFlashOverridesAndChildren)
{
    cGameItem* hero = Make("hero", 1);
    auto* physics = hero->GetPhysicsObject();
    physics->SetPosition(Vect2(100, 200));
    physics->mCollisionStatus = 1;
    Sim::sGameItemInfo& info = hero->GetGameItemInfo();
    Sim::sSymbolOverride symbol;
    symbol.mOriginalRefAnim = 5;
    symbol.mReplacementRefAnim = 6;
    info.mSymbolOverrides.push_back(symbol);
    Sim::sColourOverride colour;
    colour.mAnimHash = 9;
    colour.mColour = Colour(0xFF00FF00u);
    info.mColourOverrides.push_back(colour);
    info.mSelectedGun = info.mSelectedMelee = HashI("sword");
    info.mInvisibleSymbols = {3, 4};
    info.mCurrentLayer = 2;
    info.mDepth = -3;

    hero->SetFlash(HashI("red"), true);
    hero->SetFlash(HashI("blue"), false);  // the final flash stays

    // Owned effects: one behind, one in front, one gone.
    auto* store = mSim->GetComponent<FakeFXStore>();
    store->mFX.resize(2);
    store->mFX[0].mID = 11;
    store->mFX[0].mBehind = true;
    store->mFX[1].mID = 12;
    hero->AddOwnedFX(11);
    hero->AddOwnedFX(12);
    hero->AddOwnedFX(13);
    // Two items drawn against the hero.
    cGameItem* front = Make("prop", 2);
    cGameItem* back = Make("prop", 3);
    front->SetRelativeOrder(1, true);
    back->SetRelativeOrder(1, false);

    Replay::sGameItemReplayPacket packet;
    cStringBuilder builder(2048);
    hero->FillOutReplayPacket(packet, builder);
    EXPECT_EQ(packet.mShadowKind, 1);
    EXPECT_EQ(packet.mShadowPosition, Vect2(100, 160));
    EXPECT_EQ(packet.mLastFlashID, HashI("red"));
    EXPECT_THAT(packet.mSymbolOverrides, ElementsAre(symbol));
    EXPECT_THAT(packet.mColourOverrides, ElementsAre(colour));
    EXPECT_THAT(packet.mSelectedItems, ElementsAre(HashI("sword")));
    EXPECT_THAT(packet.mInvisibleSymbols, ElementsAre(3u, 4u));
    EXPECT_EQ(packet.mLayer, 2);
    EXPECT_EQ(packet.mDepth, -3);
    EXPECT_EQ(packet.mGUID, 1u);
    EXPECT_EQ(packet.mAttributesAlias, HashI("hero"));
    EXPECT_EQ(packet.mDebugText, "F2 toggles debug");
    ASSERT_EQ(packet.mBehindChildren.size(), 2u);
    ASSERT_EQ(packet.mFrontChildren.size(), 2u);
    EXPECT_EQ(static_cast<Replay::sFXReplayPacket&>(*packet.mBehindChildren[0]).mFXID, 11u);
    EXPECT_EQ(static_cast<Replay::sFXReplayPacket&>(*packet.mFrontChildren[0]).mFXID, 12u);
    EXPECT_EQ(static_cast<Replay::sGameItemReplayPacket&>(*packet.mFrontChildren[1]).mGUID, 2u);
    EXPECT_EQ(static_cast<Replay::sGameItemReplayPacket&>(*packet.mBehindChildren[1]).mGUID, 3u);

    // On a wall facing left; a prop never casts one.
    physics->mCollisionStatus = 3;
    physics->mFacingRight = false;
    Replay::sGameItemReplayPacket wall;
    hero->FillOutReplayPacket(wall, builder);
    EXPECT_EQ(wall.mShadowKind, 2);
    EXPECT_EQ(wall.mShadowPosition, Vect2(50, 200));
    front->GetPhysicsObject()->mCollisionStatus = 1;
    Replay::sGameItemReplayPacket prop;
    front->FillOutReplayPacket(prop, builder);
    EXPECT_EQ(prop.mShadowKind, 0);
}

TEST_F(GameItemTest, SwapSkinsLoadOnceAndReleaseTheirReference)
{
    test_support::LogCapture log;
    gEvents.clear();
    {
        cGameItem* hero = Make("hero", 1);
        hero->SetSwapSkinIndex(1);
        hero->SetSwapSkinIndex(1);
        EXPECT_EQ(mServices.mSkinLoads, 1);
        EXPECT_EQ(log.Count("LOADING SWAP TEXTURE skins/blue"), 1);
        EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "OnSwapSkinChange"), 1);
        std::vector<std::string> costumes;
        mSim->GetGameItemManager()->Update(0.0f);  // activates the player character
        mSim->GetGameItemManager()->CollectCostumes(costumes);
        EXPECT_THAT(costumes, ElementsAre("skins/blue"));

        hero->SetSwapSkinIndex(cGameItem::kNone);
        EXPECT_EQ(log.Count("UNLOADING SWAP TEXTURE skins/blue"), 1);
        EXPECT_EQ(mServices.mSkinRefs["skins/blue"], 0);
        EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "OnSwapSkinChange"), 1) << "no event for none";

        hero->SetSwapSkinIndex(7);  // beyond the list: stored only
        EXPECT_EQ(hero->GetSwapSkinIndex(), 7u);
        EXPECT_EQ(mServices.mSkinLoads, 1);
        hero->SetSwapSkinIndex(0);
    }
    EXPECT_EQ(mServices.mSkinRefs["skins/red"], 1);
    mSim->GetGameItemManager()->Retire(1);
    mSim->GetGameItemManager()->Update(0.0f);
    EXPECT_EQ(mServices.mSkinRefs["skins/red"], 0) << "the destructor releases the skin";
}

TEST_F(GameItemTest, SerialiseRoundTripsByteIdentically)
{
    cGameItem* hero = Make("hero", 4);
    hero->SetControllerID(Sim::CONTROLLER_2);
    hero->SetSwapSkinIndex(0);
    hero->mTeam = 2;
    hero->AddOwnedFX(12);
    mSim->GetComponent<FakeFXStore>()->mFX.resize(1);
    mSim->GetComponent<FakeFXStore>()->mFX[0].mID = 12;
    Sim::sGameItemInfo& info = hero->GetGameItemInfo();
    info.SetCounter(HashI("kills"), 3);
    info.SetInventory(HashI("ammo"), 2);
    info.ResetTimer(HashI("t"));
    info.mSpawnTags.LoadFromString("spawned here");
    info.mSymbolOverrides.resize(2);
    info.mSymbolOverrides[1].mFileHash = 77;
    info.mColourOverrides.resize(1);
    info.mColourOverrides[0].mColour = Colour(0x12345678u);
    info.mStringBank.mValues[1] = 2;
    info.mHudName = "Zed";
    info.mInvisibleSymbols = {8, 9};
    hero->GetTimeWarper().SetTimeWarpLevel(0.25f);
    hero->GetPhysicsObject()->SetPosition(Vect2(3, 4));

    const std::vector<char> first = Save(*hero);
    auto copy = std::make_unique<Sim::cDraskGameItem>(mSim.get(), 0);
    Serializer reader{BinaryReaderChecked(first)};
    copy->Serialize(reader);
    ASSERT_FALSE(reader.Failed());
    EXPECT_EQ(copy->GetControllerID(), Sim::CONTROLLER_2);
    EXPECT_NE(copy->GetComponent(C::kCharacterControlValues), nullptr);
    EXPECT_EQ(copy->GetGUID(), 4u);
    EXPECT_EQ(copy->GetGameItemInfo().mHudName, "Zed");
    EXPECT_EQ(Save(*copy), first);
    EXPECT_EQ(mServices.mSkinRefs["skins/red"], 2) << "each item holds its own reference";

    // A cut stream fails without a crash.
    std::vector<char> cut(first.begin(), first.begin() + first.size() / 2);
    auto broken = std::make_unique<Sim::cDraskGameItem>(mSim.get(), 0);
    Serializer cutReader{BinaryReaderChecked(cut)};
    broken->Serialize(cutReader);
    EXPECT_TRUE(cutReader.Failed());
}

}  // namespace

namespace {

TEST_F(GameItemTest, ARestoredRelativeOrderCycleDoesNotRecurseForever)
{
    cGameItem* a = Make("prop", 1);
    cGameItem* b = Make("prop", 2);
    // Only a damaged or hand-made state holds a cycle; the fill stays bounded.
    a->GetGameItemInfo().mRelativeOrderTarget = 2;
    a->GetGameItemInfo().mIncomingRelativeOrderTargets = {2};
    b->GetGameItemInfo().mRelativeOrderTarget = 1;
    b->GetGameItemInfo().mIncomingRelativeOrderTargets = {1};
    Replay::sGameItemReplayPacket packet;
    cStringBuilder builder(2048);
    a->FillOutReplayPacket(packet, builder);
    int depth = 0;
    const Replay::cRenderableObjectPacket* p = &packet;
    while (!p->mBehindChildren.empty()) {
        p = p->mBehindChildren[0].get();
        ++depth;
    }
    EXPECT_GT(depth, 0);
    EXPECT_LE(depth, 32);
}

}  // namespace
