#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/hash.h"
#include "sim/attribute_test_env.h"
#include "sim/game_item_attributes.h"

namespace {

using Sim::sGameItemAttributes;
using Util::HashI;

std::set<uint32_t> Hashes(std::initializer_list<const char*> names)
{
    std::set<uint32_t> out;
    for (const char* name : names) out.insert(HashI(name));
    return out;
}

struct FileCase {
    const char* label;
    const char* path;
    const char* table;
    std::function<void(const sGameItemAttributes&, const test_support::LogCapture&)> check;
};

void CheckDefaults(const sGameItemAttributes& a, const test_support::LogCapture& log)
{
    EXPECT_EQ(a.mType, Sim::GAMEITEM_OTHER);
    EXPECT_EQ(a.mName, "defaults");
    EXPECT_EQ(a.mNameHash, HashI("defaults"));
    EXPECT_TRUE(a.mSkins.empty() && a.mSources.empty() && a.mSwapSkins.empty() && a.mHUDNames.empty());
    EXPECT_FALSE(a.mInvincible || a.mAlwaysActive || a.mAlwaysRender || a.mCanBeGrappled);
    // Left open by the format; an omitted key must not leave them undefined.
    EXPECT_FALSE(a.mCanGrapple);
    EXPECT_EQ(a.mBlockedDamagePercent, 0.0f);
    EXPECT_TRUE(a.mTurnsOnHit && a.mConsumesHit && a.mCanBeWarpedOnHit);
    EXPECT_EQ(a.mScale, 1.0f);
    EXPECT_EQ(a.mHUDHeight, 256.0f);
    EXPECT_EQ(a.mMaxHealth, 1.0f);
    EXPECT_FALSE(a.mHealthRegen);
    EXPECT_EQ(a.mHealthRegenRate, 2.0f);
    EXPECT_EQ(a.mHealthRegenDelay, 0.0f);
    EXPECT_EQ(a.mStateFile, "");
    EXPECT_EQ(a.mStateFileHash, 0u);
    EXPECT_EQ(a.mAIRole, 3);
    EXPECT_EQ(a.mHealthBar, 1);
    EXPECT_EQ(a.mFloorTextureScale, Vect2(1, 1));
    EXPECT_EQ(a.mWallTextureScale, Vect2(1, 1));
    EXPECT_EQ(a.mReviveRadius, 64.0f);
    EXPECT_EQ(a.mTreasureRadius, 128.0f);
    EXPECT_FALSE(a.mCanPickUpTreasure || a.mActivePickup || a.mIsTreasure || a.mHasMissileBrain);
    EXPECT_EQ(a.mPathingCaps.mCollisionRadius, 32.0f);
    EXPECT_EQ(a.mPathingCaps.mGravityMult, 1.0f);
    EXPECT_TRUE(a.mTags.m_tags.empty());
    EXPECT_EQ(log.Count(), 0u);
}

void CheckFull(const sGameItemAttributes& a, const test_support::LogCapture& log)
{
    EXPECT_EQ(a.mType, Sim::GAMEITEM_PROP);
    EXPECT_EQ(a.mPhysicsAttributes.mRadius, 40.0f);
    EXPECT_EQ(a.mPhysicsAttributes.mGravityMultiplier, 1.5f);
    // Viz
    EXPECT_EQ(a.mHUDNames, (std::vector<std::string>{"Crate", "Big Crate"}));
    EXPECT_EQ(a.mHealthBar, 2);
    EXPECT_EQ(a.mSkins, (std::vector<uint32_t>{HashI("wood"), HashI("metal")}));
    EXPECT_EQ(a.mScale, 1.25f);
    EXPECT_EQ(a.mHUDHeight, 300.0f);
    EXPECT_EQ(a.mSources, (std::vector<std::string>{"animations/crate.anim", "animations/crate_fx.anim"}));
    EXPECT_EQ(a.mNoLoadSources, (std::vector<std::string>{"animations/crate_hires.anim"}));
    EXPECT_EQ(a.mNoLoadSourceHashes, Hashes({"animations/crate_hires.anim"}));
    ASSERT_EQ(a.mSwapSkins.size(), 2u);
    EXPECT_STREQ(a.mSwapSkins[0].mSource, "skins/crate_red");
    EXPECT_STREQ(a.mSwapSkins[0].mHUDLabel, "Red");
    EXPECT_STREQ(a.mSwapSkins[1].mSource, "skins/crate_blue");
    EXPECT_STREQ(a.mSwapSkins[1].mHUDLabel, "");
    EXPECT_EQ(a.mShadowOverlayTexture, "shadow_round");
    EXPECT_EQ(a.mShadowOverlayOffset, Vect2(3, -4));
    EXPECT_EQ(a.mShadowOverlaySize, Vect2(64, 16));
    EXPECT_EQ(a.mShadowOverlayAnchor, "feet");
    ASSERT_EQ(a.mHDRSettings.size(), 2u);
    EXPECT_EQ(a.mHDRSettings.at(HashI("glow")).add, 0.5f);
    EXPECT_EQ(a.mHDRSettings.at(HashI("glow")).mult, 2.0f);
    EXPECT_EQ(a.mHDRSettings.at(HashI("lid")).add, 0.25f);
    EXPECT_EQ(a.mHDRSettings.at(HashI("lid")).mult, 0.0f);  // absent: 0
    EXPECT_EQ(a.mProfileTexture, "profile_crate");
    EXPECT_EQ(a.mDefaultSkinTexture, "crate_default");
    EXPECT_EQ(a.mFloorTextureScale, Vect2(2, 3));
    EXPECT_EQ(a.mWallTextureScale, Vect2(4, 5));
    ASSERT_EQ(a.mSelectedInventorySwaps.size(), 2u);
    const auto& pistol = a.mSelectedInventorySwaps.at(HashI("pistol"));
    ASSERT_EQ(pistol.size(), 2u);
    EXPECT_EQ(pistol[0].mSymbol, HashI("hand"));
    EXPECT_EQ(pistol[0].mBecomes, HashI("hand_pistol"));
    EXPECT_EQ(pistol[1].mSymbol, HashI("arm"));
    EXPECT_EQ(pistol[1].mBecomes, HashI("arm_pistol"));
    EXPECT_TRUE(a.mSelectedInventorySwaps.at(HashI("sword")).empty());  // created, empty
    // Combat
    EXPECT_EQ(a.mMaxHealth, 250.0f);
    EXPECT_TRUE(a.mInvincible && a.mHealthRegen && a.mCanBeGrappled && a.mCanGrapple);
    EXPECT_EQ(a.mHealthRegenRate, 5.0f);
    EXPECT_EQ(a.mHealthRegenDelay, 1.5f);
    EXPECT_FALSE(a.mTurnsOnHit || a.mConsumesHit || a.mCanBeWarpedOnHit);
    EXPECT_EQ(a.mDamageMultipliers, (std::map<uint32_t, float>{{HashI("fire"), 2.0f}, {HashI("ice"), 1.0f}}));
    EXPECT_EQ(a.mDefaultAttackRange, 100.0f);
    EXPECT_EQ(a.mDefaultScreenedRange, 200.0f);
    EXPECT_EQ(a.mScreenedRangeNoise, 10.0f);
    EXPECT_EQ(a.mDefaultMeleePriority, 0.75f);
    EXPECT_EQ(a.mLandingTarget, Vect2(12, 34));
    EXPECT_EQ(a.mTotalSparkValue, 7.0f);
    EXPECT_EQ(a.mExpValue, 11.0f);
    EXPECT_EQ(a.mReviveRadius, 96.0f);
    EXPECT_TRUE(a.mCanPickUpTreasure && a.mActivePickup && a.mIsTreasure);
    EXPECT_EQ(a.mTreasureRadius, 256.0f);
    EXPECT_EQ(a.mBlockedDamagePercent, 40.0f);
    EXPECT_EQ(a.mBlockedDamageTags.m_tags, (std::vector<unsigned>{HashI("melee"), HashI("bullet")}));
    // Top level
    EXPECT_EQ(a.mStateFile, "stategraphs/crate.lua");
    EXPECT_EQ(a.mStateFileHash, HashI("stategraphs/crate.lua"));
    std::vector<uint32_t> symbols{HashI("zeta"), HashI("alpha"), HashI("mid")};
    std::sort(symbols.begin(), symbols.end());
    EXPECT_EQ(a.mCollisionSymbols, symbols);
    EXPECT_EQ(a.mAirControlSpeed, 320.0f);
    EXPECT_EQ(a.mAIRole, 1);
    EXPECT_TRUE(a.mHasMissileBrain);
    EXPECT_EQ(a.mInventoryMax, (std::map<uint32_t, uint32_t>{{HashI("grenade"), 3u}}));  // truncated
    EXPECT_EQ(a.mDefaultItems, Hashes({"pistol", "sword"}));
    EXPECT_EQ(a.mDevItems, Hashes({"rocket"}));
    ASSERT_EQ(a.mMeleeItems.size(), 1u);
    const sGameItemAttributes::tInventoryItem& sword = a.mMeleeItems[0];
    EXPECT_EQ(sword.mItemHash, HashI("sword"));
    EXPECT_EQ(sword.mAnim, "sword");
    EXPECT_EQ(sword.mName, "Sword");
    EXPECT_EQ(sword.mCounterHash, HashI("swings"));
    EXPECT_EQ(sword.mCounterRegionTagHash, HashI("arena"));
    EXPECT_EQ(sword.mAliases, Hashes({"sword_back"}));
    ASSERT_EQ(a.mGunItems.size(), 1u);
    EXPECT_EQ(a.mGunItems[0].mItemHash, HashI("pistol"));
    EXPECT_EQ(a.mGunItems[0].mCounterHash, 0u);  // absent: hash of ""
    EXPECT_EQ(a.mInventoryAliases, Hashes({"holster", "sword_back"}));
    EXPECT_TRUE(a.IsValidRangedWeapon(HashI("PISTOL")));
    EXPECT_FALSE(a.IsValidRangedWeapon(HashI("sword")));
    EXPECT_TRUE(a.IsValidMeleeWeapon(HashI("sword")));
    EXPECT_FALSE(a.IsValidMeleeWeapon(HashI("pistol")));
    EXPECT_EQ(a.mTags.m_tags, (std::vector<unsigned>{HashI("crate"), HashI("breakable")}));
    EXPECT_EQ(a.mVars, (std::map<uint32_t, float>{{HashI("weight"), 12.5f}}));
    // The path finder takes the physics radius and gravity.
    EXPECT_EQ(a.mPathingCaps.mCollisionRadius, 40.0f);
    EXPECT_EQ(a.mPathingCaps.mGravityMult, 1.5f);
    EXPECT_TRUE(a.mAlwaysActive);
    EXPECT_FALSE(a.mAlwaysRender);
    EXPECT_EQ(log.Count(), 0u);
}

void CheckCoercion(const sGameItemAttributes& a, const test_support::LogCapture& log)
{
    EXPECT_EQ(a.mType, Sim::GAMEITEM_AI);
    EXPECT_EQ(a.mHUDHeight, 0.0f);                   // zero is taken
    EXPECT_EQ(a.mScale, 1.0f);                       // not a number: ignored
    EXPECT_EQ(a.mHealthBar, 2);                      // numeric string, truncated
    EXPECT_EQ(a.mShadowOverlayOffset, Vect2(0, 0));  // x not a number: unchanged
    EXPECT_EQ(a.mShadowOverlaySize, Vect2(5, 0));    // only y not a number: x set
    EXPECT_EQ(a.mFloorTextureScale, Vect2(2, 3));
    EXPECT_EQ(a.mProfileTexture, "42");  // a number converts to a string
    ASSERT_EQ(a.mSwapSkins.size(), 1u);
    EXPECT_EQ(std::strlen(a.mSwapSkins[0].mSource), 63u);
    EXPECT_EQ(std::string(a.mSwapSkins[0].mSource), ("skins/" + std::string(64, 's')).substr(0, 63));
    EXPECT_STREQ(a.mSwapSkins[0].mHUDLabel, "a label of twen");  // 15 characters
    EXPECT_EQ(std::strlen(a.mSwapSkins[0].mHUDLabel), 15u);
    EXPECT_EQ(a.mMaxHealth, 50.0f);  // "50"
    EXPECT_FALSE(a.mInvincible);     // flags only from booleans
    EXPECT_FALSE(a.mCanGrapple);
    EXPECT_EQ(a.mTreasureRadius, 128.0f);
    EXPECT_EQ(a.mDamageMultipliers, (std::map<uint32_t, float>{{HashI("poison"), 1.0f}}));
    EXPECT_EQ(a.mAIRole, 3);  // 7 is out of range
    EXPECT_TRUE(a.mAlwaysRender);
    EXPECT_TRUE(a.mAlwaysActive);  // always drawn implies always active
    EXPECT_EQ(log.Count(), 0u);
}

void CheckMalformed(const sGameItemAttributes& a, const test_support::LogCapture& log)
{
    EXPECT_EQ(a.mMaxHealth, 1.0f);
    EXPECT_EQ(log.Count("MaxHealth -5 is not positive"), 1);
    // The string entry is reported, the later good entry still read.
    EXPECT_EQ(log.Count("expected table while parsing inventory maxes"), 1);
    EXPECT_EQ(a.mInventoryMax, (std::map<uint32_t, uint32_t>{{HashI("ammo"), 40u}}));
    EXPECT_EQ(a.mVars, (std::map<uint32_t, float>{{HashI("speed"), 3.0f}}));
    // A weapon without "backpack" has the alias 0.
    ASSERT_EQ(a.mGunItems.size(), 1u);
    EXPECT_EQ(a.mGunItems[0].mAliases, std::set<uint32_t>{0u});
    EXPECT_EQ(a.mInventoryAliases, (std::set<uint32_t>{0u, HashI("belt")}));
    // In both lists: the melee entry's aliases win.
    std::set<uint32_t> aliases{HashI("untouched")};
    a.GetInventoryItemAliases(HashI("pistol"), aliases);
    EXPECT_EQ(aliases, Hashes({"belt"}));
    aliases = Hashes({"untouched"});
    a.GetInventoryItemAliases(HashI("rifle"), aliases);
    EXPECT_EQ(aliases, Hashes({"untouched"}));
    EXPECT_EQ(log.Count(), 2u);
}

void ExpectKind(const sGameItemAttributes& a, int32_t kind)
{
    EXPECT_EQ(a.mType, kind);
}

const FileCase kFileCases[] = {
    {"no keys", "attributes/defaults.lua", "defaults", CheckDefaults},
    {"every key", "attributes/full.lua", "full", CheckFull},
    {"types and coercion", "attributes/coercion.lua", "coercion", CheckCoercion},
    {"malformed entries", "attributes/malformed.lua", "malformed", CheckMalformed},
    {"zero health", "attributes/malformed.lua", "zero_health",
     [](const sGameItemAttributes& a, const test_support::LogCapture& log) {
         EXPECT_EQ(a.mMaxHealth, 1.0f);
         EXPECT_EQ(log.Count("MaxHealth 0 is not positive; using 1"), 1);
     }},
    {"player", "attributes/kinds.lua", "kind_player", [](auto& a, auto&) { ExpectKind(a, Sim::GAMEITEM_PLAYER); }},
    {"ai", "attributes/kinds.lua", "kind_ai", [](auto& a, auto&) { ExpectKind(a, Sim::GAMEITEM_AI); }},
    {"prop", "attributes/kinds.lua", "kind_prop", [](auto& a, auto&) { ExpectKind(a, Sim::GAMEITEM_PROP); }},
    {"powerup", "attributes/kinds.lua", "kind_powerup", [](auto& a, auto&) { ExpectKind(a, Sim::GAMEITEM_POWERUP); }},
    {"other", "attributes/kinds.lua", "kind_other", [](auto& a, auto&) { ExpectKind(a, Sim::GAMEITEM_OTHER); }},
    {"negative role", "attributes/kinds.lua", "role_negative", [](auto& a, auto&) { EXPECT_EQ(a.mAIRole, 3); }},
    {"missing role", "attributes/kinds.lua", "role_missing",
     [](auto& a, auto&) {
         EXPECT_EQ(a.mAIRole, 3);
         EXPECT_TRUE(a.mHasMissileBrain);
     }},
    {"role as text", "attributes/kinds.lua", "role_text", [](auto& a, auto&) { EXPECT_EQ(a.mAIRole, 2); }},
    {"role not a number", "attributes/kinds.lua", "role_wrong", [](auto& a, auto&) { EXPECT_EQ(a.mAIRole, 3); }},
    {"characters path", "attributes/characters/hero.lua", "hero",
     [](auto& a, auto&) {
         EXPECT_EQ(a.mType, Sim::GAMEITEM_PLAYER);
         EXPECT_EQ(a.mMaxHealth, 100.0f);
         EXPECT_TRUE(a.mCanGrapple);
     }},
    {"props path", "attributes/props/crate.lua", "crate", [](auto& a, auto&) { EXPECT_EQ(a.mMaxHealth, 20.0f); }},
    {"power-ups path", "attributes/powerups/medkit.lua", "medkit",
     [](auto& a, auto&) {
         EXPECT_EQ(a.mType, Sim::GAMEITEM_POWERUP);
         EXPECT_TRUE(a.mIsTreasure);
         EXPECT_EQ(a.mTreasureRadius, 64.0f);
     }},
    {"generic path", "attributes/boss.lua", "boss",
     [](auto& a, auto&) {
         EXPECT_EQ(a.mAIRole, 0);
         EXPECT_EQ(a.mTags.m_tags, std::vector<unsigned>{HashI("boss")});
     }},
};

class AttributesFileTest : public attrtest::AttributesEnv {};

TEST_F(AttributesFileTest, EveryKeyRuleOverAuthoredFiles)
{
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.label);
        test_support::LogCapture log(db::GAME_ID);
        sGameItemAttributes record(c.table);
        ASSERT_TRUE(LoadRecord(record, c.path, c.table));
        c.check(record, log);
    }
}

