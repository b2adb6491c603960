#include "sim/game_item_info.h"

#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/simulation.h"

namespace Sim {

namespace {
// What a timer that was never reset reports.
constexpr float kNeverReset = 1e10f;
}  // namespace

uint32_t sGameItemInfo::GetCounter(uint32_t key) const
{
    const auto it = mCounters.find(key);
    return it == mCounters.end() ? 0 : it->second;
}

void sGameItemInfo::DecCounter(uint32_t key)
{
    const auto it = mCounters.find(key);
    if (it != mCounters.end() && it->second != 0) --it->second;
}

uint32_t sGameItemInfo::GetInventory(uint32_t item) const
{
    const auto it = mInventory.find(item);
    return it == mInventory.end() ? 0 : it->second;
}

uint32_t sGameItemInfo::GetMaxInventory(uint32_t item) const
{
    const sGameItemAttributes* attributes = mOwner ? mOwner->GetAttributes() : nullptr;
    if (!attributes) return 0;
    const auto it = attributes->mInventoryMax.find(item);
    return it == attributes->mInventoryMax.end() ? 0 : it->second;
}

void sGameItemInfo::AddInventory(uint32_t item, uint32_t amount)
{
    const uint32_t old = GetInventory(item);
    const uint32_t max = GetMaxInventory(item);
    // Without a maximum the item cannot be held at all.
    const uint64_t sum = uint64_t(old) + amount;
    const uint32_t count = max == 0 ? 0 : uint32_t(sum < max ? sum : max);
    if (count == old) return;
    mInventory[item] = count;
    Announce(item, old, count);
}

void sGameItemInfo::SetInventory(uint32_t item, uint32_t count)
{
    const uint32_t old = GetInventory(item);
    if (count == old) return;
    mInventory[item] = count;
    Announce(item, old, count);
}

void sGameItemInfo::IncInventory(uint32_t item)
{
    const uint32_t old = GetInventory(item);
    mInventory[item] = old + 1;
    Announce(item, old, old + 1);
}

void sGameItemInfo::DecInventory(uint32_t item)
{
    const auto it = mInventory.find(item);
    if (it == mInventory.end() || it->second == 0) return;
    const uint32_t old = it->second--;
    Announce(item, old, old - 1);
}

void sGameItemInfo::Announce(uint32_t item, uint32_t oldCount, uint32_t newCount)
{
    cSimulation* sim = mOwner ? mOwner->GetSimulation() : nullptr;
    if (!sim || !sim->GetEventManager()) return;
    sim->GetEventManager()->AddEvent(
        cInventoryChangeEvent(sim, mOwner->GetPosition(), mOwner->GetGUID(), item, oldCount, newCount));
}

void sGameItemInfo::GiveItem(uint32_t item)
{
    const sGameItemAttributes* attributes = mOwner ? mOwner->GetAttributes() : nullptr;
    if (!attributes) return;
    if (attributes->IsValidMeleeWeapon(item)) {
        mSelectableInventory.insert(item);
        if (mSelectedMelee == 0) mSelectedMelee = item;
    } else if (attributes->IsValidRangedWeapon(item)) {
        mSelectableInventory.insert(item);
        if (mSelectedGun == 0) mSelectedGun = item;
    }
}

const sSimTime* sGameItemInfo::Now() const
{
    const cSimulation* sim = mOwner ? mOwner->GetSimulation() : nullptr;
    return sim ? &sim->GetSimTime() : nullptr;
}

void sGameItemInfo::ResetTimer(uint32_t key)
{
    if (const sSimTime* now = Now()) mTimers[key] = *now;
}

float sGameItemInfo::GetTimeSince(uint32_t key) const
{
    const auto it = mTimers.find(key);
    const sSimTime* now = Now();
    if (it == mTimers.end() || !now) return kNeverReset;
    return *now - it->second;
}

void sGameItemInfo::StartCountDown(uint32_t key, float time, float spread)
{
    cSimulation* sim = mOwner ? mOwner->GetSimulation() : nullptr;
    if (!sim) return;
    const float d = sim->GetRng().GetNormalSingle(time, spread);
    mCountDowns[key] = sim->GetSimTime() + d;
}

bool sGameItemInfo::IsCountDownExpired(uint32_t key) const
{
    const auto it = mCountDowns.find(key);
    const sSimTime* now = Now();
    if (it == mCountDowns.end() || !now) return true;
    return *now > it->second;
}

void sGameItemInfo::SetSymbolVisibility(uint32_t symbol, bool visible)
{
    if (visible)
        mInvisibleSymbols.erase(symbol);
    else
        mInvisibleSymbols.insert(symbol);
}

void sGameItemInfo::Serialize(Serializer& s)
{
    s.PushMeta("sGameItemInfo");
    s.Serialize(mAnimRotation, "mAnimRotation");
    s.Serialize(mCounters, "mCounters");
    s.Serialize(mInventory, "mInventory");
    s.Serialize(mTimers, "mTimers");
    s.Serialize(mCountDowns, "mCountDowns");
    s.Serialize(mFreezeTimeLeft, "mFreezeTimeLeft");
    s.Serialize(mSelectableInventory, "mSelectableInventory");
    s.Serialize(mPounceTarget, "mPounceTarget");
    s.Serialize(mSelectedMelee, "mSelectedMelee");
    s.Serialize(mSelectedGun, "mSelectedGun");
    s.Serialize(mLastFlashTimeSlot0, "mLastFlashTimeSlot0");
    s.Serialize(mLastFlashIDSlot0, "mLastFlashIDSlot0");
    s.Serialize(mFinalFlash, "mFinalFlash");
    s.Serialize(mVarBank, "mVarBank");
    s.Serialize(mStringBank, "mStringBank");
    s.Serialize(mSpawnTags, "mSpawnTags");
    s.Serialize(mCurrentLayer, "mCurrentLayer");
    s.Serialize(mDepth, "mDepth");
    s.Serialize(mSymbolOverrides, "mSymbolOverrides");
    s.Serialize(mColourOverrides, "mColourOverrides");
    s.Serialize(mSkinColour, "mSkinColour");
    s.Serialize(mSkillAnimBank, "mSkillAnimBank");
    s.Serialize(mCollectedBy, "mCollectedBy");
    s.Serialize(mPositioning, "mPositioning");
    s.Serialize(mRelativeOrderTarget, "mRelativeOrderTarget");
    s.Serialize(mInFrontOfRelativeOrderTarget, "mInFrontOfRelativeOrderTarget");
    s.Serialize(mIncomingRelativeOrderTargets, "mIncomingRelativeOrderTargets");
    s.Serialize(mSortBias, "mSortBias");
    s.Serialize(mHudName, "mHudName");
    s.Serialize(mPouncer, "mPouncer");
    s.Serialize(mInvisibleSymbols, "mInvisibleSymbols");
    s.PopMeta();
}

}  // namespace Sim
