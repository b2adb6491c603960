#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/colour.h"
#include "foundation/serializer.h"
#include "foundation/value_store.h"
#include "presentation/item_overrides.h"
#include "sim/run_time_var_bank.h"
#include "sim/sim_time.h"

namespace Sim {

class cGameItem;

// Everything scripts and game rules change on an item while it lives:
// counters, inventory, weapons, timers, banks, layering, overrides, flash,
// pounce links and the relative drawing order.
struct sGameItemInfo : cSerializerAble {
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    explicit sGameItemInfo(cGameItem* owner) : mOwner(owner) {}
    sGameItemInfo(const sGameItemInfo&) = delete;
    sGameItemInfo& operator=(const sGameItemInfo&) = delete;

    // Counters; one never set reads 0 and never goes below 0.
    uint32_t GetCounter(uint32_t key) const;
    void IncCounter(uint32_t key) { ++mCounters[key]; }
    void DecCounter(uint32_t key);
    void SetCounter(uint32_t key, uint32_t value) { mCounters[key] = value; }

    // Inventory counts; every change of a count is announced as an event.
    uint32_t GetInventory(uint32_t item) const;
    uint32_t GetMaxInventory(uint32_t item) const;
    // Limited by the attributes' maximum; an item without one drops to 0.
    void AddInventory(uint32_t item, uint32_t amount);
    void SetInventory(uint32_t item, uint32_t count);
    void IncInventory(uint32_t item);
    void DecInventory(uint32_t item);
    void ClearInventory() { mInventory.clear(); }

    // Weapons the item can select.
    void GiveItem(uint32_t item);
    bool HasItem(uint32_t item) const { return mSelectableInventory.count(item) != 0; }
    void RemoveItem(uint32_t item) { mSelectableInventory.erase(item); }
    bool SelectedItem(uint32_t item) const { return item == mSelectedGun || item == mSelectedMelee; }

    // Timers count simulation time since their reset; countdowns expire.
    void ResetTimer(uint32_t key);
    float GetTimeSince(uint32_t key) const;
    // Expiry = now + a normal draw (mean `time`, deviation `spread`) from the simulation's generator.
    void StartCountDown(uint32_t key, float time, float spread);
    bool IsCountDownExpired(uint32_t key) const;
    const std::map<uint32_t, sSimTime>& GetCountDowns() const { return mCountDowns; }

    void SetCollectedBy(uint32_t guid) { mCollectedBy = guid; }
    void SetSymbolVisibility(uint32_t symbol, bool visible);

    // The spawn depth is not written; reading keeps it.
    void Serialize(Serializer& s) override;

    std::set<uint32_t> mInvisibleSymbols;
    std::string mHudName;
    float mAnimRotation = 0.0f;
    float mFreezeTimeLeft = 0.0f;
    uint32_t mSkillAnimBank = 0;
    std::map<uint32_t, uint32_t> mCounters;
    std::map<uint32_t, sSimTime> mTimers;
    std::map<uint32_t, sSimTime> mCountDowns;
    std::map<uint32_t, uint32_t> mInventory;
    std::set<uint32_t> mSelectableInventory;
    uint32_t mSelectedMelee = 0;
    uint32_t mSelectedGun = 0;
    uint32_t mPouncer = kNone;
    uint32_t mPounceTarget = kNone;
    sSimTime mLastFlashTimeSlot0;
    uint32_t mLastFlashIDSlot0 = 0;
    bool mFinalFlash = false;
    uint32_t mCollectedBy = kNone;
    uint32_t mPositioning = 1;   // 0 behind, 2 front, otherwise main
    uint32_t mCurrentLayer = 1;  // 0 "BG", 1 "MG", 2 "FG"
    int32_t mDepth = 0;
    int32_t mSpawnDepth = 0;
    float mSortBias = 0.0f;
    cGameItem* const mOwner;
    cRunTimeVarBank<float> mVarBank{0.0f};
    TagSet mSpawnTags;
    cRunTimeVarBank<uint32_t> mStringBank{0u};
    std::vector<sSymbolOverride> mSymbolOverrides;
    std::vector<sColourOverride> mColourOverrides;
    Colour mSkinColour{0xFFFFFFFFu};
    uint32_t mRelativeOrderTarget = kNone;
    bool mInFrontOfRelativeOrderTarget = false;
    std::set<uint32_t> mIncomingRelativeOrderTargets;

private:
    void Announce(uint32_t item, uint32_t oldCount, uint32_t newCount);
    const sSimTime* Now() const;
};

}  // namespace Sim
