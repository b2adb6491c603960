#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/hash.h"
#include "item_world.h"
#include "sim/condition.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/unlock_events.h"
#include "sim/unlock_handler.h"
#include "unlock_test_support.h"

namespace {

using ItemWorldTest::Item;
using Sim::cGameItem;
using UnlockTest::RecordingServices;

// Counter hashes computed apart from the program (h * 65599 + lower-case byte).
constexpr uint32_t kTotalKills = 0xF72D5031u;
constexpr uint32_t kKnifeKills = 0x79E41A90u;
constexpr uint32_t kGrenadeKills = 0x831BB067u;
constexpr uint32_t kMaxComboCount = 0xF4DC60C5u;
constexpr uint32_t kRifle = 0x87343528u;
constexpr uint32_t kOnUnlockItem = 0x742CCED6u;
constexpr uint32_t kOnIncrementProfileCounter = 0x207478E3u;

constexpr int kUser1 = 0;  // user of player id 1
constexpr int kUser2 = 3;  // user of player id 2

// A game with starting players (player id -> user) and its characters by
// player index.
class UnlockSimulation : public SimTest::TestSimulation, public Sim::cUnlockGameInfo {
public:
    UnlockSimulation() : TestSimulation([](SimTest::TestSimulation& s) { s.Add<Sim::cGameItemManager>(); })
    {
        SetLevelData(mLevel);
    }
    cGameItem* CreateGameSpecificGameItem() override { return new Item(this, cGameItem::kNone); }
    cGameItem* GetCharacterByPlayerIndex(unsigned index) const override
    {
        return index < mCharacters.size() ? mCharacters[index] : nullptr;
    }
    unsigned GetPlayerCount() const override { return unsigned(mCharacters.size()); }
    cGameItem* GetCharacterByPlayerID(int id) const override
    {
        for (cGameItem* item : mCharacters)
            if (item && item->GetPlayerID() == id) return item;
        return nullptr;
    }

    std::vector<int> GetStartingUsers() const override
    {
        std::vector<int> users;
        for (const auto& [id, user] : mPlayers) users.push_back(user);
        return users;
    }
    int GetUserOfPlayer(int playerID) const override
    {
        for (const auto& [id, user] : mPlayers)
            if (id == playerID) return user;
        return -1;
    }
    int GetDifficulty() const override { return mDifficulty; }

    std::vector<std::pair<int, int>> mPlayers;
    std::vector<cGameItem*> mCharacters;
    int mDifficulty = 2;
    std::shared_ptr<Sim::LevelData> mLevel = std::make_shared<Sim::LevelData>();
};

UnlockItemData Unlock(int id, const char* counter, int minimum, std::vector<int32_t> dependents = {})
{
    UnlockItemData unlock;
    unlock.mID = id;
    unlock.mRequirementCounter = counter ? Util::HashI(counter) : 0;
    unlock.mRequirementMinimum = minimum;
    unlock.mDependents = std::move(dependents);
    return unlock;
}

class UnlockHandlerTest : public attrtest::AttributesEnv {
protected:
    void SetUp() override
    {
        attrtest::AttributesEnv::SetUp();
        Write("attributes/hero.lua", R"(hero = { type = 'player',
            GunItems = { { anim = 'pistol', counter = 'pistol_kills', counterRegionTag = 'pistolhit' },
                         { anim = 'blaster', counter = 'blaster_kills' } },
            MeleeItems = { { anim = 'sword', counter = 'sword_kills', counterRegionTag = 'swordhit' },
                           { anim = 'club', counterRegionTag = 'clubhit' } } })");
        Write("attributes/grunt.lua", "grunt = { type = 'ai' }");
        Write("attributes/grenade.lua", "grenade = { type = 'other' }");
        mAttributes = std::make_unique<Sim::cAttributesManager>();
        Sim::cAttributesManager::s_instance = mAttributes.get();
        for (const char* name : {"hero", "grunt", "grenade"})
            ASSERT_TRUE(
                mAttributes->LoadGameItemAttributes(name, (std::string("attributes/") + name + ".lua").c_str(), false));
        mSim = std::make_unique<UnlockSimulation>();
        mSim->Reset();
        mItems = mSim->GetGameItemManager();
        mSim->mPlayers = {{1, kUser1}, {2, kUser2}};
        mHero1 = AddHero(1);
        mHero2 = AddHero(2);
        mSim->mCharacters = {mHero1, mHero2};
    }
    void TearDown() override
    {
        mHandler.reset();
        UnlockManager::s_instance = nullptr;
        mUnlocks.reset();
        mSim.reset();
        Sim::cAttributesManager::s_instance = nullptr;
        mAttributes.reset();
        attrtest::AttributesEnv::TearDown();
    }

