#pragma once

#include <cstdint>
#include <vector>

#include "app_messages/messages.h"
#include "platform/store_client.h"

class UnlockItemData;

// The manager's two registrations with the store client's statistics
// notifications; both last as long as the object.
class CStoreStats {
public:
    CStoreStats();
    ~CStoreStats();
    CStoreStats(const CStoreStats&) = delete;
    CStoreStats& operator=(const CStoreStats&) = delete;

    void OnUserStatsReceived(const Store::UserStatsReceived* record);
    void OnUserStatsStored(const Store::UserStatsStored* record);

private:
    template <typename TRecord, void (CStoreStats::*Handler)(const TRecord*)>
    class Callback : public Store::CallbackBase {
    public:
        explicit Callback(CStoreStats* owner) : mOwner(owner) {}
        void Run(const void* record) override { (mOwner->*Handler)(static_cast<const TRecord*>(record)); }

    private:
        CStoreStats* mOwner;
    };

    Callback<Store::UserStatsReceived, &CStoreStats::OnUserStatsReceived> mReceived;
    Callback<Store::UserStatsStored, &CStoreStats::OnUserStatsStored> mStored;
};

// The achievement service: an achievement is a named entry of the store's
// user statistics. Main thread only.
class TrophyManager {
public:
    TrophyManager();
    ~TrophyManager();
    TrophyManager(const TrophyManager&) = delete;
    TrophyManager& operator=(const TrophyManager&) = delete;

    // Sets the achievement, stores the statistics and posts message 40 with
    // the user and `data`; logs only when there is no statistics service.
    void AwardTrophy(int user, const char* name, const void* data);
    bool ResetData();

    void Init() {}
    void Shutdown() {}
    void Update() {}
    bool Ready() const { return true; }
    uint64_t GetSpaceRequired() const { return 0; }
    // Player pictures and an award queue exist on other platforms only.
    void AwardGamerPic(int, int) {}
    void GetQueuedTrophyList(int, std::vector<const void*>&) {}
    void HandleAppMessage(const sMessage&) {}

private:
    unsigned int mListenerId = 0;
    bool mListening = false;
    CStoreStats* mStats = nullptr;
};
