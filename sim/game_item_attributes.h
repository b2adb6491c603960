#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/maths.h"
#include "foundation/value_store.h"
#include "ai_caps/pathing_caps.h"
#include "sim/physics_object_attributes.h"
#include "animation/working_set.h"

class LuaObject;

namespace Sim {

// The animation definitions and state graphs an attribute record holds one
// reference on per file. The shell hands the attributes manager the real
// caches; the simulation sits below both and does not reach them itself.
class cAttributeResources {
public:
    virtual ~cAttributeResources() = default;
    // Loads the definitions of `file` into the bank, or adds a reference.
    virtual bool LoadAnimDefs(const char* bank, const char* file) = 0;
    virtual void UnloadAnimDefs(const char* file) = 0;
    // Loads the graph table `table` of `file`, or adds a reference.
    virtual bool LoadStateGraph(const char* file, const char* table) = 0;
    virtual void UnloadStateGraph(const char* file) = 0;
};

// Item kinds.
enum eGameItemType : int32_t {
    GAMEITEM_PLAYER = 0,
    GAMEITEM_AI = 1,
    GAMEITEM_PROP = 2,
    GAMEITEM_POWERUP = 3,
    GAMEITEM_OTHER = 4,
};

// Everything an item's attribute file says about its type. Shared read-only
// by every item of the type once the attributes manager has published it.
struct sGameItemAttributes {
    struct tInventoryItem {
        uint32_t mItemHash = 0;  // hash of the anim name: the weapon's identity
        std::string mAnim;
        std::string mName;
        uint32_t mCounterHash = 0;
        uint32_t mCounterRegionTagHash = 0;
        std::set<uint32_t> mAliases;
    };

    // A fixed 80-byte record: texts longer than their field are cut.
    struct SkinSource {
        char mSource[64] = {};
        char mHUDLabel[16] = {};
    };

    struct sSymbolSwap {
        uint32_t mSymbol = 0;
        uint32_t mBecomes = 0;
    };

    // Without resources the record takes no animation or state-graph references.
    explicit sGameItemAttributes(const char* name, cAttributeResources* resources = nullptr);
    // Releases the references the record holds.
    virtual ~sGameItemAttributes();
    sGameItemAttributes(const sGameItemAttributes&) = delete;
    sGameItemAttributes& operator=(const sGameItemAttributes&) = delete;

    // Reads the attribute table that is current. False when an animation
    // source or the state graph does not load; the references held stay
    // balanced either way, so a failed record can simply be deleted.
    bool LoadFromLua(LuaObject& lua);

    bool IsValidRangedWeapon(uint32_t itemHash) const;
    bool IsValidMeleeWeapon(uint32_t itemHash) const;
    // A melee entry wins over a gun entry; unchanged when neither has the item.
    void GetInventoryItemAliases(uint32_t itemHash, std::set<uint32_t>& aliases) const;
    static void ParseInventoryTable(std::vector<tInventoryItem>& items, const char* table, LuaObject& lua);

    int32_t mType = GAMEITEM_OTHER;
    std::string mName;
    uint32_t mNameHash = 0;
    std::vector<uint32_t> mSkins;
    std::vector<uint32_t> mCollisionSymbols;  // ascending
    std::vector<std::string> mSources;        // each holds one animation reference
    std::vector<SkinSource> mSwapSkins;
    std::vector<std::string> mNoLoadSources;
    std::set<uint32_t> mNoLoadSourceHashes;
    bool mInvincible = false;
    bool mAlwaysActive = false;
    bool mAlwaysRender = false;
    bool mCanBeGrappled = false;
    bool mCanGrapple = false;
    bool mTurnsOnHit = true;
    bool mConsumesHit = true;
    float mScale = 1.0f;
    float mHUDHeight = 256.0f;
    bool mCanBeWarpedOnHit = true;
    TagSet mBlockedDamageTags;
    float mBlockedDamagePercent = 0.0f;
    std::string mStateFile;
    uint32_t mStateFileHash = 0;
    float mMaxHealth = 1.0f;
    bool mHealthRegen = false;
    float mHealthRegenRate = 2.0f;
    float mHealthRegenDelay = 0.0f;
    std::string mShadowOverlayTexture;
    Vect2 mShadowOverlayOffset;
    Vect2 mShadowOverlaySize;
    std::string mShadowOverlayAnchor;
    std::map<uint32_t, float> mDamageMultipliers;
    std::map<uint32_t, Animation::cWorkingSet::tHDRSetting> mHDRSettings;
    float mAirControlSpeed = 0.0f;
    std::vector<tInventoryItem> mGunItems;
    std::vector<tInventoryItem> mMeleeItems;
    std::set<uint32_t> mDefaultItems;
    std::set<uint32_t> mDevItems;
    std::map<uint32_t, uint32_t> mInventoryMax;
    Vect2 mLandingTarget;
    std::set<uint32_t> mInventoryAliases;
    int32_t mAIRole = 3;
    float mDefaultAttackRange = 0.0f;
    float mDefaultScreenedRange = 0.0f;
    float mScreenedRangeNoise = 0.0f;
    float mDefaultMeleePriority = 0.0f;
    float mPounceOrderingValue = 0.0f;  // no key sets it
    std::vector<std::string> mHUDNames;
    int32_t mHealthBar = 1;
    std::string mProfileTexture;
    std::string mDefaultSkinTexture;
    Vect2 mFloorTextureScale{1.0f, 1.0f};
    Vect2 mWallTextureScale{1.0f, 1.0f};
    std::map<uint32_t, float> mVars;
    TagSet mTags;
    float mTotalSparkValue = 0.0f;
    float mExpValue = 0.0f;
    float mReviveRadius = 64.0f;
    sPhysicsObjectAttributes mPhysicsAttributes;
    AI::sPathingCaps mPathingCaps;
    bool mCanPickUpTreasure = false;
    bool mActivePickup = false;
    bool mIsTreasure = false;
    float mTreasureRadius = 128.0f;
    bool mHasMissileBrain = false;
    std::map<uint32_t, std::vector<sSymbolSwap>> mSelectedInventorySwaps;

private:
    bool LoadViz(LuaObject& lua);
    bool LoadSources(const std::vector<std::string>& previous);
    void LoadCombat(LuaObject& lua);
    bool LoadStateGraph(LuaObject& lua);

    cAttributeResources* mResources;
};

}  // namespace Sim
