#include "sim/unlock_handler.h"

#include "foundation/hash.h"
#include "foundation/lua/lua_object.h"
#include "sim/game_item.h"
#include "sim/game_item_attributes.h"
#include "sim/game_item_manager.h"
#include "sim/sim_event.h"
#include "sim/sim_events.h"
#include "sim/simulation.h"
#include "sim/unlock_events.h"

namespace Sim {

namespace {

constexpr uint32_t kComboCountChange = Util::HashI("OnComboCountChange");
constexpr uint32_t kIncrementProfileCounter = Util::HashI("OnIncrementProfileCounter");
constexpr uint32_t kCharacterKilled = Util::HashI("OnCharacterKilled");
constexpr uint32_t kUnlockItem = Util::HashI("OnUnlockItem");

constexpr uint32_t kMaxComboCount = Util::HashI("maxcombocount");
constexpr uint32_t kTotalKills = Util::HashI("totalkills");
constexpr uint32_t kKnifeKills = Util::HashI("knifekills");
constexpr uint32_t kGrenadeKills = Util::HashI("grenadeKills");
constexpr uint32_t kKnifeTag = Util::HashI("knife");
constexpr uint32_t kGrenadeTag = Util::HashI("grenade");

// Counts the kill on every weapon counter whose region tag the killing hit carried.
void CountWeaponKills(const std::vector<sGameItemAttributes::tInventoryItem>& items, const TagSet& tags,
                      ProfileSaveData& save)
{
    for (const auto& item : items) {
        if (item.mCounterHash == 0 || item.mCounterRegionTagHash == 0) continue;
        if (tags.Contains(item.mCounterRegionTagHash))
            save.SetCounter(item.mCounterHash, 1, ProfileSaveData::AGGREGATE_ADD);
    }
}

}  // namespace

UnlockHandler::UnlockHandler(const cSimulation* simulation, const cUnlockGameInfo* game, const UnlockManager* unlocks)
    : mSimulation(simulation), mGame(game), mUnlocks(unlocks), mServices(unlocks ? &unlocks->GetServices() : nullptr)
{
    if (mSimulation && mSimulation->GetEventManager())
        mSimulation->GetEventManager()->AddListener<UnlockHandler, &UnlockHandler::OnEvent>(this);
}

UnlockHandler::~UnlockHandler()
{
    // A listener left behind would be called on a deleted handler.
    if (mSimulation && mSimulation->GetEventManager())
        mSimulation->GetEventManager()->RemoveListener<UnlockHandler, &UnlockHandler::OnEvent>(this);
}

int UnlockHandler::GetUserID(int playerID) const
{
    return mGame ? mGame->GetUserOfPlayer(playerID) : -1;
}

void UnlockHandler::Store(int playerID, const ProfileSaveData& data, bool save) const
{
    StoreUserSaveData(*mServices, GetUserID(playerID), data);
    if (save) mServices->SaveAllSaveData(false);
}

bool UnlockHandler::TryUnlock(const UnlockItemData& unlock, int playerID, ProfileSaveData& save) const
{
    if (unlock.IsUnlocked(save)) return true;
    if (!mServices) return false;
    unlock.PerformUnlock(save, mGame ? mGame->GetDifficulty() : 0, GetUserID(playerID), *mServices);
    Store(playerID, save, true);
    return false;
}

void UnlockHandler::CheckUnlocks(int playerID, ProfileSaveData& save) const
{
    if (!mUnlocks) return;
    // One pass: an unlock can be earned through a dependent earned earlier
    // in the list; one that depends on a later entry waits for the next check.
    const std::vector<UnlockItemData>& all = mUnlocks->GetUnlocks();
    for (const UnlockItemData& unlock : all) {
        if (unlock.IsSatisfied(save) && unlock.IsDependentsSatisfied(all, save)) TryUnlock(unlock, playerID, save);
    }
}

void UnlockHandler::OnEvent(const cSimEvent& event)
{
    if (!mServices) return;
    const uint32_t kind = event.GetHashID();
    if (kind == kComboCountChange)
        OnComboCountChange(event);
    else if (kind == kIncrementProfileCounter)
        OnIncrementProfileCounter(event);
    else if (kind == kCharacterKilled)
        OnCharacterKilled(event);
    else if (kind == kUnlockItem)
        OnUnlockItem(event);
}

void UnlockHandler::OnComboCountChange(const cSimEvent& event)
{
    const auto& combo = static_cast<const cComboCountChangedEvent&>(event);
    const cGameItemManager* items = mSimulation->GetGameItemManager();
    const cGameItem* item = items ? items->GetGameItemByGUID(combo.mSubjectGUID) : nullptr;
    if (!item || !item->IsHumanControlled()) return;
    const int playerID = item->GetPlayerID();
    ProfileSaveData save;
    if (!ReadUserSaveData(*mServices, GetUserID(playerID), save)) return;
    save.SetCounter(kMaxComboCount, int(combo.mNewCount), ProfileSaveData::AGGREGATE_MAX);
    Store(playerID, save, false);
    CheckUnlocks(playerID, save);
}

void UnlockHandler::OnIncrementProfileCounter(const cSimEvent& event)
{
    const auto& increment = static_cast<const cIncrementProfileCounterEvent&>(event);
    ProfileSaveData save;
    if (!ReadUserSaveData(*mServices, GetUserID(increment.mPlayerID), save)) return;
    save.SetCounter(increment.mCounter, 1, ProfileSaveData::AGGREGATE_ADD);
    Store(increment.mPlayerID, save, false);
    CheckUnlocks(increment.mPlayerID, save);
}

void UnlockHandler::OnCharacterKilled(const cSimEvent& event)
{
    const auto& killed = static_cast<const cCharacterKilledEvent&>(event);
    const cGameItemManager* items = mSimulation->GetGameItemManager();
    if (!items) return;
    const cGameItem* killer = items->GetGameItemByGUID(killed.mKillerGUID);
    if (!killer) return;
    // A thrown or fired item counts for the first item of its owner chain.
    if (killer->mGrandOwnerGUID != cGameItem::kNone) killer = items->GetGameItemByGUID(killer->mGrandOwnerGUID);
    if (!killer) return;
    const int playerID = killer->GetPlayerID();
    if (playerID == -1) return;
    ProfileSaveData save;
    if (!ReadUserSaveData(*mServices, GetUserID(playerID), save)) return;

    save.SetCounter(kTotalKills, 1, ProfileSaveData::AGGREGATE_ADD);
    const cGameItem* victim = items->GetGameItemByGUID(killed.mSubjectGUID);
    const cItemCombat* combat = victim ? victim->GetCombatInterface() : nullptr;
    if (combat) {
        const TagSet& tags = combat->mLastHitTags;
        if (tags.Contains(kKnifeTag)) save.SetCounter(kKnifeKills, 1, ProfileSaveData::AGGREGATE_ADD);
        if (tags.Contains(kGrenadeTag)) save.SetCounter(kGrenadeKills, 1, ProfileSaveData::AGGREGATE_ADD);
        if (const sGameItemAttributes* attributes = killer->GetAttributes()) {
            CountWeaponKills(attributes->mGunItems, tags, save);
            CountWeaponKills(attributes->mMeleeItems, tags, save);
        }
    }
    Store(playerID, save, false);
    CheckUnlocks(playerID, save);
}

void UnlockHandler::OnUnlockItem(const cSimEvent& event)
{
    const auto& grant = static_cast<const cUnlockItemEvent&>(event);
    if (!mUnlocks) return;
    const UnlockItemData* unlock = mUnlocks->FindUnlockable(int(grant.mItemKey));
    if (!unlock) return;
    // Every player in the game whose save data allows it by dependents gets it.
    for (unsigned index = 0; index < mSimulation->GetPlayerCount(); ++index) {
        const cGameItem* character = mSimulation->GetCharacterByPlayerIndex(index);
        if (!character) continue;
        const int playerID = character->GetPlayerID();
        ProfileSaveData save;
        if (!ReadUserSaveData(*mServices, GetUserID(playerID), save)) continue;
        if (unlock->IsDependentsSatisfied(mUnlocks->GetUnlocks(), save)) TryUnlock(*unlock, playerID, save);
    }
}

// ---------------------------------------------------------------------------

bool IsUnlocked_ParseNode::Evaluate(const Context& context) const
{
    const auto* game = dynamic_cast<const cUnlockGameInfo*>(context.mSimulation);
    const UnlockManager* unlocks = UnlockManager::s_instance;
    if (!game || !unlocks) return false;
    for (const int user : game->GetStartingUsers()) {
        ProfileSaveData save;
        // Asked every step: an unreadable blob counts as not unlocked, quietly.
        if (!ReadUserSaveData(unlocks->GetServices(), user, save, false)) continue;
        if (save.IsWeaponUnlocked(0, mWeaponHash)) return true;
    }
    return false;
}

bool IsUnlocked_ParseNode::LoadLua(LuaObject& lua)
{
    LuaHelper::GetValue(lua, "weaponhash", mWeaponHash);
    return true;
}

}  // namespace Sim
