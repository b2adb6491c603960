#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/jobs.h"
#include "foundation/memory_manager.h"
#include "foundation/threads.h"
#include "foundation/timer.h"

// One piece of load work, described by type and names.
struct sLoadTask {
    enum eLoadType : int {
        LOAD_NULL = 0,
        LOAD_TEXTURE_DEF = 1,
        LOAD_ANIM_DEF = 2,
        LOAD_LEVEL_DATA = 3,
        UNLOAD_LEVEL_DATA = 4,
        UNLOAD_AND_LOAD_LEVEL_DATA = 5,
        LOAD_CUSTOM = 6,
    };

    int mLoadType = LOAD_NULL;
    std::string mName;
    std::string mName2;
    std::string mName3;
    eAllocationType mAllocationType = ALLOC_TYPE_FREE;
    bool mOption = false;

    std::string GetStringDescription() const;
};

class LoadTaskManager;

// A task paired with the job that carries it out.
class Resource : public sLoadTask {
public:
    enum eLoadState : int { NotStarted = 0, Loaded = 1, LoadFailed = 2, Loading = 3 };

    explicit Resource(const sLoadTask& task);
    explicit Resource(std::shared_ptr<JobInterface> job);

    bool operator==(const Resource& other) const;
    bool operator!=(const Resource& other) const { return !(*this == other); }

    const sLoadTask& GetLoadTask() const { return *this; }
    int GetLoadState() const;
    // Starts the work, or polls it; answers the job's status once it has finished.
    JobInterface::Finished_Status LoadResource(LoadTaskManager& manager);
    const std::shared_ptr<JobInterface>& GetJob() const { return mJob; }

private:
    std::shared_ptr<JobInterface> mJob;
};

// Replaces a cached level with a fresh load, on a worker.
class UnloadLoadLevelDataJob : public JobInterface {
public:
    UnloadLoadLevelDataJob(std::string unloadName, std::string loadName, std::string extraName, bool option);
    Finished_Status Execute() override;
    std::string GetDescription() override { return "UnloadLoadLevelDataJob"; }

private:
    std::string mUnloadName;
    std::string mLoadName;
    std::string mExtraName;
    bool mOption;
};

// Keeps the load batch: what is pending, what loaded and what failed.
class LoadTaskManager {
public:
    // The clock times each batch for its report; it must outlive the manager.
    explicit LoadTaskManager(const cClock& clock = cClock::System()) : mBatchTimer(clock) {}
    void BeginTaskBatch();
    void SubmitBatchedTask(const sLoadTask& task);
    void SubmitJob(std::shared_ptr<JobInterface> job);
    void UpdateResources();
    // 0 none, 1 loaded, 2 failed, 3 loading.
    int GetLoadState();
    void EndTaskBatch();
    void ClearResources();
    std::shared_ptr<JobInterface> CreateLoadingTask(const sLoadTask& task);
    std::shared_ptr<JobInterface> UnloadLoadLevelData(const sLoadTask& task);

    // Read access for the application and the tests.
    bool IsBatchOpen();
    std::vector<Resource> GetPendingResources();
    std::vector<Resource> GetLoadedResources();
    std::vector<Resource> GetFailedResources();

private:
    void Submit(Resource resource);

    cCriticalSection mLock;
    bool mBatchOpen = false;
    cTimer mBatchTimer;
    std::vector<Resource> mPendingResources;
    std::vector<Resource> mLoadedResources;
    std::vector<Resource> mFailedResources;
};
