#pragma once

// Stand-in for the level data manager until it is built: only what the load
// batches call. The level subsystem replaces this header.

#include <memory>
#include <vector>

#include "foundation/jobs.h"
#include "foundation/singleton.h"
#include "level/level_data_placeholder.h"

class cDraskLevelDataManager : public cSingleton<cDraskLevelDataManager> {
public:
    virtual ~cDraskLevelDataManager() = default;
    // Posted jobs that load or drop a level on a worker.
    virtual std::shared_ptr<JobInterface> LoadLevelThreaded(const char* name, const char* name2, bool option) = 0;
    virtual std::shared_ptr<JobInterface> UnloadLevelThreaded(const char* name) = 0;
    // Synchronous, on the calling thread. Unloading a level that is not cached succeeds.
    virtual bool UnloadLevel(const char* name) = 0;
    virtual bool LoadLevel(const char* name, const char* name2, bool option) = 0;
    // The cached level of that name; empty when it is not loaded.
    virtual std::shared_ptr<Sim::LevelData> GetLevel(const char*) { return {}; }
    virtual std::shared_ptr<Sim::LevelData> GetLevelByHash(unsigned int) { return {}; }
    // The campaign definitions, in file order.
    virtual std::vector<sCampaignDesc> GetCampaigns() const { return {}; }
    // Copies the campaign of that name; false when there is none.
    virtual bool GetCampaign(const char*, sCampaignDesc&) { return false; }
};