    void Start(std::vector<UnlockItemData> list)
    {
        mUnlocks = std::make_unique<UnlockManager>(std::move(list), &mServices);
        UnlockManager::s_instance = mUnlocks.get();
        mHandler = std::make_unique<Sim::UnlockHandler>(mSim.get(), mSim.get(), mUnlocks.get());
    }

    Item* AddHero(int playerID)
    {
        auto* item = static_cast<Item*>(mItems->AddGameItem("hero"));
        item->SetControllerID(Sim::eControllerID(playerID - 1));
        item->SetPlayerID(playerID);
        return item;
    }
    Item* Add(const char* name)
    {
        auto* item = static_cast<Item*>(mItems->AddGameItem(name));
        EXPECT_NE(item, nullptr);
        return item;
    }
    // A victim whose last hit carried the tags, killed by the killer.
    void Kill(cGameItem* killer, std::vector<const char*> tags)
    {
        Item* victim = Add("grunt");
        for (const char* tag : tags) victim->Combat()->mLastHitTags.LoadFromString(tag);
        Raise(Sim::cCharacterKilledEvent(mSim.get(), victim->GetGUID(), killer->GetGUID(), Vect2()));
    }
    void Raise(const Sim::cSimEvent& event) { mSim->GetEventManager()->AddEvent(event); }
    void UnlockItem(uint32_t key) { Raise(Sim::cUnlockItemEvent(mSim.get(), 0, Vect2::Empty, key)); }

    std::unique_ptr<Sim::cAttributesManager> mAttributes;
    std::unique_ptr<UnlockSimulation> mSim;
    Sim::cGameItemManager* mItems = nullptr;
    Item* mHero1 = nullptr;
    Item* mHero2 = nullptr;
    RecordingServices mServices;
    std::unique_ptr<UnlockManager> mUnlocks;
    std::unique_ptr<Sim::UnlockHandler> mHandler;
};

TEST(UnlockEventsTest, NamesAndFields)
{
    const Sim::cUnlockItemEvent unlock(nullptr, 0, Vect2::Empty, 0x80000010u);
    EXPECT_EQ(unlock.GetHashID(), kOnUnlockItem);
    EXPECT_EQ(unlock.mItemKey, 0x80000010u);
    const Sim::cIncrementProfileCounterEvent increment(nullptr, 4, Vect2(), 77u, 2);
    EXPECT_EQ(increment.GetHashID(), kOnIncrementProfileCounter);
    EXPECT_EQ(increment.mCounter, 77u);
    EXPECT_EQ(increment.mPlayerID, 2);
    EXPECT_EQ(increment.mSubjectGUID, 4u);
}

TEST_F(UnlockHandlerTest, GrenadeKillsOfAThrownItemCountForItsOwnersUser)
{
    UnlockItemData demolition = Unlock(30, "grenadeKills", 10);
    demolition.mWeapon = "rifle";
    Start({demolition});
    Item* grenade = Add("grenade");
    grenade->mGrandOwnerGUID = mHero1->GetGUID();

    for (int kill = 1; kill <= 9; ++kill) Kill(grenade, {"grenade"});
    EXPECT_EQ(mServices.Counter(kUser1, kTotalKills), 9);
    EXPECT_EQ(mServices.Counter(kUser1, kGrenadeKills), 9);
    EXPECT_EQ(mServices.Counter(kUser1, kKnifeKills), -999);
    EXPECT_TRUE(mServices.mMessages.empty());
    EXPECT_EQ(mServices.mSaves, 0) << "counter changes wait for the next save";
    EXPECT_EQ(mServices.mChanged, (std::set<int>{kUser1}));

    Kill(grenade, {"grenade"});
    EXPECT_EQ(mServices.Counter(kUser1, kGrenadeKills), 10);
    ProfileSaveData saved = mServices.Saved(kUser1);
    EXPECT_TRUE(mUnlocks->GetUnlocks()[0].IsUnlocked(saved));
    EXPECT_TRUE(saved.IsWeaponUnlocked(0, kRifle));
    EXPECT_EQ(saved.GetWeaponUnlocks().begin()->mDifficulty, 2);
    ASSERT_EQ(mServices.mMessages.size(), 1u);
    EXPECT_EQ(mServices.mMessages[0].mType, MSG_UnlockWeapon);
    EXPECT_EQ(mServices.mMessages[0].mArg1, kUser1);
    EXPECT_EQ(mServices.mMessages[0].mObject, mUnlocks->FindUnlockable(30));
    EXPECT_EQ(mServices.mSaves, 1);

    // Later kills find it unlocked: no further notices.
    Kill(grenade, {"grenade"});
    EXPECT_EQ(mServices.mMessages.size(), 1u);
    // Player 2's user saw nothing.
    EXPECT_TRUE(mServices.mBlobs[kUser2].empty());
}

