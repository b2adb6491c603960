#pragma once

// The process-wide cache of loaded levels by the hash of their name. It
// mounts a level's two archives and loads its data once, on the calling
// thread or as a job on a loader worker, and unloads a level by dropping its
// own reference. Loads run outside the cache lock, which is held only to look
// up and to publish, so the main thread never waits on a load for it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/jobs.h"
#include "foundation/singleton.h"
#include "foundation/threads.h"
#include "level/campaign.h"
#include "level/level_data.h"

class cDraskLevelDataManager : public cSingleton<cDraskLevelDataManager> {
public:
    // Levels load with `services` (the defaults when null), which must outlive
    // every level loaded.
    explicit cDraskLevelDataManager(Sim::LevelLoadServices* services = nullptr);
    virtual ~cDraskLevelDataManager();
    cDraskLevelDataManager(const cDraskLevelDataManager&) = delete;
    cDraskLevelDataManager& operator=(const cDraskLevelDataManager&) = delete;

    // Posted jobs that load or drop a level on a worker.
    virtual std::shared_ptr<JobInterface> LoadLevelThreaded(const char* name, const char* other, bool reload);
    virtual std::shared_ptr<JobInterface> UnloadLevelThreaded(const char* name);
    // Synchronous, on the calling thread. Unloading a level that is not cached succeeds.
    virtual bool UnloadLevel(const char* name);
    // Mounts the archives and makes sure the level is cached; `other` is not
    // used. A cached level is loaded again only as far as its presentation
    // script, and only with `reload`.
    virtual bool LoadLevel(const char* name, const char* other, bool reload);
    // The cached level of that name; empty when it is not loaded.
    virtual std::shared_ptr<Sim::LevelData> GetLevel(const char* name);
    virtual std::shared_ptr<Sim::LevelData> GetLevelByHash(unsigned int hash);
    // Reads "campaigns.lua" again into the campaign list; false only when the
    // file does not load (the list is then empty).
    bool LoadCampaignDefinitions() { return mCampaignsLoaded = mCampaigns.LoadCampaignDefinitions(); }
    // Whether the last read of "campaigns.lua" loaded it.
    bool CampaignsLoaded() const { return mCampaignsLoaded; }
    // The campaign definitions, in file order.
    virtual std::vector<sCampaignDesc> GetCampaigns() const { return mCampaigns.GetCampaigns(); }
    // Copies the campaign of that name; false when there is none.
    virtual bool GetCampaign(const char* name, sCampaignDesc& out) { return mCampaigns.GetCampaign(name, out); }
    const sCampaignDesc* FindDefaultSPCampaign() const { return mCampaigns.FindDefaultSPCampaign(); }
    const sCampaignDesc* FindDefaultMPCampaign() const { return mCampaigns.FindDefaultMPCampaign(); }

    // The host folder that holds one folder of archives per level.
    void SetArchiveRoot(const std::string& root) { mArchiveRoot = root; }
    const std::string& GetArchiveRoot() const { return mArchiveRoot; }

private:
    void MountArchives(const std::string& name);

    std::map<uint32_t, std::shared_ptr<Sim::LevelData>> mLevels;
    mutable cCriticalSection mLock;  // guards mLevels only
    cCriticalSection mMountLock;     // keeps one level's unmount and mount together
    Sim::LevelLoadServices* mServices;
    std::string mArchiveRoot = "../data-pc/levels/";
    cCampaignList mCampaigns;
    bool mCampaignsLoaded = false;
};

// Loads a level on a loader worker.
class LoadLevelJob : public JobInterface {
public:
    LoadLevelJob(cDraskLevelDataManager* manager, std::string name, std::string other, bool reload);
    Finished_Status Execute() override;
    std::string GetDescription() override;

private:
    cDraskLevelDataManager* mManager;
    std::string mName;
    std::string mOther;
    bool mReload;
};

// Drops a level from the cache on a loader worker.
class UnloadLevelJob : public JobInterface {
public:
    UnloadLevelJob(cDraskLevelDataManager* manager, std::string name);
    Finished_Status Execute() override;
    std::string GetDescription() override;

private:
    cDraskLevelDataManager* mManager;
    std::string mName;
};
