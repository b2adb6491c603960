#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/hash.h"
#include "sim/attribute_test_env.h"
#include "sim/attributes_manager.h"

namespace {

using Sim::cAttributesManager;
using Util::HashI;

constexpr const char* kHero = "attributes/characters/hero.lua";
constexpr const char* kBoss = "attributes/boss.lua";

class AttributesManagerTest : public attrtest::AttributesEnv {
protected:
    void SetUp() override
    {
        attrtest::AttributesEnv::SetUp();
        mManager = std::make_unique<cAttributesManager>(&mResources);
    }
    void TearDown() override
    {
        mManager.reset();
        attrtest::AttributesEnv::TearDown();
    }

    std::unique_ptr<cAttributesManager> mManager;
};

TEST_F(AttributesManagerTest, TheFourPathPatternsLoadByLowerCasedName)
{
    struct Case {
        const char* name;
        const char* path;
        int32_t kind;
    };
    const Case cases[] = {
        {"Hero", "attributes/characters/hero.lua", Sim::GAMEITEM_PLAYER},
        {"Crate", "attributes/props/crate.lua", Sim::GAMEITEM_PROP},
        {"MEDKIT", "attributes/powerups/medkit.lua", Sim::GAMEITEM_POWERUP},
        {"boss", "attributes/boss.lua", Sim::GAMEITEM_AI},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(mManager->LoadGameItemAttributes(c.name, c.path, false));
        const Sim::sGameItemAttributes* record = mManager->GetAttributes(HashI(c.name));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->mType, c.kind);
        EXPECT_EQ(record->mName, c.name);  // as the caller spelled it
    }
    EXPECT_EQ(mGame->Count(), 0u);
    for (const Case& c : cases) mManager->UnloadGameItemAttributes(c.path);
    for (const Case& c : cases) EXPECT_EQ(mManager->GetAttributes(HashI(c.name)), nullptr);
    EXPECT_TRUE(mResources.AllReleased());
}

TEST_F(AttributesManagerTest, FailuresAreLoggedAndRegisterNothing)
{
    EXPECT_FALSE(mManager->LoadGameItemAttributes("Ghost", "attributes/ghost.lua", false));
    EXPECT_TRUE(mGame->Contains("Failed to find attributes file 'attributes/ghost.lua'"));

    EXPECT_FALSE(mManager->LoadGameItemAttributes("Villain", kBoss, false));
    EXPECT_TRUE(mGame->Contains("Failed to load attributes file 'attributes/boss.lua' -- no table named 'Villain'"));
    EXPECT_EQ(mManager->GetAttributes(HashI("Villain")), nullptr);

    mResources.mFailing = {"stategraphs/hero.lua"};
    EXPECT_FALSE(mManager->LoadGameItemAttributes("Hero", kHero, false));
    EXPECT_EQ(mManager->GetAttributes(HashI("Hero")), nullptr);
    EXPECT_TRUE(mResources.AllReleased());  // the failed record was freed

    // A later load of the same path is a fresh load, not a count on a ghost entry.
    mResources.mFailing.clear();
    EXPECT_TRUE(mManager->LoadGameItemAttributes("Hero", kHero, false));
    EXPECT_NE(mManager->GetAttributes(HashI("Hero")), nullptr);
}

TEST_F(AttributesManagerTest, OneRecordPerPathCountedByLoads)
{
    ASSERT_TRUE(mManager->LoadGameItemAttributes("Hero", kHero, false));
    const Sim::sGameItemAttributes* first = mManager->GetAttributes(HashI("hero"));
    // The path's hash ignores case.
    ASSERT_TRUE(mManager->LoadGameItemAttributes("Hero", "Attributes/Characters/HERO.lua", false));
    EXPECT_EQ(mManager->GetAttributes(HashI("Hero")), first);
    EXPECT_EQ(mResources.mStateGraphLoads, 1);  // read once

    mManager->UnloadGameItemAttributes(kHero);
    EXPECT_EQ(mManager->GetAttributes(HashI("Hero")), first);
    mManager->UnloadGameItemAttributes(kHero);
    EXPECT_EQ(mManager->GetAttributes(HashI("Hero")), nullptr);
    EXPECT_TRUE(mResources.AllReleased());

    // More unloads than loads, and paths never loaded, change nothing.
    ASSERT_TRUE(mManager->LoadGameItemAttributes("boss", kBoss, false));
    mManager->UnloadGameItemAttributes(kHero);
    mManager->UnloadGameItemAttributes("attributes/never.lua");
    EXPECT_NE(mManager->GetAttributes(HashI("boss")), nullptr);
}