TEST_F(UnlockHandlerTest, KillCountersFollowTheTagsOfTheKillingHit)
{
    Start({});
    const struct {
        std::vector<const char*> tags;
        int knife, grenade, pistol, blaster, sword, club;
    } cases[] = {
        {{}, 0, 0, 0, 0, 0, 0},
        {{"knife"}, 1, 0, 0, 0, 0, 0},
        {{"grenade knife"}, 1, 1, 0, 0, 0, 0},
        {{"pistolhit"}, 0, 0, 1, 0, 0, 0},
        {{"swordhit", "pistolhit"}, 0, 0, 1, 0, 1, 0},
        // Items without a counter or without a region tag never count.
        {{"blaster_kills", "clubhit"}, 0, 0, 0, 0, 0, 0},
    };
    int total = 0;
    for (const auto& c : cases) {
        const ProfileSaveData before = mServices.Saved(kUser2);
        Kill(mHero2, c.tags);
        ++total;
        const ProfileSaveData after = mServices.Saved(kUser2);
        auto delta = [&](const char* name) {
            int a = 0, b = 0;
            before.GetCounter(Util::HashI(name), a);
            after.GetCounter(Util::HashI(name), b);
            return b - a;
        };
        const std::string label = testing::PrintToString(c.tags);
        EXPECT_EQ(delta("totalkills"), 1) << label;
        EXPECT_EQ(delta("knifekills"), c.knife) << label;
        EXPECT_EQ(delta("grenadekills"), c.grenade) << label;
        EXPECT_EQ(delta("pistol_kills"), c.pistol) << label;
        EXPECT_EQ(delta("blaster_kills"), c.blaster) << label;
        EXPECT_EQ(delta("sword_kills"), c.sword) << label;
        EXPECT_EQ(delta("clubhit"), c.club) << label;
    }
    EXPECT_EQ(mServices.Counter(kUser2, kTotalKills), total);
    EXPECT_TRUE(mServices.mBlobs[kUser1].empty()) << "a kill counts only for the killer's user";
}

TEST_F(UnlockHandlerTest, KillsThatNoPlayerMadeChangeNothing)
{
    Start({});
    Item* grunt = Add("grunt");  // player id -1
    Kill(grunt, {"knife"});
    Item* orphan = Add("grenade");
    orphan->mGrandOwnerGUID = 12345;  // its owner is gone
    Kill(orphan, {"grenade"});
    Raise(Sim::cCharacterKilledEvent(mSim.get(), mHero2->GetGUID(), 54321, Vect2()));  // killer is gone
    EXPECT_TRUE(mServices.mBlobs.empty() || (mServices.mBlobs[kUser1].empty() && mServices.mBlobs[kUser2].empty()));
    EXPECT_TRUE(mServices.mChanged.empty());

    // A victim that is gone still counts as a kill, with no tags to look at.
    Raise(Sim::cCharacterKilledEvent(mSim.get(), 99999, mHero1->GetGUID(), Vect2()));
    EXPECT_EQ(mServices.Counter(kUser1, kTotalKills), 1);
    EXPECT_EQ(mServices.Counter(kUser1, kKnifeKills), -999);
}

