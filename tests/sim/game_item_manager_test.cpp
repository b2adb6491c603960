#include "sim/game_item_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "item_world.h"
#include "level/map_collision.h"
#include "platform_world.h"
#include "presentation/camera_view.h"
#include "presentation/replay_packet.h"
#include "sim/sim_events.h"
#include "support/active_index_check.h"

namespace {

using namespace ItemWorldTest;

class GameItemManagerTest : public ItemWorld {};

TEST_F(GameItemManagerTest, GuidsAreSequentialAndFoundOnEveryList)
{
    Item* a = Add("grunt");
    EXPECT_EQ(mItems->AddGameItem("nosuchthing"), nullptr);
    Item* b = Add("medkit");
    Item* c = Add("grunt", Vect2(90000, 0));
    EXPECT_EQ(a->GetGUID(), 0u);
    EXPECT_EQ(b->GetGUID(), 2u) << "a failed add still uses a GUID";
    EXPECT_EQ(c->GetGUID(), 3u);
    Step();
    EXPECT_EQ(Guids(mItems->GetActiveList()), std::vector<uint32_t>{0});
    EXPECT_EQ(Guids(mItems->GetInactiveList()), std::vector<uint32_t>{3});
    EXPECT_EQ(Guids(mItems->GetPowerupList()), std::vector<uint32_t>{2});
    EXPECT_FALSE(b->mActivated);
    for (Item* item : {a, b, c}) EXPECT_EQ(mItems->GetGameItemByGUID(item->GetGUID()), item);
    EXPECT_EQ(mItems->GetGameItemByGUID(1), nullptr);
    EXPECT_EQ(mItems->GetGameItemByGUID(cGameItem::kNone), nullptr);
    EXPECT_EQ(mItems->GetNumActive(), 1);
}

TEST_F(GameItemManagerTest, ActivationFollowsTheRadiiAroundTheFirstPlayer)
{
    Item* player = Add("hero", Vect2(100, 100));
    mSim->mPrimary = player;
    struct Case {
        const char* name;
        float distance;
        bool human;
        bool active;
    };
    const Case cases[] = {
        {"grunt", 5000, false, true},  {"grunt", 5120, false, false}, {"crate", 2559, false, true},
        {"crate", 2560, false, false}, {"thing", 1, false, false},    {"beacon", 90000, false, true},
        {"grunt", 90000, true, true},
    };
    std::vector<Item*> items;
    for (const Case& c : cases) {
        Item* item = Add(c.name, Vect2(100 + c.distance, 100));
        if (c.human) item->SetControllerID(Sim::CONTROLLER_1);
        items.push_back(item);
    }
    Step();
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i]->mActivated, cases[i].active) << cases[i].name << " at " << cases[i].distance;

    // Once active, an AI character stays until beyond 7680.
    items[0]->Physics()->SetPosition(Vect2(100 + 7680, 100));
    Step();
    EXPECT_TRUE(items[0]->mActivated);
    items[0]->Physics()->SetPosition(Vect2(100 + 7681, 100));
    items.back()->Physics()->SetPosition(Vect2(1e6f, 100));
    Step();
    EXPECT_FALSE(items[0]->mActivated);
    EXPECT_TRUE(items.back()->mActivated) << "human-controlled items stay active";
    EXPECT_EQ(mItems->GetGameItemByGUID(items[0]->GetGUID()), items[0]);
}

TEST_F(GameItemManagerTest, RetiredItemsArePrunedOnceWithTheirPowerups)
{
    Item* owner = Add("grunt");
    Item* powerup = Add("medkit");
    ASSERT_TRUE(owner->AddPowerup(powerup));
    Step();
    EXPECT_TRUE(mItems->Retire(owner->GetGUID()));
    EXPECT_FALSE(mItems->Retire(owner->GetGUID()));
    EXPECT_FALSE(mItems->Retire(77));
    EXPECT_EQ(mItems->GetGameItemByGUID(0), owner) << "alive until the end of the update";
    Step();
    EXPECT_EQ(mItems->GetGameItemByGUID(0), nullptr);
    EXPECT_EQ(mItems->GetGameItemByGUID(1), nullptr) << "the owner's power-up goes with it";
    ASSERT_EQ(mMessages.size(), 2u);
    EXPECT_EQ(mMessages[0].mType, MSG_StopOwnerLoopingSounds);
    EXPECT_EQ(mMessages[0].mArg1, 0);
    EXPECT_EQ(mMessages[1].mArg1, 1);
    Step();
    EXPECT_EQ(mMessages.size(), 2u);
}