// A reload appends to the lists but replaces the tags and the state file,
// and every animation source keeps exactly one reference.
TEST_F(AttributesFileTest, ReadingTwiceAppendsListsAndKeepsOneReferencePerEntry)
{
    {
        sGameItemAttributes record("full", &mResources);
        ASSERT_TRUE(LoadRecord(record, "attributes/full.lua", "full"));
        EXPECT_EQ(mResources.AnimRefs("animations/crate.anim"), 1);
        EXPECT_EQ(mResources.mBanks["animations/crate.anim"], "full");
        EXPECT_EQ(mResources.GraphRefs("stategraphs/crate.lua"), 1);
        EXPECT_EQ(mResources.mTables["stategraphs/crate.lua"], "StateGraph");
        EXPECT_EQ(mResources.AnimRefs("animations/crate_hires.anim"), 0);  // a no-load source

        ASSERT_TRUE(LoadRecord(record, "attributes/full.lua", "full"));
        EXPECT_EQ(record.mSkins.size(), 4u);
        EXPECT_EQ(record.mSources.size(), 4u);
        EXPECT_EQ(record.mHUDNames.size(), 4u);
        EXPECT_EQ(record.mGunItems.size(), 2u);
        EXPECT_EQ(record.mCollisionSymbols.size(), 6u);
        EXPECT_TRUE(std::is_sorted(record.mCollisionSymbols.begin(), record.mCollisionSymbols.end()));
        EXPECT_EQ(record.mTags.m_tags.size(), 2u);
        EXPECT_EQ(record.mStateFile, "stategraphs/crate.lua");
        EXPECT_EQ(mResources.AnimRefs("animations/crate.anim"), 2);  // two entries, one each
        EXPECT_EQ(mResources.GraphRefs("stategraphs/crate.lua"), 1);
    }
    EXPECT_TRUE(mResources.AllReleased());
}

