#include "app/profile/profile_query.h"

#include <cstdio>
#include <functional>
#include <set>

#include "app/profile/profile_manager.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "level/level_data_manager.h"
#include "sim/game_item.h"
#include "sim/game_item_info.h"
#include "sim/unlock.h"

namespace ProfileQuery {

namespace {

constexpr uint32_t kLongestTime = 2147483647u;

uint32_t CompletionCounter(int difficulty, const char* level, const char* sublevel)
{
    // Names longer than the buffer are cut before hashing, as they always were.
    char name[128];
    std::snprintf(name, sizeof name, "complete_%d_%s_%s", difficulty, level ? level : "", sublevel ? sublevel : "");
    return Util::HashI(name);
}

const uint32_t kGunCounter = Util::HashI("SAVEDATA_GUNWEAPON");
const uint32_t kMeleeCounter = Util::HashI("SAVEDATA_MELEEWEAPON");
const uint32_t kOutfitCounter = Util::HashI("SAVEDATA_OUTFIT");

bool FindCampaign(const char* campaign, sCampaignDesc& desc)
{
    cDraskLevelDataManager* levels = cDraskLevelDataManager::s_instance;
    return levels && levels->GetCampaign(campaign ? campaign : "", desc);
}

// Visits the sublevels in play order. The visitor returns false to stop the
// walk. A level met a second time ends the walk, so a looping "next" chain
// cannot run forever.
void WalkCampaign(const sCampaignDesc& desc,
                  const std::function<bool(const sCampaignDesc::sCampaignLevel&, const std::string&)>& visit)
{
    std::set<std::string> visited;
    std::string current = desc.mStartLevel;
    while (visited.insert(current).second) {
        sCampaignDesc::sCampaignLevel level;
        if (!desc.GetCampaignLevel(current.c_str(), level)) return;
        for (const auto& sub : level.mSubLevels)
            if (!visit(level, sub.mName)) return;
        current = level.mNext;
    }
}

bool HasTime(const ProfileSaveData& data, int difficulty, const std::string& level, const std::string& sublevel)
{
    int ms = 0;
    return data.GetCounter(CompletionCounter(difficulty, level.c_str(), sublevel.c_str()), ms);
}

uint32_t ClampTime(uint32_t ms)
{
    return ms > kLongestTime ? kLongestTime : ms;
}

bool MergeTime(ProfileSaveData& data, const char* level, const char* sublevel, int difficulty, uint32_t ms)
{
    ms = ClampTime(ms);
    db::Log(db::GAME_ID, "ProfileQuery::UpdateLevelCompletionTime -- update level time for %s/%s to %u ms",
            level ? level : "", sublevel ? sublevel : "", ms);
    return data.SetCounter(CompletionCounter(difficulty, level, sublevel), int(ms), ProfileSaveData::AGGREGATE_MIN);
}

}  // namespace

bool GetLevelCompletionTime(const ProfileSaveData& data, const char* level, const char* sublevel,
                            Sim::eDifficulty difficulty, int& ms)
{
    return data.GetCounter(CompletionCounter(difficulty, level, sublevel), ms);
}

bool UpdateLevelCompletionTime(ProfileSaveData& data, const char* level, const char* sublevel,
                               Sim::eDifficulty difficulty, uint32_t ms)
{
    return MergeTime(data, level, sublevel, difficulty, ms);
}

int GetEnemyKills(const ProfileSaveData& data, const char* enemy)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s_kills", enemy ? enemy : "");
    int kills = 0;
    if (!data.GetCounter(Util::HashI(name), kills)) return 0;
    return kills < 0 ? 0 : kills;
}

bool HasUnlockedConceptArt(const ProfileSaveData& data)
{
    const UnlockManager* unlocks = UnlockManager::s_instance;
    if (!unlocks) return false;
    for (const UnlockItemData& unlock : unlocks->GetUnlocks())
        if (unlock.GetArtFilename()[0] != '\0' && unlock.IsUnlocked(data)) return true;
    return false;
}

bool HasUnlockedOutfit(const ProfileSaveData& data, uint32_t outfit)
{
    const UnlockManager* unlocks = UnlockManager::s_instance;
    if (!unlocks) return false;
    for (const UnlockItemData& unlock : unlocks->GetUnlocks())
        if (unlock.GetSwapSkin() == outfit) return unlock.IsUnlocked(data);
    return false;
}

void SaveEquippedWeapons(ProfileSaveData& data, uint32_t gun, uint32_t melee)
{
    data.SetCounter(kGunCounter, int(gun), ProfileSaveData::AGGREGATE_REPLACE);
    data.SetCounter(kMeleeCounter, int(melee), ProfileSaveData::AGGREGATE_REPLACE);
}

void GetEquippedWeapons(const ProfileSaveData& data, uint32_t& gun, uint32_t& melee)
{
    int value = 0;
    if (data.GetCounter(kGunCounter, value)) gun = uint32_t(value);
    if (data.GetCounter(kMeleeCounter, value)) melee = uint32_t(value);
}

bool SaveEquippedOutfit(ProfileSaveData& data, uint32_t outfit)
{
    return data.SetCounter(kOutfitCounter, int(outfit), ProfileSaveData::AGGREGATE_REPLACE);
}

bool GetEquippedOutfit(const ProfileSaveData& data, uint32_t& outfit)
{
    int value = 0;
    if (!data.GetCounter(kOutfitCounter, value)) return false;
    outfit = uint32_t(value);
    return true;
}