TEST_F(GameItemManagerTest, TheNinthCorpseRetiresTheOldest)
{
    Item* player = Add("hero");
    player->SetControllerID(Sim::CONTROLLER_0);
    player->Combat()->mHealth = 0;  // a dead human never counts
    player->Combat()->mDeadFor = 99;
    std::vector<Item*> dead;
    for (int i = 0; i < 9; ++i) {
        dead.push_back(Add("grunt"));
        dead.back()->Combat()->mHealth = 0;
        dead.back()->Combat()->mDeadFor = i == 4 ? 50.0f : float(i);
    }
    Step();
    dead.pop_back();
    mItems->OnCharacterKilled(9);  // nine dead AI: too many
    EXPECT_TRUE(mItems->IsRetiring(dead[4]->GetGUID()));
    mItems->OnCharacterKilled(9);  // eight left once the retired one is not counted
    Step();
    EXPECT_EQ(mItems->GetActiveList().size(), 9u);
    EXPECT_EQ(mItems->GetGameItemByGUID(5), nullptr);
}

TEST_F(GameItemManagerTest, TreasureIsCollectedByTheTouchRule)
{
    // Collector radius 128 (default), treasure 10: they touch while
    // d^2 <= 128^2 + 10^2 + 128*10 = 17764, so up to d = 133.28.
    Item* hero = Add("hero");
    Item* near = Add("coin", Vect2(133.2f, 0));
    Item* far = Add("coin", Vect2(0, 133.4f));
    Item* chest = Add("chest", Vect2(-50, 0));
    Step();
    EXPECT_EQ(near->GetGameItemInfo().mCollectedBy, hero->GetGUID());
    EXPECT_EQ(near->State()->mEvents, std::vector<uint32_t>{HashI("collected")});
    EXPECT_EQ(far->GetGameItemInfo().mCollectedBy, cGameItem::kNone);
    EXPECT_TRUE(chest->State()->mEvents.empty()) << "a chest needs an active pickup";
    EXPECT_TRUE(mItems->CanDoActivePickup(hero));
    EXPECT_FALSE(mItems->CanDoActivePickup(near));

    hero->State()->mTags.insert(HashI("ActivePickup"));
    const uint32_t nearGUID = near->GetGUID();
    mItems->Retire(nearGUID);
    Step();
    EXPECT_EQ(chest->GetGameItemInfo().mCollectedBy, hero->GetGUID());
    EXPECT_EQ(mItems->GetGameItemByGUID(nearGUID), nullptr);
}

