#include "sim/game_item_attributes.h"

#include <algorithm>
#include <cstdio>

#include "foundation/hash.h"
#include "foundation/log.h"
#include "foundation/lua/lua_object.h"

namespace Sim {

namespace {

std::string GameItemAttributesLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

int32_t KindFromName(const std::string& name)
{
    const std::string kind = GameItemAttributesLower(name);
    if (kind == "ai") return GAMEITEM_AI;
    if (kind == "player") return GAMEITEM_PLAYER;
    if (kind == "prop") return GAMEITEM_PROP;
    if (kind == "powerup") return GAMEITEM_POWERUP;
    return GAMEITEM_OTHER;
}

// Calls `entry` for every entry of the table field `name` with the entry
// current; nothing when the field is not a table.
template <class Fn>
void ForEachEntry(LuaObject& lua, const char* name, Fn entry)
{
    if (!lua.PushTable(name)) return;
    if (lua.PushIterator()) {
        do {
            entry();
        } while (lua.IterNext());
        lua.PopIterator();
    }
    lua.PopTable();
}

// Calls `text` with each entry of a list that converts to a string.
template <class Fn>
void ForEachString(LuaObject& lua, const char* name, Fn text)
{
    ForEachEntry(lua, name, [&] {
        std::string value;
        if (lua.GetCurrentType() != LuaObject::TYPE_TABLE && lua.GetCurrentString(value)) text(value);
    });
}

bool CurrentIsTable(LuaObject& lua)
{
    return lua.GetCurrentType() == LuaObject::TYPE_TABLE;
}

uint32_t HashOf(const std::string& text)
{
    return Util::HashI(text.c_str());
}

void CopyCut(char* field, size_t size, const std::string& text)
{
    std::snprintf(field, size, "%s", text.c_str());
}

}  // namespace

sGameItemAttributes::sGameItemAttributes(const char* name, cAttributeResources* resources)
    : mName(name ? name : ""), mNameHash(Util::HashI(mName.c_str())), mResources(resources)
{
}

sGameItemAttributes::~sGameItemAttributes()
{
    if (!mResources) return;
    for (const std::string& source : mSources) mResources->UnloadAnimDefs(source.c_str());
    if (!mStateFile.empty()) mResources->UnloadStateGraph(mStateFile.c_str());
}

bool sGameItemAttributes::LoadFromLua(LuaObject& lua)
{
    std::string type;
    if (lua.GetString("type", type)) mType = KindFromName(type);
    mPhysicsAttributes.LoadFromLua(lua);

    if (lua.PushTable("Viz")) {
        const bool ok = LoadViz(lua);
        lua.PopTable();
        if (!ok) return false;
    }
    if (lua.PushTable("Combat")) {
        LoadCombat(lua);
        lua.PopTable();
    }
    if (!LoadStateGraph(lua)) return false;

    ForEachString(lua, "CollisionSymbols",
                  [&](const std::string& symbol) { mCollisionSymbols.push_back(HashOf(symbol)); });
    std::sort(mCollisionSymbols.begin(), mCollisionSymbols.end());

    if (lua.PushTable("Locomotion")) {
        LuaHelper::GetValue(lua, "AirControlSpeed", mAirControlSpeed);
        lua.PopTable();
    }
    if (lua.PushTable("AI")) {
        double role = 0.0;
        const int64_t whole = lua.GetNumber("role", role) ? LuaCompat::TruncateToInt64(role) : -1;
        mAIRole = whole >= 0 && whole <= 3 ? int32_t(whole) : 3;
        lua.GetBool("HasMissileBrain", mHasMissileBrain);
        lua.PopTable();
    }

    ForEachEntry(lua, "InventoryMax", [&] {
        if (!CurrentIsTable(lua)) {
            db::Log(db::GAME_ID, "expected table while parsing inventory maxes");
            return;
        }
        std::string item;
        uint32_t count = 0;
        if (lua.GetString("item", item) && LuaHelper::GetValue(lua, "maxcount", count))
            mInventoryMax[HashOf(item)] = count;
    });
    ForEachString(lua, "DefaultItems", [&](const std::string& item) { mDefaultItems.insert(HashOf(item)); });
    ForEachString(lua, "DevItems", [&](const std::string& item) { mDevItems.insert(HashOf(item)); });
    ParseInventoryTable(mMeleeItems, "MeleeItems", lua);
    ParseInventoryTable(mGunItems, "GunItems", lua);
    for (const tInventoryItem& item : mGunItems) mInventoryAliases.insert(item.mAliases.begin(), item.mAliases.end());
    for (const tInventoryItem& item : mMeleeItems) mInventoryAliases.insert(item.mAliases.begin(), item.mAliases.end());

    mTags.Clear();
    mTags.LoadLua("Tags", lua);
    ForEachEntry(lua, "Vars", [&] {
        std::string name;
        float value = 0.0f;
        if (CurrentIsTable(lua) && lua.GetString("name", name) && LuaHelper::GetValue(lua, "val", value))
            mVars[HashOf(name)] = value;
    });
    if (lua.PushTable("Pathfinder")) {
        mPathingCaps.LoadFromLua(lua);
        lua.PopTable();
        mPathingCaps.mCollisionRadius = mPhysicsAttributes.mRadius;
        mPathingCaps.mGravityMult = mPhysicsAttributes.mGravityMultiplier;
    }
    lua.GetBool("AlwaysActive", mAlwaysActive);
    lua.GetBool("AlwaysRender", mAlwaysRender);
    // What is always drawn must also always be stepped.
    if (mAlwaysRender) mAlwaysActive = true;
    return true;
}

bool sGameItemAttributes::LoadViz(LuaObject& lua)
{
    ForEachString(lua, "HudNames", [&](const std::string& name) { mHUDNames.push_back(name); });
    LuaHelper::GetValue(lua, "HealthBar", mHealthBar);
    ForEachString(lua, "Skin", [&](const std::string& skin) { mSkins.push_back(HashOf(skin)); });
    LuaHelper::GetValue(lua, "Scale", mScale);
    LuaHelper::GetValue(lua, "HUDHeight", mHUDHeight);
    const std::vector<std::string> previous = mSources;
    ForEachString(lua, "Sources", [&](const std::string& source) { mSources.push_back(source); });
    ForEachString(lua, "NoLoadSources", [&](const std::string& source) {
        mNoLoadSources.push_back(source);
        mNoLoadSourceHashes.insert(HashOf(source));
    });
    ForEachEntry(lua, "SwapSkins", [&] {
        if (!CurrentIsTable(lua)) return;
        SkinSource skin;
        std::string text;
        if (lua.GetString("source", text)) CopyCut(skin.mSource, sizeof(skin.mSource), text);
        text.clear();
        if (lua.GetString("HUDlabel", text)) CopyCut(skin.mHUDLabel, sizeof(skin.mHUDLabel), text);
        mSwapSkins.push_back(skin);
    });
    if (!LoadSources(previous)) return false;

    lua.GetString("ShadowOverlayTexture", mShadowOverlayTexture);
    lua.GetVector2("ShadowOverlayOffset", mShadowOverlayOffset.x, mShadowOverlayOffset.y);
    lua.GetVector2("ShadowOverlaySize", mShadowOverlaySize.x, mShadowOverlaySize.y);
    lua.GetString("ShadowOverlayAnchor", mShadowOverlayAnchor);
    ForEachEntry(lua, "HDR", [&] {
        if (!CurrentIsTable(lua)) return;
        std::string symbol;
        Animation::cWorkingSet::tHDRSetting setting;
        lua.GetString("symbol", symbol);
        LuaHelper::GetValue(lua, "mult", setting.mult);
        LuaHelper::GetValue(lua, "add", setting.add);
        mHDRSettings[HashOf(symbol)] = setting;
    });
    lua.GetString("ProfileTexture", mProfileTexture);
    lua.GetString("DefaultSkinTexture", mDefaultSkinTexture);
    lua.GetVector2("FloorTextureScale", mFloorTextureScale.x, mFloorTextureScale.y);
    lua.GetVector2("WallTextureScale", mWallTextureScale.x, mWallTextureScale.y);
    ForEachEntry(lua, "SelectedInventorySwaps", [&] {
        if (!CurrentIsTable(lua)) return;
        std::string item;
        lua.GetString("item", item);
        std::vector<sSymbolSwap>& swaps = mSelectedInventorySwaps[HashOf(item)];
        ForEachEntry(lua, "overrides", [&] {
            if (!CurrentIsTable(lua)) return;
            std::string symbol, becomes;
            lua.GetString("symbol", symbol);
            lua.GetString("becomes", becomes);
            swaps.push_back({HashOf(symbol), HashOf(becomes)});
        });
    });
    return true;
}

bool sGameItemAttributes::LoadSources(const std::vector<std::string>& previous)
{
    if (!mResources) return true;
    // Every entry holds one reference: the new ones are taken before the old
    // ones are dropped, so a reload never lets a shared file go.
    size_t loaded = 0;
    while (loaded < mSources.size() && mResources->LoadAnimDefs(mName.c_str(), mSources[loaded].c_str())) ++loaded;
    if (loaded < mSources.size()) {
        db::Log(db::GAME_ID, "Attributes '%s': cannot load animation definitions '%s'", mName.c_str(),
                mSources[loaded].c_str());
        // Give back what this pass took, so the record's references stay one per entry.
        for (size_t i = 0; i < loaded; ++i) mResources->UnloadAnimDefs(mSources[i].c_str());
        mSources = previous;
        return false;
    }
    for (const std::string& source : previous) mResources->UnloadAnimDefs(source.c_str());
    return true;
}

void sGameItemAttributes::LoadCombat(LuaObject& lua)
{
    float maxHealth = 0.0f;
    if (LuaHelper::GetValue(lua, "MaxHealth", maxHealth)) {
        // Health is divided by the maximum: zero or less would make every item dead or undefined.
        if (maxHealth > 0.0f) {
            mMaxHealth = maxHealth;
        } else {
            db::Log(db::GAME_ID, "Attributes '%s': MaxHealth %g is not positive; using 1", mName.c_str(),
                    double(maxHealth));
            mMaxHealth = 1.0f;
        }
    }
    lua.GetBool("Invincible", mInvincible);
    lua.GetBool("HealthRegen", mHealthRegen);
    LuaHelper::GetValue(lua, "HealthRegenRate", mHealthRegenRate);
    LuaHelper::GetValue(lua, "HealthRegenDelay", mHealthRegenDelay);
    lua.GetBool("CanBeGrappled", mCanBeGrappled);
    lua.GetBool("CanGrapple", mCanGrapple);
    lua.GetBool("TurnsOnHit", mTurnsOnHit);
    lua.GetBool("ConsumesHit", mConsumesHit);
    lua.GetBool("CanBeWarpedOnHit", mCanBeWarpedOnHit);
    ForEachEntry(lua, "DamageMultipliers", [&] {
        if (!CurrentIsTable(lua)) return;
        std::string tag;
        float multiplier = 1.0f;
        lua.GetString("tag", tag);
        LuaHelper::GetValue(lua, "multiplier", multiplier);
        mDamageMultipliers[HashOf(tag)] = multiplier;
    });
    LuaHelper::GetValue(lua, "DefaultAttackRange", mDefaultAttackRange);
    LuaHelper::GetValue(lua, "DefaultScreenedRange", mDefaultScreenedRange);
    LuaHelper::GetValue(lua, "ScreenedRangeNoise", mScreenedRangeNoise);
    LuaHelper::GetValue(lua, "DefaultMeleePriority", mDefaultMeleePriority);
    lua.GetVector2("LandingTarget", mLandingTarget.x, mLandingTarget.y);
    LuaHelper::GetValue(lua, "TotalSparkValue", mTotalSparkValue);
    LuaHelper::GetValue(lua, "ExpValue", mExpValue);
    LuaHelper::GetValue(lua, "reviveradius", mReviveRadius);
    lua.GetBool("CanPickUpTreasure", mCanPickUpTreasure);
    lua.GetBool("ActivePickup", mActivePickup);
    lua.GetBool("IsTreasure", mIsTreasure);
    LuaHelper::GetValue(lua, "TreasureRadius", mTreasureRadius);
    LuaHelper::GetValue(lua, "BlockedDamagePercent", mBlockedDamagePercent);
    mBlockedDamageTags.LoadLua("BlockedDamageTags", lua);
}

bool sGameItemAttributes::LoadStateGraph(LuaObject& lua)
{
    const std::string previous = mStateFile;
    mStateFile.clear();
    mStateFileHash = 0;
    if (lua.PushTable("StateGraph")) {
        lua.GetString("StateFile", mStateFile);
        lua.PopTable();
    }
    if (!mStateFile.empty()) {
        if (mResources && !mResources->LoadStateGraph(mStateFile.c_str(), "StateGraph")) {
            db::Log(db::GAME_ID, "Attributes '%s': cannot load state graph '%s'", mName.c_str(), mStateFile.c_str());
            // Keep the graph the record still holds a reference on.
            mStateFile = previous;
            mStateFileHash = Util::HashI(previous.c_str());
            return false;
        }
        mStateFileHash = Util::HashI(mStateFile.c_str());
    }
    if (mResources && !previous.empty()) mResources->UnloadStateGraph(previous.c_str());
    return true;
}

void sGameItemAttributes::ParseInventoryTable(std::vector<tInventoryItem>& items, const char* table, LuaObject& lua)
{
    ForEachEntry(lua, table, [&] {
        if (!CurrentIsTable(lua)) return;
        tInventoryItem item;
        std::string backpack, counter, counterRegionTag;
        lua.GetString("anim", item.mAnim);
        lua.GetString("backpack", backpack);
        lua.GetString("counter", counter);
        lua.GetString("counterRegionTag", counterRegionTag);
        lua.GetString("name", item.mName);
        item.mItemHash = HashOf(item.mAnim);
        item.mCounterHash = HashOf(counter);
        item.mCounterRegionTagHash = HashOf(counterRegionTag);
        item.mAliases.insert(HashOf(backpack));
        items.push_back(std::move(item));
    });
}

bool sGameItemAttributes::IsValidRangedWeapon(uint32_t itemHash) const
{
    return std::any_of(mGunItems.begin(), mGunItems.end(),
                       [itemHash](const tInventoryItem& item) { return item.mItemHash == itemHash; });
}

bool sGameItemAttributes::IsValidMeleeWeapon(uint32_t itemHash) const
{
    return std::any_of(mMeleeItems.begin(), mMeleeItems.end(),
                       [itemHash](const tInventoryItem& item) { return item.mItemHash == itemHash; });
}

void sGameItemAttributes::GetInventoryItemAliases(uint32_t itemHash, std::set<uint32_t>& aliases) const
{
    const auto find = [itemHash](const std::vector<tInventoryItem>& items) {
        return std::find_if(items.begin(), items.end(),
                            [itemHash](const tInventoryItem& item) { return item.mItemHash == itemHash; });
    };
    if (auto gun = find(mGunItems); gun != mGunItems.end()) aliases = gun->mAliases;
    if (auto melee = find(mMeleeItems); melee != mMeleeItems.end()) aliases = melee->mAliases;
}

}  // namespace Sim