bool GetFirstCampaignLevel(const ProfileSaveData&, const char* campaign, Sim::eDifficulty, std::string& level,
                           std::string& sublevel)
{
    sCampaignDesc desc;
    if (!FindCampaign(campaign, desc)) return false;
    level = desc.mStartLevel;
    sCampaignDesc::sCampaignLevel first;
    if (!desc.GetCampaignLevel(level.c_str(), first) || first.mSubLevels.empty()) return false;
    sublevel = first.mSubLevels.front().mName;
    return true;
}

bool GetNextCampaignLevel(const ProfileSaveData& data, const char* campaign, Sim::eDifficulty difficulty,
                          std::string& level, std::string& sublevel)
{
    sCampaignDesc desc;
    if (!FindCampaign(campaign, desc)) return false;
    bool found = false;
    WalkCampaign(desc, [&](const sCampaignDesc::sCampaignLevel& l, const std::string& sub) {
        if (HasTime(data, difficulty, l.mLevel, sub)) return true;
        level = l.mLevel;
        sublevel = sub;
        found = true;
        return false;
    });
    return found;
}

bool GetCampaignCompletionTime(const ProfileSaveData& data, const char* campaign, Sim::eDifficulty difficulty,
                               uint32_t& ms)
{
    sCampaignDesc desc;
    if (!FindCampaign(campaign, desc)) return false;
    ms = 0;
    bool complete = true;
    std::string gapLevel;  // the level whose remaining sublevels are skipped
    bool skipping = false;
    WalkCampaign(desc, [&](const sCampaignDesc::sCampaignLevel& l, const std::string& sub) {
        if (skipping && l.mLevel == gapLevel) return true;
        skipping = false;
        int time = 0;
        if (data.GetCounter(CompletionCounter(difficulty, l.mLevel.c_str(), sub.c_str()), time)) {
            ms += uint32_t(time);
        } else {
            complete = false;
            skipping = true;
            gapLevel = l.mLevel;
        }
        return true;
    });
    return complete;
}

bool IsCampaignCompleted(const ProfileSaveData& data, const char* campaign, Sim::eDifficulty difficulty)
{
    uint32_t ms = 0;
    return GetCampaignCompletionTime(data, campaign, difficulty, ms);
}

int GetUnlockedLevelCount(const ProfileSaveData& data, const char* campaign, Sim::eDifficulty difficulty)
{
    int count = 1;
    sCampaignDesc desc;
    if (!FindCampaign(campaign, desc)) return count;
    WalkCampaign(desc, [&](const sCampaignDesc::sCampaignLevel& l, const std::string& sub) {
        if (!HasTime(data, difficulty, l.mLevel, sub)) return false;
        ++count;
        return true;
    });
    return count;
}

void UpdateSaveData(const Sim::cGame* game)
{
    if (!game) return;
    const sDraskSimStartParams& params = game->GetStartParams();
    const Sim::sSimResult& result = game->GetSimResult();
    const bool completed = result.mGameOverResult == 1 || result.mGameOverResult == 3;
    const int difficulty = params.mDifficulty;

    sCampaignDesc desc;
    sCampaignDesc::sCampaignLevel level;
    if (!FindCampaign(params.mCampaign.c_str(), desc) || !desc.GetCampaignLevel(params.mLevelName.c_str(), level)) {
        db::Log(db::GAME_ID, "cSimThread::UpdateSaveData -- could not find campaign level data '%s/%s'",
                params.mCampaign.c_str(), params.mLevelName.c_str());
        level = sCampaignDesc::sCampaignLevel();
    }
    const auto unlockEntry = level.mUnlocks.find(difficulty);
    const int unlockId = unlockEntry == level.mUnlocks.end() ? -1 : unlockEntry->second;

    ProfileManagerInterface* profiles = ProfileManager::s_instance;
    if (!profiles) return;
    for (const sDraskSimStartParams::StartingPlayer& player : params.mPlayers) {
        const int user = player.mControllerIndex;
        UserProfile* profile = profiles->GetUserProfile(user);
        if (!profile) continue;
        ProfileSaveData data;
        if (!profile->mSaveData.empty() && !ReadProfileSaveData(profile->mSaveData, data)) {
            // Writing "no progress" plus this game over the stored blob would lose it.
            db::Log(db::GAME_ID, "cSimThread::UpdateSaveData -- save data of user %d is unreadable; not updated", user);
            continue;
        }
        if (!params.mLevelName.empty()) {
            for (const auto& sub : level.mSubLevels) {
                const auto time = result.mSubLevelTimes.find(sub.mName);
                if (time == result.mSubLevelTimes.end()) continue;
                MergeTime(data, params.mLevelName.c_str(), sub.mName.c_str(), difficulty, time->second);
            }
            const UnlockManager* unlocks = UnlockManager::s_instance;
            const UnlockItemData* unlock = unlocks ? unlocks->FindUnlockable(unlockId) : nullptr;
            if (completed && unlock && !unlock->IsUnlocked(data))
                unlock->PerformUnlock(data, difficulty, user, unlocks->GetServices());
        }
        if (const Sim::cGameItem* character = game->GetSimulation()->GetCharacterByPlayerID(player.mPlayerID)) {
            const Sim::sGameItemInfo& info = character->GetGameItemInfo();
            data.SetCounter(kGunCounter, int(info.mSelectedGun), ProfileSaveData::AGGREGATE_REPLACE);
            data.SetCounter(kMeleeCounter, int(info.mSelectedMelee), ProfileSaveData::AGGREGATE_REPLACE);
            data.SetCounter(kOutfitCounter, int(character->GetSwapSkinIndex()), ProfileSaveData::AGGREGATE_REPLACE);
        }
        profile->mSaveData = WriteProfileBlob(data);
        profiles->mSaveDataDirtyUsers.insert(user);
        profiles->SaveAllSaveData(false);
    }
}

}  // namespace ProfileQuery