TEST_F(UnlockHandlerTest, CombosKeepTheBestOfHumanPlayersOnly)
{
    Start({Unlock(5, "maxcombocount", 20)});
    ProfileSaveData save;
    save.SetCounter(kMaxComboCount, 15, ProfileSaveData::AGGREGATE_REPLACE);
    mServices.Put(kUser1, save);

    Item* grunt = Add("grunt");
    Raise(Sim::cComboCountChangedEvent(mSim.get(), grunt->GetGUID(), 0, 50));
    EXPECT_TRUE(mServices.mChanged.empty());
    EXPECT_EQ(mServices.Counter(kUser1, kMaxComboCount), 15);

    Raise(Sim::cComboCountChangedEvent(mSim.get(), mHero1->GetGUID(), 11, 12));
    EXPECT_EQ(mServices.Counter(kUser1, kMaxComboCount), 15);
    EXPECT_TRUE(mServices.mCalls.empty());

    Raise(Sim::cComboCountChangedEvent(mSim.get(), mHero1->GetGUID(), 12, 20));
    EXPECT_EQ(mServices.Counter(kUser1, kMaxComboCount), 20);
    EXPECT_TRUE(mUnlocks->GetUnlocks()[0].IsUnlocked(mServices.Saved(kUser1)));
    EXPECT_EQ(mServices.mSaves, 1);

    // A human character under AI control does not count either.
    mHero1->SetControllerID(Sim::CONTROLLER_AI);
    Raise(Sim::cComboCountChangedEvent(mSim.get(), mHero1->GetGUID(), 0, 99));
    EXPECT_EQ(mServices.Counter(kUser1, kMaxComboCount), 20);
}

TEST_F(UnlockHandlerTest, ScriptCountersAddOneForTheNamedPlayer)
{
    Start({Unlock(6, "secrets", 2)});
    const uint32_t secrets = Util::HashI("secrets");
    Raise(Sim::cIncrementProfileCounterEvent(mSim.get(), 0, Vect2(), secrets, 2));
    EXPECT_EQ(mServices.Counter(kUser2, secrets), 1);
    EXPECT_EQ(mServices.mChanged, (std::set<int>{kUser2}));
    EXPECT_EQ(mServices.mSaves, 0);
    Raise(Sim::cIncrementProfileCounterEvent(mSim.get(), 0, Vect2(), secrets, 2));
    EXPECT_EQ(mServices.Counter(kUser2, secrets), 2);
    EXPECT_TRUE(mUnlocks->GetUnlocks()[0].IsUnlocked(mServices.Saved(kUser2)));
    EXPECT_EQ(mServices.mSaves, 1);

    // A player id that no starting player has goes to user -1, as given.
    Raise(Sim::cIncrementProfileCounterEvent(mSim.get(), 0, Vect2(), secrets, 7));
    EXPECT_EQ(mServices.Counter(-1, secrets), 1);
}

