#pragma once

// Placeholder of the level cache until the level data subsystem is built: it
// checks that the campaign definitions exist and loads no level.

#include "level/level_data_manager.h"

class PlaceholderLevelDataManager : public cDraskLevelDataManager {
public:
    PlaceholderLevelDataManager();
    bool IsLoaded() const { return mLoaded; }

    std::shared_ptr<JobInterface> LoadLevelThreaded(const char* name, const char* name2, bool option) override;
    std::shared_ptr<JobInterface> UnloadLevelThreaded(const char* name) override;
    bool UnloadLevel(const char* name) override;
    bool LoadLevel(const char* name, const char* name2, bool option) override;

private:
    bool mLoaded = false;
};