TEST_F(GameItemManagerTest, ShotsHitTheNearestWhileHitsLast)
{
    struct Case {
        const char* nearest;
        int hits;
        std::vector<int> expected;  // shots taken by the three targets, nearest first
    };
    const Case cases[] = {
        {"grunt", 2, {1, 1, 0}},
        {"ghost", 2, {1, 1, 1}},
        {"grunt", 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        mItems->OnResetPre();
        Item* shooter = Add("grunt");
        // Added far to near, so distance, not GUID, orders the hits.
        Item* third = Add("grunt", Vect2(300, 0));
        Item* second = Add("grunt", Vect2(200, 0));
        Item* first = Add(c.nearest, Vect2(100, 0));
        Add("rock", Vect2(50, 0));
        Step();
        Shot shot(shooter->GetGUID(), Vect2(), c.hits);
        std::vector<Sim::cItemShot*> shots{&shot};
        mItems->DetectHits(shots);
        EXPECT_EQ((std::vector<int>{first->Combat()->mShotsTaken, second->Combat()->mShotsTaken,
                                    third->Combat()->mShotsTaken}),
                  c.expected)
            << c.nearest << " " << c.hits;
        EXPECT_EQ(shooter->Combat()->mShotsTaken, 0) << "never its own shot";
        EXPECT_EQ(shooter->Combat()->mHitOthers.size(), size_t(c.expected[0] + c.expected[1] + c.expected[2]));
    }
}

std::vector<std::pair<uint32_t, Vect2>> gGeneric;
struct GenericListener {
    void OnEvent(const Sim::cSimEvent& event)
    {
        if (const auto* g = dynamic_cast<const Sim::cGenericEvent*>(&event))
            gGeneric.emplace_back(g->mEventHash, g->mPosition);
    }
};

TEST_F(GameItemManagerTest, MissesAndBlockedShotsRaiseWallCeilingAndGroundEvents)
{
    // A floor at y -50, a ceiling at y 50.
    const auto level = SimTest::MakeLines({{-50.0f, 1.0f}, {50.0f, -1.0f}});
    mSim->mLevel->mMapCollision = level.get();
    GenericListener listener;
    mSim->GetEventManager()->AddListener<GenericListener, &GenericListener::OnEvent>(&listener);
    Item* blocker = Add("grunt", Vect2(30, 0));
    blocker->Physics()->mFacingRight = false;  // faces the shot's base
    blocker->State()->mTags.insert(HashI("blockingshot"));
    Step();

    constexpr float kHalfPi = 1.5707964f;
    struct Case {
        float angle;
        bool flip;
        std::vector<uint32_t> events;
    };
    const Case cases[] = {
        {kHalfPi, false, {HashI("shootceiling")}},
        {-kHalfPi, false, {HashI("shootground")}},
        {0.0f, true, {}},  // to the left: no level there within range
    };
    for (const Case& c : cases) {
        gGeneric.clear();
        blocker->State()->mEvents.clear();
        Shot shot(cGameItem::kNone, Vect2(), 1, c.angle, 100.0f, c.flip);
        std::vector<Sim::cItemShot*> shots{&shot};
        mItems->DetectHits(shots);
        EXPECT_EQ(blocker->State()->mEvents, std::vector<uint32_t>{HashI("blockedshot")});
        EXPECT_EQ(blocker->Combat()->mShotsTaken, 0);
        std::vector<uint32_t> events;
        for (const auto& [hash, position] : gGeneric) events.push_back(hash);
        EXPECT_EQ(events, c.events) << c.angle;
    }
    mSim->GetEventManager()->RemoveListener<GenericListener, &GenericListener::OnEvent>(&listener);
    mSim->mLevel->mMapCollision = nullptr;
}

TEST_F(GameItemManagerTest, ItemsSpawnedDuringAHitPassWaitForTheWalkToEnd)
{
    Item* shooter = Add("grunt");
    std::vector<Item*> targets;
    for (int i = 1; i <= 3; ++i) targets.push_back(Add("grunt", Vect2(float(i * 10), 0)));
    Step();
    std::vector<cGameItem*> spawned;
    for (Item* target : targets)
        target->Combat()->mOnShot = [&] {
            // Each hit spawns two items; they are found at once but join no list yet.
            for (int i = 0; i < 2; ++i) {
                cGameItem* item = mItems->AddGameItem("grunt");
                ASSERT_NE(item, nullptr);
                EXPECT_EQ(mItems->GetGameItemByGUID(item->GetGUID()), item);
                spawned.push_back(item);
            }
            EXPECT_EQ(mItems->GetActiveList().size(), 4u);
            EXPECT_EQ(mItems->GetInactiveList().size(), 0u);
        };
    Shot shot(shooter->GetGUID(), Vect2(), 3);
    std::vector<Sim::cItemShot*> shots{&shot};
    mItems->DetectHits(shots);
    for (Item* target : targets) EXPECT_EQ(target->Combat()->mShotsTaken, 1);
    EXPECT_EQ(spawned.size(), 6u);
    EXPECT_EQ(Guids(mItems->GetInactiveList()), (std::vector<uint32_t>{4, 5, 6, 7, 8, 9}));
    Step();
    EXPECT_EQ(mItems->GetActiveList().size(), 10u);
}

TEST_F(GameItemManagerTest, PlatformListsAreSortedByX)
{
    Sim::cCollisionSegment ground;
    ground.mPlatformID = 4;
    struct SegPhysics : SimTest::FakePhysics {
        using FakePhysics::FakePhysics;
        const Sim::cCollisionSegment* GetCurrentCollisionSegment() const override { return mSegment; }
        const Sim::cCollisionSegment* mSegment = nullptr;
    };
    std::vector<Item*> items;
    for (float x : {30.0f, -10.0f, 20.0f}) {
        auto item = std::make_unique<Item>(mSim.get(), mItems->GetNextID());
        auto* physics = item->AddComponent(std::make_unique<SegPhysics>(item.get()));
        physics->SetPosition(Vect2(x, 0));
        physics->mSegment = &ground;
        item->UsePhysics(physics);
        item->mActivated = true;
        items.push_back(static_cast<Item*>(mItems->AdoptGameItem(std::move(item))));
    }
    mItems->ResetPlatformCache();
    std::vector<cGameItem*> on;
    mItems->GetCharactersOnPlatform(4, on);
    EXPECT_EQ(on, (std::vector<cGameItem*>{items[1], items[2], items[0]}));
    items[1]->GetPhysicsObject()->SetPosition(Vect2(99, items[1]->GetPhysicsObject()->mPosition.y));
    mItems->DoPreUpdate();
    mItems->GetCharactersOnPlatform(4, on);
    EXPECT_EQ(on, (std::vector<cGameItem*>{items[2], items[0], items[1]}));
    mItems->GetCharactersOnPlatform(5, on);
    EXPECT_TRUE(on.empty());
    mItems->Retire(items[2]->GetGUID());
    mItems->DoUpdate(0.0f);
    mItems->GetCharactersOnPlatform(4, on);
    EXPECT_EQ(on, (std::vector<cGameItem*>{items[0], items[1]})) << "a pruned item leaves its platform";
}

TEST_F(GameItemManagerTest, UpdateCharacterSegMovesItemsBetweenPlatforms)
{
    const auto level = SimTest::MakeLines({{0.0f, 1.0f}, {100.0f, 1.0f}});
    mSim->mLevel->mMapCollision = level.get();
    const uint32_t low = level->GetCollisionSegment(0u)->mPlatformID;
    const uint32_t high = level->GetCollisionSegment(1u)->mPlatformID;
    ASSERT_NE(low, high);
    Item* a = Add("grunt", Vect2(50, 0));
    Item* b = Add("grunt", Vect2(10, 0));
    Item* c = Add("grunt", Vect2(50, 0));
    // Items at one x are listed by GUID whatever the order they arrived in
    // (a restored game, whose lists are rebuilt, lists them alike), and the
    // sort of each step keeps that order.
    std::vector<cGameItem*> on;
    for (const auto& arrivals : {std::vector<Item*>{a, b, c}, std::vector<Item*>{c, b, a}}) {
        for (Item* item : arrivals) mItems->UpdateCharacterSeg(item->GetGUID(), 0, 99);
        for (Item* item : arrivals) mItems->UpdateCharacterSeg(item->GetGUID(), -1, 0);
        mItems->GetCharactersOnPlatform(low, on);
        EXPECT_EQ(on, (std::vector<cGameItem*>{b, a, c})) << "by x, then by GUID";
    }
    mItems->DoPreUpdate();
    mItems->GetCharactersOnPlatform(low, on);
    EXPECT_EQ(on, (std::vector<cGameItem*>{b, a, c}));
    mItems->UpdateCharacterSeg(a->GetGUID(), 0, 1);
    mItems->UpdateCharacterSeg(b->GetGUID(), 0, 99);  // names no segment: off the platforms
    mItems->GetCharactersOnPlatform(low, on);
    EXPECT_EQ(on, (std::vector<cGameItem*>{c}));
    mItems->GetCharactersOnPlatform(high, on);
    EXPECT_EQ(on, (std::vector<cGameItem*>{a}));
    mSim->mLevel->mMapCollision = nullptr;
}

TEST_F(GameItemManagerTest, QueriesByTagDistanceAndDescendants)
{
    Item* p1 = Add("hero", Vect2(0, 0));
    Item* p2 = Add("hero", Vect2(30, 40));
    p1->SetControllerID(Sim::CONTROLLER_0);
    p2->SetControllerID(Sim::CONTROLLER_1);
    Item* meat = Add("grunt", Vect2(5, 0));
    meat->GetGameItemInfo().mSpawnTags.LoadFromString("wave1");
    meat->mOwnerGUID = p1->GetGUID();
    Item* child = Add("grunt", Vect2(90000, 0));  // stays inactive
    child->mGrandOwnerGUID = p1->GetGUID();
    child->GetGameItemInfo().mSpawnTags.LoadFromString("wave1");
    Step();
    mItems->DoPreUpdate();  // the human list is built before the step's activation

    EXPECT_EQ(mItems->GetClosestHumanPlayer(Vect2(29, 39), -1.0f), p2->GetGUID());
    EXPECT_EQ(mItems->GetClosestHumanPlayer(Vect2(29, 39), 1.0f), cGameItem::kNone);
    EXPECT_EQ(mItems->GetClosestHumanPlayer(Vect2(15, 20), -1.0f), p1->GetGUID()) << "a tie keeps the first";
    EXPECT_EQ(mItems->CountLiveDescendants(p1->GetGUID()), 2u);
    meat->Combat()->mHealth = 0;
    EXPECT_EQ(mItems->CountLiveDescendants(p1->GetGUID()), 1u);
    std::vector<cGameItem*> found;
    mItems->GetCharactersBySpawnTag(HashI("wave1"), found);
    EXPECT_EQ(found, (std::vector<cGameItem*>{meat, child}));
    mItems->GetCharactersByAttTag(HashI("meat"), found);
    EXPECT_EQ(found, (std::vector<cGameItem*>{meat}));
    EXPECT_EQ(mItems->CountCharacterByTag(int(HashI("wave1"))), 0) << "the dead one does not count";
    EXPECT_EQ(mItems->GetFirstCharacterByTag(int(HashI("meat")), true), meat);
    EXPECT_EQ(mItems->GetFirstCharacterByTag(int(HashI("meat")), false), nullptr);

    struct Farthest : Sim::cGameItemManager::EligibilityFunctor {
        bool operator()(cGameItem* item, float& score) const override
        {
            score = -item->GetPosition().x;
            return item->IsCharacter();
        }
    };
    EXPECT_EQ(mItems->FindClosestGameItem(Vect2(), 0.0f, Farthest()), p2) << "position and range are not read";

    EXPECT_FALSE(mItems->AreAnyPlayersIrreparablyDead());
    p2->State()->mTags.insert(HashI("irreparably_dead"));
    EXPECT_TRUE(mItems->AreAnyPlayersIrreparablyDead());
}

// The index of the active list by position reads only the items that
// reported a move since the last query. After every kind of change between
// two queries it must still hold each active item at its position now, in
// order of x and then GUID, and keep aside those at no number.
TEST_F(GameItemManagerTest, TheActiveIndexKeepsUpWithEveryChangeBetweenQueries)
{
    std::vector<Item*> all;
    for (int i = 0; i < 12; ++i) all.push_back(Add("grunt", Vect2(float(i) * 100, float(i % 3))));
    Step();
    auto expectCurrent = [this](const std::string& what) { test_support::ExpectActiveIndexCurrent(*mItems, what); };
    SimTest::FakePhysics* own = all[4]->Physics();
    SimTest::FakePhysics spare(all[4]);
    spare.SetPosition(Vect2(-300, 7));
    std::unique_ptr<Item> strayOwned;
    Item* stray = nullptr;
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"one item across all the others", [&] { all[0]->Physics()->SetPosition(Vect2(1050, 0)); }},
        {"two items past each other",
         [&] {
             all[5]->Physics()->SetPosition(Vect2(720, 0));
             all[7]->Physics()->SetPosition(Vect2(480, 0));
         }},
        {"a teleport of the physics object", [&] { all[9]->Physics()->Teleport(Vect2(-50, 3), false); }},
        {"more moves than there are items",
         [&] {
             for (int k = 0; k < 40; ++k) all[size_t(k % 12)]->Physics()->SetPosition(Vect2(float(k * 37 % 1100), 0));
         }},
        {"a tie in x, which the GUID decides",
         [&] {
             all[2]->Physics()->SetPosition(Vect2(333, 1));
             all[1]->Physics()->SetPosition(Vect2(333, 2));
         }},
        {"another physics object", [&] { all[4]->UsePhysics(&spare); }},
        {"the physics object moved after it was put in", [&] { spare.SetPosition(Vect2(2000, 0)); }},
        {"back to its own physics object", [&] { all[4]->UsePhysics(own); }},
        {"to no number", [&] { all[6]->Physics()->SetPosition(Vect2(std::nanf(""), 0)); }},
        {"moved while at no number", [&] { all[8]->Physics()->SetPosition(Vect2(-800, 0)); }},
        {"back from no number", [&] { all[6]->Physics()->SetPosition(Vect2(10, 0)); }},
        {"an item retired and pruned",
         [&] {
             mItems->Retire(all[11]->GetGUID());
             Step();
             all.pop_back();
             all[3]->Physics()->SetPosition(Vect2(5000, 0));
         }},
        {"a new item added, then moved",
         [&] {
             all.push_back(Add("grunt", Vect2(77, 0)));
             Step();
             all.back()->Physics()->SetPosition(Vect2(-77, 0));
         }},
        // An item of no simulation cannot report its moves: while it is
        // listed, every position is read again.
        {"an item that reports no moves",
         [&] {
             strayOwned = std::make_unique<Item>(nullptr, mItems->GetNextID());
             strayOwned->AddPhysics(Vect2(600, 0));
             strayOwned->mActivated = true;
             stray = static_cast<Item*>(mItems->AdoptGameItem(std::move(strayOwned)));
             ASSERT_NE(stray, nullptr);
         }},
        {"that item moved", [&] { stray->Physics()->SetPosition(Vect2(-600, 0)); }},
    };
    for (const auto& c : changes) {
        expectCurrent(std::string("before: ") + c.what);
        c.change();
        expectCurrent(c.what);
        // A query that finds nothing new must leave it as it was.
        expectCurrent(std::string("queried again after: ") + c.what);
    }
}

