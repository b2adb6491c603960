#include "sim/sim_event.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "level/level_data.h"
#include "level/map_collision.h"
#include "sim/game_item_manager.h"
#include "sim/sim_events.h"
#include "test_game_item.h"
#include "test_simulation.h"

namespace {

using namespace Sim;
using SimTest::TestSimulation;
using testing::ElementsAre;

std::vector<std::string> gHeard;

// Names each event it hears by its generic event hash.
class Listener {
public:
    Listener(cSimEventManager& manager, std::string name) : mManager(manager), mName(std::move(name))
    {
        mManager.AddListener<Listener, &Listener::OnEvent>(this);
    }
    ~Listener() { mManager.RemoveListener<Listener, &Listener::OnEvent>(this); }

    void OnEvent(const cSimEvent& event)
    {
        gHeard.push_back(mName + ":" + std::to_string(static_cast<const cGenericEvent&>(event).mEventHash));
        if (mAction) mAction(event);
    }
    void Other(const cSimEvent&) { gHeard.push_back(mName + ":other"); }

    cSimEventManager& mManager;
    std::string mName;
    std::function<void(const cSimEvent&)> mAction;
};

cGenericEvent Numbered(uint32_t n)
{
    return cGenericEvent(nullptr, 0, Vect2::Zero, n, Vect2::Zero, 0.0f, false, 0);
}

class SimEventTest : public testing::Test {
protected:
    void SetUp() override { gHeard.clear(); }
    cSimEventManager mManager{nullptr};
};

TEST_F(SimEventTest, NoListenersNoDelivery)
{
    mManager.AddEvent(Numbered(1));
    EXPECT_EQ(mManager.GetListenerCount(), 0u);
}

TEST_F(SimEventTest, DeliveryIsDepthFirstInRegistrationOrder)
{
    Listener a(mManager, "A"), b(mManager, "B");
    a.mAction = [&](const cSimEvent& e) {
        if (static_cast<const cGenericEvent&>(e).mEventHash == 1) mManager.AddEvent(Numbered(2));
    };
    mManager.AddEvent(Numbered(1));
    EXPECT_THAT(gHeard, ElementsAre("A:1", "A:2", "B:2", "B:1"));
}

TEST_F(SimEventTest, ListenersAddedDuringDeliveryHearTheNextEvent)
{
    Listener a(mManager, "A");
    std::unique_ptr<Listener> late;
    a.mAction = [&](const cSimEvent&) {
        if (!late) late = std::make_unique<Listener>(mManager, "C");
    };
    mManager.AddEvent(Numbered(1));
    mManager.AddEvent(Numbered(2));
    EXPECT_THAT(gHeard, ElementsAre("A:1", "A:2", "C:2"));
}

TEST_F(SimEventTest, ListenersRemovedDuringDeliveryHearNothingMore)
{
    auto a = std::make_unique<Listener>(mManager, "A");
    auto b = std::make_unique<Listener>(mManager, "B");
    auto c = std::make_unique<Listener>(mManager, "C");
    // A destroys B (and itself) from inside a nested delivery; the outer loop
    // must neither call B nor touch freed memory.
    a->mAction = [&](const cSimEvent& e) {
        if (static_cast<const cGenericEvent&>(e).mEventHash == 1) {
            mManager.AddEvent(Numbered(2));
        } else {
            b.reset();
            a.reset();
        }
    };
    mManager.AddEvent(Numbered(1));
    EXPECT_THAT(gHeard, ElementsAre("A:1", "A:2", "C:2", "C:1"));
    EXPECT_EQ(mManager.GetListenerCount(), 1u);
    gHeard.clear();
    mManager.AddEvent(Numbered(3));
    EXPECT_THAT(gHeard, ElementsAre("C:3"));
}

TEST_F(SimEventTest, RemovalTakesTheFirstEqualDelegateOnly)
{
    Listener a(mManager, "A");
    mManager.AddListener<Listener, &Listener::Other>(&a);
    mManager.AddListener<Listener, &Listener::OnEvent>(&a);  // registered twice
    EXPECT_EQ(mManager.GetListenerCount(), 3u);
    mManager.AddEvent(Numbered(1));
    EXPECT_THAT(gHeard, ElementsAre("A:1", "A:other", "A:1"));
    // Same object, other member function: a different delegate.
    mManager.RemoveListener<Listener, &Listener::Other>(&a);
    mManager.RemoveListener<Listener, &Listener::OnEvent>(&a);
    gHeard.clear();
    mManager.AddEvent(Numbered(2));
    EXPECT_THAT(gHeard, ElementsAre("A:2"));
}

// An item whose tags answer for the source 10 only.
class TaggedItem : public SimTest::TestItem {
public:
    using TestItem::TestItem;
    bool CheckForTag(unsigned source, unsigned tag, bool& result) const override
    {
        if (source != 10) return false;
        result = tag == 99;
        return true;
    }
};

class SimEventValuesTest : public testing::Test {
protected:
    SimEventValuesTest() : mSim([](TestSimulation& s) { s.Add<cGameItemManager>(); })
    {
        gHeard.clear();
        // Four separate floors: segment ids 0 to 3, no id 4.
        for (int i = 0; i < 4; ++i) {
            const float y = 100.0f * float(i);
            mCollision.AddSegment(Segment2d(Vect2(0.0f, y), Vect2(10.0f, y)), false, TagSet{});
        }
        mCollision.FinalizeCollision();
        mLevel->mMapCollision = &mCollision;
        mSim.SetLevelData(mLevel);
        mSim.Reset();
        auto item = std::make_unique<TaggedItem>(&mSim, 5);
        item->AddPhysics(Vect2(30.0f, 40.0f), false);
        mItem = mSim.GetGameItemManager()->AdoptGameItem(std::move(item));
    }