TEST_F(AttributesFileTest, AFailedLoadLeavesReferencesBalanced)
{
    struct Case {
        const char* label;
        const char* failing;
    };
    for (const Case& c :
         {Case{"animation source", "animations/crate_fx.anim"}, Case{"state graph", "stategraphs/crate.lua"}}) {
        SCOPED_TRACE(c.label);
        mResources.mFailing = {c.failing};
        {
            test_support::LogCapture log(db::GAME_ID);
            sGameItemAttributes record("full", &mResources);
            EXPECT_FALSE(LoadRecord(record, "attributes/full.lua", "full"));
            EXPECT_EQ(log.Count(c.failing), 1);
            EXPECT_EQ(record.mStateFile, "");
        }
        // Deleting the failed record gives back exactly what it took.
        EXPECT_TRUE(mResources.AllReleased());
    }
}

TEST_F(AttributesFileTest, AReloadThatFailsKeepsTheLiveRecordsReferences)
{
    Write("attributes/live.lua", "live = { Viz = { Sources = { 'a.anim' } }, StateGraph = { StateFile = 'old.lua' } }");
    {
        sGameItemAttributes record("live", &mResources);
        ASSERT_TRUE(LoadRecord(record, "attributes/live.lua", "live"));
        LuaObjectManager::s_instance->ClearCache();

        // A new source fails: the list and its references are as before.
        Write("attributes/live.lua",
              "live = { Viz = { Sources = { 'bad.anim' } }, StateGraph = { StateFile = 'old.lua' } }");
        mResources.mFailing = {"bad.anim", "new.lua"};
        EXPECT_FALSE(LoadRecord(record, "attributes/live.lua", "live"));
        EXPECT_EQ(record.mSources, std::vector<std::string>{"a.anim"});
        EXPECT_EQ(mResources.AnimRefs("a.anim"), 1);
        LuaObjectManager::s_instance->ClearCache();

        // A new state graph fails: the old one stays held.
        Write("attributes/live.lua", "live = { StateGraph = { StateFile = 'new.lua' } }");
        EXPECT_FALSE(LoadRecord(record, "attributes/live.lua", "live"));
        EXPECT_EQ(record.mStateFile, "old.lua");
        EXPECT_EQ(record.mStateFileHash, HashI("old.lua"));
        EXPECT_EQ(mResources.GraphRefs("old.lua"), 1);
        LuaObjectManager::s_instance->ClearCache();

        // A state graph that loads replaces the old one; no table drops it.
        mResources.mFailing.clear();
        ASSERT_TRUE(LoadRecord(record, "attributes/live.lua", "live"));
        EXPECT_EQ(mResources.GraphRefs("old.lua"), 0);
        EXPECT_EQ(mResources.GraphRefs("new.lua"), 1);
        LuaObjectManager::s_instance->ClearCache();
        Write("attributes/live.lua", "live = {}");
        ASSERT_TRUE(LoadRecord(record, "attributes/live.lua", "live"));
        EXPECT_EQ(record.mStateFile, "");
        EXPECT_EQ(mResources.GraphRefs("new.lua"), 0);
    }
    EXPECT_TRUE(mResources.AllReleased());
}

}  // namespace
