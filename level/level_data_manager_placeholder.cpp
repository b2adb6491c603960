#include "level/level_data_manager_placeholder.h"

#include "foundation/file_util.h"
#include "foundation/log.h"

PlaceholderLevelDataManager::PlaceholderLevelDataManager()
{
    mLoaded = Util::FileExists("campaigns.lua");
    if (mLoaded)
        db::Log(db::GAME_ID, "cDraskLevelDataManager: found campaigns.lua (levels are not built yet)");
    else
        db::Log(db::GAME_ID, "cDraskLevelDataManager: campaigns.lua is missing");
}

std::shared_ptr<JobInterface> PlaceholderLevelDataManager::LoadLevelThreaded(const char* name, const char*, bool)
{
    db::Log(db::GAME_ID, "cDraskLevelDataManager: cannot load level %s (levels are not built yet)", name ? name : "");
    return ThreadManager::CreateDummyJob(JobInterface::Failed);
}

std::shared_ptr<JobInterface> PlaceholderLevelDataManager::UnloadLevelThreaded(const char*)
{
    return ThreadManager::CreateDummyJob(JobInterface::Succeeded);
}

bool PlaceholderLevelDataManager::UnloadLevel(const char*)
{
    return true;
}

bool PlaceholderLevelDataManager::LoadLevel(const char* name, const char*, bool)
{
    db::Log(db::GAME_ID, "cDraskLevelDataManager: cannot load level %s (levels are not built yet)", name ? name : "");
    return false;
}