TEST_F(UnlockHandlerTest, OneCheckEarnsDependentsEarlierInTheListOnly)
{
    // 2 needs 1 (earlier): both in one pass. 3 needs 4 (later): waits.
    Start({Unlock(1, "stars", 1), Unlock(2, "stars", 1, {1}), Unlock(3, "stars", 1, {4}), Unlock(4, "stars", 1)});
    const uint32_t stars = Util::HashI("stars");
    auto unlocked = [&] {
        std::vector<int> ids;
        const ProfileSaveData save = mServices.Saved(kUser1);
        for (const UnlockItemData& unlock : mUnlocks->GetUnlocks())
            if (unlock.IsUnlocked(save)) ids.push_back(unlock.GetID());
        return ids;
    };
    Raise(Sim::cIncrementProfileCounterEvent(mSim.get(), 0, Vect2(), stars, 1));
    EXPECT_EQ(unlocked(), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(mServices.mSaves, 3);
    Raise(Sim::cIncrementProfileCounterEvent(mSim.get(), 0, Vect2(), stars, 1));
    EXPECT_EQ(unlocked(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(mServices.mSaves, 4);
}

TEST_F(UnlockHandlerTest, UnlockEventsGrantEveryPlayerWhoseDependentsAllowIt)
{
    UnlockItemData coat = Unlock(8, nullptr, 0);
    coat.mSwapSkin = 2;
    UnlockItemData gated = Unlock(9, nullptr, 0, {8});
    gated.mSwapSkin = 3;
    Start({coat, gated});

    UnlockItem(9);  // dependents not met: nothing
    EXPECT_TRUE(mServices.mMessages.empty());
    EXPECT_TRUE(mServices.mChanged.empty());

    UnlockItem(8);  // no counter needed; both players' users get it
    ASSERT_EQ(mServices.mMessages.size(), 2u);
    EXPECT_EQ(mServices.mMessages[0].mArg1, kUser1);
    EXPECT_EQ(mServices.mMessages[1].mArg1, kUser2);
    EXPECT_EQ(mServices.mMessages[0].mType, MSG_UnlockCostume);
    EXPECT_EQ(mServices.mSaves, 2);

    UnlockItem(8);  // already unlocked: no notices, nothing saved
    EXPECT_EQ(mServices.mMessages.size(), 2u);
    EXPECT_EQ(mServices.mSaves, 2);

    UnlockItem(9);  // now allowed
    EXPECT_EQ(mServices.mMessages.size(), 4u);

    UnlockItem(77);  // no such unlock
    UnlockItem(0xFFFFFFFFu);
    EXPECT_EQ(mServices.mMessages.size(), 4u);
}

TEST_F(UnlockHandlerTest, UnlockEventsSkipMissingCharactersAndProfiles)
{
    Start({Unlock(8, nullptr, 0)});
    mSim->mCharacters = {nullptr, mHero2};
    UnlockItem(8);
    EXPECT_TRUE(mServices.mBlobs[kUser1].empty());
    EXPECT_TRUE(mUnlocks->GetUnlocks()[0].IsUnlocked(mServices.Saved(kUser2)));

    Start({Unlock(9, nullptr, 0)});
    mSim->mCharacters = {mHero1, mHero2};
    mServices.mNoProfile.insert(kUser1);
    UnlockItem(9);
    EXPECT_TRUE(mUnlocks->GetUnlocks()[0].IsUnlocked(mServices.Saved(kUser2)));
}

TEST_F(UnlockHandlerTest, UnreadableSaveDataIsNeverWrittenOver)
{
    Start({Unlock(8, nullptr, 0)});
    ProfileSaveData save;
    save.SetCounter(kTotalKills, 40, ProfileSaveData::AGGREGATE_REPLACE);
    mServices.Put(kUser1, save);
    mServices.mBlobs[kUser1].pop_back();
    const std::vector<char> broken = mServices.mBlobs[kUser1];

    Kill(mHero1, {"knife"});
    Raise(Sim::cComboCountChangedEvent(mSim.get(), mHero1->GetGUID(), 0, 9));
    Raise(Sim::cIncrementProfileCounterEvent(mSim.get(), 0, Vect2(), kTotalKills, 1));
    UnlockItem(8);

    EXPECT_EQ(mServices.mBlobs[kUser1], broken);
    EXPECT_TRUE(mUnlocks->GetUnlocks()[0].IsUnlocked(mServices.Saved(kUser2)));  // player 2 still got it
    EXPECT_EQ(mServices.mSaves, 1);
    EXPECT_TRUE(mGame->Contains("save data of user 0 does not read"));
}

TEST_F(UnlockHandlerTest, TheHandlerStopsListeningWhenDestroyed)
{
    const size_t listeners = mSim->GetEventManager()->GetListenerCount();
    Start({Unlock(8, nullptr, 0)});
    EXPECT_EQ(mSim->GetEventManager()->GetListenerCount(), listeners + 1);
    mHandler.reset();
    EXPECT_EQ(mSim->GetEventManager()->GetListenerCount(), listeners);
    UnlockItem(8);
    EXPECT_TRUE(mServices.mMessages.empty());
}

TEST_F(UnlockHandlerTest, WithoutAnUnlockListEventsChangeNothing)
{
    mHandler = std::make_unique<Sim::UnlockHandler>(mSim.get(), mSim.get(), nullptr);
    Kill(mHero1, {"knife"});
    Raise(Sim::cComboCountChangedEvent(mSim.get(), mHero1->GetGUID(), 0, 9));
    UnlockItem(8);
    EXPECT_EQ(mServices.mBlobReads, 0);
    EXPECT_EQ(mHandler->GetUserID(1), kUser1);
}

TEST_F(UnlockHandlerTest, TryUnlockAnswersWhetherItWasUnlockedAlready)
{
    UnlockItemData art = Unlock(4, nullptr, 0);
    art.mArtFilename = "art/a.png";
    Start({art});
    ProfileSaveData save;
    EXPECT_FALSE(mHandler->TryUnlock(mUnlocks->GetUnlocks()[0], 2, save));
    EXPECT_TRUE(mUnlocks->GetUnlocks()[0].IsUnlocked(save));
    EXPECT_TRUE(mUnlocks->GetUnlocks()[0].IsUnlocked(mServices.Saved(kUser2)));
    EXPECT_TRUE(mHandler->TryUnlock(mUnlocks->GetUnlocks()[0], 2, save));
    EXPECT_EQ(mServices.mMessages.size(), 1u);
    EXPECT_EQ(mHandler->GetUserID(2), kUser2);
    EXPECT_EQ(mHandler->GetUserID(5), -1);
}

// ---------------------------------------------------------------------------

class UnlockConditionTest : public UnlockHandlerTest {
protected:
    bool Evaluate(uint32_t weapon, Sim::cSimulation* simulation = nullptr)
    {
        Sim::IsUnlocked_ParseNode node;
        node.mWeaponHash = weapon;
        Sim::Context context(simulation ? *simulation : *mSim);
        return node.Evaluate(context);
    }
};

TEST_F(UnlockConditionTest, TrueWhenAnyStartingPlayerHasTheWeapon)
{
    Start({});
    ProfileSaveData second;
    second.UnlockWeapon(3, kRifle);
    mServices.Put(kUser2, second);
    EXPECT_TRUE(Evaluate(kRifle));
    EXPECT_FALSE(Evaluate(Util::HashI("pistol")));

    // The first player's unreadable blob is passed over.
    ProfileSaveData first;
    first.UnlockWeapon(0, Util::HashI("pistol"));
    mServices.Put(kUser1, first);
    mServices.mBlobs[kUser1].pop_back();
    EXPECT_TRUE(Evaluate(kRifle));
    EXPECT_FALSE(Evaluate(Util::HashI("pistol")));

    // Without the second player's profile nobody has it.
    mServices.mNoProfile.insert(kUser2);
    EXPECT_FALSE(Evaluate(kRifle));
}

TEST_F(UnlockConditionTest, FalseWithoutUnlocksOrAGameThatKnowsItsPlayers)
{
    Start({});
    ProfileSaveData save;
    save.UnlockWeapon(0, kRifle);
    mServices.Put(kUser1, save);
    SimTest::TestSimulation plain;
    EXPECT_FALSE(Evaluate(kRifle, &plain));
    UnlockManager::s_instance = nullptr;
    EXPECT_FALSE(Evaluate(kRifle));
}

TEST_F(UnlockConditionTest, LoadsTheWeaponHashFromLuaButHasNoBinaryForm)
{
    auto lua = Load(R"(
big = { type = 36, weaponhash = 4294967296 + 2271491368 }
plain = { type = 36, weaponhash = 2268345640 }
text = { type = 36, weaponhash = "17" }
missing = { type = 36 }
wrong = { type = 36, weaponhash = "rifle" }
)");
    const struct {
        const char* table;
        uint32_t hash;
    } cases[] = {{"big", 2271491368u}, {"plain", kRifle}, {"text", 17u}, {"missing", 0u}, {"wrong", 0u}};
    for (const auto& c : cases) {
        auto node = ParseNodeLoader<bool, Sim::Context>::LoadLua(*lua, c.table);
        ASSERT_NE(node, nullptr) << c.table;
        auto* unlocked = dynamic_cast<Sim::IsUnlocked_ParseNode*>(node.get());
        ASSERT_NE(unlocked, nullptr) << c.table;
        EXPECT_EQ(unlocked->mWeaponHash, c.hash) << c.table;
    }

    std::vector<char> bytes;
    BinaryWriter out(bytes);
    out.Write(int32_t(36));
    out.Write(kRifle);
    BinaryReaderChecked in(bytes);
    EXPECT_EQ((ParseNodeLoader<bool, Sim::Context>::Load(in)), nullptr);
}

}  // namespace