TEST_F(AttributesManagerTest, DebugSpawnsGiveBackOnlyTheirOwnReferences)
{
    struct Case {
        const char* label;
        bool firstDebug;
        bool secondDebug;
    };
    const Case cases[] = {
        {"debug, then normal", true, false},
        {"normal, then debug", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(mManager->LoadGameItemAttributes("Hero", kHero, c.firstDebug));
        ASSERT_TRUE(mManager->LoadGameItemAttributes("Hero", kHero, c.secondDebug));
        mManager->UnloadDebugGuys();
        EXPECT_NE(mManager->GetAttributes(HashI("Hero")), nullptr);
        mManager->UnloadDebugGuys();  // the list is empty now
        EXPECT_NE(mManager->GetAttributes(HashI("Hero")), nullptr);
        mManager->UnloadGameItemAttributes(kHero);
        EXPECT_EQ(mManager->GetAttributes(HashI("Hero")), nullptr);
    }
    EXPECT_TRUE(mResources.AllReleased());
}

TEST_F(AttributesManagerTest, TwoFilesWithOneTableNameShareTheAlias)
{
    ASSERT_TRUE(mManager->LoadGameItemAttributes("Boss", kBoss, false));
    ASSERT_TRUE(mManager->LoadGameItemAttributes("Boss", "attributes/twin.lua", false));
    const Sim::sGameItemAttributes* record = mManager->GetAttributes(HashI("boss"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mMaxHealth, 10.0f);  // the one loaded last

    for (const char* path : {kBoss, "attributes/twin.lua"}) {
        SCOPED_TRACE(path);
        cAttributesManager manager(&mResources);
        ASSERT_TRUE(manager.LoadGameItemAttributes("Boss", kBoss, false));
        ASSERT_TRUE(manager.LoadGameItemAttributes("Boss", "attributes/twin.lua", false));
        manager.UnloadGameItemAttributes(path);
        EXPECT_EQ(manager.GetAttributes(HashI("boss")), nullptr);
    }
}

TEST_F(AttributesManagerTest, ReloadRereadsEveryFileIntoItsLiveRecord)
{
    Write("attributes/characters/mixed.lua", "mixed = { Combat = { MaxHealth = 10 }, Tags = { 'old' } }");
    ASSERT_TRUE(mManager->LoadGameItemAttributes("MiXeD", "attributes/characters/mixed.lua", false));
    ASSERT_TRUE(mManager->LoadGameItemAttributes("Hero", kHero, false));
    const Sim::sGameItemAttributes* record = mManager->GetAttributes(HashI("mixed"));
    ASSERT_NE(record, nullptr);

    Write("attributes/characters/mixed.lua", "mixed = { Combat = { MaxHealth = 30 }, Tags = { 'new' } }");
    LuaObjectManager::s_instance->ClearCache();
    EXPECT_TRUE(mManager->ReloadAttributes());
    // Same record, new values: the mixed-case name finds its lower-case table.
    EXPECT_EQ(mManager->GetAttributes(HashI("mixed")), record);
    EXPECT_EQ(record->mMaxHealth, 30.0f);
    EXPECT_EQ(record->mTags.m_tags, std::vector<unsigned>{HashI("new")});
    // The source list doubles; each entry holds one reference.
    EXPECT_EQ(mManager->GetAttributes(HashI("hero"))->mSources.size(), 2u);
    EXPECT_EQ(mResources.AnimRefs("animations/hero.anim"), 2);
    EXPECT_EQ(mResources.GraphRefs("stategraphs/hero.lua"), 1);

    // A file that has gone is skipped; its record stays as it was.
    std::filesystem::remove(mDir + "/attributes/characters/mixed.lua");
    LuaObjectManager::s_instance->ClearCache();
    EXPECT_TRUE(mManager->ReloadAttributes());
    EXPECT_EQ(record->mMaxHealth, 30.0f);
}

TEST_F(AttributesManagerTest, DestroyingTheManagerFreesEveryRecord)
{
    ASSERT_TRUE(mManager->LoadGameItemAttributes("Hero", kHero, false));
    ASSERT_TRUE(mManager->LoadGameItemAttributes("Hero", kHero, true));
    ASSERT_TRUE(mManager->LoadGameItemAttributes("boss", kBoss, false));
    EXPECT_FALSE(mResources.AllReleased());
    mManager.reset();
    EXPECT_TRUE(mResources.AllReleased());
}

// Both threads read the file before either registers it: the second to
// register must share the first one's record and free its own.
TEST_F(AttributesManagerTest, ConcurrentLoadsOfOnePathKeepOneRecord)
{
    mResources.mGate = 2;
    bool results[2] = {false, false};
    std::thread loaders[2];
    for (int i = 0; i < 2; ++i)
        loaders[i] =
            std::thread([this, &results, i] { results[i] = mManager->LoadGameItemAttributes("Hero", kHero, false); });
    for (std::thread& loader : loaders) loader.join();
    ASSERT_EQ(mResources.mArrived, 2) << "the loads did not overlap";
    EXPECT_TRUE(results[0] && results[1]);

    const Sim::sGameItemAttributes* record = mManager->GetAttributes(HashI("Hero"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(mResources.mStateGraphLoads, 2);
    // Two records were read; only the registered one still holds references.
    EXPECT_EQ(mResources.GraphRefs("stategraphs/hero.lua"), 1);
    EXPECT_EQ(mResources.AnimRefs("animations/hero.anim"), 1);

    mManager->UnloadGameItemAttributes(kHero);
    EXPECT_EQ(mManager->GetAttributes(HashI("Hero")), record);
    mManager->UnloadGameItemAttributes(kHero);
    EXPECT_EQ(mManager->GetAttributes(HashI("Hero")), nullptr);
    EXPECT_TRUE(mResources.AllReleased());
}

}  // namespace