    static cVariant Value(const cSimEvent& event, const char* key, bool expectKnown = true)
    {
        cVariant value;
        EXPECT_EQ(event.GetValue(Util::HashI(key), value), expectKnown) << key;
        return value;
    }

    std::shared_ptr<LevelData> mLevel = std::make_shared<LevelData>();
    MapCollision mCollision;
    TestSimulation mSim;
    cGameItem* mItem = nullptr;
};

TEST_F(SimEventValuesTest, BaseValuesAboutAnExistingSubject)
{
    const cSpawnEvent event(&mSim, 5, Vect2(1.0f, 2.0f));
    EXPECT_EQ(Value(event, "subjectguid").GetInteger(), 5u);
    EXPECT_EQ(Value(event, "position").GetVect(), Vect2(1.0f, 2.0f));
    EXPECT_EQ(Value(event, "subjectpos").GetVect(), Vect2(30.0f, 40.0f));
    EXPECT_TRUE(Value(event, "ischaracter").GetBool());
    EXPECT_FALSE(Value(event, "facing").GetBool());
    EXPECT_EQ(Value(event, "facing").GetType(), cVariant::TYPE_BOOL);
    // "primaryactor" needs a character for player index 0.
    EXPECT_FALSE(Value(event, "primaryactor").GetBool());
    mSim.mPrimary = mItem;
    EXPECT_TRUE(Value(event, "primaryactor").GetBool());
    EXPECT_FALSE(Value(cSpawnEvent(&mSim, 6, Vect2::Zero), "primaryactor").GetBool());

    EXPECT_EQ(Value(event, "nosuchkey", false).GetType(), cVariant::TYPE_NULL);
    cSpawnEvent writable(&mSim, 5, Vect2::Zero);
    EXPECT_FALSE(writable.SetValue(Util::HashI("position"), cVariant(Vect2(3.0f, 3.0f))));

    bool result = false;
    EXPECT_TRUE(event.CheckForTag(10, 99, result));
    EXPECT_TRUE(result);
    EXPECT_FALSE(event.CheckForTag(11, 99, result));
}

TEST_F(SimEventValuesTest, SubjectThatNoLongerExistsFallsBack)
{
    const cDeathEvent event(&mSim, 5, cDeathEvent::REASON_PHYSICS, Vect2(1.0f, 2.0f));
    mSim.GetGameItemManager()->Retire(5);
    mSim.GetGameItemManager()->Update(0.0f);
    EXPECT_EQ(event.GetSubject(), nullptr);
    EXPECT_EQ(Value(event, "subjectpos").GetVect(), Vect2::Zero);
    EXPECT_FALSE(Value(event, "ischaracter").GetBool());
    EXPECT_TRUE(Value(event, "facing").GetBool());
    bool result = true;
    EXPECT_FALSE(event.CheckForTag(10, 99, result));
    EXPECT_EQ(Value(event, "subjectguid").GetInteger(), 5u);
}

TEST_F(SimEventValuesTest, EveryKindHasItsNameHashAndDescription)
{
    TagSet damageTags;
    damageTags.m_tags = {7};
    const cSpawnEvent spawn(&mSim, 5, Vect2::Zero);
    const cRestartEvent restart(&mSim, 5, Vect2::Zero);
    const cDeathEvent death(&mSim, 5, cDeathEvent::REASON_HEALTH, Vect2::Zero);
    const cCharacterKilledEvent killed(&mSim, 5, 8, Vect2::Zero);
    const cHitEvent hit(&mSim, 5, 21, Vect2::Zero);
    const cAttackEvent shot(&mSim, 5, 7, Vect2::Zero, true);
    const cAttackEvent melee(&mSim, 5, 7, Vect2::Zero, false);
    const cTouchEvent touch(&mSim, 5, 6, Vect2::Zero);
    const cHealEvent heal(&mSim, 5, 12.5f);
    const cDamageEvent damage(&mSim, 5, Vect2::Zero, 9, 3.25f, 46.75f, damageTags);
    const cComboCountChangedEvent combo(&mSim, 5, 2, 3);
    const cSelectedWeaponChangeEvent weapon(&mSim, 5);
    const cInventoryChangeEvent inventory(&mSim, Vect2::Zero, 5, Util::HashI("grenade"), 1, 0);
    const cLandEvent land(&mSim, 5, Vect2::Zero, 3);
    const cJumpEvent jump(&mSim, 5, Vect2::Zero);
    const cFootStepEvent step(&mSim, 5, 3, Vect2(1.5f, -2.0f));
    const cCheckPointEvent checkpoint(&mSim, "cp_cave");
    const cGenericEvent generic(&mSim, 5, Vect2::Zero, Util::HashI("wave"), Vect2::Zero, 0.0f, false, 0);

    // Hashes from an independent implementation of the identifier hash.
    struct {
        const cSimEvent& event;
        uint32_t id;
        const char* text;
    } const kinds[] = {
        {spawn, 0x7214319Cu, "Entity 5 has spawned"},
        {restart, 0x80DF9630u, "Restart Sim"},
        {death, 0x776CA795u, "Entity 5 has died"},
        {killed, 0x150299E7u, "player8 killed player 5"},
        {hit, 0xA50A4A34u, "Entity 5 hit by region 21"},
        {shot, 0x2E4801C7u, "Entity 5 shot at entity 7"},
        {melee, 0x2E4801C7u, "Entity 5 attacked entity 7"},
        {touch, 0x913EF100u, "Entity 5 touched entity 6"},
        {heal, 0xE5B10087u, "Entity 5 health change 12.50"},
        {damage, 0x2096642Eu, "Entity 5 has taken 3.25 damage and is now at health level 46.75"},
        {combo, 0x6E12F610u, "Combo count changed for character 5 2 -> 3"},
        {weapon, 0x51131E86u, "Character 5 switched weapon"},
        {inventory, 0xD170500Du, "Entity 5 inventory change: PRODUCTION: 1 -> 0"},
        {land, 0x9DE108AAu, "Entity 5 has landed on segment 3"},
        {jump, 0x4AAB9D0Du, "Entity 5 has jumped"},
        {step, 0xF3C53619u, "Entity 5 stepped on segment 3 at location 1.50,-2.00"},
        {checkpoint, 0xA0C1C947u, "Checkpoint Reached cp_cave"},
        {generic, 0x47D945B8u, "Entity 5 says PRODUCTION"},
    };
    for (const auto& k : kinds) {
        EXPECT_EQ(k.event.GetHashID(), k.id) << k.text;
        EXPECT_EQ(k.event.GenerateString(), k.text);
    }
    EXPECT_EQ(death.GetHashID(), Util::HashI("ondeath"));
    EXPECT_EQ(cDeathEvent(&mSim, 9, cDeathEvent::REASON_PHYSICS, Vect2(5.0f, 5.0f)).GetHashID(), death.GetHashID());
    EXPECT_EQ(damage.mDamageTags.m_tags, std::vector<unsigned>{7});
}

TEST_F(SimEventValuesTest, KindSpecificValues)
{
    EXPECT_EQ(Value(cHitEvent(&mSim, 5, 21, Vect2::Zero), "regionguid").GetInteger(), 21u);
    EXPECT_EQ(Value(cTouchEvent(&mSim, 5, 6, Vect2::Zero), "toucheeguid").GetInteger(), 6u);
    EXPECT_EQ(Value(cFootStepEvent(&mSim, 5, 3, Vect2::Zero), "segid").GetInteger(), 3u);
    Value(cLandEvent(&mSim, 5, Vect2::Zero, 3), "segid", false);
    Value(cHitEvent(&mSim, 5, 21, Vect2::Zero), "toucheeguid", false);

    const cCheckPointEvent checkpoint(&mSim, "cp");
    EXPECT_EQ(Value(checkpoint, "subjectguid").GetInteger(), 0xFFFFFFFFu);
    EXPECT_FALSE(Value(checkpoint, "ischaracter").GetBool());
    EXPECT_EQ(Value(cHealEvent(&mSim, 5, 1.0f), "position").GetVect(), Vect2::Zero);
    EXPECT_EQ(Value(cComboCountChangedEvent(&mSim, 5, 1, 2), "position").GetVect(), Vect2::Zero);
}

TEST_F(SimEventValuesTest, GroundTagsComeFromTheSegment)
{
    ASSERT_NE(mCollision.GetCollisionSegment(3), nullptr);
    ASSERT_EQ(mCollision.GetCollisionSegment(4), nullptr);
    TagSet& segmentTags = mCollision.GetCollisionSegment(3)->mTags;
    segmentTags.m_tags = {Util::HashI("metal")};
    const unsigned ground = Util::HashI("ground");
    const cLandEvent onSegment(&mSim, 5, Vect2::Zero, 3);
    const cFootStepEvent stepOnSegment(&mSim, 5, 3, Vect2::Zero);
    const cLandEvent nowhere(&mSim, 5, Vect2::Zero, 4);

    bool result = false;
    EXPECT_TRUE(onSegment.CheckForTag(ground, Util::HashI("metal"), result));
    EXPECT_TRUE(result);
    EXPECT_TRUE(stepOnSegment.CheckForTag(ground, Util::HashI("wood"), result));
    EXPECT_FALSE(result);
    EXPECT_EQ(stepOnSegment.GetSegmentTags().m_tags, segmentTags.m_tags);

    // No such segment: answered, and the caller's result is left alone.
    for (bool preset : {true, false}) {
        result = preset;
        EXPECT_TRUE(nowhere.CheckForTag(ground, Util::HashI("metal"), result));
        EXPECT_EQ(result, preset);
    }
    EXPECT_TRUE(cFootStepEvent(&mSim, 5, 4, Vect2::Zero).GetSegmentTags().m_tags.empty());

    // Other sources still go to the subject.
    EXPECT_TRUE(onSegment.CheckForTag(10, 99, result));
    EXPECT_TRUE(result);
}

TEST_F(SimEventValuesTest, TransformComponents)
{
    Vect2 position, offset;
    float rotation = 9.0f;
    bool flip = true;
    unsigned bone = 9;
    cJumpEvent jump(&mSim, 5, Vect2(4.0f, 5.0f));
    jump.GetTransformComponents(position, offset, rotation, flip, bone);
    EXPECT_EQ(position, Vect2(4.0f, 5.0f));
    EXPECT_EQ(offset, Vect2::Zero);
    EXPECT_EQ(rotation, 0.0f);
    EXPECT_FALSE(flip);
    EXPECT_EQ(bone, 0u);

    cGenericEvent generic(&mSim, 5, Vect2(1.0f, 1.0f), 77, Vect2(2.0f, 3.0f), 0.5f, true, 88);
    generic.GetTransformComponents(position, offset, rotation, flip, bone);
    EXPECT_EQ(position, Vect2(1.0f, 1.0f));
    EXPECT_EQ(offset, Vect2(2.0f, 3.0f));
    EXPECT_EQ(rotation, 0.5f);
    EXPECT_TRUE(flip);
    EXPECT_EQ(bone, 88u);
}

TEST_F(SimEventValuesTest, EventsReachListenersThroughTheSimulation)
{
    Listener listener(*mSim.GetEventManager(), "L");
    mSim.GetEventManager()->AddEvent(cGenericEvent(&mSim, 5, Vect2::Zero, 4, Vect2::Zero, 0.0f, false, 0));
    EXPECT_THAT(gHeard, ElementsAre("L:4"));
}

}  // namespace
