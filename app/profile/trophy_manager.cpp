#include "app/profile/trophy_manager.h"

#include "app/app_interface.h"
#include "foundation/log.h"

CStoreStats::CStoreStats() : mReceived(this), mStored(this)
{
    Store::RegisterCallback(&mReceived, Store::kUserStatsReceived);
    Store::RegisterCallback(&mStored, Store::kUserStatsStored);
}

CStoreStats::~CStoreStats()
{
    Store::UnregisterCallback(&mReceived);
    Store::UnregisterCallback(&mStored);
}

// Nothing the rest of the program sees depends on these notices.
void CStoreStats::OnUserStatsReceived(const Store::UserStatsReceived* record)
{
    if (!record || record->mGameId != Store::kGameId) return;
}

void CStoreStats::OnUserStatsStored(const Store::UserStatsStored* record)
{
    if (!record || record->mGameId != Store::kGameId) return;
}

TrophyManager::TrophyManager() : mStats(new CStoreStats())
{
    if (AppInterface* app = GetAppInstance()) {
        mListenerId = app->GetMessageQueue().AddListener([this](const sMessage& m) { HandleAppMessage(m); });
        mListening = true;
    }
}

TrophyManager::~TrophyManager()
{
    if (mListening) {
        if (AppInterface* app = GetAppInstance()) app->GetMessageQueue().RemoveListener(mListenerId);
    }
    delete mStats;
}

void TrophyManager::AwardTrophy(int user, const char* name, const void* data)
{
    const char* shown = name ? name : "";
    db::Log(db::GAME_ID, "TrophyManager::AwardTrophy -- userID %d got an achievement '%s'!", user, shown);
    Store::UserStats* stats = Store::GetUserStats();
    if (!stats) return;
    stats->SetAchievement(shown);
    stats->StoreStats();
    sMessage message(MSG_AchievementAwarded);
    message.mArg1 = intptr_t(user);
    message.mObject = data;
    message.mFlag = false;
    if (AppInterface* app = GetAppInstance()) app->PostMessage(message);
}

bool TrophyManager::ResetData()
{
    Store::UserStats* stats = Store::GetUserStats();
    return stats ? stats->ResetAllStats(true) : false;
}