TEST_F(GameItemManagerTest, PacketHoldsItemsNearTheViewAndEveryPowerup)
{
    const CameraView view(Vect2(0, 0), Vect2(100, 50));
    Item* edge = Add("hero", Vect2(100 + 960, 0));
    Item* beyond = Add("hero", Vect2(100 + 961, 0));
    Item* behind = Add("hero", Vect2(0, -960));
    behind->GetGameItemInfo().mPositioning = 0;
    Item* front = Add("hero", Vect2(0, 50 + 960));
    front->GetGameItemInfo().mPositioning = 2;
    Item* powerup = Add("medkit", Vect2(1e6f, 0));
    Step();
    ASSERT_TRUE(beyond->mActivated);
    Replay::sReplayPacket packet;
    mItems->SaveToPacket(packet, view);
    auto guids = [](const Replay::sReplayPacket::Renderables& list) {
        std::vector<uint32_t> out;
        for (const auto& r : list) out.push_back(static_cast<const Replay::sGameItemReplayPacket&>(*r).mGUID);
        return out;
    };
    EXPECT_EQ(guids(packet.mRenderables), (std::vector<uint32_t>{edge->GetGUID(), powerup->GetGUID()}));
    EXPECT_EQ(guids(packet.mBehindRenderables), std::vector<uint32_t>{behind->GetGUID()});
    EXPECT_EQ(guids(packet.mFrontRenderables), std::vector<uint32_t>{front->GetGUID()});
}

