#pragma once

#include <cstdint>
#include <string>

#include "app/profile/profile_settings.h"
#include "sim_game/drask_simulation.h"
#include "sim_game/game_session.h"

// The vocabulary of a player's progress: questions about a player turned into
// counter names and looked up in, or written to, a ProfileSaveData.
namespace ProfileQuery {

bool GetLevelCompletionTime(const ProfileSaveData& data, const char* level, const char* sublevel,
                            Sim::eDifficulty difficulty, int& ms);
bool UpdateLevelCompletionTime(ProfileSaveData& data, const char* level, const char* sublevel,
                               Sim::eDifficulty difficulty, uint32_t ms);
int GetEnemyKills(const ProfileSaveData& data, const char* enemy);
bool HasUnlockedConceptArt(const ProfileSaveData& data);
bool HasUnlockedOutfit(const ProfileSaveData& data, uint32_t outfit);
void SaveEquippedWeapons(ProfileSaveData& data, uint32_t gun, uint32_t melee);
void GetEquippedWeapons(const ProfileSaveData& data, uint32_t& gun, uint32_t& melee);
bool SaveEquippedOutfit(ProfileSaveData& data, uint32_t outfit);
bool GetEquippedOutfit(const ProfileSaveData& data, uint32_t& outfit);
bool GetFirstCampaignLevel(const ProfileSaveData& data, const char* campaign, Sim::eDifficulty difficulty,
                           std::string& level, std::string& sublevel);
bool GetNextCampaignLevel(const ProfileSaveData& data, const char* campaign, Sim::eDifficulty difficulty,
                          std::string& level, std::string& sublevel);
bool GetCampaignCompletionTime(const ProfileSaveData& data, const char* campaign, Sim::eDifficulty difficulty,
                               uint32_t& ms);
bool IsCampaignCompleted(const ProfileSaveData& data, const char* campaign, Sim::eDifficulty difficulty);
int GetUnlockedLevelCount(const ProfileSaveData& data, const char* campaign, Sim::eDifficulty difficulty);

// Folds a finished or abandoned game into every playing user's save data and
// saves it.
void UpdateSaveData(const Sim::cGame* game);

}  // namespace ProfileQuery
