#include "level/level_data_manager.h"

#include "foundation/file_util.h"
#include "foundation/hash.h"
#include "foundation/log.h"
#include "level/level_name.h"

cDraskLevelDataManager::cDraskLevelDataManager(Sim::LevelLoadServices* services) : mServices(services)
{
    // Without the file the list is empty; the boot decides what that means.
    LoadCampaignDefinitions();
}

cDraskLevelDataManager::~cDraskLevelDataManager()
{
    std::map<uint32_t, std::shared_ptr<Sim::LevelData>> levels;
    {
        CriticalRegion region(&mLock);
        levels.swap(mLevels);
    }
    // Levels whose last reference this was are destroyed here, outside the lock.
}

void cDraskLevelDataManager::MountArchives(const std::string& name)
{
    const std::string folder = mArchiveRoot + name;
    const std::string tiles = folder + "/tiles.zip";
    const std::string data = folder + "/data.zip";
    const std::string mountPoint = "/levels/" + name;
    CriticalRegion region(&mMountLock);
    // Both are mounted in front of the search path: data.zip is searched first.
    Util::UnmountFS(tiles.c_str());
    Util::UnmountFS(data.c_str());
    Util::MountNoLowerFS(tiles.c_str(), mountPoint.c_str());
    Util::MountNoLowerFS(data.c_str(), mountPoint.c_str());
}

bool cDraskLevelDataManager::LoadLevel(const char* name, const char*, bool reload)
{
    if (!Sim::IsValidLevelName(name)) {
        db::Log(db::GAME_ID, "cDraskLevelDataManager::LoadLevel -- refused level name '%.80s'", name ? name : "");
        return false;
    }
    MountArchives(name);

    if (std::shared_ptr<Sim::LevelData> cached = GetLevel(name)) {
        if (!reload) return true;
        return cached->Reload();
    }

    // Loaded outside the cache lock: the load waits for the render thread,
    // which may look levels up meanwhile.
    auto level = std::make_shared<Sim::LevelData>(mServices);
    if (!level->LoadLevel(name)) return false;

    std::shared_ptr<Sim::LevelData> replaced;
    {
        CriticalRegion region(&mLock);
        std::shared_ptr<Sim::LevelData>& slot = mLevels[Util::Hash(name)];
        replaced = std::move(slot);
        slot = std::move(level);
    }
    return true;
}

bool cDraskLevelDataManager::UnloadLevel(const char* name)
{
    std::shared_ptr<Sim::LevelData> dropped;
    {
        CriticalRegion region(&mLock);
        auto it = mLevels.find(Util::HashI(name ? name : ""));
        if (it != mLevels.end()) {
            dropped = std::move(it->second);
            mLevels.erase(it);
        }
    }
    // A level whose last reference this was is destroyed here, outside the lock.
    return true;
}

std::shared_ptr<Sim::LevelData> cDraskLevelDataManager::GetLevel(const char* name)
{
    return GetLevelByHash(Util::HashI(name ? name : ""));
}

std::shared_ptr<Sim::LevelData> cDraskLevelDataManager::GetLevelByHash(unsigned int hash)
{
    CriticalRegion region(&mLock);
    auto it = mLevels.find(hash);
    return it == mLevels.end() ? nullptr : it->second;
}

std::shared_ptr<JobInterface> cDraskLevelDataManager::LoadLevelThreaded(const char* name, const char* other,
                                                                        bool reload)
{
    auto job = ThreadManager::MakeJob<LoadLevelJob>(this, name ? name : "", other ? other : "", reload);
    ThreadManager::AddJobPtr(job, true, true);
    return job;
}

std::shared_ptr<JobInterface> cDraskLevelDataManager::UnloadLevelThreaded(const char* name)
{
    auto job = ThreadManager::MakeJob<UnloadLevelJob>(this, name ? name : "");
    ThreadManager::AddJobPtr(job, true, false);
    return job;
}

// ---------------------------------------------------------------------------

LoadLevelJob::LoadLevelJob(cDraskLevelDataManager* manager, std::string name, std::string other, bool reload)
    : JobInterface(THREAD_TYPE_WORKER, 0),
      mManager(manager),
      mName(std::move(name)),
      mOther(std::move(other)),
      mReload(reload)
{
}

JobInterface::Finished_Status LoadLevelJob::Execute()
{
    return mManager->LoadLevel(mName.c_str(), mOther.c_str(), mReload) ? Succeeded : Failed;
}

std::string LoadLevelJob::GetDescription()
{
    return "LoadLevel(" + mName + " " + mOther + ")";
}

UnloadLevelJob::UnloadLevelJob(cDraskLevelDataManager* manager, std::string name)
    : JobInterface(THREAD_TYPE_WORKER, 0), mManager(manager), mName(std::move(name))
{
}

JobInterface::Finished_Status UnloadLevelJob::Execute()
{
    return mManager->UnloadLevel(mName.c_str()) ? Succeeded : Failed;
}

std::string UnloadLevelJob::GetDescription()
{
    return "UnloadLevel(" + mName + ")";
}