TEST_F(GameItemManagerTest, StateRoundTripsAndAShortStreamFailsCleanly)
{
    Add("hero", Vect2(5, 6));
    Add("medkit");
    Add("grunt", Vect2(90000, 0));
    Step();
    std::vector<char> bytes;
    {
        Serializer out(bytes, nullptr);
        mItems->Serialize(out);
    }
    Simulation other;
    other.Reset();
    Sim::cGameItemManager* copy = other.GetGameItemManager();
    {
        Serializer in{BinaryReaderChecked(bytes)};
        copy->Serialize(in);
        EXPECT_FALSE(in.Failed());
    }
    EXPECT_EQ(copy->GetNextID(), 3u);
    EXPECT_EQ(Guids(copy->GetActiveList()), std::vector<uint32_t>{0});
    EXPECT_EQ(Guids(copy->GetInactiveList()), std::vector<uint32_t>{2});
    EXPECT_EQ(Guids(copy->GetPowerupList()), std::vector<uint32_t>{1});
    EXPECT_EQ(copy->GetGameItemByGUID(0)->GetPosition(), Vect2(5, 6));
    std::vector<char> again;
    {
        Serializer out(again, nullptr);
        copy->Serialize(out);
    }
    EXPECT_EQ(again, bytes);

    for (size_t cut : {size_t(2), size_t(9), bytes.size() / 2, bytes.size() - 1}) {
        std::vector<char> shortBytes(bytes.begin(), bytes.begin() + ptrdiff_t(cut));
        Serializer in{BinaryReaderChecked(shortBytes)};
        copy->Serialize(in);
        EXPECT_TRUE(in.Failed()) << cut;
        for (const auto* list : {&copy->GetActiveList(), &copy->GetInactiveList(), &copy->GetPowerupList()})
            for (const auto& item : *list) EXPECT_EQ(copy->GetGameItemByGUID(item->GetGUID()), item.get());
    }
    // A huge count with nothing behind it reads nothing.
    std::vector<char> huge{0, 0, 0, 0, char(0xFF), char(0xFF), char(0xFF), char(0x7F)};
    Serializer in{BinaryReaderChecked(huge)};
    copy->Serialize(in);
    EXPECT_TRUE(copy->GetActiveList().empty());
}

TEST_F(GameItemManagerTest, LookupsFollowTheListsThroughResetsRestoresAndARepeatedGUID)
{
    Add("hero", Vect2(5, 6));
    Item* medkit = Add("medkit");
    Add("grunt", Vect2(90000, 0));
    Step();
    ASSERT_EQ(medkit->GetGUID(), 1u);
    std::vector<char> bytes;
    {
        Serializer out(bytes, nullptr);
        mItems->Serialize(out);
    }

    // A reset keeps only the power-ups; the rest is gone for lookups too.
    mItems->OnResetPre();
    EXPECT_EQ(mItems->GetGameItemByGUID(medkit->GetGUID()), medkit);
    EXPECT_EQ(mItems->GetGameItemByGUID(0), nullptr);
    EXPECT_EQ(mItems->GetGameItemByGUID(2), nullptr);
    Item* late = Add("grunt", Vect2(90000, 0));
    EXPECT_EQ(mItems->GetGameItemByGUID(late->GetGUID()), late);

    // A damaged save whose next GUID is one already used: the newcomer sits
    // before its namesake on the inactive list and is the one found.
    bytes[0] = 2;
    bytes[1] = bytes[2] = bytes[3] = 0;
    Simulation other;
    other.Reset();
    Sim::cGameItemManager* copy = other.GetGameItemManager();
    {
        Serializer in{BinaryReaderChecked(bytes)};
        copy->Serialize(in);
        ASSERT_FALSE(in.Failed());
    }
    const cGameItem* restored = copy->GetGameItemByGUID(2);
    ASSERT_NE(restored, nullptr);
    const cGameItem* twin = copy->AddGameItem("grunt");
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->GetGUID(), 2u);
    EXPECT_EQ(copy->GetGameItemByGUID(2), twin);
    EXPECT_EQ(copy->GetGameItemByGUID(0)->GetPosition(), Vect2(5, 6));
    EXPECT_EQ(copy->GetGameItemByGUID(3), nullptr);
}

}  // namespace
